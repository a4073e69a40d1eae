#!/usr/bin/env bash
# On a screen of 120 pixels per inch the fixed windows keep their pixel sizes
# and places, the values on the die faces grow with the density, and the
# closing window keeps its outer size.
source "$(dirname "$0")/lib.sh"
exe=$(realpath "${1:?usage: test_density.sh path/to/pipscast}")

e2e_setup --sound --dpi 120

e2e_start_app "$exe" || e2e_die "the main window did not appear"
read -r x y _ _ < <(e2e_frame_geometry "$MAIN_WID")
expect_eq "the main window's frame is at 43,63" "$x,$y" "43,63"
read -r _ _ w h < <(e2e_client_geometry "$MAIN_WID")
expect_eq "the main window's client area is 242 wide" "$w" 242
menu_h=$((h - 304))
check "a menu bar of plausible height ($menu_h) sits above 304 pixels" \
    test "$menu_h" -ge 12 -a "$menu_h" -le 40

# File, then its last item, About.
e2e_click "$MAIN_WID" 15 $((menu_h / 2))
sleep 1
e2e_key "$MAIN_WID" Up Return
if about_wid=$(e2e_find_window Pipscast 10); then
    read -r x y _ _ < <(e2e_frame_geometry "$about_wid")
    expect_eq "the About window's frame is at 253,106" "$x,$y" "253,106"
    read -r _ _ w h < <(e2e_client_geometry "$about_wid")
    expect_eq "the About window's client area is 400 x 239" "${w}x$h" 400x239
    e2e_key "$about_wid" Return
    e2e_wait_gone "$about_wid"
else
    expect_eq "About from the File menu shows a window" "no window" "a window"
fi

# A results window keeps its pixel place and size, while the values on its
# faces are sized in points: a d6 value's figures, 10 points, are drawn at
# 17 pixels here, and stand 12 pixels high (9 at 96 pixels per inch).
e2e_click "$MAIN_WID" 110 $((menu_h + 45))
e2e_key "$MAIN_WID" Return
if results_wid=$(e2e_find_window "Rolling d6" 10); then
    read -r x y _ _ < <(e2e_frame_geometry "$results_wid")
    expect_eq "the results window's frame is at 39,117" "$x,$y" "39,117"
    read -r x y w h < <(e2e_client_geometry "$results_wid")
    results_menu_h=$((h - 246))
    expect_eq "its client area is 369 wide" "$w" 369
    check "a menu bar of plausible height ($results_menu_h) sits above 246 pixels" \
        test "$results_menu_h" -ge 12 -a "$results_menu_h" -le 40
    e2e_screenshot "$E2E_TMP/results.png"
    # The white figures of the first face (5,30 inside the Dice Rolls box
    # at 8,8), bounded on a black ground.
    ink=$(convert "$E2E_TMP/results.png" -crop "30x30+$((x + 13))+$((y + results_menu_h + 38))" \
        +repage -fuzz 1% -fill black +opaque white -fuzz 0 -bordercolor black -border 1 \
        -format '%@' info: 2>/dev/null)
    if [[ $ink =~ ^([0-9]+)x([0-9]+)\+[0-9]+\+[0-9]+$ && ${BASH_REMATCH[1]} -lt 30 ]]; then
        expect_eq "the first value's figures stand 12 pixels high" "${BASH_REMATCH[2]}" 12
    else
        expect_eq "the first face shows a white value" "$ink" "white figures"
    fi
    e2e_close "$results_wid"
    e2e_wait_gone "$results_wid"
else
    expect_eq "Enter in the count box opens a results window" "none" "a window titled Rolling d6"
fi

e2e_close "$MAIN_WID"
if close_wid=$(e2e_find_window Pipscast 10); then
    read -r x y w h < <(e2e_frame_geometry "$close_wid")
    expect_eq "the closing window's frame is at 7,153, 331 x 208" "$x $y $w $h" "7 153 331 208"
    e2e_key "$close_wid" space
else
    expect_eq "the title-bar close shows the closing window" "no window" "a window"
fi
e2e_wait_exit 10
expect_eq "the program ends with exit code 0" "$APP_EXIT" 0

e2e_finish

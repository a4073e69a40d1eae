#!/usr/bin/env bash
# The places where a key or a click could catch the user out, on a real
# desktop: Enter after the set-up rules disabled the focused control, the
# menu bar's own Enter after Alt and F10, a command line that changes
# nothing, and a double-click on the closing window's link.
source "$(dirname "$0")/lib.sh"
exe=$(realpath "${1:?usage: test_keys.sh path/to/pipscast}")

e2e_setup --sound

# --- a command line changes nothing -----------------------------------------

# The first copy runs plain; its client area, taken while it is active, is
# the picture the second copy, started with the toolkit's own options, must
# show exactly.
e2e_start_app "$exe" || e2e_die "the main window did not appear"
plain_pid=$APP_PID
plain_wid=$MAIN_WID
read -r _ _ _ ch < <(e2e_client_geometry "$MAIN_WID")
menu_h=$((ch - 304))

# The client area as a picture, with the count box left out: its text cursor
# blinks.
client_picture() {
    local wid=$1 file=$2 x y w h
    read -r x y w h < <(e2e_client_geometry "$wid")
    e2e_screenshot "$E2E_TMP/screen.png"
    convert "$E2E_TMP/screen.png" -crop "${w}x$h+$x+$y" +repage -fill black \
        -draw "rectangle 90,$((menu_h + 32)) 162,$((menu_h + 57))" "$file"
}

e2e_activate "$plain_wid"
sleep 0.5
client_picture "$plain_wid" "$E2E_TMP/plain.png"

if e2e_start_app "$exe" "$E2E_TMP" -qwindowtitle Other -reverse -style windows \
    -qwindowgeometry 500x400+300+300 -title Other; then
    expect_eq "with options the title bar still reads exactly Pipscast" \
        "$(xdotool getwindowname "$MAIN_WID")" Pipscast
    read -r fx fy _ _ < <(e2e_frame_geometry "$MAIN_WID")
    expect_eq "the frame is still at 43,63" "$fx,$fy" "43,63"
    read -r _ _ cw ch2 < <(e2e_client_geometry "$MAIN_WID")
    expect_eq "the client area keeps its size" "${cw}x$ch2" "242x$ch"
    e2e_activate "$MAIN_WID"
    sleep 0.5
    client_picture "$MAIN_WID" "$E2E_TMP/options.png"
    changed=$(compare -metric AE "$E2E_TMP/plain.png" "$E2E_TMP/options.png" null: 2>&1)
    expect_eq "the window looks exactly as without options (pixels changed)" "$changed" 0
else
    e2e_failed "with options the main window appears under its own title"
    e2e_list_windows
fi
expect_eq "no window is titled Other" "$(e2e_window_count Other)" 0
e2e_stop_app "$APP_PID"
e2e_stop_app "$plain_pid"

# --- Enter after the set-up rules disabled the focused control --------------------

e2e_start_app "$exe" || e2e_die "the main window did not appear"
# Clicks a point of the set-up area, below the menu bar.
main_click() {
    e2e_activate "$MAIN_WID" && e2e_click "$MAIN_WID" "$1" $(($2 + menu_h))
}
other_windows() { e2e_list_windows | grep -vc "^$MAIN_WID "; }

# Into the adjustment box (90,94, 73 x 26), then the d100 button (16,256).
main_click 110 107
main_click 36 271
e2e_key "$MAIN_WID" Return
if wid=$(e2e_find_window "Rolling d100" 10); then
    e2e_passed "focus in the adjustment box, d100, Enter: a Rolling d100 window"
    e2e_close "$wid"
    e2e_wait_gone "$wid"
else
    e2e_failed "focus in the adjustment box, d100, Enter: a Rolling d100 window"
    e2e_list_windows
fi
check "the program still runs" e2e_running
expect_eq "and shows no other window" "$(other_windows)" 0

# Count 2 by the count box's up arrow (its right edge, upper half), into
# the ignoring selector (90,156, 129 x 24), then the d8 button (16,96).
main_click 156 38
main_click 110 168
main_click 36 111
e2e_key "$MAIN_WID" Return
if wid=$(e2e_find_window "Rolling d8" 10); then
    e2e_passed "focus in the ignoring selector, d8, Enter: a Rolling d8 window"
    e2e_close "$wid"
    e2e_wait_gone "$wid"
else
    e2e_failed "focus in the ignoring selector, d8, Enter: a Rolling d8 window"
    e2e_list_windows
fi
check "the program still runs" e2e_running
expect_eq "and shows no other window" "$(other_windows)" 0

# --- the menu bar keeps its Enter ----------------------------------------------------

quiet=$(e2e_screen_windows | wc -l)
popup_count_above() { [[ $(e2e_screen_windows | wc -l) -gt $1 ]]; }
no_popup() { [[ $(e2e_screen_windows | wc -l) -le $quiet ]]; }

main_click 110 45
e2e_key "$MAIN_WID" alt
sleep 0.5
check "Alt opens no menu by itself" no_popup
e2e_key "$MAIN_WID" Return
check "after Alt, Enter opens the highlighted menu" e2e_poll 5 popup_count_above "$quiet"
sleep 0.5
expect_eq "and rolls nothing" "$(other_windows)" 0
e2e_key "$MAIN_WID" Escape Escape
check "Esc closes it" e2e_poll 5 no_popup

e2e_key "$MAIN_WID" F10
check "F10 opens the first menu" e2e_poll 5 popup_count_above "$quiet"
e2e_key "$MAIN_WID" Escape
check "Esc closes it" e2e_poll 5 no_popup
e2e_key "$MAIN_WID" Return
check "the menu bar kept the keyboard: Enter opens the menu again" \
    e2e_poll 5 popup_count_above "$quiet"
sleep 0.5
expect_eq "and rolls nothing" "$(other_windows)" 0
e2e_key "$MAIN_WID" Escape Escape
e2e_poll 5 no_popup

main_click 110 45
e2e_key "$MAIN_WID" Return
if wid=$(e2e_find_window "Rolling d8" 10); then
    e2e_passed "back in the count box, Enter rolls"
    e2e_close "$wid"
    e2e_wait_gone "$wid"
else
    e2e_failed "back in the count box, Enter rolls"
fi

# --- one double-click on the link opens the address once ---------------------------

e2e_close "$MAIN_WID"
if close_wid=$(e2e_find_window Pipscast 10); then
    e2e_screenshot "$E2E_TMP/closing.png"
    read -r x y w h < <(e2e_client_geometry "$close_wid")
    if read -r lx ly lw lh < <(e2e_find_colour "$E2E_TMP/closing.png" "$x" "$y" "$w" "$h" blue); then
        e2e_hover "$close_wid" $((lx - x + lw / 2)) $((ly - y + lh / 2))
        timeout 10 xdotool click --repeat 2 --delay 80 1
        check "a double-click on the link runs the browser" \
            e2e_poll 10 e2e_file_filled "$E2E_BROWSER_LOG"
        sleep 2
        expect_eq "once" "$(grep -c . "$E2E_BROWSER_LOG")" 1
        # Past the double-click interval, a click of its own.
        sleep 1
        timeout 10 xdotool click 1
        two_lines() { [[ $(grep -c . "$E2E_BROWSER_LOG" 2>/dev/null) -eq 2 ]]; }
        check "a single click after it opens it again" e2e_poll 10 two_lines
        check "the closing window stays open" e2e_is_viewable "$close_wid"
    else
        expect_eq "the closing window shows a blue link" "none found" "a link"
    fi
    e2e_key "$close_wid" space
else
    expect_eq "the title-bar close shows the closing window" "no window" "a window"
fi
e2e_wait_exit 10
expect_eq "the program ends with exit code 0" "$APP_EXIT" 0

e2e_finish

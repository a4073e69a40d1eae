#!/usr/bin/env bash
# The program as a whole on a real desktop: the main window at start-up, its
# keys, the About window, the restore message over the session bus, two
# copies side by side, and both ways out through the closing window.
source "$(dirname "$0")/lib.sh"
exe=$(realpath "${1:?usage: test_mainwindow.sh path/to/pipscast}")
source_dir=$(realpath "$(dirname "$0")/../..")

e2e_setup --sound

# --- start-up -----------------------------------------------------------------

e2e_start_app "$exe" || e2e_die "the main window did not appear"
first_pid=$APP_PID
first_wid=$MAIN_WID

expect_eq "at start only the main window is visible" "$(e2e_list_windows | wc -l)" 1
expect_eq "the title bar reads exactly Pipscast" "$(xdotool getwindowname "$MAIN_WID")" Pipscast
read -r fx fy _ _ < <(e2e_frame_geometry "$MAIN_WID")
expect_eq "the frame's top-left corner is at 43,63" "$fx,$fy" "43,63"
read -r _ _ cw ch < <(e2e_client_geometry "$MAIN_WID")
expect_eq "the client area is 242 wide" "$cw" 242
# The window's client area holds the menu bar above the 304 pixels of the
# set-up; whatever the menu bar's height, all positions below are offset by it.
menu_h=$((ch - 304))
check "a menu bar of plausible height ($menu_h) sits above 304 pixels" \
    test "$menu_h" -ge 12 -a "$menu_h" -le 40

hints=$(xprop -id "$MAIN_WID" WM_NORMAL_HINTS)
check "the window cannot be resized" \
    grep -q "minimum size: $cw by $ch" <<<"$hints"
check "the window cannot be resized (maximum)" \
    grep -q "maximum size: $cw by $ch" <<<"$hints"
actions=$(xprop -id "$MAIN_WID" _NET_WM_ALLOWED_ACTIONS)
check "the window can be minimised" grep -q _NET_WM_ACTION_MINIMIZE <<<"$actions"
check "the window can be closed" grep -q _NET_WM_ACTION_CLOSE <<<"$actions"
check "the window cannot be maximised" e2e_not grep -q _NET_WM_ACTION_MAXIMIZE <<<"$actions"
check "the window carries a 32 x 32 icon" \
    grep -q 'Icon (32 x 32)' <<<"$(xprop -id "$MAIN_WID" _NET_WM_ICON)"
expect_eq "the program answers the restore message at start" "$(e2e_restore_call)" "(uint32 0,)"

# Tooltips are on at start: one pops up over the Roll button (82,256 of the
# set-up area, 73 x 33), in a window of its own that bypasses the window manager.
quiet=$(e2e_screen_windows | wc -l)
popup_count_above() { [[ $(e2e_screen_windows | wc -l) -gt $1 ]]; }
e2e_hover "$MAIN_WID" 118 $((menu_h + 272))
check "a tooltip shows over the Roll button" e2e_poll 5 popup_count_above "$quiet"
xdotool mousemove 1200 1000
e2e_poll 5 e2e_not popup_count_above "$quiet"

# --- keys -----------------------------------------------------------------------

before=$(e2e_screen_windows | sort)
e2e_key "$MAIN_WID" ctrl+f
sleep 0.5
e2e_key "$MAIN_WID" ctrl+o
sleep 0.5
expect_eq "Ctrl+F and Ctrl+O open no menu and no window" "$(e2e_screen_windows | sort)" "$before"

# The same comparison does see a menu that opens: a popup of its own.
open_file_menu() {
    e2e_click "$MAIN_WID" 15 $((menu_h / 2)) && e2e_poll 5 popup_count_above "$quiet"
}
check "a click on File opens its menu" open_file_menu

# --- About ------------------------------------------------------------------------

# From the File menu just opened: Up goes to its last item, About, with or
# without an item already chosen.
e2e_key "$MAIN_WID" Up Return
if about_wid=$(e2e_find_window Pipscast 10); then
    read -r ax ay aw ah < <(e2e_frame_geometry "$about_wid")
    expect_eq "the About window's frame is at 253,106" "$ax,$ay" "253,106"
    read -r ax ay aw ah < <(e2e_client_geometry "$about_wid")
    expect_eq "the About window's client area is 400 x 239" "${aw}x$ah" 400x239
    expect_eq "the restore message is answered while About is up" "$(e2e_restore_call)" "(uint32 0,)"
    e2e_screenshot "$E2E_TMP/about.png"
    background=$(e2e_pixel "$E2E_TMP/about.png" $((ax + 5)) $((ay + 232)))
    check "the About window's background is not black ($background)" test "$background" != 0,0,0
    for corner in "1 1" "398 1" "1 98" "398 98"; do
        read -r px py <<<"$corner"
        expect_eq "the logo's corner at $px,$py shows the background" \
            "$(e2e_pixel "$E2E_TMP/about.png" $((ax + px)) $((ay + py)))" "$background"
    done
    check "the logo's middle is drawn" \
        test "$(e2e_pixel "$E2E_TMP/about.png" $((ax + 200)) $((ay + 50)))" != "$background"
    e2e_key "$about_wid" Return
    check "OK, which has the focus, closes the About window" e2e_wait_gone "$about_wid"

    open_file_menu
    e2e_key "$MAIN_WID" Up Return
    if about_wid=$(e2e_find_window Pipscast 10); then
        read -r ax ay _ _ < <(e2e_frame_geometry "$about_wid")
        expect_eq "About shows its window again at 253,106" "$ax,$ay" "253,106"
        read -r ax ay aw ah < <(e2e_client_geometry "$about_wid")
        e2e_screenshot "$E2E_TMP/about-again.png"
        crop="${aw}x$ah+$ax+$ay"
        convert "$E2E_TMP/about.png" -crop "$crop" +repage "$E2E_TMP/about-1.png"
        convert "$E2E_TMP/about-again.png" -crop "$crop" +repage "$E2E_TMP/about-2.png"
        changed=$(compare -metric AE "$E2E_TMP/about-1.png" "$E2E_TMP/about-2.png" null: 2>&1)
        expect_eq "with the same content, pixel for pixel" "$changed" 0
        e2e_key "$about_wid" space
        check "the space bar presses OK" e2e_wait_gone "$about_wid"
    else
        expect_eq "About shows its window again" "no window" "a window"
    fi
else
    expect_eq "About from the File menu shows a window" "no window" "a window"
    e2e_key "$MAIN_WID" Escape Escape
fi

# --- Enter rolls --------------------------------------------------------------------

expect_eq "after About only the main window is visible" "$(e2e_list_windows | wc -l)" 1

# The count box sits at 90,32 of the set-up area, 73 x 26; its text field
# takes the click without changing the value.
e2e_click "$MAIN_WID" 110 $((menu_h + 45))
e2e_key "$MAIN_WID" Return
if results_wid=$(e2e_find_window "Rolling d6" 10); then
    expect_eq "Enter in the count box opens one results window" "$(e2e_window_count "Rolling d6")" 1
    e2e_close "$results_wid"
    e2e_wait_gone "$results_wid"
else
    expect_eq "Enter in the count box opens a results window" "none" "a window titled Rolling d6"
fi

# --- the restore message --------------------------------------------------------------

minimised() { [[ $(e2e_window_state "$1") == *_NET_WM_STATE_HIDDEN* ]]; }
main_active() { [[ $(e2e_active_window) == "$1" ]]; }
zero_or_error() { [[ $1 == "(uint32 0,)" || $1 == *Error* ]]; }

e2e_minimize "$MAIN_WID"
check "the main window is minimised" minimised "$MAIN_WID"
expect_eq "the restore message answers 0" "$(e2e_restore_call)" "(uint32 0,)"
check "the main window is shown again" e2e_poll 5 e2e_is_viewable "$MAIN_WID"
check "the main window is the active window" e2e_poll 5 main_active "$MAIN_WID"
check "the main window is no longer minimised" e2e_not minimised "$MAIN_WID"

answer=$(e2e_restore_call 42 | tail -n 1)
check "restore with a number gets 0 or a bus error ($answer)" zero_or_error "$answer"
answer=$(e2e_restore_call "'text'" 7 | tail -n 1)
check "restore with a text and a number gets 0 or a bus error ($answer)" zero_or_error "$answer"
answer=$(e2e_restore_call "@as []" | tail -n 1)
check "restore with an empty list gets 0 or a bus error ($answer)" zero_or_error "$answer"
answer=$(timeout 15 gdbus call --session --timeout 10 --dest "org.pipscast.Pipscast-$APP_PID" \
    --object-path / --method org.pipscast.Pipscast.NoSuchMethod 2>&1)
check "an unknown method gets a bus error" grep -q Error <<<"$answer"
check "the program runs on after odd calls" e2e_running
expect_eq "and still answers the restore message" "$(e2e_restore_call)" "(uint32 0,)"

# --- a second copy ---------------------------------------------------------------

e2e_start_app "$exe" || e2e_die "the second copy's main window did not appear"
second_pid=$APP_PID
second_wid=$MAIN_WID
check "the first copy runs on beside the second" e2e_running "$first_pid"
check "the copies have windows of their own" test "$first_wid" != "$second_wid"
names=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames)
check "the first copy has its bus name" grep -q "org.pipscast.Pipscast-$first_pid'" <<<"$names"
check "the second copy has its bus name" grep -q "org.pipscast.Pipscast-$second_pid'" <<<"$names"

# The second copy's window lies over the first: the restore message brings
# the first to the front without it having been minimised.
APP_PID=$first_pid MAIN_WID=$first_wid
expect_eq "the first copy answers while behind the second" "$(e2e_restore_call)" "(uint32 0,)"
check "and comes to the front" e2e_poll 5 main_active "$first_wid"

# --- leaving by the Exit button (second copy) ------------------------------------

APP_PID=$second_pid MAIN_WID=$second_wid
e2e_activate "$MAIN_WID"
# Exit sits at 160,256 of the set-up area, 73 x 33.
e2e_click "$MAIN_WID" 196 $((menu_h + 272))
if close_wid=$(e2e_find_window Pipscast 10); then
    read -r x y w h < <(e2e_frame_geometry "$close_wid")
    expect_eq "Exit shows the closing window, frame at 7,153 and 331 x 208" "$x $y $w $h" "7 153 331 208"
    e2e_key "$close_wid" space
else
    expect_eq "Exit shows the closing window" "no window" "a window"
fi
e2e_wait_exit 10
expect_eq "the program ends after the closing window's Exit, with exit code 0" "$APP_EXIT" 0
check "the first copy runs on" e2e_running "$first_pid"

# --- leaving by the title bar (first copy) ------------------------------------------

APP_PID=$first_pid MAIN_WID=$first_wid
e2e_close "$MAIN_WID"
if close_wid=$(e2e_find_window Pipscast 10); then
    expect_eq "the closing window is the only other window" "$(e2e_list_windows | wc -l)" 2
    read -r x y w h < <(e2e_frame_geometry "$close_wid")
    expect_eq "the title-bar close shows the closing window, frame at 7,153 and 331 x 208" \
        "$x $y $w $h" "7 153 331 208"
    expect_eq "the restore message is answered while it is up" "$(e2e_restore_call)" "(uint32 0,)"

    e2e_screenshot "$E2E_TMP/closing.png"
    read -r x y w h < <(e2e_client_geometry "$close_wid")
    if read -r lx ly lw lh < <(e2e_find_colour "$E2E_TMP/closing.png" "$x" "$y" "$w" "$h" blue); then
        e2e_click "$close_wid" $((lx - x + lw / 2)) $((ly - y + lh / 2))
        check "a click on the link runs the browser" e2e_poll 10 e2e_file_filled "$E2E_BROWSER_LOG"
        address=$(head -n 1 "$E2E_BROWSER_LOG" 2>/dev/null)
        check "with a web address ($address)" grep -qxE 'https?://[^[:space:]]+' <<<"$address"
        known=$(grep -rhoE '"https?://[^"]+"' "$source_dir/src/app" 2>/dev/null | tr -d '"' | sort -u)
        if [[ -n $known ]]; then
            check "the maker's address from the program's source" grep -qxF "$address" <<<"$known"
        fi
        # Past the double-click interval, so that this is a click of its own.
        sleep 1
        e2e_click "$close_wid" $((lx - x + lw / 2)) $((ly - y + lh / 2))
        two_lines() { [[ $(grep -c . "$E2E_BROWSER_LOG" 2>/dev/null) -eq 2 ]]; }
        check "a second click opens it again" e2e_poll 10 two_lines
        check "the closing window stays open" e2e_is_viewable "$close_wid"
    else
        expect_eq "the closing window shows a blue link" "none found" "a link"
    fi
    e2e_key "$close_wid" space
else
    expect_eq "the title-bar close shows the closing window" "no window" "a window"
fi
e2e_wait_exit 10
expect_eq "the program ends after the closing window's Exit, with exit code 0" "$APP_EXIT" 0

e2e_finish

#!/usr/bin/env bash
# End-to-end test of the results window on a real X server: Roll for several
# set-ups, the window's title, place and die faces on the screen, Close,
# Close All over 50 windows, and 1,000 Roll agains without memory growth.
#
# usage: test_results.sh path/to/pipscast
set -uo pipefail
here=$(dirname "$(realpath "$0")")
exe=$(realpath "${1:?usage: test_results.sh path/to/pipscast}")
source "$here/lib.sh"

e2e_setup --sound
e2e_start_app "$exe" || e2e_die "the main window did not appear"

# --- helpers --------------------------------------------------------------------

# Height of a window's menu bar: its client area less the area below the bar.
menu_height() {
    local wid=$1 below=$2 x y w h
    read -r x y w h < <(e2e_client_geometry "$wid")
    echo $((h - below))
}

MAIN_MENU=$(menu_height "$MAIN_WID" 304)

# Clicks a point given in the main window's client area below its menu bar.
# The results windows open over the main window, so it comes to the front first.
main_click() {
    e2e_activate "$MAIN_WID" || return 1
    e2e_click "$MAIN_WID" "$1" $(($2 + MAIN_MENU))
}

die_button_y() {
    local index
    case $1 in
    4) index=0 ;; 6) index=1 ;; 8) index=2 ;; 10) index=3 ;; 12) index=4 ;; 20) index=5 ;; 100) index=6 ;;
    esac
    echo $((8 + 8 + 40 * index + 15))
}

repeat_key() {
    local key=$1 times=$2
    ((times > 0)) || return 0
    timeout 30 xdotool key --clearmodifiers --delay 5 --repeat "$times" "$key"
}

# Sets the main window up with the mouse and the arrow keys: the die, the
# count, the adjustment, and the ignoring entry by its position.
set_up() {
    local sides=$1 count=$2 adjust=$3 ignoring=$4
    main_click 36 "$(die_button_y "$sides")" || return 1
    main_click 115 45 && repeat_key Up $((count - 1)) || return 1
    if ((adjust > 0)); then
        main_click 115 107 && repeat_key Up "$adjust" || return 1
    fi
    if ((ignoring > 0)); then
        main_click 130 168 && repeat_key Down "$ignoring" || return 1
    fi
}

press_roll() { main_click 118 272; }

# The id of a window titled TITLE that is not among the ids already listed
# in KNOWN (a space-separated list); waits for it.
new_window() {
    local title=$1 known=" $2 " wid deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        for wid in $(e2e_window_ids "$title"); do
            [[ $known == *" $wid "* ]] || {
                echo "$wid"
                return 0
            }
        done
        sleep 0.1
    done
    return 1
}

# Rolls with the current set-up and prints the new results window's id.
roll_window() {
    local title=$1 known
    known=$(e2e_window_ids "$title" | tr '\n' ' ')
    press_roll || return 1
    new_window "$title" "$known"
}

# Waits until the process has used no processor time for a while: every
# event queued before has then been handled.
wait_idle() {
    local pid=$1 last="" now quiet=0 deadline=$((SECONDS + 120))
    while ((SECONDS < deadline)); do
        now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null) || return 1
        if [[ $now == "$last" ]]; then
            ((++quiet >= 3)) && return 0
        else
            quiet=0
        fi
        last=$now
        sleep 0.2
    done
    return 1
}

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Screen position of face INDEX of window WID: "X Y" of its top-left pixel.
face_origin() {
    local wid=$1 index=$2 x y w h menu
    read -r x y w h < <(e2e_client_geometry "$wid")
    menu=$((h - 246))
    echo $((x + 8 + 5 + 35 * (index % 10))) $((y + menu + 8 + 30 + 35 * (index / 10)))
}

unique_colours() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -unique-colors -format '%w' info:
}

# True when the region holds a pixel of exactly COLOUR (not black): every
# other pixel turns black.
has_colour() {
    local file=$1 x=$2 y=$3 w=$4 h=$5 colour=$6
    [[ $(convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -alpha off -fill black +opaque "$colour" \
        -format '%[fx:maxima.r + maxima.g + maxima.b > 0]' info:) == 1 ]]
}

frame_at() {
    local fx fy fw fh
    read -r fx fy fw fh < <(e2e_frame_geometry "$1")
    [[ "$fx,$fy" == "$2" ]]
}

# The frame's position once the window manager has settled it.
frame_position() {
    local fx fy fw fh
    e2e_poll 5 frame_at "$1" "$2"
    read -r fx fy fw fh < <(e2e_frame_geometry "$1")
    echo "$fx,$fy"
}

results_shot=$E2E_TMP/results.png

# Checks the faces of window WID with COUNT dice: the first and last face
# show their shape's green and the background at their corners. Then sets
# FACES_KEPT to how many faces carry white figures, and FACES_FAULTS to a
# line for every face with another colour than background, green and white,
# and for every face without white figures whose cell shows no background.
check_faces() {
    local wid=$1 count=$2 green=$3 label=$4 fx fy i colours back
    e2e_screenshot "$results_shot"
    read -r fx fy < <(face_origin "$wid" 0)
    # Between the first two faces: what the window shows behind the faces.
    back=$(e2e_pixel "$results_shot" $((fx + 32)) $((fy + 15)))
    for i in 0 $((count - 1)); do
        read -r fx fy < <(face_origin "$wid" "$i")
        expect_eq "$label: face $i green" "$(e2e_pixel "$results_shot" $((fx + 15)) $((fy + 5)))" "$green"
        expect_eq "$label: face $i corner shows the background" \
            "$(e2e_pixel "$results_shot" "$fx" "$fy")" "$back"
    done
    FACES_KEPT=0
    FACES_FAULTS=""
    for ((i = 0; i < count; i++)); do
        read -r fx fy < <(face_origin "$wid" "$i")
        colours=$(unique_colours "$results_shot" "$fx" "$fy" 30 30)
        if has_colour "$results_shot" "$fx" "$fy" 30 30 "#ffffff"; then
            FACES_KEPT=$((FACES_KEPT + 1))
            [[ $colours == 3 ]] || FACES_FAULTS+="face $i: $colours colours, white figures; "
        else
            [[ $colours == 2 ]] || FACES_FAULTS+="face $i: $colours colours, no white; "
            # A left-out value: the background through the green cell.
            has_colour "$results_shot" $((fx + 10)) $((fy + 17)) 10 8 "rgb($back)" ||
                FACES_FAULTS+="face $i: no background inside the cell; "
        fi
    done
}

# --- several set-ups --------------------------------------------------------------

# sides count adjust ignoring title green kept
setups=(
    "6 1 0 0|Rolling d6|0,128,0|1"
    "20 3 5 1|Rolling 3xd20+5|0,153,0|2"
    "4 2 0 0|Rolling 2xd4|0,153,0|2"
    "6 11 3 2|Rolling 11xd6+3|0,128,0|10"
    "100 30 0 3|Rolling 30xd100|0,153,0|28"
)
for entry in "${setups[@]}"; do
    IFS='|' read -r request title green kept <<<"$entry"
    read -r sides count adjust ignoring <<<"$request"
    check "set up $title" set_up "$sides" "$count" "$adjust" "$ignoring"
    if ! wid=$(roll_window "$title"); then
        expect_eq "Roll opens a window titled $title" "$(e2e_list_windows)" "a window titled $title"
        continue
    fi
    expect_eq "$title: frame at 39,117" "$(frame_position "$wid" 39,117)" "39,117"
    read -r cx cy cw ch < <(e2e_client_geometry "$wid")
    expect_eq "$title: client width" "$cw" 369
    check "$title: menu bar above the 246 pixel client area" test $((ch - 246)) -gt 0
    if [[ $title == "Rolling d6" ]]; then
        actions=$(xprop -id "$wid" _NET_WM_ALLOWED_ACTIONS)
        check "minimise offered" grep -q _NET_WM_ACTION_MINIMIZE <<<"$actions"
        check "no maximise, no resizing" e2e_not grep -Eq '_NET_WM_ACTION_(MAXIMIZE|RESIZE)' <<<"$actions"
    fi
    wait_idle "$APP_PID"
    check_faces "$wid" "$count" "$green" "$title"
    expect_eq "$title: faces with white figures" "$FACES_KEPT" "$kept"
    expect_eq "$title: faces of background, green and white only" "$FACES_FAULTS" ""
    # The total: green figures in the Total box.
    check "$title: total shown in green" \
        e2e_find_colour "$results_shot" $((cx + 16)) $((cy + ch - 246 + 199)) 51 26 "rgb(0,128,0)" 3%
done

# --- closing ----------------------------------------------------------------------

check "set up d8" set_up 8 1 0 0
wid=$(roll_window "Rolling d8")
read -r cx cy cw ch < <(e2e_client_geometry "$wid")
check "Close closes the window" e2e_click "$wid" 236 $((ch - 246 + 208))
check "the closed window is gone" e2e_wait_gone "$wid"
wid=$(roll_window "Rolling d8")
check "the title bar's close" e2e_close "$wid"
check "the window closed from its title bar is gone" e2e_wait_gone "$wid"

# --- 50 windows and Close All -----------------------------------------------------------

check "set up d12" set_up 12 1 0 0
for ((i = 0; i < 50; i++)); do
    press_roll
done
e2e_wait_count "Rolling d12" 50 30
expect_eq "50 results windows open" "$(e2e_window_count "Rolling d12")" 50
last=$(e2e_window_ids "Rolling d12" | tail -n 1)
expect_eq "every window opens at 39,117" "$(frame_position "$last" 39,117)" "39,117"
e2e_activate "$last"
read -r cx cy cw ch < <(e2e_client_geometry "$last")
check "File menu opens" e2e_click "$last" 15 $(((ch - 246) / 2))
sleep 0.3
timeout 10 xdotool key Down Down Return
check "Close All removes all 50" e2e_wait_count "Rolling d12" 0 20
check "Close All removes the earlier results windows too" e2e_wait_count "Rolling 3xd20+5" 0 5
check "the main window stays" e2e_is_viewable "$MAIN_WID"

# --- Roll again 1,000 times ----------------------------------------------------------

check "set up 30 d100" set_up 100 30 0 3
wid=$(roll_window "Rolling 30xd100")
check "focus to Roll again" e2e_key "$wid" Tab
wait_idle "$APP_PID"
read -r fx fy < <(face_origin "$wid" 0)
e2e_screenshot "$E2E_TMP/before.png"
timeout 10 xdotool key space
wait_idle "$APP_PID"
e2e_screenshot "$E2E_TMP/after.png"
for shot in before after; do
    convert "$E2E_TMP/$shot.png" -crop "345x100+$fx+$fy" +repage "$E2E_TMP/$shot-faces.png"
done
changed=$(compare -metric AE "$E2E_TMP/before-faces.png" "$E2E_TMP/after-faces.png" null: 2>&1)
check "Roll again draws new faces" test "${changed%% *}" -gt 0
repeat_key space 99
wait_idle "$APP_PID"
rss100=$(rss_kb "$APP_PID")
repeat_key space 900
wait_idle "$APP_PID"
rss1000=$(rss_kb "$APP_PID")
echo "       VmRSS after 100 rolls: $rss100 kB, after 1,000: $rss1000 kB"
# A face left behind costs some 10 kB: 900 rolls of 30 would show as
# hundreds of megabytes.
check "no memory growth over 900 Roll agains" test $((rss1000 - rss100)) -lt 4096
expect_eq "the title stays" "$(xdotool getwindowname "$wid")" "Rolling 30xd100"
expect_eq "still one window" "$(e2e_window_count "Rolling 30xd100")" 1
check_faces "$wid" 30 0,153,0 "after 1,000 rolls"
expect_eq "after 1,000 rolls: faces with white figures" "$FACES_KEPT" 28
expect_eq "after 1,000 rolls: faces of background, green and white only" "$FACES_FAULTS" ""

# --- Exit from a results window ------------------------------------------------------

# File, Exit ends the program the way the main window's Exit does: through
# the closing window.
e2e_activate "$wid"
read -r cx cy cw ch < <(e2e_client_geometry "$wid")
check "File menu opens" e2e_click "$wid" 15 $(((ch - 246) / 2))
sleep 0.3
timeout 10 xdotool key Down Down Down Return
if close_wid=$(e2e_find_window Pipscast 10); then
    check "File, Exit shows the closing window" e2e_is_viewable "$close_wid"
    e2e_key "$close_wid" space
else
    expect_eq "File, Exit shows the closing window" "$(e2e_list_windows)" "a closing window"
fi
e2e_wait_exit 10
expect_eq "the program ends, with exit code 0" "$APP_EXIT" 0

e2e_finish

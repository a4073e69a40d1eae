#!/usr/bin/env bash
# Copying a roll and reading the windows with a screen reader's eyes, on a
# real X server with an accessibility bus: Ctrl+C in a results window puts
# the roll's line on the clipboard, read back with xclip, after the first
# roll and after each Roll again, and the line agrees with the faces and the
# total the window shows; a right-click anywhere in the window brings up its
# menu; the accessibility tree names the main window's controls, every face
# of a 3-die roll, the total, and the About and closing windows' texts.
#
# usage: test_copy_and_names.sh path/to/pipscast
source "$(dirname "$0")/lib.sh"
exe=$(realpath "${1:?usage: test_copy_and_names.sh path/to/pipscast}")

e2e_setup --sound
e2e_start_accessibility
e2e_start_app "$exe" || e2e_die "the main window did not appear"

# --- helpers ----------------------------------------------------------------------

TREE=$E2E_TMP/tree.txt

tree_now() { e2e_atspi_tree >"$TREE"; }

# The lines of the window titled TITLE (depth 1) and of everything in it.
window_lines() {
    awk -F'\t' -v title="$1" '
        $1 == 1 { inside = ($3 == title) }
        inside' "$TREE"
}

# "NAME<tab>DESCRIPTION" of the showing objects of ROLE in window TITLE.
named() {
    window_lines "$1" | awk -F'\t' -v role="$2" '$2 == role && $7 ~ /showing/ { print $3 "\t" $4 }'
}

# The name of the innermost focused object in window TITLE.
focused_name() {
    window_lines "$1" | awk -F'\t' '$7 ~ /(^|,)focused(,|$)/ { name = $3 } END { print name }'
}

# The clipboard, as another program gets it.
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }

# Puts TEXT on the clipboard from xclip, which holds it until the program
# takes the clipboard over and then ends.
clipboard_set() {
    printf '%s' "$1" | xclip -i -selection clipboard -quiet >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    e2e_poll 5 clipboard_is "$1"
}

clipboard_is() { [[ $(clipboard) == "$1" ]]; }
clipboard_is_not() { [[ $(clipboard) != "$1" ]]; }

menu_height() {
    local x y w h
    read -r x y w h < <(e2e_client_geometry "$1")
    echo $((h - $2))
}

popups() { e2e_screen_windows | wc -l; }
popups_above() { [[ $(popups) -gt $1 ]]; }

# --- the main window --------------------------------------------------------------

MAIN_MENU=$(menu_height "$MAIN_WID" 304)

# Count 2 enables the ignoring selector, so that every control is there to
# be named; the focus starts on the count.
e2e_key "$MAIN_WID" Up
sleep 0.3
e2e_poll 10 tree_now || e2e_die "the program is not on the accessibility bus"

expect_eq "the count box reads as its label shows" \
    "$(named Pipscast "spin button" | cut -f1 | head -n 1)" "Number to roll"
expect_eq "the adjustment box reads as its label shows" \
    "$(named Pipscast "spin button" | cut -f1 | sed -n 2p)" "Adjust total by"
labels=$(named Pipscast label | cut -f1 | tr '\n' '|')
expect_eq "the labels the boxes take their words from" "$labels" "Number to roll:|Adjust total by:|Ignoring:|"
expect_eq "the ignoring selector's text field reads Ignoring" \
    "$(window_lines Pipscast | awk -F'\t' '$2 == "text" && $7 ~ /showing/ { print $3 }')" "Ignoring"
expect_eq "the die buttons read as they show, their hints as descriptions" \
    "$(named Pipscast "check box" | tr '\t\n' ':|')" \
    "d4:4 sided dice|d6:6 sided dice|d8:8 sided dice|d10:10 sided dice|d12:12 sided dice|d20:20 sided dice|d100:percentile dice|"
expect_eq "Roll and Exit read as they show, their hints as descriptions" \
    "$(named Pipscast "push button" | tr '\t\n' ':|')" "Roll d6:Roll 6 sided dice|Exit:Exit Pipscast|"
unnamed=$(window_lines Pipscast | awk -F'\t' '$7 ~ /focusable/ && $7 ~ /showing/ && $3 == "" { print $2 }')
expect_eq "every control that can take the focus has a name" "$unnamed" ""

# Where Tab takes the focus, a screen reader has a name to speak.
stops=""
for _ in 1 2 3 4 5; do
    e2e_key "$MAIN_WID" Tab
    sleep 0.3
    tree_now
    stops+="$(focused_name Pipscast)|"
done
expect_eq "the names along the Tab order" "$stops" \
    "Adjust total by|Exit|Roll d6|Ignoring|Number to roll|"

# --- a 3-die roll -----------------------------------------------------------------

# d20 (a die button takes no focus, so the count keeps it), 3 dice, +2,
# leaving out the highest and the lowest roll.
e2e_activate "$MAIN_WID"
e2e_click "$MAIN_WID" 36 $((MAIN_MENU + 8 + 8 + 40 * 5 + 15))
e2e_key "$MAIN_WID" Up Up Tab Up Up shift+Tab shift+Tab Down Down Down Return
TITLE="Rolling 3xd20+2"
RWID=$(e2e_find_window "$TITLE" 10) || e2e_die "Roll did not open a window titled $TITLE"
RESULTS_MENU=$(menu_height "$RWID" 246)
SHOT=$E2E_TMP/results.png

# Reads the faces of the results window from the tree: FACE_NAMES, and for
# each face FACE_VALUES, FACE_OUT (1 when left out) and FACE_BOX (screen
# "X Y W H"); TOTAL_NAME, DESCRIPTION and IGNORE_LABEL. Fails unless there
# are three faces named in order.
read_results() {
    local name desc box i
    tree_now || return 1
    FACE_NAMES=() FACE_VALUES=() FACE_OUT=() FACE_BOX=()
    while IFS=$'\t' read -r name box; do
        FACE_NAMES+=("$name")
        FACE_BOX+=("$box")
    done < <(window_lines "$TITLE" | awk -F'\t' '$2 == "image" && $7 ~ /showing/ { print $3 "\t" $6 }')
    ((${#FACE_NAMES[@]} == 3)) || return 1
    for i in 0 1 2; do
        [[ ${FACE_NAMES[i]} =~ ^die\ $((i + 1))\ of\ 3:\ ([0-9]+)(, left out)?$ ]] || return 1
        FACE_VALUES[i]=${BASH_REMATCH[1]}
        FACE_OUT[i]=$([[ -n ${BASH_REMATCH[2]} ]] && echo 1 || echo 0)
    done
    read -r TOTAL_NAME TOTAL_BOX < <(window_lines "$TITLE" |
        awk -F'\t' '$2 == "label" && $3 ~ /^total / { sub(/^total /, "", $3); print $3, $6 }')
    TOTAL_NAME="total $TOTAL_NAME"
    DESCRIPTION=$(window_lines "$TITLE" | awk -F'\t' '$1 == 1 { print $4 }')
    IGNORE_LABEL=$(named "$TITLE" label | cut -f1 | sed -n 2p)
}

# The faces' names against the rules and against the screen: the lowest and
# the highest value (the first of each) are left out, the total is the kept
# value plus 2, a kept face carries white figures and a left-out one none,
# and two faces look alike exactly when they carry the same value the same way.
check_faces() {
    local label=$1 i j low=0 high=0 kept=0 out white crop_i crop_j same
    for i in 1 2; do
        ((FACE_VALUES[i] < FACE_VALUES[low])) && low=$i
        ((FACE_VALUES[i] > FACE_VALUES[high])) && high=$i
    done
    out=""
    for i in 0 1 2; do
        if ((i == low || i == high)); then
            out+=1
        else
            out+=0
            kept=$((kept + FACE_VALUES[i]))
        fi
    done
    expect_eq "$label: the faces named left out are the lowest and the highest" \
        "${FACE_OUT[0]}${FACE_OUT[1]}${FACE_OUT[2]}" "$out"
    expect_eq "$label: the total's name" "$TOTAL_NAME" "total $((kept + 2))"
    expect_eq "$label: the ignoring label" "$IGNORE_LABEL" "highest + lowest roll"

    e2e_screenshot "$SHOT"
    for i in 0 1 2; do
        read -r x y w h <<<"${FACE_BOX[i]}"
        convert "$SHOT" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/face$i.png"
        white=$(convert "$E2E_TMP/face$i.png" -alpha off -fill black +opaque "#ffffff" \
            -format '%[fx:maxima.r > 0]' info:)
        expect_eq "$label: face $((i + 1)) ($x,$y) shows white figures exactly when it counts" \
            "$white" "$((1 - FACE_OUT[i]))"
    done
    # The total as shown, kept to be compared with the other rolls' totals.
    read -r x y w h <<<"$TOTAL_BOX"
    convert "$SHOT" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/total-${#TOTALS_SEEN[@]}.png"
    TOTALS_SEEN+=("$TOTAL_NAME")
    for i in 0 1; do
        for ((j = i + 1; j < 3; j++)); do
            same=$(compare -metric AE "$E2E_TMP/face$i.png" "$E2E_TMP/face$j.png" null: 2>&1)
            if [[ ${FACE_VALUES[i]}${FACE_OUT[i]} == "${FACE_VALUES[j]}${FACE_OUT[j]}" ]]; then
                expect_eq "$label: faces $((i + 1)) and $((j + 1)) alike, as named" "$same" 0
            else
                check "$label: faces $((i + 1)) and $((j + 1)) differ, as named" test "$same" != 0
            fi
        done
    done
}

TOTALS_SEEN=()

# Two rolls' totals look alike on the screen exactly when their names say
# the same total.
check_totals() {
    local i j same
    for ((i = 0; i < ${#TOTALS_SEEN[@]}; i++)); do
        for ((j = i + 1; j < ${#TOTALS_SEEN[@]}; j++)); do
            same=$(compare -metric AE "$E2E_TMP/total-$i.png" "$E2E_TMP/total-$j.png" null: 2>&1)
            if [[ ${TOTALS_SEEN[i]} == "${TOTALS_SEEN[j]}" ]]; then
                expect_eq "totals of rolls $i and $j (${TOTALS_SEEN[i]}) look alike" "$same" 0
            else
                check "totals of rolls $i and $j (${TOTALS_SEEN[i]}, ${TOTALS_SEEN[j]}) look different" \
                    test "$same" != 0
            fi
        done
    done
}

# The line expected from the faces' names and the total's.
expected_line() {
    local values="" i
    for i in 0 1 2; do
        ((i > 0)) && values+=", "
        if ((FACE_OUT[i])); then
            values+="[${FACE_VALUES[i]}]"
        else
            values+="${FACE_VALUES[i]}"
        fi
    done
    echo "$TITLE ignoring highest + lowest roll: $values = ${TOTAL_NAME#total }"
}

# Ctrl+C in the window, the clipboard read back by another program.
copy_and_check() {
    local label=$1 line
    clipboard_set "not copied yet"
    e2e_key "$RWID" ctrl+c
    e2e_poll 5 clipboard_is_not "not copied yet"
    line=$(clipboard)
    echo "# $label: $line"
    expect_eq "$label: Ctrl+C copies the roll as the faces and the total name it" "$line" "$(expected_line)"
    expect_eq "$label: the window's description is the same line" "$DESCRIPTION" "$line"
}

if e2e_poll 10 read_results; then
    check_faces "first roll"
    copy_and_check "first roll"
    tree_now
    expect_eq "after Ctrl+C the focus is still on Close" "$(focused_name "$TITLE")" "Close"
else
    expect_eq "three faces named die 1 to 3 of 3" "$(named "$TITLE" image | cut -f1 | tr '\n' '|')" \
        "die 1 of 3: ...|die 2 of 3: ...|die 3 of 3: ...|"
fi

description_changed() {
    tree_now && [[ $(window_lines "$TITLE" | awk -F'\t' '$1 == 1 { print $4 }') != "$1" ]]
}

# Roll again from the keyboard: Tab from Close to Roll again, Enter. Each
# new roll is what the names, the screen and the clipboard then show.
previous="$DESCRIPTION"
changed=0
for round in 1 2 3; do
    if ((round == 1)); then
        e2e_key "$RWID" Tab Return
    else
        e2e_key "$RWID" Return
    fi
    # The new roll is there once the description changes; a roll that came
    # out the same again leaves it as it was.
    e2e_poll 3 description_changed "$previous"
    if ! e2e_poll 10 read_results; then
        expect_eq "Roll again $round: three named faces" "none" "three"
        continue
    fi
    [[ $DESCRIPTION != "$previous" ]] && changed=1
    previous=$DESCRIPTION
    check_faces "Roll again $round"
    copy_and_check "Roll again $round"
done
check "Roll again changed the roll at least once in three" test "$changed" = 1
check_totals
tree_now
expect_eq "after Ctrl+C the focus stays on Roll again" "$(focused_name "$TITLE")" "Roll again"

# A right-click on a face, a label, a button or the group box brings up the
# window's menu; Escape puts it away and the roll is as it was.
quiet=$(popups)
for place in "face:53 60" "total:40 205" "Roll again:148 208" "Close:236 208" "group box:300 120" \
    "ignoring label:100 160"; do
    name=${place%%:*}
    read -r px py <<<"${place#*:}"
    e2e_activate "$RWID"
    e2e_click "$RWID" "$px" $((RESULTS_MENU + py)) 3
    check "a right-click on the $name brings up the window's menu" e2e_poll 5 popups_above "$quiet"
    timeout 10 xdotool key --clearmodifiers Escape
    e2e_poll 5 e2e_not popups_above "$quiet"
done
tree_now
expect_eq "the menus changed nothing of the roll" \
    "$(window_lines "$TITLE" | awk -F'\t' '$1 == 1 { print $4 }')" "$previous"

# Ctrl+F still opens no menu in the results window.
e2e_key "$RWID" ctrl+f
sleep 0.5
expect_eq "Ctrl+F opens no menu in the results window" "$(popups)" "$quiet"

# --- About and the closing window ----------------------------------------------------

# From the File menu: Up goes to its last item, About.
e2e_activate "$MAIN_WID"
e2e_click "$MAIN_WID" 15 $((MAIN_MENU / 2))
e2e_poll 5 popups_above "$quiet"
e2e_key "$MAIN_WID" Up Return
if about_wid=$(e2e_find_window Pipscast 10); then
    sleep 0.5
    tree_now
    about=$(awk -F'\t' '$1 == 1 && $2 == "dialog" { inside = 1; next } $1 == 1 { inside = 0 }
        inside && $7 ~ /showing/ && ($2 == "label" || $2 == "push button" || $2 == "image") { print $2 ":" $3 }' "$TREE" |
        sort | tr '\n' '|')
    expect_eq "the About window reads as it shows" "$about" \
        "image:Pipscast|label:The Random Dice Roll Generator|label:Version 1.00|label:www.pipscast.example|push button:OK|"
    e2e_key "$about_wid" Return
    e2e_wait_gone "$about_wid"
else
    expect_eq "About opens its window" "no window" "a window"
fi

e2e_close "$MAIN_WID"
if close_wid=$(e2e_find_window Pipscast 10); then
    sleep 0.5
    tree_now
    closing=$(awk -F'\t' '$1 == 1 && $2 == "dialog" { inside = 1; next } $1 == 1 { inside = 0 }
        inside && $7 ~ /showing/ && ($2 == "label" || $2 == "push button") { print $2 ":" $3 }' "$TREE" |
        tr '\n' '|')
    expect_eq "the closing window reads as it shows" "$closing" \
        "label:If you found this program useful, why not |label:try some of the other Orvane products|label:which can be found at:|label:https://www.pipscast.example/|push button:Exit|"
    e2e_key "$close_wid" Return
else
    expect_eq "the title-bar close shows the closing window" "no window" "a window"
fi
check "the program ends" e2e_wait_exit 10

e2e_finish

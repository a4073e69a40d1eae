#!/usr/bin/env bash
# The roll sound on a real sound server: what a PulseAudio null sink plays is
# recorded from its monitor and measured (energy and non-silent length, never
# absolute times). One roll, two rolls close together, a roll after the end,
# "Sounds On" off and on, Exit and the title-bar close while it plays; then a
# missing, a random and an empty sound file, each reported once at start-up
# and as "No MCI device open." at every roll; a FIFO, a directory, a device,
# a link loop and a 200 MB sound in its place, each reported once at start-up
# without waiting on it; a start from another working directory; two copies
# beside two different sounds, each playing its own, and the sound server's
# cache not growing run after run; the sound server going away under the
# running program, and no sound server at start-up.
#
# usage: test_sound.sh path/to/pipscast
source "$(dirname "$0")/lib.sh"
exe=$(realpath "${1:?usage: test_sound.sh path/to/pipscast}")

e2e_setup --sound

# Qt publishes its windows over AT-SPI, where the message boxes' texts can be
# read; the accessibility bus is ours, started and stopped with the test.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 &
E2E_PIDS+=($!)

SINK=pipscast_null
RATE=44100

# A silent stream keeps the null sink running, so that its monitor records
# from the first moment; parecord with a low latency then really records.
# Its own low latency keeps the sink from holding seconds of sound ahead, so
# that a sound stopped early is heard cut short.
pacat --playback --raw --format=s16le --rate=$RATE --channels=2 --latency-msec=20 \
    --device=$SINK /dev/zero >"$E2E_TMP/pacat.log" 2>&1 &
E2E_PIDS+=($!)

# --- recording and measuring ----------------------------------------------------

REC_PID=""
REC_FILE=""

record_start() {
    REC_FILE=$E2E_TMP/$1.wav
    parecord --device=$SINK.monitor --latency-msec=20 --file-format=wav \
        --format=s16le --rate=$RATE --channels=1 "$REC_FILE" \
        >"$E2E_TMP/parecord-$1.log" 2>&1 &
    REC_PID=$!
    E2E_PIDS+=("$REC_PID")
    sleep 1
}

# The recording runs on well past the end of the sound, however slowly the
# program got to play it, before it stops.
record_stop() {
    sleep "${1:-3}"
    kill -INT "$REC_PID" 2>/dev/null
    e2e_wait_exit 10 "$REC_PID" || kill -KILL "$REC_PID" 2>/dev/null
}

# "LENGTH ENERGY PEAK" of a recording: the seconds from its first to its last
# sample above 1% of full scale, the sum of the squared samples over that span
# (in full scale squared times seconds) and its largest sample.
measure() {
    local file=$1 trimmed=$E2E_TMP/trimmed.wav length rms peak
    sox "$file" "$trimmed" silence 1 0.002 1% reverse silence 1 0.002 1% reverse 2>/dev/null
    length=$(soxi -D "$trimmed" 2>/dev/null)
    if [[ -z $length ]] || awk -v l="$length" 'BEGIN { exit !(l < 0.001) }'; then
        echo "0 0 0"
        return
    fi
    read -r rms peak < <(sox "$trimmed" -n stat 2>&1 |
        awk '/^RMS +amplitude/ { r = $3 } /^Maximum amplitude/ { p = $3 } END { print r, p }')
    awk -v l="$length" -v r="$rms" -v p="$peak" 'BEGIN { printf "%.3f %.5f %.3f\n", l, r * r * l, p }'
}

# True when A lies within LOW to HIGH times B.
within() {
    awk -v a="$1" -v b="$2" -v lo="$3" -v hi="$4" 'BEGIN { exit !(a >= lo * b && a <= hi * b) }'
}
# True when A is less than B.
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

exe_dir=$(dirname "$exe")
read -r SOUND_LEN SOUND_ENERGY _ < <(measure "$exe_dir/diceroll.wav")
echo "# the sound beside the executable: ${SOUND_LEN}s, energy $SOUND_ENERGY"
check "the sound beside the executable lasts 0.4 to 1 s ($SOUND_LEN)" \
    awk -v l="$SOUND_LEN" 'BEGIN { exit !(l >= 0.4 && l <= 1.0) }'

# Checks a recording against the sound played once, whole.
expect_one_sound() {
    local label=$1 length energy peak
    read -r length energy peak < <(measure "$REC_FILE")
    echo "# $label: ${length}s, energy $energy, peak $peak"
    check "$label: the energy of one sound ($energy against $SOUND_ENERGY)" \
        within "$energy" "$SOUND_ENERGY" 0.7 1.3
    check "$label: the length of one sound (${length}s against ${SOUND_LEN}s)" \
        within "$length" "$SOUND_LEN" 0.8 1.2
}

expect_silence() {
    local label=$1 length energy peak
    read -r length energy peak < <(measure "$REC_FILE")
    echo "# $label: ${length}s, energy $energy, peak $peak"
    check "$label: silence (peak $peak)" below "$peak" 0.01
}

# --- the program's windows ------------------------------------------------------

MENU_H=0

# Height of the main window's menu bar above its 304 pixels of set-up.
main_menu_height() {
    local x y w h
    read -r x y w h < <(e2e_client_geometry "$MAIN_WID")
    echo $((h - 304))
}

# Enter rolls from anywhere in the main window. Waits for the new results
# window, which takes the focus, so that the next step starts from a known
# state; returns 1 when none appears (an error box may be in the way).
roll() {
    local before
    before=$(results_count)
    e2e_key "$MAIN_WID" Return || return 1
    e2e_wait_count "Rolling d6" $((before + 1)) "${1:-10}"
}

# Rolls without waiting: an error box comes before the results window.
roll_only() { e2e_key "$MAIN_WID" Return; }

# Options is the second menu: open File, step right, take its first item.
toggle_sounds() {
    e2e_activate "$MAIN_WID" || return 1
    e2e_click "$MAIN_WID" 15 $((MENU_H / 2)) || return 1
    sleep 0.3
    timeout 10 xdotool key --clearmodifiers Right
    sleep 0.3
    timeout 10 xdotool key --clearmodifiers Return
    sleep 0.3
}

results_count() { e2e_window_count "Rolling d6"; }

# The texts of the program's message boxes, one a line, read from the
# accessibility tree that Qt publishes over AT-SPI; fails while there is none.
box_texts() {
    timeout 10 /usr/bin/python3 - "$APP_PID" <<'EOF'
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi


def labels(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role() == Atspi.Role.LABEL and child.get_name():
            yield child.get_name()
        yield from labels(child)


pid = int(sys.argv[1])
texts = []
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is None or app.get_process_id() != pid:
        continue
    for j in range(app.get_child_count()):
        window = app.get_child_at_index(j)
        if window is not None and window.get_role() == Atspi.Role.ALERT:
            texts.extend(labels(window))
print("\n".join(texts))
sys.exit(0 if texts else 1)
EOF
}

box_texts_to() { box_texts >"$1"; }

# Waits for one message box, reads its text into BOX_TEXT and closes it.
take_error_box() {
    local wid
    BOX_TEXT=""
    e2e_poll "${1:-10}" e2e_has_error_box || return 1
    wid=$(e2e_error_boxes | head -n 1)
    e2e_poll 10 box_texts_to "$E2E_TMP/box.txt"
    BOX_TEXT=$(cat "$E2E_TMP/box.txt")
    e2e_key "$wid" Return
    e2e_wait_gone "$wid"
}

# --- the sound plays --------------------------------------------------------------

e2e_start_app "$exe" || e2e_die "the main window did not appear"
MENU_H=$(main_menu_height)
expect_eq "no error box with the sound beside the executable" "$(e2e_error_boxes | wc -l)" 0

record_start one
roll
record_stop
expect_one_sound "one roll"

record_start two
roll_only
sleep 0.2
roll_only
record_stop
expect_one_sound "two rolls 0.2 s apart: one sound, not two, not restarted"
check "both rolls showed their dice" e2e_wait_count "Rolling d6" 3

# The first roll's sound has long ended: the next plays it again, whole.
record_start again
roll
record_stop
expect_one_sound "a roll after the end"

# Unchecking "Sounds On" lets the sound under way play on; the next roll is
# silent; checking it again makes the next roll play.
record_start unchecked_while_playing
roll
toggle_sounds
record_stop
expect_one_sound "Sounds On unchecked while it plays"

record_start sounds_off
roll
record_stop
expect_silence "a roll with Sounds On unchecked"
expect_eq "and no error box" "$(e2e_error_boxes | wc -l)" 0

toggle_sounds
record_start sounds_on_again
roll
record_stop
expect_one_sound "Sounds On checked again"

# The title-bar close leaves the sound to play while the closing window is up.
record_start title_bar_close
roll
sleep 0.15
e2e_close "$MAIN_WID"
record_stop
expect_one_sound "the title-bar close while it plays"
e2e_stop_app

# Exit stops it at once.
e2e_start_app "$exe" || e2e_die "the main window did not appear again"
# Results windows open over the main window's Exit button: with the main
# window moved out of their way, a click reaches Exit at once after a roll.
MENU_H=$(main_menu_height)
timeout 10 xdotool windowmove --sync "$MAIN_WID" 700 500
sleep 0.3
record_start exit
roll_only
sleep 0.1
e2e_click "$MAIN_WID" 196 $((MENU_H + 272))
record_stop
read -r length energy peak < <(measure "$REC_FILE")
echo "# Exit while it plays: ${length}s, energy $energy"
check "Exit while it plays cuts the sound short (${length}s of ${SOUND_LEN}s)" \
    below "$length" "$(awk -v l="$SOUND_LEN" 'BEGIN { print l * 0.75 }')"
check "something of it was heard before Exit (${length}s)" below 0.01 "$length"
check "Exit shows the closing window" e2e_find_window Pipscast 10
e2e_stop_app

# --- a sound that cannot be opened -----------------------------------------------

# A copy of the program beside the given sound file (none for "missing").
program_with() {
    local name=$1 dir=$E2E_TMP/$1
    mkdir -p "$dir"
    cp "$exe" "$dir/pipscast"
    case $name in
    missing) ;;
    random) head -c 65536 /dev/urandom >"$dir/diceroll.wav" ;;
    empty) : >"$dir/diceroll.wav" ;;
    # Nothing ever writes into it: opening it for reading would wait for ever.
    fifo) mkfifo "$dir/diceroll.wav" ;;
    directory) mkdir "$dir/diceroll.wav" ;;
    device) ln -s /dev/zero "$dir/diceroll.wav" ;;
    loop) ln -s diceroll.wav "$dir/diceroll.wav" ;;
    # A wave header for 200 MB of sound, the rest of the file left sparse.
    big) big_wave "$dir/diceroll.wav" ;;
    esac
    echo "$dir/pipscast"
}

big_wave() {
    /usr/bin/python3 - "$1" <<'EOF'
import struct
import sys

size = 200 * 1024 * 1024
fmt = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
header = (b"RIFF" + struct.pack("<I", size - 8) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt
          + b"data" + struct.pack("<I", size - 44))
with open(sys.argv[1], "wb") as out:
    out.write(header)
    out.truncate(size)
EOF
}

for case in "missing|File or data not found." "random|File or data corrupt." \
    "empty|File or data corrupt."; do
    name=${case%%|*}
    expected=${case#*|}
    broken_exe=$(program_with "$name")
    e2e_launch "$broken_exe"
    if take_error_box 20; then
        expect_eq "$name file: the start-up box gives the library's text" "$BOX_TEXT" "$expected"
    else
        expect_eq "$name file: an error box at start-up" "none" "one"
    fi
    if ! e2e_wait_main; then
        expect_eq "$name file: the main window after the box" "none" "shown"
        e2e_stop_app
        continue
    fi
    MENU_H=$(main_menu_height)
    sleep 0.5
    expect_eq "$name file: exactly one box at start-up" "$(e2e_error_boxes | wc -l)" 0

    for round in 1 2; do
        roll_only
        if take_error_box; then
            expect_eq "$name file: roll $round reports the closed sound" "$BOX_TEXT" "No MCI device open."
        else
            expect_eq "$name file: roll $round reports the closed sound" "no box" "a box"
        fi
        check "$name file: roll $round still shows its dice" e2e_wait_count "Rolling d6" "$round"
    done

    toggle_sounds
    roll
    check "$name file: with Sounds On unchecked a roll shows its dice" e2e_wait_count "Rolling d6" 3
    sleep 0.5
    expect_eq "$name file: and no box" "$(e2e_error_boxes | wc -l)" 0
    e2e_stop_app
done

# Files the program must not wait on, or must not read whole: one box at
# start-up with the library's text for them, then the main window. Anything
# that is not a regular file is refused without being opened, with the text
# a directory always got.
for case in "fifo|System error." "directory|System error." "device|System error." \
    "loop|System error." "big|File or data too large."; do
    name=${case%%|*}
    expected=${case#*|}
    broken_exe=$(program_with "$name")
    e2e_launch "$broken_exe"
    if take_error_box 20; then
        expect_eq "$name: the start-up box gives the library's text" "$BOX_TEXT" "$expected"
    else
        expect_eq "$name: an error box at start-up, without waiting on the file" "none" "one"
    fi
    if e2e_wait_main; then
        sleep 0.5
        expect_eq "$name: exactly one box at start-up" "$(e2e_error_boxes | wc -l)" 0
    else
        expect_eq "$name: the main window after the box" "none" "shown"
    fi
    e2e_stop_app
done

# --- two copies, two sounds -----------------------------------------------------------

# A copy of the program in a folder of its own, beside the sound given.
copy_beside() {
    local dir=$E2E_TMP/$1
    mkdir -p "$dir"
    cp "$exe" "$dir/pipscast"
    cp "$2" "$dir/diceroll.wav"
    echo "$dir/pipscast"
}

# A second sound, shorter and steadier than the roll: a 0.25 s tone.
tone=$E2E_TMP/tone.wav
sox -n -r 44100 -c 1 -b 16 "$tone" synth 0.25 sine 440 vol 0.5
read -r TONE_LEN TONE_ENERGY _ < <(measure "$tone")
echo "# the tone: ${TONE_LEN}s, energy $TONE_ENERGY"

expect_recorded() {
    local label=$1 want_len=$2 want_energy=$3 length energy peak
    read -r length energy peak < <(measure "$REC_FILE")
    echo "# $label: ${length}s, energy $energy, peak $peak"
    check "$label: the energy of its own sound ($energy against $want_energy)" \
        within "$energy" "$want_energy" 0.7 1.3
    check "$label: the length of its own sound (${length}s against ${want_len}s)" \
        within "$length" "$want_len" 0.8 1.2
}

pipscast_samples() { pactl list samples short | grep -c pipscast-dice-roll-; }

# The roll sound's copy starts first, the tone's last: each still plays its own.
roll_exe=$(copy_beside roll-copy "$exe_dir/diceroll.wav")
tone_exe=$(copy_beside tone-copy "$tone")
e2e_start_app "$roll_exe" || e2e_die "the copy beside the roll sound did not start"
roll_pid=$APP_PID roll_wid=$MAIN_WID
e2e_start_app "$tone_exe" || e2e_die "the copy beside the tone did not start"
tone_pid=$APP_PID tone_wid=$MAIN_WID
MENU_H=$(main_menu_height)

APP_PID=$roll_pid MAIN_WID=$roll_wid
record_start roll_copy
roll
record_stop
expect_recorded "the copy started first plays its own roll sound" "$SOUND_LEN" "$SOUND_ENERGY"

APP_PID=$tone_pid MAIN_WID=$tone_wid
record_start tone_copy
roll
record_stop
expect_recorded "the copy started last plays its own tone" "$TONE_LEN" "$TONE_ENERGY"
e2e_stop_app "$tone_pid"
e2e_stop_app "$roll_pid"

# Each sound is in the server's cache once, however many copies and runs,
# fresh copies in new places included.
samples=$(pactl list samples short | wc -l)
expect_eq "the cache holds one sample for each of the two sounds" "$(pipscast_samples)" 2
for run in 1 2 3; do
    for exe_copy in "$roll_exe" "$tone_exe" "$(copy_beside "fresh-$run" "$tone")"; do
        e2e_start_app "$exe_copy" || e2e_die "run $run of $exe_copy did not start"
        e2e_stop_app
    done
done
expect_eq "after three more runs of each the cache has not grown" \
    "$(pactl list samples short | wc -l)" "$samples"

# --- another working directory ------------------------------------------------------

# A working directory holding a broken sound of the same name: the program
# must take the one beside itself.
workdir=$E2E_TMP/elsewhere
mkdir -p "$workdir"
head -c 65536 /dev/urandom >"$workdir/diceroll.wav"
e2e_start_app "$exe" "$workdir" || e2e_die "the main window did not appear from another directory"
MENU_H=$(main_menu_height)
expect_eq "started elsewhere: no error box" "$(e2e_error_boxes | wc -l)" 0
record_start elsewhere
roll
record_stop
expect_one_sound "started from another working directory"

# --- the sound server goes away ------------------------------------------------------

# The server this script started, found by its private socket; the program
# keeps running on, its rolls silent and unreported.
pulse_pid=$(pgrep -f -- "socket=$PULSE_RUNTIME_PATH/native" | head -n 1)
if [[ -n $pulse_pid ]]; then
    kill -TERM "$pulse_pid"
    e2e_poll 10 e2e_not e2e_running "$pulse_pid"
    for round in 1 2; do
        check "server gone: roll $round still shows its dice" roll
    done
    sleep 0.5
    expect_eq "server gone: no error box" "$(e2e_error_boxes | wc -l)" 0
    check "server gone: the program runs on" e2e_running
    e2e_activate "$MAIN_WID"
    e2e_click "$MAIN_WID" 196 $((MENU_H + 272))
    check "server gone: Exit shows the closing window" e2e_find_window Pipscast 10
    e2e_stop_app

    # Started with no sound server at all: reported once, then it runs.
    e2e_launch "$exe"
    if take_error_box 20; then
        expect_eq "no server: the start-up box gives the library's text" "$BOX_TEXT" "Not available."
    else
        expect_eq "no server: an error box at start-up" "none" "one"
    fi
    check "no server: the main window comes up after it" e2e_wait_main
else
    skip "the sound server goes away" "its process was not found"
fi
e2e_stop_app

e2e_finish

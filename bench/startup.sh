#!/usr/bin/env bash
# Start-up time and peak memory of pipscast, up to its main window shown on
# the screen, against four yardsticks shown the same way: a Qt window with a
# label and a bold button (text_window); the same window that also caches
# the roll sound on the sound server through the sound library, on a thread
# joined before it shows (sound_window, the floor of a program with a
# sound); the main window's own controls built plainly in code, with the
# sound cached the same way (controls_window, the floor of pipscast's window
# and the goal's yardstick); and a bare Qt window (bare_window). All run on
# one private X server with a window manager, session bus and sound server,
# interleaved (text, sound, controls, pipscast, bare, text, ...) ROUNDS times
# (default 31), so that a change of load on the machine meets them alike.
# Each is started by launch_to_map, which times it from its start to the X
# server's event that the window manager has mapped its window, and reads
# its peak resident memory from the kernel when it ends, SETTLE_MS (default
# 300) after, its first paint done. Figures: the median of each, and the
# medians of the ratios taken round by round. Prints figures only, with the
# machine's load average before and after.
#
# usage: bench/startup.sh path/to/pipscast [path/to/bench-dir]
#   bench-dir holds the yardsticks and launch_to_map (default: the bench
#   directory of pipscast's build tree); missing ones are built through the
#   bench preset of CMake.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
exe=$(realpath "${1:?usage: startup.sh path/to/pipscast [path/to/bench-dir]}")
# Absolute, as the runs start from a folder of their own.
bench_dir=$(realpath -m "${2:-$(dirname "$exe")/../../bench}")
rounds=${ROUNDS:-31}
settle_ms=${SETTLE_MS:-300}

source "$here/desktop.sh"

# Built with -DPIPSCAST_BUILD_BENCHMARKS=ON; without that tree, the bench
# preset builds them.
tool() {
    local name=$1 source_dir
    if [[ -x $bench_dir/$name ]]; then
        echo "$bench_dir/$name"
        return
    fi
    source_dir=$(dirname "$here")
    (cd "$source_dir" && cmake --preset bench >/dev/null &&
        cmake --build --preset bench --target "$name" >/dev/null) >&2 || return 1
    echo "$source_dir/build/bench/bench/$name"
}
launcher=$(tool launch_to_map) || bench_die "cannot build launch_to_map"
text=$(tool text_window) || bench_die "cannot build the text window"
bare=$(tool bare_window) || bench_die "cannot build the bare window"
sound=$(tool sound_window) || bench_die "cannot build the sound window"
controls=$(tool controls_window) || bench_die "cannot build the controls window"
# The very sound that pipscast caches.
export ROLL_SOUND
ROLL_SOUND=$(dirname "$exe")/diceroll.wav

# One run: "milliseconds-to-window peak-kilobytes". The pause first lets the
# X server, the window manager and the sound server finish with the run
# before, so that no run pays for another's ending.
measure_once() {
    sleep 0.1
    (cd "$BENCH_TMP" && exec "$launcher" Pipscast "$settle_ms" "$1") 2>>"$BENCH_TMP/launch.log"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A ms kb
labels=(text sound controls pipscast bare)
declare -A program=([text]=$text [sound]=$sound [controls]=$controls [pipscast]=$exe [bare]=$bare)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# The first start of each fills the disk cache and the font cache.
for label in "${labels[@]}"; do
    measure_once "${program[$label]}" >/dev/null || bench_die "$label could not be started"
done
for ((i = 0; i < rounds; i++)); do
    for label in "${labels[@]}"; do
        read -r ms[$label,$i] kb[$label,$i] < <(measure_once "${program[$label]}") ||
            bench_die "$label could not be measured"
    done
done

column() { # label field-array -> one value a line
    local -n values=$2
    for ((i = 0; i < rounds; i++)); do echo "${values[$1,$i]}"; done
}
ratios() { # label-a label-b field-array -> a/b round by round
    local -n values=$3
    for ((i = 0; i < rounds; i++)); do
        awk -v a="${values[$1,$i]}" -v b="${values[$2,$i]}" 'BEGIN { printf "%.4f\n", a / b }'
    done
}

echo "start-up benchmark: $rounds interleaved rounds, X server on $DISPLAY with openbox," \
    "session bus, PulseAudio null sink; $(nproc) processors, load average $load_before before," \
    "$(cut -d' ' -f1-3 /proc/loadavg) after"
for label in "${labels[@]}"; do
    printf '  %-9s start-up to window shown: median %6.1f ms   peak memory: median %6d kB\n' \
        "$label" "$(column "$label" ms | median)" "$(column "$label" kb | median)"
done
pair() { # a b what
    printf '  ratio %s (median of %d pairs): start-up %.2f, peak memory %.2f\n' "$3" "$rounds" \
        "$(ratios "$1" "$2" ms | median)" "$(ratios "$1" "$2" kb | median)"
}
pair pipscast controls "pipscast / controls window (goal: 1.05)"
pair pipscast sound "pipscast / sound window"
pair pipscast text "pipscast / text window"
pair controls sound "controls window / sound window"
pair sound text "sound window / text window"
pair text bare "text window / bare window"

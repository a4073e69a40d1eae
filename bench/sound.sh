#!/usr/bin/env bash
# What the roll sound costs. Start-up: the time until the program's first
# window is on the screen, with the sound beside the executable (opened and
# cached) against without it (the library's refusal, then the error box), as
# a ratio; each copy started RUNS times (default 10) on a private X server
# with a window manager, session bus and PulseAudio null sink. Then the
# figures of bench_sound: opening, a play request, closing. Prints figures only.
#
# usage: bench/sound.sh path/to/pipscast [path/to/bench_sound]
set -uo pipefail
here=$(dirname "$(realpath "$0")")
exe=$(realpath "${1:?usage: sound.sh path/to/pipscast [path/to/bench_sound]}")
bench=${2:-$(dirname "$exe")/../../bench/bench_sound}
runs=${RUNS:-10}
sound=$(dirname "$exe")/diceroll.wav

source "$here/../tests/e2e/lib.sh"
e2e_setup --sound
[[ -f $sound ]] || e2e_die "no diceroll.wav beside $exe"

# A low-latency silent stream keeps the null sink running and short of
# buffered sound, as a desktop's sound card would be.
pacat --playback --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
    --device=pipscast_null /dev/zero >"$E2E_TMP/pacat.log" 2>&1 &
E2E_PIDS+=($!)

# Two copies of the program, the same but for the sound beside them.
mkdir -p "$E2E_TMP/with" "$E2E_TMP/without"
cp "$exe" "$E2E_TMP/with/pipscast"
cp "$sound" "$E2E_TMP/with/diceroll.wav"
cp "$exe" "$E2E_TMP/without/pipscast"

first_window() {
    xdotool search --onlyvisible --pid "$1" --name '^Pipscast$' >/dev/null 2>&1
}

# One run: prints the milliseconds until the first window is shown.
measure_once() {
    local program=$1 start end pid deadline=$((SECONDS + 20))
    start=$(date +%s%N)
    (cd "$E2E_TMP" && exec "$program") >"$E2E_TMP/run.log" 2>&1 &
    pid=$!
    E2E_PIDS+=("$pid")
    until first_window "$pid"; do
        if ((SECONDS >= deadline)) || ! e2e_running "$pid"; then
            echo "no window from $program" >&2
            return 1
        fi
    done
    end=$(date +%s%N)
    e2e_stop_app "$pid"
    echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

declare -A median_ms
measure() {
    local program=$1 label=$2 i times=() ms
    measure_once "$program" >/dev/null || return 1 # warm the caches
    for ((i = 0; i < runs; i++)); do
        ms=$(measure_once "$program") || return 1
        times+=("$ms")
    done
    median_ms[$label]=$(printf '%s\n' "${times[@]}" | median)
    printf '%-22s start-up to first window: median %5d ms, min %5d ms, max %5d ms  (%d runs)\n' \
        "$label" "${median_ms[$label]}" "$(printf '%s\n' "${times[@]}" | sort -n | head -n 1)" \
        "$(printf '%s\n' "${times[@]}" | sort -n | tail -n 1)" "$runs"
}

echo "roll sound benchmark: $runs runs each, X server on $DISPLAY, PulseAudio null sink"
measure "$E2E_TMP/with/pipscast" "sound opened" || e2e_die "the program with its sound could not be measured"
measure "$E2E_TMP/without/pipscast" "sound file absent" || e2e_die "the program without its sound could not be measured"
awk -v a="${median_ms[sound opened]}" -v b="${median_ms[sound file absent]}" \
    'BEGIN { printf "ratio start-up sound opened / sound file absent: %.2f\n", a / b }'

if [[ ! -x $bench ]]; then
    # Built with -DPIPSCAST_BUILD_BENCHMARKS=ON; without that tree, a quick
    # optimised build of the same sources does.
    bench=$E2E_TMP/bench_sound
    src=$here/../src
    read -ra flags < <(pkg-config --cflags --libs Qt6Core libcanberra)
    g++ -std=c++17 -O2 -fPIC -I"$src/core" -I"$src/app" "$here/bench_sound.cpp" \
        "$src/app/DesktopSound.cpp" "$src/core/MediaPlayer.cpp" "$src/core/ErrorReport.cpp" \
        -o "$bench" "${flags[@]}" || e2e_die "cannot build bench_sound"
fi
"$bench" "$sound" "$runs" || e2e_die "bench_sound failed"

#!/usr/bin/env bash
# What the roll sound costs. Start-up: the time until the program's first
# window is on the screen, with the sound beside the executable (opened and
# cached) against without it (the library's refusal, then the error box), as
# a ratio; each copy started RUNS times (default 10) on a private X server
# with a window manager, session bus and PulseAudio null sink. Then the
# figures of bench_sound: opening, a play request, closing, naming the sample
# by its bytes, and the sound cached against streamed from the file, the
# latter also as heard on the null sink's monitor. Prints figures only.
#
# usage: bench/sound.sh path/to/pipscast [path/to/bench_sound]
set -uo pipefail
here=$(dirname "$(realpath "$0")")
exe=$(realpath "${1:?usage: sound.sh path/to/pipscast [path/to/bench_sound]}")
bench=${2:-$(dirname "$exe")/../../bench/bench_sound}
runs=${RUNS:-10}
sound=$(dirname "$exe")/diceroll.wav

source "$here/desktop.sh"
[[ -f $sound ]] || bench_die "no diceroll.wav beside $exe"

# A low-latency silent stream keeps the null sink running and short of
# buffered sound, as a desktop's sound card would be.
pacat --playback --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
    --device=pipscast_null /dev/zero >"$BENCH_TMP/pacat.log" 2>&1 &

# Two copies of the program, the same but for the sound beside them.
mkdir -p "$BENCH_TMP/with" "$BENCH_TMP/without"
cp "$exe" "$BENCH_TMP/with/pipscast"
cp "$sound" "$BENCH_TMP/with/diceroll.wav"
cp "$exe" "$BENCH_TMP/without/pipscast"

first_window() {
    xdotool search --onlyvisible --pid "$1" --name '^Pipscast$' >/dev/null 2>&1
}

# One run: prints the milliseconds until the first window is shown.
measure_once() {
    local program=$1 start end pid deadline=$((SECONDS + 20))
    start=$(date +%s%N)
    (cd "$BENCH_TMP" && exec "$program") >"$BENCH_TMP/run.log" 2>&1 &
    pid=$!
    until first_window "$pid"; do
        if ((SECONDS >= deadline)) || ! bench_running "$pid"; then
            echo "no window from $program" >&2
            return 1
        fi
    done
    end=$(date +%s%N)
    bench_stop "$pid"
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
measure "$BENCH_TMP/with/pipscast" "sound opened" || bench_die "the program with its sound could not be measured"
measure "$BENCH_TMP/without/pipscast" "sound file absent" || bench_die "the program without its sound could not be measured"
awk -v a="${median_ms[sound opened]}" -v b="${median_ms[sound file absent]}" \
    'BEGIN { printf "ratio start-up sound opened / sound file absent: %.2f\n", a / b }'

if [[ ! -x $bench ]]; then
    # Built with -DPIPSCAST_BUILD_BENCHMARKS=ON; without that tree, the bench
    # preset builds it.
    source_dir=$(dirname "$here")
    (cd "$source_dir" && cmake --preset bench >/dev/null &&
        cmake --build --preset bench --target bench_sound >/dev/null) >&2 ||
        bench_die "cannot build bench_sound"
    bench=$source_dir/build/bench/bench/bench_sound
fi
# The monitor of the null sink is recorded while bench_sound plays, so that
# the start of each sound can be found against the time of its request.
recording=$BENCH_TMP/plays.wav
times=$BENCH_TMP/play-times.txt
parecord --device=pipscast_null.monitor --latency-msec=20 --file-format=wav \
    --format=s16le --rate=44100 --channels=1 "$recording" >"$BENCH_TMP/parecord.log" 2>&1 &
recorder=$!
sleep 1
"$bench" "$sound" "$runs" "$times" || bench_die "bench_sound failed"
sleep 1
kill -INT "$recorder"
bench_wait_exit 10 "$recorder"

# A sound starts where the recording rises above 1% of full scale after at
# least 0.3 s below it. Each streamed request follows its cached one by a
# known time; how much later its sound starts on top of that is what
# streaming adds to the wait before the sound is heard.
/usr/bin/python3 - "$recording" "$times" <<'EOF'
import array
import statistics
import sys
import wave

with wave.open(sys.argv[1]) as recording:
    rate = recording.getframerate()
    samples = array.array("h", recording.readframes(recording.getnframes()))
threshold, quiet_needed = 328, int(0.3 * rate)
starts, quiet = [], quiet_needed
for index, value in enumerate(samples):
    if abs(value) > threshold:
        if quiet >= quiet_needed:
            starts.append(index / rate)
        quiet = 0
    else:
        quiet += 1
requests = [(kind, int(ns) / 1e9) for kind, ns in (line.split() for line in open(sys.argv[2]))]
if len(starts) < len(requests):
    sys.exit(f"found {len(starts)} sound starts for {len(requests)} requests")
starts = starts[-len(requests):]
extra = []
for i in range(0, len(requests) - 1, 2):
    (first, at_cached), (second, at_streamed) = requests[i], requests[i + 1]
    assert first == "cached" and second == "streamed"
    extra.append(((starts[i + 1] - starts[i]) - (at_streamed - at_cached)) * 1000)
print(f"sound heard, streamed against cached: median {statistics.median(extra):+.1f} ms later, "
      f"min {min(extra):+.1f} ms, max {max(extra):+.1f} ms  ({len(extra)} pairs)")
EOF

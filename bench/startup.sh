#!/usr/bin/env bash
# Start-up time and peak memory of pipscast, up to its main window on the
# screen, against a bare Qt Widgets window shown the same way. Each program is
# started RUNS times (default 10) on a private X server with a window manager,
# session bus and sound server, timed until its window is mapped, then ended.
# Prints figures only.
#
# usage: bench/startup.sh path/to/pipscast [path/to/bare_window]
set -uo pipefail
here=$(dirname "$(realpath "$0")")
exe=$(realpath "${1:?usage: startup.sh path/to/pipscast [path/to/bare_window]}")
bare=${2:-$(dirname "$exe")/../../bench/bare_window}
runs=${RUNS:-10}

source "$here/../tests/e2e/lib.sh"
e2e_setup --sound

if [[ ! -x $bare ]]; then
    # Built with -DPIPSCAST_BUILD_BENCHMARKS=ON; without that tree, a quick
    # optimised build of the same source does.
    bare=$E2E_TMP/bare_window
    read -ra qt_flags < <(pkg-config --cflags --libs Qt6Widgets)
    g++ -std=c++17 -O2 -fPIC "$here/bare_window.cpp" -o "$bare" "${qt_flags[@]}" ||
        e2e_die "cannot build the bare window"
fi

window_shown() {
    xdotool search --onlyvisible --name '^Pipscast$' >/dev/null 2>&1
}

# One run: prints "milliseconds-to-window peak-kilobytes".
measure_once() {
    local program=$1 start end time_pid child rss_file=$E2E_TMP/rss
    rm -f "$rss_file"
    start=$(date +%s%N)
    (cd "$E2E_TMP" && exec /usr/bin/time -f %M -o "$rss_file" "$program") \
        >"$E2E_TMP/run.log" 2>&1 &
    time_pid=$!
    E2E_PIDS+=("$time_pid")
    local deadline=$((SECONDS + 20))
    until window_shown; do
        if ((SECONDS >= deadline)) || ! e2e_running "$time_pid"; then
            echo "no window from $program" >&2
            return 1
        fi
    done
    end=$(date +%s%N)
    # A moment for the first paint, so that the peak memory holds it too.
    sleep 0.3
    child=$(pgrep -P "$time_pid")
    [[ -n $child ]] && kill -TERM "$child"
    e2e_wait_exit 10 "$time_pid" || return 1
    e2e_poll 5 e2e_file_filled "$rss_file" || return 1
    echo "$(((end - start) / 1000000)) $(tail -n 1 "$rss_file")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

measure() {
    local program=$1 label=$2 i times=() rss=() ms kb
    measure_once "$program" >/dev/null || return 1 # warm the caches
    for ((i = 0; i < runs; i++)); do
        read -r ms kb < <(measure_once "$program") || return 1
        times+=("$ms")
        rss+=("$kb")
    done
    ms=$(printf '%s\n' "${times[@]}" | median)
    kb=$(printf '%s\n' "${rss[@]}" | median)
    median_ms[$label]=$ms
    median_kb[$label]=$kb
    printf '%-9s start-up to window: median %5d ms   peak memory: median %7d kB   (%d runs)\n' \
        "$label" "$ms" "$kb" "$runs"
}

declare -A median_ms median_kb
echo "start-up benchmark: $runs runs each, X server on $DISPLAY"
measure "$bare" bare || e2e_die "the bare window could not be measured"
measure "$exe" pipscast || e2e_die "pipscast could not be measured"
awk -v a="${median_ms[pipscast]}" -v b="${median_ms[bare]}" \
    -v c="${median_kb[pipscast]}" -v d="${median_kb[bare]}" 'BEGIN {
    printf "ratio pipscast / bare window: start-up %.2f, peak memory %.2f\n", a / b, c / d }'

# Sourced by the benchmark scripts that start programs on a desktop. The
# script runs again inside a private desktop (X server with openbox, session
# bus, PulseAudio with a null sink) that bench/on_desktop.py starts, and
# stops once the script ends, with whatever the script left running. There
# BENCH_TMP names a scratch directory that goes with the desktop.
if [[ -z ${BENCH_TMP:-} ]]; then
    exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/on_desktop.py" --sound -- \
        bash "$0" "$@"
fi

bench_die() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# A child that has ended stays a zombie until waited for, and kill -0 still
# reaches a zombie, so the process state is read instead.
bench_running() {
    local state
    [[ -r /proc/$1/stat ]] || return 1
    state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
    [[ -n $state && $state != Z && $state != X ]]
}

# Waits at most TIMEOUT seconds for PID to end; 1 if it has not.
bench_wait_exit() {
    local timeout=$1 pid=$2 deadline=$((SECONDS + $1))
    while bench_running "$pid"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
    wait "$pid" 2>/dev/null
    return 0
}

# Stops PID: TERM, then KILL after 3 seconds.
bench_stop() {
    bench_running "$1" || return 0
    kill -TERM "$1" 2>/dev/null
    bench_wait_exit 3 "$1" || kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

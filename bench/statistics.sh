#!/usr/bin/env bash
# Figures of the statistics: 100,000 rolls of 50 set-ups taken in from
# nothing, odds included, the window opened on them against the history
# window (RUNS runs, default 11; RUNS=0 leaves them out); and the cost of
# one more roll into runs of 10,000, 1,000,000 and 10,000,000 rolls (SIZES),
# the statistics window closed and open, ROUNDS rounds (default 101), with
# the heap the statistics take per roll; on Qt's offscreen platform. Runs
# build/.../bench_statistics; prints figures only.
#
# usage: bench/statistics.sh path/to/pipscast [path/to/bench_statistics]
set -euo pipefail
exe=$(realpath "${1:?usage: statistics.sh path/to/pipscast [path/to/bench_statistics]}")
bench=${2:-$(dirname "$exe")/../../bench/bench_statistics}
if [[ ! -x $bench ]]; then
    echo "statistics.sh: no $bench; configure with -DPIPSCAST_BUILD_BENCHMARKS=ON" >&2
    exit 1
fi
QT_QPA_PLATFORM=offscreen "$bench"

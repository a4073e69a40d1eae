#!/usr/bin/env bash
# Figures of the roll history: bytes of heap per roll of 100,000 rolls of 30
# dice, of as many rolls of dice expressions, what an open history window
# adds per roll, and the time to open the window, against an empty one, on
# Qt's offscreen platform. Runs build/.../bench_history; prints figures only.
#
# usage: bench/history.sh path/to/pipscast [path/to/bench_history]
set -euo pipefail
exe=$(realpath "${1:?usage: history.sh path/to/pipscast [path/to/bench_history]}")
bench=${2:-$(dirname "$exe")/../../bench/bench_history}
if [[ ! -x $bench ]]; then
    echo "history.sh: no $bench; configure with -DPIPSCAST_BUILD_BENCHMARKS=ON" >&2
    exit 1
fi
QT_QPA_PLATFORM=offscreen "$bench"

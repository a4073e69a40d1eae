#!/usr/bin/env bash
# Figures of the results window (not a test): Roll click to the window shown
# for 30 d100 under "highest + lowest roll" against a bare window of the same
# size, and memory per open results window against plain Qt widgets of the
# same layout and an empty window. Runs build/.../bench_results on Qt's
# offscreen platform.
#
# usage: bench/results.sh path/to/pipscast [path/to/bench_results]
set -euo pipefail
exe=$(realpath "${1:?usage: results.sh path/to/pipscast [path/to/bench_results]}")
bench=${2:-$(dirname "$exe")/../../bench/bench_results}
if [[ ! -x $bench ]]; then
    echo "results.sh: no $bench; configure with -DPIPSCAST_BUILD_BENCHMARKS=ON" >&2
    exit 1
fi
# The offscreen platform warns once per fixed-size window; only that goes.
QT_QPA_PLATFORM=offscreen "$bench" 2> >(grep -v 'does not support propagateSizeHints' >&2)

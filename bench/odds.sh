#!/usr/bin/env bash
# Figures of the exact odds: 30 d100 under every ignoring mode against a
# yardstick, then those of dice expressions. Runs build/.../bench_odds and
# bench_expression_odds; prints figures only.
#
# usage: bench/odds.sh path/to/pipscast [path/to/bench_odds]
set -euo pipefail
exe=$(realpath "${1:?usage: odds.sh path/to/pipscast [path/to/bench_odds]}")
bench=${2:-$(dirname "$exe")/../../bench/bench_odds}
if [[ ! -x $bench ]]; then
    echo "odds.sh: no $bench; configure with -DPIPSCAST_BUILD_BENCHMARKS=ON" >&2
    exit 1
fi
QT_QPA_PLATFORM=offscreen "$bench"
# The odds of dice expressions, beside it.
expression_bench=$(dirname "$bench")/bench_expression_odds
if [[ -x $expression_bench ]]; then
    "$expression_bench"
fi
# The expression window's largest roll, from Roll to the list drawn.
roll_bench=$(dirname "$bench")/bench_expression_roll
if [[ -x $roll_bench ]]; then
    "$roll_bench"
fi
# How late the GUI thread's timer runs while odds windows work out odds.
wait_bench=$(dirname "$bench")/bench_odds_wait
if [[ -x $wait_bench ]]; then
    "$wait_bench"
fi

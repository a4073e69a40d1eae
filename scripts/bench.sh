#!/usr/bin/env bash
# Builds an optimised tree and prints the benchmark figures.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench
./build/bench/bench/bench_core
for script in bench/*.sh; do
    bash "$script" build/bench/games/pipscast
done

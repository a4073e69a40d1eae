#!/usr/bin/env bash
# Figures of saving the roll history: 1,000,000 rolls of 30 d100 written as
# CSV, against copying a file of the same size in the same folder (the
# floor), interleaved, in wall time and in each one's processor time (on a
# busy machine, what each costs); prints figures only. A folder on tmpfs
# (/dev/shm) stands for a disk faster than the formatting. The folder defaults to the
# build tree's; name another to measure its disk.
#
# usage: bench/save.sh path/to/pipscast [folder] [path/to/bench_save]
set -euo pipefail
exe=$(realpath "${1:?usage: save.sh path/to/pipscast [folder] [path/to/bench_save]}")
bench=${3:-$(dirname "$exe")/../../bench/bench_save}
folder=${2:-$(dirname "$bench")}
if [[ ! -x $bench ]]; then
    echo "save.sh: no $bench; configure with -DPIPSCAST_BUILD_BENCHMARKS=ON" >&2
    exit 1
fi
"$bench" "$folder"

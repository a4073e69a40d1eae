#!/usr/bin/env bash
# Runs every end-to-end test script against the executable given.
set -uo pipefail
exe=$(realpath "${1:?usage: run-all.sh path/to/pipscast}")
if [[ ! -x $exe ]]; then
    echo "run-all.sh: no executable at $1" >&2
    exit 2
fi
cd "$(dirname "$0")" || exit 2

limit=${E2E_SCRIPT_LIMIT:-600}
passed=0
failed=0
for test in test_*.sh; do
    [[ -e $test ]] || continue
    echo "=== $test"
    # Each script bounds its own waits; this bound catches a script that hangs
    # anyway, and its exit trap still stops what it started.
    timeout --kill-after=20 "$limit" bash "$test" "$exe"
    status=$?
    if ((status == 0)); then
        passed=$((passed + 1))
    else
        ((status == 124)) && echo "$test: stopped after ${limit}s"
        echo "FAILED: $test"
        failed=$((failed + 1))
    fi
done
echo "e2e: $passed passed, $failed failed"
((failed == 0))

#!/usr/bin/env bash
# Runs every end-to-end test script against the executable given.
set -uo pipefail
cd "$(dirname "$0")"
exe=$(realpath "${1:?usage: run-all.sh path/to/pipscast}")

passed=0
failed=0
for test in test_*.sh; do
    [[ -e $test ]] || continue
    echo "=== $test"
    if bash "$test" "$exe"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $test"
        failed=$((failed + 1))
    fi
done
echo "e2e: $passed passed, $failed failed"
((failed == 0))

#!/usr/bin/env bash
# Installs what is missing, builds with tests, runs the lint gate and every
# test: the unit and widget tests through CTest, then the end-to-end tests
# on the real executable under their own X server, session bus and sound
# server, and last the Debian package: built, checked by lintian and
# started once.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
bash scripts/lint.sh
QT_QPA_PLATFORM=offscreen ctest --preset default
# Debian's own interpreter: it is the one that has pytest and the AT-SPI
# bindings that scripts/deps.sh installs, whatever python3 comes first in PATH.
# Every suite from here on runs, and a failure in any fails the run.
status=0
/usr/bin/python3 -m pytest tests/e2e --pipscast build/default/games/pipscast || status=1
/usr/bin/python3 -m pytest tests/package || status=1
exit "$status"

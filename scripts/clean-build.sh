#!/usr/bin/env bash
# Builds the Debian package as Debian's build machines do: in a fresh Debian
# 12 chroot that holds the essential and build-essential packages and the
# package's Build-Depends and nothing more, as an ordinary user, with its
# unit and widget tests. There is no X server, no sound server and no session
# bus in there, so every test must pass or skip saying why.
#
# usage: clean-build.sh            (as root, or a user with sudo)
#   CLEAN_BUILD_MIRROR  the Debian archive (default http://deb.debian.org/debian)
#   CLEAN_BUILD_OUT     where the .deb, .changes, .buildinfo and the build log
#                       go (default build/clean-build)
#   CLEAN_BUILD_JOBS    compile jobs (default 2)
#   CLEAN_BUILD_KEEP=1  keep the chroot afterwards (its path is printed)
# It installs debootstrap on this machine when it is missing. It takes long
# (a whole system unpacked and the program built from nothing, optimised), so
# scripts/test.sh does not call it.
set -euo pipefail
cd "$(dirname "$0")/.."

mirror=${CLEAN_BUILD_MIRROR:-http://deb.debian.org/debian}
out=$(realpath -m "${CLEAN_BUILD_OUT:-build/clean-build}")
jobs=${CLEAN_BUILD_JOBS:-2}

if [[ $(id -u) -ne 0 ]]; then
    exec sudo --preserve-env=CLEAN_BUILD_MIRROR,CLEAN_BUILD_OUT,CLEAN_BUILD_JOBS,CLEAN_BUILD_KEEP \
        bash "$0" "$@"
fi

if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
fi

started=$SECONDS
phase() { printf '\n=== %s (%d s so far)\n' "$1" $((SECONDS - started)); }

work=$(mktemp -d /var/tmp/pipscast-clean-build.XXXXXX)
root=$work/root
mounted=()
cleanup() {
    local point
    for point in "${mounted[@]}"; do umount -l "$point" 2>/dev/null || true; done
    if [[ ${CLEAN_BUILD_KEEP:-0} == 1 ]]; then
        echo "clean-build: the chroot is kept in $root"
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT

phase "a fresh Debian 12 system in $root"
debootstrap --variant=buildd bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -n 30 "$work/debootstrap.log" >&2
    exit 1
}
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

phase "the sources, as a fresh clone has them"
src=$root/build/pipscast
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' name; do
        [[ -f $name || -L $name ]] && printf '%s\0' "$name"
    done | tar --null --files-from=- -cf - | tar -xf - -C "$src"

phase "the build dependencies"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends \
    /build/pipscast >"$work/build-dep.log" 2>&1 || {
    tail -n 30 "$work/build-dep.log" >&2
    exit 1
}
in_root useradd --create-home builder
in_root chown -R builder: /build

phase "dpkg-buildpackage -us -uc -b, as a user, with the tests"
mkdir -p "$out"
log=$out/build.log
status=0
# No DISPLAY, WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS or PULSE_SERVER, and
# no runtime directory: the environment of a build daemon.
in_root runuser -u builder -- env HOME=/home/builder DEB_BUILD_OPTIONS="parallel=$jobs" \
    sh -c 'cd /build/pipscast && dpkg-buildpackage -us -uc -b' >"$log" 2>&1 || status=$?
built=$((SECONDS - started))

cp "$root"/build/pipscast_* "$out"/ 2>/dev/null || true
lasttest=$(find "$src" -path '*/Testing/Temporary/LastTest.log' | head -n 1)
[[ -n $lasttest ]] && cp "$lasttest" "$out/LastTest.log"

printf '\n=== figures\n'
echo "time: ${built} s in all (the build log: $log)"
grep -E 'tests passed|tests failed out of' "$log" || echo "no test summary in the build log"
if [[ -n $lasttest ]]; then
    # Qt Test's totals of every test program, added up.
    awk '/^Totals:/ { p += $2; f += $4; s += $6 } END {
        printf "test functions and rows: %d passed, %d failed, %d skipped\n", p, f, s }' \
        "$out/LastTest.log"
    echo "skipped, with their reasons:"
    grep -E '^SKIP' "$out/LastTest.log" | sed 's/^/  /' || echo "  none"
fi
if ((status)); then
    echo "clean-build: dpkg-buildpackage failed ($status); the end of its log:" >&2
    tail -n 60 "$log" >&2
    exit "$status"
fi
ls -l "$out"/*.deb

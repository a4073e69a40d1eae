#!/usr/bin/env bash
# The Debian package, as a packager and a user meet it: its build
# dependencies are in the project's one package list; it builds from a clean
# copy of the sources; lintian finds no error and no warning; its files lie
# where they belong (the program and its sound together in /usr/lib/pipscast,
# the command a relative link in /usr/games, no search path in the binary);
# its software-centre metadata validates and composes; and the program, taken
# out of the package into a scratch root and started through that link, finds
# its sound, opens its main window and completes the start-up notification
# that its desktop entry asks for.
#
# Skips, saying why, when the packaging tools are not installed
# (scripts/deps.sh installs them).
#
# usage: test_package.sh
source "$(dirname "$0")/../e2e/lib.sh"
E2E_NAME=test_package
source_dir=$(realpath "$(dirname "$0")/../..")

missing=()
for tool in dpkg-buildpackage dh lintian appstreamcli readelf Xvfb; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -x /usr/libexec/appstreamcli-compose ]] || missing+=("appstreamcli compose")
if ((${#missing[@]})); then
    skip "the Debian package" "not installed: ${missing[*]}; bash scripts/deps.sh installs them"
    e2e_finish
    exit 0
fi

e2e_setup --sound

# --- build dependencies ---------------------------------------------------------------

# Every build dependency in debian/control, without versions, architectures
# and profiles; debhelper-compat comes with debhelper.
build_depends() {
    awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
         on && /^[ \t]/ { print; next }
         { on = 0 }' "$source_dir/debian/control" |
        tr ',' '\n' | sed 's/[[(<].*//; s/|.*//; s/[[:space:]]//g' | grep . |
        sed 's/^debhelper-compat$/debhelper/'
}
listed=$(bash "$source_dir/scripts/deps.sh" --list)
unlisted=$(comm -23 <(build_depends | sort -u) <(sort -u <<<"$listed"))
expect_eq "every build dependency is in scripts/deps.sh" "$unlisted" ""

# --- building ---------------------------------------------------------------------------

# A copy of the sources as a fresh clone has them (the files git tracks and
# new ones it does not ignore), so that nothing of a local build leaks in and
# the package's files land outside the working tree.
work=$E2E_TMP/package
mkdir -p "$work/pipscast"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 cp --parents -t "$work/pipscast")
else
    tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/pipscast" -xf -
fi

# The unit and widget tests have already run on the same sources when this
# is part of scripts/test.sh, so the package build leaves them out here; a
# plain dpkg-buildpackage builds and runs them.
echo "# building the package (log: package-build.log)"
if (cd "$work/pipscast" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
    dpkg-buildpackage -us -uc -b) >"$E2E_TMP/package-build.log" 2>&1; then
    e2e_passed "dpkg-buildpackage -us -uc -b builds the package"
else
    tail -n 30 "$E2E_TMP/package-build.log"
    e2e_die "dpkg-buildpackage -us -uc -b failed"
fi
deb=$(ls "$work"/pipscast_*_*.deb 2>/dev/null | head -n 1)
changes=$(ls "$work"/pipscast_*.changes 2>/dev/null | head -n 1)
[[ -f $deb && -f $changes ]] || e2e_die "no pipscast_*.deb and .changes in $work"

# --- lintian ------------------------------------------------------------------------------

# Informational, pedantic and experimental tags are shown too: the README
# says which ones remain and why.
lintian_out=$(lintian --fail-on error,warning --display-info --pedantic --display-experimental \
    "$changes" 2>&1)
lintian_status=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out")
[[ -n $lintian_out ]] && sed 's/^/# lintian: /' <<<"$lintian_out"
expect_eq "lintian passes (no error, no warning)" "$lintian_status" 0
expect_eq "lintian reports no error and no warning" "$(grep -E '^(E|W): ' <<<"$lintian_out")" ""
expect_eq "only the tags the README names remain" \
    "$(grep -E '^[A-Z]: ' <<<"$lintian_out" | awk '{ print $3 }' | sort -u | tr '\n' ' ')" \
    "executable-in-usr-lib hardening-no-fortify-functions "

fields=$(dpkg-deb -f "$deb" Section Depends)
check "the package is in the games section" grep -q '^Section: games$' <<<"$fields"
check "the package depends on Qt's Wayland platform" grep -q 'qt6-wayland' <<<"$fields"

# --- the files -----------------------------------------------------------------------------

root=$E2E_TMP/root
dpkg-deb -x "$deb" "$root" || e2e_die "dpkg-deb -x could not unpack $deb"
program=$root/usr/lib/pipscast/pipscast
check "the program is in /usr/lib/pipscast" test -x "$program" -a ! -L "$program"
check "its roll sound lies beside it" test -f "$root/usr/lib/pipscast/diceroll.wav"
expect_eq "/usr/games/pipscast is a relative link to it" \
    "$(readlink "$root/usr/games/pipscast")" "../lib/pipscast/pipscast"
expect_eq "the program carries no search path" \
    "$(readelf -d "$program" | grep -E 'RPATH|RUNPATH')" ""
check "the manual page is pipscast(6)" test -f "$root/usr/share/man/man6/pipscast.6.gz"
check "the manual page names the restore call" \
    grep -q 'org.pipscast.Pipscast.Restore' <(zcat "$root/usr/share/man/man6/pipscast.6.gz")
check "the copyright file states the MIT licence" \
    grep -q '^License: MIT$' "$root/usr/share/doc/pipscast/copyright"
check "the changelog is there" test -f "$root/usr/share/doc/pipscast/changelog.gz"

icons=$root/usr/share/icons/hicolor
for size in 32 64 128 256; do
    expect_eq "the ${size}x$size icon is that size" \
        "$(identify -format '%wx%h' "$icons/${size}x$size/apps/org.pipscast.Pipscast.png" 2>&1)" \
        "${size}x$size"
done
check "the scalable icon is there" test -s "$icons/scalable/apps/org.pipscast.Pipscast.svg"

desktop=$root/usr/share/applications/org.pipscast.Pipscast.desktop
check "the desktop entry asks for start-up notification" grep -qx 'StartupNotify=true' "$desktop"

# --- software-centre metadata ---------------------------------------------------------------

metainfo=$root/usr/share/metainfo/org.pipscast.Pipscast.metainfo.xml
check "appstreamcli validate --no-net passes" appstreamcli validate --no-net "$metainfo"
compose_out=$(appstreamcli compose --no-color --print-report=full \
    --result-root="$E2E_TMP/compose" --origin=pipscast "$root" 2>&1)
echo "$compose_out" | sed 's/^/# compose: /'
check "appstreamcli compose reports no problem" e2e_not grep -qiE 'error|warning|icon-not-found' \
    <<<"$compose_out"
catalogue=$(zcat "$E2E_TMP"/compose/usr/share/swcatalog/xml/pipscast.xml.gz 2>/dev/null)
check "the catalogue lists the program" grep -q '<id>org.pipscast.Pipscast</id>' <<<"$catalogue"
check "the catalogue gives it an icon of 64 x 64 pixels or more" \
    grep -qE '<icon type="cached" width="(64|128|256)"' <<<"$catalogue"

# --- the installed program --------------------------------------------------------------------

# Listens on the root window for the start-up notification messages of the
# X desktop protocol and prints each whole message on a line of its own.
startup_listener() {
    python3 - "$1" <<'PYTHON'
import ctypes
import sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
CLIENT_MESSAGE = 33
PROPERTY_CHANGE_MASK = 1 << 22

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
begin = x11.XInternAtom(display, b"_NET_STARTUP_INFO_BEGIN", 0)
more = x11.XInternAtom(display, b"_NET_STARTUP_INFO", 0)
x11.XSelectInput(display, x11.XDefaultRootWindow(display), PROPERTY_CHANGE_MASK)
x11.XSync(display, 0)
with open(sys.argv[1], "w") as ready:
    ready.write("ready\n")

message = None
event = Event()
while True:
    x11.XNextEvent(display, ctypes.byref(event))
    if event.type != CLIENT_MESSAGE or event.client.message_type not in (begin, more):
        continue
    chunk = bytes(event.client.data)[:20]
    if event.client.message_type == begin:
        message = b""
    if message is None:
        continue
    message += chunk
    if b"\0" in message:
        print(message.split(b"\0")[0].decode("utf-8", "replace"), flush=True)
        message = None
PYTHON
}

startup_log=$E2E_TMP/startup-messages.txt
startup_listener "$E2E_TMP/listener-ready" >"$startup_log" 2>"$E2E_TMP/listener.log" &
E2E_PIDS+=($!)
e2e_poll 10 test -s "$E2E_TMP/listener-ready" || e2e_die "the start-up message listener did not start"

# Started as a launcher starts it for an entry with StartupNotify=true, through
# the command's link and from another working directory.
elsewhere=$E2E_TMP/elsewhere
mkdir -p "$elsewhere"
startup_id="pipscast-package-check-$$_TIME0"
export DESKTOP_STARTUP_ID=$startup_id
e2e_launch "$root/usr/games/pipscast" "$elsewhere"
unset DESKTOP_STARTUP_ID
if e2e_wait_main; then
    e2e_passed "the installed program opens its main window"
    sleep 0.5
    expect_eq "it finds its sound: no error box at start-up" "$(e2e_error_boxes | wc -l)" 0
    expect_eq "the restore message is answered" "$(e2e_restore_call)" "(uint32 0,)"
    check "it completes the start-up notification" \
        e2e_poll 10 grep -qxF "remove: ID=$startup_id" "$startup_log"
else
    e2e_failed "the installed program opens its main window"
fi
e2e_stop_app

# The same check sees a box when the sound is not beside the program.
bare=$E2E_TMP/bare/usr/lib/pipscast
mkdir -p "$bare"
cp "$program" "$bare/"
e2e_launch "$bare/pipscast" "$elsewhere"
check "without its sound the program shows an error box at start-up" \
    e2e_poll 20 e2e_has_error_box
e2e_stop_app

e2e_finish

#!/usr/bin/env bash
# The restore message under hostile conditions: calls with huge arguments,
# a call while the start-up error box is up, no session bus address at all
# (no bus may be launched), the bus in the user's runtime directory, and that
# bus going away and coming back.
#
# usage: test_restore.sh path/to/pipscast
source "$(dirname "$0")/lib.sh"
exe=$(realpath "${1:?usage: test_restore.sh path/to/pipscast}")

e2e_setup --sound

# Calls Restore on BUS (an address, or "session") with one string argument of
# MEGABYTES; prints "answer ..." or "error <D-Bus error name>". gdbus cannot
# carry it: one command-line argument holds at most 128 kB.
huge_call() {
    local bus=$1 megabytes=$2
    timeout 90 /usr/bin/python3 - "$bus" "org.pipscast.Pipscast-$APP_PID" "$megabytes" <<'EOF'
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

bus_address, dest, megabytes = sys.argv[1], sys.argv[2], float(sys.argv[3])
if bus_address == "session":
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
else:
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    bus = Gio.DBusConnection.new_for_address_sync(bus_address, flags, None, None)
argument = GLib.Variant("(s)", ("x" * int(megabytes * 1024 * 1024),))
try:
    reply = bus.call_sync(dest, "/", "org.pipscast.Pipscast", "Restore", argument, None,
                          Gio.DBusCallFlags.NONE, 60000, None)
    print("answer", reply)
except GLib.Error as error:
    print("error", Gio.DBusError.get_remote_error(error) or error.message)
EOF
}

# --- huge arguments -------------------------------------------------------------

e2e_start_app "$exe" || e2e_die "the main window did not appear"
# Above 63 MB of unread input the bus library stops reading until the message
# is let go of, then starts again; a fault there shows only at some tries, so
# the sizes above it come twice.
for megabytes in 56 64 70 100 70 100; do
    expect_eq "a Restore with a $megabytes MB argument is refused" \
        "$(huge_call session "$megabytes")" "error org.freedesktop.DBus.Error.UnknownMethod"
    expect_eq "and the next plain Restore answers 0" "$(e2e_restore_call)" "(uint32 0,)"
done
check "the program still runs" e2e_running
check "and prints nothing about its bus connection" \
    e2e_not grep -q "QSocketNotifier" "$APP_STDERR"
e2e_stop_app

# --- a restore during the start-up error box ----------------------------------------

# A copy without its sound: start-up stops at the error box, before the main
# window is shown.
mkdir -p "$E2E_TMP/silent"
cp "$exe" "$E2E_TMP/silent/pipscast"

e2e_launch "$E2E_TMP/silent/pipscast"
if e2e_poll 20 e2e_has_error_box; then
    box=$(e2e_error_boxes | head -n 1)
    started=$(date +%s%N)
    answer=$(e2e_restore_call)
    took_ms=$((($(date +%s%N) - started) / 1000000))
    expect_eq "a Restore during the start-up box answers 0" "$answer" "(uint32 0,)"
    check "and answers at once (${took_ms} ms)" test "$took_ms" -lt 3000
    sleep 1
    check "the main window stays hidden while start-up waits on the box" \
        e2e_not e2e_main_window_id
    e2e_key "$box" Return
    e2e_wait_gone "$box"
    if e2e_wait_main; then
        is_active() { [[ $(e2e_active_window) == "$MAIN_WID" ]]; }
        check "once start-up is done the main window comes to the front" e2e_poll 5 is_active
    else
        expect_eq "the main window after the box" "none" "shown"
    fi
else
    expect_eq "a copy without its sound shows the start-up box" "none" "a box"
fi
e2e_stop_app

# --- no session bus address -----------------------------------------------------------

# Buses and bus launchers on this test's display: dbus-launch and the
# dbus-daemon it starts inherit DISPLAY. The harness's own bus is among them.
display_buses() {
    local pid
    for pid in $(pgrep -x 'dbus-daemon|dbus-launch'); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$pid"
    done | sort
}

saved_address=$DBUS_SESSION_BUS_ADDRESS
buses_before=$(display_buses)
unset DBUS_SESSION_BUS_ADDRESS
check "the runtime directory holds no bus" test ! -e "$XDG_RUNTIME_DIR/bus"
e2e_launch "$exe"
export DBUS_SESSION_BUS_ADDRESS=$saved_address
check "without a bus address the program starts" e2e_wait_main
sleep 2
expect_eq "and no bus or bus launcher appears" "$(display_buses)" "$buses_before"
check "nor is it on the harness's bus" e2e_not e2e_restore_call
e2e_stop_app
sleep 0.5
expect_eq "nothing of the kind is left after it ends" "$(display_buses)" "$buses_before"

# --- the bus in the runtime directory -------------------------------------------------

runtime_bus=unix:path=$XDG_RUNTIME_DIR/bus
start_runtime_bus() {
    dbus-daemon --session --nofork --nopidfile --address="$runtime_bus" \
        >>"$E2E_TMP/runtime-bus.log" 2>&1 &
    RUNTIME_BUS_PID=$!
    E2E_PIDS+=("$RUNTIME_BUS_PID")
    e2e_poll 10 test -S "$XDG_RUNTIME_DIR/bus"
}
restore_on_runtime_bus() {
    timeout 15 gdbus call --address "$runtime_bus" --timeout 10 \
        --dest "org.pipscast.Pipscast-$APP_PID" --object-path / \
        --method org.pipscast.Pipscast.Restore 2>&1
}
answers_on_runtime_bus() { [[ $(restore_on_runtime_bus) == "(uint32 0,)" ]]; }

start_runtime_bus || e2e_die "the bus in the runtime directory did not start"
unset DBUS_SESSION_BUS_ADDRESS
e2e_launch "$exe"
export DBUS_SESSION_BUS_ADDRESS=$saved_address
check "with only the runtime directory's bus the program starts" e2e_wait_main
expect_eq "and answers Restore there" "$(restore_on_runtime_bus)" "(uint32 0,)"

# The bus goes and comes back at the same place: the program takes its name
# again by itself.
kill -TERM "$RUNTIME_BUS_PID"
e2e_wait_exit 10 "$RUNTIME_BUS_PID"
sleep 1
check "the program runs on without its bus" e2e_running
start_runtime_bus || e2e_die "the bus in the runtime directory did not start again"
check "once the bus is back, Restore is answered again" e2e_poll 15 answers_on_runtime_bus
expect_eq "a huge argument there is refused too" \
    "$(huge_call "$runtime_bus" 70)" "error org.freedesktop.DBus.Error.UnknownMethod"
expect_eq "and Restore is still answered" "$(restore_on_runtime_bus)" "(uint32 0,)"
e2e_stop_app

e2e_finish

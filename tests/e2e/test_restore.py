"""The restore message under hostile conditions: calls with huge arguments, a
call while the start-up error box is up, no session bus address at all (no
bus may be launched), the bus in the user's runtime directory, and that bus
going away and coming back."""

import shutil
import time
from pathlib import Path

import pytest

from desktop import poll, process_running
from driver import MAIN_TITLE, RESTORE_OK, App, active_window

pytestmark = pytest.mark.desktop(sound=True)

UNKNOWN_METHOD = "error org.freedesktop.DBus.Error.UnknownMethod"

# gdbus cannot carry it: one command-line argument holds at most 128 kB.
# Prints "answer ..." or "error <D-Bus error name>".
HUGE_CALL = """
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

address, dest, megabytes = sys.argv[1], sys.argv[2], float(sys.argv[3])
flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
         | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
argument = GLib.Variant("(s)", ("x" * int(megabytes * 1024 * 1024),))
try:
    reply = bus.call_sync(dest, "/", "org.pipscast.Pipscast", "Restore", argument, None,
                          Gio.DBusCallFlags.NONE, 60000, None)
    print("answer", reply)
except GLib.Error as error:
    print("error", Gio.DBusError.get_remote_error(error) or error.message)
"""


def huge_call(app, address, megabytes):
    """Calls Restore on the bus at address with one string argument of that
    many megabytes."""
    answer = app.desktop.run(["/usr/bin/python3", "-c", HUGE_CALL, address, app.bus_name,
                              megabytes], timeout=90)
    if answer.returncode is None:
        return "no answer within 90 s"
    return answer.stdout.strip() or answer.stderr.strip()


def restore_at(app, address):
    """gdbus's answer to Restore on the bus at address, and its exit status."""
    answer = app.desktop.run(
        ["gdbus", "call", "--address", address, "--timeout", "10", "--dest", app.bus_name,
         "--object-path", "/", "--method", "org.pipscast.Pipscast.Restore"], timeout=15)
    return (answer.stdout + answer.stderr).strip(), answer.returncode


def main_window(app):
    return [w for w in app.windows(MAIN_TITLE) if w.type == "normal" and w.transient_for is None]


# --- huge arguments ---------------------------------------------------------------


# Above 63 MB of unread input the bus library stops reading until the
# message is let go of, then starts again; a fault there shows only at some
# tries, so the sizes above it come twice.
@pytest.mark.parametrize("megabytes", [56, 64, 70, 100, 70, 100],
                         ids=["56MB", "64MB", "70MB", "100MB", "70MB-again", "100MB-again"])
def test_a_huge_argument_is_refused(app, desktop, megabytes):
    address = desktop.env["DBUS_SESSION_BUS_ADDRESS"]
    assert huge_call(app, address, megabytes) == UNKNOWN_METHOD, (
        f"a Restore with a {megabytes} MB argument is refused"
    )
    assert app.restore_call() == RESTORE_OK, "and the next plain Restore answers 0"


def test_the_program_runs_on_after_huge_arguments(app, desktop):
    huge_call(app, desktop.env["DBUS_SESSION_BUS_ADDRESS"], 70)
    assert app.running(), "the program still runs"
    assert "QSocketNotifier" not in app.stderr(), "and prints nothing about its bus connection"
    app.stop()


# --- a restore during the start-up error box ------------------------------------------


def test_restore_during_the_start_up_box(launch, desktop, pipscast_exe):
    # A copy without its sound: start-up stops at the error box, before the
    # main window is shown.
    folder = desktop.tmp / "silent"
    folder.mkdir()
    shutil.copy2(pipscast_exe, folder / "pipscast")
    app = App(desktop, folder / "pipscast")
    try:
        boxes = poll(app.error_boxes, 20)
        assert boxes, "a copy without its sound shows the start-up box"
        # The box stays up until the test answers it, so an answer that
        # waited for start-up would never come, however fast the machine.
        answer = app.restore_call()
        assert answer == RESTORE_OK, "a Restore during the start-up box answers 0"
        assert app.error_boxes(), "and answers while the box is still up"
        time.sleep(1)
        assert main_window(app) == [], "the main window stays hidden while start-up waits on the box"
        boxes[0].key("Return")
        boxes[0].wait_gone()
        main = app.wait_main()
        assert poll(lambda: active_window(desktop) == main.wid, 5), (
            "once start-up is done the main window comes to the front"
        )
    finally:
        app.stop()


# --- no session bus address --------------------------------------------------------------


def display_buses(desktop):
    """Buses and bus launchers on this desktop's display: dbus-launch and the
    dbus-daemon it starts inherit DISPLAY. The harness's own bus is among
    them."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if (entry / "comm").read_text().strip() not in ("dbus-daemon", "dbus-launch"):
                continue
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"DISPLAY={desktop.display}".encode() in environ:
            found.append(int(entry.name))
    return sorted(found)


def test_no_session_bus_address(launch, desktop):
    before = display_buses(desktop)
    runtime = Path(desktop.env["XDG_RUNTIME_DIR"])
    assert not (runtime / "bus").exists(), "the runtime directory holds no bus"
    app = launch(env={"DBUS_SESSION_BUS_ADDRESS": None})
    app.wait_main()
    time.sleep(2)
    assert display_buses(desktop) == before, "and no bus or bus launcher appears"
    answer, status = restore_at(app, desktop.env["DBUS_SESSION_BUS_ADDRESS"])
    assert status != 0, f"nor is it on the harness's bus ({answer})"
    app.stop()
    time.sleep(0.5)
    assert display_buses(desktop) == before, "nothing of the kind is left after it ends"


# --- the bus in the runtime directory -------------------------------------------------------


@pytest.fixture(scope="module")
def runtime_bus(desktop):
    """Starts a bus at the runtime directory's place, as a desktop's login
    does; returns (address, start)."""
    socket = Path(desktop.env["XDG_RUNTIME_DIR"]) / "bus"
    address = f"unix:path={socket}"

    def start():
        proc = desktop.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                              f"--address={address}"], "runtime-bus")
        assert poll(socket.is_socket, 10), "the bus in the runtime directory started"
        return proc

    return address, start


@pytest.fixture(scope="module")
def on_runtime_bus(launch, runtime_bus):
    address, start = runtime_bus
    bus = start()
    app = launch(env={"DBUS_SESSION_BUS_ADDRESS": None})
    app.wait_main()
    return app, bus


def test_only_the_runtime_directorys_bus(on_runtime_bus, runtime_bus):
    app, _ = on_runtime_bus
    assert app.main.viewable(), "with only the runtime directory's bus the program starts"
    assert restore_at(app, runtime_bus[0])[0] == RESTORE_OK, "and answers Restore there"


def test_the_runtime_bus_goes_and_comes_back(desktop, on_runtime_bus, runtime_bus):
    # The bus goes and comes back at the same place: the program takes its
    # name again by itself.
    app, bus = on_runtime_bus
    address, start = runtime_bus
    desktop.stop(bus)
    assert poll(lambda: not process_running(bus.pid), 10)
    time.sleep(1)
    assert app.running(), "the program runs on without its bus"
    start()
    assert poll(lambda: restore_at(app, address)[0] == RESTORE_OK, 15), (
        f"once the bus is back, Restore is answered again; it answers {restore_at(app, address)}"
    )
    assert huge_call(app, address, 70) == UNKNOWN_METHOD, "a huge argument there is refused too"
    assert restore_at(app, address)[0] == RESTORE_OK, "and Restore is still answered"
    app.stop()

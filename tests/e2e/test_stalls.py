"""A sound server or a session bus that stalls never freezes the program: it
is stopped with SIGSTOP (as a wedged or swapped-out server is), replaced by
one that takes connections but never answers, or restarted with a new guid,
and the program keeps to its bounds. Each test runs its own sound server or
bus, started, stopped and woken by process id.

Nothing here is timed against the machine's speed. A stopped server stays
stopped until the test wakes it, so what the program does meanwhile it did
without the server; and a program that waited for it would be held until
the libraries give up on a silent peer, half a minute for the sound and 25 s
for the bus. So each step must be done while the server is still stopped and
within HELD_S, far more than any step takes on however loaded a machine and
less than those timeouts. The bounds the program keeps (2 s for the sound at
start-up, 1 s at Exit) are read off a clock of their own in the unit tests
(tst_soundthread, tst_soundstall, tst_restoreservice)."""

import os
import signal
import subprocess

import pytest

from desktop import _read_line_from, poll
from driver import RESTORE_OK

pytestmark = pytest.mark.desktop(sound=True)

HELD_S = 20


def pause(proc):
    os.kill(proc.pid, signal.SIGSTOP)
    assert poll(lambda: held(proc), 60), "the server stops"


def held(proc):
    """Whether proc is stopped still."""
    with open(f"/proc/{proc.pid}/stat") as stat:
        # The state follows the command's name, which is in parentheses.
        return stat.read().rsplit(")", 1)[1].split()[0] == "T"


def wake(proc):
    os.kill(proc.pid, signal.SIGCONT)


def start_sound_server(desktop, name):
    """A PulseAudio server of the test's own; its process and the
    environment that points the program at it."""
    runtime = desktop.tmp / name
    runtime.mkdir(mode=0o700)
    socket = runtime / "native"
    proc = desktop.spawn(
        ["pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
         "--disallow-exit", "--use-pid-file=no", "--log-target=stderr",
         "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1",
         "-L", "module-null-sink sink_name=stall_null", "-L", "module-always-sink"],
        name,
        # The desktop's own server holds the sound server's name on the
        # session bus; this one keeps off the bus.
        env=dict(desktop.env, DBUS_SESSION_BUS_ADDRESS="disabled:"),
    )
    env = {"PULSE_SERVER": f"unix:{socket}", "PULSE_RUNTIME_PATH": str(runtime)}
    tools = dict(desktop.env, **env)

    def ready():
        return subprocess.run(["pactl", "info"], env=tools, capture_output=True,
                              timeout=5).returncode == 0

    assert poll(ready, 60), "the test's sound server starts"
    return proc, env


def start_bus(desktop, socket, name):
    """A session bus of the test's own at socket; its process and the
    address it prints (with its guid)."""
    read_fd, write_fd = os.pipe()
    try:
        proc = desktop.spawn(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             f"--address=unix:path={socket}", f"--print-address={write_fd}"],
            name, pass_fds=(write_fd,))
        os.close(write_fd)
        address = _read_line_from(read_fd, 60)
    finally:
        os.close(read_fd)
    assert "guid=" in address, "the test's bus starts"
    return proc, address


def stop(desktop, proc):
    wake(proc)  # a stopped process takes no TERM
    desktop.stop(proc)


def restore_on(desktop, app, address):
    answer = desktop.run(
        ["gdbus", "call", "--address", address, "--timeout", "5", "--dest", app.bus_name,
         "--object-path", "/", "--method", "org.pipscast.Pipscast.Restore"], timeout=10)
    return (answer.stdout + answer.stderr).strip()


def roll_shows_a_window(app, server):
    """Presses Enter in the main window, which rolls, and sees the new
    results window shown while the server is still stopped."""
    before = app.window_count()
    app.main.key("Return")
    assert poll(lambda: app.window_count() > before, HELD_S), (
        "a results window opens without waiting for the stopped server")
    assert held(server)


# --- the sound server ---------------------------------------------------------


def test_sound_server_stopped_at_start(launch, desktop):
    server, env = start_sound_server(desktop, "pulse-start")
    pause(server)
    app = launch(env=env)
    box = poll(lambda: app.error_boxes() or None, HELD_S)
    assert box, "start-up reports the silent server in a box, not waiting for it"
    assert held(server)
    assert app.find("label", "The sound server does not answer."), "the box says why"
    assert app.window_count() == 1, "the main window comes after the box"
    box[0].key("Return")
    app.wait_main(5)

    # As after any failed opening: every roll says so, and still rolls.
    wake(server)
    before = app.window_count()
    app.main.key("Return")
    second = poll(lambda: app.error_boxes() or None, 10)
    assert second, "a roll without the sound reports it"
    assert app.find("label", "No MCI device open."), "in the words of a failed opening"
    second[0].key("Return")
    assert poll(lambda: app.window_count() == before + 1, 10), "the roll goes on after the box"
    app.stop()
    stop(desktop, server)


def test_sound_server_stopped_at_roll_and_exit(launch, desktop):
    server, env = start_sound_server(desktop, "pulse-roll")
    app = launch(env=env)
    app.wait_main(30)
    before = app.window_count()
    app.main.key("Return")
    assert poll(lambda: app.window_count() > before, 30), "a roll with the server awake"
    pause(server)
    for _ in range(3):
        roll_shows_a_window(app, server)
    assert not app.error_boxes(), "a stalled server makes rolls silent, not reported"

    # Exit closes the sound first, waiting a second at most for it, and the
    # program then ends, all while the server is stopped. The results
    # windows lie over the main window, which comes to the front.
    app.main.activate()
    app.find("push button", "Exit").click()
    closing = app.wait_window("Pipscast", timeout=HELD_S)
    assert held(server)
    closing.key("space")
    assert app.wait_exit(HELD_S) == 0
    assert held(server)
    stop(desktop, server)


# --- the session bus ------------------------------------------------------------


def test_session_bus_stopped_at_start(launch, desktop):
    bus, address = start_bus(desktop, desktop.tmp / "bus-start", "bus-start")
    pause(bus)
    app = launch(env={"DBUS_SESSION_BUS_ADDRESS": address})
    app.wait_main(HELD_S)
    assert held(bus), "the main window came without waiting for the stopped bus"
    assert not app.error_boxes()

    # Woken, the bus gets the program's name within moments.
    wake(bus)
    assert poll(lambda: restore_on(desktop, app, address) == RESTORE_OK, 20)
    app.stop()
    stop(desktop, bus)


def test_new_bus_that_does_not_answer(launch, desktop):
    socket = desktop.tmp / "bus-silent"
    bus, address = start_bus(desktop, socket, "bus-silent-1")
    app = launch(env={"DBUS_SESSION_BUS_ADDRESS": address})
    app.wait_main(30)
    assert restore_on(desktop, app, address) == RESTORE_OK

    stop(desktop, bus)
    silent, silent_address = start_bus(desktop, socket, "bus-silent-2")
    pause(silent)
    # The program keeps trying the new bus meanwhile, off its windows' way:
    # every roll shows its window while the bus is stopped.
    for _ in range(5):
        roll_shows_a_window(app, silent)

    wake(silent)
    assert poll(lambda: restore_on(desktop, app, silent_address) == RESTORE_OK, 30), (
        "the bus, once it answers, gets the program's name")
    app.stop()
    stop(desktop, silent)


def test_bus_restarted_with_a_new_guid(launch, desktop):
    socket = desktop.tmp / "bus-guid"
    bus, address = start_bus(desktop, socket, "bus-guid-1")
    # The address as the bus prints it, guid and all.
    app = launch(env={"DBUS_SESSION_BUS_ADDRESS": address})
    app.wait_main(30)
    assert restore_on(desktop, app, address) == RESTORE_OK

    stop(desktop, bus)
    again, new_address = start_bus(desktop, socket, "bus-guid-2")
    assert new_address != address
    assert poll(lambda: restore_on(desktop, app, new_address) == RESTORE_OK, 15), (
        "the bus restarted at the same place is found again")
    app.stop()
    stop(desktop, again)

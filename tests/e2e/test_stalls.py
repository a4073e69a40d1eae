"""A sound server or a session bus that stalls never freezes the program: it
is stopped with SIGSTOP (as a wedged or swapped-out server is), replaced by
one that takes connections but never answers, or restarted with a new guid,
and the program keeps to its bounds. Each test runs its own sound server or
bus, started, stopped and woken by process id."""

import os
import signal
import subprocess
import time

import pytest

from desktop import _read_line_from, poll
from driver import RESTORE_OK

pytestmark = pytest.mark.desktop(sound=True)

# The longest the program waits for other processes: at start-up until
# 2.5 s after its start, at Exit 1 s for the sound. What it does besides
# waiting is timed on the same desktop with every server answering, since on
# a machine shared with others that alone may take seconds; and a little is
# left for the X server and window manager to show a window.
START_UP_WAITS_S = 2.5
SOUND_CLOSE_S = 1.0
SHOW_SLACK_S = 0.5


@pytest.fixture(scope="module")
def plain_start_up(launch):
    """Seconds from launch to the main window with every server answering."""
    app = launch()
    took = timed_main(app, 30)
    app.stop()
    return took


def pause(proc):
    os.kill(proc.pid, signal.SIGSTOP)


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

    assert poll(ready, 15), "the test's sound server starts"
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
        address = _read_line_from(read_fd, 10)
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


def timed_main(app, timeout):
    started = time.monotonic()
    app.wait_main(timeout)
    return time.monotonic() - started


def roll_shows_a_window(app, timeout):
    """Presses Enter in the main window, which rolls; the seconds until the
    new results window is shown."""
    before = app.window_count()
    started = time.monotonic()
    app.main.key("Return")
    assert poll(lambda: app.window_count() > before, 30), "a results window opens"
    return time.monotonic() - started


# --- the sound server ---------------------------------------------------------


def test_sound_server_stopped_at_start(launch, desktop, plain_start_up):
    server, env = start_sound_server(desktop, "pulse-start")
    pause(server)
    started = time.monotonic()
    app = launch(env=env)
    box = poll(lambda: app.error_boxes() or None, 30)
    waited = time.monotonic() - started
    assert box, "start-up reports the silent server in a box"
    assert waited < plain_start_up + START_UP_WAITS_S + SHOW_SLACK_S, (
        f"the box came after {waited:.1f} s, a plain start-up takes {plain_start_up:.1f} s")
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
    plain = roll_shows_a_window(app, 30)
    pause(server)
    for _ in range(3):
        took = roll_shows_a_window(app, 30)
        assert took < plain + SHOW_SLACK_S + 0.5, (
            f"a roll waited {took:.1f} s for the stopped server, {plain:.1f} s for one awake")
    assert not app.error_boxes(), "a stalled server makes rolls silent, not reported"

    # Exit closes the sound first, waiting a second at most for it. The
    # results windows lie over the main window, which comes to the front.
    app.main.activate()
    exit_button = app.find("push button", "Exit")
    started = time.monotonic()
    exit_button.click()
    closing = app.wait_window("Pipscast", timeout=30)
    waited = time.monotonic() - started
    # Showing it takes about as long as showing a results window.
    assert waited < SOUND_CLOSE_S + plain + SHOW_SLACK_S + 0.5, (
        f"the closing window came after {waited:.1f} s, a results window after {plain:.1f} s")
    started = time.monotonic()
    closing.key("space")
    assert app.wait_exit(30) == 0
    ended = time.monotonic() - started
    assert ended < SOUND_CLOSE_S + plain + SHOW_SLACK_S + 0.5, (
        f"the program ended {ended:.1f} s later")
    stop(desktop, server)


# --- the session bus ------------------------------------------------------------


def test_session_bus_stopped_at_start(launch, desktop, plain_start_up):
    bus, address = start_bus(desktop, desktop.tmp / "bus-start", "bus-start")
    pause(bus)
    app = launch(env={"DBUS_SESSION_BUS_ADDRESS": address})
    took = timed_main(app, 30)
    assert took < plain_start_up + START_UP_WAITS_S + SHOW_SLACK_S, (
        f"the main window came after {took:.1f} s, a plain start-up takes {plain_start_up:.1f} s")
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
    plain = roll_shows_a_window(app, 30)

    stop(desktop, bus)
    silent, silent_address = start_bus(desktop, socket, "bus-silent-2")
    pause(silent)
    # The program keeps trying the new bus meanwhile, off its windows' way.
    deadline = time.monotonic() + 6
    while time.monotonic() < deadline:
        took = roll_shows_a_window(app, 30)
        assert took < plain + SHOW_SLACK_S + 0.5, (
            f"a roll waited {took:.1f} s for the silent bus, {plain:.1f} s with the bus awake")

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

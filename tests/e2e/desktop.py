"""A private desktop for the end-to-end tests.

`Desktop(dpi=96, sound=False, accessibility=True, weston=False)` starts, in a
temporary directory of its own:
  - an X server on a free display (Xvfb -displayfd) with openbox, or with
    weston=True a headless weston whose XWayland serves the X display (then
    the Wayland socket is in env["WAYLAND_DISPLAY"], XDG_SESSION_TYPE is
    wayland and QT_QPA_PLATFORM is unset, so the program picks its own);
  - a private session bus (dbus-daemon);
  - with sound=True, PulseAudio with a null sink as the default sink;
  - with accessibility=True, the accessibility bus (at-spi-bus-launcher,
    which brings at-spi2-registryd), and Qt told to publish its windows.
Nothing uses a fixed display number, socket or port: several developers run
these tests at once. `close()` stops every process started here, and every
process those started, by process id, newest first, and removes the
directory. Every wait is bounded.

Programs are run in `env` (a dictionary: the test process's own environment
is never changed): `spawn()` for ones that stay (tracked and stopped at
close), `run()` for tools that answer and end.
"""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 1024

# Nothing from the caller's desktop may reach the program or its tools.
_FOREIGN = (
    "DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE "
    "DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID "
    "SESSION_MANAGER PULSE_SERVER PULSE_COOKIE PULSE_RUNTIME_PATH DBUS_SESSION_BUS_ADDRESS "
    "AT_SPI_BUS_ADDRESS QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR "
    "QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME "
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY"
).split()


class DesktopError(RuntimeError):
    pass


def poll(predicate, timeout, interval=0.1):
    """Calls predicate until it returns something true; returns that, or the
    last (false) answer once timeout seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def process_running(pid):
    """True while the process has not ended. A child that has ended stays a
    zombie until waited for, and kill(pid, 0) still reaches a zombie, so the
    state is read instead."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    state = stat.rsplit(")", 1)[1].split()[0]
    return state not in ("Z", "X")


def processes_where(field, value):
    """Ids of the processes whose /proc stat field after the name (0 the
    state, 1 the parent, 2 the process group) is value."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        if int(stat.rsplit(")", 1)[1].split()[field]) == value:
            found.append(int(entry.name))
    return found


def _children(pid):
    return processes_where(1, pid)


def descendants(pid):
    """Ids of every living process below pid, deepest last."""
    out = []
    todo = [pid]
    while todo:
        for child in _children(todo.pop()):
            out.append(child)
            todo.append(child)
    return out


def _read_line_from(fd, timeout):
    """The first line written to a pipe, waiting at most timeout seconds."""
    data = b""
    deadline = time.monotonic() + timeout
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        data += chunk
    return data.decode(errors="replace").split("\n")[0].strip()


class Desktop:
    def __init__(self, dpi=96, sound=False, accessibility=True, weston=False):
        self.dpi = dpi
        self.sound = sound
        self.accessibility = accessibility
        self.weston = weston
        self.tmp = Path(tempfile.mkdtemp(prefix="pipscast-e2e."))
        self._procs = []  # (Popen, name), oldest first
        self._logs = []
        self.on_close = []  # called first by close(), newest first
        self.env = {k: v for k, v in os.environ.items() if k not in _FOREIGN}
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    # --- processes -----------------------------------------------------------

    def log_path(self, name):
        return self.tmp / f"{name}.log"

    def spawn(self, args, name, cwd=None, env=None, stdin=None, stdout=None, stderr=None,
              pass_fds=()):
        """Starts a program that stays; it is stopped at close() at the latest.
        Its output goes to NAME.log, unless stdout or stderr are given."""
        log = open(self.log_path(name), "ab")
        self._logs.append(log)
        proc = subprocess.Popen(
            [str(a) for a in args],
            cwd=cwd or self.tmp,
            env=env if env is not None else self.env,
            stdin=stdin if stdin is not None else subprocess.DEVNULL,
            stdout=stdout if stdout is not None else log,
            stderr=stderr if stderr is not None else log,
            pass_fds=pass_fds,
            start_new_session=True,
        )
        self._procs.append((proc, name))
        return proc

    def run(self, args, timeout=10, input=None, check=False):
        """Runs a tool that answers and ends; returns the CompletedProcess
        (text output). A tool that outlives timeout is killed and its answer
        has returncode None."""
        try:
            return subprocess.run(
                [str(a) for a in args],
                env=self.env,
                cwd=self.tmp,
                input=input,
                capture_output=True,
                text=True,
                timeout=timeout,
                check=check,
            )
        except subprocess.TimeoutExpired as expired:
            return subprocess.CompletedProcess(
                expired.cmd, None, _text(expired.stdout), _text(expired.stderr)
            )

    def stop(self, proc, grace=3.0):
        """Stops one program started by spawn() and what it started, by pid:
        TERM, then KILL after grace seconds. Returns its exit status."""
        pids = [proc.pid] + descendants(proc.pid)
        for pid in pids:
            _signal(pid, signal.SIGTERM)
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            _signal(proc.pid, signal.SIGKILL)
            proc.wait(timeout=5)
        for pid in pids[1:]:
            if not poll(lambda pid=pid: not process_running(pid), 1.0):
                _signal(pid, signal.SIGKILL)
        self._procs = [(p, n) for p, n in self._procs if p is not proc]
        return proc.returncode

    def forget(self, proc):
        """A program that has ended and been waited for: its id may go to
        another process, which close() must not signal."""
        self._procs = [(p, n) for p, n in self._procs if p is not proc]

    def spawned(self, name):
        """The newest running program started here under that name (the
        servers: "dbus", "pulseaudio", "at-spi", ...), or None; a test may
        stop one to see the program outlive it."""
        for proc, proc_name in reversed(self._procs):
            if proc_name == name and proc.poll() is None:
                return proc
        return None

    def close(self):
        for hook in reversed(self.on_close):
            try:
                hook()
            except Exception:
                pass
        self.on_close = []
        # Newest first: the programs go before the servers they talk to.
        for proc, _ in reversed(list(self._procs)):
            if proc.poll() is None:
                try:
                    self.stop(proc)
                except Exception:
                    pass
        self._procs = []
        for log in self._logs:
            log.close()
        self._logs = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    def log_tails(self, lines=20):
        """The ends of the logs, for a failure report."""
        out = []
        for log in sorted(self.tmp.glob("*.log")):
            text = log.read_text(errors="replace").splitlines()
            if text:
                out.append(f"--- tail of {log.name}")
                out.extend(text[-lines:])
        return "\n".join(out)

    # --- start-up ------------------------------------------------------------

    def _start(self):
        runtime = self.tmp / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        # A private configuration home keeps the user's default browser and
        # the sound server's cookie out; the user's font set-up stays visible.
        old_config = Path(
            os.environ.get("XDG_CONFIG_HOME") or Path(os.environ.get("HOME", "/root")) / ".config"
        )
        config = self.tmp / "config"
        config.mkdir()
        self.env["XDG_CONFIG_HOME"] = str(config)
        if (old_config / "fontconfig").is_dir():
            (config / "fontconfig").symlink_to(old_config / "fontconfig")
        self._set_up_browser()
        if self.weston:
            # A Wayland session as a desktop's login sets it up; the
            # program's own choice of platform is what runs there.
            self.env["XDG_SESSION_TYPE"] = "wayland"
            del self.env["QT_QPA_PLATFORM"]
            self._start_weston()
        else:
            self._start_x()
        self._start_bus()
        if self.sound:
            self._start_sound()
        if self.accessibility:
            self._start_accessibility()

    def _set_up_browser(self):
        # The program opens web addresses through xdg-open. Without a desktop
        # environment xdg-open first asks for the https scheme handler and
        # only then falls back to $BROWSER, so the recording script is both.
        self.browser_log = self.tmp / "browser.txt"
        browser = self.tmp / "browser"
        browser.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >>'{self.browser_log}'\n")
        browser.chmod(0o755)
        self.env["BROWSER"] = str(browser)
        applications = self.tmp / "data" / "applications"
        applications.mkdir(parents=True)
        (applications / "pipscast-e2e-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recording browser\n"
            f"Exec={browser} %u\n"
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n"
        )
        (self.tmp / "config" / "mimeapps.list").write_text(
            "[Default Applications]\n"
            "x-scheme-handler/http=pipscast-e2e-browser.desktop\n"
            "x-scheme-handler/https=pipscast-e2e-browser.desktop\n"
        )
        data_dirs = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
        self.env["XDG_DATA_DIRS"] = f"{self.tmp / 'data'}:{data_dirs}"

    def _set_dpi(self):
        # Qt reads the screen density from the Xft.dpi resource.
        answer = self.run(["xrdb", "-merge", "-"], input=f"Xft.dpi: {self.dpi}\n", timeout=15)
        if answer.returncode != 0:
            raise DesktopError(f"xrdb failed: {answer.stderr}")

    def _wm_ready(self):
        answer = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], timeout=5)
        return "window id" in answer.stdout

    def _start_x(self):
        read_fd, write_fd = os.pipe()
        try:
            self.spawn(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp", "-noreset"],
                "xvfb",
                pass_fds=(write_fd,),
            )
            os.close(write_fd)
            number = _read_line_from(read_fd, 15)
        finally:
            os.close(read_fd)
        if not number.isdigit():
            raise DesktopError("Xvfb named no display:\n" + self.log_tails())
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display
        self._set_dpi()
        self.spawn(["openbox", "--sm-disable"], "openbox")
        if not poll(self._wm_ready, 15):
            raise DesktopError("openbox did not start:\n" + self.log_tails())

    def _start_weston(self):
        log = self.log_path("weston")
        # The socket lies in our private runtime directory: its name is ours.
        self.env["WAYLAND_DISPLAY"] = "pipscast-e2e-wayland"
        self.spawn(
            ["weston", "--backend=headless-backend.so", "--xwayland",
             f"--socket={self.env['WAYLAND_DISPLAY']}",
             f"--width={SCREEN_WIDTH}", f"--height={SCREEN_HEIGHT}", "--idle-time=0",
             f"--log={log}"],
            "weston-output",
        )

        # weston names the display of its XWayland in its log once it
        # listens there; XWayland itself starts with the first X client.
        def display():
            try:
                text = log.read_text(errors="replace")
            except OSError:
                return None
            marker = "xserver listening on display "
            for line in text.splitlines():
                if marker in line:
                    return line.split(marker, 1)[1].split()[0]
            return None

        self.display = poll(display, 15)
        if not self.display:
            raise DesktopError("weston's XWayland did not start:\n" + self.log_tails())
        self.env["DISPLAY"] = self.display
        self._set_dpi()
        if not poll(self._wm_ready, 15):
            raise DesktopError("weston's window manager did not start:\n" + self.log_tails())
        # weston puts the first X window of its session in the corner,
        # whatever place the window asks for, and honours the asked place
        # from the second on. A window shown and closed here stands in for
        # the X programs that a real session has shown before.
        first = self.spawn(["xmessage", "-name", "pipscast-e2e-first", "first X window"],
                           "xmessage")
        poll(lambda: self.run(["xdotool", "search", "--onlyvisible", "--classname",
                               "pipscast-e2e-first"]).stdout.strip(), 15)
        self.stop(first)

    def _start_bus(self):
        # libdbus autolaunches a stray bus when DISPLAY is set and no
        # address is, so a bus of our own is always started.
        read_fd, write_fd = os.pipe()
        try:
            self.spawn(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                 f"--address=unix:path={self.tmp / 'bus'}", f"--print-address={write_fd}"],
                "dbus",
                pass_fds=(write_fd,),
            )
            os.close(write_fd)
            address = _read_line_from(read_fd, 10)
        finally:
            os.close(read_fd)
        if not address:
            raise DesktopError("the session bus did not start:\n" + self.log_tails())
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_sound(self):
        pulse = Path(self.env["XDG_RUNTIME_DIR"]) / "pulse"
        pulse.mkdir(mode=0o700)
        self.env["PULSE_RUNTIME_PATH"] = str(pulse)
        socket = pulse / "native"
        # As root pulseaudio warns and carries on; --system=false keeps it a
        # per-user daemon on our private paths. The socket sits in a
        # directory only we can enter, so no cookie is needed.
        self.spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
             "--disallow-exit", "--use-pid-file=no", "--log-target=stderr",
             "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1",
             "-L", "module-null-sink sink_name=pipscast_null",
             "-L", "module-always-sink"],
            "pulseaudio",
        )
        self.env["PULSE_SERVER"] = f"unix:{socket}"
        if not poll(lambda: self.run(["pactl", "info"], timeout=5).returncode == 0, 15):
            raise DesktopError("the sound server did not start:\n" + self.log_tails())
        self.run(["pactl", "set-default-sink", "pipscast_null"], timeout=5)

    def _start_accessibility(self):
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "at-spi")

        # Asked for before the launcher has taken its name, the session bus
        # would start a second one: only the name's owner is asked for.
        def bus_up():
            answer = self.run(
                ["gdbus", "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.DBus",
                 "--object-path", "/org/freedesktop/DBus",
                 "--method", "org.freedesktop.DBus.NameHasOwner", "org.a11y.Bus"],
                timeout=10,
            )
            return answer.returncode == 0 and "true" in answer.stdout

        if not poll(bus_up, 15):
            raise DesktopError("the accessibility bus did not start:\n" + self.log_tails())


def _signal(pid, sig):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


def _text(data):
    if data is None:
        return ""
    return data.decode(errors="replace") if isinstance(data, bytes) else data

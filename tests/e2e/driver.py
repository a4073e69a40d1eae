"""Drives the real program on a private desktop (see desktop.py).

    app = App(desktop, exe)              # starts it; app.pid, app.stdout_path
    main = app.wait_main()               # its main window (a Window)
    app.find("push button", "Exit").click()
    main.key("ctrl+o")                   # activates main, types real keys
    results = app.wait_window("Rolling d6")
    assert app.restore_call() == "(uint32 0,)"
    assert app.wait_exit(10) == 0

App: the program
  pid, proc, stdout_path, stderr_path, running(), wait_exit(timeout) -> exit
  code or None on timeout (exit_code keeps it), stop(), wait_idle(), rss_kb()
  windows(title=None)        its shown, managed windows (popups such as open
                             menus and tooltips bypass the window manager
                             and are not among them: see screen_windows)
  window_count(title), wait_count(title, n, timeout)
  wait_main(timeout)         the main window: normal type, "Pipscast", no
                             transient-for (sets app.main)
  wait_window(title, timeout, exclude=(windows...))
                             a window with that title other than the main
                             window and those listed; fails with the list of
                             what is shown
  error_boxes()              the program's message boxes: dialogs titled
                             "Pipscast" (at start-up, the roll sound failed)
  restore_call(*args)        the restore method over the session bus; gdbus's
                             answer with its errors, stripped
  bus_call(method, *args)    any method of the program's interface, likewise
  bus_name, stderr()         its name on the session bus; what it wrote to
                             standard error so far
  kill_signal(app, sig)      a signal to the program alone
Accessibility (AT-SPI; the desktop needs accessibility=True, the default)
  app.tree(window=None)      every object as an Accessible, depth-first
  app.find(role, name, window=None, timeout=10, showing=True)
                             waits for one object; role as AT-SPI names it
                             ("push button", "radio button", "check box", "spin button",
                             "label", "text", "image", "menu", "menu item",
                             "frame", "dialog", "alert"); name exact, or a
                             compiled regular expression (full match), or
                             None for any; fails listing what there is
  app.find_all(role=None, name=None, window=None, showing=True)
  window.find(role, name, ...) / window.find_all(...)  within one window;
  window.focused(): the innermost focused object; window.accessible(): the
  window's own object (its description, states)
  Accessible: role, name, description, text, extents (Rect), states (set of
  names: "focused", "enabled", "checked", "showing", ...), actions, value;
  .click(fx=0.5, fy=0.5, button=1) clicks for real at that fraction of its
  box, .hover(), .do(action="Press"), .focus(), .set_value(v)
Window (an X window)
  wid, title, type ("normal", "dialog"), state (_NET_WM_STATE names without
  the prefix: "HIDDEN", ...), transient_for, viewable(),
  client_geometry(), frame_geometry() (Rect: x, y, w, h on the screen),
  menu_height(body_height), normal_hints(), allowed_actions(), icon_sizes(),
  activate(), key(*keys), click(x, y, button=1), hover(x, y) (client
  coordinates), close() (the title bar's close), minimize(),
  wait_gone(timeout), wait_frame_at(x, y, timeout), frame_extents(),
  parent() (the window the window manager put around it)
Desktop helpers (desktop.py has the desktop itself)
  keys(desktop, *keys, repeat=1, delay_ms=12)  types xdotool key names
                            ("ctrl+c", "Return", "shift+Tab") to whatever
                            has the focus
  screen_windows(desktop)   ids of the shown children of the root window
  active_window(desktop), clipboard(desktop), set_clipboard(desktop, text)
  screenshot(desktop, rect=None) -> Picture (Xvfb only: XWayland is rootless):
  pixel(x, y) -> (r, g, b) in screen coordinates, crop(rect),
  colours(rect), find_colour(rect, colour, fuzz) -> Rect or None,
  differences(other), save(path)
Every wait is bounded; a failing wait raises AssertionError saying what it
waited for and what it saw.
"""

import json
import os
import re
import select
import signal
import subprocess
import time
import zlib
from dataclasses import dataclass
from pathlib import Path

from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.protocol import display as _xprotocol, event as _xevent


from desktop import poll, process_running

MAIN_TITLE = "Pipscast"
RESTORE_OK = "(uint32 0,)"


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    w: int
    h: int

    @property
    def centre(self):
        return (self.x + self.w // 2, self.y + self.h // 2)

    @property
    def pos(self):
        return (self.x, self.y)

    @property
    def size(self):
        return (self.w, self.h)

    def __str__(self):
        return f"{self.x},{self.y} {self.w}x{self.h}"


# --- X ---------------------------------------------------------------------

# python-xlib keeps the extensions' event and error numbers in tables shared
# by all its connections, and a second server that numbers its extensions
# otherwise breaks the next connection: every connection gets tables of its
# own.
_x_init = _xprotocol.Display.__init__


def _x_init_own_tables(self, *args, **kwargs):
    self.event_classes = _xevent.event_class.copy()
    self.error_classes = xerror.xerror_class.copy()
    self.extension_major_opcodes = {}
    _x_init(self, *args, **kwargs)


_xprotocol.Display.__init__ = _x_init_own_tables


def _x(desktop):
    """One X connection per desktop, opened on first use and closed with
    the desktop."""
    conn = getattr(desktop, "_xconn", None)
    if conn is None:
        conn = xdisplay.Display(desktop.display)
        desktop._xconn = conn
        desktop.on_close.append(conn.close)
    return conn


def _atom(desktop, name):
    return _x(desktop).intern_atom(name)


def _atom_name(desktop, atom):
    return _x(desktop).get_atom_name(atom)


def _property(desktop, wid, name, kind=X.AnyPropertyType):
    window = _x(desktop).create_resource_object("window", wid)
    try:
        prop = window.get_full_property(_atom(desktop, name), kind)
    except xerror.XError:
        return None
    return None if prop is None else prop.value


def _window_name(desktop, wid):
    value = _property(desktop, wid, "_NET_WM_NAME", _atom(desktop, "UTF8_STRING"))
    if value is None:
        value = _property(desktop, wid, "WM_NAME", Xatom.STRING)
    if value is None:
        return ""
    return value.decode(errors="replace") if isinstance(value, bytes) else str(value)


def _attributes(desktop, wid):
    try:
        return _x(desktop).create_resource_object("window", wid).get_attributes()
    except xerror.XError:
        return None


def _viewable(desktop, wid):
    attributes = _attributes(desktop, wid)
    return attributes is not None and attributes.map_state == X.IsViewable


def _all_windows(desktop):
    conn = _x(desktop)
    out = []
    todo = [conn.screen().root]
    while todo:
        window = todo.pop()
        try:
            children = window.query_tree().children
        except xerror.XError:
            continue
        out.extend(c.id for c in children)
        todo.extend(children)
    return out


def screen_windows(desktop):
    """Ids of every shown child of the root window of any program: frames,
    and also popups such as open menus and tooltips."""
    conn = _x(desktop)
    children = conn.screen().root.query_tree().children
    return [c.id for c in children if _viewable(desktop, c.id)]


def active_window(desktop):
    value = _property(desktop, _x(desktop).screen().root.id, "_NET_ACTIVE_WINDOW")
    return int(value[0]) if value is not None and len(value) else None


def keys(desktop, *names, repeat=1, delay_ms=12):
    """Types xdotool key names to whatever has the focus."""
    args = ["xdotool", "key", "--clearmodifiers", "--delay", str(delay_ms)]
    if repeat > 1:
        args += ["--repeat", str(repeat)]
    answer = desktop.run(args + list(names), timeout=30 + repeat * len(names) * 0.1)
    assert answer.returncode == 0, f"xdotool key {' '.join(names)} failed: {answer.stderr}"


def clipboard(desktop):
    """The clipboard's text, as another program gets it ("" when empty)."""
    return desktop.run(["xclip", "-o", "-selection", "clipboard"], timeout=5).stdout


def set_clipboard(desktop, text):
    """Puts text on the clipboard from xclip, which holds it until a program
    takes the clipboard over and then ends."""
    proc = desktop.spawn(["xclip", "-i", "-selection", "clipboard", "-quiet"], "xclip",
                         stdin=subprocess.PIPE)
    proc.stdin.write(text.encode())
    proc.stdin.close()
    seen = poll(lambda: clipboard(desktop) == text, 5)
    assert seen, f"the clipboard did not take {text!r}; it holds {clipboard(desktop)!r}"


class Window:
    def __init__(self, desktop, wid, app=None):
        self.desktop = desktop
        self.wid = wid
        self.app = app

    def __eq__(self, other):
        return isinstance(other, Window) and other.wid == self.wid

    def __hash__(self):
        return hash(self.wid)

    def __repr__(self):
        return f"<Window 0x{self.wid:x} {self.type} {self.title!r}>"

    # --- properties -------------------------------------------------------

    @property
    def title(self):
        return _window_name(self.desktop, self.wid)

    @property
    def type(self):
        value = _property(self.desktop, self.wid, "_NET_WM_WINDOW_TYPE")
        if value is None or not len(value):
            return ""
        name = _atom_name(self.desktop, int(value[0]))
        return name.replace("_NET_WM_WINDOW_TYPE_", "").lower()

    @property
    def state(self):
        value = _property(self.desktop, self.wid, "_NET_WM_STATE")
        if value is None:
            return []
        return [_atom_name(self.desktop, int(a)).replace("_NET_WM_STATE_", "") for a in value]

    @property
    def transient_for(self):
        value = _property(self.desktop, self.wid, "WM_TRANSIENT_FOR")
        return int(value[0]) if value is not None and len(value) else None

    @property
    def managed(self):
        attributes = _attributes(self.desktop, self.wid)
        return attributes is not None and not attributes.override_redirect

    def viewable(self):
        return _viewable(self.desktop, self.wid)

    def client_geometry(self):
        window = _x(self.desktop).create_resource_object("window", self.wid)
        geometry = window.get_geometry()
        origin = window.translate_coords(_x(self.desktop).screen().root, 0, 0)
        # translate_coords gives the root's origin in the window: negate.
        return Rect(-origin.x, -origin.y, geometry.width, geometry.height)

    def frame_extents(self):
        """(left, right, top, bottom) of the decoration the window manager
        puts around the window."""
        value = _property(self.desktop, self.wid, "_NET_FRAME_EXTENTS")
        if value is None or len(value) != 4:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in value)

    def frame_geometry(self):
        client = self.client_geometry()
        left, right, top, bottom = self.frame_extents()
        return Rect(client.x - left, client.y - top, client.w + left + right,
                    client.h + top + bottom)

    def parent(self):
        """The window the window manager put around this one, if any."""
        tree = _x(self.desktop).create_resource_object("window", self.wid).query_tree()
        return Window(self.desktop, tree.parent.id, self.app)

    def menu_height(self, body_height):
        """The menu bar's height: the client area less the body below it."""
        return self.client_geometry().h - body_height

    def normal_hints(self):
        """{"min": (w, h), "max": (w, h)} from WM_NORMAL_HINTS."""
        window = _x(self.desktop).create_resource_object("window", self.wid)
        hints = window.get_wm_normal_hints()
        return {"min": (hints.min_width, hints.min_height),
                "max": (hints.max_width, hints.max_height)}

    def allowed_actions(self):
        value = _property(self.desktop, self.wid, "_NET_WM_ALLOWED_ACTIONS")
        if value is None:
            return []
        return [_atom_name(self.desktop, int(a)).replace("_NET_WM_ACTION_", "") for a in value]

    def icon_sizes(self):
        """The (w, h) of every picture in _NET_WM_ICON."""
        value = _property(self.desktop, self.wid, "_NET_WM_ICON")
        sizes = []
        i = 0
        while value is not None and i + 2 <= len(value):
            w, h = int(value[i]), int(value[i + 1])
            sizes.append((w, h))
            i += 2 + w * h
        return sizes

    # --- actions ----------------------------------------------------------

    def activate(self):
        answer = self.desktop.run(["xdotool", "windowactivate", "--sync", self.wid], timeout=10)
        assert answer.returncode == 0, f"{self!r} did not become active: {answer.stderr}"

    def key(self, *names, repeat=1):
        # xdotool key --window sends synthetic events that Qt ignores and can
        # leave a key held down, so the window is activated and the keys
        # typed for real.
        self.activate()
        keys(self.desktop, *names, repeat=repeat)

    def hover(self, x, y):
        # The pointer always arrives by a motion, as a hand would bring it: a
        # click where the pointer already rests can find a widget that has
        # not caught up with what happened since, for example a menu bar
        # right after a modal window closed.
        answer = self.desktop.run(
            ["xdotool", "mousemove", "--window", self.wid, x + 1, y, "sleep", "0.05",
             "mousemove", "--sync", "--window", self.wid, x, y, "sleep", "0.05"],
            timeout=10,
        )
        assert answer.returncode == 0, f"the pointer did not reach {x},{y} of {self!r}"

    def click(self, x, y, button=1):
        """Clicks at client coordinates x, y."""
        self.hover(x, y)
        answer = self.desktop.run(["xdotool", "click", button], timeout=10)
        assert answer.returncode == 0, f"the click at {x},{y} of {self!r} failed"

    def close(self):
        """Asks the window manager to close the window, as the title bar's
        close button does."""
        answer = self.desktop.run(["wmctrl", "-i", "-c", hex(self.wid)], timeout=10)
        assert answer.returncode == 0, f"wmctrl could not close {self!r}: {answer.stderr}"

    def minimize(self):
        answer = self.desktop.run(["xdotool", "windowminimize", "--sync", self.wid], timeout=10)
        assert answer.returncode == 0, f"{self!r} was not minimised: {answer.stderr}"

    def wait_gone(self, timeout=10):
        """True once the window is no longer shown."""
        return bool(poll(lambda: not self.viewable(), timeout))

    def wait_frame_at(self, x, y, timeout=5):
        """The frame's position once the window manager has settled it at
        x, y, or where it is after timeout seconds."""
        poll(lambda: self.frame_geometry().pos == (x, y), timeout)
        return self.frame_geometry().pos

    # --- accessibility ------------------------------------------------------

    def _frames(self, nodes):
        """The objects of this window among those of windows with its title:
        the only top-level object, or the one whose box is the client area
        (the active one when several windows with that title lie on one
        another)."""
        tops = [n for n in nodes if n.depth == 1]
        if len(tops) > 1:
            # Where the window manager moved a window without telling it
            # (XWayland), the program's idea of its place differs from the
            # X server's; with one window of that title, that does not matter.
            client = self.client_geometry()
            tops = [n for n in tops if n.extents is not None and n.extents.pos == client.pos]
        if len(tops) > 1:
            active = [n for n in tops if "active" in n.states]
            if active and active_window(self.desktop) == self.wid:
                tops = active
        if not tops:
            return []
        top = tops[0].path[0]
        return [n for n in nodes if n.path[0] == top]

    def find_all(self, role=None, name=None, showing=True):
        nodes = self._frames(self.app.tree(window=self.title))
        return _select(nodes, role, name, showing)

    def focused(self):
        """The innermost object of this window that has the keyboard focus,
        or None."""
        nodes = [n for n in self._frames(self.app.tree(window=self.title))
                 if "focused" in n.states]
        return nodes[-1] if nodes else None

    def accessible(self):
        """The window's own object (a frame, dialog or alert), or None."""
        nodes = self._frames(self.app.tree(window=self.title))
        return nodes[0] if nodes else None

    def find(self, role, name, timeout=10, showing=True):
        seen = []

        def attempt():
            nodes = self._frames(self.app.tree(window=self.title))
            seen[:] = nodes
            found = _select(nodes, role, name, showing)
            return found[0] if found else None

        found = poll(attempt, timeout, interval=0.2)
        assert found, _not_found(role, name, f"window {self.title!r}", seen)
        return found


# --- pictures --------------------------------------------------------------


class Picture:
    """A screenshot: 8-bit RGB pixels addressed by screen coordinates."""

    def __init__(self, width, height, bgrx, origin=(0, 0)):
        self.width = width
        self.height = height
        self._data = bgrx
        self.origin = origin

    def pixel(self, x, y):
        i = ((y - self.origin[1]) * self.width + (x - self.origin[0])) * 4
        b, g, r = self._data[i], self._data[i + 1], self._data[i + 2]
        return (r, g, b)

    def _points(self, rect):
        for y in range(rect.y, rect.y + rect.h):
            for x in range(rect.x, rect.x + rect.w):
                yield x, y

    def crop(self, rect):
        rows = []
        for y in range(rect.y, rect.y + rect.h):
            start = ((y - self.origin[1]) * self.width + (rect.x - self.origin[0])) * 4
            rows.append(self._data[start:start + rect.w * 4])
        return Picture(rect.w, rect.h, b"".join(rows), rect.pos)

    def colours(self, rect=None):
        """The set of (r, g, b) in rect (default: all of it)."""
        rect = rect or Rect(*self.origin, self.width, self.height)
        return {self.pixel(x, y) for x, y in self._points(rect)}

    def find_colour(self, rect, colour, fuzz=0.0):
        """The box bounding the pixels in rect whose distance from colour
        (Euclidean over r, g, b) is at most fuzz * 255, or None."""
        limit = (fuzz * 255) ** 2
        xs, ys = [], []
        for x, y in self._points(rect):
            r, g, b = self.pixel(x, y)
            if (r - colour[0]) ** 2 + (g - colour[1]) ** 2 + (b - colour[2]) ** 2 <= limit:
                xs.append(x)
                ys.append(y)
        if not xs:
            return None
        return Rect(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def differences(self, other):
        """How many pixels differ from another picture of the same size."""
        assert (self.width, self.height) == (other.width, other.height), "sizes differ"
        a, b = self._data, other._data
        return sum(1 for i in range(0, len(a), 4) if a[i:i + 3] != b[i:i + 3])

    def save(self, path):
        """Writes a PNG, for looking at after a failure."""
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            row = self._data[y * self.width * 4:(y + 1) * self.width * 4]
            for i in range(0, len(row), 4):
                raw += bytes((row[i + 2], row[i + 1], row[i]))

        def chunk(kind, data):
            body = kind + data
            return (len(data).to_bytes(4, "big") + body
                    + (zlib.crc32(body) & 0xFFFFFFFF).to_bytes(4, "big"))

        header = (self.width.to_bytes(4, "big") + self.height.to_bytes(4, "big")
                  + bytes((8, 2, 0, 0, 0)))
        Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                               + chunk(b"IDAT", zlib.compress(bytes(raw)))
                               + chunk(b"IEND", b""))


def screenshot(desktop, rect=None):
    """The screen (or rect of it) as it is shown now. On an X server only:
    weston's XWayland is rootless and has no screen to read."""
    assert not desktop.weston, "no screenshots of a weston desktop"
    conn = _x(desktop)
    root = conn.screen().root
    if rect is None:
        g = root.get_geometry()
        rect = Rect(0, 0, g.width, g.height)
    image = root.get_image(rect.x, rect.y, rect.w, rect.h, X.ZPixmap, 0xFFFFFFFF)
    data = image.data if isinstance(image.data, bytes) else bytes(image.data)
    assert len(data) == rect.w * rect.h * 4, "the screen is not 32 bits a pixel"
    return Picture(rect.w, rect.h, data, rect.pos)


# --- accessibility -----------------------------------------------------------


class _Agent:
    """The desktop's atspi_agent.py child; see its docstring for why."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.proc = desktop.spawn(
            ["/usr/bin/python3", Path(__file__).with_name("atspi_agent.py")], "atspi-agent",
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        )
        self._buffer = b""

    def request(self, timeout=30, **fields):
        self.proc.stdin.write((json.dumps(fields) + "\n").encode())
        self.proc.stdin.flush()
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            ready = select.select([fd], [], [], max(left, 0))[0] if left > 0 else []
            if not ready:
                self.desktop.stop(self.proc)
                _agents.pop(id(self.desktop), None)
                raise AssertionError(f"no answer over AT-SPI within {timeout}s to {fields}")
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                _agents.pop(id(self.desktop), None)
                raise AssertionError("the AT-SPI agent ended:\n" + self.desktop.log_tails())
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line)


_agents = {}


def _agent(desktop):
    agent = _agents.get(id(desktop))
    if agent is None or agent.proc.poll() is not None:
        agent = _Agent(desktop)
        _agents[id(desktop)] = agent
    return agent


class Accessible:
    """One object of the accessibility tree, as it was when read."""

    def __init__(self, app, fields):
        self.app = app
        self.path = fields["path"]
        self.depth = fields["depth"]
        self.role = fields["role"]
        self.name = fields["name"]
        self.description = fields["description"]
        self.text = fields["text"]
        box = fields["extents"]
        self.extents = Rect(*box) if box is not None else None
        self.states = set(fields["states"])
        self.actions = fields["actions"]
        self.value = fields["value"]

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"

    def _ask(self, **fields):
        reply = _agent(self.app.desktop).request(pid=self.app.pid, path=self.path, **fields)
        assert reply["ok"], f"{fields['op']} on {self!r} failed: {reply.get('error')}"
        return reply

    def do(self, action="Press"):
        self._ask(op="action", action=action)

    def focus(self):
        self._ask(op="focus")

    def set_value(self, value):
        self._ask(op="set_value", value=value)

    def _point(self, fx, fy):
        box = self.extents
        assert box is not None and box.w > 0 and box.h > 0, f"{self!r} has no box on the screen"
        return (box.x + int(box.w * fx), box.y + int(box.h * fy))

    def hover(self, fx=0.5, fy=0.5):
        x, y = self._point(fx, fy)
        answer = self.app.desktop.run(
            ["xdotool", "mousemove", x + 1, y, "sleep", "0.05",
             "mousemove", "--sync", x, y, "sleep", "0.05"], timeout=10)
        assert answer.returncode == 0, f"the pointer did not reach {self!r}"

    def click(self, fx=0.5, fy=0.5, button=1):
        """A real click at (fx, fy) of its box (0.5, 0.5: the middle)."""
        self.hover(fx, fy)
        answer = self.app.desktop.run(["xdotool", "click", button], timeout=10)
        assert answer.returncode == 0, f"the click on {self!r} failed"


def _matches(value, wanted):
    if wanted is None:
        return True
    if isinstance(wanted, re.Pattern):
        return wanted.fullmatch(value) is not None
    return value == wanted


def _select(nodes, role, name, showing):
    return [n for n in nodes
            if _matches(n.role, role) and _matches(n.name, name)
            and (not showing or "showing" in n.states)]


def _not_found(role, name, where, nodes):
    seen = "\n".join(f"  {'  ' * n.depth}{n.role}: {n.name!r}" for n in nodes)
    wanted = name.pattern if isinstance(name, re.Pattern) else name
    return f"expected a {role} named {wanted!r} in {where}; it shows:\n{seen or '  nothing'}"


# --- the program ---------------------------------------------------------------


class App:
    _launches = 0

    def __init__(self, desktop, exe, args=(), cwd=None, env=None):
        App._launches += 1
        n = App._launches
        self.desktop = desktop
        self.exe = Path(exe)
        assert os.access(self.exe, os.X_OK), f"no executable at {self.exe}"
        self.stdout_path = desktop.tmp / f"app-{n}.stdout.log"
        self.stderr_path = desktop.tmp / f"app-{n}.stderr.log"
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        run_env = dict(desktop.env)
        for key, value in (env or {}).items():
            if value is None:
                run_env.pop(key, None)
            else:
                run_env[key] = value
        self.proc = desktop.spawn([self.exe, *args], f"app-{n}", cwd=cwd or desktop.tmp,
                                  env=run_env, stdout=self._out, stderr=self._err)
        self.pid = self.proc.pid
        self.exit_code = None
        self.main = None

    @property
    def bus_name(self):
        return f"org.pipscast.Pipscast-{self.pid}"

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    # --- life ---------------------------------------------------------------

    def running(self):
        return self.proc.poll() is None and process_running(self.pid)

    def wait_exit(self, timeout=10):
        """The exit code once the program has ended, or None on timeout."""
        try:
            self.exit_code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        self.desktop.forget(self.proc)
        return self.exit_code

    def stop(self):
        if self.proc.poll() is None:
            self.exit_code = self.desktop.stop(self.proc)
        self.desktop.forget(self.proc)

    def wait_idle(self, timeout=120):
        """Waits until the program has used no processor time for a while:
        every event queued before has then been handled."""
        def cpu():
            fields = Path(f"/proc/{self.pid}/stat").read_text().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])

        deadline = time.monotonic() + timeout
        last, quiet = None, 0
        while time.monotonic() < deadline:
            now = cpu()
            quiet = quiet + 1 if now == last else 0
            if quiet >= 3:
                return True
            last = now
            time.sleep(0.2)
        return False

    def rss_kb(self):
        for line in Path(f"/proc/{self.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        raise AssertionError("no VmRSS")

    # --- windows --------------------------------------------------------------

    def windows(self, title=None):
        """The program's shown windows that the window manager handles,
        oldest first; only those titled title if given."""
        out = []
        for wid in _all_windows(self.desktop):
            pid = _property(self.desktop, wid, "_NET_WM_PID")
            if pid is None or not len(pid) or int(pid[0]) != self.pid:
                continue
            window = Window(self.desktop, wid, self)
            if not window.viewable() or not window.managed:
                continue
            if title is not None and window.title != title:
                continue
            out.append(window)
        out.sort(key=lambda w: w.wid)
        return out

    def describe_windows(self):
        return [f"{w.type} {w.title!r}" for w in self.windows()] or ["none"]

    def window_count(self, title=None):
        return len(self.windows(title))

    def wait_count(self, title, count, timeout=10):
        return bool(poll(lambda: self.window_count(title) == count, timeout))

    def _main_window(self):
        for window in self.windows(MAIN_TITLE):
            if window.type == "normal" and window.transient_for is None:
                return window
        return None

    def wait_main(self, timeout=20):
        self.main = poll(self._main_window, timeout)
        assert self.main, (
            f"expected the main window of process {self.pid} within {timeout}s; it shows "
            f"{self.describe_windows()}; running: {self.running()}\n{self.stderr()}"
        )
        return self.main

    def wait_window(self, title, timeout=10, exclude=()):
        """A shown window titled title other than the main window and those
        in exclude; waits for it."""
        skip = {w.wid for w in exclude} | ({self.main.wid} if self.main else set())

        def attempt():
            for window in self.windows(title):
                if window.wid not in skip:
                    return window
            return None

        found = poll(attempt, timeout)
        assert found, f"expected a window titled {title!r}; the program shows {self.describe_windows()}"
        return found

    def error_boxes(self):
        return [w for w in self.windows(MAIN_TITLE)
                if w.type == "dialog" and (self.main is None or w != self.main)]

    # --- session bus ------------------------------------------------------------

    def bus_call(self, method, *args, interface="org.pipscast.Pipscast"):
        answer = self.desktop.run(
            ["gdbus", "call", "--session", "--timeout", "10", "--dest", self.bus_name,
             "--object-path", "/", "--method", f"{interface}.{method}", *args],
            timeout=15,
        )
        return (answer.stdout + answer.stderr).strip()

    def restore_call(self, *args):
        return self.bus_call("Restore", *args)

    # --- accessibility -----------------------------------------------------------

    def tree(self, window=None):
        reply = _agent(self.desktop).request(op="tree", pid=self.pid, window=window)
        if not reply["ok"]:
            return []
        return [Accessible(self, fields) for fields in reply["objects"]]

    def find_all(self, role=None, name=None, window=None, showing=True):
        return _select(self.tree(window), role, name, showing)

    def find(self, role, name, window=None, timeout=10, showing=True):
        seen = []

        def attempt():
            nodes = self.tree(window)
            seen[:] = nodes
            found = _select(nodes, role, name, showing)
            return found[0] if found else None

        found = poll(attempt, timeout, interval=0.2)
        where = f"window {window!r}" if window else f"process {self.pid}"
        assert found, _not_found(role, name, where, seen)
        return found


def kill_signal(app, sig=signal.SIGTERM):
    """Sends sig to the program alone (not to what it started)."""
    os.kill(app.pid, sig)

"""Reads a program's accessibility tree over AT-SPI for the end-to-end driver.

libatspi binds itself to the first accessibility bus it finds and keeps that
connection for the life of the process, while every test module has a
desktop, and so a bus, of its own. The driver therefore runs this script as a
child of each desktop, in that desktop's environment, and talks to it over
its standard input and output: one JSON request a line, one JSON answer a
line.

Requests (every one names the program by "pid"):
  {"op": "tree", "pid": P, "window": TITLE or null}
      every object of the program, depth-first, or only those of its
      top-level windows named TITLE; each object is a dictionary with
      "path" (child indexes from the application), "depth", "role", "name",
      "description", "text", "extents" ([x, y, w, h] on the screen),
      "states", "actions" and "value"
  {"op": "action", "pid": P, "path": [...], "action": NAME}
  {"op": "focus", "pid": P, "path": [...]}
  {"op": "set_value", "pid": P, "path": [...], "value": V}
  {"op": "listen", "pid": P, "events": [KIND, ...]}
      starts keeping the program's events of those kinds, such as
      "object:property-change:accessible-name"
  {"op": "heard", "pid": P}
      the events kept since the last "heard", each with "type", "name" (of
      its source) and "detail" (the new name, for a name change)
Answers: {"ok": true, ...} or {"ok": false, "error": TEXT}.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# A program that hangs must fail a request, not hold the agent forever.
Atspi.set_timeout(5000, 15000)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            # What libatspi remembers from an earlier request may be stale.
            try:
                app.clear_cache()
            except Exception:
                pass
            return app
    raise LookupError(f"process {pid} is not on the accessibility bus")


def text_of(node):
    try:
        if "Text" in node.get_interfaces():
            return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except Exception:
        pass
    return ""


def value_of(node):
    try:
        if "Value" in node.get_interfaces():
            return Atspi.Value.get_current_value(node)
    except Exception:
        pass
    return None


def actions_of(node):
    try:
        if "Action" in node.get_interfaces():
            return [
                Atspi.Action.get_action_name(node, i)
                for i in range(Atspi.Action.get_n_actions(node))
            ]
    except Exception:
        pass
    return []


def extents_of(node):
    try:
        box = node.get_extents(Atspi.CoordType.SCREEN)
        return [box.x, box.y, box.width, box.height]
    except Exception:
        return None


def describe(node, path):
    return {
        "path": path,
        "depth": len(path),
        "role": node.get_role_name() or "",
        "name": node.get_name() or "",
        "description": node.get_description() or "",
        "text": text_of(node),
        "extents": extents_of(node),
        "states": sorted(s.value_nick for s in node.get_state_set().get_states()),
        "actions": actions_of(node),
        "value": value_of(node),
    }


def walk(node, path, out):
    out.append(describe(node, path))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, path + [i], out)


def tree(pid, window):
    app = application(pid)
    out = []
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is None:
            continue
        if window is not None and (child.get_name() or "") != window:
            continue
        walk(child, [i], out)
    return {"objects": out}


def node_at(pid, path):
    node = application(pid)
    for index in path:
        node = node.get_child_at_index(index)
        if node is None:
            raise LookupError(f"no object at {path}")
    return node


def action(pid, path, name):
    node = node_at(pid, path)
    names = actions_of(node)
    if name not in names:
        raise LookupError(f"no action {name!r}; the object offers {names}")
    return {"done": bool(Atspi.Action.do_action(node, names.index(name)))}


def focus(pid, path):
    return {"done": bool(Atspi.Component.grab_focus(node_at(pid, path)))}


def set_value(pid, path, value):
    return {"done": bool(Atspi.Value.set_current_value(node_at(pid, path), float(value)))}


_heard = []
_listener = None


def _keep(event):
    try:
        pid = event.source.get_process_id()
        name = event.source.get_name()
    except Exception:
        pid, name = 0, ""
    detail = event.any_data if isinstance(event.any_data, str) else ""
    _heard.append({"pid": pid, "type": event.type, "name": name, "detail": detail})


def listen(kinds):
    global _listener
    if _listener is None:
        _listener = Atspi.EventListener.new(_keep)
    for kind in kinds:
        _listener.register(kind)
    return {}


def heard(pid):
    # The events wait in the main context until it runs.
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass
    events = [e for e in _heard if e["pid"] == pid]
    _heard.clear()
    return {"events": events}


def answer(request):
    op = request.get("op")
    pid = int(request.get("pid", 0))
    if op == "tree":
        return tree(pid, request.get("window"))
    if op == "action":
        return action(pid, request["path"], request["action"])
    if op == "focus":
        return focus(pid, request["path"])
    if op == "set_value":
        return set_value(pid, request["path"], request["value"])
    if op == "listen":
        return listen(request["events"])
    if op == "heard":
        return heard(pid)
    raise ValueError(f"unknown request {op!r}")


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            reply = {"ok": True, **answer(json.loads(line))}
        except Exception as error:  # every failure goes back to the driver
            reply = {"ok": False, "error": f"{type(error).__name__}: {error}"}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()

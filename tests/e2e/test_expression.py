"""The Roll Expression window on a real desktop: Ctrl+R from the main window,
an expression typed and rolled with Enter, the roll on the clipboard with
Ctrl+C, and the same roll read out by its list and kept by the history."""

import re

import pytest

from driver import _agent, clipboard, keys, poll

pytestmark = pytest.mark.desktop(sound=True)

# Four d6 keep the highest three, plus 2: one value in brackets.
LINE = re.compile(r"4d6kh3\+2: (\[?[1-6]\]?), (\[?[1-6]\]?), (\[?[1-6]\]?), (\[?[1-6]\]?) = (\d+)")


def test_ctrl_r_typing_enter_and_the_clipboard(app):
    app.main.key("ctrl+r")
    window = app.wait_window("Roll Expression")
    # The keyboard is in the field: the expression is typed straight in.
    poll(lambda: window.focused() is not None and window.focused().name == "Expression", 10)
    keys(app.desktop, "4", "d", "6", "k", "h", "3", "plus", "2", "Return")
    keys(app.desktop, "ctrl+c")

    copied = poll(lambda: LINE.fullmatch(clipboard(app.desktop)), 10)
    assert copied, f"expected a roll line of 4d6kh3+2, the clipboard holds {clipboard(app.desktop)!r}"
    values = copied.groups()[:4]
    dropped = [v for v in values if v.startswith("[")]
    kept = sorted(int(v) for v in values if not v.startswith("["))
    assert len(dropped) == 1, f"one die dropped in {copied.group(0)!r}"
    assert int(dropped[0].strip("[]")) <= kept[0], f"the lowest dropped in {copied.group(0)!r}"
    assert int(copied.group(5)) == sum(kept) + 2

    # The list reads the roll with the dropped die "left out", newest first.
    spoken = window.find("list item", re.compile(r"4d6kh3\+2: .*left out.*, total \d+"))
    assert spoken.name.endswith(f"total {copied.group(5)}")

    # The run's history shows the same roll, read as the list reads it.
    app.main.key("ctrl+h")
    history = app.wait_window("Roll History")
    history.find("table cell", spoken.name)


KEY_NAMES = {"+": "plus", "-": "minus", ">": "greater", "=": "equal", "!": "exclam"}


def type_text(app, text):
    keys(app.desktop, *(KEY_NAMES.get(c, c) for c in text))


def focused_field(window):
    # By the field's own state: the list's current item also reports
    # "focused" while the list has not the keyboard.
    fields = window.find_all(role="text", name="Expression")
    return next((f for f in fields if "focused" in f.states), None)


def open_window(app):
    app.main.key("ctrl+r")
    window = app.wait_window("Roll Expression")
    assert poll(lambda: focused_field(window), 10), "the keyboard is not in the field"
    return window


def test_enter_rolls_exactly_what_was_typed(app):
    window = open_window(app)
    for text in ("1d20-2", "d20+5", "2d6-1d4"):
        keys(app.desktop, "ctrl+a")
        type_text(app, text)
        keys(app.desktop, "Return")
        window.find("list item", re.compile(re.escape(text) + r": .*"))
    for typed in ("1d20", "d20", "2d6"):
        keys(app.desktop, "ctrl+a")
        type_text(app, typed)
        # The field holds what was typed and nothing more, as read aloud.
        def texts():
            return {n.text for n in window.find_all(name="Expression") if n.text}

        poll(lambda: texts() == {typed}, 5)
        assert texts() == {typed}, f"the field reads {texts()!r} after typing {typed!r}"
        keys(app.desktop, "Return")
        window.find("list item", re.compile(re.escape(typed) + r": .*, total -?\d+"))


def test_a_screen_reader_hears_what_is_wrong(app):
    agent = _agent(app.desktop)
    assert agent.request(op="listen", pid=app.pid,
                         events=["object:property-change:accessible-name"])["ok"]
    window = open_window(app)
    agent.request(op="heard", pid=app.pid)

    type_text(app, "4d6kh7")
    words = "Character 6: keeps 7 of 4 dice"
    window.find("label", words)
    roll = window.find("push button", re.compile(r"&?Roll"))
    assert roll.description == "Off: " + words
    assert "enabled" not in roll.states

    def announced():
        events = agent.request(op="heard", pid=app.pid)["events"]
        return any(e["detail"] == words or e["name"] == words for e in events)

    assert poll(announced, 10), "no name change of the error line was heard"


def test_repeats_give_an_entry_each(app):
    window = open_window(app)
    type_text(app, "6x4d6kh3")
    keys(app.desktop, "Return")
    # Six rolls of 4d6kh3, each its own entry in the list, read aloud with
    # the one die left out, and six rows in the run's history.
    pattern = re.compile(r"6x4d6kh3: (\d( left out)?, ){4}total \d+")

    def entries():
        return [item for item in window.find_all(role="list item")
                if pattern.fullmatch(item.name or "") and item.name.count("left out") == 1]

    assert poll(lambda: len(entries()) == 6, 10), f"{len(entries())} entries for 6x4d6kh3"
    app.main.key("ctrl+h")
    history = app.wait_window("Roll History")
    names = {item.name for item in entries()}
    cells = [cell for cell in history.find_all(role="table cell")
             if (cell.name or "").startswith("6x4d6kh3: ")]
    assert len(cells) == 6, f"{len(cells)} history rows for 6x4d6kh3"
    assert {cell.name for cell in cells} <= names

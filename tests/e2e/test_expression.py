"""The Roll Expression window on a real desktop: Ctrl+R from the main window,
an expression typed and rolled with Enter, the roll on the clipboard with
Ctrl+C, and the same roll read out by its list and kept by the history."""

import re

import pytest

from driver import clipboard, keys, poll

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

"""Copying a roll and reading the windows with a screen reader's eyes, on a
real X server with an accessibility bus: Ctrl+C in a results window puts
the roll's line on the clipboard, read back by another program, after the
first roll and after each Roll again, and the line agrees with the faces
and the total the window shows; a right click anywhere in the window brings
up its menu; the accessibility tree names the main window's controls and
groups, every face of a 3-die roll, the total, and the About and closing
windows' texts."""

import re
import time

import pytest

from driver import clipboard, keys, poll, screen_windows, screenshot, set_clipboard

pytestmark = pytest.mark.desktop(sound=True)

WHITE = (255, 255, 255)
TITLE = "Rolling 3xd20+2"
FACE = re.compile(r"die (\d) of 3: (\d+)(, left out)?")


def popups(desktop):
    return len(screen_windows(desktop))


def focused_name(window):
    found = window.focused()
    return found.name if found else None


# --- the main window -------------------------------------------------------------


@pytest.fixture(scope="module")
def two_dice(app):
    """Count 2 enables the ignoring selector, so that every control is there
    to be named; the keyboard starts on the count."""
    app.main.key("Up")
    app.main.find("text", "Ignoring")
    return app.main


def test_boxes_read_as_their_labels_show(two_dice):
    names = [n.name for n in two_dice.find_all("spin button")]
    assert names == ["Number to roll", "Adjust total by"]
    labels = [n.name for n in two_dice.find_all("label")]
    assert labels == ["Number to roll:", "Adjust total by:", "Ignoring:"]


def test_selector_reads_as_ignoring_with_its_entry(two_dice):
    selector = two_dice.find("combo box", "Ignoring")
    assert selector.name == "Ignoring", "named by its label, not by its entry"
    field = two_dice.find("text", "Ignoring")
    assert field.text == "none", "its text field holds the entry"


def test_buttons_read_as_they_show_with_their_hints(two_dice):
    dice = [f"{n.name}:{n.description}" for n in two_dice.find_all("radio button")]
    assert dice == ["d4:4 sided dice", "d6:6 sided dice", "d8:8 sided dice",
                    "d10:10 sided dice", "d12:12 sided dice", "d20:20 sided dice",
                    "d100:percentile dice"]
    buttons = [f"{n.name}:{n.description}" for n in two_dice.find_all("push button")]
    assert buttons == ["Roll d6:Roll 6 sided dice", "Exit:Exit Pipscast"]


def test_every_focusable_control_has_a_name(two_dice):
    unnamed = [n.role for n in two_dice.find_all() if "focusable" in n.states and not n.name]
    assert unnamed == []


def test_no_unnamed_group_between_window_and_controls(two_dice):
    nodes = two_dice.find_all()
    window = [n for n in nodes if n.depth == 1]
    assert [(n.role, n.name) for n in window] == [("frame", "Pipscast")]
    containers = [(n.role, n.name) for n in nodes if n.depth > 1
                  and n.role in ("filler", "frame", "panel")]
    assert containers == [("panel", "Roll set-up"), ("panel", "Dice"),
                          ("panel", "Count, adjustment and ignoring")]
    blanks = [n.name for n in nodes if n.name != n.name.strip()]
    assert blanks == [], "no name starts or ends with blanks"


def test_names_along_the_tab_order(app, two_dice):
    stops = []
    for _ in range(5):
        two_dice.key("Tab")
        time.sleep(0.3)
        stops.append(focused_name(two_dice))
    assert stops == ["Adjust total by", "Exit", "Roll d6", "Ignoring", "Number to roll"]


# --- a 3-die roll -----------------------------------------------------------------


@pytest.fixture(scope="module")
def results(app, desktop, two_dice):
    """d20 (a die button takes no focus, so the count keeps the keyboard), 3
    dice, +2, leaving out the highest and the lowest roll."""
    main = app.main
    main.find("radio button", "d20").click()
    main.key("Up", "Up", "Tab", "Up", "Up", "shift+Tab", "shift+Tab", "Down", "Down", "Down",
             "Return")
    return app.wait_window(TITLE)


class Roll:
    """A results window as the accessibility tree and the screen show it."""

    def __init__(self, window):
        faces = [n for n in window.find_all("image") if FACE.fullmatch(n.name)]
        self.names = [n.name for n in faces]
        self.boxes = [n.extents for n in faces]
        matches = [FACE.fullmatch(n) for n in self.names]
        self.values = [int(m.group(2)) for m in matches]
        self.out = [bool(m.group(3)) for m in matches]
        self.order_ok = [int(m.group(1)) for m in matches] == [1, 2, 3]
        total = [n for n in window.find_all("label") if n.name.startswith("total ")]
        self.total_name = total[0].name if total else None
        self.total_box = total[0].extents if total else None
        self.description = window.accessible().description
        labels = [n.name for n in window.find_all("label")]
        self.ignore_label = labels[1] if len(labels) > 1 else None

    def complete(self):
        return len(self.names) == 3 and self.order_ok

    def line(self):
        values = ", ".join(f"[{v}]" if out else str(v) for v, out in zip(self.values, self.out))
        return f"{TITLE} ignoring highest + lowest roll: {values} = {self.total_name[6:]}"


def read_roll(window):
    return poll(lambda: (lambda r: r if r.complete() else None)(Roll(window)), 10)


TOTALS_SEEN = []


def check_faces(desktop, roll, label):
    """The names against the rules and against the screen: the lowest and
    the highest value (the first of each) are left out, the total is the
    kept value plus 2, a kept face carries white figures and a left-out one
    none, and two faces look alike exactly when they carry the same value
    the same way."""
    low = min(range(3), key=lambda i: (roll.values[i], i))
    high = max(range(3), key=lambda i: (roll.values[i], -i))
    out = [i in (low, high) for i in range(3)]
    assert roll.out == out, f"{label}: the faces named left out are the lowest and the highest"
    kept = sum(v for v, o in zip(roll.values, out) if not o)
    assert roll.total_name == f"total {kept + 2}", f"{label}: the total's name"
    assert roll.ignore_label == "highest + lowest roll", f"{label}: the ignoring label"

    shot = screenshot(desktop)
    crops = [shot.crop(box) for box in roll.boxes]
    for i, crop in enumerate(crops):
        assert (WHITE in crop.colours()) == (not roll.out[i]), (
            f"{label}: face {i + 1} shows white figures exactly when it counts")
    for i in range(3):
        for j in range(i + 1, 3):
            same = crops[i].differences(crops[j]) == 0
            alike = (roll.values[i], roll.out[i]) == (roll.values[j], roll.out[j])
            assert same == alike, f"{label}: faces {i + 1} and {j + 1} look alike as named"
    TOTALS_SEEN.append((roll.total_name, shot.crop(roll.total_box)))


def copy_and_check(app, window, roll, label):
    set_clipboard(app.desktop, "not copied yet")
    window.key("ctrl+c")
    assert poll(lambda: clipboard(app.desktop) != "not copied yet", 5), f"{label}: Ctrl+C copies"
    line = clipboard(app.desktop)
    assert line == roll.line(), f"{label}: Ctrl+C copies the roll as the faces and total name it"
    assert roll.description == line, f"{label}: the window's description is the same line"


def test_first_roll(app, desktop, results):
    roll = read_roll(results)
    assert roll, "three faces named die 1 to 3 of 3"
    check_faces(desktop, roll, "first roll")
    copy_and_check(app, results, roll, "first roll")
    assert focused_name(results) == "Close", "after Ctrl+C the keyboard is still on Close"


def test_roll_again_from_the_keyboard(app, desktop, results):
    """Tab from Close to Roll again, Enter: each new roll is what the names,
    the screen and the clipboard then show."""
    previous = Roll(results).description
    changed = False
    for round_ in (1, 2, 3):
        results.key("Tab", "Return") if round_ == 1 else results.key("Return")
        # The new roll is there once the description changes; a roll that
        # came out the same again leaves it as it was.
        poll(lambda: Roll(results).description != previous, 3)
        roll = read_roll(results)
        assert roll, f"Roll again {round_}: three named faces"
        changed = changed or roll.description != previous
        previous = roll.description
        check_faces(desktop, roll, f"Roll again {round_}")
        copy_and_check(app, results, roll, f"Roll again {round_}")
    assert changed, "Roll again changed the roll at least once in three"
    assert focused_name(results) == "Roll again", "after Ctrl+C the keyboard stays on Roll again"


def test_totals_look_alike_exactly_when_named_alike():
    for i, (name_i, shot_i) in enumerate(TOTALS_SEEN):
        for name_j, shot_j in TOTALS_SEEN[i + 1:]:
            same = shot_i.differences(shot_j) == 0
            assert same == (name_i == name_j), f"totals {name_i} and {name_j}"


@pytest.mark.parametrize("place, x, y", [
    ("face", 53, 60), ("total", 40, 205), ("Roll again", 148, 208), ("Close", 236, 208),
    ("group box", 300, 120), ("ignoring label", 100, 160),
])
def test_right_click_anywhere_brings_up_the_menu(app, desktop, results, place, x, y):
    before = Roll(results).description
    quiet = popups(desktop)
    menu = results.menu_height(246)
    results.activate()
    results.click(x, menu + y, button=3)
    assert poll(lambda: popups(desktop) > quiet, 5), f"a right click on the {place}"
    keys(desktop, "Escape")
    assert poll(lambda: popups(desktop) <= quiet, 5)
    assert Roll(results).description == before, "the menu changed nothing of the roll"


def test_ctrl_f_opens_no_menu_in_the_results_window(app, desktop, results):
    quiet = popups(desktop)
    results.key("ctrl+f")
    time.sleep(0.5)
    assert popups(desktop) == quiet


# --- About and the closing window --------------------------------------------------


def dialog_texts(app, roles):
    nodes = app.tree("Pipscast")
    inside, out = False, []
    for n in nodes:
        if n.depth == 1:
            inside = n.role == "dialog"
            continue
        if inside and "showing" in n.states and n.role in roles:
            out.append(f"{n.role}:{n.name}")
    return out


def test_about_reads_as_it_shows(app, desktop):
    quiet = popups(desktop)
    app.main.activate()
    app.main.find("menu item", "File").click()
    assert poll(lambda: popups(desktop) > quiet, 5)
    keys(desktop, "Up", "Return")
    about = poll(lambda: [w for w in app.windows("Pipscast") if w.type == "dialog"], 10)
    assert about, "About opens its window"
    texts = poll(lambda: sorted(dialog_texts(app, ("label", "push button", "image"))), 10)
    assert texts == ["image:Pipscast", "label:The Random Dice Roll Generator",
                     "label:Version 1.00", "label:www.pipscast.example", "push button:OK"]
    about[0].key("Return")
    assert about[0].wait_gone()


def test_closing_window_reads_as_it_shows(app):
    app.main.close()
    # The one window titled Pipscast besides the main window.
    closing = [app.wait_window("Pipscast")]
    texts = poll(lambda: dialog_texts(app, ("label", "push button")), 10)
    # The first line's trailing blank, which spaces it from the second, is
    # not spoken.
    assert texts == ["label:If you found this program useful, why not",
                     "label:try some of the other Orvane products", "label:which can be found at:",
                     "label:https://www.pipscast.example/", "push button:Exit"]
    closing[0].key("Return")
    assert app.wait_exit(10) is not None, "the program ends"

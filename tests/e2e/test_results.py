"""The results window on a real desktop: Roll for several set-ups, the
window's title, place and die faces on the screen, Close, Close All over 50
windows, 1,000 Roll agains without memory growth, and Exit from its menu."""

import re
from dataclasses import dataclass, field

import pytest

import layout
from driver import Rect, keys, screenshot

pytestmark = pytest.mark.desktop(sound=True)

GREEN_FIGURES = (0, 128, 0)
WHITE = (255, 255, 255)
ROLL = re.compile(r"Roll d\d+")


def set_up(app, sides, count, adjust=0, ignoring=0):
    """Sets the main window up with the mouse and the arrow keys: the die,
    the count, the adjustment and the ignoring entry. The results windows
    open over the main window, so it comes to the front first."""
    main = app.main
    main.activate()
    main.find("radio button", f"d{sides}").click()
    # Spin boxes take the click in their text field, left of the arrows.
    main.find("spin button", "Number to roll").click(fx=0.25)
    if count > 1:
        keys(app.desktop, "Up", repeat=count - 1)
    if adjust > 0:
        main.find("spin button", "Adjust total by").click(fx=0.25)
        keys(app.desktop, "Up", repeat=adjust)
    if ignoring > 0:
        main.find("text", "Ignoring").click(fx=0.25)
        keys(app.desktop, "Down", repeat=ignoring)


def roll_window(app, title):
    """Rolls with the main window's set-up; the new results window."""
    known = app.windows(title)
    app.main.activate()
    app.main.find("push button", ROLL).click()
    return app.wait_window(title, exclude=known)


def open_file_menu(window):
    window.activate()
    window.find("menu item", "File").click()


@dataclass
class Faces:
    """What the screen shows of a results window's faces."""

    background: tuple
    # (face index, its green, its corner) of the first and the last face
    ends: list = field(default_factory=list)
    kept: int = 0  # faces carrying white figures
    faults: list = field(default_factory=list)


def read_faces(desktop, window, count):
    """The first and last face show their shape's green and the background
    at their corners; every face shows background, green and white only
    (white figures on a kept face), and a left-out face shows the
    background through its green cell."""
    shot = screenshot(desktop)
    client = window.client_geometry()
    menu = client.h - layout.RESULTS_BODY_HEIGHT
    x, y = layout.face_origin(client, menu, 0)
    # Between the first two faces: what the window shows behind the faces.
    faces = Faces(background=shot.pixel(x + 32, y + 15))
    for i in (0, count - 1):
        x, y = layout.face_origin(client, menu, i)
        faces.ends.append((i, shot.pixel(x + 15, y + 5), shot.pixel(x, y)))
    size = layout.FACE_SIZE
    for i in range(count):
        x, y = layout.face_origin(client, menu, i)
        colours = shot.colours(Rect(x, y, size, size))
        if WHITE in colours:
            faces.kept += 1
            if len(colours) != 3:
                faces.faults.append(f"face {i}: {len(colours)} colours, white figures")
        else:
            if len(colours) != 2:
                faces.faults.append(f"face {i}: {len(colours)} colours, no white")
            if faces.background not in shot.colours(Rect(x + 10, y + 17, 10, 8)):
                faces.faults.append(f"face {i}: no background inside the cell")
    return faces, shot


def assert_faces(faces, green, kept, label):
    for i, face_green, corner in faces.ends:
        assert face_green == green, f"{label}: face {i} green"
        assert corner == faces.background, f"{label}: face {i} corner shows the background"
    assert faces.kept == kept, f"{label}: faces with white figures"
    assert faces.faults == [], f"{label}: faces of background, green and white only"


# --- several set-ups ----------------------------------------------------------

SETUPS = [
    # sides, count, adjust, ignoring, title, green of the shape, faces kept
    (6, 1, 0, 0, "Rolling d6", (0, 128, 0), 1),
    (20, 3, 5, 1, "Rolling 3xd20+5", (0, 153, 0), 2),
    (4, 2, 0, 0, "Rolling 2xd4", (0, 153, 0), 2),
    (6, 11, 3, 2, "Rolling 11xd6+3", (0, 128, 0), 10),
    (100, 30, 0, 3, "Rolling 30xd100", (0, 153, 0), 28),
]


@pytest.mark.parametrize(
    "sides, count, adjust, ignoring, title, green, kept", SETUPS, ids=[s[4] for s in SETUPS]
)
def test_roll_shows_the_faces(app, desktop, sides, count, adjust, ignoring, title, green, kept):
    set_up(app, sides, count, adjust, ignoring)
    window = roll_window(app, title)
    assert window.wait_frame_at(*layout.RESULTS_FRAME_POS) == layout.RESULTS_FRAME_POS
    client = window.client_geometry()
    assert client.w == layout.RESULTS_WIDTH
    menu = window.menu_height(layout.RESULTS_BODY_HEIGHT)
    assert menu > 0, "a menu bar above the body"
    if title == "Rolling d6":
        actions = window.allowed_actions()
        assert "MINIMIZE" in actions, "minimise offered"
        assert not [a for a in actions if a.startswith(("MAXIMIZE", "RESIZE"))], (
            "no maximise, no resizing"
        )
    app.wait_idle()
    faces, shot = read_faces(desktop, window, count)
    assert_faces(faces, green, kept, title)
    total = Rect(*layout.results_total_box(client, menu))
    assert shot.find_colour(total, GREEN_FIGURES, fuzz=0.03), f"{title}: total shown in green"


# --- closing ----------------------------------------------------------------


def test_close_and_title_bar_close(app):
    set_up(app, 8, 1)
    window = roll_window(app, "Rolling d8")
    window.find("push button", "Close").click()
    assert window.wait_gone(), "Close closes the window"
    window = roll_window(app, "Rolling d8")
    window.close()
    assert window.wait_gone(), "the window closed from its title bar is gone"


# --- 50 windows and Close All -------------------------------------------------


def test_close_all_over_fifty_windows(app):
    # A window of another set-up, opened earlier.
    set_up(app, 20, 3, 5, 1)
    roll_window(app, "Rolling 3xd20+5")
    set_up(app, 12, 1)
    roll = app.main.find("push button", ROLL)
    for _ in range(50):
        # Each new window opens over the main window's Roll button.
        app.main.activate()
        roll.click()
    app.wait_count("Rolling d12", 50, 30)
    assert app.window_count("Rolling d12") == 50
    last = app.windows("Rolling d12")[-1]
    assert last.wait_frame_at(*layout.RESULTS_FRAME_POS) == layout.RESULTS_FRAME_POS, (
        "every window opens at the same place"
    )
    open_file_menu(last)
    keys(app.desktop, "Down", "Down", "Return")
    assert app.wait_count("Rolling d12", 0, 20), "Close All removes all 50"
    assert app.wait_count("Rolling 3xd20+5", 0, 5), "Close All removes the earlier windows too"
    assert app.main.viewable(), "the main window stays"


# --- Roll again 1,000 times ----------------------------------------------------


@pytest.fixture(scope="module")
def rolled_again(app, desktop):
    """A 30-die window after 1,000 Roll agains: it, and the memory the
    program used after 100 and after 1,000."""
    set_up(app, 100, 30, 0, 3)
    window = roll_window(app, "Rolling 30xd100")
    window.key("Tab")  # to Roll again
    app.wait_idle()
    client = window.client_geometry()
    x, y = layout.face_origin(client, window.menu_height(layout.RESULTS_BODY_HEIGHT), 0)
    area = Rect(x, y, 345, 100)
    before = screenshot(desktop, area)
    keys(desktop, "space")
    app.wait_idle()
    changed = screenshot(desktop, area).differences(before)
    keys(desktop, "space", repeat=99, delay_ms=5)
    app.wait_idle()
    rss100 = app.rss_kb()
    keys(desktop, "space", repeat=900, delay_ms=5)
    app.wait_idle()
    rss1000 = app.rss_kb()
    print(f"VmRSS after 100 rolls: {rss100} kB, after 1,000: {rss1000} kB")
    return window, changed, rss100, rss1000


def test_roll_again_draws_new_faces(rolled_again):
    _, changed, _, _ = rolled_again
    assert changed > 0, "Roll again draws new faces"


def test_no_memory_growth_over_roll_again(rolled_again):
    _, _, rss100, rss1000 = rolled_again
    # A face left behind costs some 10 kB: 900 rolls of 30 would show as
    # hundreds of megabytes.
    assert rss1000 - rss100 < 4096, f"VmRSS grew from {rss100} kB to {rss1000} kB"


def test_after_a_thousand_rolls(app, desktop, rolled_again):
    window, _, _, _ = rolled_again
    assert window.title == "Rolling 30xd100", "the title stays"
    assert app.window_count("Rolling 30xd100") == 1, "still one window"
    faces, _ = read_faces(desktop, window, 30)
    assert_faces(faces, (0, 153, 0), 28, "after 1,000 rolls")


# --- Exit from a results window -----------------------------------------------


def test_exit_from_a_results_window(app, rolled_again):
    # File, Exit ends the program the way the main window's Exit does:
    # through the closing window.
    window, _, _, _ = rolled_again
    open_file_menu(window)
    keys(app.desktop, "Down", "Down", "Down", "Return")
    closing = app.wait_window("Pipscast")
    assert closing.viewable(), "File, Exit shows the closing window"
    closing.key("space")
    assert app.wait_exit(10) == 0, "the program ends, with exit code 0"

"""Sizes and places of the program's windows that more than one test needs,
in pixels at 96 dpi. Positions inside a window are client coordinates below
its menu bar: add Window.menu_height(...) of the window to get client ones."""

# The main window: a menu bar above the set-up area of this height, this wide.
MAIN_BODY_HEIGHT = 304
MAIN_WIDTH = 242
MAIN_FRAME_POS = (43, 63)

# A results window: a menu bar above a body of this height, this wide.
RESULTS_BODY_HEIGHT = 246
RESULTS_WIDTH = 369
RESULTS_FRAME_POS = (39, 117)

# The About window.
ABOUT_FRAME_POS = (253, 106)
ABOUT_CLIENT_SIZE = (400, 239)

# The closing window, frame included.
CLOSING_FRAME = (7, 153, 331, 208)

# A results window's die faces: 30 x 30 pictures, ten a row, 35 apart.
FACE_SIZE = 30
FACE_PITCH = 35
FACES_PER_ROW = 10


def face_origin(client, menu_height, index):
    """Screen position of the top-left pixel of face index (from 0) of a
    results window with client area client (a Rect)."""
    return (
        client.x + 8 + 5 + FACE_PITCH * (index % FACES_PER_ROW),
        client.y + menu_height + 8 + 30 + FACE_PITCH * (index // FACES_PER_ROW),
    )


def results_total_box(client, menu_height):
    """Screen box (x, y, w, h) of a results window's Total figures."""
    return (client.x + 16, client.y + menu_height + 199, 51, 26)


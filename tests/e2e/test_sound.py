"""The roll sound on a real sound server: what a PulseAudio null sink plays is
recorded from its monitor and measured (energy and non-silent length, never
absolute times). One roll, two rolls close together, a roll after the end,
"Sounds On" off and on, Exit and the title-bar close while it plays; then a
missing, a random and an empty sound file, each reported once at start-up and
as "No MCI device open." at every roll; a FIFO, a directory, a device, a link
loop and a 200 MB sound in its place, each reported once at start-up without
waiting on it; two copies beside two different sounds, each playing its own,
and the sound server's cache not growing run after run; a start from another
working directory; the sound server going away under the running program,
and no sound server at start-up."""

import os
import shutil
import signal
import struct
import time
from dataclasses import dataclass

import pytest

from desktop import poll, process_running
from driver import App, keys

pytestmark = pytest.mark.desktop(sound=True)

SINK = "pipscast_null"
RATE = 44100
ROLLED = "Rolling d6"
NOT_OPEN = "No MCI device open."


# --- recording and measuring ------------------------------------------------


@dataclass(frozen=True)
class Heard:
    """A recording, trimmed of the silence at both ends: its length in
    seconds from the first to the last sample above 1% of full scale, the
    sum of its squared samples over that span (full scale squared times
    seconds) and its largest sample."""

    length: float
    energy: float
    peak: float

    def __str__(self):
        return f"{self.length:.3f} s, energy {self.energy:.5f}, peak {self.peak:.3f}"


def measure(desktop, path):
    trimmed = desktop.tmp / "trimmed.wav"
    trimmed.unlink(missing_ok=True)
    desktop.run(["sox", path, trimmed, "silence", "1", "0.002", "1%", "reverse",
                 "silence", "1", "0.002", "1%", "reverse"], timeout=30)
    answer = desktop.run(["soxi", "-D", trimmed], timeout=10)
    try:
        length = float(answer.stdout.strip())
    except ValueError:
        length = 0.0
    if length < 0.001:
        return Heard(0.0, 0.0, 0.0)
    rms = peak = 0.0
    # sox writes its statistics to standard error.
    for line in desktop.run(["sox", trimmed, "-n", "stat"], timeout=30).stderr.splitlines():
        words = line.split()
        if line.startswith("RMS") and words[1] == "amplitude:":
            rms = float(words[2])
        elif line.startswith("Maximum amplitude:"):
            peak = float(words[2])
    return Heard(length, rms * rms * length, peak)


class Recorder:
    """Records the null sink's monitor; a low latency makes it really record
    from the moment it starts."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.proc = None
        self.path = None

    def start(self, name):
        self.path = self.desktop.tmp / f"{name}.wav"
        self.proc = self.desktop.spawn(
            ["parecord", f"--device={SINK}.monitor", "--latency-msec=20", "--file-format=wav",
             "--format=s16le", f"--rate={RATE}", "--channels=1", self.path],
            f"parecord-{name}",
        )
        time.sleep(1)

    def stop(self, after=3.0):
        """The recording runs on well past the end of the sound, however
        slowly the program got to play it, before it stops."""
        time.sleep(after)
        self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=10)
            self.desktop.forget(self.proc)
        except Exception:
            self.desktop.stop(self.proc)
        return measure(self.desktop, self.path)


def within(value, reference, low, high):
    return low * reference <= value <= high * reference


def assert_heard(heard, want, label):
    print(f"# {label}: {heard}")
    assert within(heard.energy, want.energy, 0.7, 1.3), (
        f"{label}: the energy of its own sound ({heard.energy} against {want.energy})"
    )
    assert within(heard.length, want.length, 0.8, 1.2), (
        f"{label}: the length of its own sound ({heard.length} s against {want.length} s)"
    )


def assert_silence(heard, label):
    print(f"# {label}: {heard}")
    assert heard.peak < 0.01, f"{label}: silence (peak {heard.peak})"


# --- the program's windows ----------------------------------------------------


def roll(app, timeout=10):
    """Enter rolls from anywhere in the main window. Waits for the new
    results window, which takes the focus, so that the next step starts from
    a known state; False when none appears (an error box may be in the
    way)."""
    before = app.window_count(ROLLED)
    app.main.key("Return")
    return app.wait_count(ROLLED, before + 1, timeout)


def playing(desktop):
    """Whether the sound server is playing a stream or a cached sample."""
    answer = desktop.run(["pactl", "list", "short", "sink-inputs"], timeout=5)
    return answer.returncode == 0 and answer.stdout.strip() != ""


def roll_only(app):
    """Rolls without waiting: an error box comes before the results window."""
    app.main.key("Return")


def toggle_sounds(app):
    app.main.activate()
    app.main.find("menu item", "Options").click()
    app.find("menu item", "Sounds On").click()
    time.sleep(0.3)


def set_sounds(app, on):
    """Options, Sounds On checked (on) or not, whatever it was: each test
    starts from the state it needs."""
    app.main.activate()
    app.main.find("menu item", "Options").click()
    item = app.find("menu item", "Sounds On")
    if ("checked" in item.states) != on:
        item.click()
    else:
        # The menu closes, then the menu bar lets the keyboard go: Enter
        # rolls again.
        keys(app.desktop, "Escape", "Escape")
    time.sleep(0.3)


def box_texts(app):
    """The texts of the program's message boxes, read from the
    accessibility tree that Qt publishes."""
    nodes = app.tree()
    alerts = {n.path[0] for n in nodes if n.depth == 1 and n.role == "alert"}
    return [n.name for n in nodes if n.path and n.path[0] in alerts and n.role == "label"
            and n.name]


def take_error_box(app, timeout=10):
    """Waits for one message box, returns its text and closes it; None when
    no box appears."""
    boxes = poll(app.error_boxes, timeout)
    if not boxes:
        return None
    texts = poll(lambda: box_texts(app), 10) or []
    boxes[0].key("Return")
    boxes[0].wait_gone()
    return "\n".join(texts)


def no_box_after_a_while(app):
    time.sleep(0.5)
    return app.error_boxes()


def exit_button(app):
    return app.main.find("push button", "Exit")


# --- the sound plays ------------------------------------------------------------


@pytest.fixture(scope="module")
def recorder(desktop):
    # A silent stream keeps the null sink running, so that its monitor
    # records from the first moment. Its own low latency keeps the sink from
    # holding seconds of sound ahead, so that a sound stopped early is heard
    # cut short.
    desktop.spawn(["pacat", "--playback", "--raw", "--format=s16le", f"--rate={RATE}",
                   "--channels=2", "--latency-msec=20", f"--device={SINK}", "/dev/zero"], "pacat")
    return Recorder(desktop)


@pytest.fixture(scope="module")
def roll_sound(desktop, pipscast_exe):
    return measure(desktop, pipscast_exe.parent / "diceroll.wav")


def test_the_sound_beside_the_executable(roll_sound):
    print(f"# the sound beside the executable: {roll_sound}")
    assert 0.4 <= roll_sound.length <= 1.0, f"it lasts 0.4 to 1 s ({roll_sound.length})"


def test_no_error_box_with_the_sound_beside_it(app):
    assert app.error_boxes() == [], "no error box with the sound beside the executable"


def test_one_roll(app, recorder, roll_sound):
    recorder.start("one")
    roll(app)
    assert_heard(recorder.stop(), roll_sound, "one roll")


def test_two_rolls_close_together(app, recorder, roll_sound):
    before = app.window_count(ROLLED)
    recorder.start("two")
    roll_only(app)
    time.sleep(0.2)
    roll_only(app)
    assert_heard(recorder.stop(), roll_sound,
                 "two rolls 0.2 s apart: one sound, not two, not restarted")
    assert app.wait_count(ROLLED, before + 2), "both rolls showed their dice"


def test_a_roll_after_the_end(app, recorder, roll_sound):
    # The first roll's sound has long ended: the next plays it again, whole.
    recorder.start("again")
    roll(app)
    assert_heard(recorder.stop(), roll_sound, "a roll after the end")


def test_sounds_on_unchecked_while_it_plays(app, recorder, roll_sound):
    # Unchecking lets the sound under way play on.
    set_sounds(app, True)
    recorder.start("unchecked_while_playing")
    roll(app)
    toggle_sounds(app)
    assert_heard(recorder.stop(), roll_sound, "Sounds On unchecked while it plays")


def test_a_roll_with_sounds_off(app, recorder):
    set_sounds(app, False)
    recorder.start("sounds_off")
    roll(app)
    assert_silence(recorder.stop(), "a roll with Sounds On unchecked")
    assert app.error_boxes() == [], "and no error box"


def test_sounds_on_checked_again(app, recorder, roll_sound):
    set_sounds(app, False)
    toggle_sounds(app)
    recorder.start("sounds_on_again")
    roll(app)
    assert_heard(recorder.stop(), roll_sound, "Sounds On checked again")


def test_title_bar_close_while_it_plays(app, recorder, roll_sound):
    # The title-bar close leaves the sound to play while the closing window
    # is up.
    recorder.start("title_bar_close")
    roll(app)
    time.sleep(0.15)
    app.main.close()
    assert_heard(recorder.stop(), roll_sound, "the title-bar close while it plays")
    app.stop()


def test_exit_while_it_plays(launch, desktop, recorder, roll_sound):
    app = launch()
    app.wait_main()
    # Results windows open over the main window's Exit button: with the main
    # window moved out of their way, a click reaches Exit at once after a
    # roll.
    desktop.run(["xdotool", "windowmove", "--sync", app.main.wid, 700, 500], timeout=10)
    time.sleep(0.3)
    exit_at = exit_button(app)
    recorder.start("exit")
    roll_only(app)
    # Exit goes in once the sound server plays the roll, however long the
    # program took to get there: a fixed pause may end before it starts.
    assert poll(lambda: playing(desktop), 10, interval=0.02), "the roll sound plays"
    exit_at.click()
    heard = recorder.stop()
    print(f"# Exit while it plays: {heard}")
    assert heard.length < roll_sound.length * 0.75, (
        f"Exit while it plays cuts the sound short ({heard.length} s of {roll_sound.length} s)"
    )
    assert heard.length > 0.01, f"something of it was heard before Exit ({heard.length} s)"
    assert app.wait_window("Pipscast"), "Exit shows the closing window"
    app.stop()


# --- a sound that cannot be opened ------------------------------------------------


def big_wave(path):
    """A wave header for 200 MB of sound, the rest of the file left sparse."""
    size = 200 * 1024 * 1024
    fmt = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
    header = (b"RIFF" + struct.pack("<I", size - 8) + b"WAVE" + b"fmt "
              + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", size - 44))
    with open(path, "wb") as out:
        out.write(header)
        out.truncate(size)


def program_with(desktop, exe, name):
    """A copy of the program beside the sound file of that kind (none for
    "missing")."""
    folder = desktop.tmp / name
    folder.mkdir(exist_ok=True)
    copy = folder / "pipscast"
    shutil.copy2(exe, copy)
    sound = folder / "diceroll.wav"
    if name == "random":
        sound.write_bytes(os.urandom(65536))
    elif name == "empty":
        sound.write_bytes(b"")
    elif name == "fifo":
        # Nothing ever writes into it: opening it for reading would wait
        # for ever.
        os.mkfifo(sound)
    elif name == "directory":
        sound.mkdir()
    elif name == "device":
        sound.symlink_to("/dev/zero")
    elif name == "loop":
        sound.symlink_to("diceroll.wav")
    elif name == "big":
        big_wave(sound)
    return copy


@pytest.fixture(scope="module")
def copies(desktop):
    """Starts a copy of the program from another place on the module's
    desktop; every one is stopped with the module at the latest."""
    started = []

    def start(exe, cwd=None):
        app = App(desktop, exe, cwd=cwd)
        started.append(app)
        return app

    yield start
    for app in reversed(started):
        app.stop()


@pytest.mark.parametrize("name, expected", [
    ("missing", "File or data not found."),
    ("random", "File or data corrupt."),
    ("empty", "File or data corrupt."),
], ids=["missing", "random", "empty"])
def test_an_unreadable_sound_is_reported_at_start_and_at_each_roll(
        desktop, pipscast_exe, copies, name, expected):
    app = copies(program_with(desktop, pipscast_exe, name))
    text = take_error_box(app, 20)
    assert text is not None, f"{name} file: an error box at start-up"
    assert text == expected, f"{name} file: the start-up box gives the library's text"
    app.wait_main()
    assert no_box_after_a_while(app) == [], f"{name} file: exactly one box at start-up"
    for round_ in (1, 2):
        roll_only(app)
        assert take_error_box(app) == NOT_OPEN, f"{name} file: roll {round_} reports the closed sound"
        assert app.wait_count(ROLLED, round_), f"{name} file: roll {round_} still shows its dice"
    toggle_sounds(app)
    roll(app)
    assert app.wait_count(ROLLED, 3), f"{name} file: with Sounds On unchecked a roll shows its dice"
    assert no_box_after_a_while(app) == [], f"{name} file: and no box"
    app.stop()


# Files the program must not wait on, or must not read whole: one box at
# start-up with the library's text for them, then the main window. Anything
# that is not a regular file is refused without being opened, with the text
# a directory always got.
@pytest.mark.parametrize("name, expected", [
    ("fifo", "System error."),
    ("directory", "System error."),
    ("device", "System error."),
    ("loop", "System error."),
    ("big", "File or data too large."),
], ids=["fifo", "directory", "device", "loop", "big"])
def test_a_file_not_to_wait_on_is_reported_once(desktop, pipscast_exe, copies, name, expected):
    app = copies(program_with(desktop, pipscast_exe, name))
    text = take_error_box(app, 20)
    assert text is not None, f"{name}: an error box at start-up, without waiting on the file"
    assert text == expected, f"{name}: the start-up box gives the library's text"
    app.wait_main()
    assert no_box_after_a_while(app) == [], f"{name}: exactly one box at start-up"
    app.stop()


# --- two copies, two sounds ---------------------------------------------------------


def copy_beside(desktop, exe, name, sound):
    """A copy of the program in a folder of its own, beside the sound given."""
    folder = desktop.tmp / name
    folder.mkdir(exist_ok=True)
    shutil.copy2(exe, folder / "pipscast")
    shutil.copy2(sound, folder / "diceroll.wav")
    return folder / "pipscast"


@pytest.fixture(scope="module")
def tone(desktop):
    """A second sound, shorter and steadier than the roll: a 0.25 s tone;
    its file, and what it sounds like."""
    path = desktop.tmp / "tone.wav"
    made = desktop.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path,
                        "synth", "0.25", "sine", "440", "vol", "0.5"], timeout=30)
    assert made.returncode == 0, f"sox could not make the tone: {made.stderr}"
    heard = measure(desktop, path)
    print(f"# the tone: {heard}")
    return path, heard


def samples(desktop):
    return desktop.run(["pactl", "list", "samples", "short"], timeout=10).stdout.splitlines()


def pipscast_samples(desktop):
    return [line for line in samples(desktop) if "pipscast-dice-roll-" in line]


@pytest.fixture(scope="module")
def two_copies(desktop, pipscast_exe, copies, tone):
    """The copy beside the roll sound started first, the tone's last."""
    roll_exe = copy_beside(desktop, pipscast_exe, "roll-copy", pipscast_exe.parent / "diceroll.wav")
    tone_exe = copy_beside(desktop, pipscast_exe, "tone-copy", tone[0])
    first = copies(roll_exe)
    first.wait_main()
    last = copies(tone_exe)
    last.wait_main()
    return first, last


def test_the_copy_started_first_plays_its_own_sound(two_copies, recorder, roll_sound):
    first, _ = two_copies
    recorder.start("roll_copy")
    roll(first)
    assert_heard(recorder.stop(), roll_sound, "the copy started first plays its own roll sound")


def test_the_copy_started_last_plays_its_own_sound(two_copies, recorder, tone):
    first, last = two_copies
    recorder.start("tone_copy")
    roll(last)
    assert_heard(recorder.stop(), tone[1], "the copy started last plays its own tone")
    last.stop()
    first.stop()


def test_the_cache_holds_each_sound_once(desktop, pipscast_exe, copies, tone, two_copies):
    # However many copies and runs, fresh copies in new places included; the
    # two copies have each cached their sound at start-up.
    cached = len(samples(desktop))
    assert len(pipscast_samples(desktop)) == 2, (
        f"the cache holds one sample for each of the two sounds: {pipscast_samples(desktop)}"
    )
    roll_exe = desktop.tmp / "roll-copy" / "pipscast"
    tone_exe = desktop.tmp / "tone-copy" / "pipscast"
    for run in (1, 2, 3):
        fresh = copy_beside(desktop, pipscast_exe, f"fresh-{run}", tone[0])
        for exe in (roll_exe, tone_exe, fresh):
            app = copies(exe)
            app.wait_main()
            app.stop()
    assert len(samples(desktop)) == cached, (
        "after three more runs of each the cache has not grown"
    )


# --- another working directory ------------------------------------------------------


@pytest.fixture(scope="module")
def started_elsewhere(desktop, launch):
    # A working directory holding a broken sound of the same name: the
    # program must take the one beside itself.
    folder = desktop.tmp / "elsewhere"
    folder.mkdir()
    (folder / "diceroll.wav").write_bytes(os.urandom(65536))
    app = launch(cwd=folder)
    app.wait_main()
    return app


def test_started_elsewhere_shows_no_box(started_elsewhere):
    assert started_elsewhere.error_boxes() == [], "started elsewhere: no error box"


def test_started_elsewhere_plays_its_own_sound(started_elsewhere, recorder, roll_sound):
    recorder.start("elsewhere")
    roll(started_elsewhere)
    assert_heard(recorder.stop(), roll_sound, "started from another working directory")


# --- the sound server goes away --------------------------------------------------------


def test_the_sound_server_goes_away(desktop, started_elsewhere):
    # The program keeps running on, its rolls silent and unreported.
    app = started_elsewhere
    server = desktop.spawned("pulseaudio")
    assert server is not None, "the sound server this module started"
    desktop.stop(server)
    assert poll(lambda: not process_running(server.pid), 10), "the sound server ended"
    for round_ in (1, 2):
        assert roll(app), f"server gone: roll {round_} still shows its dice"
    assert no_box_after_a_while(app) == [], "server gone: no error box"
    assert app.running(), "server gone: the program runs on"
    app.main.activate()
    exit_button(app).click()
    assert app.wait_window("Pipscast"), "server gone: Exit shows the closing window"
    app.stop()


def test_no_sound_server_at_start(desktop, launch):
    # Reported once, then it runs. Run alone, the module's server is still up.
    server = desktop.spawned("pulseaudio")
    if server is not None:
        desktop.stop(server)
        assert poll(lambda: not process_running(server.pid), 10), "the sound server ended"
    app = launch()
    text = take_error_box(app, 20)
    assert text is not None, "no server: an error box at start-up"
    assert text == "Not available.", "no server: the start-up box gives the library's text"
    app.wait_main()
    app.stop()

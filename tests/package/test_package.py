"""The Debian package, as a packager and a user meet it: its build
dependencies are in the project's one package list; it builds from a clean
copy of the sources, its unit and widget tests passing or skipping without a
display, a session bus or a sound server; lintian finds no error and no
warning; its files lie where they belong (the program and its sound
together in /usr/lib/pipscast, the command a relative link in /usr/games, no
search path in the binary); its software-centre metadata validates and
composes; and the program, taken out of the package into a scratch root and
started through that link, finds its sound, opens its main window and
completes the start-up notification that its desktop entry asks for.

Skips, saying why, when the packaging tools are not installed
(scripts/deps.sh installs them).

Run:  /usr/bin/python3 -m pytest tests/package
It runs on the end-to-end tests' private desktop (tests/e2e/desktop.py).
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import Desktop, poll  # noqa: E402
from driver import RESTORE_OK, App  # noqa: E402

_MISSING = [tool for tool in ("dpkg-buildpackage", "dh", "lintian", "appstreamcli", "readelf",
                              "Xvfb") if shutil.which(tool) is None]
if not os.access("/usr/libexec/appstreamcli-compose", os.X_OK):
    _MISSING.append("appstreamcli compose")
if _MISSING:
    pytest.skip(f"the Debian package: not installed: {' '.join(_MISSING)}; "
                "bash scripts/deps.sh installs them", allow_module_level=True)

# What a build daemon's environment has not.
BUILD_DAEMON_LACKS = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER",
                      "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE", "XAUTHORITY",
                      "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM"}

# The tags that remain; the README says why.
README_TAGS = ["executable-in-usr-lib", "hardening-no-fortify-functions"]


@pytest.fixture(scope="module")
def desktop():
    made = Desktop(sound=True, accessibility=False)
    yield made
    made.close()


# --- build dependencies ---------------------------------------------------------


def build_depends():
    """Every build dependency in debian/control, without versions,
    architectures and profiles; debhelper-compat comes with debhelper."""
    text = (ROOT / "debian" / "control").read_text()
    field = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", text, re.M).group(1)
    names = set()
    for item in field.split(","):
        name = re.split(r"[\[(<|]", item)[0].strip()
        if name:
            names.add("debhelper" if name == "debhelper-compat" else name)
    return names


def test_every_build_dependency_is_listed():
    listed = subprocess.run(["bash", ROOT / "scripts" / "deps.sh", "--list"], check=True,
                            capture_output=True, text=True).stdout.split()
    assert sorted(build_depends() - set(listed)) == [], (
        "every build dependency is in scripts/deps.sh"
    )


# --- building -------------------------------------------------------------------


def fresh_copy(into):
    """A copy of the sources as a fresh clone has them (the files git tracks
    and new ones it does not ignore), so that nothing of a local build leaks
    in and the package's files land outside the working tree."""
    into.mkdir(parents=True)
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode == 0:
        for name in filter(None, listed.stdout.decode().split("\0")):
            source = ROOT / name
            if source.is_file() or source.is_symlink():
                (into / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source, into / name, follow_symlinks=False)
    else:
        shutil.copytree(ROOT, into, dirs_exist_ok=True, symlinks=True,
                        ignore=shutil.ignore_patterns("build", ".git"))


@pytest.fixture(scope="module")
def package(desktop):
    """The package built from a fresh copy: (.deb, .changes)."""
    work = desktop.tmp / "package"
    fresh_copy(work / "pipscast")
    log = desktop.log_path("package-build")
    # Built as a user's plain dpkg-buildpackage builds it, its unit and
    # widget tests included, and in a build daemon's environment: no display,
    # no session bus and no sound server, where those tests that need one
    # skip and say why (the build log lists them).
    env = {name: value for name, value in os.environ.items() if name not in BUILD_DAEMON_LACKS}
    env["DEB_BUILD_OPTIONS"] = f"parallel={os.cpu_count()}"
    with open(log, "wb") as out:
        built = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=work / "pipscast",
                               env=env, stdout=out, stderr=subprocess.STDOUT, timeout=3600)
    tail = "\n".join(log.read_text(errors="replace").splitlines()[-30:])
    assert built.returncode == 0, f"dpkg-buildpackage -us -uc -b builds the package:\n{tail}"
    debs = sorted(work.glob("pipscast_*_*.deb"))
    changes = sorted(work.glob("pipscast_*.changes"))
    assert debs and changes, f"no pipscast_*.deb and .changes in {work}"
    return debs[0], changes[0]


# --- lintian --------------------------------------------------------------------


@pytest.fixture(scope="module")
def lintian(package):
    # Informational, pedantic and experimental tags are shown too: the
    # README says which ones remain and why.
    answer = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info",
                             "--pedantic", "--display-experimental", package[1]],
                            capture_output=True, text=True, timeout=1800)
    lines = [line for line in (answer.stdout + answer.stderr).splitlines()
             if not line.startswith("running with root privileges")]
    for line in lines:
        print(f"# lintian: {line}")
    return answer.returncode, lines


def test_lintian_passes(lintian):
    status, lines = lintian
    assert status == 0, "lintian passes (no error, no warning)"
    assert [line for line in lines if re.match(r"[EW]: ", line)] == [], (
        "lintian reports no error and no warning"
    )
    tags = sorted({line.split()[2] for line in lines if re.match(r"[A-Z]: ", line)})
    assert tags == README_TAGS, "only the tags the README names remain"


def test_package_fields(package):
    fields = subprocess.run(["dpkg-deb", "-f", package[0], "Section", "Depends"],
                            capture_output=True, text=True, check=True).stdout
    assert re.search(r"^Section: games$", fields, re.M), "the package is in the games section"
    assert "qt6-wayland" in fields, "the package depends on Qt's Wayland platform"


# --- the files ------------------------------------------------------------------


@pytest.fixture(scope="module")
def root(desktop, package):
    unpacked = desktop.tmp / "root"
    subprocess.run(["dpkg-deb", "-x", package[0], unpacked], check=True)
    return unpacked


def test_program_and_sound_in_usr_lib(root):
    program = root / "usr/lib/pipscast/pipscast"
    assert program.is_file() and not program.is_symlink() and os.access(program, os.X_OK), (
        "the program is in /usr/lib/pipscast"
    )
    assert (root / "usr/lib/pipscast/diceroll.wav").is_file(), "its roll sound lies beside it"
    assert os.readlink(root / "usr/games/pipscast") == "../lib/pipscast/pipscast", (
        "/usr/games/pipscast is a relative link to it"
    )
    dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True).stdout
    assert not re.search("RPATH|RUNPATH", dynamic), "the program carries no search path"


def test_manual_copyright_and_changelog(root):
    manual = root / "usr/share/man/man6/pipscast.6.gz"
    assert manual.is_file(), "the manual page is pipscast(6)"
    assert "org.pipscast.Pipscast.Restore" in gzip.decompress(manual.read_bytes()).decode(
        errors="replace"), "the manual page names the restore call"
    copyright_text = (root / "usr/share/doc/pipscast/copyright").read_text()
    assert re.search(r"^License: MIT$", copyright_text, re.M), (
        "the copyright file states the MIT licence"
    )
    assert (root / "usr/share/doc/pipscast/changelog.gz").is_file(), "the changelog is there"


@pytest.mark.parametrize("size", [32, 64, 128, 256])
def test_icon_size(root, size):
    icon = root / f"usr/share/icons/hicolor/{size}x{size}/apps/org.pipscast.Pipscast.png"
    answer = subprocess.run(["identify", "-format", "%wx%h", icon], capture_output=True, text=True)
    assert (answer.stdout + answer.stderr).strip() == f"{size}x{size}", (
        f"the {size}x{size} icon is that size"
    )


def test_scalable_icon_and_desktop_entry(root):
    svg = root / "usr/share/icons/hicolor/scalable/apps/org.pipscast.Pipscast.svg"
    assert svg.is_file() and svg.stat().st_size > 0, "the scalable icon is there"
    entry = (root / "usr/share/applications/org.pipscast.Pipscast.desktop").read_text()
    assert "StartupNotify=true" in entry.splitlines(), (
        "the desktop entry asks for start-up notification"
    )


# --- software-centre metadata -----------------------------------------------------


def test_metadata_validates_and_composes(desktop, root):
    metainfo = root / "usr/share/metainfo/org.pipscast.Pipscast.metainfo.xml"
    validated = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo],
                               capture_output=True, text=True, timeout=120)
    assert validated.returncode == 0, (
        f"appstreamcli validate --no-net passes:\n{validated.stdout}{validated.stderr}"
    )
    composed = desktop.tmp / "compose"
    answer = subprocess.run(["appstreamcli", "compose", "--no-color", "--print-report=full",
                             f"--result-root={composed}", "--origin=pipscast", root],
                            capture_output=True, text=True, timeout=600)
    report = answer.stdout + answer.stderr
    for line in report.splitlines():
        print(f"# compose: {line}")
    assert not re.search("error|warning|icon-not-found", report, re.I), (
        "appstreamcli compose reports no problem"
    )
    catalogue_path = composed / "usr/share/swcatalog/xml/pipscast.xml.gz"
    catalogue = gzip.decompress(catalogue_path.read_bytes()).decode() \
        if catalogue_path.is_file() else ""
    assert "<id>org.pipscast.Pipscast</id>" in catalogue, "the catalogue lists the program"
    assert re.search(r'<icon type="cached" width="(64|128|256)"', catalogue), (
        "the catalogue gives it an icon of 64 x 64 pixels or more"
    )


# --- the installed program ----------------------------------------------------------

# Listens on the root window for the start-up notification messages of the X
# desktop protocol and prints each whole message on a line of its own.
STARTUP_LISTENER = """
import sys

from Xlib import X, display

conn = display.Display()
begin = conn.intern_atom("_NET_STARTUP_INFO_BEGIN")
more = conn.intern_atom("_NET_STARTUP_INFO")
conn.screen().root.change_attributes(event_mask=X.PropertyChangeMask)
conn.sync()
with open(sys.argv[1], "w") as ready:
    ready.write("ready\\n")
message = None
while True:
    event = conn.next_event()
    if event.type != X.ClientMessage or event.client_type not in (begin, more):
        continue
    chunk = bytes(event.data[1])[:20]
    if event.client_type == begin:
        message = b""
    if message is None:
        continue
    message += chunk
    if b"\\0" in message:
        print(message.split(b"\\0")[0].decode("utf-8", "replace"), flush=True)
        message = None
"""


def test_the_installed_program_starts(desktop, root):
    messages = desktop.tmp / "startup-messages.txt"
    ready = desktop.tmp / "listener-ready"
    with open(messages, "wb") as out:
        desktop.spawn(["/usr/bin/python3", "-c", STARTUP_LISTENER, ready], "listener", stdout=out)
    assert poll(lambda: ready.is_file() and ready.stat().st_size > 0, 10), (
        "the start-up message listener started"
    )
    # Started as a launcher starts it for an entry with StartupNotify=true,
    # through the command's link and from another working directory.
    elsewhere = desktop.tmp / "elsewhere"
    elsewhere.mkdir()
    startup_id = f"pipscast-package-check-{os.getpid()}_TIME0"
    app = App(desktop, root / "usr/games/pipscast", cwd=elsewhere,
              env={"DESKTOP_STARTUP_ID": startup_id})
    try:
        app.wait_main()
        time.sleep(0.5)
        assert app.error_boxes() == [], "it finds its sound: no error box at start-up"
        assert app.restore_call() == RESTORE_OK, "the restore message is answered"
        assert poll(lambda: f"remove: ID={startup_id}" in messages.read_text().splitlines(), 10), (
            f"it completes the start-up notification; seen: {messages.read_text()!r}"
        )
    finally:
        app.stop()


def test_without_its_sound_an_error_box(desktop, root):
    # The same check sees a box when the sound is not beside the program.
    bare = desktop.tmp / "bare/usr/lib/pipscast"
    bare.mkdir(parents=True)
    shutil.copy2(root / "usr/lib/pipscast/pipscast", bare)
    app = App(desktop, bare / "pipscast", cwd=desktop.tmp / "elsewhere")
    try:
        assert poll(app.error_boxes, 20), (
            "without its sound the program shows an error box at start-up"
        )
    finally:
        app.stop()

"""Tests in a real xterm on a virtual X display: a window resize and a stop and resume, each
checked on a screenshot (the window's cells blue, the prompt and the typed text at the top left);
the Alt keys of a default xterm, the cursor's colour, and typing in a Latin-1 xterm. What the
program holds of a typed line is read from its redirected standard output (the echo goes to the
xterm).

Needs Xvfb, xterm, xdotool and xwd; without them the test is skipped on a developer's machine, and
fails in CI (CI=true), where tools/install-deps.sh installs them."""

import os
import shutil
import signal
import struct
import subprocess
import time

import pytest

from conftest import binary_path, make_environment, without_eight_bit_sets

TOOLS = ("Xvfb", "xterm", "xdotool", "xwd")
PROMPT = "Fuselage Length (ft) = "


def need_tools():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        if os.environ.get("CI") == "true":
            pytest.fail(f"missing in CI: {', '.join(missing)} (tools/install-deps.sh installs them)")
        pytest.skip(f"an X test needs {', '.join(missing)}")


class Shot:
    """A screenshot of the display (xwd), read as 24-bit colour."""

    def __init__(self, display):
        data = subprocess.run(["xwd", "-root", "-silent", "-display", display], capture_output=True,
                              check=True, timeout=20).stdout
        header = struct.unpack(">25I", data[:100])
        (header_size, _version, _format, depth, self.width, self.height, _xoff, byte_order, _unit, _bit_order,
         _pad, bits_per_pixel, self.stride, _class, red, green, blue, _bits, _entries, colours) = header[:20]
        assert depth == 24 and bits_per_pixel == 32, header
        self.order = "<" if byte_order == 0 else ">"
        self.masks = (red, green, blue)
        self.pixels = data[header_size + 12 * colours:]

    def rgb(self, x, y):
        (value,) = struct.unpack_from(self.order + "I", self.pixels, y * self.stride + 4 * x)
        return tuple((value & mask) >> (mask & -mask).bit_length() - 1 for mask in self.masks)


def is_blue(rgb):
    r, g, b = rgb
    return b >= 150 and r < 60 and g < 60


class XTerm:
    """An xterm of 80x25 running an interactive bash, or the shell command given (which finds the
    program as "$AEROCALC_UNDER_TEST"), in the locale given, with further xterm options. In the
    bash, `sh -c "$AEROCALC_START"` starts the program as a job, its process id written first to
    a file of the test's own (program_pid)."""

    def __init__(self, tmp_path, command=None, lang="C", options=()):
        need_tools()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        number = self.xvfb.stdout.readline().decode().strip()
        assert number, "Xvfb did not start"
        self.display = f":{number}"
        env = make_environment(lang=lang)
        self.pid_file = tmp_path / "program.pid"
        env.update(DISPLAY=self.display, AEROCALC_UNDER_TEST=binary_path(), PS1="$ ", HISTFILE="/dev/null",
                   AEROCALC_PID_FILE=str(self.pid_file),
                   AEROCALC_START='echo $$ > "$AEROCALC_PID_FILE"; exec "$AEROCALC_UNDER_TEST"')
        self.env = env
        run = ["bash", "--norc", "--noprofile", "-i"] if command is None else ["sh", "-c", command]
        self.xterm = subprocess.Popen(["xterm", *options, "-geometry", "80x25+0+0", "-fn", "fixed", "-e", *run],
                                      env=env, stderr=subprocess.DEVNULL)
        self.window = self.tool("search", "--sync", "--onlyvisible", "--pid", str(self.xterm.pid)).split()[0]
        self.tool("windowfocus", "--sync", self.window)

    def tool(self, *args):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30)
        assert done.returncode == 0, done.stderr
        return done.stdout

    def keys(self, *names):
        for name in names:
            self.tool("key", name)  # to the focused window
            time.sleep(0.2)

    def colours(self):
        """The colours of the pixels of the window's text area."""
        width, height = self.geometry()
        shot = Shot(self.display)
        return {shot.rgb(x, y) for x in range(ORIGIN, ORIGIN + width - 2 * BORDER)
                for y in range(ORIGIN, ORIGIN + height - 2 * BORDER)}

    def type(self, text):
        self.tool("type", "--window", self.window, "--delay", "20", text)

    def geometry(self):
        shown = self.tool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=") for line in shown.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def program_pid(self):
        """The process id of the program started with "$AEROCALC_START": the shell that wrote it
        becomes the program (exec), so the id is the program's and no other process's."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.pid_file.exists():
                written = self.pid_file.read_text()
                if written.endswith("\n"):
                    return int(written)
            time.sleep(0.1)
        pytest.fail("the program did not start in the xterm")

    def close(self):
        for process in (self.xterm, self.xvfb):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()


@pytest.fixture
def xterm(tmp_path):
    x = XTerm(tmp_path)
    yield x
    x.close()


@pytest.fixture
def xterm_running(tmp_path):
    """A factory of xterms that run a command (XTerm's arguments after tmp_path)."""
    started = []

    def start(command, **options):
        x = XTerm(tmp_path, command, **options)
        started.append(x)
        return x

    yield start
    for x in started:
        x.close()


# The xterm's text area: inside the window's border of one pixel and xterm's own border of two,
# cells of the "fixed" font, 6 x 13 pixels (the window's size counts xterm's border only).
BORDER = 2
ORIGIN = BORDER + 1
CELL = (6, 13)
UNDERLINE = 2  # the bottom pixel rows of a cell, where the cursor shows as an underline


def cell_text_columns(shot, row, columns):
    """The columns (1-based) of the given row whose cell shows something that is not blue."""
    shown = []
    for column in range(1, columns + 1):
        x0 = ORIGIN + (column - 1) * CELL[0]
        y0 = ORIGIN + (row - 1) * CELL[1]
        if any(not is_blue(shot.rgb(x, y)) for x in range(x0, x0 + CELL[0])
               for y in range(y0, y0 + CELL[1] - UNDERLINE) if x < shot.width and y < shot.height):
            shown.append(column)
    return shown


def blue_share(shot, width, height):
    """The share of blue pixels in the text area (the cursor's cell aside)."""
    xs = range(ORIGIN, ORIGIN + width - 2 * BORDER, 2)
    ys = range(ORIGIN, ORIGIN + height - 2 * BORDER, 2)
    blue = sum(is_blue(shot.rgb(x, y)) for x in xs for y in ys)
    return blue / (len(xs) * len(ys))


def wait_shot(x, predicate, what, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        shot = Shot(x.display)
        if predicate(shot):
            return shot
        if time.monotonic() > deadline:
            width, height = x.geometry()
            rows = [f"row {r}: {cell_text_columns(shot, r, (width - 2 * BORDER) // CELL[0])}"
                    for r in range(1, 4)]
            pytest.fail(f"{what}: not seen on the screenshot; blue {blue_share(shot, width, height):.3f}, "
                        f"cells with text: " + "; ".join(rows))
        time.sleep(0.3)


def test_xterm_resize_and_stop_resume_on_screenshots(xterm):
    x = xterm
    x.type('sh -c "$AEROCALC_START"\n')
    pid = x.program_pid()
    width, height = x.geometry()
    assert (width - 2 * BORDER, height - 2 * BORDER) == (80 * CELL[0], 25 * CELL[1])
    wait_shot(x, lambda s: blue_share(s, width, height) > 0.9, "the window turned blue")
    x.type("12")
    typed = len(PROMPT.rstrip()) + 3  # the prompt's text, its blank, "12"
    # Grey text where the prompt and the typed digits stand on the first row, nothing beyond.
    wait_shot(x, lambda s: cell_text_columns(s, 1, 40)[-1:] == [typed], "the prompt and 12 on row 1")

    # A narrower and lower window: every cell blue, the line where it was.
    x.tool("windowsize", "--sync", x.window, str(50 * CELL[0] + 2 * BORDER), str(12 * CELL[1] + 2 * BORDER))
    width, height = x.geometry()
    shot = wait_shot(x, lambda s: blue_share(s, width, height) > 0.97 and cell_text_columns(s, 1, 50)[-1:] == [typed],
                     "the resized window blue with the line on row 1")
    assert cell_text_columns(shot, 2, 50) == []
    assert cell_text_columns(shot, 12, 50) == []

    # Stopped from outside: the window in the terminal's own colours (bash says "Stopped").
    os.kill(pid, signal.SIGTSTP)
    wait_shot(x, lambda s: blue_share(s, width, height) < 0.1, "the terminal given back")
    x.type("fg\n")
    shot = wait_shot(x, lambda s: blue_share(s, width, height) > 0.97, "blue again after fg")
    assert cell_text_columns(shot, 1, 50)[-1:] == [typed]
    # Raw mode again: Enter takes the line and the next prompt comes on row 2.
    x.tool("key", "--window", x.window, "Return")
    wait_shot(x, lambda s: cell_text_columns(s, 2, 50)[-1:] == [len("Position of Inlet (ft) =")],
              "the next prompt on row 2")
    os.kill(pid, signal.SIGTERM)


LENGTH = PROMPT.encode()
GREY = (0xAA, 0xAA, 0xAA)  # the cursor while the program runs
BLACK = (0, 0, 0)  # xterm's own cursor, its foreground


def wait_for_file(path, text, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists() and text in path.read_bytes():
            return path.read_bytes()
        time.sleep(0.1)
    pytest.fail(f"{text!r} not in the output: {path.read_bytes() if path.exists() else None!r}")


def test_alt_keys_of_a_default_xterm_beep(xterm_running, tmp_path):
    out = tmp_path / "out"
    x = xterm_running(f'exec "$AEROCALC_UNDER_TEST" > {out}', lang="C.UTF-8")
    wait_for_file(out, LENGTH)
    # A default xterm sends Alt-a as a with an acute accent and Alt-1 as the plus-minus sign
    # unless asked for Esc-prefixed Alt keys: then both beep and the line holds only the 1.
    x.keys("alt+a", "alt+1", "1", "Return")
    text = wait_for_file(out, b"Position of Inlet")
    assert text.startswith(LENGTH + b"\a\a1\r\n"), text
    x.keys("ctrl+c")


def test_the_cursor_is_light_grey_while_the_program_runs(xterm_running, tmp_path):
    out = tmp_path / "out"
    x = xterm_running(f'"$AEROCALC_UNDER_TEST" > {out}; echo end >> {out}; exec sleep 60', lang="C.UTF-8")
    wait_for_file(out, LENGTH)
    time.sleep(0.5)
    running = x.colours()
    assert GREY in running and BLACK not in running, running
    x.keys("ctrl+c")
    wait_for_file(out, b"end")
    time.sleep(0.5)
    # xterm's own cursor colour again (its foreground, black), the blue gone.
    after = x.colours()
    assert GREY not in after and not any(is_blue(c) for c in after), after


@without_eight_bit_sets
def test_typing_in_a_latin1_xterm(xterm_running, tmp_path):
    installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower()
    if "en_us.iso88591" not in installed:
        pytest.skip("the locale en_US.ISO-8859-1 is not installed (tools/install-deps.sh makes it)")
    out = tmp_path / "out"
    # F12 makes xterm write what it shows to a file (in UTF-8, whatever its own character set).
    shown = tmp_path / "shown"
    printing = ("-xrm", f"XTerm*printFileImmediate: {shown}", "-xrm", "XTerm*printAttributes: 0",
                "-xrm", "XTerm*VT100.translations: #override <Key>F12: print-immediate()")
    x = xterm_running(f'exec "$AEROCALC_UNDER_TEST" > {out}', lang="en_US.ISO-8859-1", options=("+u8", *printing))
    wait_for_file(out, LENGTH)
    x.keys("eacute", "onehalf", "sterling", "udiaeresis", "F12")
    deadline = time.monotonic() + 15
    while not list(tmp_path.glob("shown*")):
        assert time.monotonic() < deadline, "xterm wrote no screen"
        time.sleep(0.1)
    time.sleep(0.3)
    screen = list(tmp_path.glob("shown*"))[0].read_bytes().decode("utf-8")
    # The prompt went to the file; the xterm shows the echo on its first row.
    assert screen.splitlines()[0].rstrip() == "\u00e9\u00bd\u00a3\u00fc", screen[:200]
    x.keys("Return")
    # The PC codes of e acute, one half, pound and u umlaut.
    text = wait_for_file(out, b"Redo from start")
    assert text.startswith(LENGTH + b"\x82\xab\x9c\x81\r\n"), text
    x.keys("ctrl+c")

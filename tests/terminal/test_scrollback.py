"""Nothing of the user's is lost, in tmux, GNU screen and xterm (under Xvfb): the rows the terminal
showed before the start reach its scrollback, the cells of a row beyond a narrowed window's width
are shown again when it widens, and the rows a terminal pulls back from its history when its window
grows taller are the rows the program takes back, so that its repaint overwrites none of them.

Each terminal is read as a whole: its history followed by its screen (tmux: capture-pane; screen:
hardcopy -h; xterm: the print-immediate action, which writes the saved lines and the screen)."""

import os
import re
import shutil
import subprocess
import time

import pexpect
import pytest

from conftest import binary_path, make_environment

LENGTH = "Fuselage Length (ft) = "
INLET = "Position of Inlet (ft) = "
SPEED = "Aircraft Speed (kts) = "
AGAIN = "Calculate Another (Y or N)? "
RESULT = "Turbulent Boundary Layer Thickness = 1.769669 in."
REPORT = re.compile(r"Division by zero in module AEROCALC at address [0-9A-F]{4}:00EA")
END = "END-OF-RUN"
SETTLE = 6.0  # seconds a screen state is waited for
QUIET = 0.8  # seconds without a change that count as a settled screen


def program_in_shell(before=""):
    """The shell command of a pane: the name of its terminal into a file, what it shows first, the
    program, then a mark of its end."""
    return f'tty > "$AEROCALC_TTY_FILE"; {before}"$AEROCALC_UNDER_TEST"; echo {END}; exec sleep 120'


def inner_environment(folder):
    return {"AEROCALC_UNDER_TEST": binary_path(), "AEROCALC_TTY_FILE": str(folder / "tty")}


def need(*tools):
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        if os.environ.get("CI") == "true":
            pytest.fail(f"missing in CI: {', '.join(missing)} (tools/install-deps.sh installs them)")
        pytest.skip(f"needs {', '.join(missing)}")


class Tmux:
    """A tmux pane of its own server (socket), history limit 10000."""

    def __init__(self, folder, command, cols, rows):
        need("tmux")
        self.socket = f"aerocalc-scroll-{os.getpid()}-{time.monotonic_ns()}"
        config = folder / "tmux.conf"
        config.write_text("set-option -g history-limit 10000\n")
        env = make_environment(extra=inner_environment(folder))
        started = subprocess.run(["tmux", "-L", self.socket, "-f", str(config), "new-session", "-d",
                                  "-x", str(cols), "-y", str(rows), "-s", "calc", "sh", "-c", command],
                                 env=env, capture_output=True, text=True, timeout=20)
        assert started.returncode == 0, started.stderr
        self.folder = folder
        self.rows = rows

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True, timeout=20)

    def everything(self):
        return self.tmux("capture-pane", "-p", "-S", "-", "-t", "calc").stdout.split("\n")[:-1]

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "calc").stdout.split("\n")[:-1]

    def history_size(self):
        return int(self.tmux("display-message", "-p", "-t", "calc", "#{history_size}").stdout)

    def send(self, text):
        """Types the text; a CR is the Enter key."""
        parts = text.split("\r")
        for i, part in enumerate(parts):
            if part:
                self.tmux("send-keys", "-t", "calc", "-l", part)
            if i + 1 < len(parts):
                self.tmux("send-keys", "-t", "calc", "Enter")

    def paste(self, text):
        source = self.folder / "paste"
        source.write_text(text)
        assert self.tmux("load-buffer", str(source)).returncode == 0
        self.tmux("paste-buffer", "-t", "calc")

    def resize(self, cols, rows):
        self.rows = rows
        assert self.tmux("resize-window", "-t", "calc", "-x", str(cols), "-y", str(rows)).returncode == 0

    def close(self):
        self.tmux("kill-server")


class Screen:
    """GNU screen attached to a pseudo-terminal of the given size (its window follows the size),
    scrollback 10000."""

    def __init__(self, folder, command, cols, rows):
        need("screen")
        rc = folder / "screenrc"
        rc.write_text("defscrollback 10000\nstartup_message off\nvbell off\n")
        sockets = folder / "sockets"
        sockets.mkdir(mode=0o700)
        self.name = f"calc{os.getpid()}"
        self.env = make_environment(term="xterm", extra={"SCREENDIR": str(sockets)})
        inner = {**self.env, **inner_environment(folder)}
        self.child = pexpect.spawn("screen", ["-S", self.name, "-c", str(rc), "sh", "-c", command],
                                   env=inner, dimensions=(rows, cols))
        self.folder = folder
        self.rows = rows
        self.copies = 0

    def drain(self):
        """Reads what screen writes to its terminal, so that it never waits for the reader."""
        try:
            while True:
                self.child.read_nonblocking(65536, timeout=0.02)
        except (pexpect.TIMEOUT, pexpect.EOF):
            pass

    def copy(self, history):
        self.drain()
        self.copies += 1
        target = self.folder / f"copy{self.copies}"
        command = ["hardcopy", "-h", str(target)] if history else ["hardcopy", str(target)]
        subprocess.run(["screen", "-S", self.name, "-X", *command], env=self.env, capture_output=True, timeout=20)
        deadline = time.monotonic() + 5
        while not target.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.05)
        return [row.rstrip() for row in target.read_text(errors="replace").split("\n")[:-1]]

    def everything(self):
        return self.copy(True)

    def screen(self):
        return self.copy(False)[:self.rows]

    def history_size(self):
        return len(self.everything()) - self.rows

    def send(self, text):
        self.drain()
        self.child.send(text)

    paste = send

    def resize(self, cols, rows):
        self.drain()
        self.rows = rows
        self.child.setwinsize(rows, cols)

    def close(self):
        subprocess.run(["screen", "-S", self.name, "-X", "quit"], env=self.env, capture_output=True, timeout=20)
        self.child.close(force=True)


CELL = (6, 13)  # the "fixed" font
BORDER = 2


class XTerm:
    """An xterm on its own virtual display, 10000 saved lines; F12 writes its saved lines and its
    screen to a file (print-immediate)."""

    def __init__(self, folder, command, cols, rows):
        need("Xvfb", "xterm", "xdotool")
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        number = self.xvfb.stdout.readline().decode().strip()
        assert number, "Xvfb did not start"
        self.env = make_environment(extra={"DISPLAY": f":{number}", **inner_environment(folder)})
        self.folder = folder
        self.printed = folder / "printed"
        options = ["-sl", "10000", "-fn", "fixed", "-geometry", f"{cols}x{rows}+0+0",
                   "-xrm", f"XTerm*printFileImmediate: {self.printed}", "-xrm", "XTerm*printAttributes: 0",
                   "-xrm", "XTerm*VT100.translations: #override <Key>F12: print-immediate()"]
        self.xterm = subprocess.Popen(["xterm", *options, "-e", "sh", "-c", command], env=self.env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = self.tool("search", "--sync", "--onlyvisible", "--pid", str(self.xterm.pid)).split()[0]
        self.tool("windowfocus", "--sync", self.window)
        self.rows = rows

    def tool(self, *args):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30)
        assert done.returncode == 0, done.stderr
        return done.stdout

    def everything(self):
        # xterm names each file by the time, to the second: the last one is removed first.
        for old in self.folder.glob("printed*"):
            old.unlink()
        self.tool("key", "F12")
        deadline = time.monotonic() + 10
        while True:
            written = list(self.folder.glob("printed*"))
            if written:
                text = written[0].read_text(errors="replace")
                time.sleep(0.05)
                if text.endswith("\n") and written[0].read_text(errors="replace") == text:
                    return [row.rstrip() for row in text.split("\n")[:-1]]
            assert time.monotonic() < deadline, "xterm printed nothing"
            time.sleep(0.05)

    def screen(self):
        return self.everything()[-self.rows:]

    def history_size(self):
        return len(self.everything()) - self.rows

    def send(self, text):
        """Types the text; a CR is the Return key."""
        parts = text.split("\r")
        for i, part in enumerate(parts):
            if part:
                self.tool("type", "--delay", "15", part)
            if i + 1 < len(parts):
                self.tool("key", "Return")

    paste = send

    def resize(self, cols, rows):
        self.rows = rows
        self.tool("windowsize", "--sync", self.window, str(cols * CELL[0] + 2 * BORDER),
                  str(rows * CELL[1] + 2 * BORDER))

    def close(self):
        for process in (self.xterm, self.xvfb):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()


TERMINALS = {"tmux": Tmux, "screen": Screen, "xterm": XTerm}


@pytest.fixture
def terminal(tmp_path):
    """A factory: terminal(kind, command, cols, rows); every terminal is closed at the end."""
    started = []

    def start(kind, command, cols=80, rows=25):
        t = TERMINALS[kind](tmp_path, command, cols, rows)
        started.append(t)
        return t

    yield start
    for t in started:
        t.close()


def shown_rows(rows):
    return [row.rstrip() for row in rows]


def dump(rows, title):
    return f"{title}:\n" + "\n".join(f"{i + 1:4}|{row}" for i, row in enumerate(rows))


def wait_until(t, predicate, what, read="screen", timeout=SETTLE):
    """Waits until predicate(rows) holds for the terminal's screen (or everything); returns the rows;
    fails with them otherwise."""
    deadline = time.monotonic() + timeout
    while True:
        rows = shown_rows(t.screen() if read == "screen" else t.everything())
        if predicate(rows):
            return rows
        if time.monotonic() > deadline:
            pytest.fail(f"{what}: not seen within {timeout}s\n{dump(rows, read)}")
        time.sleep(0.15)


def resized(t, cols, rows, typed=None):
    """Gives the window a new size and waits until the program has followed it: the terminal's
    device has the size (the program has its signal), then a key typed after it is echoed (the
    program lays the screen out anew before it shows the echo). `typed`: what the line holds
    after the key, which is its last character; None where no line is typed: then until the
    screen has been still for QUIET seconds. Returns the screen."""
    t.resize(cols, rows)
    path = t.folder / "tty"
    deadline = time.monotonic() + SETTLE
    while True:
        size = subprocess.run(["stty", "-F", path.read_text().strip(), "size"], capture_output=True,
                              text=True).stdout.split()
        if size == [str(rows), str(cols)]:
            break
        assert time.monotonic() < deadline, f"the terminal's device is {size}, not {rows} x {cols}"
        time.sleep(0.05)
    if typed is None:
        return still(t)
    t.send(typed[-1])
    return wait_until(t, lambda shown: last_text_row(shown) == LENGTH + typed, f"{typed!r} echoed")


def still(t):
    """The screen once it has not changed for QUIET seconds."""
    shown, since = None, time.monotonic()
    deadline = since + SETTLE
    while time.monotonic() < deadline:
        rows = shown_rows(t.screen())
        if rows != shown:
            shown, since = rows, time.monotonic()
        elif time.monotonic() - since >= QUIET:
            return rows
        time.sleep(0.1)
    pytest.fail(f"the screen did not settle within {SETTLE}s\n{dump(shown, 'screen')}")


def last_text_row(rows):
    filled = [row for row in rows if row.strip()]
    return filled[-1] if filled else ""


def wait_prompt(t, prompt, timeout=SETTLE * 2):
    """Waits until the prompt is the last row with text on the screen."""
    return wait_until(t, lambda rows: last_text_row(rows) == prompt.rstrip(), f"waiting at {prompt!r}",
                      timeout=timeout)


def answer(t, length="100", inlet="20", speed="300", reply=None):
    for prompt, value in ((LENGTH, length), (INLET, inlet), (SPEED, speed)):
        wait_prompt(t, prompt)
        t.send(value + "\r")
    if reply is not None:
        wait_prompt(t, AGAIN)
        t.send(reply + "\r")


def wait_end(t):
    return wait_until(t, lambda rows: END in rows, "the end of the run", read="everything", timeout=SETTLE * 2)


def once_in_order(expected, rows):
    """What is wrong with `expected` in `rows`: the lines missing, the lines more than once, or a
    changed order; empty when each is there once and in order."""
    counts = {line: rows.count(line) for line in expected}
    faults = []
    missing = [line for line, n in counts.items() if n == 0]
    doubled = [line for line, n in counts.items() if n > 1]
    if missing:
        faults.append(f"missing {missing}")
    if doubled:
        faults.append(f"more than once {doubled}")
    if not faults and [row for row in rows if row in counts] != list(expected):
        faults.append("out of order")
    return faults


BEFORE = [str(n) for n in range(101, 111)]


@pytest.mark.parametrize("kind", TERMINALS)
def test_the_rows_shown_before_the_start_reach_the_scrollback(terminal, kind):
    t = terminal(kind, program_in_shell("seq 101 110; "))
    answer(t, reply="n")
    rows = wait_end(t)
    faults = once_in_order(BEFORE, rows)
    assert not faults, f"{'; '.join(faults)}\n{dump(rows, 'history and screen')}"
    # And before the dialogue, which follows them.
    assert rows.index(BEFORE[-1]) < rows.index(LENGTH + "100"), dump(rows, "history and screen")


@pytest.mark.parametrize("kind", ["tmux", "xterm"])
def test_narrow_then_widen_shows_the_whole_result_row(terminal, kind):
    t = terminal(kind, program_in_shell())
    answer(t, reply="y")
    wait_prompt(t, LENGTH)
    narrow = resized(t, 40, 25, "1")
    # At 40 columns the row is cut at the edge (its cells beyond it kept, not wrapped).
    assert RESULT[:40] in narrow and RESULT[40:] not in narrow, dump(narrow, "screen at 40 columns")
    wide = resized(t, 80, 25, "12")
    assert RESULT in wide, dump(wide, "screen at 80 columns again")


@pytest.mark.parametrize("kind", ["tmux", "xterm"])
def test_narrow_then_widen_shows_the_whole_error_report(terminal, kind):
    t = terminal(kind, program_in_shell())
    answer(t, speed="0")
    rows = wait_until(t, lambda rows: any(REPORT.fullmatch(row) for row in rows)
                      and last_text_row(rows) == "Hit any key to return to system", "the report and the end prompt")
    report = next(row for row in rows if REPORT.fullmatch(row))
    # The end prompt ends at any key: the program has followed a size once the terminal's device
    # has it and the screen has been still for a moment.
    narrow = resized(t, 40, 25)
    assert report[:40] in narrow and report[40:] not in narrow, dump(narrow, "screen at 40 columns")
    wide = resized(t, 80, 25)
    assert report in wide, dump(wide, "screen at 80 columns again")
    t.send("x")
    wait_end(t)


@pytest.mark.parametrize("kind", TERMINALS)
@pytest.mark.parametrize("passes", [1, 4])
def test_shrink_then_grow_leaves_the_history_and_the_screen_as_before(terminal, kind, passes):
    t = terminal(kind, program_in_shell())
    for _ in range(passes):
        answer(t, reply="y")
    wait_prompt(t, LENGTH)
    history, screen = t.history_size(), shown_rows(t.screen())
    if passes > 1:
        assert history > 0, "four passes scroll rows out of a 25-row window"
    resized(t, 80, 5, "1")
    resized(t, 80, 25, "12")
    # The screen as before, the typed digits behind the prompt.
    at = max(i for i, row in enumerate(screen) if row.strip())
    screen[at] = LENGTH + "12"
    wait_until(t, lambda rows: rows == screen, "the screen as before the shrink", timeout=2)
    # GNU screen pulls back as many rows as its window grows, blank ones where its history holds
    # fewer: its count of history rows is no measure there.
    if kind != "screen":
        assert t.history_size() == history, dump(t.everything(), "history and screen")


def passes_input(count):
    lines = []
    for i in range(count):
        lines += [f"{100 + 7 * i}", f"{20 + i % 5}", f"{300 + 11 * i}", "y"]
    return lines


def results_of(lines):
    """The result rows of the passes, as the program writes them to a file."""
    fed = "".join(line + "\r\n" for line in lines + ["n"])
    batch = subprocess.run([binary_path()], input=fed.encode(), capture_output=True, timeout=60,
                           env=make_environment(), start_new_session=True)
    return [row for row in batch.stdout.decode().split("\r\n") if "Thickness" in row]


@pytest.mark.parametrize("kind", ["tmux", "screen"])
def test_pasted_passes_a_shrink_and_a_grow_keep_every_result_row_once_in_order(terminal, kind):
    lines = passes_input(200)
    expected = results_of(lines)
    assert len(expected) == 200
    t = terminal(kind, program_in_shell())
    wait_prompt(t, LENGTH)
    t.paste("".join(line + "\r" for line in lines))
    # All 200 passes taken: the last result is in the history, the next prompt waits.
    wait_until(t, lambda rows: expected[-1] in rows and last_text_row(rows) == LENGTH.rstrip(),
               "the 200 passes done", read="everything", timeout=60)
    resized(t, 80, 5, "1")
    resized(t, 80, 25, "11")
    t.send("\r1\r1\rn\r")
    rows = wait_end(t)
    shown = [row for row in rows if "Thickness" in row]
    assert shown[:200] == expected, (f"{len(shown)} result rows; "
                                     f"{'; '.join(once_in_order(expected, shown)) or 'all there'}")


TALL_BEFORE = [str(n) for n in range(101, 161)]


@pytest.mark.parametrize("kind", TERMINALS)
def test_a_window_grown_taller_than_ever_keeps_the_rows_from_before_the_start(terminal, kind):
    # 60 rows at 25: 36 in the history, 24 on the screen when the program starts.
    t = terminal(kind, program_in_shell("seq 101 160; "))
    answer(t, reply="y")
    wait_prompt(t, LENGTH)
    resized(t, 80, 40, "1")
    t.send("00\r20\r300\rn\r")
    rows = wait_end(t)
    faults = once_in_order(TALL_BEFORE, rows)
    assert not faults, f"{'; '.join(faults)}\n{dump(rows, 'history and screen')}"

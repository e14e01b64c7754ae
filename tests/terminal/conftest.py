"""Shared helpers for the terminal tests: the real binary in a pseudo-terminal of a chosen size,
its output fed into an emulated screen of the same size.

The binary comes from the AEROCALC_BINARY environment variable; without it the tests are skipped.
AEROCALC_EMULATOR (a command, such as qemu-aarch64) runs a binary built for another processor.

    def test_something(aerocalc):
        t = aerocalc(rows=25, cols=80)
        t.wait_for("Fuselage Length (ft) = ")
        t.send("100\r")
        ...
        assert t.wait_exit() == 0
"""

import atexit
import functools
import os
import shlex
import shutil
import subprocess
import tempfile
import time

import pexpect
import pyte
import pytest

DEFAULT_TIMEOUT = 15.0

# A cross build's program is static: glibc's iconv finds none of its target's character-set modules,
# so the 8-bit character sets cannot be opened there (the native builds show them).
without_eight_bit_sets = pytest.mark.skipif(
    os.environ.get("AEROCALC_STATIC_CROSS") == "1",
    reason="a static cross build has no character-set modules of its target")

# A static program of the other byte order (s390x on a little-endian host) cannot read the host's
# locale files: its locale is always C, so it shows the tests of the other locales nothing.
with_host_locales = pytest.mark.skipif(
    os.environ.get("AEROCALC_HOST_LOCALES") == "unreadable",
    reason="the program cannot read this host's locale files (another byte order)")


def binary_path():
    path = os.environ.get("AEROCALC_BINARY")
    if not path:
        pytest.skip("AEROCALC_BINARY is not set")
    emulator = os.environ.get("AEROCALC_EMULATOR")
    return _through_emulator(path, emulator) if emulator else path


@functools.lru_cache(maxsize=None)
def _through_emulator(path, emulator):
    """A script that execs the emulator with the binary: every way a test starts the program
    (an argument list, sh -c, tmux) starts it through the emulator, in the same process."""
    folder = tempfile.mkdtemp(prefix="aerocalc-emulated-")
    atexit.register(shutil.rmtree, folder, True)
    script = os.path.join(folder, "aerocalc")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nexec {shlex.join(shlex.split(emulator) + [path])} "$@"\n')
    os.chmod(script, 0o755)
    return script


def make_environment(term="xterm", lang="C.UTF-8", no87=None, extra=None):
    """The environment of a run: TERM and LANG as given (None removes them), no LC_* override,
    NO87 only when given, then `extra` (a value of None removes the entry)."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("TERM", "LANG", "LC_ALL", "LC_CTYPE", "NO87", "COLUMNS", "LINES")}
    if term is not None:
        env["TERM"] = term
    if lang is not None:
        env["LANG"] = lang
    if no87 is not None:
        env["NO87"] = no87
    for key, value in (extra or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def tput(term, *args):
    """What tput sends for a capability of TERM (with its parameters); b"" when the entry has
    none."""
    r = subprocess.run(["tput", "-T", term, *args], capture_output=True)
    return r.stdout if r.returncode == 0 else b""


class TerminalScreen(pyte.Screen):
    """A pyte screen that takes CSI ? Pm r (xterm: put back a saved private mode) for what it
    is; pyte reads it as margins."""

    def set_margins(self, *params, private=False):
        if not private:
            super().set_margins(*params)


class _AnsweringScreen(TerminalScreen):
    """A screen that answers the terminal's queries (device status, attributes) to the program, as
    a real terminal would."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.child = None

    def write_process_input(self, data):
        if self.child is not None and self.child.isalive():
            self.child.send(data.encode("ascii"))


class Terminal:
    """One run of the binary in a pseudo-terminal rows x cols.

    stdout_path / stdin_path: redirect standard output / input of the program to / from a file
    while the pseudo-terminal stays its controlling terminal (the program is started through
    `sh -c 'exec "$AEROCALC_UNDER_TEST" > FILE'`).
    before: text the terminal shows before the program starts (written by the shell).
    shell: a whole shell command instead, which starts the program as "$AEROCALC_UNDER_TEST"."""

    def __init__(self, rows=25, cols=80, term="xterm", lang="C.UTF-8", no87=None, env=None,
                 stdout_path=None, stdin_path=None, before=None, shell=None, timeout=DEFAULT_TIMEOUT):
        self.rows = rows
        self.cols = cols
        self.timeout = timeout
        self.raw = bytearray()  # every byte the program sent to the terminal
        self.screen = _AnsweringScreen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        environment = make_environment(term=term, lang=lang, no87=no87, extra=env)
        binary = binary_path()
        if shell is not None:
            environment["AEROCALC_UNDER_TEST"] = binary
            self.child = pexpect.spawn("/bin/sh", ["-c", shell], env=environment, dimensions=(rows, cols))
        elif stdout_path is None and stdin_path is None and before is None:
            self.child = pexpect.spawn(binary, [], env=environment, dimensions=(rows, cols))
        else:
            environment["AEROCALC_UNDER_TEST"] = binary
            command = 'exec "$AEROCALC_UNDER_TEST"'
            if before is not None:
                environment["AEROCALC_BEFORE"] = before
                command = 'printf "%s" "$AEROCALC_BEFORE"; ' + command
            if stdout_path is not None:
                environment["AEROCALC_STDOUT"] = str(stdout_path)
                command += ' > "$AEROCALC_STDOUT"'
            if stdin_path is not None:
                environment["AEROCALC_STDIN"] = str(stdin_path)
                command += ' < "$AEROCALC_STDIN"'
            self.child = pexpect.spawn("/bin/sh", ["-c", command], env=environment,
                                       dimensions=(rows, cols))
        self.screen.child = self.child
        self.exit_status = None
        self.signal_status = None

    # Output --------------------------------------------------------------------------------

    def pump(self, timeout=0.05):
        """Feeds what the program has written so far into the screen; returns False at its end."""
        try:
            data = self.child.read_nonblocking(size=65536, timeout=timeout)
        except pexpect.TIMEOUT:
            return True
        except pexpect.EOF:
            return False
        self.raw += data
        self.stream.feed(data)
        return True

    def settle(self, quiet=0.3, timeout=None):
        """Reads until the program has been silent for `quiet` seconds (or ended)."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            before = len(self.raw)
            if not self.pump(quiet):
                return
            if len(self.raw) == before:
                return

    def wait_for(self, text, timeout=None, row=None):
        """Waits until `text` is on the screen (on row `row` when given, 1-based); fails with a
        dump of the screen otherwise."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            if self._shows(text, row):
                return
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                break
            if not self.pump(min(0.1, remaining)):
                if self._shows(text, row):
                    return
                break
        where = f" on row {row}" if row else ""
        pytest.fail(f"{text!r} not shown{where} within {timeout or self.timeout}s\n{self.dump()}")

    def wait_until(self, predicate, what, timeout=None):
        """Waits until predicate() holds for the screen; fails with a dump otherwise."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while not predicate():
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not self.pump(min(0.1, max(remaining, 0.01))):
                if predicate():
                    return
                pytest.fail(f"{what}: not seen within {timeout or self.timeout}s\n{self.dump()}")

    def _shows(self, text, row):
        if row is not None:
            return text in self.row(row)
        return any(text in line for line in self.screen.display)

    # Input ---------------------------------------------------------------------------------

    def wait_prompt(self, prompt):
        """Waits until the cursor is shown right behind `prompt` (str or bytes) on its row."""
        text = prompt.decode() if isinstance(prompt, bytes) else prompt

        def waiting():
            row, col = self.cursor()
            return self.cursor_visible() and col == len(text) + 1 and self.row(row)[:col - 1] == text
        self.wait_until(waiting, f"waiting at {text!r}")

    def send(self, keys):
        """Sends keys: a str (encoded as UTF-8) or bytes."""
        if isinstance(keys, str):
            keys = keys.encode("utf-8")
        self.child.send(keys)

    def resize(self, rows, cols):
        """Gives the terminal a new size, as a window manager would: the emulated screen keeps its
        cells from the top left, then the program learns the size (SIGWINCH)."""
        self.pump(0.05)
        self.rows = rows
        self.cols = cols
        self.screen.resize(rows, cols)
        self.child.setwinsize(rows, cols)

    # The screen ----------------------------------------------------------------------------

    def row(self, n):
        """Row n (1-based) as text, padded with blanks to the width."""
        return self.screen.display[n - 1]

    def rows_text(self):
        return list(self.screen.display)

    def joined_text(self):
        """All rows one after another, so that text wrapped at the last column reads on."""
        return "".join(self.screen.display)

    def cell(self, row, col):
        """The pyte character of a cell (1-based); .data, .fg, .bg, .bold, .reverse."""
        return self.screen.buffer[row - 1][col - 1]

    def colours(self, row, col):
        c = self.cell(row, col)
        return c.fg, c.bg

    def cells(self):
        """Every cell of the screen as (row, col, char), row by row."""
        for y in range(self.rows):
            line = self.screen.buffer[y]
            for x in range(self.cols):
                yield y + 1, x + 1, line[x]

    def cursor(self):
        """The cursor position (row, col), 1-based."""
        return self.screen.cursor.y + 1, self.screen.cursor.x + 1

    def cursor_visible(self):
        return not self.screen.cursor.hidden

    def dump(self):
        lines = [f"{i + 1:3}|{line}|" for i, line in enumerate(self.screen.display)]
        r, c = self.cursor()
        lines.append(f"cursor at row {r}, column {c}, {'visible' if self.cursor_visible() else 'hidden'}")
        return "\n".join(lines)

    # The end -------------------------------------------------------------------------------

    def wait_exit(self, timeout=None):
        """Waits for the end of the program, reading its output to the end; returns the exit
        status (fails when it does not end or ends by a signal)."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while self.pump(0.1):
            if time.monotonic() > deadline:
                pytest.fail(f"the program did not end within {timeout or self.timeout}s\n{self.dump()}")
        self.child.wait()
        self.exit_status = self.child.exitstatus
        self.signal_status = self.child.signalstatus
        if self.signal_status is not None:
            pytest.fail(f"the program ended by signal {self.signal_status}\n{self.dump()}")
        return self.exit_status

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)
        self.child.close()


@pytest.fixture
def aerocalc():
    """A factory of Terminal runs; every run is ended at the end of the test."""
    started = []

    def start(**options):
        t = Terminal(**options)
        started.append(t)
        return t

    yield start
    for t in started:
        t.close()


class Recorder:
    """A shell around the program on the terminal that records what the program leaves behind:
    the terminal settings before and after it, its exit status, its process id and the name of
    the terminal (whose settings can then be read while the program runs)."""

    NAMES = ("before", "after", "status", "pid", "tty")

    def __init__(self, directory):
        self.files = {name: directory / f"recorded-{name}" for name in self.NAMES}

    def env(self):
        return {f"RECORD_{name.upper()}": str(path) for name, path in self.files.items()}

    def shell(self, redirections=""):
        """The shell command; `redirections` apply to the program alone. The inner shell records
        its pid, which the program takes over."""
        return ('tty > "$RECORD_TTY"; stty -g > "$RECORD_BEFORE"; '
                'sh -c \'echo $$ > "$RECORD_PID"; exec "$AEROCALC_UNDER_TEST"\' ' + redirections + '; '
                'echo $? > "$RECORD_STATUS"; stty -g > "$RECORD_AFTER"')

    def read(self, name):
        return self.files[name].read_text()

    def pid(self):
        return int(self.read("pid"))

    def status(self):
        return int(self.read("status"))

    def settings_now(self):
        """The settings of the terminal at this moment, as `stty -g` gives them."""
        return subprocess.run(["stty", "-g", "-F", self.read("tty").strip()], capture_output=True,
                              text=True, check=True).stdout

    def settings_given_back(self):
        return self.read("after") == self.read("before")


@pytest.fixture
def recorded(aerocalc, tmp_path):
    """Starts the program inside a recording shell on a terminal: returns the Terminal and its
    Recorder. Options as for Terminal, plus `redirections` for the program."""

    def start(redirections="", env=None, **options):
        recorder = Recorder(tmp_path)
        t = aerocalc(env={**(env or {}), **recorder.env()}, shell=recorder.shell(redirections), **options)
        return t, recorder

    return start


# Runs without a terminal -------------------------------------------------------------------

def run_binary(stdin, stdout, env=None, timeout=60, argv_prefix=()):
    """The binary with the given standard input and output (files, descriptors or PIPE) and no
    controlling terminal; standard error is captured. Fails when it does not end in time."""
    try:
        return subprocess.run(list(argv_prefix) + [binary_path()], stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, env=make_environment(extra=env),
                              start_new_session=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the program did not end within {timeout}s")


def run_redirected(stdin_bytes, tmp_path, stdout=None, **options):
    """The binary with standard input from a file holding `stdin_bytes` and standard output to a
    file, or to the given file object; returns the finished process and the output (None when
    `stdout` was given). Options as for run_binary."""
    source = tmp_path / "input.bin"
    source.write_bytes(stdin_bytes)
    with open(source, "rb") as fin:
        if stdout is not None:
            return run_binary(fin, stdout, **options), None
        target = tmp_path / "output.bin"
        with open(target, "wb") as fout:
            done = run_binary(fin, fout, **options)
        return done, target.read_bytes()

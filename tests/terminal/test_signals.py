"""Every signal at every moment of a terminal run: waiting for a key, in the middle of a repaint,
during a resize to 1x1 and to 1000x1000, while a paste is drawn, while stopped, while the terminal
does not read. A signal whose default action ends the process ends it by that same signal, with
the terminal's settings as they were before the run and its last bytes resetting the colours,
the scrolling region and the cursor; a stop signal stops it the same way, and it takes the
terminal again when continued. Plus the limits of a batch run: the file size and the memory.

The program runs as a job of its own (its own process group under a shell with job control), so
that a stop signal stops it as it stops a job started from a shell."""

import os
import platform
import re
import signal
import subprocess
import threading
import time

import pytest

from conftest import Recorder, binary_path, make_environment, tput

LENGTH_PROMPT = "Fuselage Length (ft) = "
INLET_PROMPT = "Position of Inlet (ft) = "
PASS_KEYS = "100\r20\r300\ry\r"

TERMINATING = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP, signal.SIGABRT,
               signal.SIGBUS, signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV, signal.SIGUSR2, signal.SIGALRM,
               signal.SIGTERM, signal.SIGSTKFLT, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF,
               signal.SIGIO, signal.SIGPWR, signal.SIGSYS, signal.SIGRTMIN, signal.SIGRTMIN + 5,
               signal.SIGRTMAX]
STOPPING = [signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU]
# The signals taken through every moment: those a user or a system sends most, one without a
# handler of its own, a real-time one, and a stop.
EVERY_MOMENT = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGUSR1, signal.SIGRTMIN + 1,
                signal.SIGTSTP]
MOMENTS = ["waiting", "repaint", "resize to 1x1", "resize to 1000x1000", "paste", "stopped", "not reading"]

# The write system call, as /proc/<pid>/syscall names it on this host (a program under qemu-user
# makes the host's calls); a 32-bit x86 program on a 64-bit x86 host makes the 32-bit calls.
WRITE_CALL = {"x86_64": 1, "aarch64": 64, "s390x": 4, "i686": 4, "i386": 4}.get(platform.machine())
I386_WRITE_CALL = 4


def write_call():
    path = os.environ.get("AEROCALC_BINARY", "")
    if WRITE_CALL == 1 and not os.environ.get("AEROCALC_EMULATOR") and path:
        with open(path, "rb") as f:
            header = f.read(5)
        if header[:4] == b"\x7fELF" and header[4] == 1:  # a 32-bit program
            return I386_WRITE_CALL
    return WRITE_CALL


def signal_name(sig):
    if signal.SIGRTMIN < sig <= signal.SIGRTMAX:
        return f"SIGRTMIN+{sig - signal.SIGRTMIN}"
    return signal.Signals(sig).name


def process_state(pid):
    """The state letter of the process; "gone" once it has ended and been waited for."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return "gone"


def blocked_in_write(pid):
    try:
        with open(f"/proc/{pid}/syscall") as f:
            return f.read().split()[0] == str(write_call())
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


class Job:
    """The program as a job of a shell with job control (a process group of its own, in the
    foreground of the terminal), its terminal settings recorded before and after, cores off."""

    def __init__(self, aerocalc, tmp_path, rows=25, cols=80):
        self.record = Recorder(tmp_path)
        inner = "ulimit -c 0; " + self.record.shell()
        self.t = aerocalc(rows=rows, cols=cols, env={**self.record.env(), "AEROCALC_JOB": inner},
                          shell="exec bash --norc --noprofile -c 'set -m; (eval \"$AEROCALC_JOB\")'")
        self.t.wait_prompt(LENGTH_PROMPT)
        self.pid = self.record.pid()

    def wait(self, predicate, what, timeout=15):
        deadline = time.monotonic() + timeout
        while not predicate():
            assert time.monotonic() < deadline, f"{what}: not seen within {timeout}s\n{self.t.dump()}"
            self.t.pump(0.02)

    def wait_state(self, states, what, read=True, timeout=15):
        deadline = time.monotonic() + timeout
        while (state := process_state(self.pid)) not in states:
            assert state not in ("Z", "gone"), f"{what}: the program ended\n{self.t.dump()}"
            assert time.monotonic() < deadline, f"{what}: state {process_state(self.pid)} after {timeout}s"
            if read:
                self.t.pump(0.02)
            else:
                time.sleep(0.02)

    def continue_(self):
        """Continues the stopped program and waits until it has the terminal again: raw mode and
        its screen's colours sent anew."""
        again = len(self.t.raw)
        os.kill(self.pid, signal.SIGCONT)
        self.wait(lambda: re.search(rb"\x1b\]12;.*\x1b\[44m", self.t.raw[again:], re.DOTALL)
                  and self.record.settings_now() != self.record.read("before"),
                  "the terminal taken again after the continue")
        # The cursor is as the give-back or another program left it: the whole repaint (it begins
        # with the run's cursor colour) hides it before it paints.
        after = bytes(self.t.raw[again:])
        repaint = after[after.find(b"\x1b]12;"):]
        assert b"\x1b[?25l" in repaint[:repaint.find(b"\x1b[44m")], repaint[:300]

    def raw_only(self):
        """From now on the bytes are kept but not shown on the emulated screen (a screen of a
        million cells is too slow to emulate)."""
        self.t.stream.feed = lambda data: None

    def resize(self, rows, cols, shown=True):
        if shown:
            self.t.resize(rows, cols)
        else:
            self.t.rows, self.t.cols = rows, cols
            self.t.child.setwinsize(rows, cols)


def assert_terminal_reset(raw, rows, what):
    """The last of every setting the program sends puts the terminal's own back: colours, the
    scrolling region (the whole window of `rows` rows), the cursor shown in its own shape and
    colour, the Alt keys' setting."""
    sgr0 = tput("xterm", "sgr0")
    last_reset = raw.rfind(sgr0)
    assert last_reset >= 0, f"{what}: no colour reset"
    assert not re.search(rb"\x1b\[[0-9;]*m", raw[last_reset + len(sgr0):]), f"{what}: colours after the reset"
    regions = re.findall(rb"\x1b\[([0-9;]*)r", raw)
    if regions:
        assert regions[-1] in (b"", b"1;%d" % rows), f"{what}: scrolling region {regions[-1]!r} in {rows} rows"
    assert raw.rfind(b"\x1b[?25h") > raw.rfind(b"\x1b[?25l"), f"{what}: the cursor left hidden"
    shapes = re.findall(rb"\x1b\[[0-9]* q", raw)
    if shapes:
        assert shapes[-1] == tput("xterm", "Se"), f"{what}: cursor shape {shapes[-1]!r} left"
    if b"\x1b]12;" in raw:
        assert raw.rfind(b"\x1b]112") > raw.rfind(b"\x1b]12;"), f"{what}: cursor colour left"
    if b"\x1b[?1036h" in raw:
        assert raw.rfind(b"\x1b[?1036r") > raw.rfind(b"\x1b[?1036h"), f"{what}: the Alt keys' setting left"


def assert_shown_in_own_colours(job):
    t = job.t
    assert all(ch.bg == "default" for _, _, ch in t.cells()), t.dump()
    assert t.cursor_visible(), t.dump()


def paste_in_background(job, keys):
    """Sends keys from a thread of its own (the program may stop reading them while its output is
    not read)."""
    def send():
        try:
            job.t.send(keys)
        except OSError:  # the terminal closed meanwhile
            pass
    thread = threading.Thread(target=send, daemon=True)
    thread.start()
    return thread


def reach(job, moment):
    """Brings the run to the moment; returns whether the emulated screen still follows it."""
    t = job.t
    t.send("12")
    t.wait_prompt(LENGTH_PROMPT + "12")
    if moment == "waiting":
        t.settle(quiet=0.1)
    elif moment == "repaint":
        job.resize(60, 200)  # the signal right behind the size: the repaint is under way
    elif moment == "resize to 1x1":
        job.resize(1, 1)
    elif moment == "resize to 1000x1000":
        job.raw_only()
        job.resize(1000, 1000, shown=False)
    elif moment == "paste":
        t.send("\x7f\x7f")
        sent = len(t.raw)
        paste_in_background(job, PASS_KEYS * 60)
        job.wait(lambda: b"Thickness" in t.raw[sent:], "the first result of the paste")
    elif moment == "stopped":
        os.kill(job.pid, signal.SIGTSTP)
        job.wait_state("T", "stopped")
    elif moment == "not reading":
        if write_call() is None:
            pytest.skip(f"the write call's number on {platform.machine()} is not known here")
        try:
            with open(f"/proc/{job.pid}/syscall") as f:
                f.read()
        except PermissionError:  # (a ptrace scope that lets only a parent look)
            pytest.skip("the program's system call cannot be read here")
        t.send("\x7f\x7f")
        paste_in_background(job, PASS_KEYS * 400)
        deadline = time.monotonic() + 15
        while not blocked_in_write(job.pid):  # the terminal's buffer is full
            assert time.monotonic() < deadline, "the program never waited for the terminal to read"
            time.sleep(0.01)
    return moment != "resize to 1000x1000"


CASES = ([(sig, "waiting") for sig in TERMINATING + STOPPING]
         + [(sig, moment) for moment in MOMENTS[1:] for sig in EVERY_MOMENT])

# An emulator (qemu-user) takes the host's fault signals and some real-time signals for its own
# work: sent to it from outside they need not reach the program as they are.
EMULATOR_OWN = {signal.SIGSEGV, signal.SIGBUS, signal.SIGILL, signal.SIGFPE, signal.SIGTRAP, signal.SIGABRT,
                signal.SIGSYS}


def skip_under_an_emulator(sig):
    if os.environ.get("AEROCALC_EMULATOR") and (sig in EMULATOR_OWN or sig >= signal.SIGRTMIN):
        pytest.skip(f"{signal_name(sig)} is the emulator's own")


@pytest.mark.parametrize("sig, moment", CASES, ids=[f"{signal_name(s)}-{m}" for s, m in CASES])
def test_signal_at_a_moment_gives_the_terminal_back(aerocalc, tmp_path, sig, moment):
    skip_under_an_emulator(sig)
    job = Job(aerocalc, tmp_path)
    t = job.t
    shown = reach(job, moment)
    reading = moment != "not reading"
    os.kill(job.pid, sig)
    if sig in STOPPING:
        if moment == "stopped":  # a stop of a stopped job changes nothing
            assert process_state(job.pid) == "T"
        else:
            job.wait_state("T", f"stopped by {signal_name(sig)}", read=reading, timeout=10)
        # Stopped: the settings as before, the terminal's own colours, region and cursor.
        assert job.record.settings_now() == job.record.read("before")
        t.settle(quiet=0.2)
        assert_terminal_reset(bytes(t.raw), t.rows, f"stopped by {signal_name(sig)} {moment}")
        if shown and reading:
            assert_shown_in_own_colours(job)
        # Continued: raw mode and the program's screen again; it still ends by a signal.
        job.continue_()
        sig = signal.SIGTERM
        os.kill(job.pid, sig)
    elif moment == "stopped":
        os.kill(job.pid, signal.SIGCONT)  # the signal waits for the continue
    if not reading:
        # Never read again until the program has ended: it may not wait for the terminal.
        job.wait_state(("Z", "gone"), "the end while the terminal does not read", read=False, timeout=10)
    assert t.wait_exit(timeout=60) == 0
    assert job.record.status() == 128 + sig, f"ended with status {job.record.status()}\n{t.dump()}"
    assert job.record.settings_given_back()
    if reading:
        assert_terminal_reset(bytes(t.raw), t.rows, f"{signal_name(sig)} {moment}")
        if shown:
            assert_shown_in_own_colours(job)


def pause(microseconds):
    """Waits about that long (a sleep would wait far longer)."""
    end = time.perf_counter_ns() + microseconds * 1000
    while time.perf_counter_ns() < end:
        pass


# The crash seen: the window grows and a stop comes within a millisecond, while the renderer
# takes the new size. Seen in about a third of tries; 30 tries here, the stop sent from at once
# to `within` microseconds after the size (about the time the program takes to answer the size
# with its first byte), spread evenly, so that some come while the program takes the size. Each
# try makes the window larger than ever before, so that the program needs room for more cells
# each time (the first from 80x25 to 200x60).
TRIES = 30


@pytest.mark.parametrize("rows, cols, within", [(60, 200, 1000), (900, 1000, 3000)],
                         ids=["200x60", "1000x900"])
def test_stop_right_behind_a_growing_window_never_crashes(aerocalc, tmp_path, rows, cols, within):
    if os.environ.get("AEROCALC_EMULATOR"):
        pytest.skip("under an emulator the program's moments are not where these times put them")
    job = Job(aerocalc, tmp_path)
    t = job.t
    shown = rows * cols < 100000
    if not shown:
        job.raw_only()
    for attempt in range(TRIES):
        job.resize(rows + attempt, cols, shown)
        pause(attempt * within // TRIES)
        os.kill(job.pid, signal.SIGTSTP)
        job.wait_state("T", f"stopped after the resize to {cols}x{rows + attempt}, try {attempt + 1}")
        assert job.record.settings_now() == job.record.read("before")
        job.continue_()
        t.settle(quiet=0.05)  # the repaint done: the next size is taken at once
    t.settle(quiet=0.2)
    os.kill(job.pid, signal.SIGTERM)
    assert t.wait_exit() == 0
    assert job.record.status() == 128 + signal.SIGTERM, t.dump()
    assert job.record.settings_given_back()
    assert_terminal_reset(bytes(t.raw), t.rows, "after the resizes")


# Limits of a batch run ------------------------------------------------------------------------

def batch(tmp_path, limit, passes, stdout):
    source = tmp_path / "input.bin"
    source.write_bytes(b"100\r\n20\r\n300\r\ny\r\n" * (passes - 1) + b"100\r\n20\r\n300\r\nn\r\n")
    env = make_environment()
    env["AEROCALC_UNDER_TEST"] = binary_path()
    with open(source, "rb") as fin:
        return subprocess.run(["sh", "-c", f'{limit}; exec "$AEROCALC_UNDER_TEST"'], stdin=fin, stdout=stdout,
                              stderr=subprocess.PIPE, env=env, start_new_session=True, timeout=60)


def test_output_beyond_the_file_size_limit_is_reported_as_a_failed_write(tmp_path):
    whole = tmp_path / "whole.bin"
    with open(whole, "wb") as fout:
        assert batch(tmp_path, "true", 200, fout).returncode == 0
    target = tmp_path / "output.bin"
    with open(target, "wb") as fout:
        done = batch(tmp_path, "ulimit -f 1", 200, fout)  # one block (512 or 1024 bytes): far less
    # Like a full disk: the report on standard error, exit code 0, the output as far as it fitted.
    assert done.returncode == 0, (done.returncode, done.stderr)
    assert re.fullmatch(rb"aerocalc: [A-Za-z/ ]+ in module AEROCALC at address [0-9A-F]{4}:[0-9A-F]{4}\n",
                        done.stderr), done.stderr
    out = target.read_bytes()
    assert len(out) in (512, 1024)
    assert whole.read_bytes().startswith(out)


def test_batch_run_out_of_memory_exits_70_with_one_line(tmp_path):
    """Address-space limits in steps of 16 KB, from below what the loader needs for the libraries up
    to a limit the whole run fits in: the memory runs out at every point on the way, start-up
    included, and each run either ends with exit code 70 and one line on standard error or is
    whole."""
    if os.environ.get("AEROCALC_EMULATOR"):
        pytest.skip("an emulator needs far more address space than the program")
    with open(binary_path(), "rb") as f:
        if b"__asan_init" in f.read():
            pytest.skip("the sanitizer build reserves far more address space than the program")
    seen = {}
    for kilobytes in range(4096, 65536, 16):
        done = batch(tmp_path, f"ulimit -v {kilobytes}", 2000, subprocess.DEVNULL)
        if done.returncode == 127 and not done.stderr.startswith(b"aerocalc: "):
            continue  # the loader's own failure (its message, exit code 127), before the program runs
        seen[kilobytes] = done.returncode
        if done.returncode == 0 and done.stderr == b"":
            break  # a whole run
        assert done.returncode == 70, (kilobytes, done.returncode, done.stderr)
        assert done.stderr.count(b"\n") == 1 and done.stderr.startswith(b"aerocalc: "), (kilobytes, done.stderr)
    else:
        pytest.fail(f"no whole run under any limit tried: {seen}")

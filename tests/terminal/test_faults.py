"""Faults from outside, through the real binary: standard output on a full filesystem, standard
input that is a directory, empty or random bytes, signals while a prompt waits for a key, the
output kept whole on every way out, and a long run with flat memory and a clean memory check."""

import errno
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import binary_path, make_environment, run_binary, run_redirected

HERE = Path(__file__).resolve().parent
GENERATOR = HERE.parent.parent / "bench" / "batch" / "generate_passes.py"

LENGTH = b"Fuselage Length (ft) = "
INLET = b"Position of Inlet (ft) = "
SPEED = b"Aircraft Speed (kts) = "
RESULT_LABEL = b"Turbulent Boundary Layer Thickness = "
RESULT = RESULT_LABEL + b"1.769669 in."
AGAIN = b"Calculate Another (Y or N)? "
LOCATION = rb"[0-9A-F]{4}:"

PASS_IN = b"100\r\n20\r\n300\r\n"


def pass_out(reply):
    """The redirected output of the pass 100, 20, 300 answered with `reply`; a repeat adds two
    empty rows before the next pass."""
    out = (LENGTH + b"100\r\n" + INLET + b"20\r\n" + SPEED + b"300\r\n\r\n" + RESULT + b"\r\n\r\n"
           + AGAIN + reply + b"\r\n")
    return out + b"\r\n\r\n" if reply == b"y" else out


def report(message, step):
    """The pattern of a report row with its line ends."""
    return rb"\r\n" + re.escape(message) + rb" in module AEROCALC at address " + LOCATION + step + rb"\r\n"


# Standard output on a full filesystem ------------------------------------------------------

@pytest.fixture
def small_filesystem(tmp_path):
    """A 64 KB tmpfs mounted on a temporary directory, unmounted at the end."""
    if os.geteuid() != 0:
        pytest.skip("mounting a small tmpfs needs root")
    if shutil.which("mount") is None or shutil.which("umount") is None:
        pytest.skip("mount and umount are not installed")
    mount_point = tmp_path / "small"
    mount_point.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(mount_point)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip(f"cannot mount a tmpfs here: {mounted.stderr.strip()}")
    try:
        yield mount_point
    finally:
        subprocess.run(["umount", str(mount_point)], check=True)


def fill(mount_point, leave_free):
    """Fills the filesystem until only `leave_free` bytes (a multiple of its block size) are
    left; returns the free bytes as the filesystem reports them."""
    with open(mount_point / "filler", "wb", buffering=0) as f:
        block = b"\0" * 4096
        try:
            while True:
                free = os.statvfs(mount_point)
                if free.f_bavail * free.f_frsize <= leave_free:
                    break
                f.write(block)
        except OSError as e:
            assert e.errno == errno.ENOSPC
    free = os.statvfs(mount_point)
    return free.f_bavail * free.f_frsize


FULL_PASSES = 2000  # about 480 KB of output, several blocks of the output buffer


@pytest.mark.parametrize("leave_free", [0, 24 * 1024], ids=["full", "24K free"])
def test_output_on_a_full_filesystem_keeps_what_fitted_and_ends_with_exit_code_0(
        small_filesystem, tmp_path, leave_free):
    free = fill(small_filesystem, leave_free)
    assert free == leave_free
    expected = pass_out(b"y") * (FULL_PASSES - 1) + pass_out(b"n")
    source = tmp_path / "input.bin"
    source.write_bytes((PASS_IN + b"y\r\n") * (FULL_PASSES - 1) + PASS_IN + b"n\r\n")
    target = small_filesystem / "output.bin"
    with open(source, "rb") as fin, open(target, "wb") as fout:
        done = run_binary(fin, fout, timeout=60)
    out = target.read_bytes()
    # The write that finds the disk full raises a device fault; its report cannot go to the full
    # output, so it goes to standard error instead; no end prompt, exit code 0.
    assert done.returncode == 0, done.stderr
    assert re.fullmatch(rb"aerocalc: Device fault in module AEROCALC at address [0-9A-F]{4}:[0-9A-F]{4}\n",
                        done.stderr), done.stderr
    # Every byte the filesystem took is the program's output, in order, and it took all it could.
    assert len(out) == free
    assert expected.startswith(out), out[-200:]


# The steps that write the pass 100, 20, 300 answered y, with their texts: a write that does not fit
# the buffer writes it out under the location of the step it comes from.
PASS_STEPS = [
    (LENGTH + b"100\r\n", b"0059"), (INLET + b"20\r\n", b"0082"), (SPEED + b"300\r\n", b"00AB"),
    (b"\r\n", b"00FF"), (RESULT_LABEL[:-1], b"0108"), (b" 1.769669 ", b"0115"), (b"in.\r\n", b"011E"),
    (b"\r\n", b"0127"), (AGAIN + b"y\r\n", b"0139"), (b"\r\n", b"018F"), (b"\r\n", b"0198"),
]
BLOCK = 64 * 1024


def step_writing(offset):
    """The step location whose text holds the output byte at `offset` (passes answered y)."""
    assert b"".join(text for text, _ in PASS_STEPS) == pass_out(b"y")
    at = offset % len(pass_out(b"y"))
    for text, step in PASS_STEPS:
        if at < len(text):
            return step
        at -= len(text)


@pytest.mark.parametrize("fitting_blocks", [0, 3, 7])
def test_a_write_that_fails_later_is_reported_at_the_step_whose_text_did_not_fit(tmp_path, fitting_blocks):
    # A file that takes a number of whole blocks (a file size limit): the write of the next block
    # fails with EFBIG, a device fault, reported at the step whose text did not fit in the buffer;
    # the file keeps the blocks that fitted.
    failing_at = (fitting_blocks + 1) * BLOCK
    passes = failing_at // len(pass_out(b"y")) + 20
    source = tmp_path / "input.bin"
    source.write_bytes((PASS_IN + b"y\r\n") * passes + PASS_IN + b"n\r\n")
    target = tmp_path / "output.bin"
    with open(source, "rb") as fin, open(target, "wb") as fout:
        done = run_binary(fin, fout, argv_prefix=("prlimit", f"--fsize={fitting_blocks * BLOCK}", "--"))
    assert done.returncode == 0, done.stderr
    assert re.fullmatch(rb"aerocalc: Device fault in module AEROCALC at address " + LOCATION
                        + step_writing(failing_at) + rb"\n", done.stderr), done.stderr
    out = target.read_bytes()
    assert len(out) == fitting_blocks * BLOCK
    assert (pass_out(b"y") * passes).startswith(out)


def test_output_on_a_full_filesystem_with_keys_from_the_terminal_ends_without_a_key(small_filesystem, recorded):
    fill(small_filesystem, 0)
    t, record = recorded(redirections='> "$FULL_OUTPUT"', env={"FULL_OUTPUT": str(small_filesystem / "output.bin")})
    # The first prompt cannot be written: the run ends at once with no key typed.
    assert t.wait_exit(timeout=15) == 0
    assert record.status() == 0
    assert record.settings_given_back()
    assert (small_filesystem / "output.bin").read_bytes() == b""
    assert not any("Hit any key" in row for row in t.rows_text()), t.dump()
    assert blue_cells(t) == [] and t.cursor_visible(), t.dump()


# Standard input that is no text file -------------------------------------------------------

# A few kilobytes of noise: every byte value but 03h, so the lines it makes are refused or
# converted and never broken off; the case with a 03h shows the break.
NOISE_SIZE = 4096
BREAK_AT = 1500


@pytest.fixture(scope="module")
def noise():
    source = random.Random(20261224)
    return bytes(b for b in source.randbytes(2 * NOISE_SIZE) if b != 0x03)[:NOISE_SIZE]


REFUSED = rb"\r\n(?:Overflow\r\n|Type mismatch\r\n)?Redo from start\r\n"
A_REPORT = rb"\r\n[^\r\n]+ in module AEROCALC at address " + LOCATION + rb"[0-9A-F]{4}\r\n"

ODD_INPUTS = [
    # name, the bytes of standard input (None: a directory), the pattern of the whole output
    ("directory", None, re.escape(LENGTH) + report(b"Device I/O error", b"0059")),
    ("empty", lambda noise: b"", re.escape(LENGTH) + report(b"Input past end of file", b"0059")),
    ("noise", lambda noise: noise,
     re.escape(LENGTH) + rb".*" + REFUSED + rb".*" + A_REPORT),
    ("noise after a pass", lambda noise: PASS_IN + b"y\r\n" + noise,
     re.escape(pass_out(b"y") + LENGTH) + rb".*" + REFUSED + rb".*" + A_REPORT),
    ("noise with a break in it", lambda noise: noise[:BREAK_AT] + b"\x03" + noise[BREAK_AT:],
     re.escape(LENGTH) + rb".*" + REFUSED + rb".*\*Break\*"),
]


@pytest.mark.parametrize("name,content,output", ODD_INPUTS, ids=[c[0] for c in ODD_INPUTS])
def test_odd_standard_input_ends_with_a_report_and_keeps_the_output(tmp_path, noise, name, content, output):
    if content is None:
        fd = os.open(tmp_path, os.O_RDONLY | os.O_DIRECTORY)
    else:
        source = tmp_path / "input.bin"
        source.write_bytes(content(noise))
        fd = os.open(source, os.O_RDONLY)
    target = tmp_path / "output.bin"
    try:
        with open(target, "wb") as fout:
            done = run_binary(fd, fout, timeout=60)
    finally:
        os.close(fd)
    out = target.read_bytes()
    assert done.returncode == 0, done.stderr  # a crash would be a negative status
    assert done.stderr == b""
    assert re.fullmatch(output, out, re.DOTALL), out[:200] + b" ... " + out[-200:]
    assert b"Hit any key" not in out
    # Every line read up to the end (or up to the break) was answered with a prompt: the one it
    # was typed at again after a refusal, or the next one.
    read = b"" if content is None else content(noise).split(b"\x03")[0]
    prompts = sum(out.count(p) for p in (LENGTH, INLET, SPEED, AGAIN))
    assert prompts == read.count(b"\r") + 1, out[-200:]


# Signals while a prompt waits for a key ----------------------------------------------------

def blue_cells(t):
    return [(r, c) for r, c, ch in t.cells() if ch.bg == "blue"]


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGHUP, signal.SIGINT],
                         ids=lambda s: signal.Signals(s).name)
def test_signal_at_the_repeat_prompt_gives_the_terminal_back_and_keeps_the_text(recorded, sig):
    t, record = recorded()
    for prompt, value in ((LENGTH, "100"), (INLET, "20"), (SPEED, "300")):
        t.wait_prompt(prompt)
        t.send(value + "\r")
    t.wait_prompt(AGAIN)
    t.settle()
    shown = [row.rstrip() for row in t.rows_text()[:7]]
    assert shown[4] == RESULT.decode(), t.dump()
    assert len(blue_cells(t)) == t.rows * t.cols, t.dump()
    os.kill(record.pid(), sig)
    assert t.wait_exit() == 0  # the shell goes on after the program
    assert record.status() == 128 + sig  # the program ended by the signal
    assert record.settings_given_back()
    # The text written before the signal stays, on the terminal's own colours, cursor visible
    # (the shell may add its word about the signal behind the prompt).
    after = [row.rstrip() for row in t.rows_text()[:7]]
    assert after[:6] == shown[:6] and after[6].startswith(shown[6]), t.dump()
    assert blue_cells(t) == [], t.dump()
    assert t.cursor_visible()


# No output lost on any way out -------------------------------------------------------------

WAYS_OUT = [
    # name, the input after the passes, the pattern of the output after them
    ("normal end", PASS_IN + b"n\r\n", re.escape(pass_out(b"n"))),
    ("error report", b"100\r\n20\r\n0\r\n",
     re.escape(LENGTH + b"100\r\n" + INLET + b"20\r\n" + SPEED + b"0\r\n") + report(b"Division by zero", b"00EA")),
    # The typed text goes to the stream only when the line is accepted.
    ("break", b"12\x03", re.escape(LENGTH + b"*Break*")),
    ("end of input", b"", re.escape(LENGTH) + report(b"Input past end of file", b"0059")),
]


@pytest.mark.parametrize("passes", [1, 3000])
@pytest.mark.parametrize("name,last_input,last_output", WAYS_OUT, ids=[c[0] for c in WAYS_OUT])
def test_redirected_output_is_whole_on_every_way_out(tmp_path, name, last_input, last_output, passes):
    done, out = run_redirected((PASS_IN + b"y\r\n") * passes + last_input, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stderr == b""
    assert re.fullmatch(re.escape(pass_out(b"y") * passes) + last_output, out), out[-300:]


# Memory: a check under valgrind, and a long soak run ---------------------------------------

def sanitizer_build(path):
    with open(path, "rb") as f:
        return b"__asan_init" in f.read()


def static_program(path):
    """Whether an ELF program has no interpreter (a static program, as the cross builds make)."""
    with open(path, "rb") as f:
        elf = f.read(1 << 16)
    if elf[:4] != b"\x7fELF":
        return False
    order = "<" if elf[5] == 1 else ">"
    if elf[4] == 2:  # 64-bit: e_phoff at 32, e_phentsize and e_phnum at 54
        (offset,), (size, count) = struct.unpack_from(order + "Q", elf, 32), struct.unpack_from(order + "HH", elf, 54)
    else:  # 32-bit: e_phoff at 28, e_phentsize and e_phnum at 42
        (offset,), (size, count) = struct.unpack_from(order + "I", elf, 28), struct.unpack_from(order + "HH", elf, 42)
    kinds = [struct.unpack_from(order + "I", elf, offset + i * size)[0] for i in range(count)]
    return 3 not in kinds  # PT_INTERP


def generate_passes(count, path):
    subprocess.run([sys.executable, str(GENERATOR), str(count), str(path)], check=True)


MEMCHECK_PASSES = 20000
MEMCHECK_ENDINGS = [
    # name, what follows the last generated pass in place of its reply "n", the end of the output
    ("normal end", b"n\r\n", re.escape(AGAIN + b"n\r\n")),
    ("error report", b"y\r\n100\r\n20\r\n0\r\n", report(b"Division by zero", b"00EA")),
    ("break", b"y\r\n12\x03", re.escape(LENGTH + b"*Break*")),
    ("end of input", b"y\r\n", re.escape(LENGTH) + report(b"Input past end of file", b"0059")),
]


@pytest.mark.parametrize("name,reply,end", MEMCHECK_ENDINGS, ids=[c[0] for c in MEMCHECK_ENDINGS])
def test_memcheck_finds_no_error_and_no_leak(tmp_path, name, reply, end):
    if shutil.which("valgrind") is None:
        pytest.skip("valgrind is not installed")
    if os.environ.get("AEROCALC_EMULATOR"):
        pytest.skip("the binary runs under an emulator, which valgrind cannot follow")
    if static_program(binary_path()):
        pytest.skip("a static program: valgrind cannot follow its allocations")
    if sanitizer_build(binary_path()):
        pytest.skip("the binary is the sanitizer build, which valgrind cannot run")
    passes = tmp_path / "passes.txt"
    generate_passes(MEMCHECK_PASSES, passes)
    data = passes.read_bytes()
    assert data.endswith(b"n\r\n")
    # The software unit: valgrind does not carry out every x87 instruction of the hardware unit.
    done, out = run_redirected(data[:-3] + reply, tmp_path, env={"NO87": ""}, timeout=300,
                          argv_prefix=["valgrind", "--tool=memcheck", "--leak-check=full",
                                       "--show-leak-kinds=all", "--error-exitcode=99"])
    log = done.stderr.decode(errors="replace")
    assert done.returncode == 0, log  # 99 for any error or leak found
    assert "ERROR SUMMARY: 0 errors" in log, log
    # Every block is freed, but for the emergency pool of the C++ run time linked into the
    # program: made once before main for exceptions thrown when memory runs out, and kept to the
    # end (the shared run time has it freed by valgrind, a linked-in one cannot).
    if "All heap blocks were freed" not in log:
        assert re.search(r"in use at exit: [0-9,]+ bytes in 1 blocks", log), log
        assert re.search(r"still reachable in loss record 1 of 1\n(==\d+==.*\n)*?==\d+==    by 0x[0-9A-F]+: "
                         r"_GLOBAL__sub_I_eh_alloc\.cc", log), log
    assert out.count(b"\r\n" + RESULT_LABEL) == MEMCHECK_PASSES, out[-300:]
    assert re.search(end + rb"\Z", out[-300:]), out[-300:]


def soak(count, work):
    """A batch run of `count` generated passes, its output read through a pipe: returns the exit
    status, the number of result rows, the last bytes of the output and the peak memory in KB."""
    passes = work / f"passes-{count}.txt"
    generate_passes(count, passes)
    peak_file = work / f"peak-{count}.txt"
    marker = b"\r\n" + RESULT_LABEL
    results, tail = 0, b""
    with open(passes, "rb") as fin:
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", str(peak_file), binary_path()],
                                 stdin=fin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 env=make_environment(), start_new_session=True)
        while True:
            chunk = child.stdout.read(1 << 20)
            if not chunk:
                break
            # The tail kept is too short to hold a whole marker: none is counted twice.
            block = tail[-(len(marker) - 1):] + chunk
            results += block.count(marker)
            tail = (tail + chunk)[-200:]
        child.stdout.close()
        status = child.wait()
    passes.unlink()
    return status, results, tail, int(peak_file.read_text().split()[-1])


@pytest.mark.skipif(os.environ.get("AEROCALC_SOAK") != "1", reason="the long soak runs with AEROCALC_SOAK=1")
def test_soak_ten_million_passes_with_flat_memory(tmp_path):
    if not os.access("/usr/bin/time", os.X_OK):
        pytest.skip("GNU time is not installed")
    peaks = {}
    for count in (10_000, 10_000_000):
        status, results, tail, peaks[count] = soak(count, tmp_path)
        assert status == 0
        assert results == count
        assert tail.endswith(AGAIN + b"n\r\n"), tail
    print(f"peak memory: 10k passes {peaks[10_000]} KB, 10M passes {peaks[10_000_000]} KB")
    # A leak of one byte in ten passes would add a megabyte over the run.
    assert peaks[10_000_000] - peaks[10_000] < 1024, peaks

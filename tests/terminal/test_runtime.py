"""The run time seen from outside: error reports, the break, the end prompt, the exit code on
every way out, failing standard output, and the terminal given back after a signal."""

import os
import re
import signal
import subprocess

import pytest

from conftest import binary_path, make_environment, run_redirected

LOCATION = "[0-9A-F]{{4}}:"
REPORT = "{message} in module AEROCALC at address " + LOCATION + "{step}"
HIT_ANY_KEY = "Hit any key to return to system"
PASS = "100\r\n20\r\n300\r\n"


# The last bytes of the output: the row the error ends (prompt and echo, or the prompt alone when
# the input ended), the report row after an empty one where a typed line ended, and a line end.
REDIRECTED_ERRORS = [
    ("speed zero", b"100\r\n20\r\n0\r\n",
     rb"Aircraft Speed \(kts\) = 0\r\n\r\n" + REPORT.format(message="Division by zero", step="00EA").encode()),
    ("opposite signs", b"100\r\n20\r\n-300\r\n",
     rb"Aircraft Speed \(kts\) = -300\r\n\r\n" + REPORT.format(message="Illegal function call", step="00E7").encode()),
    ("result too large", b"0.25\r\n3E38\r\n0.25\r\n",
     rb"Aircraft Speed \(kts\) = 0.25\r\n\r\n" + REPORT.format(message="Overflow", step="00F4").encode()),
    ("input ends at the third prompt", b"100\r\n20\r\n",
     rb"Aircraft Speed \(kts\) = \r\n" + REPORT.format(message="Input past end of file", step="00AB").encode()),
]


@pytest.mark.parametrize("name,stdin_bytes,tail", REDIRECTED_ERRORS, ids=[c[0] for c in REDIRECTED_ERRORS])
def test_redirected_error_report_ends_the_output_without_end_prompt(tmp_path, name, stdin_bytes, tail):
    done, out = run_redirected(stdin_bytes, tmp_path)
    assert done.returncode == 0, done.stderr
    assert re.search(tail + rb"\r\n\Z", out), out[-200:]
    assert HIT_ANY_KEY.encode() not in out
    first = stdin_bytes.split(b"\r\n")[0]
    assert out.startswith(b"Fuselage Length (ft) = " + first + b"\r\n"), out[:100]
    assert done.stderr == b""


def test_redirected_normal_end_writes_no_report(tmp_path):
    done, out = run_redirected(PASS.encode() + b"n\r\n", tmp_path)
    assert done.returncode == 0, done.stderr
    assert b"1.769669" in out
    assert b" in module " not in out and HIT_ANY_KEY.encode() not in out
    assert done.stderr == b""


def test_redirected_break_ends_the_output_with_break_and_no_line_end(tmp_path):
    # Ctrl-C (byte 3) in redirected input is the break key as well; whether the typed text is in
    # the stream by then is the line editor's affair.
    done, out = run_redirected(b"12\x03", tmp_path)
    assert done.returncode == 0, done.stderr
    assert re.search(rb"\AFuselage Length \(ft\) = (12)?\*Break\*\Z", out), out[-100:]
    assert HIT_ANY_KEY.encode() not in out
    assert done.stderr == b""


# The input rules end a line with a carriage return and ignore a line feed: input written with LF
# line ends runs out at the first prompt, and standard error says why.
LINE_END_INPUTS = [
    # name, standard input, whether the hint is given
    ("LF line ends", b"100\n20\n300\nn\n", True),
    ("LF line ends, the last without", b"100\n20", True),
    ("CR LF line ends", b"100\r\n20\r\n", False),
    ("CR line ends", b"100\r20\r", False),
    ("LF line ends and one CR LF", b"100\r\n20\n300\n", False),
    ("no line end", b"100", False),
]
CODE_BASE = re.compile(rb"( at address )[0-9A-F]{4}:")


@pytest.mark.parametrize("name,stdin_bytes,hint", LINE_END_INPUTS, ids=[c[0] for c in LINE_END_INPUTS])
def test_input_without_carriage_returns_ends_with_a_hint_on_standard_error(tmp_path, name, stdin_bytes, hint):
    done, out = run_redirected(stdin_bytes, tmp_path)
    assert done.returncode == 0, done.stderr
    assert b"Input past end of file in module AEROCALC" in out
    # Standard output is what the input rules make of the bytes: line feeds are not there at all.
    (tmp_path / "plain").mkdir()
    without_line_feeds, plain = run_redirected(stdin_bytes.replace(b"\n", b""), tmp_path / "plain")
    assert without_line_feeds.returncode == 0
    assert CODE_BASE.sub(rb"\1", out) == CODE_BASE.sub(rb"\1", plain)
    if hint:
        assert re.fullmatch(rb"aerocalc: input lines must end with a carriage return \(CR\)[^\n]*"
                            rb"sed 's/\$/\\r/'[^\n]*\n", done.stderr), done.stderr
    else:
        assert done.stderr == b"", done.stderr


FAILING_OUTPUT_INPUTS = [
    ("normal end", PASS.encode() * 3 + b"n\r\n"),
    ("error report", b"100\r\n20\r\n0\r\n"),
    ("break", b"12\x03"),
    ("many passes", (PASS + "y\r\n").encode() * 2000 + PASS.encode() + b"n\r\n"),
]


@pytest.mark.parametrize("name,stdin_bytes", FAILING_OUTPUT_INPUTS, ids=[c[0] for c in FAILING_OUTPUT_INPUTS])
def test_output_to_a_full_device_ends_with_exit_code_0_and_says_so_on_standard_error(
        tmp_path, name, stdin_bytes):
    with open("/dev/full", "wb") as full:
        done, _ = run_redirected(stdin_bytes, tmp_path, stdout=full)
    assert done.returncode == 0, done.stderr
    # The report cannot reach the full output, so it is not lost silently: the device fault of the
    # failing write (or the report it displaced) stands on standard error, once.
    assert re.fullmatch(rb"aerocalc: [A-Za-z -]+ in module AEROCALC at address [0-9A-F]{4}:[0-9A-F]{4}\n",
                        done.stderr), done.stderr
    if name != "error report":
        assert done.stderr.startswith(b"aerocalc: Device fault in module"), done.stderr


@pytest.mark.parametrize("read_first", [0, 100, 200000])
def test_output_to_a_pipe_closed_early_ends_with_exit_code_0(tmp_path, read_first):
    source = tmp_path / "input.txt"
    source.write_bytes((PASS + "y\r\n").encode() * 20000 + PASS.encode() + b"n\r\n")
    with open(source, "rb") as fin:
        child = subprocess.Popen([binary_path()], stdin=fin, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=make_environment(),
                                 start_new_session=True)
        got = b""
        while len(got) < read_first:
            chunk = child.stdout.read(min(65536, read_first - len(got)))
            if not chunk:
                break
            got += chunk
        child.stdout.close()
        try:
            returncode = child.wait(timeout=60)
        except subprocess.TimeoutExpired:
            child.kill()
            pytest.fail("the program did not end after its output pipe was closed")
        err = child.stderr.read()
        child.stderr.close()
    if read_first:
        assert got.startswith(b"Fuselage Length (ft) = "), got[:100]
    assert returncode == 0, err
    assert err == b""


# On the terminal ----------------------------------------------------------------------------

def rows_from(t, first_text):
    """The screen rows from the one holding `first_text` on, stripped of trailing blanks."""
    rows = [r.rstrip() for r in t.rows_text()]
    for i, r in enumerate(rows):
        if first_text in r:
            return rows[i:]
    pytest.fail(f"{first_text!r} not on the screen\n{t.dump()}")


TERMINAL_ERRORS = [
    ("speed zero", ["100", "20", "0"], "Division by zero", "00EA"),
    ("opposite signs", ["100", "20", "-300"], "Illegal function call", "00E7"),
    ("result too large", ["0.25", "3E38", "0.25"], "Overflow", "00F4"),
]


@pytest.mark.parametrize("name,values,message,step", TERMINAL_ERRORS, ids=[c[0] for c in TERMINAL_ERRORS])
def test_terminal_error_report_then_end_prompt_waits_for_a_key(aerocalc, name, values, message, step):
    t = aerocalc(rows=25, cols=80)
    for prompt, value in zip(["Fuselage Length (ft) = ", "Position of Inlet (ft) = ",
                              "Aircraft Speed (kts) = "], values):
        t.wait_for(prompt)
        t.send(value + "\r")
    t.wait_for(HIT_ANY_KEY)
    rows = rows_from(t, "Aircraft Speed (kts) = " + values[2])
    assert rows[1] == "", t.dump()
    assert re.fullmatch(REPORT.format(message=message, step=step), rows[2]), t.dump()
    assert rows[3] == "", t.dump()
    assert rows[4] == HIT_ANY_KEY, t.dump()
    # It waits: still running once everything it wrote has arrived, until a key is pressed.
    t.settle()
    assert t.child.isalive()
    t.send("x")
    assert t.wait_exit() == 0
    # After the key a line end: the cursor stands at the start of the row below the prompt.
    row, column = t.cursor()
    assert column == 1 and HIT_ANY_KEY in t.row(row - 1), t.dump()


BREAKS = [
    ("at the first prompt after typing 12", [], "12", "Fuselage Length (ft) = 12*Break*"),
    ("at the repeat prompt before the reply", ["100", "20", "300"], "",
     "Calculate Another (Y or N)? *Break*"),
]


@pytest.mark.parametrize("name,values,typed,row_text", BREAKS, ids=[c[0] for c in BREAKS])
def test_terminal_break_row_then_end_prompt(aerocalc, name, values, typed, row_text):
    t = aerocalc(rows=25, cols=80)
    for prompt, value in zip(["Fuselage Length (ft) = ", "Position of Inlet (ft) = ",
                              "Aircraft Speed (kts) = "], values):
        t.wait_for(prompt)
        t.send(value + "\r")
    t.wait_for("Calculate Another (Y or N)? " if values else "Fuselage Length (ft) = ")
    t.send(typed + "\x03")
    t.wait_for(HIT_ANY_KEY)
    rows = rows_from(t, row_text)
    assert rows[0] == row_text, t.dump()
    assert rows[1] == HIT_ANY_KEY, t.dump()
    t.send("\x03")  # Ctrl-C is an ordinary key at the end prompt
    assert t.wait_exit() == 0


def test_terminal_normal_end_has_no_end_prompt(aerocalc):
    t = aerocalc(rows=25, cols=80)
    for prompt, value in [("Fuselage Length (ft) = ", "100"), ("Position of Inlet (ft) = ", "20"),
                          ("Aircraft Speed (kts) = ", "300"), ("Calculate Another (Y or N)? ", "n")]:
        t.wait_for(prompt)
        t.send(value + "\r")
    assert t.wait_exit() == 0
    assert not any(HIT_ANY_KEY in r for r in t.rows_text()), t.dump()
    assert not any(" in module " in r for r in t.rows_text()), t.dump()


# A signal while the program waits for a key ------------------------------------------------

@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT,
                                 signal.SIGSEGV, signal.SIGABRT],
                         ids=lambda s: signal.Signals(s).name)
def test_signal_at_the_end_prompt_gives_the_terminal_settings_back(recorded, sig):
    # Signals from outside, and crash signals (sent here with kill), end the run the same way.
    t, record = recorded()
    for prompt, value in [("Fuselage Length (ft) = ", "100"), ("Position of Inlet (ft) = ", "20"),
                          ("Aircraft Speed (kts) = ", "0")]:
        t.wait_for(prompt)
        t.send(value + "\r")
    t.wait_for(HIT_ANY_KEY)
    assert record.settings_now() != record.read("before")  # the program has the terminal in raw mode
    os.kill(record.pid(), sig)
    assert t.wait_exit() == 0  # the shell goes on after the program
    assert record.status() == 128 + sig  # ended by the signal, as it asks
    assert record.settings_given_back()

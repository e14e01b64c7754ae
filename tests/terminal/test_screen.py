"""The screen as a terminal shows it: colours, clearing, scrolling inside the text window, the
state left at the end, redirected output, odd sizes, a terminal without a palette, tmux."""

import os
import re
import shutil
import signal
import subprocess
import time

import pytest

from conftest import binary_path, with_host_locales

LENGTH_PROMPT = "Fuselage Length (ft) = "
INLET_PROMPT = "Position of Inlet (ft) = "
SPEED_PROMPT = "Aircraft Speed (kts) = "
REPLY_PROMPT = "Calculate Another (Y or N)? "
RESULT_ROW = "Turbulent Boundary Layer Thickness = 1.769669 in."


def pass_rows(reply):
    """The rows of one pass; a repeat adds two empty rows before the next pass."""
    rows = [LENGTH_PROMPT + "100", INLET_PROMPT + "20", SPEED_PROMPT + "300", "",
            RESULT_ROW, "", REPLY_PROMPT + reply]
    return rows + ["", ""] if reply == "y" else rows


def run_pass(t, reply):
    for prompt, value in ((LENGTH_PROMPT, "100"), (INLET_PROMPT, "20"), (SPEED_PROMPT, "300")):
        t.wait_prompt(prompt)
        t.send(value + "\r")
    t.wait_prompt(REPLY_PROMPT)
    t.send(reply + "\r")


def assert_all_cells(t, fg, bg):
    wrong = [(r, c, ch.fg, ch.bg) for r, c, ch in t.cells() if ch.fg != fg or ch.bg != bg]
    assert not wrong, f"{len(wrong)} cells not {fg} on {bg}, first {wrong[:3]}\n{t.dump()}"


def test_screen_turns_blue_and_is_cleared(aerocalc):
    t = aerocalc(before="old text of the shell\r\n$ aerocalc\r\n")
    t.wait_for(LENGTH_PROMPT, row=1)
    t.settle()
    assert t.rows_text()[0].rstrip() == LENGTH_PROMPT.rstrip()
    assert all(not line.strip() for line in t.rows_text()[1:]), t.dump()
    assert_all_cells(t, "white", "blue")
    assert t.cursor() == (1, len(LENGTH_PROMPT) + 1)
    assert t.cursor_visible()


# Before the screen turns blue, the rows the shell left go to the terminal's history: scrolled out
# from its last row, as many as end at the cursor (its own row too when it holds text before it);
# a terminal that does not tell where its cursor is gets every row scrolled out.
@pytest.mark.parametrize("answers, before, pushed", [
    (True, "one\r\ntwo\r\n$ ", 3),
    (True, "one\r\ntwo\r\n", 2),
    (False, "one\r\ntwo\r\n", 25),
])
def test_the_rows_shown_before_the_start_are_scrolled_out_first(aerocalc, answers, before, pushed):
    t = aerocalc(before=before)
    if not answers:
        t.screen.child = None  # the cursor question stays unanswered
    t.wait_for(LENGTH_PROMPT, row=1)
    raw = bytes(t.raw)
    start = raw.index(b"\x1b[6n")
    # (The terminal's output settings send each line feed as CR LF.)
    scroll = b"\x1b[r\x1b[25H" + b"\r\n" * pushed
    assert raw[start + 4:start + 4 + len(scroll)] == scroll, raw[start:start + 60]
    assert raw[start + 4 + len(scroll):start + 6 + len(scroll)] != b"\r\n"
    t.send("100\r20\r300\rn\r")
    assert t.wait_exit() == 0


def test_worked_pass_every_cell_blue_and_the_end(aerocalc):
    t = aerocalc()
    for prompt, value in ((LENGTH_PROMPT, "100"), (INLET_PROMPT, "20"), (SPEED_PROMPT, "300")):
        t.wait_prompt(prompt)
        t.send(value + "\r")
    t.wait_prompt(REPLY_PROMPT)
    t.settle()
    rows = [line.rstrip() for line in t.rows_text()]
    assert rows[:7] == [line.rstrip() for line in pass_rows("")]
    assert all(not line for line in rows[7:]), t.dump()
    assert_all_cells(t, "white", "blue")
    assert t.cursor() == (7, len(REPLY_PROMPT) + 1)
    t.send("n\r")
    assert t.wait_exit() == 0
    rows = [line.rstrip() for line in t.rows_text()]
    assert rows[:7] == pass_rows("n")
    assert all(not line for line in rows[7:]), t.dump()
    # The text stays on the terminal's own colours, the cursor visible below the last output.
    assert_all_cells(t, "default", "default")
    assert t.cursor() == (8, 1)
    assert t.cursor_visible()


def test_thirty_passes_scroll_inside_the_window(aerocalc):
    t = aerocalc()
    transcript = []
    for n in range(30):
        reply = "y" if n < 29 else "n"
        run_pass(t, reply)
        transcript += pass_rows(reply)
        if n == 20:
            # Deep in the scrolling: the window shows the end of the dialogue, row 25 stays blank.
            t.wait_prompt(LENGTH_PROMPT)
            assert t.cursor()[0] == 24
            t.settle()
            rows = [line.rstrip() for line in t.rows_text()]
            assert rows[:23] == transcript[-23:]
            assert rows[23] == LENGTH_PROMPT.rstrip()
            assert rows[24] == ""
            assert_all_cells(t, "white", "blue")
    assert t.wait_exit() == 0
    rows = [line.rstrip() for line in t.rows_text()]
    assert rows[:23] == transcript[-23:]
    assert rows[23:] == ["", ""]
    assert t.cursor() == (24, 1)


def test_typing_a_character_sends_only_that_cell(aerocalc):
    t = aerocalc()
    t.wait_prompt(LENGTH_PROMPT)
    t.settle()
    before = len(t.raw)
    t.send("7")
    t.wait_for(LENGTH_PROMPT + "7", row=1)
    t.settle()
    sent = bytes(t.raw[before:])
    # Not a repaint: only the cell, the cursor moving on as it is written.
    assert sent == b"7", sent
    assert t.cursor() == (1, len(LENGTH_PROMPT) + 2)
    assert t.colours(1, len(LENGTH_PROMPT) + 1) == ("white", "blue")

def test_redirected_output_goes_to_the_file_and_the_echo_to_the_terminal(aerocalc, tmp_path):
    out = tmp_path / "out.txt"
    t = aerocalc(stdout_path=out)
    # The screen is cleared and blue before the first key is read.
    t.wait_until(lambda: t.colours(1, 1) == ("white", "blue") and t.cursor_visible(), "the blue screen")
    for value, row in (("100", 1), ("20", 2), ("300", 3), ("n", 4)):
        t.send(value + "\r")
        t.wait_for(value, row=row)
    assert t.wait_exit() == 0
    expected = "\r\n".join(pass_rows("n")[:7]) + "\r\n"
    assert out.read_bytes() == expected.encode("ascii")
    rows = [line.rstrip() for line in t.rows_text()]
    assert rows[:5] == ["100", "20", "300", "n", ""]
    assert t.cursor() == (5, 1), t.dump()
    assert_all_cells(t, "default", "default")


def test_redirected_report_moves_the_terminal_cursor_with_its_line_ends(aerocalc, tmp_path):
    # The report goes to the file; its two line ends still move the cursor of the screen, which
    # ends below them: the echo of 0 on row 3, Enter to row 4, the report's line ends to row 6.
    out = tmp_path / "out.txt"
    t = aerocalc(stdout_path=out)
    t.wait_until(lambda: t.colours(1, 1) == ("white", "blue") and t.cursor_visible(), "the blue screen")
    for value, row in (("100", 1), ("20", 2), ("0", 3)):
        t.send(value + "\r")
        t.wait_for(value, row=row)
    assert t.wait_exit() == 0
    assert re.fullmatch(rb"Fuselage Length \(ft\) = 100\r\nPosition of Inlet \(ft\) = 20\r\n"
                        rb"Aircraft Speed \(kts\) = 0\r\n\r\nDivision by zero in module AEROCALC "
                        rb"at address [0-9A-F]{4}:00EA\r\n", out.read_bytes()), out.read_bytes()
    assert [line.rstrip() for line in t.rows_text()][:6] == ["100", "20", "0", "", "", ""]
    assert t.cursor() == (6, 1), t.dump()
    assert_all_cells(t, "default", "default")


def test_display_follows_input_from_a_pipe(aerocalc, tmp_path):
    # Standard input is a pipe and standard output the screen: the screen shows the dialogue so
    # far whenever the program waits for more input, not only at the end.
    fifo = tmp_path / "keys"
    os.mkfifo(fifo)
    t = aerocalc(stdin_path=fifo)
    deadline = time.monotonic() + 15
    while True:  # the shell opens the reading end
        try:
            writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError:
            assert time.monotonic() < deadline, "the program did not open its input"
            time.sleep(0.05)
    try:
        os.write(writer, b"100\r\n20\r\n300\r\n")
        t.wait_for(REPLY_PROMPT.rstrip(), row=7)
        assert [line.rstrip() for line in t.rows_text()][:7] == [line.rstrip() for line in pass_rows("")]
        os.write(writer, b"n\r\n")
    finally:
        os.close(writer)
    assert t.wait_exit() == 0
    assert [line.rstrip() for line in t.rows_text()][:7] == pass_rows("n")


@pytest.mark.parametrize("rows, cols, reply_row_text", [
    (30, 100, REPLY_PROMPT.rstrip()),
    (3, 10, " or N)?"),
])
def test_other_sizes(aerocalc, rows, cols, reply_row_text):
    t = aerocalc(rows=rows, cols=cols)
    # Prompts wider than the terminal wrap; their ends are read across the rows.
    for tail, value in (("(ft) = ", "100"), ("Inlet (ft) = ", "20"), ("(kts) = ", "300")):
        t.wait_until(lambda: t.joined_text().rstrip().endswith(tail.rstrip()), tail)
        t.send(value + "\r")
    t.wait_for(reply_row_text)
    t.settle()
    assert t.row(rows).strip() == "", t.dump()
    assert_all_cells(t, "white", "blue")
    t.send("n\r")
    assert t.wait_exit() == 0
    assert_all_cells(t, "default", "default")


@pytest.mark.parametrize("term", ["dumb", None])
def test_terminal_without_a_palette_reports_illegal_function_call(aerocalc, term):
    t = aerocalc(term=term)
    t.wait_for("Hit any key to return to system")
    report = [line for line in t.rows_text() if "Illegal" in line]
    assert len(report) == 1
    assert re.fullmatch(r"Illegal function call in module AEROCALC at address [0-9A-F]{4}:003E",
                        report[0].rstrip()), t.dump()
    t.send("x")
    assert t.wait_exit() == 0
    # Plain bytes only: no control sequence, no query.
    assert b"\x1b" not in t.raw


def test_resize_repaints(aerocalc):
    t = aerocalc()
    t.wait_for(LENGTH_PROMPT, row=1)
    t.send("12")
    t.wait_for(LENGTH_PROMPT + "12", row=1)
    t.settle()
    # The emulated screen forgets everything; the program repaints it on the resize signal, in
    # the new size.
    t.screen.reset()
    t.resize(30, 100)
    t.wait_for(LENGTH_PROMPT + "12", row=1)
    t.settle()
    assert_all_cells(t, "white", "blue")
    assert t.cursor() == (1, len(LENGTH_PROMPT) + 3)
    t.send("\r")
    t.wait_for(INLET_PROMPT, row=2)


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, *args], capture_output=True, text=True, timeout=20)


def test_tmux_shows_the_result_row_on_blue():
    if shutil.which("tmux") is None:
        pytest.skip("tmux is not installed")
    binary = binary_path()
    socket = f"aerocalc-screen-{os.getpid()}"
    try:
        started = tmux(socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                       "-s", "calc", binary)
        assert started.returncode == 0, started.stderr

        def wait_for(text):
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline:
                shown = tmux(socket, "capture-pane", "-p", "-t", "calc").stdout
                if text in shown:
                    return
                time.sleep(0.1)
            pytest.fail(f"{text!r} not shown in tmux:\n{shown}")

        for prompt, value in ((LENGTH_PROMPT, "100"), (INLET_PROMPT, "20"), (SPEED_PROMPT, "300")):
            wait_for(prompt.rstrip())
            tmux(socket, "send-keys", "-t", "calc", value, "Enter")
        wait_for(REPLY_PROMPT.rstrip())
        # One row captured alone carries its own colours.
        coloured = tmux(socket, "capture-pane", "-p", "-e", "-S", "4", "-E", "4", "-t", "calc").stdout
        result = coloured.splitlines()
        assert len(result) == 1, coloured
        assert re.search(r"\x1b\[(?:[0-9;]*;)?44(?:;[0-9;]*)?m", result[0]), repr(result[0])
        assert re.sub(r"\x1b\[[0-9;]*m", "", result[0]).rstrip() == RESULT_ROW
        tmux(socket, "send-keys", "-t", "calc", "n", "Enter")
        deadline = time.monotonic() + 15
        while tmux(socket, "has-session", "-t", "calc").returncode == 0:
            assert time.monotonic() < deadline, "the program did not end under tmux"
            time.sleep(0.1)
    finally:
        tmux(socket, "kill-server")


@pytest.mark.parametrize("ending, status", [("reply", 0), ("signal", 128 + signal.SIGTERM)])
def test_terminal_settings_and_colours_are_given_back(recorded, ending, status):
    t, record = recorded()
    t.wait_prompt(LENGTH_PROMPT)
    t.send("12")
    t.wait_for(LENGTH_PROMPT + "12", row=1)
    if ending == "reply":
        t.send("\r20\r300\r")
        t.wait_prompt(REPLY_PROMPT)
        t.send("n\r")
    else:
        os.kill(record.pid(), signal.SIGTERM)
    assert t.wait_exit() == 0
    assert record.status() == status
    assert record.settings_given_back()
    assert LENGTH_PROMPT + "12" in t.row(1)
    assert_all_cells(t, "default", "default")
    assert t.cursor_visible()


@pytest.mark.parametrize("lang, extra, shown", [
    ("C.UTF-8", {}, "\u263a"),
    ("en_US.utf8", {}, "\u263a"),
    ("C", {}, "?"),
    ("C.UTF-8", {"LC_ALL": "C"}, "?"),
    ("C", {"LC_CTYPE": "C.UTF-8"}, "\u263a"),
])
@with_host_locales
def test_control_character_cells_show_their_glyph_in_a_utf8_locale(aerocalc, lang, extra, shown):
    t = aerocalc(lang=lang, env=extra)
    t.wait_prompt(LENGTH_PROMPT)
    t.send("\x01")  # Ctrl-A is a character of the line, shown as its cell
    t.wait_until(lambda: t.cursor()[1] == len(LENGTH_PROMPT) + 2, "the cell of Ctrl-A")
    assert t.row(1)[len(LENGTH_PROMPT)] == shown


def test_forty_columns_break_the_result_row_before_the_number(aerocalc):
    t = aerocalc(rows=25, cols=40)
    run_pass(t, "n")
    assert t.wait_exit() == 0
    rows = [line.rstrip() for line in t.rows_text()]
    assert rows[:9] == [LENGTH_PROMPT + "100", INLET_PROMPT + "20", SPEED_PROMPT + "300", "",
                        "Turbulent Boundary Layer Thickness =", " 1.769669 in.", "",
                        REPLY_PROMPT + "n", ""], t.dump()

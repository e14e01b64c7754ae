"""Ordinary terminal life: the window changes its size, the job is stopped and continued, passes
are pasted faster than they are shown, standard output is closed, and every way out leaves the
shell a fresh row."""

import os
import re
import shutil
import signal
import subprocess
import time

import pytest

from conftest import Recorder, binary_path, make_environment, tput

LENGTH_PROMPT = "Fuselage Length (ft) = "
INLET_PROMPT = "Position of Inlet (ft) = "
SPEED_PROMPT = "Aircraft Speed (kts) = "
REPLY_PROMPT = "Calculate Another (Y or N)? "
HIT_ANY_KEY = "Hit any key to return to system"


def wait_prompt(t, prompt, text=""):
    """Waits until the cursor is shown behind `prompt` and the typed `text` on the prompt's row."""
    def waiting():
        row, col = t.cursor()
        shown = t.row(row)
        return (t.cursor_visible() and col == len(prompt) + len(text) + 1
                and shown[:col - 1] == prompt + text)
    t.wait_until(waiting, f"waiting at {prompt + text!r}")


def answer_pass(t, length="100", inlet="20", speed="300", reply="y"):
    for prompt, value in ((LENGTH_PROMPT, length), (INLET_PROMPT, inlet), (SPEED_PROMPT, speed),
                          (REPLY_PROMPT, reply)):
        wait_prompt(t, prompt)
        t.send(value + "\r")


def assert_all_blue(t):
    wrong = [(r, c, ch.fg, ch.bg) for r, c, ch in t.cells() if ch.bg != "blue"]
    assert not wrong, f"{len(wrong)} cells not on blue, first {wrong[:3]}\n{t.dump()}"


def kept_rows(before, cursor_row, rows, cols):
    """The window rows after a resize to rows x cols, from the rows shown before (text only): the
    window scrolls up until the cursor's row is in it, cells beyond the width are cut."""
    shift = max(0, cursor_row - (rows - 1))
    kept = [line[:cols].ljust(cols) for line in before[shift:shift + rows - 1]]
    return kept + [" " * cols] * (rows - 1 - len(kept)), cursor_row - shift


def settled_resize(t, rows, cols):
    """Resizes, then waits for the repaint to begin and to end."""
    t.settle()
    sent = len(t.raw)
    t.resize(rows, cols)
    t.wait_until(lambda: len(t.raw) > sent, f"a repaint after the resize to {rows}x{cols}")
    t.settle(quiet=0.3)


# --- A change of the window's size -------------------------------------------------------------

@pytest.mark.parametrize("rows, cols", [(10, 40), (24, 79), (30, 100), (25, 120), (5, 30)])
def test_resize_at_the_second_passs_prompt_keeps_the_text_and_goes_on(aerocalc, rows, cols):
    t = aerocalc()
    answer_pass(t)
    wait_prompt(t, LENGTH_PROMPT)
    t.settle()
    before = [line.rstrip() for line in t.rows_text()]
    cursor_row = t.cursor()[0]
    settled_resize(t, rows, cols)
    window, row = kept_rows(before, cursor_row, rows, cols)
    assert t.rows_text()[:rows - 1] == window, t.dump()
    assert t.row(rows).strip() == ""
    assert t.cursor() == (row, len(LENGTH_PROMPT) + 1)
    assert_all_blue(t)
    # The dialogue goes on at the new size: the rows wrap at the new width, the window scrolls,
    # and the reply prompt starts a row of its own.
    for prompt, value in ((LENGTH_PROMPT, "100"), (INLET_PROMPT, "20"), (SPEED_PROMPT, "300")):
        wait_prompt(t, prompt)
        t.send(value + "\r")
    wait_prompt(t, REPLY_PROMPT)
    assert_all_blue(t)
    assert t.row(t.cursor()[0]).rstrip() == REPLY_PROMPT.rstrip(), t.dump()
    if rows >= 10:
        assert "1.769669" in "".join(t.rows_text()), t.dump()


def layout(prefix, text, cols):
    """Rows showing `prefix` then `text` from column 1 of the first row on, wrapped at cols."""
    whole = prefix + text
    return [whole[i:i + cols].ljust(cols) for i in range(0, max(len(whole), 1), cols)]


def test_resize_lays_a_wrapped_typed_line_out_again_with_the_cursor_on_its_character(aerocalc):
    t = aerocalc()
    wait_prompt(t, LENGTH_PROMPT)
    digits = "1234567890" * 15
    t.send(digits)
    t.wait_until(lambda: "".join(t.rows_text()).replace(" ", "").endswith(digits), "150 digits shown")
    t.send("\x1b[H" + "\x1b[C" * 60)  # Home, then 60 times Right: the cursor on the 61st digit
    t.wait_until(lambda: t.cursor() == (2, 4), "the cursor on the 61st digit")
    for rows, cols in ((25, 60), (25, 100), (12, 37)):
        settled_resize(t, rows, cols)
        shown = layout(LENGTH_PROMPT, digits, cols)
        assert t.rows_text()[:len(shown)] == shown, f"{rows}x{cols}\n{t.dump()}"
        at = len(LENGTH_PROMPT) + 60
        assert t.cursor() == (at // cols + 1, at % cols + 1), f"{rows}x{cols}\n{t.dump()}"
        assert_all_blue(t)
    # Edits after the resize: Home and X overwrite the first digit where the line starts.
    t.send("\x1b[HX")
    t.wait_until(lambda: t.row(1)[23:28] == "X2345", "X at the start of the line")
    assert t.cursor() == (1, 25)
    assert t.rows_text()[:5] == layout(LENGTH_PROMPT, "X" + digits[1:], 37)
    t.send("\x1b[F\x7f\x7f\r")  # End, two Backspaces, Enter: far too large a number
    t.wait_for("Redo from start")
    wait_prompt(t, LENGTH_PROMPT)


def test_resize_below_the_cursor_row_scrolls_and_later_output_keeps_its_rows(aerocalc):
    t = aerocalc()
    answer_pass(t)
    answer_pass(t)
    wait_prompt(t, LENGTH_PROMPT)
    t.send("12")
    wait_prompt(t, LENGTH_PROMPT, "12")
    settled_resize(t, 8, 80)
    assert t.cursor() == (7, len(LENGTH_PROMPT) + 3), t.dump()
    assert t.row(7).rstrip() == LENGTH_PROMPT + "12"
    t.send("\r20\r0.2\r")
    wait_prompt(t, REPLY_PROMPT)
    rows = [line.rstrip() for line in t.rows_text()]
    assert rows[:7] == [LENGTH_PROMPT + "12", INLET_PROMPT + "20", SPEED_PROMPT + "0.2", "",
                        rows[4], "", REPLY_PROMPT.rstrip()], t.dump()
    assert rows[4].startswith("Turbulent Boundary Layer Thickness =") and rows[4].endswith(" in.")
    assert rows[7] == ""
    assert_all_blue(t)


def test_resize_at_the_end_prompt_keeps_the_report_in_view(aerocalc):
    t = aerocalc()
    wait_prompt(t, LENGTH_PROMPT)
    t.send("100\r20\r0\r")
    t.wait_for(HIT_ANY_KEY)
    t.settle()
    report_rows = [line.rstrip() for line in t.rows_text() if line.strip()]
    settled_resize(t, 10, 40)
    shown = [line.rstrip() for line in t.rows_text() if line.strip()]
    assert shown[-1] == HIT_ANY_KEY[:40], t.dump()
    assert shown[-2].startswith(report_rows[-2][:40][:20]), t.dump()
    assert_all_blue(t)
    t.send("x")
    t.wait_exit()
    # The restore wrote every kept row whole, in the terminal's own colours.
    assert [line.rstrip() for line in t.rows_text() if line.strip()][:len(shown)] == shown, t.dump()
    assert all(ch.bg == "default" for _, _, ch in t.cells())


def test_resize_moves_the_key_line_to_the_new_last_row(aerocalc):
    t = aerocalc()
    wait_prompt(t, LENGTH_PROMPT)
    t.send("12\x14")  # Ctrl-T
    t.wait_for("1       2", row=25)
    for rows, cols in ((10, 40), (30, 100), (20, 80)):
        settled_resize(t, rows, cols)
        legend = "".join(str(n).ljust(8) for n in range(1, cols // 8 + 1))
        assert t.row(rows) == legend.ljust(cols), f"{rows}x{cols}\n{t.dump()}"
        assert all(not line.strip() for line in t.rows_text()[1:rows - 1]), t.dump()
        assert t.row(1).rstrip() == LENGTH_PROMPT + "12"
        assert t.cursor() == (1, len(LENGTH_PROMPT) + 3)
        assert_all_blue(t)


def test_a_terminal_larger_than_the_largest_screen_is_blue_everywhere(aerocalc):
    t = aerocalc(rows=25, cols=80)
    wait_prompt(t, LENGTH_PROMPT)
    t.send("12")
    wait_prompt(t, LENGTH_PROMPT, "12")
    settled_resize(t, 260, 300)
    assert_all_blue(t)
    assert t.row(1).rstrip() == LENGTH_PROMPT + "12"
    assert t.cursor() == (1, len(LENGTH_PROMPT) + 3)
    t.send("\r")
    wait_prompt(t, INLET_PROMPT)
    assert t.cursor()[0] == 2


def test_a_terminal_larger_than_the_largest_screen_at_start_is_blue_everywhere(aerocalc):
    t = aerocalc(rows=260, cols=300)
    wait_prompt(t, LENGTH_PROMPT)
    t.settle()
    assert_all_blue(t)


def test_redirected_output_does_not_follow_the_window(aerocalc, tmp_path):
    out = tmp_path / "out"
    t = aerocalc(stdout_path=out, cols=40)
    time.sleep(0.3)
    t.send("100\r20\r")
    t.settle()
    t.resize(25, 80)
    t.settle()
    t.send("300\rn\r")
    t.wait_exit()
    expected = tmp_path / "expected"
    # The same typed lines with the window kept at 40 columns.
    t2 = aerocalc(stdout_path=expected, cols=40)
    time.sleep(0.3)
    t2.send("100\r20\r300\rn\r")
    t2.wait_exit()
    assert out.read_bytes() == expected.read_bytes()
    assert b"Thickness =\r\n" in out.read_bytes()  # the 40-column break before the number


# --- Stop and resume ---------------------------------------------------------------------------

def child_pids(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return [int(p) for p in f.read().split()]


def interactive_shell(aerocalc):
    t = aerocalc(shell='exec bash --norc --noprofile -i', env={"PS1": "$ ", "HISTFILE": "/dev/null"})
    t.wait_for("$ ")
    return t


def start_in_shell(t):
    t.send('"$AEROCALC_UNDER_TEST"\r')
    wait_prompt(t, LENGTH_PROMPT)
    pids = child_pids(t.child.pid)
    assert len(pids) == 1
    return pids[0]


def stopped_with_12_typed(aerocalc):
    """The program under an interactive shell, 12 typed at its first prompt, stopped from outside."""
    t = interactive_shell(aerocalc)
    pid = start_in_shell(t)
    t.send("12")
    wait_prompt(t, LENGTH_PROMPT, "12")
    os.kill(pid, signal.SIGTSTP)
    t.wait_for("Stopped")
    t.settle()
    return t, pid


def process_state(pid):
    """The state letter of the process; "gone" once it has ended and been waited for."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):  # ended meanwhile
        return "gone"


def ended(pid):
    return process_state(pid) in ("Z", "gone")


def shell_settings(t, marker):
    """The terminal settings the shell sees, as `stty -a` prints them."""
    t.send(f"stty -a; echo {marker}\r")
    t.wait_until(lambda: sum(marker in line for line in t.rows_text()) >= 2, "stty output")
    return " ".join(t.rows_text())


def test_stop_gives_the_terminal_back_and_continue_takes_it_again(aerocalc):
    t = interactive_shell(aerocalc)
    pid = start_in_shell(t)
    t.send("1234")
    wait_prompt(t, LENGTH_PROMPT, "1234")
    t.send("\x1b[D\x1b[D")  # the cursor on the "3"
    t.wait_until(lambda: t.cursor()[1] == len(LENGTH_PROMPT) + 3, "cursor on the 3")
    before_stop = len(t.raw)
    os.kill(pid, signal.SIGTSTP)
    t.wait_for("Stopped")
    t.settle()
    assert process_state(pid) == "T"
    # While stopped: the shell's text in the terminal's own colours, the whole screen as the
    # scrolling region, the cursor shown with its own shape, the settings as the shell had them.
    assert all(ch.bg == "default" for _, _, ch in t.cells()), t.dump()
    given_back = bytes(t.raw[before_stop:])
    whole_screen = tput("xterm", "csr", "0", str(t.rows - 1))
    region_reset = given_back.rfind(whole_screen)
    assert region_reset >= 0, given_back
    assert not re.search(rb"\x1b\[[0-9]+;[0-9]+r", given_back[region_reset + len(whole_screen):]), given_back
    assert tput("xterm", "Se") in given_back
    assert given_back.rfind(tput("xterm", "rmkx")) > given_back.rfind(tput("xterm", "smkx")), given_back
    assert t.cursor_visible()
    settings = shell_settings(t, "SETTINGS-WHILE-STOPPED")
    assert " icanon " in settings and " echo " in settings and " icrnl " in settings, settings
    assert LENGTH_PROMPT + "1234" in "".join(t.rows_text())
    t.send("fg\r")
    # Continued: raw mode again, the whole screen repainted, the line as it was.
    t.wait_until(lambda: t.cursor_visible() and t.cell(t.cursor()[0], 1).bg == "blue", "repainted")
    t.settle()
    assert_all_blue(t)
    assert tput("xterm", "smkx") in bytes(t.raw[before_stop + len(given_back):])  # the keypad taken again
    row, col = t.cursor()
    assert t.row(row).rstrip() == LENGTH_PROMPT + "1234", t.dump()
    assert col == len(LENGTH_PROMPT) + 3
    t.send("9\r")  # overwrites the 3; Enter arrives as a carriage return again
    wait_prompt(t, INLET_PROMPT)
    assert t.row(t.cursor()[0] - 1).rstrip() == LENGTH_PROMPT + "1294"
    t.send("20\r300\rn\r")
    t.wait_until(lambda: t.row(t.cursor()[0]).startswith("$ "), "the shell's prompt")
    assert t.row(t.cursor()[0] - 1).rstrip() == REPLY_PROMPT + "n", t.dump()


def test_size_changed_while_stopped_is_read_again(aerocalc):
    t, pid = stopped_with_12_typed(aerocalc)
    t.resize(12, 50)
    t.settle()
    t.send("fg\r")
    t.wait_until(lambda: t.cursor_visible() and t.row(t.cursor()[0]).startswith(LENGTH_PROMPT + "12"),
                 "the line shown again")
    t.settle()
    assert_all_blue(t)
    assert t.row(12).strip() == ""
    t.send("\r")
    wait_prompt(t, INLET_PROMPT)


# (A stopped process takes no signal but SIGKILL and SIGCONT until it is continued: the shell
# continues it after SIGTERM and SIGHUP, and SIGINT is followed by a continue here.)
@pytest.mark.parametrize("how", ["kill %1", "kill -HUP %1", "kill -INT %1; kill -CONT %1"])
def test_a_stopped_job_ended_by_a_signal_ends_at_once_and_settings_are_back(aerocalc, how):
    t, pid = stopped_with_12_typed(aerocalc)
    raw_before = len(t.raw)
    t.send(how + "\r")
    deadline = time.monotonic() + 5
    while not ended(pid):
        assert time.monotonic() < deadline, f"the stopped job did not end: state {process_state(pid)}"
        t.pump(0.05)
    t.settle()
    # Ended in the background: no restore of the program's reached the terminal after the stop.
    after = bytes(t.raw[raw_before:])
    assert not re.search(rb"\x1b\[[0-9;]*r", after) and b"\x1b[?25l" not in after and b"\x18" not in after, after
    settings = shell_settings(t, "SETTINGS-AFTER")
    assert " icanon " in settings and " echo " in settings, settings


def test_a_background_job_ended_by_a_signal_ends_at_once(aerocalc):
    t = interactive_shell(aerocalc)
    pid = start_in_shell(t)
    os.kill(pid, signal.SIGTSTP)
    t.wait_for("Stopped")
    t.send("bg\r")
    t.settle()
    assert process_state(pid) in ("S", "T")  # waiting in the background, or stopped reading
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 5
    while not ended(pid):
        assert time.monotonic() < deadline, "the background job did not end"
        time.sleep(0.05)
    settings = shell_settings(t, "SETTINGS-AFTER-BG")
    assert " icanon " in settings and " echo " in settings, settings


# --- No printed line lost ----------------------------------------------------------------------

def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, *args], capture_output=True, text=True, timeout=20)


@pytest.fixture
def tmux_session(tmp_path):
    if shutil.which("tmux") is None:
        if os.environ.get("CI") == "true":
            pytest.fail("tmux is missing in CI (tools/install-deps.sh installs it)")
        pytest.skip("tmux is not installed")
    socket = f"aerocalc-life-{os.getpid()}-{time.monotonic_ns()}"
    env = make_environment()
    env["AEROCALC_UNDER_TEST"] = binary_path()

    # The history limit is the server's from its start: a pane keeps the limit it was made with.
    config = tmp_path / "tmux.conf"

    def start(command, cols=80, rows=25, history=10000):
        config.write_text(f"set-option -g history-limit {history}\n")
        started = subprocess.run(
            ["tmux", "-L", socket, "-f", str(config), "new-session", "-d", "-x", str(cols), "-y", str(rows),
             "-s", "calc", "sh", "-c", command], env=env, capture_output=True, text=True, timeout=20)
        assert started.returncode == 0, started.stderr
        return socket

    yield start
    tmux(socket, "kill-server")


def tmux_wait(socket, text, what=None, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shown = tmux(socket, "capture-pane", "-p", "-t", "calc").stdout
        if text in shown:
            return shown
        time.sleep(0.1)
    pytest.fail(f"{what or text!r} not shown in tmux:\n{shown}")


def passes_input(count):
    lines = []
    for i in range(count):
        lines += [f"{100 + 7 * i}", f"{20 + i % 5}", f"{300 + 11 * i}", "y" if i + 1 < count else "n"]
    return lines


def test_pasted_passes_all_reach_the_tmux_history(tmux_session, tmp_path):
    lines = passes_input(20)
    # The dialogue as redirected output has it: every row the terminal is to show, in order.
    batch = subprocess.run([binary_path()], input="".join(l + "\r\n" for l in lines).encode(),
                           capture_output=True, timeout=30)
    expected = [row for row in batch.stdout.decode().split("\r\n") if row.strip()]
    assert sum("Thickness" in row for row in expected) == 20
    socket = tmux_session('"$AEROCALC_UNDER_TEST"; echo END-OF-RUN; sleep 60')
    tmux_wait(socket, LENGTH_PROMPT.rstrip())
    paste = tmp_path / "paste"
    paste.write_text("".join(l + "\r" for l in lines))
    assert tmux(socket, "load-buffer", str(paste)).returncode == 0
    tmux(socket, "paste-buffer", "-t", "calc")
    tmux_wait(socket, "END-OF-RUN")
    history = tmux(socket, "capture-pane", "-p", "-S", "-", "-t", "calc").stdout.splitlines()
    shown = [row.rstrip() for row in history if row.strip()]
    end = shown.index("END-OF-RUN")
    assert shown[end - len(expected):end] == [row.rstrip() for row in expected], "\n".join(shown)


# (A window made higher takes rows back from tmux's history into view, above the program's text.)
# Every row in order also needs the output that is on its way to tmux when the window changes size
# (laid out for the old size, drawn by tmux at the new one, before the program learns of it) to
# damage no row, and no row split in two when the window narrows (rows end in an erase, not in
# blanks that tmux would keep as text).
@pytest.mark.parametrize("start, end", [((80, 25), (100, 40)), ((100, 40), (80, 25))], ids=["higher", "lower"])
def test_a_resize_just_after_a_long_paste_starts_loses_no_row(tmux_session, tmp_path, start, end):
    passes = 2000
    lines = passes_input(passes)
    batch = subprocess.run([binary_path()], input="".join(l + "\r\n" for l in lines).encode(),
                           capture_output=True, timeout=60)
    results = [row.rstrip() for row in batch.stdout.decode().split("\r\n") if "Thickness" in row]
    assert len(results) == passes
    socket = tmux_session('"$AEROCALC_UNDER_TEST"; echo END-OF-RUN; sleep 60', cols=start[0], rows=start[1],
                          history=5 * 8 * passes)
    tmux_wait(socket, LENGTH_PROMPT.rstrip())
    paste = tmp_path / "paste"
    paste.write_text("".join(l + "\r" for l in lines))
    assert tmux(socket, "load-buffer", str(paste)).returncode == 0
    tmux(socket, "paste-buffer", "-t", "calc")
    # The window changes its size as soon as the first result is shown: the paste under way.
    deadline = time.monotonic() + 15
    while "Thickness" not in tmux(socket, "capture-pane", "-p", "-t", "calc").stdout:
        assert time.monotonic() < deadline, "the first result of the paste"
    tmux(socket, "resize-window", "-t", "calc", "-x", str(end[0]), "-y", str(end[1]))
    tmux_wait(socket, "END-OF-RUN", timeout=120)
    history = tmux(socket, "capture-pane", "-p", "-S", "-", "-t", "calc").stdout.splitlines()
    shown = [row.rstrip() for row in history if "Thickness" in row]
    assert len(shown) == passes and shown == results, (
        f"{len(shown)} of {passes} result rows; first difference at "
        f"{next((i for i, (a, b) in enumerate(zip(shown, results)) if a != b), min(len(shown), passes))}")
    # The scrolling region left behind is the whole window (tmux counts rows from 0).
    region = tmux(socket, "display", "-p", "-t", "calc",
                  "#{scroll_region_upper} #{scroll_region_lower} #{pane_height}").stdout.split()
    assert region == ["0", str(end[1] - 1), str(end[1])], region


def test_resize_in_tmux_lays_the_typed_line_out_again(tmux_session):
    socket = tmux_session('"$AEROCALC_UNDER_TEST"; sleep 60')
    tmux_wait(socket, LENGTH_PROMPT.rstrip())
    digits = "1234567890" * 15
    tmux(socket, "send-keys", "-t", "calc", "-l", digits)
    tmux(socket, "send-keys", "-t", "calc", "Home", *["Right"] * 60)
    time.sleep(0.5)
    tmux(socket, "resize-window", "-t", "calc", "-x", "60", "-y", "25")
    time.sleep(0.5)
    tmux(socket, "send-keys", "-t", "calc", "Home", "X")
    deadline = time.monotonic() + 10
    want = layout(LENGTH_PROMPT, "X" + digits[1:], 60)
    while time.monotonic() < deadline:
        shown = tmux(socket, "capture-pane", "-p", "-t", "calc").stdout.splitlines()
        if [row.ljust(60) for row in shown[:3]] == want:
            break
        time.sleep(0.1)
    assert [row.ljust(60) for row in shown[:3]] == want, "\n".join(shown)
    cursor = tmux(socket, "display", "-p", "-t", "calc", "#{cursor_x},#{cursor_y}").stdout.strip()
    assert cursor == f"{len(LENGTH_PROMPT) + 1},0"
    # Every cell on blue: the captured rows with their colours select no other background.
    coloured = tmux(socket, "capture-pane", "-p", "-e", "-t", "calc").stdout
    assert "\x1b[44m" in coloured or ";44m" in coloured, repr(coloured[:200])
    for code in ("\x1b[49m", "\x1b[0m", "\x1b[m", ";49m"):
        assert code not in coloured, repr(coloured[:400])


# --- Standard streams and the way out ----------------------------------------------------------

def test_closed_standard_output_reports_on_standard_error_and_not_on_the_terminal(aerocalc, tmp_path):
    err = tmp_path / "err"
    t = aerocalc(shell='"$AEROCALC_UNDER_TEST" >&- 2>"$ERR_FILE"; echo "status $?"',
                 env={"ERR_FILE": str(err)})
    t.send("100\r20\r0\r")
    t.wait_exit()
    report = err.read_text()
    assert report.startswith("aerocalc: ") and "in module AEROCALC" in report, report
    shown = "".join(t.rows_text())
    assert "module AEROCALC" not in shown and LENGTH_PROMPT not in shown, t.dump()
    assert "status 0" in shown


def last_text_row(t):
    rows = t.rows_text()
    return max(i for i, line in enumerate(rows) if line.strip()) + 1


@pytest.mark.parametrize("name, keys, last_text", [
    ("normal end", "100\r20\r300\rn\r", REPLY_PROMPT + "n"),
    ("report", "100\r20\r0\r", HIT_ANY_KEY),
    ("break", "12\x03", HIT_ANY_KEY),
])
def test_after_every_way_out_the_shell_starts_on_a_fresh_row(aerocalc, name, keys, last_text):
    t = aerocalc(shell='"$AEROCALC_UNDER_TEST"; echo "NEXT-OUTPUT"')
    wait_prompt(t, LENGTH_PROMPT)
    t.send(keys)
    if last_text == HIT_ANY_KEY:
        t.wait_for(HIT_ANY_KEY)
        t.settle()
        t.send("x")
    t.wait_exit()
    mark = next(i for i, line in enumerate(t.rows_text()) if "NEXT-OUTPUT" in line) + 1
    assert t.row(mark).startswith("NEXT-OUTPUT"), t.dump()
    assert t.row(mark - 1).rstrip() == last_text, t.dump()


def test_after_the_end_of_redirected_input_the_shell_starts_on_a_fresh_row(aerocalc, tmp_path):
    stdin = tmp_path / "in"
    stdin.write_bytes(b"100\r\n20\r\n")
    t = aerocalc(shell='"$AEROCALC_UNDER_TEST" < "$IN_FILE"; echo "NEXT-OUTPUT"', env={"IN_FILE": str(stdin)})
    t.wait_exit()
    mark = next(i for i, line in enumerate(t.rows_text()) if "NEXT-OUTPUT" in line) + 1
    assert t.row(mark).startswith("NEXT-OUTPUT"), t.dump()
    assert "Input past end" in t.row(mark - 1), t.dump()


def test_after_a_signal_the_shell_starts_on_a_fresh_row(aerocalc):
    t = aerocalc(shell='"$AEROCALC_UNDER_TEST"; echo "NEXT-OUTPUT"')
    wait_prompt(t, LENGTH_PROMPT)
    t.send("12")
    wait_prompt(t, LENGTH_PROMPT, "12")
    os.kill(child_pids(t.child.pid)[0], signal.SIGTERM)
    t.wait_exit()
    assert t.row(1).rstrip() == LENGTH_PROMPT + "12", t.dump()
    # The shell's own word about the signal, then the next command's output.
    assert t.row(2).startswith("Terminated") or t.row(2).startswith("NEXT-OUTPUT"), t.dump()


def test_a_lower_window_sends_the_rows_above_to_the_tmux_history_once(tmux_session):
    lines = ["100", "20", "300", "y", "100", "20", "300", "y", "12", "20", "300", "n"]
    batch = subprocess.run([binary_path()], input="".join(l + "\r\n" for l in lines).encode(),
                           capture_output=True, timeout=30)
    expected = [row.rstrip() for row in batch.stdout.decode().split("\r\n")]
    while expected and not expected[-1]:
        expected.pop()
    socket = tmux_session('"$AEROCALC_UNDER_TEST"; echo END-OF-RUN; sleep 60')
    for value in lines[:8]:
        tmux_wait(socket, LENGTH_PROMPT.rstrip())
        tmux(socket, "send-keys", "-t", "calc", value, "Enter")
    deadline = time.monotonic() + 10
    while tmux(socket, "capture-pane", "-p", "-t", "calc").stdout.count(LENGTH_PROMPT.rstrip()) < 3:
        assert time.monotonic() < deadline, "the third pass's prompt"
        time.sleep(0.1)
    tmux(socket, "send-keys", "-t", "calc", "12")
    time.sleep(0.5)
    tmux(socket, "resize-window", "-t", "calc", "-x", "80", "-y", "8")
    time.sleep(0.5)
    for value in lines[9:]:
        tmux(socket, "send-keys", "-t", "calc", "Enter", value)
    tmux(socket, "send-keys", "-t", "calc", "Enter")
    tmux_wait(socket, "END-OF-RUN")
    history = [row.rstrip() for row in tmux(socket, "capture-pane", "-p", "-S", "-", "-t", "calc").stdout.splitlines()]
    end = history.index("END-OF-RUN")
    assert history[:end] == expected, "\n".join(history)


def test_pasted_passes_all_reach_the_gnu_screen_history(tmp_path):
    if shutil.which("screen") is None:
        if os.environ.get("CI") == "true":
            pytest.fail("GNU screen is missing in CI (tools/install-deps.sh installs it)")
        pytest.skip("GNU screen is not installed")
    lines = passes_input(20)
    batch = subprocess.run([binary_path()], input="".join(l + "\r\n" for l in lines).encode(),
                           capture_output=True, timeout=30)
    expected = [row.rstrip() for row in batch.stdout.decode().split("\r\n") if row.strip()]
    name = f"aerocalc-life-{os.getpid()}"
    env = make_environment()
    env["AEROCALC_UNDER_TEST"] = binary_path()
    env["SCREENDIR"] = str(tmp_path / "screens")
    os.mkdir(env["SCREENDIR"], 0o700)
    session = subprocess.Popen(["screen", "-D", "-m", "-S", name, "-h", "2000", "sh", "-c",
                                '"$AEROCALC_UNDER_TEST"; echo END-OF-RUN; sleep 60'], env=env)

    def command(*args):
        return subprocess.run(["screen", "-S", name, "-X", *args], env=env, capture_output=True, timeout=20)

    try:
        copy = tmp_path / "copy"

        def shown(history=False):
            copy.unlink(missing_ok=True)
            command("hardcopy", *(["-h"] if history else []), str(copy))
            deadline = time.monotonic() + 5
            while not copy.exists() and time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(0.1)
            return copy.read_text(errors="replace") if copy.exists() else ""

        deadline = time.monotonic() + 15
        while LENGTH_PROMPT.rstrip() not in shown():
            assert time.monotonic() < deadline, "the first prompt under GNU screen"
            time.sleep(0.1)
        paste = tmp_path / "paste"
        paste.write_text("".join(l + "\r" for l in lines))
        command("readbuf", str(paste))
        command("paste", ".")
        deadline = time.monotonic() + 15
        while "END-OF-RUN" not in shown():
            assert time.monotonic() < deadline, "the end of the run under GNU screen"
            time.sleep(0.1)
        history = [row.rstrip() for row in shown(history=True).splitlines() if row.strip()]
        end = history.index("END-OF-RUN")
        assert history[end - len(expected):end] == expected, "\n".join(history)
    finally:
        command("quit")
        session.wait(timeout=10)


def test_keys_typed_while_stopped_reach_the_line_as_typed(aerocalc, tmp_path):
    # Stopped from outside while its parent waits without reading the terminal: what is typed
    # meanwhile is read in the terminal's normal settings, which turn a carriage return into a
    # line feed. After the continue that Enter still ends the line.
    record = Recorder(tmp_path)
    job = "ulimit -c 0; " + record.shell()
    t = aerocalc(env={**record.env(), "AEROCALC_JOB": job},
                 shell="exec bash --norc --noprofile -c 'set -m; (eval \"$AEROCALC_JOB\")'")
    wait_prompt(t, LENGTH_PROMPT)
    pid = record.pid()
    t.send("12")
    wait_prompt(t, LENGTH_PROMPT, "12")
    os.kill(pid, signal.SIGTSTP)
    deadline = time.monotonic() + 15
    while process_state(pid) != "T":
        assert time.monotonic() < deadline, "not stopped"
        t.pump(0.02)
    assert record.settings_now() == record.read("before")
    t.send(b"34\r")
    t.settle(quiet=0.2)
    os.kill(pid, signal.SIGCONT)
    t.wait_for("Position of Inlet (ft) = ")
    assert any(row.rstrip() == LENGTH_PROMPT + "1234" for row in t.rows_text()), t.dump()
    os.kill(pid, signal.SIGTERM)
    assert t.wait_exit() == 0
    assert record.settings_given_back()

"""The line editor in a real terminal: editing keys as the terminal sends them, the function-key
line, wrapping, the break, and redirected input read as keys."""

import re

import pytest

from conftest import run_redirected, with_host_locales

LEFT = "\x1b[D"
RIGHT = "\x1b[C"
HOME = "\x1b[H"
END = "\x1b[F"
INS = "\x1b[2~"
DEL = "\x1b[3~"
BACKSPACE = "\x7f"
CTRL_T = "\x14"
CTRL_C = "\x03"

LENGTH = "Fuselage Length (ft) = "
INLET = "Position of Inlet (ft) = "
SPEED = "Aircraft Speed (kts) = "
RESULT = "Turbulent Boundary Layer Thickness = 1.769669 in."
AGAIN = "Calculate Another (Y or N)? "
HIT_ANY_KEY = "Hit any key to return to system"


def answer(t, prompt, keys):
    """Types the keys at the prompt; "|" marks a pause (so that Esc stands alone)."""
    t.wait_for(prompt)
    for i, chunk in enumerate(keys.split("|")):
        if i:
            t.settle(quiet=0.2)
        t.send(chunk)


# Each way of typing 100, 20 and 300 must give the thickness of that pass.
EDITS = [
    ("plain", "100\r", "20\r", "300\r"),
    ("left, left, delete", "1000" + LEFT + LEFT + DEL + "\r", "20\r", "300\r"),
    ("backspace and insert", "1x" + BACKSPACE + "00\r", "0" + HOME + INS + "2\r", "3" + END + "00\r"),
    ("overwrite and erase to end", "900" + HOME + "1\r", "2077" + LEFT + LEFT + "\x05\r", "\x1bZ" + "300\r"),
    ("esc erases the line", "555\x1b|100\r", "20\r", "300\r"),
    ("word movements", "100\r", "20\r", "3 00" + "\x1b[1;5D" + BACKSPACE + "\r"),
]


@pytest.mark.parametrize("name,length,inlet,speed", EDITS, ids=[e[0] for e in EDITS])
def test_edited_values_give_the_result(aerocalc, name, length, inlet, speed):
    t = aerocalc(rows=25, cols=80)
    answer(t, LENGTH, length)
    answer(t, INLET, inlet)
    answer(t, SPEED, speed)
    t.wait_for(RESULT)
    assert any(line.rstrip() == LENGTH + "100" for line in t.rows_text()), t.dump()
    answer(t, AGAIN, "n\r")
    assert t.wait_exit() == 0


def test_ctrl_t_shows_and_hides_the_key_line(aerocalc):
    t = aerocalc(rows=25, cols=80)
    t.wait_for(LENGTH)
    t.send("100" + CTRL_T)
    legend = "".join(f"{n:<8}" for n in range(1, 11))
    t.wait_for(legend, row=25)
    assert t.row(1).rstrip() == LENGTH + "100"
    assert t.cursor() == (1, len(LENGTH) + 4)
    t.send(CTRL_T)
    t.wait_until(lambda: t.row(25).strip() == "", "the key line blanked")
    t.send("\r20\r300\r")
    t.wait_for(RESULT)


def test_long_line_wraps_onto_the_next_row(aerocalc):
    t = aerocalc(rows=25, cols=80)
    t.wait_for(LENGTH)
    typed = "0" * 87 + "100"  # 23 + 90 cells: 57 cells go onto row 2
    t.send(typed)
    t.wait_until(lambda: t.row(2).rstrip() == typed[57:], "the second row of the line")
    assert t.row(1) == LENGTH + typed[:57]
    assert t.cursor() == (2, 34)
    t.send(HOME)  # Enter from the first row: later output continues below the text
    t.send("\r")
    t.wait_for(INLET, row=3)
    t.send("20\r300\r")
    t.wait_for(RESULT)


def test_ctrl_c_breaks_after_the_typed_text(aerocalc):
    t = aerocalc(rows=25, cols=80)
    t.wait_for(LENGTH)
    t.send("12")
    t.wait_for(LENGTH + "12")
    t.send(CTRL_C)
    t.wait_for(HIT_ANY_KEY)
    rows = [r.rstrip() for r in t.rows_text()]
    i = rows.index(LENGTH + "12*Break*")
    assert rows[i + 1] == HIT_ANY_KEY
    t.send("\x1b[15~")  # F5: a whole sequence is the one key
    assert t.wait_exit() == 0


INPUT = b"100\r\n20\r\n300\r\ny\r\n"
END_OF_INPUT = re.compile(r"Input past end of file in module AEROCALC at address [0-9A-F]{4}:0059")


def test_redirected_input_runs_one_pass_then_ends_with_error_62(tmp_path):
    done, out = run_redirected(INPUT, tmp_path)
    assert done.returncode == 0
    out = out.decode("latin-1")
    assert out.count("Turbulent Boundary Layer Thickness =") == 1
    assert out.count(LENGTH) == 2
    assert END_OF_INPUT.search(out.split(LENGTH)[-1]), out
    assert out.endswith("\r\n")


def test_redirected_input_echoes_on_the_screen(aerocalc, tmp_path):
    source = tmp_path / "input.txt"
    source.write_bytes(INPUT)
    t = aerocalc(rows=25, cols=80, stdin_path=source)
    t.wait_for(RESULT)
    assert t.wait_exit() == 0
    rows = [r.rstrip() for r in t.rows_text()]
    assert LENGTH + "100" in rows and INLET + "20" in rows and SPEED + "300" in rows, t.dump()
    assert AGAIN + "y" in rows, t.dump()
    assert any(END_OF_INPUT.fullmatch(r) for r in rows), t.dump()
    assert HIT_ANY_KEY not in rows


# Keys beyond ASCII and keys typed ahead ----------------------------------------------------

@with_host_locales
def test_typed_utf8_characters_are_their_pc_characters(aerocalc, tmp_path):
    # é and ½ arrive as two UTF-8 bytes each; each is one key, the PC character 82h or ABh,
    # shown as the character again and written to a redirected output as that byte.
    out = tmp_path / "out.txt"
    t = aerocalc(stdout_path=out)
    t.wait_until(lambda: t.cursor_visible(), "the first prompt")
    t.send("é½")
    t.wait_for("é½", row=1)
    assert t.cursor() == (1, 3), t.dump()
    t.send("\r" + CTRL_C)
    assert t.wait_exit() == 0
    assert out.read_bytes() == (LENGTH.encode() + b"\x82\xab\r\n\r\nRedo from start\r\n" + LENGTH.encode()
                                + b"*Break*")
    t = aerocalc()
    t.wait_prompt(LENGTH)
    t.send("½é")
    t.wait_for(LENGTH + "½é", row=1)
    assert t.cursor() == (1, len(LENGTH) + 3), t.dump()


def test_keys_typed_ahead_go_in_as_one_batch(aerocalc):
    # 250 characters typed; ten more sent at once arrive together, and a batch that does not
    # fit into the 255 of a line is refused whole, with one beep.
    t = aerocalc()
    t.wait_prompt(LENGTH)
    value = "0" * 247 + "100"
    t.send(value)
    t.wait_until(lambda: t.cursor() == (4, 34), "the 250 characters")
    t.settle()
    sent_before = len(t.raw)
    t.send("9" * 10)
    t.settle()
    assert bytes(t.raw[sent_before:]).count(b"\a") == 1, bytes(t.raw[sent_before:])
    assert t.joined_text()[len(LENGTH):len(LENGTH) + 251] == value + " ", t.dump()
    assert t.cursor() == (4, 34), t.dump()
    t.send("\r20\r300\r")
    t.wait_for(RESULT)
    t.send("n\r")
    assert t.wait_exit() == 0

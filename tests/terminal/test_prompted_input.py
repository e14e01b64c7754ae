"""Refused input lines seen from outside: the rows on a terminal after a line that is not a number
or a number too large, and the exact bytes of the dialogue with standard input and output
redirected to files."""

import pytest

from conftest import run_redirected

LENGTH = "Fuselage Length (ft) = "
REPLY = "Calculate Another (Y or N)? "

SCREENS = [
    ("not a number", "12 ft", [LENGTH + "12 ft", "", "Redo from start", LENGTH]),
    ("too large", "1E39", [LENGTH + "1E39", "", "Overflow", "Redo from start", LENGTH]),
    ("not a whole number", "5.5%", [LENGTH + "5.5%", "", "Type mismatch", "Redo from start", LENGTH]),
]


@pytest.mark.parametrize("name,typed,rows", SCREENS, ids=[c[0] for c in SCREENS])
def test_refused_line_on_the_terminal(aerocalc, name, typed, rows):
    t = aerocalc(rows=25, cols=80)
    t.wait_for(LENGTH, row=1)
    t.send(typed + "\r")
    t.wait_for("Redo from start", row=len(rows) - 1)
    t.wait_for(LENGTH, row=len(rows))
    t.settle()
    assert [t.row(n).rstrip() for n in range(1, len(rows) + 2)] == [r.rstrip() for r in rows] + [""], t.dump()
    assert t.cursor() == (len(rows), len(LENGTH) + 1), t.dump()

    # The retry is taken: the next prompt follows on the row below.
    t.send("100\r")
    t.wait_for("Position of Inlet (ft) = ", row=len(rows) + 1)
    assert t.row(len(rows)).rstrip() == LENGTH + "100"


def test_reply_prompt_keeps_its_question_mark_after_a_refusal(aerocalc):
    t = aerocalc(rows=25, cols=80)
    for value in ("100", "20", "300"):
        t.wait_for(" = ")
        t.send(value + "\r")
    t.wait_for(REPLY.rstrip(), row=7)
    t.send("y,n\r")
    t.wait_for("Redo from start", row=9)
    t.wait_for(REPLY.rstrip(), row=10)
    t.settle()
    assert [t.row(n).rstrip() for n in range(7, 11)] == [REPLY + "y,n", "", "Redo from start", REPLY.rstrip()]
    assert t.cursor() == (10, len(REPLY) + 1), t.dump()
    t.send("n\r")
    assert t.wait_exit() == 0


def test_redirected_refusals_and_retries_byte_for_byte(tmp_path):
    typed = b"12 ft\r\n1E39\r\n100\r\n20\r\n300\r\ny,n\r\nn\r\n"
    expected = (b"Fuselage Length (ft) = 12 ft\r\n"
                b"\r\n"
                b"Redo from start\r\n"
                b"Fuselage Length (ft) = 1E39\r\n"
                b"\r\n"
                b"Overflow\r\n"
                b"Redo from start\r\n"
                b"Fuselage Length (ft) = 100\r\n"
                b"Position of Inlet (ft) = 20\r\n"
                b"Aircraft Speed (kts) = 300\r\n"
                b"\r\n"
                b"Turbulent Boundary Layer Thickness = 1.769669 in.\r\n"
                b"\r\n"
                b"Calculate Another (Y or N)? y,n\r\n"
                b"\r\n"
                b"Redo from start\r\n"
                b"Calculate Another (Y or N)? n\r\n")
    done, out = run_redirected(typed, tmp_path)
    assert done.returncode == 0, done.stderr
    assert out == expected


def test_redirected_values_from_refused_lines_never_reach_the_result(tmp_path):
    # The refused lengths would give other thicknesses (or none); only the accepted 100 counts.
    typed = b"5.0%\r\n1E400\r\n100\r\n20\r\n300\r\nn\r\n"
    done, out = run_redirected(typed, tmp_path)
    assert done.returncode == 0, done.stderr
    assert out.count(b"Redo from start\r\n") == 2
    assert b"\r\nType mismatch\r\nRedo from start\r\n" in out
    assert b"\r\nOverflow\r\nRedo from start\r\n" in out
    assert b"Turbulent Boundary Layer Thickness = 1.769669 in.\r\n" in out

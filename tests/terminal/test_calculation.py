"""The calculation loop through the real binary: which replies to the repeat question start
another pass, and which end the run."""

import pytest

from conftest import run_redirected

PASS_IN = b"100\r\n20\r\n300\r\n"
PASS_OUT = (b"Fuselage Length (ft) = 100\r\nPosition of Inlet (ft) = 20\r\nAircraft Speed (kts) = 300\r\n"
            b"\r\nTurbulent Boundary Layer Thickness = 1.769669 in.\r\n\r\n")
AGAIN = b"Calculate Another (Y or N)? "

# The reply counts by the text that prompted input stores: blanks around it and double quotes
# go, case counts.
REPLIES = [
    (b"y", True),
    (b"Y", True),
    (b'"y"', True),
    (b'"Y"', True),
    (b" y ", True),
    (b'  "y"  ', True),
    (b"n", False),
    (b"N", False),
    (b"", False),
    (b"yes", False),
    (b"Yes", False),
    (b"yy", False),
    (b'"y ', False),  # an open quote keeps the blank
    (b'" y"', False),
    (b"1", False),
]


@pytest.mark.parametrize("reply,repeats", REPLIES, ids=[repr(r[0].decode()) for r in REPLIES])
def test_reply_repeats_only_when_it_stores_y(tmp_path, reply, repeats):
    done, out = run_redirected(PASS_IN + reply + b"\r\n" + PASS_IN + b"n\r\n", tmp_path)
    assert done.returncode == 0, done.stderr
    first = PASS_OUT + AGAIN + reply + b"\r\n"
    if repeats:
        assert out == first + b"\r\n\r\n" + PASS_OUT + AGAIN + b"n\r\n"
    else:
        assert out == first


def test_reply_with_a_comma_is_asked_again(tmp_path):
    done, out = run_redirected(PASS_IN + b"y,n\r\ny\r\n" + PASS_IN + b"n\r\n", tmp_path)
    assert done.returncode == 0, done.stderr
    assert out == (PASS_OUT + AGAIN + b"y,n\r\n\r\nRedo from start\r\n" + AGAIN + b"y\r\n\r\n\r\n"
                   + PASS_OUT + AGAIN + b"n\r\n")

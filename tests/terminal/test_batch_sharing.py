"""A long batch gives the same bytes, exit status and report whether its formulas are shared out
among helper threads (the program free to use every processor) or computed by the program's own
thread alone (the program held to one processor, where it starts no helpers), on both units.

The passes run past several input and output windows and hold passes off the common road among
them: results stored as a denormal (the formula by its steps), refused lines, lines with more line feeds or none,
and runs that end on an error in the middle of a block, on "n", at the end of the input, and on
an output that fails."""
import os
import random
import re

import pytest

from conftest import run_binary, run_redirected

ADDRESS = re.compile(rb"at address [0-9A-F]{4}:")  # the code base differs from run to run


def passes(count, seed):
    rng = random.Random(seed)
    out = []
    for i in range(count):
        length = rng.randint(10, 300)
        inlet = round(rng.uniform(1, length), rng.randint(0, 2))
        speed = rng.randint(80, 600)
        out.append(f"{length}\r\n{inlet:g}\r\n{speed}\r\ny\r\n")
    for i in range(100, count, 37):
        out[i] = "100\r\n1e-44\r\n300\r\ny\r\n"  # a denormal thickness: the steps one by one
    for i in range(500, count, 1111):
        out[i] = "abc\r\n100\r\n5\r\n300\r\ny\r\n"  # a refused line
    for i in range(700, count, 1301):
        out[i] = "100\r\n\n5\r\n\n\n300\ry\r"  # more line feeds, or none
    return out


BATCHES = {
    "ends-on-n": "".join(passes(9000, 1)) + "100\r\n5\r\n300\r\nn\r\n",
    "ends-at-end-of-input": "".join(passes(9000, 2)),
    "division-by-zero-inside-a-block": "".join(passes(7000, 3)) + "100\r\n5\r\n0\r\ny\r\n" + "".join(passes(2000, 4)),
}


def one_processor():
    return min(os.sched_getaffinity(0))


@pytest.fixture(autouse=True)
def needs_two_processors():
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("one processor: the program starts no helpers")


def masked(data):
    return ADDRESS.sub(b"at address ----:", data)


@pytest.mark.parametrize("unit", [{}, {"NO87": ""}], ids=["hardware-unit", "software-unit"])
@pytest.mark.parametrize("batch", sorted(BATCHES))
def test_shared_formulas_give_the_same_run(tmp_path, batch, unit):
    data = BATCHES[batch].encode()
    runs = []
    for prefix in [(), ("taskset", "-c", str(one_processor()))]:
        done, out = run_redirected(data, tmp_path, env=unit, argv_prefix=prefix)
        runs.append((done.returncode, masked(done.stderr), masked(out)))
    assert runs[0] == runs[1]
    assert runs[0][0] == 0
    assert len(runs[0][2]) > 1_000_000


def test_a_failing_output_in_a_shared_block_reports_alike(tmp_path):
    source = tmp_path / "input.bin"
    source.write_bytes(BATCHES["ends-on-n"].encode())
    reports = []
    for prefix in [(), ("taskset", "-c", str(one_processor()))]:
        with open(source, "rb") as fin, open("/dev/full", "wb") as full:
            done = run_binary(fin, full, argv_prefix=prefix)
        reports.append((done.returncode, masked(done.stderr)))
    assert reports[0] == reports[1]
    assert b"Device fault" in reports[0][1]

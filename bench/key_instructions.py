#!/usr/bin/env python3
"""Instructions a typed character takes at an 80 x 25 terminal: runs key_echo_bench under
callgrind, collecting only inside typeCharacter (the line editor, the echo into the screen model
and the renderer), and divides the instructions collected by the calls of typeCharacter.

usage: key_instructions.py [--bench PATH]   (default: build/bench/key_echo_bench)
"""
import argparse
import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def measure(bench):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=*typeCharacter*",
                        f"--callgrind-out-file={out}", bench, "--benchmark_filter=TypedCharacter",
                        "--benchmark_min_time=0.05"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            text = f.read()
    totals = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
    # The calls of typeCharacter: the calls= line after each cfn= that names it (callgrind names a
    # function in full once, then by its number).
    names = {}
    calls = 0
    target = None
    for line in text.splitlines():
        m = re.match(r"^c?fn=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(2):
                names[m.group(1)] = m.group(2)
            target = names.get(m.group(1), "") if line.startswith("cfn=") else None
            continue
        m = re.match(r"^calls=(\d+) ", line)
        if m and target is not None and "typeCharacter" in target:
            calls += int(m.group(1))
        target = None
    if not totals or calls == 0:
        raise SystemExit("no calls of typeCharacter collected")
    return int(totals.group(1)), calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(ROOT, "build", "bench", "key_echo_bench"))
    args = parser.parse_args()
    instructions, calls = measure(args.bench)
    print(f"typed characters: {calls}")
    print(f"instructions a typed character: {instructions / calls:,.0f}")


if __name__ == "__main__":
    main()

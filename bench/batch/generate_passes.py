#!/usr/bin/env python3
"""Writes N passes of typed input for a batch run: length, inlet position, speed, reply.

Values are realistic typed numbers (a few digits, some with decimals), CR LF line ends, the reply "y"
after every pass but the last, which is "n".
"""
import random
import sys


def main() -> None:
    if len(sys.argv) != 3:
        sys.exit("usage: generate_passes.py N OUTPUT")
    count = int(sys.argv[1])
    rng = random.Random(20261224)
    lines = []
    for i in range(count):
        length = rng.choice([rng.randint(10, 300), round(rng.uniform(10, 300), 1)])
        inlet = round(rng.uniform(1, float(length)), rng.choice([0, 1, 2]))
        speed = rng.randint(80, 600)
        reply = "y" if i + 1 < count else "n"
        lines.append(f"{length}\r\n{inlet:g}\r\n{speed}\r\n{reply}\r\n")
    with open(sys.argv[2], "w", newline="") as out:
        out.write("".join(lines))


if __name__ == "__main__":
    main()

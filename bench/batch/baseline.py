#!/usr/bin/env python3
"""The Python script a user might use instead: the same formula, a similar line per pass."""
import sys

out = []
values = []
for line in sys.stdin.buffer:
    values.append(line)
    if len(values) == 4:
        length, inlet, speed = (float(v) for v in values[:3])
        thickness = 4.44 / ((speed * 1.667 * length / 0.0001572) ** 0.2) * inlet
        out.append("Turbulent Boundary Layer Thickness = %.7G in.\r\n" % thickness)
        if values[3].strip() not in (b"y", b"Y"):
            break
        values = []
sys.stdout.write("".join(out))

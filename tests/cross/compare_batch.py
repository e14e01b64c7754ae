#!/usr/bin/python3
"""Batch output of another build, byte for byte against the native build's.

Runs a set of redirected inputs through the native program with the hardware unit and with
NO87= (the software unit), checks that both give the same bytes, then runs the same inputs through
each other build (a cross build under its emulator, a software-only build) with every unit it has
and checks that its output is the native one, byte for byte.

The inputs: a few thousand generated passes of typed numbers (the batch generator's), a stream of
passes with typed numbers over the whole range of the number text (exponents, signs, hexadecimal
and octal forms, suffixes) and refused lines among them, and short hand-made runs that end in each
way: a run-time error of the formula, a break, the end of the input.

    compare_batch.py --native build/aerocalc \\
        --other "aarch64:qemu-aarch64 build-cross/aarch64/aerocalc" \\
        --other "no-x87:build-no-x87/aerocalc" [--passes 3000]

Each input runs with the default unit, with NO87= and with NO87=x (the value shown at start); a
build without the x87 unit has the software unit under all three. The exit status is 1 on any
difference.
"""
import argparse
import os
import random
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
GENERATOR = HERE.parent.parent / "bench" / "batch" / "generate_passes.py"
RESULT = b"Turbulent Boundary Layer Thickness ="


def typed_number(rng):
    """One typed number, in any of the forms the input rules take."""
    form = rng.random()
    mantissa = rng.uniform(1.0, 10.0)
    if form < 0.45:
        # Plain or exponent notation over the whole range a result may reach.
        exponent = rng.randint(-9, 9)
        digits = rng.randint(1, 9)
        text = f"{mantissa:.{digits}f}E{exponent:+d}" if rng.random() < 0.5 else f"{mantissa * 10 ** exponent:.{digits}g}"
    elif form < 0.6:
        text = f"{mantissa:.{rng.randint(1, 20)}f}".rstrip("0")
    elif form < 0.7:
        whole = rng.randint(1, 65535)
        text = f"{whole}" + rng.choice(["", "!", "#", "&"] + (["%"] if whole <= 32767 else []))
    elif form < 0.78:
        text = "&H" + f"{rng.randint(1, 0x7FFF):X}"
    elif form < 0.85:
        text = "&O" + f"{rng.randint(1, 0o77777):o}"
    elif form < 0.92:
        text = f"{mantissa:.6f}D{rng.randint(-20, 20)}"
    else:
        text = f" {mantissa:.3f} " if rng.random() < 0.5 else f"{mantissa:.2f}E{rng.randint(-3, 3)}!"
    return text


REFUSED = ["12 ft", "1,5", "1.2.3", "1-2", "1E5.5", "--5", "5%%", "5.0%", "65535%", "1E39", "-1D400",
           "&H1G", "abc", "\"100\""]


def wide_stream(count, seed):
    """`count` passes with typed numbers of every form and magnitude, the length and the speed of
    one sign (no fault of the formula), refused lines among the typed ones; the reply 'y', the
    last 'n'."""
    rng = random.Random(seed)
    lines = []
    for i in range(count):
        sign = rng.choice(["", "-"])
        for value, may_flip in ((typed_number(rng), False), (typed_number(rng), True),
                                (typed_number(rng), False)):
            if rng.random() < 0.08:
                lines.append(rng.choice(REFUSED))
            if may_flip:
                text = value.strip() if value.startswith("&") else rng.choice(["", "-"]) + value.strip()
            elif sign and value.startswith("&"):
                # Hexadecimal and octal numbers are typed without a sign.
                text = sign + f"{rng.uniform(1.0, 10.0):.4f}"
            else:
                text = sign + value.strip()
            lines.append(text)
        lines.append(rng.choice(["y", "Y"]) if i + 1 < count else "n")
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def common_number(rng):
    """A number in the form most typed files hold (digits, perhaps a point), now and then at the
    edges of that form: leading zeros, a point first or last, 18 and 19 digits, only zeros."""
    form = rng.random()
    if form < 0.75:
        digits = str(rng.randint(1, 10 ** rng.randint(1, 7)))
    elif form < 0.85:
        digits = "0" * rng.randint(1, 4) + str(rng.randint(1, 99999))
    elif form < 0.95:
        digits = "".join(rng.choice("0123456789") for _ in range(rng.choice([17, 18, 18, 19, 20])))
    else:
        digits = "0" * rng.randint(1, 6)
    where = rng.choice([None, None, 0, len(digits), rng.randint(0, len(digits))])
    return digits if where is None else digits[:where] + "." + digits[where:]


# Other forms of a number line: refused ones (asked again) and accepted ones, in place of a number
# (those of zero only for the inlet position, where they do not fault).
REFUSED_LINES = ["1..2", "12,", "1" * 300, "\x00" + "7", "12 ft", "1E39"]
ACCEPTED_LINES = [" 12", "12 ", "+12", "1E3", "12!", "12#", "1 2", "&H1F", "2\t", "0012.50", "3" * 30]
ZERO_LINES = ["", ".", "0", "-0", "0.0"]


def common_stream(count, seed, fault_at_end):
    """`count` passes mostly in the common form, with other lines and line ends among them, the
    reply 'y' or 'Y' (now and then another form of it), the last 'n'; or, with `fault_at_end`, a
    last pass whose formula faults."""
    rng = random.Random(seed)
    out = []
    for i in range(count):
        for field in range(3):
            if rng.random() < 0.03:
                out.append(rng.choice(REFUSED_LINES).encode("latin-1") + b"\r\n")
            text = common_number(rng)
            if rng.random() < 0.05:
                text = rng.choice(ACCEPTED_LINES + (ZERO_LINES if field == 1 else []))
            elif field != 1 and not text.strip(".0"):
                text = "1" + text  # a zero length or speed faults
            out.append(text.encode("latin-1") + rng.choice([b"\r\n"] * 20 + [b"\r", b"\r\n\n", b"\r\n\n\n"]))
        reply = rng.choice(["y"] * 30 + ["Y"] * 5 + [" y", "y ", '"y"'])
        out.append(reply.encode() + rng.choice([b"\r\n"] * 20 + [b"\r", b"\r\n\n"]))
    out.append(b"0\r\n1\r\n0\r\ny\r\n" if fault_at_end else b"1\r\n2\r\n3\r\nn\r\n")
    return b"".join(out)


# Short runs with a known end: each ends in its own way.
HAND_CASES = {
    "zero speed": b"100\r\n20\r\n0\r\n",
    "zero length": b"0\r\n20\r\n300\r\n",
    "opposite signs": b"-100\r\n20\r\n300\r\n",
    "result too large": b"1E-30\r\n3E38\r\n1E-30\r\n",
    "result in exponent notation": b"1E-20\r\n1E25\r\n2E-20\r\ny\r\n1E30\r\n1E-30\r\n1E30\r\nn\r\n",
    "denormal inputs": b"1.4E-45\r\n1E-44\r\n3E-39\r\ny\r\n-1.4E-45\r\n2\r\n-7E-46\r\nn\r\n",
    "break": b"100\r\n20\r\n30\x03",
    "end of input": b"100\r\n20\r\n300\r\ny\r\n",
    "line feeds only": b"100\n20\n300\nn\n",
    "long line": b"1" * 300 + b"\r\n100\r\n20\r\n300\r\nn\r\n",
    "refusals": b"".join(t.encode() + b"\r\n" for t in REFUSED) + b"100\r\n20\r\n300\r\nN\r\n",
    "odd bytes": bytes(range(1, 32)).replace(b"\r", b"").replace(b"\x03", b"") + b"\r\n7\r\n8\r\n9\r\nn\r\n",
    "empty input": b"",
    "fault in a plain pass": b"100\r\n20\r\n300\r\ny\r\n100\r\n20\r\n0\r\ny\r\n1\r\n2\r\n3\r\nn\r\n",
    "zero inlet": b"100\r\n0\r\n300\r\ny\r\n100\r\n000.000\r\n300\r\nn\r\n",
    "end after a plain pass": b"100\r\n20\r\n300\r\ny\r",
    "end inside a plain pass": b"100\r\n20\r\n300\r\ny\r\n100\r\n20",
}


def run(command, data, env_extra, work):
    source = work / "in.bin"
    source.write_bytes(data)
    env = {k: v for k, v in os.environ.items() if k not in ("NO87", "TERM")}
    env.update(env_extra)
    with open(source, "rb") as fin:
        done = subprocess.run(command, stdin=fin, capture_output=True, env=env, timeout=600)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(command)} ended with status {done.returncode}: {done.stderr[-500:]!r}")
    # The code base in a report is where the program was loaded: it differs between runs.
    return CODE_BASE.sub(rb"\1....:", done.stdout)


CODE_BASE = re.compile(rb"( at address )[0-9A-F]{4}:")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", required=True)
    parser.add_argument("--other", action="append", default=[], help="NAME:COMMAND")
    parser.add_argument("--passes", type=int, default=3000)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        generated = work / "generated.txt"
        subprocess.run([sys.executable, str(GENERATOR), str(args.passes), str(generated)], check=True)
        inputs = {"generated passes": generated.read_bytes(),
                  "typed numbers of every form": wide_stream(args.passes // 2, 1224),
                  "common forms": common_stream(args.passes, 1225, False),
                  "common forms, a fault at the end": common_stream(args.passes, 1226, True)}
        inputs.update(HAND_CASES)
        units = {"default unit": {}, "NO87= (software unit)": {"NO87": ""}, "NO87=x": {"NO87": "x"}}

        reference = {}
        for name, data in inputs.items():
            outs = {unit: run([args.native], data, env, work) for unit, env in units.items()}
            base = outs["default unit"]
            if outs["NO87= (software unit)"] != base:
                raise SystemExit(f"native: the two units differ on {name}")
            if not outs["NO87=x"].endswith(base) or outs["NO87=x"] == base:
                raise SystemExit(f"native: NO87=x does not show its value before the dialogue on {name}")
            reference[name] = outs
        # The big inputs went through whole: one result row per pass.
        for name in ("generated passes", "typed numbers of every form"):
            rows = reference[name]["default unit"].count(b"\r\n" + RESULT)
            expected = args.passes if name == "generated passes" else args.passes // 2
            if rows != expected:
                raise SystemExit(f"native: {rows} result rows for {expected} passes of {name}")

        failures = 0
        compared = 0
        for other in args.other:
            label, _, command = other.partition(":")
            argv = shlex.split(command)
            for name, data in inputs.items():
                for unit, env in units.items():
                    out = run(argv, data, env, work)
                    compared += len(out)
                    if out != reference[name][unit]:
                        failures += 1
                        expected = reference[name][unit]
                        at = next((i for i, (a, b) in enumerate(zip(out, expected)) if a != b),
                                  min(len(out), len(expected)))
                        print(f"FAILED {label}, {unit}: {name}: first difference at byte {at}: "
                              f"{out[max(0, at - 60):at + 40]!r} against {expected[max(0, at - 60):at + 40]!r}")
            print(f"{label}: {len(inputs)} inputs x {len(units)} unit settings compared")
        total = len(args.other) * len(inputs)
        print(f"batch output: {compared} bytes compared with the native build's, {failures} differences "
              f"({total} runs of {len(inputs)} inputs)")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

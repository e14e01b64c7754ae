#!/usr/bin/env python3
"""Start to first prompt: the time from starting aerocalc (standard input and output pipes, no
terminal) to the first byte of its first prompt, over many starts. Beside it, on the same harness,
the same time for a C program that writes one byte at once: the floor of the measurement. The two
start in turn (A B A B ...), and the median of the pairs' differences is what aerocalc adds.

usage: first_prompt.py [--binary PATH] [--starts K]
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

ONE_BYTE_C = '#include <unistd.h>\nint main(void) { return write(1, "F", 1) == 1 ? 0 : 1; }\n'


def first_byte_seconds(argv, env):
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             env=env, start_new_session=True)  # no controlling terminal for the display
    ready, _, _ = select.select([child.stdout], [], [], 10.0)
    elapsed = time.perf_counter() - start
    if not ready or os.read(child.stdout.fileno(), 1) == b"":
        child.kill()
        raise RuntimeError(f"{argv[0]}: no first byte")
    child.stdin.close()  # the end of the input ends aerocalc with its report
    child.stdout.read()
    child.wait()
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "aerocalc"))
    parser.add_argument("--starts", type=int, default=200)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="aerocalc-start-")
    try:
        source = os.path.join(work, "one_byte.c")
        with open(source, "w") as f:
            f.write(ONE_BYTE_C)
        one_byte = os.path.join(work, "one_byte")
        subprocess.run(["cc", "-O2", "-o", one_byte, source], check=True)
        env = {k: v for k, v in os.environ.items() if k != "NO87"}
        programs = (("aerocalc", [args.binary]), ("C program writing one byte", [one_byte]))
        times = {name: [] for name, _ in programs}
        for _ in range(args.starts):
            for name, argv in programs:
                times[name].append(first_byte_seconds(argv, env))
        for name, _ in programs:
            t = times[name]
            print(f"{name}: median {statistics.median(t) * 1000:.2f} ms, "
                  f"min {min(t) * 1000:.2f} ms, max {max(t) * 1000:.2f} ms over {args.starts} starts")
        differences = [a - b for a, b in zip(*times.values())]
        print(f"aerocalc's own part: median {statistics.median(differences) * 1000:.2f} ms a start (paired)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Bytes sent to the terminal: N passes pasted at once (all the input arrives before the program
has shown anything) against the same passes typed one line at a time (each line sent when the
program waits for it). The program runs in a pseudo-terminal of 80 x 25 with TERM=xterm; every
byte it writes to the terminal is counted, from start to end.

usage: terminal_bytes.py [--binary PATH] [--passes N] [--rows R] [--cols C]
"""
import argparse
import fcntl
import os
import pty
import select
import struct
import subprocess
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SHOW_CURSOR = b"\x1b[?25h"


def passes(count):
    lines = []
    for i in range(count):
        lines += [f"{100 + i % 200}", f"{20 + i % 7}", f"{300 + i % 250}", "y" if i + 1 < count else "n"]
    return [line.encode() + b"\r" for line in lines]


def start(binary, rows, cols):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    env = {k: v for k, v in os.environ.items() if k not in ("NO87", "LC_ALL", "LC_CTYPE")}
    env.update(TERM="xterm", LANG="C.UTF-8")
    child = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    return child, master


def read_some(master, timeout):
    ready, _, _ = select.select([master], [], [], timeout)
    if not ready:
        return b""
    try:
        return os.read(master, 65536)
    except OSError:  # the program has ended and closed the terminal
        return None


def drain(master, child, timeout=60.0):
    """Reads to the end of the program's output; returns the bytes."""
    out = bytearray()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        data = read_some(master, 0.2)
        if data is None or (data == b"" and child.poll() is not None):
            break
        out += data
    return bytes(out)


def wait_until_waiting(master, quiet=0.05):
    """Reads until the program shows its cursor at the end of what it sent (it waits for a key),
    or is quiet for a while."""
    out = bytearray()
    while True:
        data = read_some(master, quiet)
        if not data:
            return bytes(out), data is None
        out += data
        if out.endswith(SHOW_CURSOR):
            more = read_some(master, 0.002)
            if not more:
                return bytes(out), more is None
            out += more


def pasted(binary, lines, rows, cols):
    child, master = start(binary, rows, cols)
    first, _ = wait_until_waiting(master)
    payload = b"".join(lines)

    def write_all():
        for i in range(0, len(payload), 1024):
            os.write(master, payload[i:i + 1024])

    writer = threading.Thread(target=write_all)
    writer.start()
    rest = drain(master, child)
    writer.join()
    child.wait()
    os.close(master)
    return first + rest


def typed(binary, lines, rows, cols):
    child, master = start(binary, rows, cols)
    sent, _ = wait_until_waiting(master)
    for line in lines:
        os.write(master, line)
        out, ended = wait_until_waiting(master)
        sent += out
        if ended:
            break
    sent += drain(master, child, timeout=5.0)
    child.wait()
    os.close(master)
    return sent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "aerocalc"))
    parser.add_argument("--passes", type=int, default=1000)
    parser.add_argument("--rows", type=int, default=25)
    parser.add_argument("--cols", type=int, default=80)
    args = parser.parse_args()
    lines = passes(args.passes)
    for name, run in (("pasted at once", pasted), ("typed one line at a time", typed)):
        start_time = time.perf_counter()
        sent = run(args.binary, lines, args.rows, args.cols)
        elapsed = time.perf_counter() - start_time
        # Every result row is drawn (a row scrolled out unseen would be missing here).
        results = sent.count(b"Turbulent Boundary Layer Thickness =")
        print(f"{args.passes} passes {name}: {len(sent)} bytes to the terminal "
              f"({len(sent) / args.passes:.0f} per pass), {results} result rows drawn, {elapsed:.2f} s")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Whole-process batch benchmark: aerocalc < passes > out, with no terminal, beside what a user might
use instead (mawk, gawk, Python, a plain C program), on the same input in the same run, and beside the
I/O floor: a C program that reads the same input in 64 KiB reads and writes an output of the same size
as aerocalc's in 64 KiB writes.

The programs run in turn, round after round (A B C ... A B C ...), so that a drift of the machine's
speed touches them alike. Input and output are files in one folder (by default /dev/shm where it
exists: memory, no disk).

Prints passes per second and nanoseconds a pass (median of the runs), peak memory (maximum resident
set size of the process), the ratio of each time to the I/O floor's and of each figure to the plain
C program.

With --against PATH, a second aerocalc binary (the one from before a change, say) runs on both units
in the same rounds, for a paired comparison. With --cpu N every program runs on processor N alone
(on a machine whose processors differ in speed from moment to moment, as shared virtual machines do).

usage: run_batch.py [--binary PATH] [--against PATH] [--runs K] [--cpu N] [--dir FOLDER] [N ...]
       (default N: 1000000)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TIME = "/usr/bin/time"  # GNU time (Debian package time)


def run_once(argv, stdin_path, stdout_path, env, work, cpu=None):
    # Peak memory comes from GNU time: the rusage of a child forked from this interpreter would
    # count the interpreter's own memory from before the exec.
    report = os.path.join(work, "time.out")
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        start = time.perf_counter()
        pin = None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))
        status = subprocess.call([TIME, "-f", "%M", "-o", report] + argv, stdin=fin, stdout=fout,
                                 stderr=subprocess.DEVNULL, env=env, preexec_fn=pin,
                                 start_new_session=True)  # no controlling terminal for the display
        elapsed = time.perf_counter() - start
    if status != 0:
        raise RuntimeError(f"{argv[0]} exited with status {status}")
    with open(report) as f:
        peak_kb = int(f.read().split()[-1])
    return elapsed, peak_kb


def default_folder():
    return "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "aerocalc"))
    parser.add_argument("--against", help="a second aerocalc binary, timed in the same rounds")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu", type=int, help="run every program on this one processor")
    parser.add_argument("--dir", default=default_folder(), help="folder of the input and output files")
    parser.add_argument("counts", nargs="*", type=int, default=[1000000])
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="aerocalc-batch-", dir=args.dir)
    try:
        baseline = os.path.join(work, "baseline")
        subprocess.run(["cc", "-O2", "-o", baseline, os.path.join(HERE, "baseline.c"), "-lm"], check=True)
        floor = os.path.join(work, "io_floor")
        subprocess.run(["cc", "-O2", "-o", floor, os.path.join(HERE, "io_floor.c")], check=True)
        base_env = {k: v for k, v in os.environ.items() if k != "NO87"}
        soft_env = dict(base_env, NO87="")
        contenders = [
            ("aerocalc (hardware unit)", [args.binary], base_env),
            ("aerocalc (NO87=, software unit)", [args.binary], soft_env),
            ("I/O floor (64 KiB reads and writes)", None, base_env),
            ("plain C (strtof, powl, snprintf)", [baseline], base_env),
        ]
        if args.against:
            contenders[2:2] = [
                ("aerocalc against (hardware unit)", [args.against], base_env),
                ("aerocalc against (NO87=, software unit)", [args.against], soft_env),
            ]
        for awk in ("mawk", "gawk"):
            if shutil.which(awk):
                contenders.append((awk, [awk, "-f", os.path.join(HERE, "baseline.awk")], base_env))
        contenders.append(("python3", [sys.executable, os.path.join(HERE, "baseline.py")], base_env))

        output = os.path.join(work, "out.txt")
        for count in args.counts:
            passes = os.path.join(work, f"passes-{count}.txt")
            subprocess.run([sys.executable, os.path.join(HERE, "generate_passes.py"), str(count), passes],
                           check=True)
            # The floor writes as many bytes as aerocalc does.
            run_once([args.binary], passes, output, base_env, work)
            floor_argv = [floor, str(os.path.getsize(output))]
            times = {name: [] for name, _, _ in contenders}
            peaks = {name: [] for name, _, _ in contenders}
            for _ in range(args.runs):
                for name, argv, env in contenders:
                    elapsed, peak = run_once(argv or floor_argv, passes, output, env, work, args.cpu)
                    times[name].append(elapsed)
                    peaks[name].append(peak)
            results = [(name, statistics.median(times[name]), max(peaks[name])) for name, _, _ in contenders]
            os.remove(output)
            floor_time = next(t for n, t, _ in results if n.startswith("I/O floor"))
            c_time = next(t for n, t, _ in results if n.startswith("plain C"))
            c_peak = next(p for n, _, p in results if n.startswith("plain C"))
            print(f"\n{count} passes ({os.path.getsize(passes)} bytes of input), median of {args.runs} runs\n")
            print("| program | passes/s | ns a pass | peak memory | time vs floor | speed vs C | memory vs C |")
            print("|---|---:|---:|---:|---:|---:|---:|")
            for name, seconds, peak in results:
                print(f"| {name} | {count / seconds:,.0f} | {seconds / count * 1e9:.0f} | {peak / 1024:.1f} MB "
                      f"| {seconds / floor_time:.2f}x | {c_time / seconds:.2f}x | {peak / c_peak:.2f}x |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Whole-process batch benchmark: aerocalc < passes > out, with no terminal, beside what a user might
use instead (mawk, gawk, Python, a plain C program), on the same input in the same run.

Prints passes per second (median of several runs), peak memory (maximum resident set size of the
process) and the ratio of each figure to the plain C program.

usage: run_batch.py [--binary PATH] [--runs K] [N ...]     (default N: 1000000)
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


def run_once(argv, stdin_path, env, work):
    # Peak memory comes from GNU time: the rusage of a child forked from this interpreter would
    # count the interpreter's own memory from before the exec.
    report = os.path.join(work, "time.out")
    with open(stdin_path, "rb") as fin, open(os.devnull, "wb") as fout:
        start = time.perf_counter()
        status = subprocess.call([TIME, "-f", "%M", "-o", report] + argv, stdin=fin, stdout=fout,
                                 stderr=subprocess.DEVNULL, env=env,
                                 start_new_session=True)  # no controlling terminal for the display
        elapsed = time.perf_counter() - start
    if status != 0:
        raise RuntimeError(f"{argv[0]} exited with status {status}")
    with open(report) as f:
        peak_kb = int(f.read().split()[-1])
    return elapsed, peak_kb


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "aerocalc"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("counts", nargs="*", type=int, default=[1000000])
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="aerocalc-batch-")
    try:
        baseline = os.path.join(work, "baseline")
        subprocess.run(["cc", "-O2", "-o", baseline, os.path.join(HERE, "baseline.c"), "-lm"], check=True)
        base_env = {k: v for k, v in os.environ.items() if k != "NO87"}
        soft_env = dict(base_env, NO87="")
        contenders = [
            ("aerocalc (hardware unit)", [args.binary], base_env),
            ("aerocalc (NO87=, software unit)", [args.binary], soft_env),
            ("plain C (strtof, powl, snprintf)", [baseline], base_env),
        ]
        for awk in ("mawk", "gawk"):
            if shutil.which(awk):
                contenders.append((awk, [awk, "-f", os.path.join(HERE, "baseline.awk")], base_env))
        contenders.append(("python3", [sys.executable, os.path.join(HERE, "baseline.py")], base_env))

        for count in args.counts:
            passes = os.path.join(work, f"passes-{count}.txt")
            subprocess.run([sys.executable, os.path.join(HERE, "generate_passes.py"), str(count), passes],
                           check=True)
            results = []
            for name, argv, env in contenders:
                times, peaks = [], []
                for _ in range(args.runs):
                    elapsed, peak = run_once(argv, passes, env, work)
                    times.append(elapsed)
                    peaks.append(peak)
                results.append((name, count / statistics.median(times), max(peaks)))
            c_rate = next(r for n, r, _ in results if n.startswith("plain C"))
            c_peak = next(p for n, _, p in results if n.startswith("plain C"))
            print(f"\n{count} passes ({os.path.getsize(passes)} bytes of input), median of {args.runs} runs\n")
            print("| program | passes/s | peak memory | speed vs C | memory vs C |")
            print("|---|---:|---:|---:|---:|")
            for name, rate, peak in results:
                print(f"| {name} | {rate:,.0f} | {peak / 1024:.1f} MB | {rate / c_rate:.2f}x | {peak / c_peak:.2f}x |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

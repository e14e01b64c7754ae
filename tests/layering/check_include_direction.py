#!/usr/bin/env python3
"""The folders of src/ stack one way: each may include the headers of its own folder and of the
folders below it, and an include of a folder above, or of a folder beside it, must fail to
compile. calc and platform stand side by side over console: neither may include the other.

For every folder this takes the compile command the build uses for one of its sources
(compile_commands.json of the build directory) and compiles, with exactly those flags, a small
file that includes one header of each folder. An include downwards must compile; an include
upwards must fail, and fail because the header is not found.

usage: check_include_direction.py BUILD_DIR
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

LAYERS = ["runtime", "arith", "console", "calc", "platform", "app"]  # bottom first
# The folders each folder stands on (its own aside).
BELOW = {
    "runtime": set(),
    "arith": {"runtime"},
    "console": {"runtime", "arith"},
    "calc": {"runtime", "arith", "console"},
    "platform": {"runtime", "arith", "console"},
    "app": {"runtime", "arith", "console", "calc"},  # a platform only through app/platform.h
}
HEADER = {
    "runtime": "runtime/run_time_error.h",
    "arith": "arith/single.h",
    "console": "console/screen_console.h",
    "calc": "calc/calc_loop.h",
    "platform": "platform/terminal.h",
    "app": "app/start_up.h",
}


def command_for(entries, folder):
    """The arguments of the compile command of one source of src/<folder>/ built into the folder's
    library (main and the platform it wires in are the program's)."""
    marker = os.sep + os.path.join("src", folder) + os.sep
    library = f"aerocalc_{folder}.dir"
    for entry in entries:
        path = entry["file"]
        if marker in path and library in entry.get("output", entry.get("command", " ".join(entry.get("arguments", [])))):
            args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            return entry["directory"], path, args
    return None


def probe_arguments(args, source, probe):
    """The command with the probe as its source, checked only (no object written)."""
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c" or arg.startswith("-o"):
            continue
        out.append(probe if arg == source else arg)
    return out + ["-fsyntax-only"]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(os.path.join(sys.argv[1], "compile_commands.json")) as f:
        entries = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory(dir=sys.argv[1]) as work:
        for folder in LAYERS:
            found = command_for(entries, folder)
            if found is None:
                failures.append(f"{folder}: no compile command of src/{folder}/ in the build")
                continue
            directory, source, args = found
            if source not in args:
                failures.append(f"{folder}: the compile command does not name its source")
                continue
            for other in LAYERS:
                probe = os.path.join(work, f"{folder}_includes_{other}.cpp")
                with open(probe, "w") as f:
                    f.write(f'#include "{HEADER[other]}"\n')
                run = subprocess.run(probe_arguments(args, source, probe), cwd=directory,
                                     capture_output=True, text=True)
                allowed = other == folder or other in BELOW[folder]
                missing = HEADER[other] in run.stderr and (
                    "No such file" in run.stderr or "not found" in run.stderr)
                if allowed and run.returncode != 0:
                    failures.append(f"{folder} -> {other}: allowed, but does not compile:\n{run.stderr}")
                elif not allowed and run.returncode == 0:
                    failures.append(f"{folder} -> {other}: an include upwards or sideways compiles")
                elif not allowed and not missing:
                    failures.append(f"{folder} -> {other}: fails for another reason than the include:\n"
                                    f"{run.stderr}")
                else:
                    print(f"{folder:>8} -> {other:<8} {'compiles' if allowed else 'not found, as it must be'}")
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

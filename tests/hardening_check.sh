#!/bin/sh
# Checks a program with hardening-check (Debian's devscripts): the stack protector, fortified C
# library calls, a position-independent executable, read-only relocations, immediate binding, and
# the control-flow protection. The last is asked for only when this toolchain can give it at all:
# when a program of one empty function, built with the same compiler and -fcf-protection, carries
# the property (it does not where the C library's start-up files lack it). Without hardening-check
# the test is skipped (exit 77), but not in CI, which installs it.
#
#   hardening_check.sh COMPILER PROGRAM
set -eu
compiler=$1 program=$2

if ! command -v hardening-check >/dev/null 2>&1; then
    if [ "${CI:-}" = true ]; then
        echo "hardening-check is missing in CI (tools/install-deps.sh installs devscripts)"
        exit 1
    fi
    echo "hardening-check is not installed (Debian: devscripts): skipped"
    exit 77
fi

options=
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
echo 'int main() { return 0; }' >"$folder/empty.cpp"
if ! "$compiler" -O2 -fcf-protection "$folder/empty.cpp" -o "$folder/empty" 2>/dev/null ||
    ! LC_ALL=C readelf -n "$folder/empty" | grep -q 'x86 feature: IBT, SHSTK'; then
    echo "this toolchain cannot mark a program as control-flow protected: not checked"
    options=--nocfprotection
fi
# shellcheck disable=SC2086 # $options is one option or none
hardening-check $options "$program"

#!/bin/sh
# Counts the x87 instructions in a program's code (every x87 mnemonic begins with "f"; no other
# x86 instruction a compiler emits does) and checks the count against the build's floating-point
# units: none for a build with the software unit alone, some for a build with the hardware unit.
#
#   x87_instructions.sh OBJDUMP PROGRAM none|some
set -eu
objdump=$1 program=$2 expect=$3

listing=$("$objdump" -d --no-show-raw-insn "$program")
instructions=$(printf '%s\n' "$listing" | grep -cE '^ *[0-9a-f]+:[[:space:]]+[a-z]') || true
x87=$(printf '%s\n' "$listing" | grep -E '^ *[0-9a-f]+:[[:space:]]+f[a-z0-9]*([[:space:]]|$)' || true)
count=$(printf '%s' "$x87" | grep -c . || true)
echo "$program: $instructions instructions, $count of them x87"
[ "$instructions" -gt 1000 ] || { echo "too few instructions read: not a program?"; exit 1; }
case $expect in
    none) [ "$count" -eq 0 ] || { printf '%s\n' "$x87" | head -20; exit 1; } ;;
    some) [ "$count" -gt 0 ] ;;
    *) echo "expect none or some" >&2; exit 2 ;;
esac

#!/bin/sh
# The files of the tree that match git pathspecs such as '*.cpp' or 'src/*.h' ("*" also matches
# "/"), as `git ls-files` lists them, for a tree that is not a git checkout (a source tarball, a
# Debian source package). Build folders and fuzzing output are left out.
#
#   tools/ls-files.sh PATTERN...
set -eu
cd "$(dirname "$0")/.."
for pattern in "$@"; do
    find . \( -name .git -o -path './build*' -o -path ./node_modules -o -path ./fuzz/out -o -path './obj-*' -o -path ./debian/aerocalc \) -prune \
        -o -type f -path "./$pattern" -print
done | sed 's|^\./||' | LC_ALL=C sort -u

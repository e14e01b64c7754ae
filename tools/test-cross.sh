#!/usr/bin/env bash
# The other processors: builds aerocalc for aarch64, s390x (big-endian) and i686 with Debian's
# cross compilers (static programs, the target's own terminal library), runs each build's unit
# tests and terminal tests under qemu-user, and compares its batch output on a few thousand passes
# byte for byte with the native build's, with every floating-point unit it has. A native build with
# AEROCALC_WITHOUT_X87=ON (the software unit alone) and a native build with clang go through the
# same tests and comparison, and so does the WebAssembly build under node (tools/build-web.sh; its
# batch output only: make test runs its unit tests and the browser tests).
#
#   tools/test-cross.sh [TARGET...]     TARGET: aarch64 s390x i686 no-x87 clang web (default: all)
#
# Environment: JOBS (build and test jobs, default 4), NATIVE (the native release build to compare
# with, default build), CROSS_BUILD (the folder of the builds, default build-cross).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-4}
native=${NATIVE:-$root/build}/aerocalc
out=${CROSS_BUILD:-$root/build-cross}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(aarch64 s390x i686 no-x87 clang web)

if [ ! -x "$native" ]; then
    echo "test-cross: no native build at $native (make build first)" >&2
    exit 1
fi

mkdir -p "$out"
others=()
for target in "${targets[@]}"; do
    case $target in
        aarch64) arch=arm64 ;;
        s390x) arch=s390x ;;
        i686) arch=i386 ;;
        no-x87 | clang | web) arch= ;;
        *) echo "test-cross: unknown target $target" >&2; exit 2 ;;
    esac
    build="$out/$target"
    echo "== $target: build"
    start=$SECONDS
    if [ "$target" = web ]; then
        JOBS=$jobs bash "$root/tools/build-web.sh" "$build" -DAEROCALC_TESTS=OFF >"$out/$target-build.log" 2>&1 ||
            { tail -40 "$out/$target-build.log"; exit 1; }
        echo "   built in $((SECONDS - start)) s; its programs run under node"
        others+=("$target:node $build/aerocalc.js")
        continue
    fi
    if [ -n "$arch" ]; then
        bash "$root/tools/cross-root.sh" "$arch" "$out/roots/$arch"
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAEROCALC_TESTS=ON \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target-linux-gnu.cmake" \
            -DAEROCALC_CROSS_ROOT="$out/roots/$arch" >"$out/$target-configure.log" 2>&1
        emulator=$(sed -n 's/^AEROCALC_CROSS_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt")
        if [ -n "$emulator" ]; then echo "   its programs run under $emulator"; else echo "   its programs run on this processor"; fi
        others+=("$target:$emulator $build/aerocalc")
    elif [ "$target" = no-x87 ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAEROCALC_TESTS=ON \
            -DAEROCALC_WITHOUT_X87=ON >"$out/$target-configure.log" 2>&1
        others+=("$target:$build/aerocalc")
    else
        CXX=clang++ CC=clang cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAEROCALC_TESTS=ON \
            >"$out/$target-configure.log" 2>&1
        others+=("$target:$build/aerocalc")
    fi
    cmake --build "$build" -j "$jobs" >"$out/$target-build.log" 2>&1 || { tail -40 "$out/$target-build.log"; exit 1; }
    echo "   built in $((SECONDS - start)) s"
    echo "== $target: unit and terminal tests"
    start=$SECONDS
    if (cd "$build" && ctest -j "$jobs" --output-on-failure) >"$out/$target-test.log" 2>&1; then
        grep -E '^[0-9]+% tests passed' "$out/$target-test.log"
    else
        tail -n 80 "$out/$target-test.log"
        echo "test-cross: $target: tests failed (all of it in $out/$target-test.log)" >&2
        exit 1
    fi
    echo "   tested in $((SECONDS - start)) s"
done

echo "== batch output against the native build"
start=$SECONDS
args=()
for o in "${others[@]}"; do args+=(--other "$o"); done
/usr/bin/python3 "$root/tests/cross/compare_batch.py" --native "$native" "${args[@]}"
echo "   compared in $((SECONDS - start)) s"

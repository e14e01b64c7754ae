#!/usr/bin/env bash
# The WebAssembly build (make web): the npm packages of package-lock.json (npm ci, when
# node_modules is not what the lockfile says), then emscripten's CMake toolchain with the software
# unit, into the build folder given (default build-web); further arguments go to CMake's first
# configure (-DAEROCALC_TESTS=OFF: the program and the page without the unit tests). The page's
# folder is <build>/site.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-web}
[ $# -eq 0 ] || shift
jobs=${JOBS:-4}
toolchain=${EMSCRIPTEN_TOOLCHAIN:-/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake}

# Debian's emscripten finds its JavaScript modules (acorn, ...) only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

cd "$root"
# npm writes node_modules/.package-lock.json at every install: newer than the lockfile, the
# packages are the lockfile's.
if ! [ node_modules/.package-lock.json -nt package-lock.json ]; then
    npm ci --no-audit --no-fund --ignore-scripts
fi
if [ ! -f "$out/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DAEROCALC_WITHOUT_X87=ON \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CROSSCOMPILING_EMULATOR=node "$@"
fi
cmake --build "$out" -j "$jobs"
echo "The page: $out/site (make serve-web serves it); the program for node: $out/aerocalc.js"

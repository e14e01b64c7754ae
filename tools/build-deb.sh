#!/usr/bin/env bash
# Builds the Debian package from a copy of the source tree (no .git, no build folders: as from a
# source tarball) with dpkg-buildpackage -us -uc -b, which runs the unit and terminal tests, then
# runs lintian on the result. The package and its .buildinfo and .changes files are left in the
# output folder (default build-deb):
#
#   tools/build-deb.sh [FOLDER]    ->  FOLDER/aerocalc_<version>_<arch>.deb
#
# lintian must report no tag but the one for the licence, which is not decided yet.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-deb}" && cd "${1:-$root/build-deb}" && pwd)
jobs=${JOBS:-4}

version=$(sed -n 's/^project(aerocalc VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
package_version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
if [ "$package_version" != "$version" ]; then
    echo "build-deb: debian/changelog is at $package_version, CMakeLists.txt at $version" >&2
    exit 1
fi
arch=$(dpkg-architecture -q DEB_HOST_ARCH)

source="$out/aerocalc-$version"
rm -rf "$source"
mkdir -p "$source"
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./node_modules --exclude=./fuzz/out --exclude='./obj-*' \
    --exclude=./debian/.debhelper --exclude=./debian/aerocalc --exclude='__pycache__' -cf - . |
    tar -C "$source" -xf -

(cd "$source" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 ||
    { tail -60 "$out/build.log"; echo "build-deb: dpkg-buildpackage failed (all of it in $out/build.log)" >&2; exit 1; }
grep -E '^(100% tests passed|[0-9]+% tests passed)|tests failed out of' "$out/build.log" || true

deb="$out/aerocalc_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "build-deb: $deb was not made" >&2; exit 1; }
rm -rf "$source"
echo "built $deb"

# lintian on the package and its .changes; every tag it reports is shown, and any but the licence
# one fails the build.
lintian --info --display-info --pedantic "$out/aerocalc_${version}_${arch}.changes" | tee "$out/lintian.txt" || true
unexpected=$(grep -E '^[EWIPX]: ' "$out/lintian.txt" | grep -viE ' [a-z0-9-]*licen[cs]e[a-z0-9-]*( |$)' || true)
if [ -n "$unexpected" ]; then
    echo "build-deb: lintian reports more than the undecided licence:" >&2
    printf '%s\n' "$unexpected" >&2
    exit 1
fi
echo "lintian: no tag$(grep -qiE '^[EWIPX]: .*licen[cs]e' "$out/lintian.txt" && echo ' but the undecided licence')"

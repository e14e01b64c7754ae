#!/usr/bin/env bash
# Unpacks the target's terminal library (Debian's libncurses-dev and libtinfo6 of that
# architecture: the static libtinfo.a and its headers) into a folder that a cross build searches.
# The packages are fetched with apt-get download, so they need not be co-installable with the
# host's own libraries; the architecture must be known to dpkg (tools/install-deps.sh cross).
#
#   tools/cross-root.sh ARCH FOLDER      (ARCH: Debian's name, arm64, s390x, i386)
set -euo pipefail

arch=$1
root=$2
packages=(libncurses-dev libtinfo6)

if [ -f "$root/.complete" ]; then exit 0; fi
mkdir -p "$root/debs"
(
    cd "$root/debs"
    for p in "${packages[@]}"; do
        ls "${p}"_*_"$arch".deb >/dev/null 2>&1 || apt-get download -qq -o APT::Sandbox::User=root "$p:$arch"
    done
)
for deb in "$root"/debs/*.deb; do
    dpkg-deb -x "$deb" "$root"
done
touch "$root/.complete"

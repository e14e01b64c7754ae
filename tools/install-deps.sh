#!/usr/bin/env bash
# Installs the Debian packages the build (and, without an argument, the tests) need, when missing.
set -euo pipefail

build_packages=(cmake g++ make libgtest-dev)
test_packages=(clang-format clang-tidy libbenchmark-dev python3-pexpect python3-pyte python3-pytest python3-pyflakes tmux clang libclang-rt-14-dev mawk gawk time valgrind xterm xvfb xdotool x11-apps procps screen)

wanted=("${build_packages[@]}")
if [ "${1:-}" != "build" ]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "Please install as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"

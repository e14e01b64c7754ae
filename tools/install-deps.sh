#!/usr/bin/env bash
# Installs the Debian packages the build (and, without an argument, the tests) need, when missing.
set -euo pipefail

build_packages=(cmake g++ make libgtest-dev libncurses-dev)
test_packages=(clang-format clang-tidy libbenchmark-dev python3-pexpect python3-pyte python3-pytest python3-pyflakes tmux clang libclang-rt-14-dev mawk gawk time valgrind xterm xvfb xdotool x11-apps procps screen locales)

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

# The locales the terminal tests run in, besides C and C.UTF-8: made from the installed
# definitions when the machine lacks them.
test_locales=("en_US ISO-8859-1 en_US.ISO-8859-1" "en_US UTF-8 en_US.UTF-8")
generate_locales() {
  [ "${1:-}" = "build" ] && return 0
  command -v localedef >/dev/null 2>&1 || return 0
  local entry input charmap name have
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '_-')
  for entry in "${test_locales[@]}"; do
    read -r input charmap name <<<"$entry"
    if ! grep -qx "$(echo "$name" | tr 'A-Z' 'a-z' | tr -d '_-')" <<<"$have"; then
      echo "Generating locale $name"
      if [ "$(id -u)" -eq 0 ]; then
        localedef -i "$input" -f "$charmap" "$name" || true
      elif command -v sudo >/dev/null 2>&1; then
        sudo localedef -i "$input" -f "$charmap" "$name" || true
      fi
    fi
  done
}

if [ ${#missing[@]} -eq 0 ]; then
  generate_locales "${1:-}"
  exit 0
fi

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
generate_locales "${1:-}"

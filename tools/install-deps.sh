#!/usr/bin/env bash
# Installs the Debian packages the build (and, without an argument, the tests) need, when missing.
# With an argument: build (the build alone), bench (the benchmarks), cross (the cross builds and
# their emulator: tools/test-cross.sh), deb (the Debian package and lintian), web (the WebAssembly
# build, its page and its browser tests: emscripten, node and npm, chromium).
set -euo pipefail

build_packages=(cmake g++ make libgtest-dev libncurses-dev)
test_packages=(clang-format clang-tidy python3-pexpect python3-pyte python3-pytest python3-pyflakes tmux clang libclang-rt-dev mawk gawk time valgrind xterm xvfb xdotool x11-apps procps screen git mandoc locales devscripts ncurses-term)
bench_packages=(libbenchmark-dev mawk gawk time)
cross_packages=(g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu qemu-user googletest clang python3-pexpect python3-pyte python3-pytest tmux)
deb_packages=(debhelper dpkg-dev fakeroot lintian mandoc python3-pexpect python3-pyte python3-pytest locales ncurses-term)
web_packages=(emscripten nodejs chromium python3)
cross_architectures=(arm64 s390x i386)

wanted=("${build_packages[@]}")
case "${1:-}" in
  build) ;;
  bench) wanted+=("${bench_packages[@]}") ;;
  cross) wanted+=("${cross_packages[@]}") ;;
  deb) wanted+=("${deb_packages[@]}") ;;
  web)
    wanted+=("${web_packages[@]}")
    # npm comes with node where node is not Debian's own package.
    command -v npm >/dev/null 2>&1 || wanted+=(npm)
    ;;
  *)
    wanted+=("${test_packages[@]}" "${web_packages[@]}")
    command -v npm >/dev/null 2>&1 || wanted+=(npm)
    ;;
esac

# The cross builds take each target's terminal library from Debian's packages of that
# architecture (tools/cross-root.sh), so dpkg must know the architectures.
update_needed=
new_architectures=()
if [ "${1:-}" = cross ]; then
  for a in "${cross_architectures[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$a"; then
      new_architectures+=("$a")
      update_needed=1
    elif ! apt-cache show "libtinfo6:$a" >/dev/null 2>&1; then
      update_needed=1
    fi
  done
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

if [ ${#missing[@]} -eq 0 ] && [ -z "$update_needed" ]; then
  generate_locales "${1:-}"
  exit 0
fi

echo "Installing missing packages: ${missing[*]}${new_architectures[*]:+ (and the architectures ${new_architectures[*]})}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "Please install as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi
for a in "${new_architectures[@]}"; do $SUDO dpkg --add-architecture "$a"; done
$SUDO apt-get update -qq
[ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
generate_locales "${1:-}"

#!/usr/bin/env bash
# Installs the Debian packages a set of targets needs; does nothing when all are there.
# Usage: deps.sh [build|check|package|vm]
#   build  the program alone (make demo, make program)
#   check  also the tests, the sanitizer and fuzz builds, the benchmarks and the linters (default)
#   package  what make deb needs: the same as check, whose tests build the package
#   vm     the program and make vm-check: QEMU, a static busybox and Debian's kernel
# The names carry no version, so that they work on any Debian or Ubuntu release, but for
# clang-tidy-22 (in bookworm-security): make lint runs it, as it skips system headers while it
# matches; clang-format stays the default, the one the tree is formatted with.
set -euo pipefail
build=(cmake ninja-build g++ libncurses-dev zlib1g-dev nlohmann-json3-dev)
# The package tests (make check) build the .deb, check it with lintian and install it with dpkg
# in a root of its own, with busybox as its shell. The readme test runs jq, as the README's
# production example does.
check=("${build[@]}" pkg-config libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev
       clang libclang-rt-dev clang-tidy clang-tidy-22 clang-format shellcheck dpkg-dev file jq
       lintian busybox-static)
case "${1:-check}" in
  build) pkgs=("${build[@]}") ;;
  check) pkgs=("${check[@]}") ;;
  package) pkgs=("${check[@]}") ;;
  vm) pkgs=("${build[@]}" qemu-system-x86 busybox-static linux-image-amd64 xz-utils zstd) ;;
  *) echo "usage: $0 [build|check|package|vm]" >&2; exit 64 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"

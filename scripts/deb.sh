#!/usr/bin/env bash
# make deb: the Debian package vemko_<version>_<arch>.deb, built in a directory of its own
# (default build-deb/) because the package's /usr prefix and /etc are compiled into the program.
# The package is checked with lintian when lintian is installed; an error fails the build.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-deb}
jobs=${JOBS:-$(nproc)}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DVEMKO_PACKAGE=ON -DVEMKO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/vemko_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vemko_*.deb)
if command -v lintian >/dev/null; then
  # As root lintian says so on stderr, which is not about the package.
  status=0
  lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2) || status=$?
  [ "$status" -eq 0 ] || { echo "deb: lintian found errors in $deb" >&2; exit 1; }
else
  echo "deb: lintian is not installed (bash scripts/deps.sh package installs it); not checked" >&2
fi
echo "$deb"

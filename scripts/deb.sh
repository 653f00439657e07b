#!/usr/bin/env bash
# make deb: the Debian package vemko_<version>_<arch>.deb, built in a directory of its own
# (default build-deb/) because the package's /usr prefix and /etc are compiled into the program.
# Usage: deb.sh [BUILD_DIR]. Environment: JOBS; VEMKO_MAINTAINER ("Name <address>", kept in the
# build directory's cache once given); LINTIAN=no leaves lintian out.
#
# The same commit gives the same bytes wherever, whenever and by whomever it is built: the time
# is the last commit's (SOURCE_DATE_EPOCH), every file of the package gets that time, the umask
# is set here, and the compiler is told to write paths relative to the source and build folders.
# The flags are Debian's own (dpkg-buildflags, every hardening feature on).
# The package is checked with lintian when lintian is installed; an error fails the build.
set -euo pipefail
umask 022
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-deb}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${JOBS:-$(nproc)}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null) ||
    { echo "deb: not a git checkout; set SOURCE_DATE_EPOCH to the sources' time" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
# For reading the package's own text the same way in every locale and time zone.
export LC_ALL=C.UTF-8 TZ=UTC

# Without -g: the program is stripped, and no package of debug symbols is made.
eval "$(cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g \
  dpkg-buildflags --export=sh)"
# The build folder may lie inside the sources: the last map that fits is the one used.
maps="-ffile-prefix-map=$src=. -ffile-prefix-map=$build=."
# Build type None, as Debian builds CMake projects: the flags are dpkg-buildflags' alone.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS $maps" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DVEMKO_PACKAGE=ON -DVEMKO_TESTS=OFF ${VEMKO_MAINTAINER:+"-DVEMKO_MAINTAINER=$VEMKO_MAINTAINER"} \
  >/dev/null
cmake --build "$build" -j "$jobs"

# The package's tree: what the install rules put there, the program stripped as Debian strips
# it (no symbols, no compiler notes), every time the sources' time.
root=$build/debian/vemko
rm -rf "$root"
DESTDIR=$root cmake --install "$build" >/dev/null
strip --remove-section=.comment --remove-section=.note "$root/usr/lib/vemko/vemko"
# The dependencies are the libraries the program links (dpkg-shlibdeps finds the package's tree
# by its DEBIAN folder); Installed-Size is what the installed files take, counted by
# dpkg-gencontrol before the control files join the tree.
install -d "$root/DEBIAN"
(cd "$build" && rm -f debian/substvars &&
  dpkg-shlibdeps -Tdebian/substvars "debian/vemko/usr/lib/vemko/vemko")
rmdir "$root/DEBIAN"
(cd "$build" && dpkg-gencontrol -pvemko -Tdebian/substvars -Pdebian/vemko -O >debian/control.out)
install -d "$root/DEBIAN"
install -m 0644 "$build/debian/control.out" "$root/DEBIAN/control"
install -m 0644 "$build/debian/conffiles" "$root/DEBIAN/conffiles"
install -m 0755 "$src/packaging/postinst" "$src/packaging/postrm" "$root/DEBIAN/"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
  xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$build"/vemko_*.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$build" >/dev/null
deb=$(ls "$build"/vemko_*.deb)
grep -q '@example\.org>$' <<<"$(dpkg-deb -f "$deb" Maintainer)" &&
  echo "deb: the maintainer is the placeholder; a packager sets VEMKO_MAINTAINER='Name <address>'" >&2

# Every tag lintian knows, pedantic ones too, kept in lintian.txt; only an error fails the build.
rm -f "$build/lintian.txt"
if [ "${LINTIAN:-yes}" = no ]; then
  :
elif command -v lintian >/dev/null; then
  # As root lintian says so on stderr, which is not about the package.
  status=0
  lintian -EvIL +pedantic --fail-on error "$deb" >"$build/lintian.txt" \
    2> >(grep -v 'running with root privileges' >&2) || status=$?
  cat "$build/lintian.txt" >&2
  [ "$status" -eq 0 ] || { echo "deb: lintian found errors in $deb" >&2; exit 1; }
else
  echo "deb: lintian is not installed (bash scripts/deps.sh package installs it); not checked" >&2
fi
echo "$deb"

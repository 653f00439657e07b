#!/usr/bin/env bash
# Makes the virtual machine's initramfs: Debian's static busybox, the built program with its
# settings and help file, the libraries and the dynamic loader that ldd names for it, the printer
# port modules of the kernel KVER, and tests/vm/guest.sh as /init.
# Usage: initramfs.sh BUILD_DIR KVER OUT.cpio
set -euo pipefail
build=$1 kver=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)

busybox=$(dpkg -L busybox-static 2>/dev/null | grep -m1 '/bin/busybox$' || true)
[ -x "$busybox" ] || { echo "vm-check: no static busybox (apt-get install busybox-static)" >&2; exit 1; }
moddir=/lib/modules/$kver
[ -r "$moddir/modules.dep" ] || { echo "vm-check: no modules for $kver in $moddir" >&2; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/vemko-vm.XXXXXX")
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
mkdir -p "$root"/{bin,dev,etc,proc,sys,tmp,opt/vemko,lib/modules/vm}
cp "$busybox" "$root/bin/busybox"
cp "$here/guest.sh" "$root/init"
chmod 755 "$root/init"

for f in vemko vemko.cfg vemkoeng.hlp; do
  [ -e "$build/$f" ] || { echo "vm-check: $build/$f is missing: build the program first" >&2; exit 1; }
  cp "$build/$f" "$root/opt/vemko/"
done
# Each library by the path the loader looks for, and the loader itself by its own.
ldd "$build/vemko" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' |
  while read -r lib; do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done

# busybox insmod takes a plain .ko: compressed modules are unpacked.
for m in parport parport_pc ppdev lp; do
  rel=$(grep -oE "^[^:]*/$m\.ko(\.xz|\.zst|\.gz)?:" "$moddir/modules.dep" | head -n 1 | tr -d :)
  [ -n "$rel" ] || { echo "vm-check: module $m not in $moddir" >&2; exit 1; }
  case "$rel" in
    *.xz) xz -dc "$moddir/$rel" ;;
    *.zst) zstd -dcq "$moddir/$rel" ;;
    *.gz) gzip -dc "$moddir/$rel" ;;
    *) cat "$moddir/$rel" ;;
  esac >"$root/lib/modules/vm/$m.ko"
done

(cd "$root" && find . | "$busybox" cpio -o -H newc -R 0:0 2>/dev/null) >"$out"

#!/usr/bin/env bash
# make vm-check: boots the installed Debian kernel (linux-image-amd64) in QEMU, emulated (TCG),
# with ISA printer ports at 0x378 and 0x278, and runs the cases of guest.sh against the real
# parport, parport_pc, ppdev and lp drivers. Fails on a FAIL line, when no case ran, or when the
# guest has not finished within the bound.
# Usage: run.sh [BUILD_DIR]   (VM_KERNEL_VERSION picks another installed kernel)
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bound=${VM_BOUND_SECONDS:-150}

kver=${VM_KERNEL_VERSION:-}
if [ -z "$kver" ]; then
  # The metapackage depends on the kernel package it stands for: linux-image-VERSION.
  kver=$(dpkg-query -W -f='${Depends}' linux-image-amd64 2>/dev/null |
    grep -oE 'linux-image-[^ ,(]+' | head -n 1 | sed 's/^linux-image-//' || true)
fi
kernel=/boot/vmlinuz-$kver
[ -n "$kver" ] && [ -r "$kernel" ] || {
  echo "vm-check: no readable kernel for linux-image-amd64 ('$kernel'; apt-get install linux-image-amd64, and read /boot as root)" >&2
  exit 1
}

out=$build/vm
mkdir -p "$out"
bash "$here/initramfs.sh" "$build" "$kver" "$out/initramfs.cpio"
log=$out/console.log
rm -f "$log"

echo "vm-check: booting $kernel (bound ${bound}s)"
# KVM hangs at boot on some hosts; TCG works everywhere, and the guest needs no speed. One
# processor: two under TCG stalled the guest now and then, and the program's waits sleep, so a
# case's shell still runs beside a busy program.
set +e
timeout -k 5 "$bound" qemu-system-x86_64 -accel tcg -cpu qemu64 -smp 1 -m 256 -nodefaults \
  -display none -monitor none -serial "file:$log" -no-reboot -nic none \
  -kernel "$kernel" -initrd "$out/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 loglevel=1" \
  -chardev null,id=lpt1 -device isa-parallel,chardev=lpt1,iobase=0x278,irq=5 \
  -chardev null,id=lpt0 -device isa-parallel,chardev=lpt0,iobase=0x378,irq=7
qemu=$?
set -e

tr -d '\r' <"$log" >"$log.txt"
grep -E '^(PASS|FAIL) |^vm-check: ' "$log.txt" || true
passed=$(grep -c '^PASS ' "$log.txt" || true)
failed=$(grep -c '^FAIL ' "$log.txt" || true)
if [ "$qemu" = 124 ] || [ "$qemu" = 137 ]; then
  echo "vm-check: the guest did not finish within ${bound}s (console: $log)" >&2
  exit 1
fi
if [ "$qemu" != 0 ] || ! grep -q '^vm-check: done ' "$log.txt"; then
  echo "vm-check: the guest ended without finishing (qemu exit $qemu; console: $log)" >&2
  tail -n 20 "$log.txt" >&2
  exit 1
fi
if [ "$failed" != 0 ] || [ "$passed" = 0 ]; then
  echo "vm-check: $passed passed, $failed failed (console: $log)" >&2
  exit 1
fi
echo "vm-check: all $passed cases passed"

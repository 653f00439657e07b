#!/usr/bin/env bash
# Counts the system calls of LoadImage (a 4096-byte file) and SaveImage (4096 bytes) with strace.
# Usage: file_io_calls.sh BUILD_DIR
set -euo pipefail
build=$1
goal=16
if ! command -v strace >/dev/null; then
  echo "strace is not installed: system calls not counted"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 4096 /dev/urandom >"$tmp/img.bin"
strace -o "$tmp/trace" "$build/bench/bench_file_io" "$tmp"
[ "$(stat -c %s "$tmp/out.bin")" = 4096 ] || { echo "SaveImage did not write 4096 bytes" >&2; exit 1; }
cmp -s "$tmp/img.bin" "$tmp/out.bin" || { echo "the saved image differs from the loaded one" >&2; exit 1; }
for op in load save; do
  name=$([ $op = load ] && echo "LoadImage of a 4096-byte file" || echo "SaveImage of 4096 bytes")
  calls=$(awk -v b="vemko-bench-mark/$op-begin" -v e="vemko-bench-mark/$op-end" '
    index($0, e) { on = 0 }
    on { sub(/\(.*/, ""); n[$0]++; total++ }
    index($0, b) { on = 1 }
    END { s = ""; for (k in n) s = s (s == "" ? "" : ", ") k " " n[k]; printf "%d: %s\n", total, s }' \
    "$tmp/trace")
  total=${calls%%:*}
  echo "$name: $total system calls (${calls#*: })"
  verdict=$([ "$total" -le $goal ] && echo met || echo MISSED)
  echo "result: $name | $total system calls | a handful (<= $goal) | $verdict"
done

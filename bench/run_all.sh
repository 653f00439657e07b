#!/usr/bin/env bash
# Runs every benchmark of a bench build and writes their figures, the machine and the date to a
# Markdown file. Usage: run_all.sh BUILD_DIR OUT.md
set -euo pipefail
build=$(realpath "$1")
out=$2
here=$(realpath "$(dirname "$0")")
log=$(mktemp)
trap 'rm -f "$log"' EXIT

section() {  # title, command...
  local title=$1
  shift
  echo "== $title"
  {
    echo
    echo "## $title"
    echo
    echo '```'
  } >>"$log.body"
  if "$@" 2>&1 | tee -a "$log.body"; then :; else echo "(failed: exit ${PIPESTATUS[0]})" | tee -a "$log.body"; fi
  echo '```' >>"$log.body"
}

rm -f "$log.body"
# The machine may be shared: its load says how far the real-clock figures can be trusted.
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
section "1. Software cost (virtual clock, simulated board)" "$build/bench/bench_software" --benchmark_color=false \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
section "2. Whole batch run, real clock" "$build/bench/bench_batch" 3
if [ -x "$build/bench/bench_screen" ]; then
  section "3. Full-screen F5 through a pseudo-terminal, real clock" "$build/bench/bench_screen" 3
fi
section "4. System calls of LoadImage and SaveImage" bash "$here/file_io_calls.sh" "$build"
section "5. Programming pulse width and the cost of --trace, real clock" "$build/bench/bench_pulse" 3

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
{
  echo "# Benchmark results"
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Machine: ${cpu:-unknown CPU}, $(nproc) cores, $(uname -srm)"
  echo "- Load average (1, 5, 15 min): $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
  echo "- Commit: $(git -C "$here/.." rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo
  echo "| Figure | Measured | Goal | |"
  echo "|---|---|---|---|"
  grep '^result: ' "$log.body" | sed 's/^result: /| /; s/$/ |/'
  cat "$log.body"
} >"$out"
rm -f "$log.body"
echo "== written to $out"

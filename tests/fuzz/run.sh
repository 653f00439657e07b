#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, several at once.
# Usage: run.sh BUILD_DIR [SECONDS_EACH] [JOBS]
# A failing input is left as BUILD_DIR/fuzz-artifacts/<target>-crash-…; turn it into a unit test.
set -uo pipefail
build=$(realpath "$1")
seconds=${2:-60}
jobs=${3:-$(nproc)}
here=$(realpath "$(dirname "$0")")
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"

run_one() {
  local exe=$1 name corpus seeds
  name=$(basename "$exe")
  name=${name#fuzz_}
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$here/seeds/$name" ] && seeds+=("$here/seeds/$name")
  # Targets whose input is a file the build makes (the help file) take it as a seed too.
  # (its input starts with a topic byte and a key byte).
  if [ "$name" = help ] && [ -f "$build/vemkoeng.hlp" ]; then
    { printf '\x00\x1b'; cat "$build/vemkoeng.hlp"; } >"$corpus/built-topic0.hlp"
    { printf '\x85\x00'; cat "$build/vemkoeng.hlp"; } >"$corpus/built-topic5.hlp"
  fi
  extra=()
  # Image files just over the 4096-byte limit must come up too.
  [ "$name" = image ] && extra+=(-max_len=4200)
  if "$exe" "${extra[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$name-" "$corpus" "${seeds[@]}" \
      >"$build/fuzz-logs/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$name.log" |
      grep -o '[0-9]*$') runs in ${seconds}s, no failure"
  else
    echo "fuzz $name: FAILED, see $build/fuzz-logs/$name.log"
    tail -n 40 "$build/fuzz-logs/$name.log"
    return 1
  fi
}
export -f run_one
export build seconds here

targets=$(find "$build/tests/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
[ -n "$targets" ] || { echo "fuzz: no targets in $build/tests/fuzz" >&2; exit 1; }
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}

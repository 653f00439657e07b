#!/usr/bin/env bash
# make lint: clang-format and clang-tidy over the sources, shellcheck over the shell scripts; any
# finding fails.
# clang-format is Debian's default (14), the version the tree is formatted with; clang-tidy is 22,
# which leaves system headers out of its matching (14 matched them and threw the findings away)
# and has more bugprone checks. Most of the time is the static analyzer's, the same in both; it
# leaves out the test bodies (tests/.clang-tidy says why).
# Usage: lint.sh BUILD_DIR [JOBS]   (BUILD_DIR configured with CMAKE_EXPORT_COMPILE_COMMANDS=ON)
set -uo pipefail
build=$1
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.." || exit 1
root=$PWD
status=0
tidy=clang-tidy-22
run_tidy=/usr/lib/llvm-22/bin/run-clang-tidy
if ! command -v "$tidy" >/dev/null || [ ! -x "$run_tidy" ]; then
  echo "lint: no $tidy or no $run_tidy: install Debian's package clang-tidy-22" \
    "(bookworm has it in bookworm-security)" >&2
  exit 1
fi
if ! command -v shellcheck >/dev/null; then
  echo "lint: no shellcheck: install Debian's package shellcheck" >&2
  exit 1
fi

# tests/layout holds a small tree laid out wrong on purpose, the include-order check's own test.
mapfile -t sources < <(find src tools tests bench -path tests/layout -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
  sort)
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "lint: clang-format would change the files above; run clang-format -i on them" >&2
  status=1
fi

# The shell scripts: every *.sh, the CI script, the package's maintainer scripts and the bash
# completion (which has no #! line: a shell=bash directive in it says its dialect). Warnings and
# errors fail; the notes about style do not.
mapfile -t scripts < <({
  find scripts tests bench -name '*.sh'
  printf '%s\n' .ci/run packaging/postinst packaging/postrm data/vemko.bash-completion
} | sort)
if ! shellcheck --severity=warning "${scripts[@]}"; then
  echo "lint: shellcheck found the faults above" >&2
  status=1
fi

# Every translation unit of the project in the compile database (not the build's own files).
if ! "$run_tidy" -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" -quiet \
    "^$root/(src|tools|tests|bench)/" \
    >"$build/clang-tidy.log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E -A3 '(warning|error):' >&2 ||
    tail -n 40 "$build/clang-tidy.log" >&2
  echo "lint: clang-tidy found the faults above (all of it in $build/clang-tidy.log)" >&2
  status=1
fi
[ $status -eq 0 ] &&
  echo "lint: clang-format, clang-tidy and shellcheck clean (${#sources[@]} files, ${#scripts[@]} scripts)"
exit $status

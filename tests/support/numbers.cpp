/*
 * Turns a benchmark's first argument into a run count, or exits when WholeNumber finds none.
 */
#include "numbers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vemko::test {

int RunsArgument(int argc, char** argv, int fallback) {
  if (argc < 2) return fallback;
  const std::optional<int> runs = WholeNumber<int>(argv[1]);
  if (!runs) {
    std::fprintf(stderr, "usage: %s [RUNS]: '%s' is no number of runs\n", argv[0], argv[1]);
    std::exit(2);
  }
  // An argument of 0 gives one run.
  return std::max(1, *runs);
}

}  // namespace vemko::test

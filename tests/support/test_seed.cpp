/*
 * Takes the seed from the environment, or a constant when it is unset or empty.
 */
#include "test_seed.h"

#include <cstdlib>

namespace vemko::test {

unsigned TestSeed() {
  constexpr unsigned kDefaultSeed = 20261224;
  const char* text = std::getenv("VEMKO_TEST_SEED");
  if (!text || !*text) return kDefaultSeed;
  // Base 0 accepts decimal, 0x hexadecimal and octal; text without a number gives 0.
  return static_cast<unsigned>(std::strtoul(text, nullptr, 0));
}

}  // namespace vemko::test

// The seed of a test's random moments: fixed, so that a failure repeats, unless VEMKO_TEST_SEED
// names another. Tests print it with every failure (SCOPED_TRACE).
#pragma once

namespace vemko::test {

unsigned TestSeed();

}  // namespace vemko::test

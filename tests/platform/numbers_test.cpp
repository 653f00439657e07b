// The one reader of numbers from outside text: none for a text that is not the number whole, and
// the forms the program's readers have always taken (leading zeros, 0x, a length limit).
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vemko::test {
namespace {

using Read = std::optional<uint64_t>;

TEST(Numbers, DecimalOrHex) {
  const std::pair<const char*, Read> cases[] = {
      {"10", 10},
      {"010", 10},  // a leading 0 is no octal marker
      {"0x10", 16},
      {"0X1f", 31},
      {"0x000000000000000000001", 1},
      {"0", 0},
      {"0x", {}},
      {"0x-1", {}},
      {"0x+1", {}},
      {"1f", {}},
      {" 1", {}},
      {"1 ", {}},
      {"", {}},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(DecimalOrHex<uint64_t>(text), want) << text;
}

TEST(Numbers, WholeNumberOfAtMost) {
  EXPECT_EQ(WholeNumberOfAtMost<uint64_t>("0005", 4), Read(5));
  EXPECT_EQ(WholeNumberOfAtMost<uint64_t>("00005", 4), Read()) << "longer than the limit";
  EXPECT_EQ(WholeNumberOfAtMost<uint64_t>("ffff", 4, 16), Read(0xFFFF));
  EXPECT_EQ(WholeNumberOfAtMost<uint64_t>("", 4), Read());
  EXPECT_EQ(WholeNumberOfAtMost<uint64_t>("12a", 4), Read());
}

}  // namespace
}  // namespace vemko::test

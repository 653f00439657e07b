/*
 * Checks that code points on both sides of each change of length encode to the expected bytes and
 * decode back, and that ill-formed bytes give a length of 0.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace vemko {
namespace {

TEST(Utf8, EveryLengthRoundTripsAtItsBounds) {
  const struct {
    char32_t cp;
    const char* bytes;
  } cases[] = {{0x41, "A"},
               {0x7F, "\x7f"},
               {0x80, "\xc2\x80"},
               {0xE9, "\xc3\xa9"},
               {0x7FF, "\xdf\xbf"},
               {0x800, "\xe0\xa0\x80"},
               {0x2591, "\xe2\x96\x91"},
               {0xFFFD, "\xef\xbf\xbd"},
               {0x10000, "\xf0\x90\x80\x80"},
               {0x10FFFF, "\xf4\x8f\xbf\xbf"}};
  for (const auto& c : cases) {
    std::string out;
    AppendUtf8(out, c.cp);
    EXPECT_EQ(out, c.bytes) << std::hex << static_cast<uint32_t>(c.cp);
    // The x and the y around the character show that decoding starts at the given index and stops
    // at the character's own end.
    Utf8Char d = DecodeUtf8(std::string("x") + c.bytes + "y", 1);
    EXPECT_EQ(static_cast<uint32_t>(d.cp), static_cast<uint32_t>(c.cp));
    EXPECT_EQ(d.length, out.size());
  }
}

TEST(Utf8, InvalidFormsHaveNoLength) {
  // Stray continuation bytes, overlong forms, a surrogate, values above U+10FFFF, and characters
  // cut short by the end or by a plain letter.
  for (const char* bad : {"\x80", "\xbf", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xed\xa0\x80",
                          "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xe2\x96", "\xc3x"}) {
    EXPECT_EQ(DecodeUtf8(bad, 0).length, 0u) << bad;
  }
  EXPECT_EQ(DecodeUtf8("a", 1).length, 0u);  // past the end
}

}  // namespace
}  // namespace vemko

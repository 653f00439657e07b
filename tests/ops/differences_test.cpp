/*
 * Checks how recorded byte differences between an image and a chip become text. Differences go in
 * through Add as address, image byte, chip byte, and whole strings are compared, so any change of
 * wording fails here. DifferenceSummary works from the addresses, BitReading from the wrong bits
 * counted each way and the chip size.
 */
#include "ops/differences.h"

#include <gtest/gtest.h>

namespace vemko {
namespace {

// The byte values are arbitrary but must differ; the summary tests look only at the addresses.
ChipDifferences At(const std::vector<int>& addresses) {
  ChipDifferences d;
  for (int a : addresses) d.Add(a, 0x00, 0x01);
  return d;
}

TEST(DifferenceSummary, RangesOfNeighboursAtMostEightListed) {
  const struct {
    std::vector<int> addresses;
    const char* text;
  } cases[] = {
      {{0x10}, "1 byte differs in 1 range: 0x0010"},
      {{0x10, 0x20, 0x21}, "3 bytes differ in 2 ranges: 0x0010, 0x0020-0x0021"},
      {{0, 1, 2, 3}, "4 bytes differ in 1 range: 0x0000-0x0003"},
      {{0x7FE, 0x7FF}, "2 bytes differ in 1 range: 0x07FE-0x07FF"},
      {{0, 2, 4, 6, 8, 10, 12, 14},
       "8 bytes differ in 8 ranges: 0x0000, 0x0002, 0x0004, 0x0006, 0x0008, 0x000A, 0x000C, "
       "0x000E"},
      {{0, 2, 4, 6, 8, 10, 12, 14, 16, 17, 0xFFF},
       "11 bytes differ in 10 ranges: 0x0000, 0x0002, 0x0004, 0x0006, 0x0008, 0x000A, 0x000C, "
       "0x000E and 2 more"},
  };
  // The last case merges 16 and 17 into one range, so 11 addresses give 10 ranges: eight listed,
  // two counted as more.
  for (const auto& c : cases) EXPECT_EQ(DifferenceSummary(At(c.addresses)), c.text);
}

TEST(BitReading, CountsEachWayABitCanBeWrong) {
  ChipDifferences notProgrammed;
  notProgrammed.Add(0, 0x00, 0xFF);  // 8 bits left at 1
  notProgrammed.Add(1, 0xFE, 0xFF);  // 1 more
  EXPECT_EQ(notProgrammed.setBits, 9);
  EXPECT_EQ(notProgrammed.clearBits, 0);
  EXPECT_EQ(BitReading(notProgrammed, 2048),
            "9 bits read 1 where the image has 0 (not programmed: programming failed, or a "
            "write-locked chip)");

  ChipDifferences notErased;
  // Only bit 7 differs, which also exercises the singular "1 bit reads".
  notErased.Add(7, 0xFF, 0x7F);
  EXPECT_EQ(BitReading(notErased, 2048), "1 bit reads 0 where the image has 1 (not erased)");

  ChipDifferences both;
  both.Add(3, 0xF0, 0x0F);  // four each way in one byte
  EXPECT_EQ(both.setBits, 4);
  EXPECT_EQ(both.clearBits, 4);
  EXPECT_EQ(BitReading(both, 2048),
            "4 bits read 1 where the image has 0 (not programmed: programming failed, or a "
            "write-locked chip); 4 bits read 0 where the image has 1 (not erased)");
}

// A read-protected chip reads a pattern: bits differ both ways in nearly every byte. A chip that
// took nothing, or holds other contents with the FF of an unused end, does not look like one.
TEST(BitReading, NamesReadProtectionWhenTheReadLooksLikeIt) {
  // Gives the first `differing` addresses the same byte pair, so bit totals are that count times
  // the bits wrong in one byte.
  const auto reading = [](int size, int differing, uint8_t image, uint8_t chip) {
    ChipDifferences d;
    for (int a = 0; a < differing; ++a) d.Add(a, image, chip);
    return std::pair(LooksReadProtected(d, size), BitReading(d, size));
  };
  // 0x0F against 0x5A differs in 0x55: two bits wrongly 1 (0x50) and two wrongly 0 (0x05), so 2041
  // bytes give 4082 each way.
  const auto [looks, text] = reading(2048, 2041, 0x0F, 0x5A);
  EXPECT_TRUE(looks);
  EXPECT_EQ(text,
            "2041 of 2048 bytes differ, both ways (4082 bits read 1 where the image has 0, 4082 0 "
            "where it has 1): the chip reads as a read-protected one does (lock bits 1 and 2 make "
            "it read a pattern, not its contents), unless it holds other contents and was not "
            "erased; E clears both");
  // 1024 * 31 / 32 = 992, and the limit itself counts; one byte fewer does not.
  EXPECT_TRUE(reading(1024, 992, 0x0F, 0x5A).first);  // 31 bytes in 32
  EXPECT_FALSE(reading(1024, 991, 0x0F, 0x5A).first);
  EXPECT_FALSE(reading(2048, 2048, 0x00, 0xFF).first);  // nothing programmed: one way only
  EXPECT_FALSE(reading(2048, 2048, 0xFF, 0x00).first);  // nothing erased: one way only
  // With size 0, zero differences must not pass as nearly every byte.
  EXPECT_FALSE(reading(0, 0, 0x0F, 0x5A).first);
  EXPECT_EQ(reading(2048, 2048, 0x00, 0xFF).second,
            "16384 bits read 1 where the image has 0 (not programmed: programming failed, or a "
            "write-locked chip)");
}

}  // namespace
}  // namespace vemko

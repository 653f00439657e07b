#include "image/checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "state/state.h"

namespace vemko {
namespace {

using test::VemkoTest;

Checksums Of(const std::string& bytes) {
  return ChecksumsOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The published check values of CRC-32 (IEEE), and sums worked out by hand: the figures must be
// the ones other tools give, not only consistent with themselves.
TEST(Checksums, MatchThePublishedCheckValuesAndSumsByHand) {
  const struct {
    std::string bytes;
    uint32_t crc32;
    uint16_t sum16;
  } cases[] = {
      {"", 0x00000000, 0x0000},
      {"123456789", 0xCBF43926, 0x01DD},  // 0x31 + ... + 0x39 = 477
      {"a", 0xE8B7BE43, 0x0061},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339, 0x0FD9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    Checksums got = Of(c.bytes);
    EXPECT_EQ(got.crc32, c.crc32);
    EXPECT_EQ(got.sum16, c.sum16);
  }
  // 300 bytes of FF add to 76500, which wraps past 65536 to 10964.
  EXPECT_EQ(Of(std::string(300, '\xFF')).sum16, 10964);
}

TEST(Checksums, AreWrittenWithFixedWidthHex) {
  EXPECT_EQ(FormatChecksums({0x38A8BEBB, 0x1A2B}), "crc32 38A8BEBB, sum16 1A2B");
  EXPECT_EQ(FormatChecksums({0x00000001, 0x0002}), "crc32 00000001, sum16 0002");
}

class ImageAndChipFigures : public VemkoTest {};

// The image's figures cover what the file gave, the chip's the chip's size, whatever else the
// image holds beyond them.
TEST_F(ImageAndChipFigures, CoverTheFileLengthAndTheChipSize) {
  State.Image.fill(0xFF);
  const std::string file = "123456789";
  std::copy(file.begin(), file.end(), State.Image.begin());
  State.ImageLength = static_cast<uint16_t>(file.size());
  State.McuSize = 1024;
  EXPECT_EQ(ImageChecksums().crc32, 0xCBF43926u);
  EXPECT_EQ(ImageChecksums().sum16, 0x01DD);
  Checksums chip = ChipChecksums();
  EXPECT_EQ(chip.crc32, Of(file + std::string(1024 - file.size(), '\xFF')).crc32);
  // 477 + 1015 * 255 = 259302, modulo 65536.
  EXPECT_EQ(chip.sum16, 259302 % 65536);
  State.Image[1024] = 0;  // past the chip: no part of its figures
  EXPECT_EQ(ChipChecksums().crc32, chip.crc32);
}

TEST_F(ImageAndChipFigures, AreKeptUntilTheChipChanges) {
  EXPECT_EQ(State.ChipFiguresKnown, 0);
  State.McuSize = 2048;
  State.Image.fill(0);
  NoteChipChecksums();
  EXPECT_EQ(State.ChipFiguresKnown, 1);
  EXPECT_EQ(State.ChipFiguresSize, 2048);
  EXPECT_EQ(State.ChipCrc32, Of(std::string(2048, '\0')).crc32);
  EXPECT_EQ(State.ChipSum16, 0);
  ForgetChipChecksums();
  EXPECT_EQ(State.ChipFiguresKnown, 0);
}

// The full-screen face's box: the image file's figures, and the chip's once known.
TEST_F(ImageAndChipFigures, TheBoxSaysWhatIsKnown) {
  State.McuSize = 2048;
  EXPECT_EQ(FiguresLines(), (std::vector<std::string>{"Image: no file loaded",
                                                      "Chip: not read or verified in this run"}));
  const std::string file = "123456789";
  std::copy(file.begin(), file.end(), State.Image.begin());
  State.ImageLength = 9;
  State.ImageFromFile = 1;
  State.ReadFileName = "bl\xC3\xA9.bin";  // drawn in the code page, as every name on the grid
  State.ChipFiguresKnown = 1;
  State.ChipFiguresSize = 1024;
  State.ChipCrc32 = 0x12345678;
  State.ChipSum16 = 0xABCD;
  EXPECT_EQ(FiguresLines(),
            (std::vector<std::string>{"Image bl\x82.bin: 9 bytes", "  crc32 CBF43926, sum16 01DD",
                                      "Chip 0x0000-0x03FF:", "  crc32 12345678, sum16 ABCD"}));
}

}  // namespace
}  // namespace vemko

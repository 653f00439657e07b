#include "image/serial_number.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "image/image_origin.h"
#include "state/state.h"

namespace vemko::test {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SerialPlace, ParsesAddressLengthAndFormat) {
  struct Case {
    const char* text;
    unsigned address, length;
    SerialFormat format;
  } cases[] = {
      {"2044,4", 2044, 4, SerialFormat::Le},
      {"0x7FC,4,be", 0x7FC, 4, SerialFormat::Be},
      {"0,8,bcd", 0, 8, SerialFormat::Bcd},
      {"0xff0,6,ascii", 0xFF0, 6, SerialFormat::Ascii},
      {"4095,1,le", 4095, 1, SerialFormat::Le},
      {"4088,8", 4088, 8, SerialFormat::Le},
      {"0,1", 0, 1, SerialFormat::Le},
      // Leading zeros are decimal, not octal, and of any length; a length in hexadecimal too.
      {"0010,04", 10, 4, SerialFormat::Le},
      {"000000000000000000000000002044,0x4", 2044, 4, SerialFormat::Le},
  };
  for (const Case& c : cases) {
    SerialPlace p;
    std::string error;
    ASSERT_TRUE(ParseSerialPlace(c.text, p, error)) << c.text << ": " << error;
    EXPECT_EQ(p.address, c.address) << c.text;
    EXPECT_EQ(p.length, c.length) << c.text;
    EXPECT_EQ(p.format, c.format) << c.text;
  }
}

TEST(SerialPlace, RefusesWhatIsNotAPlaceOnAChip) {
  for (const char* text :
       {"", "12", "12,", ",4", "12,0", "12,9", "12,4,hex", "1,2,le,x", "4093,4", "0x,2", "-1,2",
        "12,4,LE", "99999999999999999999999,1", "4096,1", "4089,8",
        // Sums of address and length that would wrap round past 2^64.
        "0xFFFFFFFFFFFFFFF9,8", "18446744073709551615,1", "0xFFFFFFFFFFFFFFF7,8",
        "0xFFFFFFFFFFFFFFFF,8", "+1,2", " 1,2", "1, 2", "0x-1,2", "0x+1,2", "1,0x"}) {
    SerialPlace p;
    std::string error;
    EXPECT_FALSE(ParseSerialPlace(text, p, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(SerialEncode, EachFormatWritesItsBytes) {
  struct Case {
    uint64_t number;
    unsigned length;
    SerialFormat format;
    Bytes want;
  } cases[] = {
      {0x12345678, 4, SerialFormat::Le, {0x78, 0x56, 0x34, 0x12}},
      {0x12345678, 4, SerialFormat::Be, {0x12, 0x34, 0x56, 0x78}},
      {1234, 3, SerialFormat::Bcd, {0x00, 0x12, 0x34}},
      {42, 5, SerialFormat::Ascii, {'0', '0', '0', '4', '2'}},
      {255, 1, SerialFormat::Le, {0xFF}},
      {UINT64_MAX, 8, SerialFormat::Be, Bytes(8, 0xFF)},
      {0, 2, SerialFormat::Bcd, {0x00, 0x00}},
      // As many digits as the place has bytes.
      {1000, 4, SerialFormat::Ascii, {'1', '0', '0', '0'}},
      {99, 1, SerialFormat::Bcd, {0x99}},
  };
  for (const Case& c : cases) {
    SerialPlace p{0, c.length, c.format};
    Bytes got;
    ASSERT_TRUE(EncodeSerial(c.number, p, got)) << c.number;
    EXPECT_EQ(got, c.want) << c.number << " as " << SerialFormatName(c.format);
  }
}

TEST(SerialEncode, ANumberTooLargeForItsPlaceIsRefused) {
  // Each number is the smallest that no longer fits: two Bcd bytes end at 9999, three Ascii digits
  // at 999 and seven bytes at 2^56 - 1.
  struct Case {
    uint64_t number;
    unsigned length;
    SerialFormat format;
  } cases[] = {
      {256, 1, SerialFormat::Le},        {65536, 2, SerialFormat::Be},
      {10000, 2, SerialFormat::Bcd},     {1000, 3, SerialFormat::Ascii},
      {1ULL << 56, 7, SerialFormat::Le},
  };
  for (const Case& c : cases) {
    Bytes got;
    EXPECT_FALSE(EncodeSerial(c.number, SerialPlace{0, c.length, c.format}, got)) << c.number;
  }
}

// A file of 100 bytes (0, 1, 2 ...) loaded over an image of FF.
class SerialPlaceInImage : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    LoadTheFile();
  }
  static void LoadTheFile() {
    State.McuSize = 2048;
    State.ImageOrigin.fill(ByteOrigin::None);
    State.Image.fill(0xFF);
    State.ImageLength = 100;
    for (int i = 0; i < 100; ++i) State.Image[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    MarkImage(0, 100, ByteOrigin::File);
  }
};

// The place is free where each of its bytes is FF, never written since start, put there by a
// read of the chip or by a number given before; a byte a file put there, this load's or an
// earlier one's past this file's end, must be FF.
TEST_F(SerialPlaceInImage, OnlyAFreePlaceWithinTheChipTakesANumber) {
  struct Case {
    const char* name;
    SerialPlace place;
    uint8_t value;  // written into the place's first byte, marked as put there by origin
    ByteOrigin origin;
    std::string refusal;  // a part of the reason; "" for a free place
  } cases[] = {
      {"FF past the file, never written", {2044, 4, SerialFormat::Le}, 0xFF, ByteOrigin::None, ""},
      {"00 never written since start", {200, 4, SerialFormat::Le}, 0x00, ByteOrigin::None, ""},
      {"FF within the file", {40, 1, SerialFormat::Le}, 0xFF, ByteOrigin::File, ""},
      {"the file's own bytes",
       {96, 8, SerialFormat::Le},
       96,
       ByteOrigin::File,
       "holds 60 at 0x0060"},
      {"an earlier load's byte past this file's end",
       {100, 4, SerialFormat::Le},
       0x12,
       ByteOrigin::File,
       "holds 12 at 0x0064"},
      {"an earlier load's FF", {100, 4, SerialFormat::Le}, 0xFF, ByteOrigin::File, ""},
      {"read from the chip", {300, 4, SerialFormat::Le}, 0x34, ByteOrigin::Chip, ""},
      {"a number given before", {300, 4, SerialFormat::Le}, 0x56, ByteOrigin::Serial, ""},
      {"past the chip",
       {2046, 4, SerialFormat::Le},
       0xFF,
       ByteOrigin::None,
       "past the chip's 2048 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadTheFile();
    State.Image[c.place.address] = c.value;
    if (c.origin != ByteOrigin::None || c.place.address >= 100)
      MarkImage(c.place.address, c.place.address + 1, c.origin);
    const std::string why = SerialPlaceRefusal(c.place);
    if (c.refusal.empty())
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
  }
  State.McuSize = 4096;
  EXPECT_EQ(SerialPlaceRefusal({2046, 4, SerialFormat::Le}), "");
}

// Every byte of the place counts, the last one too.
TEST_F(SerialPlaceInImage, AByteOfTheImageAtThePlacesLastAddressIsNotFree) {
  for (int a = 40; a < 47; ++a) State.Image[static_cast<size_t>(a)] = 0xFF;
  std::string last = SerialPlaceRefusal({40, 8, SerialFormat::Le});
  EXPECT_NE(last.find("holds 2F at 0x002F"), std::string::npos) << last;
  EXPECT_EQ(SerialPlaceRefusal({40, 7, SerialFormat::Le}), "");
}

// The last byte of each chip takes a number; one byte further is past its end.
TEST_F(SerialPlaceInImage, ThePlacesEdgesOnEachChipSize) {
  for (unsigned size : {1024u, 2048u, 4096u}) {
    SCOPED_TRACE(size);
    State.McuSize = static_cast<uint16_t>(size);
    EXPECT_EQ(SerialPlaceRefusal({size - 1, 1, SerialFormat::Le}), "");
    EXPECT_EQ(SerialPlaceRefusal({size - 8, 8, SerialFormat::Le}), "");
    EXPECT_NE(SerialPlaceRefusal({size, 1, SerialFormat::Le}), "");
    EXPECT_NE(SerialPlaceRefusal({size - 7, 8, SerialFormat::Le}), "");
  }
}

// A serialized unit read back and flashed again: its old number is overwritten, and said so.
TEST_F(SerialPlaceInImage, ANumberOverWhatAReadPutThereWarns) {
  State.Quiet = 1;
  SerialPlace p{0x7FC, 4, SerialFormat::Le};
  Bytes bytes;
  ASSERT_TRUE(EncodeSerial(7, p, bytes));
  State.Image[0x7FD] = 0x10;
  MarkImage(0x700, 0x800, ByteOrigin::Chip);
  testing::internal::CaptureStderr();
  PutSerial(p, bytes);
  EXPECT_EQ(CapturedStderr(),
            "vemko: warning: the serial number's place 0x07FC-0x07FF holds what R read from the "
            "chip: its old serial number is overwritten\n");
  EXPECT_EQ(State.ImageOrigin[0x7FC], ByteOrigin::Serial);
  // A read that left FF there had no number to overwrite.
  State.Image[0x6FC] = 0xFF;
  testing::internal::CaptureStderr();
  PutSerial({0x6FC, 1, SerialFormat::Le}, bytes);
  EXPECT_EQ(CapturedStderr(), "");
}

TEST_F(SerialPlaceInImage, PuttingTheNumberCoversItInTheImage) {
  // Starts 20 bytes after the firmware, so the length afterwards, 120 + 3 = 123, takes in the FF
  // bytes of the gap too.
  SerialPlace p{120, 3, SerialFormat::Be};
  Bytes bytes;
  ASSERT_TRUE(EncodeSerial(0x010203, p, bytes));
  PutSerial(p, bytes);
  EXPECT_EQ(State.Image[120], 1);
  EXPECT_EQ(State.Image[121], 2);
  EXPECT_EQ(State.Image[122], 3);
  EXPECT_EQ(State.Image[119], 0xFF);
  // The image's figures then count the number in.
  EXPECT_EQ(State.ImageLength, 123);
}

}  // namespace
}  // namespace vemko::test

/*
 * Runs LoadSettings and SaveSettings on a vemko.cfg in the test's directory and checks what
 * reaches State. The record is 15 bytes: size, colour, protection, port, one reserved byte and
 * eight sequence bytes. Loading fills a short file up with zeros, ignores what follows the
 * fifteenth byte and replaces unusable values in State but not in the file.
 */
#include "image/settings.h"

#include <gtest/gtest.h>

#include <random>

#include "fixture.h"
#include "image/state.h"
#include "platform/process.h"

namespace vemko::test {
namespace {

class SettingsTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    // The settings path is built from the program's own directory, so the program has to be placed
    // where WriteFile and ReadFile work.
    PlaceProgramHere();
  }
};

TEST_F(SettingsTest, ExeDirectoryCutsAfterLastSlash) {
  SetArgs({}, "/opt/vemko/lib/vemko");
  EXPECT_EQ(ExeDirectory(), "/opt/vemko/lib/");
  EXPECT_EQ(SettingsPath(), "/opt/vemko/lib/vemko.cfg");
  // A bare name has no slash to cut after, so the directory is empty and the settings path is
  // relative.
  SetArgs({}, "vemko");
  EXPECT_EQ(ExeDirectory(), "");
  EXPECT_EQ(SettingsPath(), "vemko.cfg");
}

TEST_F(SettingsTest, LoadsDefaultRecord) {
  WriteFile("vemko.cfg", DefaultSettings());
  LoadSettings();
  EXPECT_EQ(State.McuSize, 2048);
  EXPECT_EQ(State.PortBase, 0x378);
  EXPECT_EQ(State.ColorDisplay, 1);
  EXPECT_EQ(State.ProtectionMode, 0);
  const uint8_t want[8] = {1, 1, 1, 1, 0, 1, 1, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(State.SequenceOptions()[i], want[i]) << i;
}

TEST_F(SettingsTest, LongFileReadAsFifteenBytesAndWrittenBackWithReservedByte) {
  // Two-byte values are stored low byte first: 00 10 is 0x1000, or 4096, and BC 03 is 0x3BC. The
  // length is given as 20 below because the zero bytes would otherwise end the string early.
  const char raw[] = "\x00\x10\x00\x02\xBC\x03\xAB\x05\x00\x01\x00\x01\x00\x01\x00XXXXX";
  WriteFile("vemko.cfg", std::string(raw, 20));
  LoadSettings();
  EXPECT_EQ(State.McuSize, 4096);
  EXPECT_EQ(State.PortBase, 0x3BC);
  EXPECT_EQ(State.ProtectionMode, 2);
  EXPECT_EQ(State.ColorDisplay, 0);
  State.ColorDisplay = 1;
  SaveSettings();
  std::string saved = ReadFile("vemko.cfg");
  ASSERT_EQ(saved.size(), 15u);
  EXPECT_EQ(static_cast<uint8_t>(saved[6]), 0xAB);
  EXPECT_EQ(saved[2], 1);
  EXPECT_EQ(static_cast<uint8_t>(saved[7]), 5);  // sequence bytes kept as read
}

TEST_F(SettingsTest, DamagedValuesReplacedShortFileZeroFilled) {
  // An empty file reads as zeros, and since size 0 and port 0 are unusable the defaults take their
  // place. In the last case size 0x2001, protection 9 and port 0x379 are all replaced.
  struct Case {
    std::string bytes;
    uint16_t size, port;
    uint8_t protection;
  } cases[] = {
      {"", 2048, 0x378, 0},
      {std::string("\x00\x04\x01\x01\x78\x02\x07", 7), 1024, 0x278, 1},
      {std::string("\x01\x20\x01\x09\x79\x03\x00", 7), 2048, 0x378, 0},
  };
  for (const Case& c : cases) {
    WriteFile("vemko.cfg", c.bytes);
    LoadSettings();
    EXPECT_EQ(State.McuSize, c.size);
    EXPECT_EQ(State.PortBase, c.port);
    EXPECT_EQ(State.ProtectionMode, c.protection);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(State.SequenceOptions()[i], 0);
  }
  EXPECT_EQ(State.SettingsRecord[6], 0);
}

// Whatever the file holds, the values the chip operations and the hex view rely on are sound,
// and loading leaves the file as it was.
TEST_F(SettingsTest, RandomBytesLoadAsSoundValues) {
  std::mt19937 rng(15);
  // The record's length is 15, with 14 and 16 on either side of it; 7 bytes end just before the
  // sequence bytes.
  for (size_t size : {0, 7, 15, 20, 1, 14, 16, 300}) {
    for (int round = 0; round < 8; ++round) {
      std::string bytes;
      for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(rng());
      SCOPED_TRACE(testing::PrintToString(bytes));
      WriteFile("vemko.cfg", bytes);
      LoadSettings();
      EXPECT_TRUE(State.McuSize == 1024 || State.McuSize == 2048 || State.McuSize == 4096);
      EXPECT_TRUE(State.PortBase == 0x378 || State.PortBase == 0x278 || State.PortBase == 0x3BC);
      EXPECT_LE(State.ProtectionMode, 2);
      EXPECT_EQ(ReadFile("vemko.cfg"), bytes);
    }
  }
}

TEST_F(SettingsTest, MissingFileIsError2) {
  EXPECT_EQ(ExitCodeOf([] { LoadSettings(); }), 2);
}

}  // namespace
}  // namespace vemko::test

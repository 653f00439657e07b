#include "state/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "fixture.h"
#include "platform/process.h"
#include "state/program_dir.h"
#include "state/state.h"

namespace vemko::test {
namespace {

class SettingsTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    PlaceProgramHere();
  }
};

TEST_F(SettingsTest, ExeDirectoryCutsAfterLastSlash) {
  SetArgs({}, "/opt/vemko/lib/vemko");
  EXPECT_EQ(ExeDirectory(), "/opt/vemko/lib/");
  EXPECT_EQ(ProgramSettingsPath(), "/opt/vemko/lib/vemko.cfg");
  SetArgs({}, "vemko");
  EXPECT_EQ(ExeDirectory(), "");
  EXPECT_EQ(ProgramSettingsPath(), "vemko.cfg");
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

TEST_F(SettingsTest, MissingEverywhereIsError2NamingEachPlaceTried) {
  std::string msg;
  EXPECT_EQ(ExitCodeOf([] { LoadSettings(); }, &msg), 2);
  EXPECT_EQ(msg, "vemko: error 2: cannot open '" + Path("vemko.cfg") +
                     "': No such file or directory (nor '" + Path("config/vemko/vemko.cfg") +
                     "', nor '" + Path("etc/vemko/vemko.cfg") + "')");
}

// A pipe or a directory in the settings file's place is not taken for a missing file.
TEST_F(SettingsTest, APipeOrADirectoryIsNotARegularFile) {
  for (bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a directory");
    ASSERT_EQ(pipe ? ::mkfifo("vemko.cfg", 0644) : ::mkdir("vemko.cfg", 0755), 0);
    std::string msg;
    EXPECT_EQ(ExitCodeOf([] { LoadSettings(); }, &msg), 2);
    EXPECT_EQ(msg, "vemko: error 2: cannot open '" + Path("vemko.cfg") + "': not a regular file");
    ASSERT_EQ(pipe ? ::unlink("vemko.cfg") : ::rmdir("vemko.cfg"), 0);
  }
}

TEST_F(SettingsTest, UserConfigHomeFromXdgOrHome) {
  struct Case {
    const char* xdg;  // null: unset
    const char* home;
    std::string want;
  } cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/vemko/vemko.cfg"},
      {"relative/cfg", "/home/u", "/home/u/.config/vemko/vemko.cfg"},
      {"", "/home/u/", "/home/u/.config/vemko/vemko.cfg"},
      {nullptr, "/home/u", "/home/u/.config/vemko/vemko.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    if (c.xdg)
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(UserSettingsPath(), c.want);
  }
}

const std::string kMine("\x00\x10\x00\x02\xBC\x03\x00\x01\x00\x01\x00\x01\x00\x01\x00", 15);
const std::string kSystem("\x00\x04\x01\x01\x78\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00", 15);

// The program's copy that this user may write is the settings file, whatever else exists.
TEST_F(SettingsTest, WritableProgramCopyIsReadAndWritten) {
  WriteFile("vemko.cfg", DefaultSettings());
  std::filesystem::create_directories(Path("config/vemko"));
  WriteFile("config/vemko/vemko.cfg", kMine);
  LoadSettings();
  EXPECT_EQ(State.McuSize, 2048);
  State.McuSize = 1024;
  SaveSettings();
  EXPECT_EQ(ReadFile("vemko.cfg")[1], 4);
  EXPECT_EQ(ReadFile("config/vemko/vemko.cfg"), kMine);
}

// A read-only program copy (a system-wide install) gives the defaults until the user has saved
// settings of their own, which then live in the user's configuration directory.
TEST_F(SettingsTest, ReadOnlyProgramCopyLeadsToTheUsersOwnFile) {
  WriteFile("vemko.cfg", DefaultSettings());
  chmod(Path("vemko.cfg").c_str(), 0444);
  std::filesystem::create_directories(Path("etc/vemko"));
  WriteFile("etc/vemko/vemko.cfg", kSystem);
  LoadSettings();
  EXPECT_EQ(State.McuSize, 2048);
  State.McuSize = 4096;
  SaveSettings();
  EXPECT_EQ(ReadFile("vemko.cfg"), DefaultSettings());
  std::string mine = ReadFile("config/vemko/vemko.cfg");
  ASSERT_EQ(mine.size(), 15u);
  EXPECT_EQ(mine[1], 0x10);
  struct stat st;
  ASSERT_EQ(stat(Path("config/vemko").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  State.McuSize = 0;
  LoadSettings();
  EXPECT_EQ(State.McuSize, 4096);
}

// A program directory without settings (a package keeps its defaults under /etc).
TEST_F(SettingsTest, NoProgramCopyReadsTheSystemDefaultsAndWritesTheUsersFile) {
  std::filesystem::create_directories(Path("etc/vemko"));
  WriteFile("etc/vemko/vemko.cfg", kSystem);
  LoadSettings();
  EXPECT_EQ(State.McuSize, 1024);
  EXPECT_EQ(State.PortBase, 0x278);
  State.ProtectionMode = 2;
  SaveSettings();
  EXPECT_EQ(ReadFile("etc/vemko/vemko.cfg"), kSystem);
  EXPECT_FALSE(FileExists("vemko.cfg"));
  EXPECT_EQ(ReadFile("config/vemko/vemko.cfg")[3], 2);
}

// Another user runs a root-owned install: the settings are read without write access, and
// a save that cannot be made names the place it tried.
TEST_F(SettingsTest, UserWithoutWriteAccessReadsAndIsToldWhereTheSaveFailed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  WriteFile("vemko.cfg", kMine);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(seteuid(65534), 0);
  std::string loadMsg, saveMsg;
  int loadCode = 0;
  try {
    LoadSettings();
  } catch (const ExitRequest& e) {
    loadCode = e.code;
    loadMsg = e.message;
  }
  int saveCode = ExitCodeOf([] { SaveSettings(); }, &saveMsg);
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_EQ(loadCode, 0) << loadMsg;
  EXPECT_EQ(State.McuSize, 4096);
  EXPECT_EQ(saveCode, 5);
  EXPECT_EQ(saveMsg,
            "vemko: error 5: cannot create directory '" + Path("config") + "': Permission denied");
  EXPECT_EQ(ReadFile("vemko.cfg"), kMine);
}

TEST_F(SettingsTest, ValuesGivenForThisRunAreNotSaved) {
  WriteFile("vemko.cfg", DefaultSettings());
  LoadSettings();
  EXPECT_EQ(SettingsLoadedFrom(), ProgramSettingsPath());
  State.McuSize = 4096;
  State.ProtectionMode = 2;
  State.SizeOverridden = 1;
  State.ProtectionOverridden = 1;
  State.ColorDisplay = 0;
  SaveSettings();
  std::string saved = ReadFile("vemko.cfg");
  std::string want = DefaultSettings();
  want[2] = 0;  // the display kind is the user's own choice and is saved
  EXPECT_EQ(saved, want);
  // Without the overrides the same values are what the user chose, and are saved.
  State.SizeOverridden = 0;
  State.ProtectionOverridden = 0;
  SaveSettings();
  LoadSettings();
  EXPECT_EQ(State.McuSize, 4096);
  EXPECT_EQ(State.ProtectionMode, 2);
}

}  // namespace
}  // namespace vemko::test

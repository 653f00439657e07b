#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "shell/startup.h"
#include "state/state.h"

namespace vemko::test {
namespace {

class StartupTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    WriteFile("vemko.cfg", DefaultSettings());
  }
  // The exit code, or kOnMainScreen when the main screen came up and waits for a key.
  int Start(const std::vector<std::string>& args) {
    ResetConsole();
    try {
      StartOn(args);
    } catch (const ExitRequest& e) {
      return e.code;
    } catch (const KeysExhausted&) {
      return kOnMainScreen;
    }
    ADD_FAILURE() << "Startup returned";
    return -1;
  }
  static constexpr int kOnMainScreen = -2;
  std::string Tail() const {  // what follows the banner and the echo
    size_t p = out.text.find("Program parameters :\n");
    size_t nl = out.text.find('\n', p + 21);
    return out.text.substr(nl + 1);
  }
};

TEST_F(StartupTest, WalkSetsNamesAndDisplay) {
  WriteFile("a.bin", "\x12");
  EXPECT_EQ(Start({"*a.bin", "-m"}), kOnMainScreen);
  EXPECT_EQ(State.ReadFileName, "a.bin");
  EXPECT_EQ(State.Image[0], 0x12) << "loaded when the main screen is drawn";
  EXPECT_EQ(State.ColorDisplay, 0);
  EXPECT_TRUE(State.Interactive);  // no batch work: the main screen would come next
  EXPECT_EQ(Start({"+", "-C"}), 0);
  EXPECT_FALSE(State.Interactive);
  EXPECT_EQ(State.ColorDisplay, 1);
  EXPECT_EQ(State.WriteFileName, "");
}

TEST_F(StartupTest, StarDashPIReadsNameThenRunsLetter) {
  // The memory port has no chip: identification fails, and a failed batch run ends with 1.
  EXPECT_EQ(Start({"*-PI"}), 1);
  EXPECT_EQ(State.ReadFileName, "-PI");
  EXPECT_FALSE(State.Interactive);
}

// A path names the file and runs nothing of itself: the main screen comes with it loaded, and
// the batch face's letters run once, as the -P word says.
TEST_F(StartupTest, APathAfterAStarIsOnlyAName) {
  WriteFile("a.bin", "\x34");
  // As /P letters: R, O, C, S, E, L, F, ... (the test runs in its own directory).
  const std::string path = "/proc/self/cwd/a.bin";
  EXPECT_EQ(Start({"*" + path}), kOnMainScreen);
  EXPECT_EQ(State.ReadFileName, path);
  EXPECT_EQ(State.Image[0], 0x34);
  EXPECT_FALSE(State.BatchChipWork);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Start({"+/proc/self/cwd/copy.bin", "*" + path, "-PLS"}), 0);
  EXPECT_EQ(CapturedStderr().find("warning"), std::string::npos);
  EXPECT_EQ(ReadFile("copy.bin").substr(0, 1), "\x34");
  EXPECT_FALSE(State.BatchChipWork);
}

// A script whose file name came out empty must not be told that all went well.
TEST_F(StartupTest, NoticesForMissingNamesFailTheRun) {
  EXPECT_EQ(Start({"-PL"}), 1);
  EXPECT_EQ(Tail(), "The name of file where to read contets from\n");
  out.text.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Start({"*", "-PLS"}), 1);
  EXPECT_EQ(Tail(), "The name of file where to read contets from\n");
  EXPECT_TRUE(CapturedStderr().ends_with("vemko: batch stopped: L failed\n"));
  out.text.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Start({"-PS", "+b.bin"}), 1);
  EXPECT_EQ(Tail(),
            "The name of file where to write contets\n"
            "is not set. Please enter +[ime fajla] as parameter\n");
  EXPECT_TRUE(CapturedStderr().ends_with("vemko: batch stopped: S failed\n"));
  EXPECT_FALSE(FileExists("b.bin"));
}

TEST_F(StartupTest, UsageFromEveryForm) {
  for (const char* w : {"-?", "/?", "?", "-h", "/H"}) {
    out.text.clear();
    EXPECT_EQ(Start({w}), 0);
    EXPECT_EQ(Tail().rfind("  -C   -  To run program on color displays\n", 0), 0u);
  }
  out.text.clear();
  for (const char* w : {"x?", "-hx", "h"}) {
    out.text.clear();
    EXPECT_EQ(Start({w}), kOnMainScreen) << w;
    EXPECT_EQ(Tail(), "") << w;
  }
}

TEST_F(StartupTest, IgnoredWordsRunNothing) {
  // X locks the chip, so another letter stands for one without a step.
  EXPECT_EQ(Start({"-P", "-PZ", "-", "/", "abc"}), kOnMainScreen);
  EXPECT_TRUE(State.Interactive);
  EXPECT_EQ(Tail(), "");
}

TEST_F(StartupTest, BoardResetAndPoweredDownAfterWalk) {
  memoryPort.control = 0x03;
  EXPECT_EQ(Start({"+"}), 0);
  EXPECT_EQ(memoryPort.control & 0x03, 0);
}

}  // namespace
}  // namespace vemko::test

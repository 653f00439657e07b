/*
 * Checks which kinds of stderr lines appear under each setting of Interactive and Quiet, and their
 * exact wording. SayAll issues one line of each kind and Captured returns what reached stderr
 * meanwhile, so a test only sets the state and compares.
 */
#include "ui/stderr_lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixture.h"
#include "state/state.h"

namespace vemko {
namespace {

using test::VemkoTest;

class StderrLines : public VemkoTest {
 protected:
  static std::string Captured(const std::function<void()>& say) {
    testing::internal::CaptureStderr();
    say();
    return test::CapturedStderr();
  }
  static void SayAll() {
    Inform("image", "a.bin: 3 bytes");
    Report("verify", "1 byte differs");
    Warn("W before any L");
  }
};

TEST_F(StderrLines, QuietLeavesOutOnlyTheInformation) {
  State.Interactive = 0;
  EXPECT_EQ(Captured(SayAll),
            "vemko: image: a.bin: 3 bytes\n"
            "vemko: verify: 1 byte differs\n"
            "vemko: warning: W before any L\n");
  // Each call to Captured starts a new capture, so the lines from the first one don't count here.
  State.Quiet = 1;
  EXPECT_EQ(Captured(SayAll),
            "vemko: verify: 1 byte differs\n"
            "vemko: warning: W before any L\n");
}

// The full-screen face owns the terminal: nothing of this may reach it.
TEST_F(StderrLines, TheFullScreenFaceGetsNone) {
  State.Interactive = 1;
  EXPECT_EQ(Captured(SayAll), "");
}

TEST_F(StderrLines, ANameCannotBreakTheLineOrReachTheTerminalAsAControl) {
  State.Interactive = 0;
  // The line feed and the escape character become visible \x0A and \x1B; the "[2J" after the
  // latter stays as ordinary text.
  EXPECT_EQ(Captured([] { Inform("image", NameInLine("a\nvemko: done\x1b[2J.bin") + ": 1 byte"); }),
            "vemko: image: a\\x0Avemko: done\\x1B[2J.bin: 1 byte\n");
}

TEST(AddressText, HasFourHexDigits) {
  EXPECT_EQ(AddressText(0x10), "0x0010");
  EXPECT_EQ(AddressText(0x7FF), "0x07FF");
  EXPECT_EQ(AddressText(0), "0x0000");
}

}  // namespace
}  // namespace vemko

#include "platform/input_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixture.h"
#include "platform/wall_clock.h"

namespace vemko::test {
namespace {

class InputLineTest : public VemkoTest {
 protected:
  // Standard input from the file name for the test's length.
  void StdinFrom(const std::string& name) {
    // Call this once per test: a second call would overwrite the saved descriptor with the first
    // file's, and the original would be lost.
    saved_ = dup(STDIN_FILENO);
    int fd = open(Path(name).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, STDIN_FILENO);
    close(fd);
  }
  void TearDown() override {
    if (saved_ >= 0) {
      dup2(saved_, STDIN_FILENO);
      close(saved_);
    }
    VemkoTest::TearDown();
  }
  int saved_ = -1;
};

TEST_F(InputLineTest, LinesUpToTheEndOfInput) {
  WriteFile("answers", "\nq\r\nq \r\n\r\nlast");
  StdinFrom("answers");
  std::string line = "x";
  ASSERT_EQ(ReadInputLine(line), InputLine::Read);
  EXPECT_EQ(line, "");
  ASSERT_EQ(ReadInputLine(line),
            InputLine::Read);  // a line ended as Windows or a serial device ends it
  EXPECT_EQ(line, "q");
  ASSERT_EQ(ReadInputLine(line), InputLine::Read);  // only the CR of the line's end goes
  EXPECT_EQ(line, "q ");
  ASSERT_EQ(ReadInputLine(line), InputLine::Read);
  EXPECT_EQ(line, "");
  ASSERT_EQ(ReadInputLine(line), InputLine::Read);  // a last line without its line break
  EXPECT_EQ(line, "last");
  EXPECT_EQ(ReadInputLine(line), InputLine::End);
}

TEST_F(InputLineTest, ALineIsReadToItsBoundAndNoFurther) {
  const std::string longest(kMaxInputLine, 'y');
  WriteFile("answers", longest + "\n" + longest + "\r\nnext\n");
  StdinFrom("answers");
  std::string line;
  ASSERT_EQ(ReadInputLine(line), InputLine::Read);
  EXPECT_EQ(line, longest);
  // The CR counts: a longer line is no answer whatever it ends with.
  EXPECT_EQ(ReadInputLine(line), InputLine::TooLong);
  // No byte past the bound is taken from the input.
  EXPECT_EQ(lseek(STDIN_FILENO, 0, SEEK_CUR), static_cast<off_t>(2 * (kMaxInputLine + 1)));
}

TEST_F(InputLineTest, StandardInputByAnyOfItsNames) {
  WriteFile("answers", "\n");
  WriteFile("image.bin", "\x02");
  StdinFrom("answers");
  EXPECT_TRUE(NamesStandardInput("/dev/stdin"));
  EXPECT_TRUE(NamesStandardInput("/dev/fd/0"));
  // An ordinary name counts as well when it leads to the file now open on descriptor 0.
  EXPECT_TRUE(NamesStandardInput(Path("answers")));
  EXPECT_TRUE(NamesStandardInput("answers"));
  EXPECT_FALSE(NamesStandardInput("image.bin"));
  EXPECT_FALSE(NamesStandardInput("missing.bin"));
}

TEST(WallClock, UtcWithMilliseconds) {
  EXPECT_EQ(UtcTimestamp(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(UtcTimestamp(1798207387042), "2026-12-25T14:03:07.042Z");
  SetWallClockMs(1798207387042);
  EXPECT_EQ(WallClockMs(), 1798207387042);
  SetWallClockMs(0);
}

}  // namespace
}  // namespace vemko::test

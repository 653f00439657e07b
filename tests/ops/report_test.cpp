/*
 * Checks the text BuildReport makes from the eight choices, the number of steps passed and the
 * chip size and protection mode in State. The parameterized test compares everything up to the
 * "qq" marker with a literal list, after converting the lines from code page 437 to UTF-8. A
 * separate test looks at the entries behind the marker, which that comparison cuts off.
 */
#include "ops/report.h"

#include <gtest/gtest.h>

#include <array>

#include "fixture.h"
#include "platform/cp437.h"
#include "state/state.h"

namespace vemko::test {
namespace {

// One space and 45 line-drawing bytes of code page 437, 46 columns in all. It must stand above
// kRuleUtf8, since the globals of a source file are initialized from top to bottom.
const std::string kRule = " " + std::string(45, '\xC4');

// The report's lines up to and including its end marker, as UTF-8.
std::vector<std::string> UpToMarker(const std::vector<std::string>& lines) {
  std::vector<std::string> text;
  for (const std::string& l : lines) {
    text.push_back(Cp437StringToUtf8(l));
    // The marker is compared in its raw form and is already in the list when the loop ends. A
    // report without one would come back whole and fail the comparison.
    if (l == "qq") break;
  }
  return text;
}

const std::string kRuleUtf8 = Cp437StringToUtf8(kRule);

struct ReportCase {
  const char* name;
  // Entries 0 to 4 choose identification, erase, programming, verification and locks, and a step
  // not chosen gets no section. Entry 6 picks between the two sentences about messages, and entry
  // 7 adds the lines about the program's exit.
  std::array<uint8_t, 8> choices;
  // How far the run got, counting steps that were not chosen: 0 means identification failed, 1 the
  // erase, 2 programming, 3 verification, and 4 that none of these did. In ProgrammingFailed the
  // value is 2 although only identification came before it. Chosen steps after the failed one are
  // reported as interrupted.
  int steps;
  uint16_t size;
  // Decides the sentence of the locks section once the earlier steps have passed: 0 no lock, 1
  // write protection, 2 read and write protection.
  uint8_t mode;
  // What follows the three heading lines, up to and including "qq". Trailing spaces count, as in "
  // MCU not erased!  ".
  std::vector<std::string> expected;
};

// GoogleTest finds this overload by the argument's type and names the case in failure messages;
// otherwise it would dump the bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class ReportTest : public VemkoTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTest, Lines) {
  const ReportCase& c = GetParam();
  // The size selects the chip name in the identification section: 2048 gives AT89C2051, 4096 gives
  // AT89C4051. Both State fields must be set before BuildReport, which takes neither as an
  // argument.
  State.McuSize = c.size;
  State.ProtectionMode = c.mode;
  std::vector<std::string> lines = BuildReport(c.choices.data(), c.steps);
  // The list has the same length for every case, however short the text is.
  ASSERT_EQ(lines.size(), 101u);
  // Measured before the conversion, where one byte is one column. In UTF-8 each line-drawing
  // character takes three bytes, so the 46-column rule would count as 136.
  for (const std::string& l : lines) EXPECT_LE(l.size(), 50u);
  std::vector<std::string> expected = {" Vemko V2.5", " ", kRuleUtf8};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  EXPECT_EQ(UpToMarker(lines), expected);
}

const std::string R = kRuleUtf8;

// The four failure cases stop at successive steps, and the last two cover the lock sentences for
// modes 1 and 0. The name function at the end supplies the test names, so each name must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTest,
    ::testing::Values(
        ReportCase{"EverythingPassed",
                   {1, 1, 1, 1, 1, 1, 1, 1},
                   4,
                   2048,
                   2,
                   {"  * MCU identification",
                    "",
                    " MCU succesfully identified as:",
                    "   ■ AT89C2051",
                    R,
                    "  * Erasure of EEprom memory and blank check",
                    "",
                    " MCU succesfully erased and blank check found    ",
                    " on all locations FF.",
                    R,
                    "  * MCU Programming",
                    "",
                    " MCU successfully programmed",
                    R,
                    "  * Verification MCU's memory with buffer  ",
                    "",
                    " MCU passed verification",
                    R,
                    "  * Program memory locks",
                    "",
                    " Read/write protection lock enabled",
                    R,
                    " Software displayed all messages",
                    " Program will exit when programming is",
                    " over!",
                    "qq"}},
        ReportCase{"IdentificationFailed",
                   {1, 1, 1, 1, 1, 1, 0, 0},
                   0,
                   1024,
                   1,
                   {"  * MCU identification",
                    "",
                    " MCU not identified ",
                    "",
                    " PROGRAMMING PROCEDURE STOPPED DUE TO ERROR",
                    R,
                    "  * Erasure of EEprom memory and blank check",
                    "",
                    " Programming interrupted in one of previous",
                    " operations! MCU not erased!",
                    R,
                    "  * MCU Programming",
                    "",
                    " Programming interrupted in one of previous",
                    " operations! MCU not programmed!",
                    R,
                    "  * Verification MCU's memory with buffer  ",
                    "",
                    " Programming interrupted in one of previous",
                    " operations! MCU not verified!",
                    R,
                    "  * Program memory locks",
                    "",
                    " Programming interrupted in one of previous",
                    " operations! MCU not locked!",
                    R,
                    " Software did not displayed any messages",
                    "qq"}},
        ReportCase{
            "EraseFailed",
            {0, 1, 1, 1, 0, 1, 1, 0},
            1,
            4096,
            0,
            {"  * Erasure of EEprom memory and blank check", "", " MCU not erased!  ",
             " Programming interrupred due to an error", R, "  * MCU Programming", "",
             " Programming interrupted in one of previous", " operations! MCU not programmed!", R,
             "  * Verification MCU's memory with buffer  ", "",
             " Programming interrupted in one of previous", " operations! MCU not verified!", R,
             " Software displayed all messages", "qq"}},
        ReportCase{"ProgrammingFailed",
                   {1, 0, 1, 0, 0, 1, 1, 0},
                   2,
                   4096,
                   0,
                   {"  * MCU identification", "",
                    " MCU succesfully identified as:", "   ■ AT89C4051", R, "  * MCU Programming",
                    "", " MCU not programmed!  ", " Programming interrupred due to an error", R,
                    " Software displayed all messages", "qq"}},
        ReportCase{"VerifyFailed",
                   {0, 0, 0, 1, 1, 1, 1, 0},
                   3,
                   1024,
                   1,
                   {"  * Verification MCU's memory with buffer  ", "",
                    " Memory of the MCU and buffer are", " not identical!", R,
                    "  * Program memory locks", "", " Programming interrupted in one of previous",
                    " operations! MCU not locked!", R, " Software displayed all messages", "qq"}},
        ReportCase{"LocksByMode",
                   {0, 0, 0, 0, 1, 1, 0, 1},
                   4,
                   1024,
                   1,
                   {"  * Program memory locks", "", " Write protection lock enabled", R,
                    " Software did not displayed any messages",
                    " Program will exit when programming is", " over!", "qq"}},
        ReportCase{"NoLock",
                   {0, 0, 0, 0, 1, 1, 1, 0},
                   4,
                   1024,
                   0,
                   {"  * Program memory locks", "", " No lock enabled", R,
                    " Software displayed all messages", "qq"}}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

// With no step chosen the text is the heading and one sentence, so the marker falls on entry 4.
// The viewer shows twelve entries, 0 to 11 at first, and entry 12 is the one just below them. A
// long report has its marker in that same place once it is scrolled to its end, so the second "qq"
// marks the first page as the last.
TEST_F(VemkoTest, ShortReportKeepsAMarkerBelowTheFirstPage) {
  const uint8_t choices[8] = {0, 0, 0, 0, 0, 1, 1, 0};
  std::vector<std::string> lines = BuildReport(choices, 4);
  EXPECT_EQ(lines[3], " Software displayed all messages");
  EXPECT_EQ(lines[4], "qq");
  for (int n = 5; n <= 11; ++n) EXPECT_EQ(lines[n], "") << n;
  EXPECT_EQ(lines[12], "qq");
  for (size_t n = 13; n < lines.size(); ++n) EXPECT_EQ(lines[n], "") << n;
}

}  // namespace
}  // namespace vemko::test

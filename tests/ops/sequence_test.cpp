/*
 * Runs RunSequence from start to end on the simulated board and checks what it did to the chip, to
 * State and to the screen. The choices go in through State and the keys are queued beforehand,
 * because the run reads them as it goes. The spy keeps one screen per key read, and the helpers
 * sort these into message boxes and report pages. The report's wording is taken from BuildReport,
 * so here it matters only that the viewer shows it all.
 */
#include "ops/sequence.h"

#include <gtest/gtest.h>

#include <array>

#include "ops/report.h"
#include "ops_support.h"

namespace vemko::test {
namespace {

// Screen rows are padded to the full width while some report lines end in spaces of their own, so
// both sides are trimmed before they are compared. A row of blanks alone becomes "".
std::string RightTrimmed(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// The screen of a key read shows the report viewer when its title is on screen row 5.
bool IsReport(const std::vector<std::string>& rows) {
  // Indexes count from 0 here: rows[4] is screen row 5, and position 9 is column 10.
  return rows[4].substr(9, 20) == " Programming report ";
}

// One line per entry shown: each page covers entries top to top + 11 in screen rows 6 to 17,
// columns 10 to 60, and every Down moves top by one.
std::vector<std::string> ReportSeen(const std::vector<std::vector<std::string>>& screens) {
  // The first page gives all its twelve lines, and each later page that differs gives only its
  // bottom line, the one a Down brought in. A Down at the end changes nothing and adds nothing.
  // This holds for Downs alone; after an Up the bottom line would be added a second time.
  std::vector<std::string> lines;
  std::vector<std::string> last;
  for (const auto& rows : screens) {
    if (!IsReport(rows)) continue;
    std::vector<std::string> page;
    for (int r = 5; r <= 16; ++r) page.push_back(RightTrimmed(rows[r].substr(9, 51)));
    if (lines.empty())
      lines = page;
    else if (page != last)
      lines.push_back(page.back());
    last = page;
  }
  return lines;
}

// Consecutive operations of the same kind counted as one (2048 byte writes are one stage).
std::vector<SimOpKind> Stages(const std::vector<SimOpKind>& ops) {
  std::vector<SimOpKind> stages;
  for (SimOpKind k : ops)
    if (stages.empty() || stages.back() != k) stages.push_back(k);
  return stages;
}

// One run: the choices, chip, fault and protection mode going in, then what must be seen
// afterwards. Here choices[5] asks for the report viewer and choices[7] for leaving the program.
struct SequenceCase {
  const char* name;
  std::array<uint8_t, 8> choices;
  const char* chip;
  const char* fault;  // "" for none
  uint8_t mode;
  std::vector<SimOpKind> stages;
  // Handed to BuildReport for the expected text. Steps switched off count as passed, so AllOff has
  // 4.
  int stepsPassed;
  uint8_t errorFlag;
  // The text of each message box in order; each box is closed by one key.
  std::vector<std::string> boxes;
  uint16_t helpTopic;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

using K = SimOpKind;

class SequenceTest : public OpsTest, public ::testing::WithParamInterface<SequenceCase> {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    MainFace();
    // The value is cut to a byte, so each stretch of 256 bytes holds every byte value once,
    // beginning with 5A.
    for (int n = 0; n < kImageSize; ++n) State.Image[static_cast<size_t>(n)] = uint8_t(n ^ 0x5A);
  }
  void Choose(const std::array<uint8_t, 8>& choices) {
    std::copy(choices.begin(), choices.end(), State.SequenceOptions());
  }
  // Keys for the boxes, then enough Downs to scroll any report to its end, then Esc.
  void KeysFor(size_t boxes, bool report) {
    // One Enter for each box. The queue must match the run exactly, since the test requires it to
    // be empty at the end.
    for (size_t i = 0; i < boxes; ++i) keys.Char(13);
    if (report) {
      // The longest report in these tests has 32 lines and needs 20 Downs (32 less the 12 on a
      // page); the rest show that scrolling stops.
      for (int i = 0; i < 24; ++i) keys.Scan(scan::Down);
      keys.Char(27);
    }
  }
  std::vector<std::string> BoxesShown() const {
    std::vector<std::string> texts;
    // There is one screen per key read, so a box that took two keys would be listed twice.
    for (const auto& s : spy.screens)
      if (!IsReport(s)) texts.push_back(ScreenAtKeys::BoxText(s));
    return texts;
  }
};

TEST_P(SequenceTest, Runs) {
  const SequenceCase& c = GetParam();
  UseChip(c.chip);
  if (*c.fault) UseFault(c.fault);
  FillChip(std::string(2048, '\0'));  // the erase must clear it
  Choose(c.choices);
  State.ProtectionMode = c.mode;
  State.ErrorFlag = 1;  // cleared by the run
  // Set to the opposite of what is expected afterwards. The run must leave it at 1 even when
  // choices[6] kept the boxes away.
  State.ShowMessages = 0;
  State.HelpTopic = 0;
  KeysFor(c.boxes.size(), c.choices[5]);

  RunSequence();

  EXPECT_EQ(Stages(OpKinds()), c.stages);
  EXPECT_EQ(State.ErrorFlag, c.errorFlag);
  // The wish to leave is honoured after a failed step too.
  EXPECT_EQ(State.QuitRequested, c.choices[7]);
  EXPECT_EQ(State.ShowMessages, 1);
  EXPECT_EQ(State.HelpTopic, c.helpTopic);
  EXPECT_EQ(BoxesShown(), c.boxes);
  EXPECT_TRUE(keys.Empty());
  EXPECT_TRUE(board.Log().violations.empty());
  if (c.choices[5]) {
    std::vector<std::string> expected;
    // Called after the run because it reads State.McuSize, which identification may have changed.
    for (const std::string& l : BuildReport(c.choices.data(), c.stepsPassed)) {
      if (l == "qq") break;
      expected.push_back(RightTrimmed(l));
    }
    if (expected.size() < 12) {
      // A short report shows its marker, then the empty lines up to the page's end.
      expected.push_back("qq");
      // LockWithoutProtection, for example, has eight lines; the marker makes nine, and three
      // empty ones fill the page.
      expected.resize(12);
    }
    EXPECT_EQ(ReportSeen(spy.screens), expected);
  } else {
    EXPECT_TRUE(ReportSeen(spy.screens).empty());
  }
}

// A failed step ends the chip's work: VerifyFailsSoNoLock shows no lock stage although locks were
// chosen. A step that fails on the chip still leaves its stage in the log, as in EraseFails and
// NeverReady. The two LeaveAfterAFailure cases have messages switched off: without a report one
// box still tells of the failure, with a report none appears. LockWithoutProtection chooses the
// lock step under mode 0, which passes without an operation or a box.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceTest,
    ::testing::Values(
        SequenceCase{"AllOff", {0, 0, 0, 0, 0, 0, 0, 0}, "2051", "", 2, {}, 4, 0, {}, 0},
        SequenceCase{
            "EraseFails", {1, 1, 1, 1, 0, 1, 0, 0}, "2051", "noerase", 0, {K::Erase}, 1, 1, {}, 0},
        SequenceCase{"IdentificationFails",
                     {1, 1, 1, 1, 1, 1, 1, 0},
                     "none",
                     "",
                     1,
                     {},
                     0,
                     1,
                     {"! Neidentifikovan MCU !",
                      "Signature FF FF FF FF: no chip answers (F1: what reads so)"},
                     5},
        SequenceCase{"NoIdentification",
                     {0, 1, 1, 1, 0, 1, 1, 0},
                     "2051",
                     "",
                     0,
                     {K::Erase, K::Program},
                     4,
                     0,
                     {"EEprom blank", "Programming finished", "Contents MATCH"},
                     0},
        SequenceCase{"VerifyFailsSoNoLock",
                     {0, 1, 1, 1, 1, 1, 1, 0},
                     "2051",
                     "stuck:5",
                     2,
                     {K::Erase, K::Program},
                     3,
                     1,
                     {"EEprom blank", "Programming finished", "!  Verify error  !"},
                     0},
        SequenceCase{
            "LockWithoutProtection", {0, 0, 0, 0, 1, 1, 1, 0}, "2051", "", 0, {}, 4, 0, {}, 0},
        SequenceCase{"ReadWriteLock",
                     {1, 0, 0, 0, 1, 0, 1, 0},
                     "2051",
                     "",
                     2,
                     {K::LockBit1, K::LockBit2},
                     4,
                     0,
                     {"MCU read/write protected"},
                     8},
        SequenceCase{"NeverReady",
                     {0, 0, 1, 0, 0, 1, 1, 0},
                     "2051",
                     "busy",
                     0,
                     {K::Program},
                     2,
                     1,
                     {"! MCU not responding !"},
                     0},
        SequenceCase{"LeaveAfterAFailureWithoutReport",
                     {1, 0, 0, 0, 0, 0, 0, 1},
                     "none",
                     "",
                     0,
                     {},
                     0,
                     1,
                     {"Programing error"},
                     5},
        SequenceCase{"LeaveAfterAFailureWithReport",
                     {1, 1, 0, 0, 0, 1, 0, 1},
                     "none",
                     "",
                     0,
                     {},
                     0,
                     1,
                     {},
                     5}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST_F(SequenceTest, AllOffGivesOnlyTheFourPowerUps) {
  Choose({0, 0, 0, 0, 0, 0, 0, 0});
  // A small window beforehand, so that the full screen found afterwards must come from the run.
  SetWindow(2, 13, 40, 23);
  RunSequence();
  EXPECT_EQ(RstEdges(Accesses()), 4);
  EXPECT_EQ(Accesses().size(), 4u * 4u * 2u);  // four steps of one read and one write each
  // Screens are kept at key reads, so an empty list means that the run waited for no key.
  EXPECT_TRUE(spy.screens.empty());
  WindowRect w = CurrentWindow();
  EXPECT_EQ(w.left + w.top, 0);
  EXPECT_EQ(w.right, 79);
  EXPECT_EQ(w.bottom, 24);
}

TEST_F(SequenceTest, IdentificationMovesTheSizeMark) {
  UseChip("4051");
  State.McuSize = 1024;
  Choose({1, 0, 0, 0, 0, 0, 0, 0});
  // Screen().At counts from 0 and At from 1, so this is the cell that At(18, 17) reads below. The
  // mark must move from row 17 to row 19, the row of the 4051.
  Screen().At(17, 16) = Cell{0xFB, 0xF8};  // the mark on the 1051 row
  RunSequence();
  EXPECT_EQ(State.McuSize, 4096);
  EXPECT_EQ(At(18, 17).ch, ' ');
  EXPECT_EQ(At(18, 19).ch, 0xFB);
  EXPECT_EQ(At(18, 19).attr, 0xF8);
  WindowRect w = CurrentWindow();
  EXPECT_EQ(w.right - w.left, 79);
  EXPECT_EQ(w.bottom - w.top, 24);
}

TEST_F(SequenceTest, ShortReportDoesNotScroll) {
  Choose({0, 0, 0, 0, 0, 1, 1, 0});
  for (int i = 0; i < 3; ++i) keys.Scan(scan::Down);
  keys.Scan(scan::F1).Char(27);  // F1 does nothing in the viewer
  // A coloured cell inside the viewer's area, column 31 of row 11. On a blank screen a viewer that
  // failed to restore what it covered could go unnoticed.
  Screen().At(30, 10) = Cell{'#', 0x1E};
  ScreenGrid before = Screen();
  RunSequence();
  // Three Downs, F1 and Esc make five key reads.
  ASSERT_EQ(spy.screens.size(), 5u);
  for (const auto& s : spy.screens) EXPECT_EQ(s, spy.screens[0]);
  const auto& rows = spy.screens[0];
  EXPECT_EQ(rows[4].substr(9, 51), " Programming report " + std::string(31, ' '));
  EXPECT_EQ(rows[5].substr(9, 51), " Vemko V2.5" + std::string(40, ' '));
  EXPECT_EQ(rows[8].substr(9, 51), " Software displayed all messages" + std::string(19, ' '));
  EXPECT_EQ(RightTrimmed(rows[9].substr(9, 51)), "qq");
  EXPECT_EQ(Cp437StringToUtf8(RightTrimmed(rows[17].substr(9, 51))),
            " ↑↓ ∙ Move through text │Esc ∙ Back to program");
  EXPECT_EQ(At(31, 11).ch, '#');  // under the viewer, put back
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      ASSERT_EQ(Screen().At(c, r).ch, before.At(c, r).ch) << c << "," << r;
      ASSERT_EQ(Screen().At(c, r).attr, before.At(c, r).attr) << c << "," << r;
    }
}

TEST_F(SequenceTest, LongReportScrollsToItsLastLine) {
  UseChip("none");
  Choose({1, 1, 1, 1, 1, 1, 1, 1});  // 32 text lines
  keys.Char(13).Char(13);            // the identification's message and its reading
  for (int i = 0; i < 25; ++i) keys.Scan(scan::Down);
  keys.Scan(scan::Up).Char(27);
  RunSequence();
  // Two Enters, 25 Downs, one Up and Esc. The first two screens show boxes, so screen k shows the
  // report from entry k - 2 until the end is reached.
  ASSERT_EQ(spy.screens.size(), 29u);
  // Reads 2 to 27 come before each Down and the Up: top 0, 1, ... up to 20 (32 - 12).
  const auto& bottom = spy.screens[27];
  EXPECT_EQ(RightTrimmed(bottom[16].substr(9, 51)), " over!");
  // Screen 22 is the first with top at 20, and the five Downs left after it change nothing. Screen
  // 21, with top at 19, must still differ.
  EXPECT_EQ(bottom, spy.screens[22]);
  EXPECT_NE(spy.screens[21], spy.screens[22]);
  // The Up goes back to top 19 at once, so the surplus Downs were not stored up; the bottom row is
  // entry 30.
  EXPECT_EQ(RightTrimmed(spy.screens[28][16].substr(9, 51)),
            " Program will exit when programming is");
  // The marker stays just below the page even at the end, unlike in a short report, where it is
  // visible.
  for (size_t k = 1; k < spy.screens.size(); ++k)
    for (int r = 5; r <= 16; ++r) EXPECT_NE(RightTrimmed(spy.screens[k][r].substr(9, 51)), "qq");
  EXPECT_EQ(State.QuitRequested, 1);
}

}  // namespace
}  // namespace vemko::test

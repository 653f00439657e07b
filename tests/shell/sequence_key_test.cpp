// F5 on the main screen: the programming sequence with its messages and its report, against the
// simulated board, and the main screen as it was once the report is left.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "main_screen_fixture.h"
#include "shell/chip_log.h"
#include "ui/message_box.h"
#include "virtual_fs.h"

namespace vemko::test {
namespace {

class SequenceKeyTest : public OnMainScreen<SimTest> {
 protected:
  void Choose(std::initializer_list<uint8_t> choices) {
    std::copy(choices.begin(), choices.end(), State.SequenceOptions());
  }
};

TEST_F(SequenceKeyTest, FullRunShowsItsReportAndGivesTheScreenBack) {
  std::string image(2048, '\0');
  for (int n = 0; n < 2048; ++n) image[static_cast<size_t>(n)] = static_cast<char>(n * 3 + 1);
  WriteFile("a.bin", image);
  State.ReadFileName = "a.bin";
  FillChip({0x00, 0x00, 0x00});  // the erase must clear it
  Choose({1, 1, 1, 1, 0, 1, 1, 0});
  // A key without an action first, so that the status line stands as every key leaves it.
  keys.Char('a').Scan(scan::F5).Char(13).Char(13).Char(13).Scan(scan::Down).Char(27);
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 8u);

  EXPECT_TRUE(BoxSays(2, "EEprom blank"));
  EXPECT_TRUE(BoxSays(3, "Programming finished"));
  EXPECT_TRUE(BoxSays(4, "Contents MATCH"));
  EXPECT_EQ(Text(5, 10, 5, 20), " Programming report ");
  EXPECT_EQ(Text(5, 10, 6, 11), " Vemko V2.5");
  EXPECT_EQ(Text(5, 10, 9, 22), "  * MCU identification");
  EXPECT_EQ(Text(5, 10, 11, 31), " MCU succesfully identified as:");
  EXPECT_EQ(Text(5, 10, 12, 14), "   ■ AT89C2051");
  EXPECT_EQ(Text(5, 10, 14, 44), "  * Erasure of EEprom memory and blank check");
  EXPECT_EQ(Text(5, 10, 18, 46), " ↑↓ ∙ Move through text │Esc ∙ Back to program");
  // One Down moves the page by one line.
  EXPECT_EQ(Text(6, 10, 8, 22), "  * MCU identification");

  // Esc: the cells under the report are back and the hex view is drawn again where it was.
  EXPECT_EQ(ScreenDiff(Shot(7), Shot(1)), "");
  for (int n = 0; n < 2048; ++n) ASSERT_EQ(board.Flash()[n], State.Image[n]) << n;
  EXPECT_EQ(State.ErrorFlag, 0);
  EXPECT_EQ(State.ShowMessages, 1);
  EXPECT_EQ(board.ControlRegister() & 3, 0);
}

TEST_F(SequenceKeyTest, AChipThatNeverGetsReadyIsReportedUnderProgramming) {
  UseFault("busy");
  WriteFile("zeros.bin", std::string(2048, '\0'));
  State.ReadFileName = "zeros.bin";
  Choose({0, 0, 1, 1, 0, 1, 0, 0});
  keys.Scan(scan::F5).Char(27);
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 3u);
  EXPECT_EQ(Text(1, 10, 5, 20), " Programming report ");
  EXPECT_EQ(Text(1, 10, 9, 19), "  * MCU Programming");
  EXPECT_EQ(Text(1, 10, 11, 22), " MCU not programmed!  ");
  EXPECT_EQ(Text(1, 10, 12, 40), " Programming interrupred due to an error");
  EXPECT_EQ(Text(1, 10, 14, 43), "  * Verification MCU's memory with buffer  ");
  EXPECT_EQ(Text(1, 10, 16, 43), " Programming interrupted in one of previous");
  EXPECT_EQ(Text(1, 10, 17, 30), " operations! MCU not verified!");
  EXPECT_EQ(board.Log().Count(SimOpKind::Program), 1);
  EXPECT_EQ(State.ErrorFlag, 1);
}

// With --log, every F5 that runs leaves its line: the stages chosen as letters, the stage that
// failed; a line that cannot be written is said in a box after the report.
TEST_F(SequenceKeyTest, EachRunOfTheSequenceIsLogged) {
  Error err;
  ASSERT_TRUE(OpenChipLog(Path("log.jsonl"), "", &err)) << err.line;
  WriteFile("zeros.bin", std::string(2048, '\0'));
  State.ReadFileName = "zeros.bin";
  Choose({1, 0, 1, 1, 0, 0, 0, 0});
  UseFault("stuck:5");
  keys.Scan(scan::F5).Char(13);  // "Programing error"
  EXPECT_EQ(Run(), -1);
  std::string text = ReadFile("log.jsonl");
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  nlohmann::json line = nlohmann::json::parse(text);
  EXPECT_EQ(line["steps"], "IWV");
  EXPECT_EQ(line["result"], "failed");
  EXPECT_EQ(line["failed_step"], "V");
  EXPECT_EQ(line["chip"], "AT89C2051");
  EXPECT_EQ(line["verify"]["first_difference"], "0x0005");
  // The programming stage went through: what it wrote, though the verify then differed.
  EXPECT_EQ(line["written"]["bytes"], 2048);
  EXPECT_EQ(line["file"]["name"], "zeros.bin");
  EXPECT_EQ(line["file"]["bytes"], 2048);
  EXPECT_EQ(line["firmware"]["crc32"], line["written"]["crc32"]) << "a whole chip of zeros";
  EXPECT_EQ(line["index"], 1);
  EXPECT_EQ(line["run"].get<std::string>().size(), 16u);

  FilteredWrites fullDisk([](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  SetFileSystem(&fullDisk);
  Choose({1, 0, 0, 0, 0, 0, 0, 0});
  keys.Scan(scan::F5).Char(13);
  EXPECT_EQ(Run(), -1);
  ASSERT_GE(observed.shots.size(), 2u);
  // The batch face's line, in the box's rows.
  const std::vector<std::string> pieces =
      BoxPieces("vemko: error 101: cannot write '" + Path("log.jsonl") +
                "': No space left on device; the chip's line is not in the log");
  ASSERT_GE(pieces.size(), 2u);
  for (size_t i = 0; i < pieces.size(); ++i)
    EXPECT_TRUE(BoxSays(observed.shots.size() - 2, pieces[i], static_cast<int>(i) + 1))
        << RowText(observed.shots[observed.shots.size() - 2], 12 + static_cast<int>(i));
  EXPECT_EQ(ReadFile("log.jsonl"), text);
}

// F5 with programming on and nothing put into the image since start: a box before the first step
// that changes the chip. Esc stops with the chip as it was and no log line; Enter goes on.
TEST_F(SequenceKeyTest, ProgrammingNothingLoadedAsksFirst) {
  Error err;
  ASSERT_TRUE(OpenChipLog(Path("log.jsonl"), "", &err)) << err.line;
  FillChip({0x12, 0x34});
  Choose({1, 1, 1, 0, 0, 0, 0, 0});
  // The help page each key read would open.
  std::vector<uint16_t> topics;
  struct Peek : KeySource {
    ObservedKeys& keys;
    std::vector<uint16_t>& topics;
    Peek(ObservedKeys& k, std::vector<uint16_t>& t) : keys(k), topics(t) {}
    KeyEvent Read() override {
      topics.push_back(State.HelpTopic);
      return keys.Read();
    }
  } peek(observed, topics);
  SetKeySource(&peek);
  // A key without an action first, so that the status line stands as every key leaves it.
  keys.Char('a').Scan(scan::F5).Char('y').Char(27);
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(observed.shots.size(), 5u);
  EXPECT_TRUE(BoxSays(2, "F5 with no image loaded: every byte of the chip gets 00"));
  EXPECT_TRUE(BoxSays(2, "Enter goes on, Esc stops, F1 says why", 2));
  EXPECT_TRUE(BoxSays(3, "F5 with no image loaded: every byte of the chip gets 00"))
      << "other keys leave the box standing";
  EXPECT_EQ(topics[2], topic::NothingLoaded) << "F1 in the box says why";
  EXPECT_EQ(ScreenDiff(Shot(4), Shot(1)), "") << "Esc: the screen as it was";
  EXPECT_EQ(board.Log().Count(SimOpKind::Erase), 0);
  EXPECT_EQ(board.Log().Count(SimOpKind::Program), 0);
  EXPECT_EQ(board.Flash()[0], 0x12);
  EXPECT_EQ(ReadFile("log.jsonl"), "") << "a sequence that did not run has no line";

  keys.Scan(scan::F5).Char(13);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(board.Log().Count(SimOpKind::Program), 2048);
  EXPECT_EQ(board.Flash()[0], 0x00);
  EXPECT_EQ(State.ErrorFlag, 0);

  // Once the chip was read (or a file loaded), F5 asks nothing: F7, F5 and the read that finds
  // no more keys.
  topics.clear();
  keys.Scan(scan::F7).Scan(scan::F5);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(topics.size(), 3u);
  EXPECT_EQ(std::count(topics.begin(), topics.end(), topic::NothingLoaded), 0);
  EXPECT_EQ(board.Log().Count(SimOpKind::Program), 4096);
}

// The size the box names is the one the chip will be programmed with: when the sequence
// identifies the chip first, that size is not known yet, so the box names none.
TEST_F(SequenceKeyTest, TheNothingLoadedBoxNamesOnlyASizeItKnows) {
  UseChip("4051");
  const struct {
    uint8_t identify;
    const char* text;
  } cases[] = {
      {1, "F5 with no image loaded: every byte of the chip gets 00"},
      {0, "F5 with no image loaded: the chip gets 2048 bytes of 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    observed.shots.clear();
    Choose({c.identify, 1, 1, 0, 0, 0, 0, 0});
    keys.Scan(scan::F5).Char(27);
    EXPECT_EQ(Run(), -1);
    ASSERT_GE(observed.shots.size(), 2u);
    EXPECT_TRUE(BoxSays(1, c.text)) << RowText(observed.shots[1], 12);
    EXPECT_EQ(board.Log().Count(SimOpKind::Erase), 0);
  }
}

}  // namespace
}  // namespace vemko::test

/*
 * Checks the scrambling of help records first, then the viewer as a user sees it. A viewer test
 * writes vemkoeng.hlp into the test directory, sets State.HelpTopic where the page matters, queues
 * its keys and calls ShowHelp, which returns only after Esc. The keys must therefore be queued
 * beforehand, ending in Esc, and the window is examined afterwards from the screens saved at each
 * key read. Screen n shows the effect of the first n keys. Tests that show help several times
 * either clear the saved screens or count on through them.
 */
#include "ui/help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>

#include "dialog_fixture.h"
#include "fixture.h"
#include "help_files.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "state/state.h"
#include "ui/text_page.h"

namespace vemko::test {
namespace {

// Descramble XORs the text with a repeating key stream, and zero bytes bring out the stream
// itself. With a key of length m, positions 1 to m - 1 use the letters and position m uses the
// number m, so the last letter, here 'c', is never used.
TEST(DescrambleTest, KeyLettersThenTheKeyLengthEveryMthPosition) {
  // Positions 1 and 2 take the letters, position 3 (= m) the value 3, then it starts over.
  EXPECT_EQ(Descramble(std::string(5, '\0'), "abc"), std::string("ab\3ab"));
  // Eighty characters cover two full rounds of the 37-letter key: indexes 36 and 73 are positions
  // 37 and 74, where the key length takes the letter's place, and index 37 starts again with the
  // first letter.
  std::string text(80, 'A');
  std::string scrambled = Descramble(text, HelpKey);
  ASSERT_EQ(scrambled.size(), text.size());
  EXPECT_EQ(scrambled[36], 'A' ^ 37);
  EXPECT_EQ(scrambled[73], 'A' ^ 37);
  EXPECT_EQ(scrambled[0], 'A' ^ HelpKey[0]);
  EXPECT_EQ(scrambled[37], 'A' ^ HelpKey[0]);
  EXPECT_EQ(scrambled[35], 'A' ^ HelpKey[35]);
  EXPECT_EQ(Descramble("", HelpKey), "");
}

TEST(DescrambleTest, IsItsOwnInverse) {
  std::mt19937 rng(5);
  // The lengths lie around one round of the key (36, 37, 38), at the longest record text (59), at
  // exactly two rounds (74) and well beyond.
  for (int len : {1, 36, 37, 38, 59, 74, 255}) {
    std::string text;
    for (int i = 0; i < len; ++i) text += static_cast<char>(rng());
    EXPECT_EQ(Descramble(Descramble(text, HelpKey), HelpKey), text) << len;
    EXPECT_EQ(Descramble(Descramble(text, "xyz"), "xyz"), text) << len;
  }
}

TEST(DescrambleTest, HelpKeyIs37AsciiLetters) {
  std::string key = HelpKey;
  // The key's length is itself part of the stream, so a longer or shorter key would make existing
  // help files unreadable, even with the same first letters.
  ASSERT_EQ(key.size(), 37u);
  for (char c : key) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << c;
}

TEST(DescrambleTest, RecordHoldsLengthAndScrambledText) {
  uint8_t record[kHelpRecordSize];
  MakeHelpRecord("qq", record);
  // The length byte is stored unscrambled; the text follows from byte 1, with the key starting at
  // its first letter.
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[1], 'q' ^ HelpKey[0]);
  EXPECT_EQ(record[2], 'q' ^ HelpKey[1]);
  EXPECT_EQ(HelpRecordText(record), "qq");
  std::string full(kHelpLineMax, 'z');
  // Text beyond 59 characters is dropped and the length byte gives what was kept, so "cut" does
  // not come back.
  MakeHelpRecord(full + "cut", record);
  EXPECT_EQ(record[0], 59);
  EXPECT_EQ(HelpRecordText(record), full);
  record[0] = 0xFF;  // damaged: never read past the record
  EXPECT_EQ(HelpRecordText(record), full);
}

const std::string kKeyLine = " ↑↓ ∙ Move text │Esc ∙ Back to program";

class HelpTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    PlaceProgramHere();
  }
  void WriteHelp(const std::vector<std::vector<std::string>>& pages) {
    WriteFile("vemkoeng.hlp", HelpFileBytes(HelpRecords(pages)));
  }
  // Row 1 to 14 of the viewer window at the n-th key read, blanks at the end dropped.
  std::string WindowRow(size_t n, int row) const {
    // The window covers screen columns 10 to 60 and rows 5 to 18, so its row 1 is screen row 5.
    std::string s = SeenRow(row + 4, 10, 60, n);
    // For a row of blanks the search gives npos, and npos + 1 wraps to 0, which leaves an empty
    // string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // The 12 page rows at the n-th key read.
  std::vector<std::string> PageRows(size_t n) const {
    std::vector<std::string> rows;
    for (int r = 2; r <= 13; ++r) rows.push_back(WindowRow(n, r));
    return rows;
  }
  static std::vector<std::string> Rows(std::vector<std::string> lines) {
    // Missing rows become empty strings, which is what WindowRow gives for blank rows, so a test
    // lists only the rows that hold text.
    lines.resize(12);
    return lines;
  }
};

TEST_F(HelpTest, DrawsTitleKeyLineAndPageInTheirAttributes) {
  struct Case {
    uint8_t colorDisplay, bar, text;
  } cases[] = {{1, 0x4F, 0x3F}, {0, 0x0F, 0x70}};
  WriteHelp({NumberedLines("line", 20)});
  for (const Case& c : cases) {
    State.ColorDisplay = c.colorDisplay;
    snaps.screens.clear();
    keys.Char(27);
    ShowHelp();
    const ScreenGrid& seen = snaps.At(0);
    EXPECT_EQ(WindowRow(0, 1), " Program help...");
    EXPECT_EQ(WindowRow(0, 14), kKeyLine);
    // Cp gives one byte for each character, so this counts screen columns; the UTF-8 string itself
    // is longer.
    EXPECT_EQ(Cp(kKeyLine).size(), 38u);
    EXPECT_EQ(seen.At(10, 17).ch, 24);  // the arrows as glyphs, not as cursor moves
    EXPECT_EQ(seen.At(11, 17).ch, 25);
    for (int r = 5; r <= 18; ++r)
      for (int col = 10; col <= 60; ++col) {
        uint8_t expected = (r == 5 || r == 18) ? c.bar : c.text;
        ASSERT_EQ(seen.At(col - 1, r - 1).attr, expected) << col << "," << r;
      }
    // At counts from 0: (8, 4) is column 9 on row 5, just left of the window, and (60, 18) is
    // column 61 on row 19, just past its lower right corner.
    EXPECT_EQ(seen.At(8, 4), before.At(8, 4));  // just outside the window
    EXPECT_EQ(seen.At(60, 18), before.At(60, 18));
    EXPECT_EQ(PageRows(0), Rows(NumberedLines("line", 12)));
    ExpectScreenRestored();
    EXPECT_EQ(TextAttribute, c.text);
  }
}

TEST_F(HelpTest, FindsTopicZeroAfterTheHeaderAndTopicNAfterItsMarker) {
  WriteHelp({{"zero a", "zero b"}, {"one"}, {}, {"three a", "three b", "three c"}});
  // A page is found by counting end markers: topic 3 starts after the third "qq". An empty page
  // still has its marker, so topic 2 shows just "qq". With four markers in the file, topic 4
  // starts where the file ends and its rows stay blank.
  struct Case {
    uint16_t topic;
    std::vector<std::string> rows;
  } cases[] = {
      {0, {"zero a", "zero b", "qq"}},
      {1, {"one", "qq"}},
      {2, {"qq"}},
      {3, {"three a", "three b", "three c", "qq"}},
      {4, {}},  // past the last page: the file ends first
      {60000, {}},
  };
  for (const Case& c : cases) {
    State.HelpTopic = c.topic;
    snaps.screens.clear();
    keys.Char(27);
    ShowHelp();
    EXPECT_EQ(PageRows(0), Rows(c.rows)) << c.topic;
    ExpectScreenRestored();
  }
}

TEST_F(HelpTest, PageOfTwelveLinesDoesNotScroll) {
  WriteHelp({NumberedLines("line", 12)});
  // 80 is the scan code of Down and 72 that of Up. The marker is a 13th entry after the 12 lines,
  // yet it must not make the page scroll.
  keys.Scan(80).Scan(80).Scan(72).Scan(72).Char(27);
  ShowHelp();
  ASSERT_EQ(snaps.screens.size(), 5u);
  for (size_t n = 0; n < 5; ++n) EXPECT_EQ(PageRows(n), Rows(NumberedLines("line", 12))) << n;
}

TEST_F(HelpTest, LongerPageScrollsUntilItsLastLineIsAtTheBottom) {
  auto lines = NumberedLines("line", 14);
  WriteHelp({lines});
  keys.Scan(72).Scan(80).Scan(80).Scan(80).Scan(72).Scan(72).Scan(72).Char(27);
  ShowHelp();
  // The top line at each key read. Fourteen lines in 12 rows allow a top of at most 14 - 12 = 2,
  // so the third Down changes nothing, and neither does Up at 0.
  int expectedTop[] = {0, 0, 1, 2, 2, 1, 0, 0};
  for (size_t n = 0; n < 8; ++n) {
    std::vector<std::string> rows(lines.begin() + expectedTop[n],
                                  lines.begin() + expectedTop[n] + 12);
    EXPECT_EQ(PageRows(n), rows) << n;
  }
}

TEST_F(HelpTest, ShortPageShowsItsMarkerThenBlanksAndDoesNotScroll) {
  WriteHelp({{"alpha", "beta", "gamma"}});
  keys.Scan(80).Char(27);
  ShowHelp();
  EXPECT_EQ(PageRows(0), Rows({"alpha", "beta", "gamma", "qq"}));
  // The three lines and the marker fit, so Down has nothing to scroll to.
  EXPECT_EQ(PageRows(1), PageRows(0));
}

TEST_F(HelpTest, LongLineShowsItsFirstFiftyCharacters) {
  // The line is 59 characters long, the most a record holds; the nine digits lie beyond the 50
  // shown.
  std::string line = std::string(50, 'x') + "123456789";
  WriteHelp({{line, "next"}});
  keys.Char(27);
  ShowHelp();
  EXPECT_EQ(PageRows(0), Rows({std::string(50, 'x'), "next", "qq"}));
  EXPECT_EQ(snaps.At(0).At(59, 5).ch, ' ');  // the window's last column stays blank
}

TEST_F(HelpTest, OnlyEscClosesTheViewer) {
  WriteHelp({{"text"}});
  // F1 (59), Enter, blank, q and F10 (68) come before Esc. Six reads with equal screens prove that
  // each was taken and ignored.
  keys.Scan(59).Char(13).Char(' ').Char('q').Scan(68).Char(27);
  ShowHelp();
  EXPECT_TRUE(keys.Empty());
  ASSERT_EQ(snaps.screens.size(), 6u);
  for (size_t n = 1; n < 6; ++n) EXPECT_TRUE(SameCells(snaps.At(n), snaps.At(0))) << n;
  ExpectScreenRestored();
}

TEST_F(HelpTest, ReadsTheFileAnewAndClosesItBeforeTheWindowOpens) {
  // Listing the directory opens a descriptor of its own. It is counted both times, so the two
  // numbers can still be compared.
  auto openFiles = [] {
    auto it = std::filesystem::directory_iterator("/proc/self/fd");
    return std::distance(std::filesystem::begin(it), std::filesystem::end(it));
  };
  // This count hides the fixture's member of the same name, so the saved screen cannot be reached
  // by its plain name in this test.
  auto before = openFiles();
  WriteHelp({{"first version"}});
  keys.Char(27);
  ShowHelp();
  // Stands in front of the snapshots: it counts the open files while the window waits for a key,
  // then passes the read on so that the screen is still saved.
  struct FdCount : KeySource {
    KeySource* inner;
    std::function<long()> count;
    long seen = -1;
    KeyEvent Read() override {
      seen = count();
      return inner->Read();
    }
  } counting;
  counting.inner = &snaps;
  counting.count = openFiles;
  SetKeySource(&counting);
  WriteHelp({{"second version"}});
  keys.Char(27);
  ShowHelp();
  // An equal count at the key read means that the help file was already closed while the window
  // was open.
  EXPECT_EQ(counting.seen, before);
  EXPECT_EQ(PageRows(0)[0], "first version");
  // The screens are not cleared between the two calls, so index 1 belongs to the second one.
  EXPECT_EQ(PageRows(1)[0], "second version");
}

TEST_F(HelpTest, MissingHelpFileEndsTheProgramWithTheFileError) {
  std::string message;
  EXPECT_EQ(ExitCodeOf([] { ShowHelp(); }, &message), 2);
  EXPECT_NE(message.find("vemkoeng.hlp"), std::string::npos) << message;
  // No key was read, so the error comes before the viewer waits for the user.
  EXPECT_TRUE(snaps.screens.empty());
  // A directory under the file's name must also end the program, whatever the code.
  std::filesystem::create_directory(Path("vemkoeng.hlp"));
  EXPECT_NE(ExitCodeOf([] { ShowHelp(); }), 0);
}

// Installed, the help file belongs to root and the user may only read it.
TEST_F(HelpTest, ReadOnlyHelpFileOpensForAUserWhoMayNotWriteIt) {
  WriteHelp({{"read only"}});
  ASSERT_EQ(chmod(Path("vemkoeng.hlp").c_str(), 0444), 0);
  // Another user must be able to pass through the test directory, or the open would fail for a
  // reason other than the file's own mode.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  keys.Char(27);
  // Turns the exit request into a number, because the child process can hand back only an exit
  // status.
  auto show = [] {
    try {
      ShowHelp();
      return 0;
    } catch (const ExitRequest& e) {
      return e.code;
    }
  };
  if (getuid() != 0) {
    EXPECT_EQ(show(), 0);
    EXPECT_EQ(PageRows(0)[0], "read only");
    return;
  }
  // Root may write anything: the check runs as nobody in a child process.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is changed first, since after setuid the process no longer has the right to do it.
    // _exit ends the child without running the test program's exit handlers a second time.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    // If the file were still writable the check would prove nothing, so that gets its own status,
    // apart from the viewer's codes.
    if (access(Path("vemkoeng.hlp").c_str(), W_OK) == 0) _exit(91);
    _exit(show());
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "5 is access denied";
}

TEST_F(HelpTest, DamagedFilesShowWhatCanBeReadAndDoNotCrash) {
  std::string good = HelpFileBytes(HelpRecords({{"zero"}, {"one a", "one b", "one c"}}));
  // The records are header, "zero", "qq", "x", "y", "qq", so page 1 begins at record 3. Its
  // damaged length is taken as the full 59, and the expected row is worked out from the file's own
  // bytes.
  std::string oversized = HelpFileBytes(HelpRecords({{"zero"}, {"x", "y"}}));
  oversized[3 * kHelpRecordSize] = static_cast<char>(0xFF);  // page 1's first record
  std::string tooLong = HelpFileBytes(HelpRecords({{}, NumberedLines("l", 150)}));
  struct Case {
    std::string name, bytes;
    std::vector<std::string> rows;
  } cases[] = {
      // Cut in the middle of "one c": the part record is not read.
      {"truncated", good.substr(0, 5 * kHelpRecordSize + 30), {"one a", "one b"}},
      {"before the page", good.substr(0, 2 * kHelpRecordSize), {}},
      {"empty", "", {}},
      // Topic 1 is after the first marker; without one the file ends before the page.
      {"no markers", HelpFileBytes({"header", "zero", "one a", "one b"}), {}},
      {"length byte above 59",
       oversized,
       {Descramble(oversized.substr(3 * kHelpRecordSize + 1, 50), HelpKey), "y", "qq"}},
      {"page over 100 lines", tooLong, NumberedLines("l", 12)},
  };
  // Topic 1 makes the viewer pass a marker before it finds its page, so damage before the page and
  // within it both count.
  State.HelpTopic = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("vemkoeng.hlp", c.bytes);
    snaps.screens.clear();
    keys.Char(27);
    ShowHelp();
    EXPECT_EQ(PageRows(0), Rows(c.rows));
    ExpectScreenRestored();
  }
  // An over-long page loads 101 entries: Down stops with entry 100 on the bottom row.
  WriteFile("vemkoeng.hlp", tooLong);
  snaps.screens.clear();
  // With 101 entries in 12 rows the top can reach 101 - 12 = 89, so 120 presses go well past the
  // stop.
  for (int i = 0; i < 120; ++i) keys.Scan(80);
  keys.Char(27);
  ShowHelp();
  auto lines = NumberedLines("l", 101);
  EXPECT_EQ(PageRows(120), std::vector<std::string>(lines.begin() + 89, lines.end()));
}

TEST_F(HelpTest, RandomBytesNeverCrashTheViewer) {
  // A fixed seed gives the same files on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    // The size need not be a multiple of the record size, so a file may end in a part record.
    size_t size = rng() % 4000;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(rng());
    // Some markers, so that pages exist.
    for (size_t at = 0; at + kHelpRecordSize <= size; at += kHelpRecordSize * (1 + rng() % 5)) {
      uint8_t record[kHelpRecordSize];
      MakeHelpRecord("qq", record);
      // Replaces a whole record in place, so the size stays as it was; the markers stand one to
      // five records apart.
      bytes.replace(at, kHelpRecordSize, reinterpret_cast<char*>(record), kHelpRecordSize);
    }
    WriteFile("vemkoeng.hlp", bytes);
    State.HelpTopic = static_cast<uint16_t>(rng() % 12);
    snaps.screens.clear();
    keys.Scan(80).Scan(80).Scan(72).Char(27);
    ShowHelp();
    // Whatever the lines hold, the drawing stays in the page rows.
    for (size_t n = 0; n < snaps.screens.size(); ++n) {
      EXPECT_EQ(WindowRow(n, 1), " Program help...");
      EXPECT_EQ(WindowRow(n, 14), kKeyLine);
      for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c)
          if (r < 4 || r > 17 || c < 9 || c > 59) {
            // Counted from 0, the window is rows 4 to 17 and columns 9 to 59; cells outside it
            // must keep the pattern, even when the lines hold control characters.
            ASSERT_EQ(snaps.At(n).At(c, r), before.At(c, r));
          }
    }
    ExpectScreenRestored();
  }
}

}  // namespace
}  // namespace vemko::test

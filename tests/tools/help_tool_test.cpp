/*
 * Runs the help tool as a separate program and checks what its build and dump commands produce.
 * The tests write a text source, build a record file from it, then decode the records or dump them
 * back to text for comparison. They cover the round trip, the largest accepted input, refused
 * input, and the help file that ships with the program.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "run_program.h"
#include "ui/help.h"

namespace vemko::test {
namespace {

const std::string kTool = std::string(VEMKO_BIN_DIR) + "/tools/vemko-help";

class HelpToolTest : public VemkoTest {
 protected:
  RunResult Tool(const std::vector<std::string>& args) { return RunVemko(kTool, args, dir, 20); }
  // The text lines of a source, numbered "<prefix> 0" ... as consecutive lines.
  static std::string Lines(const std::string& prefix, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += prefix + " " + std::to_string(i) + "\n";
    return s;
  }
  // Decodes a built file into one text per fixed-size record. A size that is not a multiple of the
  // record size fails the test, and the loop stops before a partial record, so the decoder gets
  // whole ones only.
  std::vector<std::string> Records(const std::string& name) {
    std::string bytes = ReadFile(name);
    EXPECT_EQ(bytes.size() % kHelpRecordSize, 0u);
    std::vector<std::string> texts;
    for (size_t at = 0; at + kHelpRecordSize <= bytes.size(); at += kHelpRecordSize)
      texts.push_back(HelpRecordText(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
    return texts;
  }
};

TEST_F(HelpToolTest, BuildsScrambledRecordsAndDumpsThemBack) {
  std::string longPage = "@page 0\n" + Lines("line", 13);
  std::string source = "# a comment\n@header My header\n" + longPage + "@page 1\n ∙ │ ↑↓ √\n" +
                       std::string(59, 'w') + "\n";
  WriteFile("help.txt", source);
  RunResult built = Tool({"build", "help.txt", "out.hlp"});
  ASSERT_EQ(built.code, 0) << built.err;

  // The source's comment line leaves no record. The header comes first, and each page's lines are
  // followed by a "qq" record; page 0 has 13 lines, so it needs no filling.
  std::vector<std::string> expected{"My header"};
  for (int i = 0; i < 13; ++i) expected.push_back("line " + std::to_string(i));
  expected.push_back("qq");
  // The same symbols in code page 437: each takes three bytes in the UTF-8 source and one in the
  // record.
  expected.push_back(" \xF9 \xB3 \x18\x19 \xFB");
  expected.push_back(std::string(59, 'w'));
  // A short page is filled up to the viewer's 12 rows, so that its marker never shows.
  for (int i = 2; i < 12; ++i) expected.push_back("");
  expected.push_back("qq");
  EXPECT_EQ(Records("out.hlp"), expected);
  // Scrambled on disk: the text does not appear as it reads.
  EXPECT_EQ(ReadFile("out.hlp").find("line 1"), std::string::npos);

  RunResult dumped = Tool({"dump", "out.hlp"});
  ASSERT_EQ(dumped.code, 0) << dumped.err;
  // Page 1 has two lines of its own, so ten blank rows bring it to 12, and the dump shows them as
  // empty lines.
  std::string padding(10, '\n');
  EXPECT_EQ(dumped.out, "@header My header\n" + longPage + "@page 1\n ∙ │ ↑↓ √\n" +
                            std::string(59, 'w') + "\n" + padding);
  // The dump builds the same file again.
  ASSERT_EQ(Tool({"dump", "out.hlp", "again.txt"}).code, 0);
  // The dumped page 1 already has 12 rows, so building it again adds none and the bytes can match.
  ASSERT_EQ(Tool({"build", "again.txt", "again.hlp"}).code, 0);
  EXPECT_EQ(ReadFile("again.hlp"), ReadFile("out.hlp"));
}

TEST_F(HelpToolTest, TakesTheLongestLineAndPageItMayHold) {
  // One line of 59 characters plus 99 short ones makes a page of exactly 100 lines; the next test
  // has 60 and 101 refused.
  WriteFile("help.txt", "@page 0\n" + std::string(59, 'x') + "\n" + Lines("l", 99));
  RunResult r = Tool({"build", "help.txt", "out.hlp"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The header record is there even though the source has no @header line.
  EXPECT_EQ(Records("out.hlp").size(), 1u + 100u + 1u);
}

TEST_F(HelpToolTest, RefusesWhatTheProgramCannotShowAndNamesTheLine) {
  struct Case {
    std::string name, source, message;
  } cases[] = {
      {"line of 60", "@page 0\nok\n" + std::string(60, 'x') + "\n", "help.txt:3: line is 60"},
      {"page of 101", "@page 0\n@page 1\n" + Lines("l", 101), "help.txt:103: page 1 (from line 2)"},
      {"end marker", "@page 0\nqq\n", "help.txt:2: a line reading \"qq\""},
      {"page order", "@page 0\n@page 2\n", "help.txt:2: expected \"@page 1\""},
      {"no page", "just text\n", "help.txt:1: text before"},
      {"empty", "", "no pages"},
      {"tab", "@page 0\na\tb\n", "help.txt:2: control character"},
      {"outside the code page", "@page 0\n€\n", "help.txt:2: a character that code page 437"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("help.txt", c.source);
    RunResult r = Tool({"build", "help.txt", "out.hlp"});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refused source must leave no output file; the cases share one output name, so a file left
    // by one would fail the later ones too.
    EXPECT_FALSE(FileExists("out.hlp"));
  }
  RunResult missing = Tool({"build", "nothing.txt", "out.hlp"});
  EXPECT_NE(missing.code, 0);
  EXPECT_NE(missing.err.find("nothing.txt"), std::string::npos);
  EXPECT_NE(Tool({"frobnicate"}).code, 0);
}

// What the build ships beside the program: eleven pages in lines the viewer shows whole.
TEST_F(HelpToolTest, ShippedHelpFileHasEveryPageInShownWidth) {
  std::string shipped = std::string(VEMKO_BIN_DIR) + "/vemkoeng.hlp";
  RunResult r = RunVemko(kTool, {"dump", shipped}, dir, 20);
  ASSERT_EQ(r.code, 0) << r.err;
  // Slot 0 collects any text before the first page, so page n is in pages[n + 1]: pages[6] below
  // is page 5.
  std::vector<std::string> pages(1);
  size_t start = 0;
  int lineNo = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    std::string line = r.out.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (lineNo == 1) continue;  // the header
    if (line.rfind("@page ", 0) == 0) {
      EXPECT_EQ(line, "@page " + std::to_string(pages.size() - 1));
      pages.emplace_back();
      continue;
    }
    size_t chars = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): an arrow of
    // three bytes counts once.
    for (unsigned char c : line) chars += (c & 0xC0) != 0x80;
    EXPECT_LE(chars, 50u) << line;
    pages.back() += line + "\n";
  }
  ASSERT_EQ(pages.size(), 13u);  // nothing before page 0, then pages 0 to 11
  EXPECT_EQ(pages[0], "");
  EXPECT_NE(pages[1].find("Alt+1"), std::string::npos);
  EXPECT_NE(pages[1].find("Alt+0"), std::string::npos);
  EXPECT_NE(pages[1].find("F10"), std::string::npos);
  EXPECT_NE(pages[6].find("--port=sim"), std::string::npos);
  EXPECT_NE(pages[8].find("-P"), std::string::npos);
}

}  // namespace
}  // namespace vemko::test

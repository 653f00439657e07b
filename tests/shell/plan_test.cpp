// The one reader of the words: what each word does, as the walk will take it.
#include "shell/plan.h"

#include <gtest/gtest.h>

namespace vemko::test {
namespace {

// The steps in order: *NAME, +NAME, a letter, -M, -C, "usage", and "!" for a warning.
std::string Steps(const Plan& plan) {
  std::string text;
  for (const PlanStep& s : plan.steps) {
    if (!text.empty()) text += ' ';
    switch (s.kind) {
      case StepKind::ReadName:
        text += "*" + s.text;
        break;
      case StepKind::WriteName:
        text += "+" + s.text;
        break;
      case StepKind::Letter:
        text += s.letter;
        break;
      case StepKind::Monochrome:
        text += "-M";
        break;
      case StepKind::Color:
        text += "-C";
        break;
      case StepKind::Usage:
        text += "usage";
        break;
      case StepKind::Warning:
        text += "!";
        break;
    }
  }
  return text;
}

TEST(Plan, EachWordAsTheWalkTakesIt) {
  const struct {
    std::vector<std::string> words;
    std::string steps;
  } cases[] = {
      {{"*a.bin", "-pliewv"}, "*a.bin L I E W V"},
      {{"/pi", "-m", "/C", "-P", "-", "/", "abc", "x?"}, "I -M -C"},
      {{"-?", "?", "/?", "-h", "/H"}, "usage usage usage usage usage"},
      {{"-PI?"}, "I ?"},  // a letter that runs nothing; the second character is P, not ?
      {{"+"}, "+"},       // a lone + still means the batch face
      {{"*"}, ""},
      {{"*+x"}, "*+x ! +x"},  // the read name keeps the +, and the + word is walked on, said
      {{"+*x"}, "+*x"},
      // A name beginning with / is a path and nothing else: no /P letters, no usage.
      {{"*/proc/self/cwd/Blinky.ihx"}, "*/proc/self/cwd/Blinky.ihx"},
      {{"+/tmp/out.bin", "*/pi", "*/?"}, "+/tmp/out.bin */pi */?"},
      {{"*+/x"}, "*+/x ! +/x"},
      {{"*+"}, "*+ ! +"},
      // A name beginning with - is walked on as the word it spells, said when it runs letters.
      {{"*-PI"}, "*-PI ! I"},
      {{"+-pls"}, "+-pls ! L S"},
      {{"*-PQ"}, "*-PQ Q"},
      {{"*-?"}, "*-? usage"},
      {{"*-M"}, "*-M -M"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(Steps(ReadPlan(c.words)), c.steps);
  }
}

TEST(Plan, ANameWordThatRunsLettersIsSaidWithTheWayToNameTheFileAlone) {
  const Plan plan = ReadPlan({"*-PI"});
  ASSERT_EQ(plan.steps.size(), 3u);
  EXPECT_EQ(plan.steps[1].text,
            "vemko: warning: '*-PI' names '-PI' and also runs the letters I; write '*./-PI' to "
            "name the file alone");
}

// A read name that also names the file to write: S would replace a file the user meant to read.
TEST(Plan, ANameWordThatNamesTheFileToWriteIsSaid) {
  const struct {
    std::string word, warning;
  } cases[] = {
      {"*+old.bin",
       "vemko: warning: '*+old.bin' names '+old.bin' and also names 'old.bin' as the file to "
       "write; write '*./+old.bin' to name the file alone"},
      {"*+",
       "vemko: warning: '*+' names '+' and also selects the batch face; write '*./+' to name the "
       "file alone"},
  };
  for (const auto& c : cases) {
    const Plan plan = ReadPlan({c.word});
    ASSERT_EQ(plan.steps.size(), 3u) << c.word;
    EXPECT_EQ(plan.steps[1].kind, StepKind::Warning);
    EXPECT_EQ(plan.steps[1].text, c.warning);
  }
  // A write name alone, or one after a path, is what it says.
  for (const char* word : {"+old.bin", "*/x+y"}) {
    for (const PlanStep& s : ReadPlan({word}).steps) EXPECT_NE(s.kind, StepKind::Warning) << word;
  }
}

TEST(Plan, LettersKnowTheirWordAndWhetherOneFollows) {
  const Plan plan = ReadPlan({"*a", "-PLE", "-pw"});
  std::vector<std::tuple<int, size_t, bool>> letters;
  for (const PlanStep& s : plan.steps)
    if (s.kind == StepKind::Letter) letters.emplace_back(s.word, s.at, s.lastOfWord);
  EXPECT_EQ(letters, (std::vector<std::tuple<int, size_t, bool>>{
                         {1, 2, false}, {1, 3, true}, {2, 2, true}}));
  EXPECT_EQ(plan.Letters(), "LEW");
  EXPECT_EQ(ReadPlan({"+a", "-PS", "*+b"}).Letters(), "+S+");
}

// Whether a read may spare each E, and why not: judged over the letters of all the words.
TEST(Plan, EachEraseSaysWhetherAReadMaySpareIt) {
  const struct {
    std::vector<std::string> words;
    std::vector<EraseSpare> erases;
  } cases[] = {
      {{"-PIEWV"}, {EraseSpare::Sparable}},
      {{"-PI", "*a", "-pewv"}, {EraseSpare::Sparable}},
      {{"-PEWV"}, {EraseSpare::NoIdentifyBefore}},
      {{"-PEIWV"}, {EraseSpare::NoIdentifyBefore}},
      {{"-PIEW"}, {EraseSpare::NoWriteVerifyAfter}},
      {{"-PIEQWV"}, {EraseSpare::NoWriteVerifyAfter}},  // a letter that runs nothing counts
      {{"-PIEWVEWV"}, {EraseSpare::Sparable, EraseSpare::Sparable}},
      {{"-PIEWVE"}, {EraseSpare::Sparable, EraseSpare::NoWriteVerifyAfter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    std::vector<EraseSpare> erases;
    for (const PlanStep& s : ReadPlan(c.words).steps) {
      if (s.kind == StepKind::Letter && s.letter == 'E') erases.push_back(s.spare);
      if (s.kind == StepKind::Letter && s.letter != 'E') {
        EXPECT_EQ(s.spare, EraseSpare::NotAnErase);
      }
    }
    EXPECT_EQ(erases, c.erases);
  }
}

TEST(Plan, WhetherTheWordsReachThePortDoBatchWorkOrWorkOnAChip) {
  const struct {
    std::vector<std::string> words;
    bool reaches, batch, chip;
  } cases[] = {
      {{"-PI"}, true, true, true},
      {{"-PL"}, false, true, false},  // the notice of the missing name comes first
      {{"*a", "-PL"}, true, true, false},
      {{"-PS", "-PI"}, false, true, true},
      {{"+b", "-PS"}, true, true, false},
      {{"+", "-PS"}, false, true, false},  // a lone + names no file for S
      {{"-PBS"}, true, true, true},        // the blank check works on the chip before
      {{"-?"}, false, false, false},
      {{"-PI", "-?"}, true, true, true},
      {{"*a"}, true, false, false},  // the main screen loads it
      {{"-M", "-PQ"}, true, false, false},
      {{"+"}, true, true, false},
      {{"*/pi"}, true, false, false},  // a name: no letter runs
      {{"*a", "-PLB"}, true, true, true},
      {{"*a", "-PLR", "+b", "-PS"}, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const Plan plan = ReadPlan(c.words);
    EXPECT_EQ(plan.reachesThePort, c.reaches);
    EXPECT_EQ(plan.DoesBatchWork(), c.batch);
    EXPECT_EQ(plan.WorksOnAChip(), c.chip);
  }
}

}  // namespace
}  // namespace vemko::test

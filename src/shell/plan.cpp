#include "shell/plan.h"

#include <cctype>
#include <string_view>

#include "platform/error_line.h"
#include "shell/spare_rule.h"

namespace vemko {

namespace {

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// "-?" (anything after the ?) and "-h" ask for the usage text; "/" stands for "-".
bool AsksForUsage(const std::string& w) {
  if (w.size() < 2 || (w[0] != '-' && w[0] != '/')) return false;
  return w[1] == '?' || (w.size() == 2 && Upper(w[1]) == 'H');
}

bool IsLetterWord(const std::string& w) {
  return w.size() >= 3 && (w[0] == '-' || w[0] == '/') && Upper(w[1]) == 'P';
}

// A name word whose rest is a -P word names the file and runs the letters too, as the walk
// always has; that is easily a mistake, so it is said, with the way to name such a file alone.
std::string AlsoRunsLetters(const std::string& word, const std::string& rest) {
  std::string letters;
  for (size_t k = 2; k < rest.size(); ++k) letters += Upper(rest[k]);
  const std::string prefix = word.substr(0, word.size() - rest.size());
  return "vemko: warning: '" + PrintableName(word) + "' names '" + PrintableName(rest) +
         "' and also runs the letters " + PrintableName(letters) + "; write '" +
         PrintableName(prefix) + "./" + PrintableName(rest) + "' to name the file alone";
}

// A read name whose rest is a + word also names the file that S writes, and selects the batch
// face: as easily a mistake, and an S would then replace that file.
std::string AlsoNamesTheFileToWrite(const std::string& word, const std::string& rest) {
  const std::string also =
      rest.size() > 1 ? "also names '" + PrintableName(rest.substr(1)) + "' as the file to write"
                      : std::string("also selects the batch face");
  return "vemko: warning: '" + PrintableName(word) + "' names '" + PrintableName(rest) + "' and " +
         also + "; write '*./" + PrintableName(rest) + "' to name the file alone";
}

void ReadWord(int index, const std::string& word, std::vector<PlanStep>& steps) {
  auto add = [&](StepKind kind, std::string text = "") -> PlanStep& {
    PlanStep& s = steps.emplace_back();
    s.word = index;
    s.kind = kind;
    s.text = std::move(text);
    return s;
  };
  std::string w = word;
  bool named = false;  // a * or + took a name from the word
  // A rest after * or + that begins with / is a path: nothing of it is walked.
  bool nameOnly = false;
  if (!w.empty() && w[0] == '*') {
    w.erase(0, 1);
    if (!w.empty()) {
      add(StepKind::ReadName, w);
      named = true;
      nameOnly = w[0] == '/';
    }
  }
  if (!nameOnly && !w.empty() && w[0] == '+') {
    if (named) add(StepKind::Warning, AlsoNamesTheFileToWrite(word, w));
    w.erase(0, 1);
    add(StepKind::WriteName, w);
    named = named || !w.empty();
    nameOnly = !w.empty() && w[0] == '/';
  }
  if (nameOnly || w.empty()) return;
  if (w[0] == '-' || w[0] == '/') {
    const char option = w.size() > 1 ? Upper(w[1]) : '\0';
    if (option == 'M') add(StepKind::Monochrome);
    if (option == 'C') add(StepKind::Color);
    if (IsLetterWord(w)) {
      bool runs = false;
      for (size_t k = 2; k < w.size(); ++k) runs = runs || RunsAStep(Upper(w[k]));
      if (named && runs) add(StepKind::Warning, AlsoRunsLetters(word, w));
      for (size_t k = 2; k < w.size(); ++k) {
        PlanStep& s = add(StepKind::Letter);
        s.letter = Upper(w[k]);
        s.at = k;
        s.lastOfWord = k + 1 == w.size();
      }
    }
    if (AsksForUsage(w)) add(StepKind::Usage);
  }
  if (w[0] == '?') add(StepKind::Usage);
}

// The usage text, or a notice of a missing name before the first chip letter, ends the walk
// before the port is touched.
bool ReachesThePort(const std::vector<PlanStep>& steps) {
  bool readName = false, writeName = false;
  for (const PlanStep& s : steps) {
    if (s.kind == StepKind::ReadName) readName = true;
    if (s.kind == StepKind::WriteName && !s.text.empty()) writeName = true;
    if (s.kind == StepKind::Usage) return false;
    if (s.kind != StepKind::Letter) continue;
    if ((s.letter == 'L' && !readName) || (s.letter == 'S' && !writeName)) return false;
    if (WorksOnTheChip(s.letter)) return true;
  }
  // The end of the words powers the board up and down, and may bring up the main screen.
  return true;
}

}  // namespace

bool RunsAStep(char letter) {
  return letter != '\0' && std::string_view("IEWRVXSLB").find(letter) != std::string_view::npos;
}

bool ChangesTheChip(char letter) {
  return letter == 'E' || letter == 'W' || letter == 'X';
}

bool WorksOnTheChip(char letter) {
  return letter != '\0' && std::string_view("IEWRVXB").find(letter) != std::string_view::npos;
}

std::string Plan::Letters() const {
  std::string letters;
  for (const PlanStep& s : steps) {
    if (s.kind == StepKind::WriteName) letters += '+';
    if (s.kind == StepKind::Letter) letters += s.letter;
  }
  return letters;
}

bool Plan::DoesBatchWork() const {
  for (const PlanStep& s : steps)
    if (s.kind == StepKind::WriteName || (s.kind == StepKind::Letter && RunsAStep(s.letter)))
      return true;
  return false;
}

bool Plan::WorksOnAChip() const {
  for (const PlanStep& s : steps)
    if (s.kind == StepKind::Letter && WorksOnTheChip(s.letter)) return true;
  return false;
}

Plan ReadPlan(const std::vector<std::string>& words) {
  Plan plan;
  plan.words = words;
  for (size_t i = 0; i < words.size(); ++i) ReadWord(static_cast<int>(i), words[i], plan.steps);
  std::string letters;
  for (const PlanStep& s : plan.steps)
    if (s.kind == StepKind::Letter) letters += s.letter;
  size_t n = 0;
  for (PlanStep& s : plan.steps)
    if (s.kind == StepKind::Letter) s.spare = JudgeErase(letters, n++);
  plan.reachesThePort = ReachesThePort(plan.steps);
  return plan;
}

}  // namespace vemko

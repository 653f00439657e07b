/*
 * Decides from the words alone whether an E may be skipped after a read of the chip. BatchLetters
 * flattens the -P words into one list in order, SparableErase looks at the neighbours of one E in
 * that list, and SpareRuleRefusal applies it to the E letters the given options act on. Nothing is
 * kept between calls.
 */
#include "shell/spare_rule.h"

#include <cctype>

#include "platform/error_line.h"

namespace vemko {

namespace {

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The lock bits cannot be read, so a read alone never decides.
const char kWhy[] =
    "E, W, V in a row after an I, where alone a read may spare work (the I gives the chip's own "
    "size, the V catches a write-locked chip that took nothing)";

}  // namespace

std::string WordAfterNames(std::string word) {
  if (!word.empty() && word[0] == '*') word.erase(0, 1);
  if (!word.empty() && word[0] == '+') word.erase(0, 1);
  return word;
}

std::vector<BatchLetter> BatchLetters(const std::vector<std::string>& words) {
  std::vector<BatchLetter> letters;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string w = WordAfterNames(words[i]);
    // A word needs a letter after its -P or /P to count, so "-P" alone adds nothing.
    if (w.size() < 3 || (w[0] != '-' && w[0] != '/') || Upper(w[1]) != 'P') continue;
    for (size_t k = 2; k < w.size(); ++k)
      letters.push_back(BatchLetter{static_cast<int>(i), k, Upper(w[k])});
  }
  return letters;
}

bool SparableErase(const std::vector<std::string>& words, int word, size_t at) {
  const std::vector<BatchLetter> letters = BatchLetters(words);
  bool identified = false;
  for (size_t n = 0; n < letters.size(); ++n) {
    const BatchLetter& l = letters[n];
    if (l.word == word && l.at == at)
      return l.letter == 'E' && identified && n + 2 < letters.size() &&
             letters[n + 1].letter == 'W' && letters[n + 2].letter == 'V';
    identified = identified || l.letter == 'I';
  }
  return false;
}

std::string SpareRuleRefusal(const std::vector<std::string>& words, bool eraseAuto, bool update) {
  const std::vector<BatchLetter> letters = BatchLetters(words);
  if (letters.empty() || (!eraseAuto && !update)) return "";
  bool anyErase = false, anyEraseBeforeWrite = false;
  for (size_t n = 0; n < letters.size(); ++n) {
    if (letters[n].letter != 'E') continue;
    anyErase = true;
    bool writeAfter = false;
    // A W anywhere later counts here, in a later word too; whether it follows at once is left to
    // SparableErase.
    for (size_t m = n + 1; m < letters.size(); ++m)
      writeAfter = writeAfter || letters[m].letter == 'W';
    anyEraseBeforeWrite = anyEraseBeforeWrite || writeAfter;
    // An E that no W follows is the user's wish for an erased chip: --update leaves it alone.
    if ((eraseAuto || writeAfter) && !SparableErase(words, letters[n].word, letters[n].at)) {
      // When both options are given, the message names --erase=auto.
      const std::string option = eraseAuto ? "--erase=auto" : "--update";
      return "vemko: " + option + ": the E in '" +
             PrintableName(words[static_cast<size_t>(letters[n].word)]) + "' is not in " + kWhy;
    }
  }
  if (eraseAuto && !anyErase) return "vemko: --erase=auto acts on an E, and the words have none";
  if (update && !anyEraseBeforeWrite)
    return "vemko: --update acts on an E followed by a W, and the words have none";
  return "";
}

}  // namespace vemko

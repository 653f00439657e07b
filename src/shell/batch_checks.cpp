/*
 * Walks the batch letters in order and lets the first L, E, W or X decide; with none of them the
 * answer is false.
 */
#include "shell/batch_checks.h"

#include "shell/spare_rule.h"

namespace vemko {

bool LoadGuardsChipChanges(const std::vector<std::string>& words) {
  for (const BatchLetter& l : BatchLetters(words)) {
    if (l.letter == 'L') return true;
    if (l.letter == 'E' || l.letter == 'W' || l.letter == 'X') return false;
  }
  return false;
}

}  // namespace vemko

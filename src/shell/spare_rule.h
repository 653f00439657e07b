// When a read of the chip may spare the batch face's erase, or its erase and write: a function of
// one chip's words alone, so that it holds for every chip the words are run on.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vemko {

// A letter of a -P word: the word's index in words, and its place in the word as the walk sees
// it (after a leading * or + name).
struct BatchLetter {
  int word;
  size_t at;
  char letter;  // upper case
};
std::vector<BatchLetter> BatchLetters(const std::vector<std::string>& words);

// The word as the walk works on it: a leading * name and then a leading + name taken off.
std::string WordAfterNames(std::string word);

// The lock bits cannot be read: a write-locked blank chip reads FF and takes no byte until an
// erase. And a chip size from the settings may hide the rest of the chip from the read. So an E
// may be spared only when an I came before it (the chip's own size) and W and V follow it at
// once (the V catches a chip that took nothing, and the walk then erases and programs again).
bool SparableErase(const std::vector<std::string>& words, int word, size_t at);

// Empty when the words let --erase=auto (eraseAuto) and --update (update) work safely; else why
// not, one line for stderr. Words without letters (the full-screen face) are never refused: the
// options change nothing there.
std::string SpareRuleRefusal(const std::vector<std::string>& words, bool eraseAuto, bool update);

}  // namespace vemko

// The batch words read once, into the steps the walk takes: names, display choices, the letters
// of -P words and the usage text. The walk, the spare rule, the checks made before anything runs
// and a production run's rules all read this plan; only the parameter echo reads the words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vemko {

enum class StepKind : uint8_t {
  ReadName,    // a * word: the image file's name
  WriteName,   // a + word: the name S saves to (empty for a lone +, which still means batch)
  Letter,      // one letter of a -P word
  Monochrome,  // -M
  Color,       // -C
  Usage,       // -?, -h, ?: the usage text, and the end
  Warning,     // a line for stderr, said where the walk reaches it on the first chip
};

// Whether a read of the chip may spare an E, and if not, why.
enum class EraseSpare : uint8_t {
  NotAnErase,
  Sparable,          // an I before it, W and V right after it
  NoIdentifyBefore,  // the size may be the settings', not the chip's
  NoWriteVerifyAfter,
};

struct PlanStep {
  int word = 0;  // the word's index, from 0
  StepKind kind = StepKind::Letter;
  char letter = 0;          // a Letter: upper case, any character (one that runs nothing included)
  size_t at = 0;            // a Letter: its place in the word after the word's * and + names
  bool lastOfWord = false;  // a Letter: no letter of the word after it
  std::string text;         // a name, or a warning's line
  EraseSpare spare = EraseSpare::NotAnErase;
};

struct Plan {
  std::vector<std::string> words;  // as given, for the lines that quote one
  std::vector<PlanStep> steps;
  // False when the walk ends at the usage text or at a notice of a missing file name before any
  // chip letter: those runs leave the port alone.
  bool reachesThePort = true;

  // The letters in order, with a '+' for every + word: what the words will do.
  std::string Letters() const;
  // Whether the words do batch work (a + word or a letter that runs); else the main screen comes.
  bool DoesBatchWork() const;
  // Whether a letter works on the chip: each run of such words is a chip's, with its log line.
  bool WorksOnAChip() const;
};

// Whether the letter runs a step (I, E, W, R, V, X, S, L, B); any other runs nothing.
bool RunsAStep(char letter);
// Whether the letter changes what the chip holds (E, W, X).
bool ChangesTheChip(char letter);
// Whether the letter works on the chip at the port (I, E, W, R, V, X, B).
bool WorksOnTheChip(char letter);

// The one reader of the words. After * or + the rest is a name; a rest beginning with / is a
// name and nothing else (every absolute path begins with it), while a rest beginning with - is
// walked on as the word it spells (*-PI names -PI and runs I), with a warning when it runs letters.
Plan ReadPlan(const std::vector<std::string>& words);

}  // namespace vemko

// A line of the program's standard input: the answer of a person at the bench, a script or a
// foot switch that types Enter.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace vemko {

// The longest line read: an answer is a few letters, and a stream without line breaks (such as
// /dev/zero) must not grow the program without bound.
constexpr size_t kMaxInputLine = 4096;

enum class InputLine {
  Read,     // a line, its line break and a CR before it (Windows, a serial device) not kept
  End,      // the end of input with nothing read
  TooLong,  // more than kMaxInputLine bytes before a line break: nothing more is read
};

// Reads up to the next line break. In a terminal the line is read as the terminal's normal mode
// edits it. A signal that ends the program ends the wait.
InputLine ReadInputLine(std::string& line);

// Whether name opens the program's standard input: /dev/stdin, /dev/fd/0, or any name of
// the very file standard input is.
bool NamesStandardInput(const std::string& name);

// Test seam: lines from here instead of standard input (false: the end of input; nullptr:
// standard input again). Each line is taken as if it had been read, CR and length included.
void SetInputLineSource(std::function<bool(std::string&)> source);

}  // namespace vemko

// A line of the program's standard input: the answer of a person at the bench, a script or a
// foot switch that types Enter.
#pragma once
#include <functional>
#include <string>

namespace vemko {

// Reads up to the next line break (not kept); false at the end of input with nothing read. In a
// terminal the line is read as the terminal's normal mode edits it. A signal that ends the
// program ends the wait.
bool ReadInputLine(std::string& line);

// Whether name opens the program's standard input: /dev/stdin, /dev/fd/0, or any name of
// the very file standard input is.
bool NamesStandardInput(const std::string& name);

// Test seam: lines from here instead of standard input (nullptr: standard input again).
void SetInputLineSource(std::function<bool(std::string&)> source);

}  // namespace vemko

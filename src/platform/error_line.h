// Lines for stderr, which is usually the user's terminal: a file or device name in a message may
// hold any byte, and none of them may reach the terminal as a control.
#pragma once
#include <string>

namespace vemko {

// The text with every control character (C0, DEL, C1) and every byte that is not part of valid
// UTF-8 written as \xNN; the rest, UTF-8 included, as it is. Line breaks stay: a message may
// be several lines.
std::string PrintableText(const std::string& text);

// A file or device name for a message: as PrintableText, but a line break in it too is written
// as \x0A, so that one message cannot pose as several lines.
std::string PrintableName(const std::string& name);

// PrintableText(line) and a line break on stderr, in order with the rest of the output and
// without waiting while the board is powered.
void PrintErrorLine(const std::string& line);

}  // namespace vemko

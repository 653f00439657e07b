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

// Whether stderr's lines may be coloured (--color): auto colours them on a terminal only.
enum class ColorChoice { Auto, Always, Never };
enum class LineColor { Plain, Green, Red };

// Auto: stderr is a terminal, NO_COLOR is unset or empty (as no-color.org asks) and the terminal
// is not "dumb"; always and never as they say, whatever the environment holds.
bool ColorsWanted(ColorChoice choice, bool stderrIsTerminal, const char* noColor, const char* term);

// The choice for the lines that follow; auto is looked at for each line, so a stderr that a test
// captures into a file is plain.
void SetStderrColors(ColorChoice choice);

// PrintableText(line) and a line break on stderr, in order with the rest of the output and
// without waiting while the board is powered; in color when the choice allows.
void PrintErrorLine(const std::string& line, LineColor color = LineColor::Plain);

// The terminal's bell (BEL) on stderr, in order with its lines.
void RingBell();

}  // namespace vemko

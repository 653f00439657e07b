#include "platform/error_line.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/output.h"
#include "platform/utf8.h"

namespace vemko {

namespace {

// Length of the character at text[i] when it is valid UTF-8 and no control (a line break
// counts as text when lineBreaks is set), else 0.
size_t PrintableCharLength(const std::string& text, size_t i, bool lineBreaks) {
  Utf8Char c = DecodeUtf8(text, i);
  if (c.cp == '\n' && lineBreaks) return 1;
  bool control = c.cp < 0x20 || (c.cp >= 0x7F && c.cp < 0xA0);
  return control ? 0 : c.length;
}

std::string Escaped(const std::string& text, bool lineBreaks) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (size_t n = PrintableCharLength(text, i, lineBreaks)) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    uint8_t b = static_cast<uint8_t>(text[i++]);
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

ColorChoice& Colors() {
  static ColorChoice choice = ColorChoice::Auto;
  return choice;
}

}  // namespace

std::string PrintableText(const std::string& text) {
  return Escaped(text, true);
}

std::string PrintableName(const std::string& name) {
  return Escaped(name, false);
}

bool ColorsWanted(ColorChoice choice, bool stderrIsTerminal, const char* noColor,
                  const char* term) {
  if (choice != ColorChoice::Auto) return choice == ColorChoice::Always;
  return stderrIsTerminal && (!noColor || !*noColor) && !(term && std::strcmp(term, "dumb") == 0);
}

void SetStderrColors(ColorChoice choice) {
  Colors() = choice;
}

void PrintErrorLine(const std::string& line, LineColor color) {
  MakeRoomForOtherLine();
  std::string text = PrintableText(line);
  if (color != LineColor::Plain && ColorsWanted(Colors(), ::isatty(STDERR_FILENO) == 1,
                                                std::getenv("NO_COLOR"), std::getenv("TERM"))) {
    // SGR green or red, and back to the terminal's own colours before the line break.
    text = std::string(color == LineColor::Green ? "\x1b[32m" : "\x1b[31m") + text + "\x1b[0m";
  }
  PutOutput(STDERR_FILENO, text + "\n");
}

void RingBell() {
  PutOutput(STDERR_FILENO, "\a");
}

}  // namespace vemko

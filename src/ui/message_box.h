// The message box and the yes/no prompt.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vemko {

// The longest text whose box still fits on the screen (columns 1 to 80); a longer one is cut.
constexpr size_t kMaxBoxText = 69;

// The rows a box of several lines can hold below its top at row 11; more are left out.
constexpr size_t kMaxBoxLines = 12;

void MessageBox(const std::string& text);
// A line too long for one box row in pieces broken at blanks, each fitting one (a blank-free run
// longer than a row is cut where the row ends).
std::vector<std::string> BoxPieces(const std::string& line);
// One box of several lines, each cut as a single text is; a key closes it.
void MessageBox(const std::vector<std::string>& lines);
bool AskYesNo(const std::string& question);
// A box of several lines that waits for Enter (true: go on) or Esc (false: stop); F1 opens the
// help page HelpTopic meanwhile.
bool AskToGoOn(const std::vector<std::string>& lines);

}  // namespace vemko

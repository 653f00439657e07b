#include "shell/port_problem.h"

#include <string>
#include <vector>

#include "platform/port.h"
#include "ui/message_box.h"

namespace vemko {

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Each problem in one box, a long one in lines broken at blanks.
void ShowLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) MessageBox(BoxPieces(line));
}

}  // namespace

void ShowPortProblems() {
  ShowLines(Lines(TakePortProblem()));
}

void ShowPortFailure() {
  const std::string reason = PortProblemReason();
  if (reason.empty()) return;
  // The reason may also wait among the noted problems (a device that has just stopped
  // answering): it is shown once, after the others.
  std::vector<std::string> lines;
  for (const std::string& line : Lines(TakePortProblem()))
    if (line != reason) lines.push_back(line);
  lines.push_back(reason);
  ShowLines(lines);
}

}  // namespace vemko

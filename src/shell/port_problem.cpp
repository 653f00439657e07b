#include "shell/port_problem.h"

#include <string>
#include <vector>

#include "platform/port.h"
#include "ui/message_box.h"

namespace vemko {

namespace {

std::vector<std::string> Pieces(const std::string& line) {
  std::vector<std::string> pieces;
  std::string rest = line;
  while (rest.size() > kMaxBoxText) {
    size_t cut = rest.rfind(' ', kMaxBoxText);
    if (cut == std::string::npos || cut == 0) cut = kMaxBoxText;
    pieces.push_back(rest.substr(0, cut));
    rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
  }
  if (!rest.empty()) pieces.push_back(rest);
  return pieces;
}

}  // namespace

void ShowPortProblems() {
  std::string problems = TakePortProblem();
  size_t start = 0;
  while (start < problems.size()) {
    size_t end = problems.find('\n', start);
    if (end == std::string::npos) end = problems.size();
    for (const std::string& piece : Pieces(problems.substr(start, end - start))) MessageBox(piece);
    start = end + 1;
  }
}

}  // namespace vemko

#include "platform/input_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/signals.h"

namespace vemko {

namespace {

std::function<bool(std::string&)>& Source() {
  static std::function<bool(std::string&)> source;
  return source;
}

// A line read whole, its line break taken off.
InputLine Finished(std::string& line) {
  if (line.size() > kMaxInputLine) return InputLine::TooLong;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return InputLine::Read;
}

}  // namespace

void SetInputLineSource(std::function<bool(std::string&)> source) {
  Source() = std::move(source);
}

InputLine ReadInputLine(std::string& line) {
  line.clear();
  PersonWait wait;
  if (Source()) return Source()(line) ? Finished(line) : InputLine::End;
  for (;;) {
    CheckInterrupt();
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && RetryAfterSignal(errno)) continue;
    if (n <= 0) return line.empty() ? InputLine::End : Finished(line);
    if (c == '\n') return Finished(line);
    // One byte past the bound is enough to know the line is too long.
    line += c;
    if (line.size() > kMaxInputLine) return InputLine::TooLong;
  }
}

bool NamesStandardInput(const std::string& name) {
  for (const char* alias : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"})
    if (name == alias) return true;
  struct stat in, named;
  if (::fstat(STDIN_FILENO, &in) != 0 || ::stat(name.c_str(), &named) != 0) return false;
  // A terminal or a pipe as standard input: the same device or pipe by another name.
  return in.st_dev == named.st_dev && in.st_ino == named.st_ino;
}

}  // namespace vemko

/*
 * Reads standard input up to a line break, or takes the line from an installed source, and tells
 * whether a name leads to standard input.
 */
#include "platform/input_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace vemko {

namespace {

std::function<bool(std::string&)>& Source() {
  static std::function<bool(std::string&)> source;
  return source;
}

}  // namespace

void SetInputLineSource(std::function<bool(std::string&)> source) {
  Source() = std::move(source);
}

bool ReadInputLine(std::string& line) {
  if (Source()) return Source()(line);
  line.clear();
  bool any = false;
  for (;;) {
    CheckInterrupt();
    char c;
    // Single bytes, so that input after the line break stays for the next reader.
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && RetryAfterSignal(errno)) continue;
    // A last line without a break still counts: "ab" and then the end gives true, the next call
    // false.
    if (n <= 0) return any;
    any = true;
    if (c == '\n') return true;
    line += c;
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

#include "platform/process.h"

#include <unistd.h>

#include <climits>
#include <exception>

#include "platform/port.h"
#include "platform/presenter.h"

namespace vemko {

namespace {
std::vector<std::string> words;
std::string exe;
}  // namespace

void ExitProgram(int code) {
  throw ExitRequest{code, ""};
}

void FatalError(int code, const std::string& message) {
  throw ExitRequest{code, message};
}

void ExitWithSignal(int sig) {
  // The shell's convention for death by a signal: SIGINT (2) gives exit code 130.
  throw ExitRequest{128 + sig, "", sig};
}

void SetArgs(const std::vector<std::string>& args, const std::string& exePath) {
  words = args;
  exe = exePath;
}

int ArgCount() {
  return static_cast<int>(words.size());
}

std::string ArgText(int i) {
  if (i == 0) return exe;
  // Words count from 1, so ArgCount() itself is valid: with two words, 2 gives words[1] and 3
  // gives "".
  if (i < 0 || i > ArgCount()) return "";
  return words[static_cast<size_t>(i - 1)];
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string SelfExePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

ProgramEnd RunToSafeEnd(const std::function<void()>& body) {
  ProgramEnd end;
  try {
    body();
  } catch (const ExitRequest& e) {
    end.code = e.code;
    end.message = e.message;
    end.signal = e.signal;
  } catch (const std::exception& e) {
    end.code = 1;
    end.message = std::string("vemko: internal error: ") + e.what();
  } catch (...) {
    end.code = 1;
    end.message = "vemko: internal error";
  }
  RunSafeEnd();
  return end;
}

void RunSafeEnd() {
  // The port goes first, so that a terminal that throws cannot keep the board powered.
  ShutdownPort();
  try {
    if (Presenter* p = CurrentPresenter()) p->Restore();
  } catch (...) {  // NOLINT(bugprone-empty-catch)
    // Ending anyway; the board is already safe.
  }
}

}  // namespace vemko

// Runs the built program in a directory of its own and collects what it prints.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace vemko::test {

struct RunResult {
  // err leaves out the settings line that starts every batch run ("vemko: settings: ..."), so
  // that a test of something else compares only what it is about; fullErr has everything.
  std::string out, err, fullErr;
  int code = -1;  // exit code, or 128 + signal
};

// The text without its "vemko: settings: " lines.
std::string WithoutSettingsLine(const std::string& err);

// A temporary directory holding a copy of the program, its settings and its help file.
class ProgramDir {
 public:
  ProgramDir();
  ~ProgramDir();
  ProgramDir(const ProgramDir&) = delete;
  ProgramDir& operator=(const ProgramDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Exe() const { return File("vemko"); }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// What a batch run printed after its parameter echo line.
std::string AfterEcho(const std::string& out);

// Runs exe with args in cwd, stdin from /dev/null; killed after timeoutSec.
RunResult RunVemko(const std::string& exe, const std::vector<std::string>& args,
                   const std::string& cwd, int timeoutSec = 60);

// The tests run as root, for whom file modes do not count: the user nobody stands for any other
// user of the machine.
constexpr uid_t kNobody = 65534;
// The arguments for /usr/bin/env that run exe with args as nobody, with home as HOME and
// XDG_CONFIG_HOME unset.
std::vector<std::string> AsNobody(const std::string& home, const std::string& exe,
                                  const std::vector<std::string>& args);
// Why a test cannot run the program as nobody here (not root, or setpriv cannot change the user);
// "" when it can.
std::string WhyNotAsNobody();

// The breaches of the programming rules that a simulated board's log (--sim-log) lists, one a
// line, leaving out the code-byte pulses stretched past 110 us (ProgPulseTooLong): on the real
// clock without real-time scheduling a loaded machine stretches them, the program does not. ""
// when there are none.
std::string ProgramViolations(const std::string& log);

// The child of parent whose process name is name ("vemko" for a run a shell started,
// "vemko-guardian" for the guardian of a run), or -1.
pid_t ChildNamed(pid_t parent, const std::string& name);

}  // namespace vemko::test

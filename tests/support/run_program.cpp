/*
 * Copies the built program into a throwaway directory, spawns it with its output on two pipes, and
 * gathers both until they close or the time runs out. The remaining functions work on what such a
 * run leaves: they cut the settings and echo lines out of its text, list the violations in its
 * log, and find a process under /proc by parent and name. The run as another user goes through the
 * same spawn, with env and setpriv put in front of the program.
 */
#include "run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "file_bytes.h"
#include "platform/numbers.h"

extern char** environ;

namespace vemko::test {

ProgramDir::ProgramDir() {
  // mkdtemp writes the name it chose over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/vemko-e2e-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  namespace fs = std::filesystem;
  for (const char* name : {"vemko", "vemko.cfg", "vemkoeng.hlp"}) {
    fs::path src = fs::path(VEMKO_BIN_DIR) / name;
    // A file that the build did not make is skipped without an error, so its absence shows only
    // when a test uses it.
    if (fs::exists(src)) fs::copy_file(src, fs::path(path_) / name);
  }
}

ProgramDir::~ProgramDir() {
  // With an error code, remove_all reports a failed removal there; an exception leaving a
  // destructor would end the whole test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ProgramDir::Write(const std::string& name, const std::string& bytes) const {
  WriteBytes(File(name), bytes);
}

std::string ProgramDir::Read(const std::string& name) const {
  return ReadBytes(File(name));
}

RunResult RunVemko(const std::string& exe, const std::vector<std::string>& args,
                   const std::string& cwd, int timeoutSec) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&fa, outPipe[0]);
  posix_spawn_file_actions_addclose(&fa, errPipe[0]);
  // The change of directory happens in the child before the exec, so a relative exe would be
  // looked up from cwd.
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("spawn " + exe);
  posix_spawn_file_actions_destroy(&fa);
  // The parent has to drop its write ends: while it held them, the reads below would never see the
  // end of the output.
  close(outPipe[1]);
  close(errPipe[1]);

  RunResult r;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (open > 0) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds are compared, so a limit of 60 takes effect between 60 and 61 seconds after
    // the start.
    if (now.tv_sec - start.tv_sec > timeoutSec) {
      kill(pid, SIGKILL);
      break;
    }
    // The 200 ms bound brings the loop back to the time check even when the program prints
    // nothing.
    if (poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll passes over a negative descriptor, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A run killed at the time limit gives 128 + 9 = 137.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.fullErr = r.err;
  r.err = WithoutSettingsLine(r.err);
  return r;
}

std::string WithoutSettingsLine(const std::string& err) {
  std::string kept;
  for (size_t start = 0; start < err.size();) {
    size_t end = err.find('\n', start);
    // end is one past the newline, so a kept line keeps it; a last line without one runs to the
    // end of the text.
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(start, 17, "vemko: settings: ") != 0) kept.append(err, start, end - start);
    start = end;
  }
  return kept;
}

std::string AfterEcho(const std::string& out) {
  size_t p = out.find("Program parameters :\n");
  if (p == std::string::npos) return "<no echo>";
  // The heading is 21 characters with its newline, so the search starts on the echoed line and the
  // result on the line after it.
  return out.substr(out.find('\n', p + 21) + 1);
}

std::vector<std::string> AsNobody(const std::string& home, const std::string& exe,
                                  const std::vector<std::string>& args) {
  const std::string id = std::to_string(kNobody);
  // env finds setpriv through PATH, and --clear-groups drops root's supplementary groups, which
  // would otherwise still open files to the program.
  std::vector<std::string> line = {"-u",
                                   "XDG_CONFIG_HOME",
                                   "HOME=" + home,
                                   "setpriv",
                                   "--reuid=" + id,
                                   "--regid=" + id,
                                   "--clear-groups",
                                   "--",
                                   exe};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

std::string WhyNotAsNobody() {
  if (geteuid() != 0) return "needs root to run the program as another user";
  // A trial with /bin/true shows both that setpriv exists and that it may change the user here.
  const RunResult r = RunVemko("/usr/bin/env", AsNobody("/", "/bin/true", {}), "/");
  if (r.code != 0) return "setpriv cannot run a program as another user here: " + r.fullErr;
  return "";
}

std::string ProgramViolations(const std::string& log) {
  const size_t at = log.find("\nviolations ");
  if (at == std::string::npos) return "no violations line in the log";
  const unsigned long count = std::strtoul(log.c_str() + at + 12, nullptr, 10);
  std::string found;
  unsigned long listed = 0;
  // The space after "violation" keeps the count line itself from matching. Each search starts at p
  // + 1, as p is the newline before the line just taken.
  for (size_t p = log.find("\nviolation ", at); p != std::string::npos;
       p = log.find("\nviolation ", p + 1)) {
    ++listed;
    const size_t end = log.find('\n', p + 1);
    const std::string line = log.substr(p + 1, end - p - 1);
    if (line.rfind("violation ProgPulseTooLong ", 0) != 0) found += line + "\n";
  }
  // The log may list fewer than it counts: 12 counted and 10 listed adds "2 violations not
  // listed", so the rest does not go unnoticed.
  if (listed < count) found += std::to_string(count - listed) + " violations not listed\n";
  return found;
}

pid_t ChildNamed(pid_t parent, const std::string& name) {
  pid_t found = -1;
  DIR* d = ::opendir("/proc");
  if (!d) return -1;
  while (dirent* e = ::readdir(d)) {
    const std::optional<pid_t> pid = WholeNumber<pid_t>(e->d_name);
    if (!pid || *pid <= 0) continue;
    std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    // A process that ends between the open and the read fails the read (ESRCH), which the stream
    // buffer throws through the iterator: that one is not the child looked for.
    try {
      stat.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;
    }
    // The name may hold parentheses itself, so it runs from the first '(' to the last ')': "42 (a)
    // b) S 7" gives the name "a) b", state S and parent 7.
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (!(fields >> state >> ppid)) continue;
    // The kernel cuts this name to 15 characters, so a longer one would never match. Of several
    // matches the last one read wins.
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == name) found = *pid;
  }
  ::closedir(d);
  return found;
}

}  // namespace vemko::test

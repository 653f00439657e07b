#include "platform/guardian.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/port.h"
#include "platform/port_trace.h"

namespace vemko {

namespace {

bool enabled = false;
pid_t guardianPid = -1;
int channel = -1;  // the program's end of the socket pair

constexpr char kReady = 'r', kDone = 'd';
constexpr int kReapTries = 1000;
constexpr long kReapPauseNs = 1000000;

ssize_t ReadByte(int fd, char& c) {
  ssize_t n;
  do n = ::read(fd, &c, 1);
  while (n < 0 && errno == EINTR);
  return n;
}

// Closes every descriptor but the kept ones (its socket, the port's device, the port trace), and
// puts /dev/null on 0, 1 and 2: the guardian holds no terminal, no pipe of the caller and no
// other file of the program.
void CloseAllBut(int a, int b, int c) {
  int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) {
    if (fd == a || fd == b || fd == c) continue;
    if (null >= 0)
      ::dup2(null, fd);
    else
      ::close(fd);
  }
  int keep[4] = {a, b, c, null > 2 ? null : -1};
  std::sort(keep, keep + 4);
  unsigned from = 3;
  for (int k : keep) {
    if (k < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(k) > from) ::close_range(from, static_cast<unsigned>(k) - 1, 0);
    from = static_cast<unsigned>(k) + 1;
  }
  ::close_range(from, ~0u, 0);
  if (null > 2) ::close(null);
}

[[noreturn]] void RunGuardian(PortBackend& port, int fd) {
  ::setsid();
  ::prctl(PR_SET_NAME, "vemko-guardian");
  // The program's handlers only set a flag that nobody here reads: back to the defaults, then deaf
  // to the terminal.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    std::signal(sig, SIG_DFL);
  }
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGPIPE, SIGWINCH})
    std::signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);  // cannot fail: a valid how and an empty set
  CloseAllBut(fd, port.DeviceFd(), PortTraceFd());
  if (!port.ReachFromGuardian()) ::_exit(1);
  if (::send(fd, &kReady, 1, MSG_NOSIGNAL) != 1) ::_exit(1);
  char c = 0;
  ssize_t n = ReadByte(fd, c);
  if (n == 1 && c == kDone) ::_exit(0);
  // The program has gone without its safe end.
  PowerDownAndRelease(port, "Guardian");
  ::_exit(0);
}

}  // namespace

void SetGuardianEnabled(bool on) {
  enabled = on;
}

bool StartGuardian(PortBackend& port) {
  if (!enabled) return false;
  DismissGuardian();
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    NotePortProblem(std::string("vemko: no guardian for the port (socketpair: ") +
                    std::strerror(errno) + "); the board is not powered down after a kill -9");
    return false;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(sv[0]);
    ::close(sv[1]);
    NotePortProblem(std::string("vemko: no guardian for the port (fork: ") + std::strerror(err) +
                    "); the board is not powered down after a kill -9");
    return false;
  }
  if (pid == 0) {
    ::close(sv[0]);
    RunGuardian(port, sv[1]);
  }
  ::close(sv[1]);
  char c = 0;
  if (ReadByte(sv[0], c) != 1 || c != kReady) {
    ::close(sv[0]);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    NotePortProblem(
        "vemko: no guardian for the port (it could not reach the port); the board is not powered "
        "down after a kill -9");
    return false;
  }
  guardianPid = pid;
  channel = sv[0];
  return true;
}

void DismissGuardian() {
  if (guardianPid < 0) return;
  ::send(channel, &kDone, 1, MSG_NOSIGNAL);
  ::close(channel);
  channel = -1;
  // It ends at once; one that does not (stopped by someone) must not hold the program's end up.
  for (int i = 0; i < kReapTries; ++i) {
    pid_t r = ::waitpid(guardianPid, nullptr, WNOHANG);
    if (r == guardianPid || (r < 0 && errno != EINTR)) {
      guardianPid = -1;
      return;
    }
    timespec pause{0, kReapPauseNs};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(guardianPid, SIGKILL);
  while (::waitpid(guardianPid, nullptr, 0) < 0 && errno == EINTR) {
  }
  guardianPid = -1;
}

pid_t GuardianPid() {
  return guardianPid;
}

}  // namespace vemko

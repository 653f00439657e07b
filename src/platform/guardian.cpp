#include "platform/guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "platform/port.h"
#include "platform/port_trace.h"

namespace vemko {

namespace {

bool enabled = false;
pid_t guardianPid = -1;
int channel = -1;  // the program's end of the socket pair

constexpr char kReady = 'r', kDone = 'd', kWake = 'w';
constexpr int kReapTries = 1000;
constexpr long kReapPauseNs = 1000000;
// How often the guardian looks at a program that holds the board powered, and how long a stop
// lasts before it acts.
constexpr int kStopLookMs = 10;

// Shared by the program and its guardian (a MAP_SHARED mapping made before the fork).
struct Words {
  std::atomic<uint32_t> powered{0};
  // 0, or kTakenDown with the control value the guardian wrote in the low byte.
  std::atomic<uint32_t> takenDown{0};
  // Counts the program's port accesses: a program that makes none is not moving.
  std::atomic<uint32_t> accesses{0};
  // Set at a look that found the program stopped with the board powered, till the next step.
  std::atomic<uint32_t> seenStopped{0};
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
constexpr uint32_t kTakenDown = 0x100;
Words* words = nullptr;

ssize_t ReadByte(int fd, char& c) {
  ssize_t n;
  do n = ::read(fd, &c, 1);
  while (n < 0 && errno == EINTR);
  return n;
}

void UnmapWords() {
  if (!words) return;
  ::munmap(words, sizeof(Words));
  words = nullptr;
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

// Stopped (T) or stopped by a debugger (t), from /proc/PID/stat, whose name field may hold any
// character but ends at the last ')'.
bool ProgramStopped(int statFd) {
  char buf[1024];
  ssize_t n = ::pread(statFd, buf, sizeof buf - 1, 0);
  if (n <= 0) return false;
  buf[n] = '\0';
  const char* end = std::strrchr(buf, ')');
  if (!end || end[1] != ' ') return false;
  return end[2] == 'T' || end[2] == 't';
}

uint64_t MonotonicMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

// Waits for the program's word or its end; meanwhile, while the board is powered, looks at the
// program every few milliseconds and takes the board down when it has stayed stopped, no port
// access made, from one look to one at least a look's time later (a tracer's stop at each system
// call passes). True when the work is done, false when the program has gone without saying so.
bool Watch(PortBackend& port, int fd, int statFd) {
  bool stopSeen = false;
  uint32_t stopAccesses = 0;
  uint64_t stopSinceMs = 0;
  for (;;) {
    const bool watching = statFd >= 0 && words->powered.load() != 0 && words->takenDown.load() == 0;
    if (!watching) stopSeen = false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, watching ? kStopLookMs : -1);
    if (r < 0 && errno != EINTR) {
      // Without poll, only the program's end can be waited for.
      char c = 0;
      return ReadByte(fd, c) == 1 && c == kDone;
    }
    if (r > 0) {
      char c = 0;
      ssize_t n = ReadByte(fd, c);
      if (n == 1 && c == kDone) return true;
      if (n != 1) return false;
    }
    if (!watching) continue;
    const uint32_t accesses = words->accesses.load();
    if (!ProgramStopped(statFd)) {
      stopSeen = false;
      continue;
    }
    // Still powered after the look, no access since before it: the program did not stop itself
    // with the board down (the power-up after such a stop is an access).
    if (words->powered.load() != 0 && words->accesses.load() == accesses)
      words->seenStopped.store(1);
    if (!stopSeen || accesses != stopAccesses) {
      stopSeen = true;
      stopAccesses = accesses;
      stopSinceMs = MonotonicMs();
    } else if (MonotonicMs() - stopSinceMs >= kStopLookMs) {
      // The note first: a program continued meanwhile sees it before its next access.
      words->takenDown.store(kTakenDown);
      uint8_t written = PowerDownForStop(port);
      words->takenDown.store(kTakenDown | written);
      stopSeen = false;
    }
  }
}

[[noreturn]] void RunGuardian(PortBackend& port, int fd, pid_t program) {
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
  PreparePortTraceForGuardian();
  if (!port.ReachFromGuardian()) ::_exit(1);
  // Opened now, while the program is certainly there: a later open could find its number reused.
  const std::string stat = "/proc/" + std::to_string(program) + "/stat";
  const int statFd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
  if (::send(fd, &kReady, 1, MSG_NOSIGNAL) != 1) ::_exit(1);
  if (Watch(port, fd, statFd)) ::_exit(0);
  // The program has gone without its safe end. Its trace is taken over (nothing is written
  // before the board is down).
  TakeOverPortTrace();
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
  void* shared =
      ::mmap(nullptr, sizeof(Words), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    NotePortProblem(std::string("vemko: no guardian for the port (mmap: ") + std::strerror(errno) +
                    "); the board is not powered down after a kill -9");
    return false;
  }
  words = new (shared) Words;
  words->powered.store(BoardPowered() ? 1 : 0);
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    NotePortProblem(std::string("vemko: no guardian for the port (socketpair: ") +
                    std::strerror(errno) + "); the board is not powered down after a kill -9");
    UnmapWords();
    return false;
  }
  const pid_t program = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(sv[0]);
    ::close(sv[1]);
    UnmapWords();
    NotePortProblem(std::string("vemko: no guardian for the port (fork: ") + std::strerror(err) +
                    "); the board is not powered down after a kill -9");
    return false;
  }
  if (pid == 0) {
    ::close(sv[0]);
    RunGuardian(port, sv[1], program);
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
    UnmapWords();
    return false;
  }
  guardianPid = pid;
  channel = sv[0];
  return true;
}

void DismissGuardian() {
  if (guardianPid < 0) return;
  // The guardian may be stopped with the program (a frozen group): it must not act on a word it
  // reads after this.
  words->powered.store(0);
  ::send(channel, &kDone, 1, MSG_NOSIGNAL);
  ::close(channel);
  channel = -1;
  // It ends at once; one that does not (stopped by someone) must not hold the program's end up.
  for (int i = 0; i < kReapTries; ++i) {
    pid_t r = ::waitpid(guardianPid, nullptr, WNOHANG);
    if (r == guardianPid || (r < 0 && errno != EINTR)) {
      guardianPid = -1;
      UnmapWords();
      return;
    }
    timespec pause{0, kReapPauseNs};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(guardianPid, SIGKILL);
  while (::waitpid(guardianPid, nullptr, 0) < 0 && errno == EINTR) {
  }
  guardianPid = -1;
  UnmapWords();
}

pid_t GuardianPid() {
  return guardianPid;
}

void NoteBoardPoweredForGuardian(bool powered) {
  if (!words) return;
  const uint32_t now = powered ? 1 : 0;
  if (words->powered.exchange(now) == now || !powered) return;
  // A guardian waiting without a bound wakes up to watch; one that cannot take the byte now has
  // others waiting already.
  ::send(channel, &kWake, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool GuardianTookBoardDown(uint8_t* control) {
  if (!words) return false;
  const uint32_t t = words->takenDown.load();
  if (t == 0) return false;
  if (control) *control = static_cast<uint8_t>(t & 0xFF);
  return true;
}

void NoteAccessForGuardian() {
  if (words)
    words->accesses.store(words->accesses.load(std::memory_order_relaxed) + 1,
                          std::memory_order_relaxed);
}

bool ContinueMayEndAStop() {
  return !words || words->seenStopped.load() != 0;
}

void ForgetGuardianTakeDown() {
  if (!words) return;
  words->takenDown.store(0);
  words->seenStopped.store(0);
}

}  // namespace vemko

#include "platform/signals.h"

#include <cerrno>

#include "platform/port.h"
#include "platform/presenter.h"
#include "platform/process.h"

namespace vemko {

namespace {
volatile std::sig_atomic_t pending = 0;
volatile std::sig_atomic_t stopPending = 0;
bool stopCaught = false;
bool stopsHeld = false;

extern "C" void OnStop(int) {
  stopPending = 1;
}

// The default action of SIGTSTP, now that the board is down; back here when continued.
void StopNow() {
  stopPending = 0;
  Presenter* presenter = CurrentPresenter();
  if (presenter) presenter->Suspend();
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, &old);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (presenter) presenter->Resume();
}
// The signals whose handler is ours: only those are raised again after the safe end.
bool caught[NSIG] = {};

extern "C" void OnSignal(int sig) {
  if (pending == 0) pending = sig;
}

// The signals whose default action ends the process and that the program can catch; the crash
// signals are handled apart, SIGXFSZ is ignored.
bool EndsTheProgram(int sig) {
  switch (sig) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
    case SIGUSR1:
    case SIGUSR2:
    case SIGVTALRM:
    case SIGPROF:
    case SIGXCPU:
    case SIGIO:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
      return true;
    default:
      return sig >= SIGRTMIN && sig <= SIGRTMAX;
  }
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Big enough for the handler's few calls; a stack overflow leaves the normal stack unusable.
alignas(16) char crashStack[64 * 1024];

extern "C" void OnCrash(int sig) {
  int savedErrno = errno;
  PortSafeStateNow();
  // The default action back; a fault comes again when the handler returns, a signal sent by
  // kill or abort is raised again (held until then, as the handler blocks it).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
  errno = savedErrno;
}

const struct {
  int sig;
  const char* name;
} kNames[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},   {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},     {SIGFPE, "SIGFPE"},
    {SIGKILL, "SIGKILL"},     {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"},   {SIGUSR2, "SIGUSR2"},
    {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"},   {SIGCHLD, "SIGCHLD"},
    {SIGCONT, "SIGCONT"},     {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"},   {SIGTTIN, "SIGTTIN"},
    {SIGTTOU, "SIGTTOU"},     {SIGURG, "SIGURG"},   {SIGXCPU, "SIGXCPU"},   {SIGXFSZ, "SIGXFSZ"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGWINCH, "SIGWINCH"}, {SIGIO, "SIGIO"},
    {SIGSYS, "SIGSYS"},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT"},
#endif
#ifdef SIGPWR
    {SIGPWR, "SIGPWR"},
#endif
};

}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the flag is seen
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!EndsTheProgram(sig)) continue;
    // A signal that the starter chose to ignore (nohup, a reader that goes away on purpose) stays
    // ignored; Ctrl+C, Ctrl+\ and SIGTERM always end the program safely.
    if (sig != SIGINT && sig != SIGQUIT && sig != SIGTERM) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    }
    caught[sig] = sigaction(sig, &sa, nullptr) == 0;
  }
  // Ctrl+Z waits for the board to be powered down. SA_RESTART: file and terminal calls go on,
  // sleeps and the key wait still wake.
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  struct sigaction old {};
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
    stopCaught = sigaction(SIGTSTP, &stop, nullptr) == 0;
  // A write past the file-size limit then fails with EFBIG and is reported, the old file kept.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void AddEndingSignals(sigset_t& set) {
  for (int sig = 1; sig < NSIG; ++sig)
    if (caught[sig]) sigaddset(&set, sig);
  if (stopCaught) sigaddset(&set, SIGTSTP);
}

bool StopPending() {
  return stopPending != 0;
}

void SetTerminalStopsHeld(bool held) {
  if (held == stopsHeld) return;
  stopsHeld = held;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTTIN);
  sigaddset(&set, SIGTTOU);
  sigprocmask(held ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void InstallCrashHandlers() {
  stack_t ss{};
  ss.ss_sp = crashStack;
  ss.ss_size = sizeof crashStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnCrash;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK;
  for (int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
}

int PendingSignal() {
  return pending;
}

void CheckInterrupt() {
  if (pending != 0) {
    int sig = pending;
    ExitWithSignal(sig);
  }
  if (stopPending != 0 && !BoardPowered()) StopNow();
}

bool RetryAfterSignal(int err) {
  if (err != EINTR) return false;
  CheckInterrupt();
  return true;
}

void RaiseInterrupt(int sig) {
  pending = sig;
}
void ClearInterrupt() {
  pending = 0;
}

std::string SignalName(int sig) {
  for (const auto& n : kNames)
    if (n.sig == sig) return n.name;
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
    int fromMin = sig - SIGRTMIN, toMax = SIGRTMAX - sig;
    if (fromMin == 0) return "SIGRTMIN";
    if (toMax == 0) return "SIGRTMAX";
    return fromMin <= toMax ? "SIGRTMIN+" + std::to_string(fromMin)
                            : "SIGRTMAX-" + std::to_string(toMax);
  }
  return "signal " + std::to_string(sig);
}

void ReRaiseSignal(int sig) {
  if (sig <= 0 || sig >= NSIG || !caught[sig]) return;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

}  // namespace vemko

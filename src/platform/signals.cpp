#include "platform/signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/port.h"
#include "platform/presenter.h"
#include "platform/process.h"

namespace vemko {

namespace {
const SignalCalls kSystemCalls = {::sigaction, ::sigprocmask, ::sigaltstack};
const SignalCalls* calls = &kSystemCalls;

// "cannot catch SIGHUP (sigaction: Invalid argument)".
std::string CallFailed(const char* what, int sig, const char* call) {
  std::string text = std::string("cannot ") + what;
  if (sig != 0) text.append(" ").append(SignalName(sig));
  return text.append(" (").append(call).append(": ").append(std::strerror(errno)).append(")");
}

volatile std::sig_atomic_t pending = 0;
volatile std::sig_atomic_t stopPending = 0;
volatile std::sig_atomic_t continued = 0;
bool stopCaught = false;
bool stopsHeld = false;

extern "C" void OnStop(int) {
  stopPending = 1;
}

extern "C" void OnContinue(int) {
  continued = 1;
}

// The default action of SIGTSTP, now that the board is down; back here when continued. A call
// that fails leaves the program running, with Ctrl+Z's handler as it was.
void StopNow() {
  stopPending = 0;
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  if (calls->action(SIGTSTP, &dfl, &ours) != 0) {
    NotePortProblem(
        std::string("vemko: Ctrl+Z ignored: ").append(CallFailed("stop on", SIGTSTP, "sigaction")));
    return;
  }
  Presenter* presenter = CurrentPresenter();
  if (presenter) presenter->Suspend();
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  if (calls->mask(SIG_UNBLOCK, &set, &old) == 0) {
    raise(SIGTSTP);
    // Putting back the mask just read cannot fail (a valid how and set).
    calls->mask(SIG_SETMASK, &old, nullptr);
  } else {
    NotePortProblem(std::string("vemko: Ctrl+Z ignored: ")
                        .append(CallFailed("unblock", SIGTSTP, "sigprocmask")));
  }
  if (calls->action(SIGTSTP, &ours, nullptr) != 0) stopCaught = false;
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

volatile std::sig_atomic_t crashing = 0;

// A fault the kernel sent for the instruction that made it, not one sent by kill or raise.
bool KernelFault(int sig, const siginfo_t* info) {
  bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
  return fault && info && info->si_code > 0;
}

extern "C" void OnCrash(int sig, siginfo_t* info, void*) {
  int savedErrno = errno;
  // Once only: a safe state that itself faults must not be tried again and again.
  if (!crashing) {
    crashing = 1;
    PortSafeStateNow();
  }
  // The default action back. A fault returns and comes again where it was made, so that the core
  // file shows its real address; a signal sent by kill or abort is raised again (held until the
  // handler returns, as the handler blocks it).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // It cannot fail for a signal that was caught; were it to, the crash would come back here
  // for ever: the board is safe, so the process ends.
  if (::sigaction(sig, &dfl, nullptr) != 0) ::_exit(128 + sig);
  if (!KernelFault(sig, info)) raise(sig);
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

void SetSignalCalls(const SignalCalls* c) {
  calls = c ? c : &kSystemCalls;
}

bool InstallSignalHandlers(Error* err) {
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
      if (calls->action(sig, nullptr, &old) != 0) {
        return FailWith(err, "vemko: " + CallFailed("read the action of", sig, "sigaction"));
      }
      if (old.sa_handler == SIG_IGN) continue;
    }
    if (calls->action(sig, &sa, nullptr) != 0) {
      return FailWith(err, "vemko: " + CallFailed("catch", sig, "sigaction"));
    }
    caught[sig] = true;
  }
  // Ctrl+Z waits for the board to be powered down. SA_RESTART: file and terminal calls go on,
  // sleeps and the key wait still wake.
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  struct sigaction old {};
  if (calls->action(SIGTSTP, nullptr, &old) != 0 ||
      (old.sa_handler != SIG_IGN && calls->action(SIGTSTP, &stop, nullptr) != 0)) {
    return FailWith(err, "vemko: " + CallFailed("catch", SIGTSTP, "sigaction"));
  }
  stopCaught = old.sa_handler != SIG_IGN;
  // A stop the program could not see coming (SIGSTOP, a debugger) is seen when it goes on.
  struct sigaction cont {};
  cont.sa_handler = OnContinue;
  sigemptyset(&cont.sa_mask);
  cont.sa_flags = SA_RESTART;
  if (calls->action(SIGCONT, &cont, nullptr) != 0) {
    return FailWith(err, "vemko: " + CallFailed("catch", SIGCONT, "sigaction"));
  }
  // A write past the file-size limit then fails with EFBIG and is reported, the old file kept.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (calls->action(SIGXFSZ, &ignore, nullptr) != 0) {
    return FailWith(err, "vemko: " + CallFailed("ignore", SIGXFSZ, "sigaction"));
  }
  return true;
}

void AddEndingSignals(sigset_t& set) {
  for (int sig = 1; sig < NSIG; ++sig)
    if (caught[sig]) sigaddset(&set, sig);
  if (stopCaught) sigaddset(&set, SIGTSTP);
}

void AddAsynchronousSignals(sigset_t& set) {
  for (int sig = 1; sig < NSIG; ++sig) {
    bool crash = false;
    for (int c : kCrashSignals) crash = crash || c == sig;
    if (!crash) sigaddset(&set, sig);
  }
}

bool StopPending() {
  return stopPending != 0;
}

bool TakeContinue() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

void RaiseContinue() {
  continued = 1;
}

void SetTerminalStopsHeld(bool held) {
  if (held == stopsHeld) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTTIN);
  sigaddset(&set, SIGTTOU);
  if (calls->mask(held ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr) != 0) {
    NotePortProblem(
        std::string("vemko: warning: ")
            .append(CallFailed(held ? "hold SIGTTIN and" : "let go of SIGTTIN and", SIGTTOU,
                               "sigprocmask"))
            .append(", so output from the background may stop the program with the board powered"));
    return;
  }
  stopsHeld = held;
}

bool InstallCrashHandlers(Error* err) {
  stack_t ss{};
  ss.ss_sp = crashStack;
  ss.ss_size = sizeof crashStack;
  if (calls->altStack(&ss, nullptr) != 0) {
    return FailWith(err,
                    "vemko: " + CallFailed("give the crash handler its stack", 0, "sigaltstack"));
  }
  struct sigaction sa {};
  sa.sa_sigaction = OnCrash;
  // While it runs, another crash waits: the handler is never entered twice at once.
  sigemptyset(&sa.sa_mask);
  for (int sig : kCrashSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_ONSTACK | SA_SIGINFO;
  for (int sig : kCrashSignals) {
    if (calls->action(sig, &sa, nullptr) != 0) {
      return FailWith(err, "vemko: " + CallFailed("catch", sig, "sigaction"));
    }
  }
  return true;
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
  if (calls->action(sig, &dfl, nullptr) != 0) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  if (calls->mask(SIG_UNBLOCK, &set, nullptr) != 0) return;
  raise(sig);
}

}  // namespace vemko

#include "platform/signals.h"

#include "platform/process.h"

namespace vemko {

namespace {
volatile std::sig_atomic_t pending = 0;

extern "C" void OnSignal(int sig) {
  if (pending == 0) pending = sig;
}
}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the flag is seen
  // Ctrl+\ would otherwise dump core with 12 V on the chip.
  for (int sig : {SIGINT, SIGTERM, SIGQUIT}) sigaction(sig, &sa, nullptr);
  // A hang-up or a closed output pipe that the starter chose to ignore (nohup, a reader that
  // goes away on purpose) stays ignored; otherwise it ends the program safely, where the default
  // action would kill it with the board under power.
  for (int sig : {SIGHUP, SIGPIPE}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

int PendingSignal() {
  return pending;
}

void CheckInterrupt() {
  if (pending != 0) {
    int sig = pending;
    ExitWithSignal(sig);
  }
}

void RaiseInterrupt(int sig) {
  pending = sig;
}
void ClearInterrupt() {
  pending = 0;
}

}  // namespace vemko

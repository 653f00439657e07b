/*
 * Switches the process to SCHED_FIFO with its memory locked and back again, through a replaceable
 * table of calls. EnterRealTime tries both, records which succeeded and notes a failure of either;
 * LeaveRealTime undoes just those that succeeded.
 */
#include "platform/realtime.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/port.h"

namespace vemko {

namespace {

// Above ordinary real-time helpers, well below the kernel's own threads (50 and up).
constexpr int kFifoPriority = 20;

int SystemFifo(bool on) {
  sched_param p{};
  if (!on) return ::sched_setscheduler(0, SCHED_OTHER, &p);
  // A user given RLIMIT_RTPRIO may ask only up to it.
  int prio = kFifoPriority;
  rlimit lim{};
  // A limit of 10 lowers the request to 10. A limit of 0 leaves it at 20, which then needs
  // CAP_SYS_NICE to be granted.
  if (::geteuid() != 0 && ::getrlimit(RLIMIT_RTPRIO, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
      lim.rlim_cur > 0 && lim.rlim_cur < static_cast<rlim_t>(prio))
    prio = static_cast<int>(lim.rlim_cur);
  p.sched_priority = prio;
  // A process forked meanwhile (the guardian) starts with normal scheduling.
  return ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &p);
}

int SystemLockMemory(bool on) {
  // MCL_CURRENT covers the pages mapped at this moment; memory mapped afterwards is not locked.
  return on ? ::mlockall(MCL_CURRENT) : ::munlockall();
}

const RealTimeCalls kSystemCalls = {SystemFifo, SystemLockMemory};
const RealTimeCalls* calls = &kSystemCalls;
bool fifoOn = false, lockedOn = false, entered = false, said = false;

}  // namespace

void SetRealTimeCalls(const RealTimeCalls* c) {
  calls = c ? c : &kSystemCalls;
}

void EnterRealTime() {
  if (entered) return;
  // Set even when both calls fail, so that a repeated entry does not try again before
  // LeaveRealTime.
  entered = true;
  std::string failed;
  if (calls->fifo(true) == 0)
    fifoOn = true;
  else
    failed = std::string("real-time scheduling (") + std::strerror(errno) + ")";
  if (calls->lockMemory(true) == 0)
    lockedOn = true;
  else
    failed +=
        std::string(failed.empty() ? "" : " and ") + "locked memory (" + std::strerror(errno) + ")";
  if (failed.empty() || said) return;
  // Outlives LeaveRealTime, so that later entries that fail stay quiet.
  said = true;
  NotePortProblem("vemko: chip operations run without " + failed +
                  ", so the system may stretch a programming pulse; run as root, with "
                  "CAP_SYS_NICE and CAP_IPC_LOCK, or with an RLIMIT_RTPRIO (ulimit -r)");
}

void LeaveRealTime() {
  if (!entered) return;
  entered = false;
  if (lockedOn) calls->lockMemory(false);
  if (fifoOn) calls->fifo(false);
  lockedOn = fifoOn = false;
}

bool InRealTime() {
  // False when only the memory lock succeeded.
  return fifoOn;
}

void ResetRealTimeNotice() {
  said = false;
}

}  // namespace vemko

// Real-time scheduling while the board is powered on a real port. A code byte's PROG pulse is two
// register writes a microsecond or so apart; a process preempted between them stretches it to
// milliseconds, past the chip's limit. With SCHED_FIFO and the program's memory locked, nothing
// but an interrupt comes between them. Where that is not permitted the program says so once and
// goes on.
#pragma once

namespace vemko {

// The calls made, so that tests need not change their own scheduling. Each returns 0, or -1 with
// errno set.
struct RealTimeCalls {
  int (*fifo)(bool on);        // SCHED_FIFO at a modest priority, or back to SCHED_OTHER
  int (*lockMemory)(bool on);  // mlockall(MCL_CURRENT) or munlockall
};
void SetRealTimeCalls(const RealTimeCalls* calls);  // nullptr: the system's

// Idempotent both; entering notes a port problem the first time it cannot be done.
void EnterRealTime();
void LeaveRealTime();
bool InRealTime();

// Forgets that the problem was said (tests).
void ResetRealTimeNotice();

}  // namespace vemko

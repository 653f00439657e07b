#include "platform/clock.h"

#include <linux/sched.h>
#include <linux/sched/types.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/presenter.h"
#include "platform/signals.h"

namespace vemko {

namespace {
RealClock realClock;
Clock* current = &realClock;

// Real waits sleep in short steps so that a signal ends them within a few milliseconds.
constexpr uint64_t kSleepStepUs = 2000;
// Back-to-back readings of the time of day (the erase wait polls it) sleep this long between
// them instead of spinning.
constexpr uint64_t kPollGapUs = 200;
// The scheduler's shortest slice.
constexpr uint64_t kShortSliceNs = 100000;

void SleepUs(uint64_t us) {
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
  while (nanosleep(&ts, &ts) != 0) {
    CheckInterrupt();
  }
}

void SleepUntilUs(uint64_t us) {
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
  // An interruption returns to the caller's loop, which acts on the signal.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}
}  // namespace

uint64_t RealClock::NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void RealClock::BeginShortWaits() {
  if (shortWaits_) return;
  shortWaits_ = true;
  // The kernel may otherwise let a sleep run 50 us past its end to gather wake-ups.
  savedSlackNs_ = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // On a busy machine a woken process may wait its turn for a millisecond or more. A short
  // time slice (Linux 6.12 and later; older kernels ignore it) lets it run at once for the short
  // bursts it needs, without a larger share of the processor. Nice value and policy stay.
  sched_attr attr{};
  sliceSet_ = false;
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 ||
      attr.sched_policy != SCHED_NORMAL)
    return;
  savedSliceNs_ = attr.sched_runtime;
  attr.size = sizeof attr;
  attr.sched_runtime = kShortSliceNs;
  sliceSet_ = syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

void RealClock::EndShortWaits() {
  // Longer stretches of work (a verify, drawing the screen) run in the usual slices again.
  if (!shortWaits_) return;
  shortWaits_ = false;
  if (savedSlackNs_ > 0)
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(savedSlackNs_), 0UL, 0UL, 0UL);
  sched_attr attr{};
  if (!sliceSet_ || syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 ||
      attr.sched_policy != SCHED_NORMAL)
    return;
  attr.size = sizeof attr;
  attr.sched_runtime = savedSliceNs_;
  syscall(SYS_sched_setattr, 0, &attr, 0);
}

void RealClock::WaitUs(uint64_t us) {
  uint64_t end = NowUs() + us;
  for (;;) {
    CheckInterrupt();
    uint64_t now = NowUs();
    if (now >= end) return;
    SleepUntilUs(end - now < kSleepStepUs ? end : now + kSleepStepUs);
  }
}

TimeOfDay RealClock::Now() {
  uint64_t mono = NowUs();
  if (mono - lastTimeOfDayUs_ < kPollGapUs) SleepUs(kPollGapUs);
  lastTimeOfDayUs_ = NowUs();
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec,
                   static_cast<int>(ts.tv_nsec / 10000000)};
}

void VirtualClock::WaitUs(uint64_t us) {
  CheckInterrupt();
  nowUs_ += us;
}

TimeOfDay VirtualClock::Now() {
  // A reading costs bus time like a port access, so that polling loops advance.
  ++nowUs_;
  uint64_t t = (dayStartUs_ + nowUs_) % (24ull * 3600 * 1000000);
  uint64_t hundredthsTotal = t / 10000;
  return TimeOfDay{
      static_cast<int>(hundredthsTotal / 360000), static_cast<int>(hundredthsTotal / 6000 % 60),
      static_cast<int>(hundredthsTotal / 100 % 60), static_cast<int>(hundredthsTotal % 100)};
}

Clock& TheClock() {
  return *current;
}
void SetClock(Clock* clock) {
  current = clock ? clock : &realClock;
}

uint64_t MonotonicUs() {
  return current->NowUs();
}

namespace {
uint64_t personWaitUs = 0;
}  // namespace

uint64_t PersonWaitUs() {
  return personWaitUs;
}

PersonWait::PersonWait() : sinceUs_(TheClock().NowUs()) {}

PersonWait::~PersonWait() {
  // A clock a test put back in between is no time waited.
  const uint64_t now = TheClock().NowUs();
  if (now > sinceUs_) personWaitUs += now - sinceUs_;
}

void DelayMs(unsigned ms) {
  // The lock pulse waits here with 12 V on: a stalled terminal must not lengthen it.
  PresentScreenUnlessStalled();
  current->WaitUs(static_cast<uint64_t>(ms) * 1000u);
}

void GetTimeOfDay(int& hours, int& minutes, int& seconds, int& hundredths) {
  CheckInterrupt();
  TimeOfDay t = current->Now();
  hours = t.hours;
  minutes = t.minutes;
  seconds = t.seconds;
  hundredths = t.hundredths;
}

}  // namespace vemko

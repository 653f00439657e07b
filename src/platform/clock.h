// Time: a monotonic clock, sleeping waits and the time of day. The real clock is the system's;
// the virtual clock advances only by the waits asked and by bus time, so tests run instantly.
#pragma once
#include <cstdint>

namespace vemko {

struct TimeOfDay {
  int hours, minutes, seconds, hundredths;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowUs() = 0;
  // Sleeps (never spins) for us; a pending signal ends the program from inside the wait, at the
  // latest a few milliseconds after it arrived.
  virtual void WaitUs(uint64_t us) = 0;
  // Around a run of short sleeps that must end on time, such as the ready waits of the programmed
  // bytes: the system is asked to wake them promptly, and afterwards to schedule as before.
  virtual void BeginShortWaits() {}
  virtual void EndShortWaits() {}
  // One access of the printer port: a microsecond of bus time on a real PC.
  virtual void OnBusAccess() = 0;
  virtual TimeOfDay Now() = 0;
};

class RealClock : public Clock {
 public:
  uint64_t NowUs() override;
  void WaitUs(uint64_t us) override;
  void BeginShortWaits() override;
  void EndShortWaits() override;
  void OnBusAccess() override {}
  TimeOfDay Now() override;

 private:
  uint64_t lastTimeOfDayUs_ = 0;
  bool shortWaits_ = false, sliceSet_ = false;
  int savedSlackNs_ = 0;
  uint64_t savedSliceNs_ = 0;
};

class VirtualClock : public Clock {
 public:
  // dayStartUs: the time of day at virtual time 0, in microseconds after midnight.
  explicit VirtualClock(uint64_t dayStartUs = 0) : dayStartUs_(dayStartUs) {}
  uint64_t NowUs() override { return nowUs_; }
  void WaitUs(uint64_t us) override;
  void OnBusAccess() override { ++nowUs_; }
  TimeOfDay Now() override;
  void Advance(uint64_t us) { nowUs_ += us; }

 private:
  uint64_t nowUs_ = 0;
  uint64_t dayStartUs_;
};

// The clock in use; a RealClock unless a test installs another.
Clock& TheClock();
void SetClock(Clock* clock);  // nullptr: back to the real clock

uint64_t MonotonicUs();

// The time spent waiting for a person (a key, a line of input) on TheClock() since the start, so
// that a chip's work time can leave it out. A PersonWait counts its own life.
uint64_t PersonWaitUs();
class PersonWait {
 public:
  PersonWait();
  ~PersonWait();
  PersonWait(const PersonWait&) = delete;
  PersonWait& operator=(const PersonWait&) = delete;

 private:
  uint64_t sinceUs_;
};

// Part of the console services: a wait that shows the screen first, and the time of day.
void DelayMs(unsigned ms);
void GetTimeOfDay(int& hours, int& minutes, int& seconds, int& hundredths);

}  // namespace vemko

#include "ops/program.h"

#include <string>

#include "link/pattern.h"
#include "link/sequences.h"
#include "ops/port_failure.h"
#include "ops/progress.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port.h"
#include "platform/port_trace.h"
#include "state/state.h"
#include "ui/message_box.h"

namespace vemko {

namespace {

// Five times the chip's longest byte write cycle (2 ms): a chip that has not reported ready by
// then never will (no board, no chip, a damaged chip).
constexpr uint64_t kReadyBoundUs = 10000;
constexpr uint64_t kLongestCycleUs = 2000;
// The polled end of each sleeping wait: at least this much, plus twice how late the sleeps of
// this run have woken on average, up to the longest.
constexpr uint64_t kLeastPollUs = 20;
constexpr uint64_t kLongestPollUs = 200;

// How the ready wait paces itself, learnt over the bytes of one programming run: the chip's
// write cycle (0 until the first byte has shown it) and how late sleeps wake on this machine.
struct ReadyPace {
  uint64_t cycleUs = 0;
  uint64_t lateUs = 0;  // a running average, in sixteenths of a microsecond
};

uint64_t PollSpanUs(const ReadyPace& pace) {
  uint64_t span = kLeastPollUs + pace.lateUs / 8;
  return span < kLongestPollUs ? span : kLongestPollUs;
}

// The chip needs its write cycle whatever the processor does meanwhile, so the wait sleeps
// through most of the cycle the chip has needed for its recent bytes and polls the ready line
// only for the rest: the end of the cycle is still seen within microseconds, and the processor
// is left alone for the rest.
bool WaitReady(uint16_t base, ReadyPace& pace) {
  PortSequence named("WaitReady");
  const uint64_t start = TheClock().NowUs();
  const uint64_t poll = PollSpanUs(pace);
  bool slept = false;
  if (pace.cycleUs > poll) {
    const uint64_t wake = start + pace.cycleUs - poll;
    TheClock().WaitUs(pace.cycleUs - poll);
    const uint64_t woke = TheClock().NowUs();
    const uint64_t late = woke > wake ? woke - wake : 0;
    // One long preemption must not make every later byte poll for long.
    const uint64_t sample = late < kLongestPollUs ? late : kLongestPollUs;
    pace.lateUs = pace.lateUs - pace.lateUs / 8 + sample * 2;
    slept = true;
  }
  bool sawBusy = false;
  uint64_t lastBusyUs = 0;
  for (;;) {
    // The time is taken before the read, so that the line is always read once more after the
    // bound has run out, however long the process was kept from running in between.
    const uint64_t now = TheClock().NowUs();
    if (PortRead(static_cast<uint16_t>(base + 1)) & 0x20) {
      if (sawBusy) {
        // The cycle ended after the last busy reading: a lower bound, whatever kept the process
        // from running between that reading and this one.
        const uint64_t seen = lastBusyUs - start;
        pace.cycleUs = seen < kLongestCycleUs ? seen : kLongestCycleUs;
      } else if (slept) {
        // Ready on waking: the chip has become quicker, or the sleep ran long; sleep less.
        pace.cycleUs -= pace.cycleUs / 4;
      }
      return true;
    }
    if (now - start >= kReadyBoundUs) return false;
    sawBusy = true;
    lastBusyUs = now;
  }
}

// Scheduling cannot keep interrupts out: a pulse stretched past the chip's limit on a real port
// is said, so that the user verifies and repeats. (The simulated board judges its own pulses.)
void SayStretchedPulse() {
  PortBackend* port = CurrentPort();
  uint64_t widest = WidestProgPulseUs();
  if (!port || !port->RealPort() || widest <= kProgPulseLimitUs) return;
  NotePortProblem("vemko: a programming pulse lasted " + std::to_string(widest) +
                  " microseconds, over the chip's limit of " + std::to_string(kProgPulseLimitUs) +
                  " (the system held the program up between two port writes); verify the chip "
                  "and program it again if it fails");
}

}  // namespace

void ProgramMcu() {
  PortSequence named("ProgramMcu");
  const uint16_t base = State.PortBase;
  ResetWidestProgPulse();
  PowerUp(base);
  EnterWriteMode(base);
  // The batch label continues the line where the cursor stands.
  WriteLabel("Programming                   ", "Programming MCU ", false);
  // The status line shows this stage at once, not the last one's bar while the first byte waits.
  if (State.Interactive) ShowByteProgress(0, 3);

  bool responding = true;
  ReadyPace pace;
  for (int i = 0; i < State.McuSize; ++i) {
    const uint8_t value = State.Image[static_cast<size_t>(i)];
    // Programming can only clear bits, so an FF byte changes nothing, whatever the chip holds:
    // passing it by saves its whole write cycle.
    if (value != 0xFF || !State.SkipFfBytes) {
      ShiftOutByte(base, value);
      // VPP stays at 12 V from the first programmed byte to the PowerOff below.
      StepControl(base, "xxxxxx11");
      PulseProg(base);
      if (!WaitReady(base, pace)) {
        responding = false;
        break;
      }
    }
    if (!PortConnected()) break;
    NextAddress(base);
    ShowByteProgress(i, 3);
  }
  PowerOff(base);
  SayStretchedPulse();
  if (PortFailed()) return;

  if (!responding) {
    State.ErrorFlag = 1;
    if (!State.Interactive) {
      NewLine();
      WriteText("! MCU not responding !");
      NewLine();
    } else if (State.ShowMessages) {
      MessageBox("! MCU not responding !");
    }
    return;
  }
  if (State.Interactive && State.ShowMessages) MessageBox("Programming finished");
}

}  // namespace vemko

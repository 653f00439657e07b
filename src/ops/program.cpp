#include "ops/program.h"

#include <algorithm>
#include <string>

#include "image/checksum.h"
#include "link/pattern.h"
#include "link/sequences.h"
#include "ops/port_failure.h"
#include "ops/progress.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port.h"
#include "platform/port_trace.h"
#include "platform/presenter.h"
#include "state/state.h"
#include "ui/message_box.h"

namespace vemko {

namespace {

// Five times the chip's longest byte write cycle (2 ms): a chip that has not reported ready by
// then never will (no board, no chip, a damaged chip).
constexpr uint64_t kReadyBoundUs = 10000;
constexpr uint64_t kLongestCycleUs = 2000;

// How the ready wait paces itself, learnt over the bytes of one programming run: the chip's
// write cycle (0 until the first byte has shown it), and how long before its expected end the
// wait wakes to poll the line. A sleep can wake late (the machine is busy elsewhere); waking after
// the chip is ready costs the run time, polling costs the processor. So the lead grows by a step
// whenever a sleep woke too late and shrinks by a small part of a step whenever it did not, which
// settles where about one byte in kMissOneIn wakes too late.
constexpr uint64_t kLeastLeadUs = 20;
constexpr uint64_t kLongestLeadUs = 300;
constexpr uint64_t kLeadUnit = 256;  // the lead is kept in 1/256 microseconds
constexpr uint64_t kLeadStep = 8 * kLeadUnit;
constexpr uint64_t kMissOneIn = 300;

struct ReadyPace {
  uint64_t cycleUs = 0;
  uint64_t lead = kLeastLeadUs * kLeadUnit;
};

// The chip needs its write cycle whatever the processor does meanwhile, so the wait sleeps
// through most of the cycle the chip has needed for its recent bytes and polls the ready line
// only for the rest: the end of the cycle is still seen within microseconds, and the processor
// is left alone for the rest.
bool WaitReady(uint16_t base, ReadyPace& pace) {
  PortSequence named("WaitReady");
  const uint64_t start = TheClock().NowUs();
  // A refresh of the screen that is due is drawn while the chip writes, not between two bytes,
  // where it would hold the chip up.
  PresentScreenIfDue();
  const uint64_t leadUs = pace.lead / kLeadUnit;
  bool slept = false, wokeLate = false;
  if (pace.cycleUs > leadUs) {
    const uint64_t wake = start + pace.cycleUs - leadUs;
    const uint64_t now = TheClock().NowUs();
    if (now < wake) {
      TheClock().WaitUs(wake - now);
      slept = true;
      wokeLate = TheClock().NowUs() >= start + pace.cycleUs;
    }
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
      } else if (wokeLate) {
        pace.lead = std::min(pace.lead + kLeadStep, kLongestLeadUs * kLeadUnit);
      } else if (slept) {
        // Ready before its time: the chip has become quicker.
        pace.cycleUs -= pace.cycleUs / 4;
      }
      if (sawBusy || !wokeLate)
        pace.lead = std::max(pace.lead - kLeadStep / (kMissOneIn - 1), kLeastLeadUs * kLeadUnit);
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
  ForgetChipChecksums();
  PowerUp(base);
  EnterWriteMode(base);
  // The batch label continues the line where the cursor stands.
  WriteLabel("Programming                   ", "Programming MCU ", false);
  // The status line shows this stage at once, not the last one's bar while the first byte waits.
  if (State.Interactive) ShowByteProgress(0, 3);

  bool responding = true;
  ReadyPace pace;
  TheClock().BeginShortWaits();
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
  TheClock().EndShortWaits();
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

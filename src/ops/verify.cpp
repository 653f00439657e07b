#include "ops/verify.h"

#include <cstdio>

#include "image/checksum.h"
#include "image/hex_view.h"
#include "link/sequences.h"
#include "ops/compare.h"
#include "ops/differences.h"
#include "ops/port_failure.h"
#include "ops/progress.h"
#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/port_trace.h"
#include "state/chip_record.h"
#include "state/state.h"
#include "ui/message_box.h"
#include "ui/stderr_lines.h"

namespace vemko {

namespace {

// The chip past the first difference, read on from where the counter stands, so that every
// difference is known, not only the first.
ChipDifferences ReadTheRest(const Difference& first) {
  const uint16_t base = State.PortBase;
  ChipDifferences all;
  all.Add(first.address, State.Image[static_cast<size_t>(first.address)], first.chipByte);
  for (int a = first.address + 1; a < State.McuSize && PortConnected(); ++a) {
    const uint8_t chip = ShiftInByte(base);
    if (chip != State.Image[static_cast<size_t>(a)])
      all.Add(a, State.Image[static_cast<size_t>(a)], chip);
    NextAddress(base);
  }
  return all;
}

}  // namespace

void VerifyMcu() {
  PortSequence named("VerifyMcu");
  const uint16_t base = State.PortBase;
  // The RST edge of EnterReadMode starts the address counter at 0.
  EnterReadMode(base);
  WriteLabel("Verifying...                            ", "Verify contents ", true);

  Difference d = FirstDifference([](int a) { return State.Image[static_cast<size_t>(a)]; }, 3);
  ChipDifferences all;
  if (d.found && PortConnected()) all = ReadTheRest(d);
  PowerUp(base);
  State.DifferingBytes.clear();
  if (PortFailed()) return;
  State.DifferingBytes = all.addresses;

  if (d.found) {
    const size_t at = static_cast<size_t>(d.address);
    NoteVerifyDifference(static_cast<unsigned>(d.address), State.Image[at], d.chipByte,
                         static_cast<unsigned>(all.addresses.size()));
    if (State.Interactive) {
      // The marks show behind the box, and stay while the user scrolls.
      SetWholeScreenWindow();
      DrawMainHexView(State.ViewOffset);
      if (State.ShowMessages) MessageBox("!  Verify error  !");
    } else {
      WriteText(" Verify error !!! ");
      NewLine();
      // The console line says only that the chip differs; a script's user also wants where.
      char line[80];
      std::snprintf(line, sizeof line,
                    "vemko: verify: first difference at 0x%04X: image %02X, chip %02X",
                    static_cast<unsigned>(d.address), State.Image[static_cast<size_t>(d.address)],
                    d.chipByte);
      PrintErrorLine(line);
      Report("verify", DifferenceSummary(all));
      Report("verify", BitReading(all, State.McuSize));
    }
    State.ErrorFlag = 1;
  } else {
    if (State.ShowMessages) MessageBox("Contents MATCH");
    NoteChipChecksums();
  }
}

}  // namespace vemko

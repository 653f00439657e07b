/*
 * Drives the board's output lines one after another, a second high and a second low, then prints
 * the two status lines as they change. RunSelfTest binds the port from the settings and zeroes
 * control and data before the walk. StepControl takes over for the RST/VPP levels and returns to
 * 00 after each. Say flushes its text, so a line is named before it goes high.
 */
#include "shell/self_test.h"

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/input_line.h"
#include "platform/port.h"
#include "platform/port_trace.h"
#include "platform/process.h"
#include "shell/port_setup.h"
#include "shell/startup.h"
#include "state/settings.h"
#include "state/state.h"

namespace vemko {

namespace {

// Long enough to read a meter or see an LED.
constexpr unsigned kStepMs = 1000;
constexpr unsigned kStatusWatchMs = 5000;
constexpr unsigned kStatusPollMs = 10;

// The data register's lines as the board wires them, bit 0 first.
constexpr const char* kDataLines[8] = {
    "P3.5 and P3.7 mode pins",
    "P3.2/PROG",
    "XTAL1 (address counter clock)",
    "serial data into the output shift register",
    "P3.3 mode pin",
    "P3.4 mode pin",
    "load/latch of both shift registers",
    "shift clock of both shift registers",
};

void Say(const std::string& text) {
  WriteText(text);
  NewLine();
  FlushStreamConsole();
}

void Data(uint16_t base, uint8_t v) {
  PortWrite(base, v);
}
void Control(uint16_t base, uint8_t bits) {
  uint16_t reg = static_cast<uint16_t>(base + 2);
  // Reads the register back so that its upper six bits stay as they are: 0x0C with bits 2 becomes
  // 0x0E. bits is ORed in unmasked, so callers must keep it within 0 to 3.
  PortWrite(reg, static_cast<uint8_t>((PortRead(reg) & ~0x03) | bits));
}

void StepControl(uint16_t base, uint8_t bits, const char* what) {
  Say(std::string("control ") + ((bits & 2) ? '1' : '0') + ((bits & 1) ? '1' : '0') + ": " + what);
  Control(base, bits);
  DelayMs(kStepMs);
  // Each level falls back to 00 before the next step, which also holds 12 V to about a second.
  Control(base, 0);
  Say("control 00: RST/VPP low");
  DelayMs(kStepMs);
}

std::string StatusText(uint8_t status) {
  return std::string("status bit 5 RDY/BSY ") + ((status & 0x20) ? '1' : '0') +
         ", status bit 7 input shift register output " + ((status & 0x80) ? '1' : '0');
}

}  // namespace

void RunSelfTest(bool withVpp) {
  PortSequence named("SelfTest");
  State.Interactive = 0;
  LoadSettings();
  BindPort(State.PortBase);
  const uint16_t base = State.PortBase;
  if (!PortConnected()) {
    ReportPortProblemOnStderr();
    ExitProgram(1);
  }
  Say("Wiring self-test of the board on " + PortDescription() + " at " + HexAddress(base));
  Say("No chip may be in the socket: every line of the board is driven in turn.");
  Say("Each line goes high for a second, then low.");
  // Control goes first, so RST/VPP is already low when the data lines change.
  Control(base, 0);
  Data(base, 0);
  for (int bit = 0; bit < 8; ++bit) {
    std::string name = "data bit " + std::to_string(bit) + ": " + kDataLines[bit];
    Say(name + " high");
    Data(base, static_cast<uint8_t>(1u << bit));
    DelayMs(kStepMs);
    Say(name + " low");
    Data(base, 0);
    DelayMs(kStepMs);
  }
  StepControl(base, 1, "RST/VPP low (control bit 0 alone)");
  StepControl(base, 2, "RST/VPP at logic high");
  if (withVpp) {
    WriteText("control 11 puts 12 V on RST/VPP. Is the socket empty? (y/n) ");
    FlushStreamConsole();
    std::string answer;
    ReadInputLine(answer);  // the end of input: no yes
    NewLine();
    // Only a bare y or Y counts; "yes" leaves 12 V off.
    if (answer == "y" || answer == "Y")
      StepControl(base, 3, "RST/VPP at 12 V");
    else
      Say("12 V not switched on.");
  }
  Say("The status lines, for " + std::to_string(kStatusWatchMs / 1000) + " seconds:");
  uint8_t last = 0;
  bool first = true;
  // t adds up the pauses, not real time: 5000 / 10 gives 500 polls, and a pulse falling between
  // two of them goes unseen.
  for (unsigned t = 0; t < kStatusWatchMs; t += kStatusPollMs) {
    uint8_t s = static_cast<uint8_t>(PortRead(static_cast<uint16_t>(base + 1)));
    // The XOR leaves the changed bits and 0xA0 keeps 7 and 5: 0x20 to 0x28 prints nothing, 0x20 to
    // 0xA0 prints. first makes sure the starting state is shown.
    if (first || ((s ^ last) & 0xA0)) Say(StatusText(s));
    first = false;
    last = s;
    DelayMs(kStatusPollMs);
  }
  Control(base, 0);
  Say("Self-test done; the board is powered down.");
  ExitProgram(0);
}

}  // namespace vemko

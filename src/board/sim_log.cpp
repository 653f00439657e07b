/*
 * Turns the state of a simulated board into text: two fixed blocks of settings and counters, then
 * one line for each violation kept in the summary, with the words for kind and mode coming from
 * the two name functions. The board is only read, so a log can be taken at any point of a run.
 */
#include "board/sim_log.h"

#include <cstdio>

namespace vemko {

const char* SimViolationName(SimViolationKind k) {
  switch (k) {
    case SimViolationKind::PulseWithoutVpp:
      return "PulseWithoutVpp";
    case SimViolationKind::PulseWhileBusy:
      return "PulseWhileBusy";
    case SimViolationKind::LinesChangedDuringPulse:
      return "LinesChangedDuringPulse";
    case SimViolationKind::VppLeftOn:
      return "VppLeftOn";
    // Every kind without a case of its own ends here, so a kind added to the enumeration would be
    // logged as ProgPulseTooLong until it gets one.
    default:
      return "ProgPulseTooLong";
  }
}

const char* SimModeName(SimMode m) {
  // The mode's number is the index, so the names must stand in the enumeration's order and the
  // mode must be below kSimModes.
  static const char* const kNames[kSimModes] = {
      "ReadCode", "ReadSignature", "WriteCode", "LockBit1", "LockBit2", "Erase", "Other"};
  return kNames[static_cast<int>(m)];
}

std::string FormatSimLog(const SimBoard& board) {
  const SimSummary& log = board.Summary();
  char buf[200];
  // The two control bits are printed as digits, high bit first, so a register value of 2 reads
  // "10". The division drops the rest: 1999 microseconds give 1.
  std::snprintf(buf, sizeof buf,
                "vemko simulated board log 1\ncontrol %d%d\nvpp %s\nvpp-switched-on %u\n"
                "vpp-longest-ms %llu\n",
                (board.ControlRegister() >> 1) & 1, board.ControlRegister() & 1,
                board.VppOn() ? "on" : "off", log.vppOnCount,
                static_cast<unsigned long long>(board.VppLongestUs() / 1000));
  std::string s = buf;
  auto ops = [&log](SimOpKind k) { return log.ops[static_cast<int>(k)]; };
  std::snprintf(buf, sizeof buf,
                "program %u erase %u lock1 %u lock2 %u\nprog-pulse-max-us %llu\ntaken-down %u\n"
                "violations %u\n",
                ops(SimOpKind::Program), ops(SimOpKind::Erase), ops(SimOpKind::LockBit1),
                ops(SimOpKind::LockBit2), static_cast<unsigned long long>(log.progPulseMaxUs),
                log.takenDown, log.violationCount);
  s += buf;
  // The count may run past the kept entries, so the loop stops at whichever is smaller.
  uint32_t listed =
      log.violationCount < kSimListedViolations ? log.violationCount : kSimListedViolations;
  for (uint32_t i = 0; i < listed; ++i) {
    const SimViolation& v = log.listed[i];
    std::snprintf(buf, sizeof buf, "violation %s mode %s address %04X at %llu\n",
                  SimViolationName(v.kind), SimModeName(v.mode), v.address,
                  static_cast<unsigned long long>(v.atUs));
    s += buf;
  }
  return s;
}

}  // namespace vemko

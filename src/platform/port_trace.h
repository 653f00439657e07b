// The port trace (--trace=FILE): every port access of the run, one line each, as a logic analyser
// would show it:
//
//   # vemko port trace 1: microseconds, r or w, register, value (hex), line sequence
//   1042 w control 02 PowerUp
//   1043 r status DF WaitReady
//   2241 r status DF WaitReady +1198
//
// Time is counted from the opening of the trace. A line ending in +N stands for N more reads like
// the one before it, the last at the time shown (a polling wait). Lines are collected in memory
// shared with the guardian and written out in chunks, whenever the board is powered down and at
// the end; after a kill -9 the guardian writes what was left, so the trace is whole then too.
#pragma once
#include <cstdint>
#include <string>

#include "platform/port.h"

namespace vemko {

// Opens path for writing (created, or truncated; a FIFO or /dev/stderr work too). 0, or the error
// number (2 file not found, 5 access denied, ...) with error set.
int OpenPortTrace(const std::string& path, std::string& error);
bool PortTracing();
void TracePortAccess(bool write, PortReg reg, uint8_t value);
// Writes out what has been collected.
void FlushPortTrace();
// The trace's descriptor (-1 when there is none), which a guardian keeps open.
int PortTraceFd();
void ClosePortTrace();

// The name of the line sequence that the accesses made meanwhile belong to; sequences nest, the
// innermost naming the access.
class PortSequence {
 public:
  explicit PortSequence(const char* name);
  ~PortSequence();
  PortSequence(const PortSequence&) = delete;
  PortSequence& operator=(const PortSequence&) = delete;

 private:
  const char* outer_;
};

}  // namespace vemko

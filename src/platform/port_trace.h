// The port trace (--trace=FILE): every port access of the run, one line each, as a logic analyser
// would show it:
//
//   # vemko port trace 1: microseconds, r or w, register, value (hex), line sequence
//   1042 w control 02 PowerUp
//   1043 r status DF WaitReady
//   2241 r status DF WaitReady +1198
//
// Time is counted from the opening of the trace, each access at its start. A line ending in +N
// stands for N more reads like the one before it, the last at the time shown (a polling wait).
// While the board is powered the trace is only collected, in memory shared with the guardian, so
// that writing it never falls between two line changes; it is written out whenever the board is
// down (and after a kill -9 by the guardian). The memory is bounded: past the limit, the accesses
// of a powered stretch are counted instead of kept, and a comment line says how many were left out:
//
//   # 1234567 accesses left out: the trace's memory was full
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/failure.h"
#include "platform/port.h"

namespace vemko {

constexpr size_t kPortTraceLimit = size_t{64} << 20;

// Opens path for writing (created, or truncated; a FIFO or /dev/stderr work too), keeping at most
// limit bytes of it in memory.
bool OpenPortTrace(const std::string& path, Error* err, size_t limit = kPortTraceLimit);
bool PortTracing();
// Before an access: noted, so that one a kill -9 cuts short still shows, as attempted:
//   1043 w control 03 PowerUp attempted
//   1044 r status -- WaitReady attempted
void TracePortAttempt(bool write, PortReg reg, uint8_t value);
// After it: its line (at the time the attempt was noted).
void TracePortAccess(bool write, PortReg reg, uint8_t value);
// A comment line: "# text".
void TracePortNote(const char* text);
// Writes out what has been collected; called with the board down. A trace that cannot be written
// is noted as a failed port file (said at the end, and the run fails).
void FlushPortTrace();
// The trace's descriptor (-1 when there is none), which a guardian keeps open.
int PortTraceFd();
// In the guardian, at its start: its writes of the trace never block and never change the flags
// of a description the program shares (a pipe or a terminal is opened again for the guardian
// alone, without blocking), and a trace that takes nothing is waited for half a second at most,
// then given up.
void PreparePortTraceForGuardian();
// In the guardian, once the program has gone: what a write cut short had already put in the file
// is not written again, and the access the program was making is written out as attempted.
void TakeOverPortTrace();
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

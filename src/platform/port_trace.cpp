#include "platform/port_trace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/error_line.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/signals.h"

namespace vemko {

namespace {

const char* sequence = nullptr;

// The last access traced, for counting the repeats of a polling read.
struct Last {
  bool valid = false, write = false;
  PortReg reg = PortReg::Data;
  uint8_t value = 0;
  const char* sequence = nullptr;  // a name the program's image holds, the same in the guardian
  uint64_t repeats = 0, repeatUs = 0;
};

// The access under way, noted before it is made: a kill -9 in the middle of it leaves it here for
// the guardian to write out as attempted.
struct Attempt {
  std::atomic<bool> valid{false};
  bool write = false;
  PortReg reg = PortReg::Data;
  uint8_t value = 0;
  const char* sequence = nullptr;
  uint64_t atUs = 0;
};

// In a shared mapping, so that the guardian can write out what the program had not. The text
// follows the header; only the pages it reaches are ever touched. A line is built past used and
// counts only once used takes it in, so that a kill leaves only whole lines; what is written is
// never moved (a kill in the middle of a move would leave neither copy whole): text[written, used)
// waits, and both start again from 0 once everything is out.
struct TraceBuffer {
  Last last;
  Attempt attempt;
  size_t capacity = 0;  // bytes of text
  std::atomic<size_t> used{0};
  std::atomic<size_t> written{0};
  // The file offset of text[0], or -1 when the file has none (a pipe): after a kill the guardian
  // learns from its offset how much of a write cut short went out.
  std::atomic<off_t> fileBase{-1};
  uint64_t leftOut = 0;  // accesses not kept since the memory filled
  bool failed = false;   // a write failed: nothing more is written
  char text[1];
};

// Room kept back for the repeat line, the line of the access and the note of what was left out.
constexpr size_t kReserve = 256;
// With the board down, collected text goes out in pieces of about this size.
constexpr size_t kFlushAt = size_t{1} << 16;
// The most the guardian waits, in all, for a trace that takes nothing.
constexpr int kGuardianWaitMs = 500;

int traceFd = -1;
TraceBuffer* buffer = nullptr;
size_t mappedSize = 0;
uint64_t startUs = 0;
std::string tracePath;
// Not a file (a pipe, a terminal): written in pieces of whole lines that the system
// writes whole or not at all.
bool wholePieces = false;
// In the guardian: writes that never block (a description of its own opened without blocking), and
// a bounded wait for room; None when it has no such description.
enum class GuardianWrites { No, Own, None };
GuardianWrites guardianWrites = GuardianWrites::No;
int guardianWaitLeftMs = kGuardianWaitMs;

// Where the line being built has reached.
size_t building = 0;

constexpr const char* kRegNames[] = {"data", "status", "control"};
constexpr char kHex[] = "0123456789ABCDEF";

// Room for more in a trace that took nothing, waited for within the guardian's bound.
bool RoomWithin() {
  if (guardianWaitLeftMs <= 0) return false;
  pollfd p{traceFd, POLLOUT, 0};
  const uint64_t from = TheClock().NowUs();
  int r = ::poll(&p, 1, guardianWaitLeftMs);
  guardianWaitLeftMs -= static_cast<int>((TheClock().NowUs() - from) / 1000) + 1;
  return r > 0;
}

// Writes text[written, used) out. A piece of a pipe's is whole lines of at most PIPE_BUF bytes,
// which the system writes whole or not at all.
void WriteOut() {
  if (guardianWrites == GuardianWrites::None) buffer->failed = true;
  while (buffer->written.load() < buffer->used.load() && !buffer->failed) {
    const size_t from = buffer->written.load();
    size_t n = buffer->used.load() - from;
    if (wholePieces && n > PIPE_BUF) {
      size_t end = from + PIPE_BUF;
      while (end > from && buffer->text[end - 1] != '\n') --end;
      n = end > from ? end - from : PIPE_BUF;
    }
    ssize_t w = guardianWrites == GuardianWrites::No ? Fs().Write(traceFd, buffer->text + from, n)
                                                     : ::write(traceFd, buffer->text + from, n);
    if (w > 0) {
      buffer->written.store(from + static_cast<size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR && guardianWrites == GuardianWrites::No) {
      if (PendingSignal() == 0) continue;
      return;  // the program ends: the rest goes out at the safe end
    }
    if (w < 0 && errno == EAGAIN && guardianWrites != GuardianWrites::No) {
      if (RoomWithin()) continue;
      buffer->failed = true;  // a reader that takes nothing must not hold the port
      break;
    }
    int err = w < 0 ? errno : EIO;
    buffer->failed = true;
    if (guardianWrites == GuardianWrites::No)
      NotePortFileFailure("vemko: cannot write the trace file '" + PrintableName(tracePath) +
                          "': " + std::strerror(err));
  }
  if (buffer->failed) buffer->written.store(buffer->used.load());
  // Everything out: the text starts again at the front, the file's offset of it first.
  const size_t used = buffer->used.load();
  if (buffer->written.load() == used && used > 0) {
    const off_t base = buffer->fileBase.load();
    if (base >= 0) buffer->fileBase.store(base + static_cast<off_t>(used));
    buffer->used.store(0);
    buffer->written.store(0);
  }
}

void Put(const char* s, size_t n) {
  std::memcpy(buffer->text + building, s, n);
  building += n;
}
void Put(const char* s) {
  Put(s, std::strlen(s));
}
void PutNumber(uint64_t v) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) buffer->text[building++] = digits[--n];
}
void PutHex(uint8_t value) {
  char hex[2] = {kHex[value >> 4], kHex[value & 15]};
  Put(hex, 2);
}
// A line is begun past what counts and taken in whole.
void BeginLine() {
  building = buffer->used.load();
}
void EndLine() {
  Put("\n");
  buffer->used.store(building);
}

void EndRepeats() {
  if (buffer->last.repeats == 0) return;
  BeginLine();
  PutNumber(buffer->last.repeatUs);
  Put(" r ");
  Put(kRegNames[static_cast<int>(buffer->last.reg)]);
  Put(" ");
  PutHex(buffer->last.value);
  Put(" ");
  Put(buffer->last.sequence ? buffer->last.sequence : "-");
  Put(" +");
  PutNumber(buffer->last.repeats);
  EndLine();
  buffer->last.repeats = 0;
}

bool Full() {
  return buffer->leftOut > 0 || buffer->used.load() + kReserve > buffer->capacity;
}

}  // namespace

PortSequence::PortSequence(const char* name) : outer_(sequence) {
  sequence = name;
}

PortSequence::~PortSequence() {
  sequence = outer_;
}

bool OpenPortTrace(const std::string& path, Error* err, size_t limit) {
  ClosePortTrace();
  int fd;
  while ((fd = Fs().Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) < 0 &&
         RetryAfterSignal(errno)) {
  }
  if (fd < 0) {
    int e = errno;
    return Fail(err, OpenErrorNumber(e, path), "cannot open the trace file", path, e);
  }
  size_t size = offsetof(TraceBuffer, text) + limit + kReserve;
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    err->number = 1;
    err->cause = errno;
    err->line = std::string("vemko: no memory for the port trace: ") + std::strerror(err->cause);
    Fs().Close(fd);
    return false;
  }
  traceFd = fd;
  tracePath = path;
  mappedSize = size;
  buffer = new (p) TraceBuffer;
  buffer->capacity = limit + kReserve;
  struct stat st {};
  const bool file = Fs().Fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
  wholePieces = !file;
  if (file) buffer->fileBase.store(Fs().Lseek(fd, 0, SEEK_CUR));
  guardianWrites = GuardianWrites::No;
  startUs = TheClock().NowUs();
  BeginLine();
  Put("# vemko port trace 1: microseconds, r or w, register, value (hex), line sequence");
  EndLine();
  FlushPortTrace();
  return true;
}

bool PortTracing() {
  return traceFd >= 0;
}

void TracePortAttempt(bool write, PortReg reg, uint8_t value) {
  if (traceFd < 0) return;
  Attempt& a = buffer->attempt;
  a.write = write;
  a.reg = reg;
  a.value = value;
  a.sequence = sequence;
  a.atUs = TheClock().NowUs() - startUs;
  a.valid.store(true);
}

void TracePortAccess(bool write, PortReg reg, uint8_t value) {
  if (traceFd < 0) return;
  Attempt& a = buffer->attempt;
  // The time the access began at, when it was noted as attempted.
  const uint64_t t =
      a.valid.load() && a.write == write && a.reg == reg ? a.atUs : TheClock().NowUs() - startUs;
  if (!write && buffer->last.valid && !buffer->last.write && buffer->last.reg == reg &&
      buffer->last.value == value && buffer->last.sequence == sequence) {
    ++buffer->last.repeats;
    buffer->last.repeatUs = t;
    a.valid.store(false);
    return;
  }
  EndRepeats();
  if (Full()) {
    // Full while the board is powered: counted until it is down.
    ++buffer->leftOut;
    buffer->last.valid = false;
    a.valid.store(false);
    return;
  }
  BeginLine();
  PutNumber(t);
  Put(write ? " w " : " r ");
  Put(kRegNames[static_cast<int>(reg)]);
  Put(" ");
  PutHex(value);
  Put(" ");
  Put(sequence ? sequence : "-");
  EndLine();
  a.valid.store(false);
  buffer->last = Last{true, write, reg, value, sequence, 0, 0};
  if (buffer->used.load() >= kFlushAt && !BoardPowered()) FlushPortTrace();
}

void TracePortNote(const char* text) {
  if (traceFd < 0) return;
  EndRepeats();
  buffer->last.valid = false;
  if (Full()) return;
  BeginLine();
  Put("# ");
  Put(text, std::min(std::strlen(text), kReserve / 2));
  EndLine();
}

void FlushPortTrace() {
  if (traceFd < 0) return;
  EndRepeats();
  if (buffer->leftOut > 0) {
    BeginLine();
    Put("# ");
    PutNumber(buffer->leftOut);
    Put(" accesses left out: the trace's memory was full");
    EndLine();
    buffer->leftOut = 0;
  }
  WriteOut();
}

int PortTraceFd() {
  return traceFd;
}

void PreparePortTraceForGuardian() {
  if (traceFd < 0) return;
  guardianWaitLeftMs = kGuardianWaitMs;
  struct stat st {};
  if (::fstat(traceFd, &st) != 0) {
    guardianWrites = GuardianWrites::None;
  } else if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    guardianWrites = GuardianWrites::No;  // a file takes what it is given
  } else {
    // A description of its own, opened without blocking: the program's keeps its flags.
    const std::string self = "/proc/self/fd/" + std::to_string(traceFd);
    int own = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0 && ::dup2(own, traceFd) == traceFd) {
      guardianWrites = GuardianWrites::Own;
    } else {
      guardianWrites = GuardianWrites::None;  // nothing it could write without waiting
    }
    if (own >= 0 && own != traceFd) ::close(own);
  }
}

void TakeOverPortTrace() {
  if (traceFd < 0) return;
  // Text the program had written already but not yet counted as written (a write cut short).
  const off_t base = buffer->fileBase.load();
  const off_t at = base >= 0 ? ::lseek(traceFd, 0, SEEK_CUR) : -1;
  const size_t used = buffer->used.load();
  size_t written = buffer->written.load();
  if (at >= base && base >= 0) {
    const size_t out = static_cast<size_t>(at - base);
    if (out > written) written = std::min(out, used);
  }
  if (written >= used) {
    buffer->used.store(0);
    buffer->written.store(0);
  } else {
    buffer->written.store(written);
  }
  EndRepeats();
  Attempt& a = buffer->attempt;
  if (!a.valid.load() || Full()) return;
  BeginLine();
  PutNumber(a.atUs);
  Put(a.write ? " w " : " r ");
  Put(kRegNames[static_cast<int>(a.reg)]);
  Put(" ");
  if (a.write)
    PutHex(a.value);
  else
    Put("--");
  Put(" ");
  Put(a.sequence ? a.sequence : "-");
  Put(" attempted");
  EndLine();
  a.valid.store(false);
  buffer->last.valid = false;
}

void ClosePortTrace() {
  if (traceFd < 0) return;
  FlushPortTrace();
  Fs().Close(traceFd);
  ::munmap(buffer, mappedSize);
  traceFd = -1;
  buffer = nullptr;
}

}  // namespace vemko

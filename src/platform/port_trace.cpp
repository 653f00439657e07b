#include "platform/port_trace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/error_line.h"
#include "platform/failure.h"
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

// In a shared mapping, so that the guardian can write out what the program had not. The text
// follows the header; only the pages it reaches are ever touched.
struct TraceBuffer {
  Last last;
  size_t capacity = 0;  // bytes of text
  size_t used = 0;
  uint64_t leftOut = 0;  // accesses not kept since the memory filled
  bool failed = false;   // a write failed: nothing more is written
  char text[1];
};

// Room kept back for the repeat line, the line of the access and the note of what was left out.
constexpr size_t kReserve = 256;
// With the board down, collected text goes out in pieces of about this size.
constexpr size_t kFlushAt = size_t{1} << 16;

int traceFd = -1;
TraceBuffer* buffer = nullptr;
size_t mappedSize = 0;
uint64_t startUs = 0;
std::string tracePath;

constexpr const char* kRegNames[] = {"data", "status", "control"};
constexpr char kHex[] = "0123456789ABCDEF";

// What was written is taken off the front, so that a write cut short by a signal goes on from
// there at the next flush.
void WriteOut() {
  size_t done = 0;
  while (done < buffer->used && !buffer->failed) {
    ssize_t w = ::write(traceFd, buffer->text + done, buffer->used - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) {
      if (PendingSignal() == 0) continue;
      break;  // the program ends: the rest goes out at the safe end
    }
    int err = w < 0 ? errno : EIO;
    buffer->failed = true;
    NotePortFileFailure("vemko: cannot write the trace file '" + PrintableName(tracePath) +
                        "': " + std::strerror(err));
  }
  if (buffer->failed) done = buffer->used;
  std::memmove(buffer->text, buffer->text + done, buffer->used - done);
  buffer->used -= done;
}

void Put(const char* s, size_t n) {
  std::memcpy(buffer->text + buffer->used, s, n);
  buffer->used += n;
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
  while (n > 0) buffer->text[buffer->used++] = digits[--n];
}

void EndRepeats() {
  if (buffer->last.repeats == 0) return;
  PutNumber(buffer->last.repeatUs);
  Put(" r ");
  Put(kRegNames[static_cast<int>(buffer->last.reg)]);
  Put(" ");
  char hex[2] = {kHex[buffer->last.value >> 4], kHex[buffer->last.value & 15]};
  Put(hex, 2);
  Put(" ");
  Put(buffer->last.sequence ? buffer->last.sequence : "-");
  Put(" +");
  PutNumber(buffer->last.repeats);
  Put("\n");
  buffer->last.repeats = 0;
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
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
    ::close(fd);
    return false;
  }
  traceFd = fd;
  tracePath = path;
  mappedSize = size;
  buffer = new (p) TraceBuffer;
  buffer->capacity = limit + kReserve;
  startUs = TheClock().NowUs();
  Put("# vemko port trace 1: microseconds, r or w, register, value (hex), line sequence\n");
  FlushPortTrace();
  return true;
}

bool PortTracing() {
  return traceFd >= 0;
}

void TracePortAccess(bool write, PortReg reg, uint8_t value) {
  if (traceFd < 0) return;
  uint64_t t = TheClock().NowUs() - startUs;
  if (!write && buffer->last.valid && !buffer->last.write && buffer->last.reg == reg &&
      buffer->last.value == value && buffer->last.sequence == sequence) {
    ++buffer->last.repeats;
    buffer->last.repeatUs = t;
    return;
  }
  EndRepeats();
  if (buffer->leftOut > 0 || buffer->used + kReserve > buffer->capacity) {
    // Full while the board is powered: counted until it is down.
    ++buffer->leftOut;
    buffer->last.valid = false;
    return;
  }
  PutNumber(t);
  Put(write ? " w " : " r ");
  Put(kRegNames[static_cast<int>(reg)]);
  char hex[4] = {' ', kHex[value >> 4], kHex[value & 15], ' '};
  Put(hex, 4);
  Put(sequence ? sequence : "-");
  Put("\n");
  buffer->last = Last{true, write, reg, value, sequence, 0, 0};
  if (buffer->used >= kFlushAt && !BoardPowered()) FlushPortTrace();
}

void TracePortNote(const char* text) {
  if (traceFd < 0) return;
  EndRepeats();
  buffer->last.valid = false;
  if (buffer->leftOut > 0 || buffer->used + kReserve > buffer->capacity) return;
  Put("# ");
  Put(text, std::min(std::strlen(text), kReserve / 2));
  Put("\n");
}

void FlushPortTrace() {
  if (traceFd < 0) return;
  EndRepeats();
  if (buffer->leftOut > 0) {
    Put("# ");
    PutNumber(buffer->leftOut);
    Put(" accesses left out: the trace's memory was full\n");
    buffer->leftOut = 0;
  }
  WriteOut();
}

int PortTraceFd() {
  return traceFd;
}

void ClosePortTrace() {
  if (traceFd < 0) return;
  FlushPortTrace();
  ::close(traceFd);
  ::munmap(buffer, mappedSize);
  traceFd = -1;
  buffer = nullptr;
}

}  // namespace vemko

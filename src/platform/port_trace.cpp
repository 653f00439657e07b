#include "platform/port_trace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"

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

// In a shared mapping, so that the guardian can write out what the program had not.
struct TraceBuffer {
  Last last;
  static constexpr size_t kSize = 1 << 16;
  static constexpr size_t kFlushAt = kSize - 256;  // room for one more line and a repeat
  size_t used = 0;
  char text[kSize];
};

int traceFd = -1;
TraceBuffer* buffer = nullptr;
uint64_t startUs = 0;

constexpr const char* kRegNames[] = {"data", "status", "control"};
constexpr char kHex[] = "0123456789ABCDEF";

void WriteAll(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(traceFd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a reader that went away: the trace is lost, the work goes on
    p += w;
    n -= static_cast<size_t>(w);
  }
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

int OpenPortTrace(const std::string& path, std::string& error) {
  ClosePortTrace();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    int err = errno;
    int code = OpenErrorNumber(err, path);
    error = "vemko: error " + std::to_string(code) + ": cannot open the trace file '" + path +
            "': " + std::strerror(err);
    return code;
  }
  void* p = ::mmap(nullptr, sizeof(TraceBuffer), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                   -1, 0);
  if (p == MAP_FAILED) {
    error = std::string("vemko: no memory for the port trace: ") + std::strerror(errno);
    ::close(fd);
    return 1;
  }
  traceFd = fd;
  buffer = static_cast<TraceBuffer*>(p);
  buffer->used = 0;
  buffer->last = Last{};
  startUs = TheClock().NowUs();
  Put("# vemko port trace 1: microseconds, r or w, register, value (hex), line sequence\n");
  FlushPortTrace();
  return 0;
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
  PutNumber(t);
  Put(write ? " w " : " r ");
  Put(kRegNames[static_cast<int>(reg)]);
  char hex[4] = {' ', kHex[value >> 4], kHex[value & 15], ' '};
  Put(hex, 4);
  Put(sequence ? sequence : "-");
  Put("\n");
  buffer->last = Last{true, write, reg, value, sequence, 0, 0};
  if (buffer->used >= TraceBuffer::kFlushAt) FlushPortTrace();
}

void FlushPortTrace() {
  if (traceFd < 0) return;
  EndRepeats();
  size_t n = buffer->used;
  WriteAll(buffer->text, n);
  buffer->used = 0;
}

int PortTraceFd() {
  return traceFd;
}

void ClosePortTrace() {
  if (traceFd < 0) return;
  FlushPortTrace();
  ::close(traceFd);
  ::munmap(buffer, sizeof(TraceBuffer));
  traceFd = -1;
  buffer = nullptr;
}

}  // namespace vemko

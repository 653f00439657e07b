#include "terminal/stream_sinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/port.h"
#include "platform/presenter.h"
#include "platform/screen.h"
#include "platform/signals.h"

namespace vemko {

std::string SgrForAttribute(uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  int fgCode = (fg & 8 ? 90 : 30) + CgaToAnsi(fg & 7);
  int bgCode = (attr & 0x80 ? 100 : 40) + CgaToAnsi(bg);
  return "\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

std::string RowToUtf8(const Cell* cells, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) out += CellToUtf8(cells[i].ch, cells[i].text);
  return out;
}

namespace {
int firstWriteError = 0;
}  // namespace

int FirstWriteError() {
  return firstWriteError;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      // A write blocked by a stopped terminal (Ctrl+S) or a full pipe gives way to a signal,
      // so that the next port access ends the program with the board powered down.
      if (errno == EINTR && PendingSignal() == 0) continue;
      if (errno != EINTR && firstWriteError == 0) firstWriteError = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

HeldOutput::HeldOutput(int fd) : fd_(fd), redrawAt_(std::string::npos) {
  // Only a terminal or a pipe can hold a write up; a regular file never does. The flag goes on a
  // description of our own, so that the shell's stays as it was.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return;
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  nonBlockingFd_ = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

HeldOutput::~HeldOutput() {
  WriteAllKept();
  if (nonBlockingFd_ >= 0) ::close(nonBlockingFd_);
}

void HeldOutput::Put(const std::string& data, bool redraw) {
  if (redraw && redrawAt_ != std::string::npos) held_.resize(redrawAt_);
  size_t start = held_.size();
  held_ += data;
  redrawAt_ = redraw ? start : std::string::npos;
  if (nonBlockingFd_ >= 0 && BoardPowered())
    WriteWhatGoes();
  else
    WriteAllKept();
}

void HeldOutput::WriteWhatGoes() {
  while (!held_.empty()) {
    ssize_t n = ::write(nonBlockingFd_, held_.data(), held_.size());
    if (n < 0) {
      if (errno == EINTR && PendingSignal() == 0) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      WriteAllKept();  // a real failure: said the way every other write says it
      return;
    }
    held_.erase(0, static_cast<size_t>(n));
    if (redrawAt_ != std::string::npos)
      redrawAt_ = redrawAt_ >= static_cast<size_t>(n) ? redrawAt_ - static_cast<size_t>(n)
                                                      : std::string::npos;
  }
}

void HeldOutput::WriteAllKept() {
  if (held_.empty()) return;
  WriteAll(fd_, held_);
  held_.clear();
  redrawAt_ = std::string::npos;
}

void PlainSink::RowDone(const Cell* cells, int length) {
  out_.Put(RowToUtf8(cells, length) + "\n", false);
}

void PlainSink::RowLeftOpen(const Cell* cells, int length) {
  out_.Put(RowToUtf8(cells, length), false);
}

void TerminalSink::Draw(const Cell* cells, int length, const char* tail) {
  std::string out = "\r";
  int attr = -1;
  for (int i = 0; i < length; ++i) {
    if (cells[i].attr != attr) {
      attr = cells[i].attr;
      out += SgrForAttribute(cells[i].attr);
    }
    out += CellToUtf8(cells[i].ch, cells[i].text);
  }
  out += "\x1b[0m\x1b[K";
  // A drawing of the row in progress may be replaced by a newer one; a finished row stays.
  const bool redraw = *tail == '\0';
  out += tail;
  out_.Put(out, redraw);
  lastDrawUs_ = MonotonicUs();
  drawnOnce_ = true;
}

void TerminalSink::RowChanged(const Cell* cells, int length) {
  if (drawnOnce_ && MonotonicUs() - lastDrawUs_ < kRefreshIntervalUs) return;
  Draw(cells, length, "");
}

void TerminalSink::RowDone(const Cell* cells, int length) {
  Draw(cells, length, "\r\n");
  drawnOnce_ = false;
}

void TerminalSink::RowLeftOpen(const Cell* cells, int length) {
  Draw(cells, length, "\r\n");
}

}  // namespace vemko

#include "terminal/stream_sinks.h"

#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/cp437.h"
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

void PlainSink::RowDone(const Cell* cells, int length) {
  WriteAll(fd_, RowToUtf8(cells, length) + "\n");
}

void PlainSink::RowLeftOpen(const Cell* cells, int length) {
  WriteAll(fd_, RowToUtf8(cells, length));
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
  out += tail;
  WriteAll(fd_, out);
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

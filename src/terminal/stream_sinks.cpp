/*
 * Turns rows of cells into bytes and hands them to the output queue. The plain sink writes text
 * alone and ignores changes to an unfinished row, while the terminal sink sends each row event
 * through Draw, which repaints from column one. The time of the last drawing and drawnOnce_ hold
 * back repaints that come too soon.
 */
#include "terminal/stream_sinks.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/presenter.h"
#include "platform/screen.h"

namespace vemko {

std::string SgrForAttribute(uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  // Bit 3 picks the bright range: 0x8F gives 97 on 100, 0x07 gives 37 on 40.
  int fgCode = (fg & 8 ? 90 : 30) + CgaToAnsi(fg & 7);
  int bgCode = (attr & 0x80 ? 100 : 40) + CgaToAnsi(bg);
  return "\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

std::string RowToUtf8(const Cell* cells, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) out += CellToUtf8(cells[i].ch, cells[i].text);
  return out;
}

void PlainSink::RowDone(const Cell* cells, int length) {
  out_.Put(RowToUtf8(cells, length) + "\n", false);
}

void PlainSink::RowLeftOpen(const Cell* cells, int length) {
  out_.Put(RowToUtf8(cells, length), false);
}

TerminalSink::TerminalSink(int fd) : out_(fd) {
  struct stat out {
  }, err{};
  // Comparing device numbers matches one terminal opened twice; if a call fails, nothing is ever
  // cleared.
  stderrShares_ = ::isatty(STDERR_FILENO) && ::fstat(fd, &out) == 0 &&
                  ::fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

void TerminalSink::MakeRoomForOtherLine() {
  if (!stderrShares_ || !drawnOnce_) return;
  out_.Put("\r\x1b[K", false);
  drawnOnce_ = false;
}

void TerminalSink::Draw(const Cell* cells, int length, const char* tail) {
  std::string out = "\r";
  // No attribute equals -1, so the first cell always sets its colours.
  int attr = -1;
  for (int i = 0; i < length; ++i) {
    if (cells[i].attr != attr) {
      attr = cells[i].attr;
      out += SgrForAttribute(cells[i].attr);
    }
    out += CellToUtf8(cells[i].ch, cells[i].text);
  }
  // Colours are reset first, or the erased remainder could take the last cell's background.
  out += "\x1b[0m\x1b[K";
  // A drawing of the row in progress may be replaced by a newer one; a finished row stays.
  const bool redraw = *tail == '\0';
  out += tail;
  out_.Put(out, redraw);
  lastDrawUs_ = MonotonicUs();
  drawnOnce_ = true;
}

void TerminalSink::RowChanged(const Cell* cells, int length) {
  // A skipped change is not lost: RowDone and RowLeftOpen draw without this limit.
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

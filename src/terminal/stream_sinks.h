// Where the stream console's rows go: a terminal (redrawn in place, with colours), a plain
// byte stream (finished rows as UTF-8 text), or a string for tests.
#pragma once
#include <string>

#include "platform/console.h"

namespace vemko {

// SGR sequence selecting the colours of a CGA attribute (bit 7 as bright background).
std::string SgrForAttribute(uint8_t attr);

// Output that never holds a powered board: while RST/VPP is above ground, what a terminal or pipe
// does not take at once is kept, a newer redraw of the current row replacing a kept one, and
// written when it takes it again; once the board is down, everything kept goes out first, with
// writes that wait as long as they must.
class HeldOutput {
 public:
  explicit HeldOutput(int fd);
  ~HeldOutput();
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  // redraw: data draws the current row anew (a kept drawing of it is dropped first); lasting
  // data (a finished row) is never dropped.
  void Put(const std::string& data, bool redraw);
  const std::string& Kept() const { return held_; }
  // Everything kept, waiting as long as it takes.
  void Flush() { WriteAllKept(); }

 private:
  void WriteWhatGoes();
  void WriteAllKept();
  int fd_;
  int nonBlockingFd_ = -1;  // the same terminal or pipe, opened again without blocking
  std::string held_;
  size_t redrawAt_;  // where the kept drawing of the current row starts, or npos
};

// Finished rows as plain UTF-8 lines; an unfinished last row without a line end.
class PlainSink : public StreamSink {
 public:
  explicit PlainSink(int fd) : out_(fd) {}
  void RowChanged(const Cell*, int) override {}
  void RowDone(const Cell* cells, int length) override;
  void RowLeftOpen(const Cell* cells, int length) override;
  void Flush() override { out_.Flush(); }

 private:
  HeldOutput out_;
};

// The current row redrawn in place at most about 30 times a second, always in its final state.
class TerminalSink : public StreamSink {
 public:
  explicit TerminalSink(int fd) : out_(fd) {}
  void RowChanged(const Cell* cells, int length) override;
  void RowDone(const Cell* cells, int length) override;
  void RowLeftOpen(const Cell* cells, int length) override;
  void Flush() override { out_.Flush(); }

 private:
  void Draw(const Cell* cells, int length, const char* tail);
  HeldOutput out_;
  uint64_t lastDrawUs_ = 0;
  bool drawnOnce_ = false;
};

std::string RowToUtf8(const Cell* cells, int length);

// Writes all of data to fd, retrying short writes; false on failure, and when a signal that ends
// the program interrupts it.
bool WriteAll(int fd, const std::string& data);

// The errno of the first write of WriteAll that failed for a reason other than a signal (a full
// disk, a reader that has gone), or 0: output lost must not end as success.
int FirstWriteError();

}  // namespace vemko

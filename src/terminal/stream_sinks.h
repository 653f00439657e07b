// Where the stream console's rows go: a terminal (redrawn in place, with colours), a plain
// byte stream (finished rows as UTF-8 text), or a string for tests.
#pragma once
#include <string>

#include "platform/console.h"
#include "platform/output.h"

namespace vemko {

// SGR sequence selecting the colours of a CGA attribute (bit 7 as bright background).
std::string SgrForAttribute(uint8_t attr);

// Output that never holds a powered board: it goes through the program's output queue
// (platform/output), a newer redraw of the current row replacing one still waiting; once the board
// is down, everything waiting is written before the program goes on.
class HeldOutput {
 public:
  explicit HeldOutput(int fd) : fd_(fd) {}
  ~HeldOutput() { Flush(); }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  // redraw: data draws the current row anew (a waiting drawing of it is dropped first); lasting
  // data (a finished row) is never dropped.
  void Put(const std::string& data, bool redraw) { PutOutput(fd_, data, redraw); }
  // Everything waiting, as long as it takes (a signal ends the wait).
  void Flush() { DrainOutput(); }

 private:
  int fd_;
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
  explicit TerminalSink(int fd);
  void RowChanged(const Cell* cells, int length) override;
  void RowDone(const Cell* cells, int length) override;
  void RowLeftOpen(const Cell* cells, int length) override;
  void Flush() override { out_.Flush(); }
  // Clears the row drawn so far when stderr is the same terminal; the next change draws it anew.
  void MakeRoomForOtherLine() override;

 private:
  void Draw(const Cell* cells, int length, const char* tail);
  HeldOutput out_;
  bool stderrShares_ = false;
  uint64_t lastDrawUs_ = 0;
  bool drawnOnce_ = false;
};

std::string RowToUtf8(const Cell* cells, int length);

}  // namespace vemko

// Where the stream console's rows go: a terminal (redrawn in place, with colours), a plain
// byte stream (finished rows as UTF-8 text), or a string for tests.
#pragma once
#include <string>

#include "platform/console.h"

namespace vemko {

// SGR sequence selecting the colours of a CGA attribute (bit 7 as bright background).
std::string SgrForAttribute(uint8_t attr);

// Finished rows as plain UTF-8 lines; an unfinished last row without a line end.
class PlainSink : public StreamSink {
 public:
  explicit PlainSink(int fd) : fd_(fd) {}
  void RowChanged(const Cell*, int) override {}
  void RowDone(const Cell* cells, int length) override;
  void RowLeftOpen(const Cell* cells, int length) override;

 private:
  int fd_;
};

// The current row redrawn in place at most about 30 times a second, always in its final state.
class TerminalSink : public StreamSink {
 public:
  explicit TerminalSink(int fd) : fd_(fd) {}
  void RowChanged(const Cell* cells, int length) override;
  void RowDone(const Cell* cells, int length) override;
  void RowLeftOpen(const Cell* cells, int length) override;

 private:
  void Draw(const Cell* cells, int length, const char* tail);
  int fd_;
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

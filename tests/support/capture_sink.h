// The batch face's text caught in a string instead of written, for tests.
#pragma once
#include <string>

#include "platform/console.h"

namespace vemko {

// Collects the text exactly as PlainSink would write it.
class CaptureSink : public StreamSink {
 public:
  void RowChanged(const Cell*, int) override {}
  void RowDone(const Cell* cells, int length) override;
  void RowLeftOpen(const Cell* cells, int length) override;
  std::string text;
};

}  // namespace vemko

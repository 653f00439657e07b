/*
 * Finished rows are appended as UTF-8 with a newline, rows left open without one.
 */
#include "capture_sink.h"

#include "terminal/stream_sinks.h"

namespace vemko {

void CaptureSink::RowDone(const Cell* cells, int length) {
  text += RowToUtf8(cells, length) + "\n";
}

void CaptureSink::RowLeftOpen(const Cell* cells, int length) {
  text += RowToUtf8(cells, length);
}

}  // namespace vemko

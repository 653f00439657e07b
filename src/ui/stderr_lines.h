// What the batch face adds to the specified console output goes on stderr, one grammar for all:
//   vemko: TOPIC: text      information (left out with --quiet)
//   vemko: warning: text    a likely mistake
// beside the errors' "vemko: error N: ...". The full-screen face says such things in boxes, so
// these write nothing while it runs.
#pragma once
#include <string>

#include "platform/error_line.h"

namespace vemko {

// "vemko: TOPIC: text", unless State.Quiet.
void Inform(const std::string& topic, const std::string& text);
// "vemko: TOPIC: text" even with State.Quiet: what a script's user must see whatever they asked
// to leave out (where a verify found differences, a production run's results).
// A chip's result is coloured (LineColor) where stderr's colours are wanted.
void Report(const std::string& topic, const std::string& text, LineColor color = LineColor::Plain);
// "vemko: warning: text".
void Warn(const std::string& text);

// A file name from outside, fit for such a line: controls and line breaks as \xNN.
std::string NameInLine(const std::string& name);

// An address as every added line writes it: 0x0010.
std::string AddressText(unsigned address);

}  // namespace vemko

/*
 * Every line of the batch face is put together in Report, which drops it while State.Interactive
 * is set; Inform and Warn go through Report, and Inform alone tests State.Quiet first.
 */
#include "ui/stderr_lines.h"

#include <cstdio>

#include "platform/error_line.h"
#include "state/state.h"

namespace vemko {

void Inform(const std::string& topic, const std::string& text) {
  if (!State.Quiet) Report(topic, text);
}

void Report(const std::string& topic, const std::string& text, LineColor color) {
  if (State.Interactive) return;
  PrintErrorLine(std::string("vemko: ").append(topic).append(": ").append(text), color);
}

void Warn(const std::string& text) {
  Report("warning", text);
}

std::string NameInLine(const std::string& name) {
  return PrintableName(name);
}

std::string AddressText(unsigned address) {
  // Room for "0x", eight digits and the closing zero.
  char text[12];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

}  // namespace vemko

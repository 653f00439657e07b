/*
 * Writes the start banner and the echo of the program's arguments to the console, with
 * TextAttribute switched around the inverse parts.
 */
#include "shell/banner.h"

#include <string>

#include "platform/console.h"
#include "platform/process.h"
#include "shell/startup.h"
#include "ui/text.h"

namespace vemko {

namespace {

constexpr int kBannerWidth = 58;

std::string Fit(std::string text, size_t width) {
  // Cutting comes first: with a longer text, width - text.size() would wrap to a huge unsigned
  // count.
  if (text.size() > width) text.resize(width);
  text.append(width - text.size(), ' ');
  return text;
}

void NoticeLine(const std::string& text) {
  TextAttribute = kInverse;
  WriteText(Fit(text, kBannerWidth));
  // Back to plain before the line ends, so that later text is not inverse.
  TextAttribute = kPlain;
  NewLine();
}

}  // namespace

void WriteBanner() {
  TextAttribute = kInverse;
  WriteText(Spaces(kBannerWidth));
  TextAttribute = kPlain;
  NewLine();
  WriteText(Fit(Spaces(16) + "Vemko V2.5", 56));
  NewLine();
  NoticeLine(" AT89C1051/2051/4051 flash programmer - rev. 2026-12-22");
  NoticeLine(" Port: " + PortDescription());
}

void WriteParameterEcho() {
  WriteText("Program parameters :");
  NewLine();
  // Arguments are numbered from 1, up to and including ArgCount.
  for (int i = 1; i <= ArgCount(); ++i) {
    WriteName(ArgText(i));
    WriteText("  ");
  }
  NewLine();
}

}  // namespace vemko

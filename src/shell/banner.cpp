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
  if (text.size() > width) text.resize(width);
  text.append(width - text.size(), ' ');
  return text;
}

void NoticeLine(const std::string& text) {
  TextAttribute = 0x70;
  WriteText(Fit(text, kBannerWidth));
  TextAttribute = 0x07;
  NewLine();
}

}  // namespace

void WriteBanner() {
  TextAttribute = 0x70;
  WriteText(Spaces(kBannerWidth));
  TextAttribute = 0x07;
  NewLine();
  WriteText(Fit(Spaces(16) + "Vemko V2.5", 56));
  NewLine();
  NoticeLine(" AT89C1051/2051/4051 flash programmer - rev. 2026-12-22");
  NoticeLine(" Port: " + PortDescription());
}

void WriteParameterEcho() {
  WriteText("Program parameters :");
  NewLine();
  for (int i = 1; i <= ArgCount(); ++i) {
    WriteText(ArgText(i));
    WriteText("  ");
  }
  NewLine();
}

}  // namespace vemko

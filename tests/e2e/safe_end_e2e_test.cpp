// The built program ended by a signal in the middle of programming on the real clock: it exits
// at once with 128 + signal, the simulated chip saved as far as it got.
#include <gtest/gtest.h>

#include <csignal>

#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// The code memory as the state file holds it, or empty when it cannot be read.
std::vector<int> SavedFlash(const std::string& text) {
  std::vector<int> bytes;
  size_t p = text.find("\n0000:");
  while (p != std::string::npos) {
    size_t end = text.find('\n', p + 1);
    std::string line =
        text.substr(p + 7, end == std::string::npos ? std::string::npos : end - p - 7);
    for (size_t i = 0; i + 1 < line.size(); i += 3)
      bytes.push_back(std::stoi(line.substr(i, 2), nullptr, 16));
    p = end == std::string::npos || end + 1 >= text.size() ? std::string::npos : end;
  }
  return bytes;
}

TEST(SafeEndE2E, SignalWhileProgrammingEndsAtOnceWithTheChipSavedSoFar) {
  ProgramDir d;
  std::string image(2048, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
  d.Write("img.bin", image);
  PtySession s(d, {"--port=sim", "--sim-state=chip.sim", "*img.bin", "-PLW"});
  // The state file is saved at least every quarter second while bytes are programmed.
  ASSERT_TRUE(s.WaitFor([&] {
    return d.Read("chip.sim").find("\n0000: 03 0A") != std::string::npos;
  })) << s.ScreenText();
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitExit(), 128 + SIGTERM) << s.ScreenText();

  std::vector<int> flash = SavedFlash(d.Read("chip.sim"));
  ASSERT_EQ(flash.size(), 2048u);
  size_t done = 0;
  while (done < flash.size() && flash[done] == static_cast<uint8_t>(image[done])) ++done;
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, 2048u) << "the signal came in the middle";
  for (size_t i = done; i < flash.size(); ++i) ASSERT_EQ(flash[i], 0xFF) << i;
}

}  // namespace
}  // namespace vemko::test

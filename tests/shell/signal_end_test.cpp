// A signal (or Ctrl+C) at the main screen ends the program at once: exit code 128 + signal, the
// board powered down, and the settings file not written, even with a changed choice and the
// user on the way out.
#include <gtest/gtest.h>

#include <csignal>

#include "main_screen_fixture.h"
#include "platform/signals.h"
#include "scripted_keys.h"

namespace vemko::test {
namespace {

using SignalEndTest = OnMainScreen<SimTest>;

TEST_F(SignalEndTest, SignalAtAKeyReadEndsWithoutWritingTheSettings) {
  struct Case {
    int sig;
    size_t atRead;  // 0 the first key of the main loop, 1 after Alt+C, 2 at "Leave program"
  } cases[] = {{SIGINT, 0}, {SIGTERM, 1}, {SIGHUP, 2}};
  for (const Case& c : cases) {
    ClearInterrupt();  // before any file is read: a pending signal would end the read
    LoadSettings();
    ResetKeyboard();
    observed.shots.clear();
    keys = ScriptedKeys();
    keys.Scan(scan::AltC).Scan(scan::AltX).Char('Y');
    size_t reads = 0;
    observed.onRead = [&] {
      if (reads++ == c.atRead) RaiseInterrupt(c.sig);
    };
    ProgramEnd end = RunToSafeEnd([] { RunMainScreen(); });
    EXPECT_EQ(end.code, 128 + c.sig) << c.atRead;
    EXPECT_EQ(end.message, "");
    EXPECT_EQ(reads, c.atRead + 1) << "no key is taken after the signal";
    EXPECT_EQ(board.ControlRegister() & 3, 0);
    EXPECT_EQ(ReadFile("vemko.cfg"), DefaultSettings()) << c.atRead;
  }
  ClearInterrupt();
}

}  // namespace
}  // namespace vemko::test

// Signals are set up as carefully as they are handled: a call that fails is said, and the program
// does not go on as if it were safe.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "fixture.h"
#include "platform/port.h"
#include "platform/signals.h"

namespace vemko::test {
namespace {

// Calls that change nothing in the test process; the one named fails.
int failingSignal = 0;
bool maskFails = false, stackFails = false;

int Action(int sig, const struct sigaction*, struct sigaction* old) {
  if (sig == failingSignal) {
    errno = EINVAL;
    return -1;
  }
  if (old) {
    *old = {};
    old->sa_handler = SIG_DFL;
  }
  return 0;
}
int Mask(int, const sigset_t*, sigset_t*) {
  if (!maskFails) return 0;
  errno = EINVAL;
  return -1;
}
int AltStack(const stack_t*, stack_t*) {
  if (!stackFails) return 0;
  errno = ENOMEM;
  return -1;
}
const SignalCalls kFake = {Action, Mask, AltStack};

class SignalSetupTest : public VemkoTest {
 protected:
  void SetUp() override {
    VemkoTest::SetUp();
    failingSignal = 0;
    maskFails = stackFails = false;
    SetSignalCalls(&kFake);
  }
};

TEST_F(SignalSetupTest, AHandlerThatCannotBeSetIsSaid) {
  const struct {
    int sig;
    bool crash;
    const char* error;
  } cases[] = {
      {SIGHUP, false, "cannot read the action of SIGHUP (sigaction: Invalid argument)"},
      {SIGTERM, false, "cannot catch SIGTERM (sigaction: Invalid argument)"},
      {SIGRTMAX, false, "cannot read the action of SIGRTMAX (sigaction: Invalid argument)"},
      {SIGTSTP, false, "cannot catch SIGTSTP (sigaction: Invalid argument)"},
      {SIGXFSZ, false, "cannot ignore SIGXFSZ (sigaction: Invalid argument)"},
      {SIGSEGV, true, "cannot catch SIGSEGV (sigaction: Invalid argument)"},
      {SIGABRT, true, "cannot catch SIGABRT (sigaction: Invalid argument)"},
  };
  for (const auto& c : cases) {
    failingSignal = c.sig;
    Error error;
    EXPECT_FALSE(c.crash ? InstallCrashHandlers(&error) : InstallSignalHandlers(&error)) << c.error;
    EXPECT_EQ(error.line, std::string("vemko: ") + c.error);
  }
  failingSignal = 0;
  stackFails = true;
  Error error;
  EXPECT_FALSE(InstallCrashHandlers(&error));
  EXPECT_EQ(error.line,
            "vemko: cannot give the crash handler its stack (sigaltstack: Cannot allocate memory)");
  stackFails = false;
  EXPECT_TRUE(InstallSignalHandlers(&error) && InstallCrashHandlers(&error)) << error.line;
}

// SIGTTIN and SIGTTOU that cannot be held while the board is powered: said, and the board is driven
// all the same.
TEST_F(SignalSetupTest, TerminalStopsThatCannotBeHeldAreSaid) {
  maskFails = true;
  PortWrite(0x37A, 0x02);
  EXPECT_EQ(memoryPort.control, 0x02);
  std::string said = TakePortProblem();
  EXPECT_NE(
      said.find(
          "vemko: warning: cannot hold SIGTTIN and SIGTTOU (sigprocmask: Invalid argument), so "
          "output from the background may stop the program with the board powered"),
      std::string::npos)
      << said;
  PortWrite(0x37A, 0x00);
}

}  // namespace
}  // namespace vemko::test

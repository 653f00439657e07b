// The built program ended by a signal in the middle of programming on the real clock: it exits
// at once with 128 + signal, the simulated chip saved as far as it got. And a batch run whose
// output pipe has lost its reader: ended by SIGPIPE after the safe end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "board/sim_state.h"
#include "pty_session.h"
#include "run_program.h"

extern char** environ;

namespace vemko::test {
namespace {

TEST(SafeEndE2E, SignalWhileProgrammingEndsAtOnceWithTheChipSavedSoFar) {
  ProgramDir d;
  std::string image(2048, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
  d.Write("img.bin", image);
  PtySession s(d, {"--port=sim", "--sim-state=chip.sim", "*img.bin", "-PLW"});
  // The state file is saved at least every quarter second while bytes are programmed.
  ASSERT_TRUE(s.PollFor([&] {
    return d.Read("chip.sim").find("\n0000: 03 0A") != std::string::npos;
  })) << s.ScreenText();
  s.Signal(SIGTERM);
  EXPECT_EQ(s.WaitExit(), 128 + SIGTERM) << s.ScreenText();

  SimChipState saved;
  std::string error;
  ASSERT_TRUE(ParseSimState(d.Read("chip.sim"), saved, error)) << error;
  ASSERT_EQ(saved.chip, SimChip::C2051);
  size_t done = 0;
  while (done < image.size() && saved.flash[done] == static_cast<uint8_t>(image[done])) ++done;
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, 2048u) << "the signal came in the middle";
  for (size_t i = done; i < image.size(); ++i) ASSERT_EQ(saved.flash[i], 0xFF) << i;
}

// Runs the program with stdout a pipe nobody reads, stderr to err.txt (a batch identification
// unless told otherwise); the wait status.
int RunIntoAClosedPipe(const ProgramDir& d, bool pipeSignalIgnored,
                       std::vector<std::string> words = {"--port=sim", "--sim-state=chip.sim",
                                                         "--sim-log=board.log", "-PI"}) {
  int p[2];
  if (pipe(p) != 0) return -1;
  close(p[0]);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, p[1], 1);
  posix_spawn_file_actions_addchdir_np(&fa, d.path().c_str());
  posix_spawn_file_actions_addopen(&fa, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t def;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &def);
  // The starter's ignored SIGPIPE is inherited; else it starts at its default action.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  if (!pipeSignalIgnored) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  std::string exe = d.Exe();
  std::vector<std::string> args = {exe};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), environ);
  sigaction(SIGPIPE, &old, nullptr);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(p[1]);
  int status = -1;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

TEST(SafeEndE2E, OutputPipeWithoutAReaderEndsThroughTheSafeEnd) {
  ProgramDir d;
  int status = RunIntoAClosedPipe(d, false);
  // Ended by the signal, as the caller expects, but only after the safe end.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_EQ(d.Read("chip.sim").rfind("vemko simulated chip 1\n", 0), 0u);
  EXPECT_NE(d.Read("board.log").find("\ncontrol 00\nvpp off\n"), std::string::npos);
  // The port was open, so the run was cut short: that is said.
  EXPECT_NE(d.Read("err.txt").find("vemko: ended by SIGPIPE; the board was powered down\n"),
            std::string::npos)
      << d.Read("err.txt");

  // Ignored by the starter, it stays ignored: the run goes on, but its output was lost, so it
  // does not end as a success.
  status = RunIntoAClosedPipe(d, true);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Before any port is opened, a reader that has gone (vemko -h | head -3) ends the program as it
// ends other tools: by the signal, and without a word.
TEST(SafeEndE2E, OutputPipeWithoutAReaderBeforeAnyPortEndsQuietly) {
  ProgramDir d;
  int status = RunIntoAClosedPipe(d, false, {"-h"});
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_EQ(d.Read("err.txt"), "");
}

}  // namespace
}  // namespace vemko::test

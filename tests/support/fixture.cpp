/*
 * Gives each test a program in its starting state, with its own clock, keys, output sink, port and
 * temporary directory. SetUp resets the global state first, then installs these and points the
 * settings paths into the directory; TearDown takes them out again and deletes the directory.
 * Between the two, StartOn and WalkWords run the words through the program's own planning code,
 * and the other helpers read or write files and screen cells.
 */
#include "fixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "board/direct_port.h"
#include "file_bytes.h"
#include "platform/cp437.h"
#include "platform/error_line.h"
#include "platform/file_system.h"
#include "platform/input_line.h"
#include "platform/output.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/realtime.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/wall_clock.h"
#include "shell/chip_log.h"
#include "shell/command_line.h"
#include "shell/plan.h"
#include "shell/startup.h"
#include "state/settings.h"
#include "terminal/full_screen.h"
#include "ui/file_dialog.h"

namespace vemko::test {

namespace {
// A port that counts as real hardware must not change the scheduling of the test process.
int NoChange(bool) {
  return 0;
}
const RealTimeCalls kNoRealTime = {NoChange, NoChange};

// Every seam and record of earlier work that a test may change, back to how the program starts,
// before each test and after it: a test that stops at a failed ASSERT leaves nothing behind.
void ResetSeams() {
  TakePortProblem();
  SetPortResolver(nullptr);
  SetIopermCall(nullptr);
  SetPortIoCalls(nullptr, nullptr);
  SetFileSystem(nullptr);
  SetSignalCalls(nullptr);
  State.BatchChipWork = false;
  FileList.fill(FileEntry{});
  FileCount = 0;
  CloseChipLog();
  SetInputLineSource(nullptr);
  SetStderrColors(ColorChoice::Auto);
  SetWallClockMs(0);
}
}  // namespace

void VemkoTest::StartOn(const std::vector<std::string>& words, const HostOptions& options) {
  SetArgs(words, dir + "/vemko");
  Startup(ReadPlan(words), RunPolicyFrom(options));
}

ChipRun VemkoTest::WalkWords(const std::vector<std::string>& words, const HostOptions& options) {
  SetArgs(words, dir + "/vemko");
  ChipRun run = FirstChipRun();
  WalkChip(ReadPlan(words), RunPolicyFrom(options), run);
  // A walk that did not finish ends the program with code 1, so callers get a run back only when
  // it was walked.
  if (!run.walked) ExitProgram(1);
  return run;
}

void VemkoTest::SetUp() {
  ResetSeams();
  ResetState();
  ResetConsole();
  ResetScreen();
  ResetKeyboard();
  ClearInterrupt();
  TakeContinue();
  SetClock(&clock);
  SetKeySource(&keys);
  SetStreamSink(&out);
  SetPresenter(nullptr);
  SetFullScreenHeadless(true);
  UsePort(&memoryPort, 0x378);
  SetRealTimeCalls(&kNoRealTime);
  ResetRealTimeNotice();
  // mkdtemp writes the chosen name over the Xs, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/vemko-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  oldCwd_ = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // No test reads or writes the settings of whoever runs the tests.
  const char* home = getenv("HOME");
  // The text is copied because a later setenv may invalidate getenv's pointer. An empty optional
  // means HOME was unset, which TearDown restores differently from an empty value.
  oldHome_ = home ? std::optional<std::string>(home) : std::nullopt;
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  SetSystemConfigDir(dir + "/etc");
}

void VemkoTest::TearDown() {
  // The process must leave the directory before it is removed, or it would be left with a working
  // directory that no longer exists.
  std::filesystem::current_path(oldCwd_);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  SetClock(nullptr);
  SetKeySource(nullptr);
  SetStreamSink(nullptr);
  UsePort(nullptr, 0);
  // This has to come while kNoRealTime is still set, so that leaving cannot reach the scheduling
  // of the test process.
  LeaveRealTime();
  SetRealTimeCalls(nullptr);
  ClearInterrupt();
  TakeContinue();
  SetSystemConfigDir("");
  if (oldHome_)
    setenv("HOME", oldHome_->c_str(), 1);
  else
    unsetenv("HOME");
  ResetSeams();
}

// Runs fn and gives the code of the ExitRequest it throws. If fn returns normally, the test is
// marked failed and the result is -1, with message left as it was; other exceptions pass through.
int VemkoTest::ExitCodeOf(const std::function<void()>& fn, std::string* message) {
  try {
    fn();
  } catch (const ExitRequest& e) {
    if (message) *message = e.message;
    return e.code;
  }
  ADD_FAILURE() << "expected the program to end";
  return -1;
}

void VemkoTest::WriteFile(const std::string& name, const std::string& bytes) const {
  WriteBytes(Path(name), bytes);
}

std::string VemkoTest::ReadFile(const std::string& name) const {
  return ReadBytes(Path(name));
}

bool VemkoTest::FileExists(const std::string& name) const {
  return std::filesystem::exists(Path(name));
}

std::string VemkoTest::Row(int row) const {
  std::string s;
  // Rows count from 1 here and from 0 in Screen(), so Row(1) reads row 0. Characters outside ASCII
  // take several bytes, so the string can be longer than kScreenCols.
  for (int c = 0; c < kScreenCols; ++c) s += Cp437ToUtf8(Screen().At(c, row - 1).ch);
  return s;
}

const Cell& VemkoTest::At(int column, int row) const {
  return Screen().At(column - 1, row - 1);
}

void VemkoTest::PlaceProgramHere() {
  SetArgs({}, dir + "/vemko");
}

void VemkoTest::UseFullScreenFace() {
  SetConsoleMode(ConsoleMode::Grid);
  State.Interactive = 1;
  State.ColorDisplay = 1;
}

// The pattern gets positions counted from 0, unlike At and Row: the cell from pattern(0, 0) is
// read back with At(1, 1).
void VemkoTest::FillScreen(const std::function<Cell(int, int)>& pattern) {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) Screen().At(c, r) = pattern(c, r);
}

void ScreenTest::SetUp() {
  // The base must go first, because its resets of state and console would undo the full-screen
  // settings.
  VemkoTest::SetUp();
  UseFullScreenFace();
}

std::string DefaultSettings() {
  return ReadBytes(std::string(VEMKO_SOURCE_DIR) + "/data/vemko.cfg");
}

std::string CapturedStderr() {
  // Output still waiting has to be written before the capture ends, or it would be missing from
  // the result. The test must have started the capture itself, once for each call.
  DrainOutput();
  return testing::internal::GetCapturedStderr();
}

}  // namespace vemko::test

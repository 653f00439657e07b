// The headless test bench: a virtual clock, a scripted keyboard, a captured stream console, the
// cell grid, a memory port at 0x378 and a temporary working directory.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "memory_port.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/port.h"
#include "scripted_keys.h"
#include "shell/chip_run.h"
#include "shell/host_options.h"
#include "state/state.h"
#include "terminal/stream_sinks.h"

namespace vemko::test {

// What reached stderr since testing::internal::CaptureStderr(), the output queue written first:
// a line printed while the board is powered waits in it.
std::string CapturedStderr();

class VemkoTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs fn and returns the exit code it ended with; fails the test when it returns normally.
  int ExitCodeOf(const std::function<void()>& fn, std::string* message = nullptr);

  // The program's start on these words (the parameter echo's and the plan's) with the run's
  // host options, as main hands them over.
  void StartOn(const std::vector<std::string>& words, const HostOptions& options = {});
  // One chip's walk of these words with the run's host options; a step that fails ends it with
  // exit code 1, as a batch run does. The chip's run, as the walk returned it.
  ChipRun WalkWords(const std::vector<std::string>& words, const HostOptions& options = {});

  // Files in the temporary directory (which is also the current directory).
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool FileExists(const std::string& name) const;

  // A 1-based screen row as UTF-8 text, and one cell.
  std::string Row(int row) const;
  const Cell& At(int column, int row) const;

  // Makes the program believe it lives in the temporary directory (settings, help file).
  void PlaceProgramHere();

  // The full-screen face, headless: the grid console, interactive, colour display.
  void UseFullScreenFace();
  // Sets every screen cell to pattern(column, row), both 0-based.
  void FillScreen(const std::function<Cell(int, int)>& pattern);

  VirtualClock clock;
  ScriptedKeys keys;
  CaptureSink out;
  MemoryPort memoryPort;
  std::string dir;

 private:
  std::string oldCwd_;
  std::optional<std::string> oldHome_;  // tests may change HOME
};

// A test of what the full-screen face draws: the bench with the grid console, interactive, in
// colour.
class ScreenTest : public VemkoTest {
 protected:
  void SetUp() override;
};

// The build's default settings file, byte for byte.
std::string DefaultSettings();

}  // namespace vemko::test

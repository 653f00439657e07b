// Software cost on the virtual clock with the simulated board: how fast the program can change
// port lines, and how many bytes a second it can program and verify on a 4 KB chip when the chip
// and the port cost nothing. A real port takes about 1 us per access, so 20 million line steps a
// second keep the program far from being the bottleneck.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "board/sim_board.h"
#include "link/pattern.h"
#include "link/sequences.h"
#include "ops/program.h"
#include "ops/verify.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port.h"
#include "platform/screen.h"
#include "state/state.h"

using namespace vemko;

namespace {

constexpr uint16_t kBase = 0x378;
constexpr double kLineStepGoal = 20e6;
// ShiftOutByte: P3.4 low, latch high, three steps per bit, latch low, P3.4 high.
constexpr int kStepsPerShiftOut = 2 + 8 * 3 + 2;

// The full-screen face's cell grid on a 4 KB chip, no presenter, no message boxes.
struct Bench {
  VirtualClock clock;
  SimBoard board{SimChip::C4051};
  Bench() {
    SetClock(&clock);
    UsePort(&board, kBase);
    ResetState();
    ResetScreen();
    SetConsoleMode(ConsoleMode::Grid);
    State.PortBase = kBase;
    State.McuSize = 4096;
    State.Interactive = 1;
    State.ShowMessages = 0;
    State.ColorDisplay = 1;
    std::mt19937 rng(2051);
    for (auto& b : State.Image) b = static_cast<uint8_t>(rng());
  }
  ~Bench() {
    UsePort(nullptr, 0);
    SetClock(nullptr);
  }
};

void LineSteps(benchmark::State& st) {
  Bench b;
  PowerUp(kBase);
  EnterWriteMode(kBase);
  uint8_t v = 0;
  for (auto _ : st) ShiftOutByte(kBase, v++);
  st.counters["line_steps_per_s"] = benchmark::Counter(
      static_cast<double>(st.iterations()) * kStepsPerShiftOut, benchmark::Counter::kIsRate);
}
BENCHMARK(LineSteps);

void ProgramChip(benchmark::State& st) {
  Bench b;
  for (auto _ : st) {
    b.board.InsertChip(SimChip::C4051);  // blank again, so every pass writes every byte
    ProgramMcu();
  }
  st.counters["bytes_per_s"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * 4096, benchmark::Counter::kIsRate);
}
BENCHMARK(ProgramChip)->Unit(benchmark::kMillisecond);

void VerifyChip(benchmark::State& st) {
  Bench b;
  ProgramMcu();
  for (auto _ : st) {
    VerifyMcu();
    if (State.ErrorFlag) st.SkipWithError("verify found a difference");
  }
  st.counters["bytes_per_s"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * 4096, benchmark::Counter::kIsRate);
}
BENCHMARK(VerifyChip)->Unit(benchmark::kMillisecond);

// The console table as usual, and the figures kept for the goal lines.
// With --benchmark_repetitions the median stands for the benchmark.
class Reporter : public benchmark::ConsoleReporter {
 public:
  explicit Reporter(OutputOptions options) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      for (const auto& [name, counter] : r.counters)
        figures[r.run_name.function_name + "." + name] = counter.value;
    }
  }
  std::map<std::string, double> figures;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Colours only on a terminal, so that bench/results.md stays plain text.
  Reporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                            : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto get = [&](const char* key) {
    auto it = reporter.figures.find(key);
    return it == reporter.figures.end() ? 0.0 : it->second;
  };
  double steps = get("LineSteps.line_steps_per_s");
  double program = get("ProgramChip.bytes_per_s");
  double verify = get("VerifyChip.bytes_per_s");
  bool met = steps >= kLineStepGoal;
  std::printf("\nline steps per second      %12.0f   goal >= %.0f   %s\n", steps, kLineStepGoal,
              met ? "met" : "MISSED");
  std::printf("programmed bytes per second %11.0f   (the chip itself: %.0f)\n", program,
              1e6 / kSimWriteCycleUs);
  std::printf("verified bytes per second  %12.0f\n", verify);
  std::printf("result: line steps per second | %.3g | >= 2e+07 | %s\n", steps,
              met ? "met" : "MISSED");
  std::printf("result: programmed bytes per second (4 KB chip) | %.3g | - | -\n", program);
  std::printf("result: verified bytes per second (4 KB chip) | %.3g | - | -\n", verify);
  return 0;
}

// Whole batch runs of the built program with the real clock.
// 1. Load a 4096-byte image, identify, erase, write and verify a simulated AT89C4051, at the
//    chip's own pace and at the slowest write cycle the data sheet allows (2 ms a byte). The
//    chip's own time is the floor: the erase wait (31 hundredths) and 4096 write cycles. The
//    processor time of the same runs shows how much of the wall time the program kept a core.
// 2. Blinky.ihx (155 bytes of code) loaded, erased, written and verified on a simulated
//    AT89C2051, with and without --skip-ff; both runs must leave the same chip.
// Usage: bench_batch [RUNS]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "run_program.h"

using namespace vemko::test;

namespace {

constexpr double kEraseS = 0.31;
constexpr double kWallGoal = 1.005;
constexpr double kCpuGoal = 0.10;
constexpr double kSkipFfGoalS = 0.7;

double NowS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// User and system time of the children waited for so far.
double ChildrenCpuS() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  auto s = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return s(u.ru_utime) + s(u.ru_stime);
}

struct Run {
  double wall = 0, cpu = 0;
};

// Runs the program with args; false (and why on stderr) unless it ends with 0 and says want.
bool Timed(const ProgramDir& dir, const std::vector<std::string>& args, const char* want,
           Run& run) {
  double cpu0 = ChildrenCpuS(), t0 = NowS();
  RunResult r = RunVemko(dir.Exe(), args, dir.path(), 120);
  run.wall = NowS() - t0;
  run.cpu = ChildrenCpuS() - cpu0;
  if (r.code == 0 && r.out.find(want) != std::string::npos) return true;
  std::fprintf(stderr, "bench_batch: the run failed (exit %d)\n%s%s", r.code, r.out.c_str(),
               r.err.c_str());
  return false;
}

const Run& Median(std::vector<Run>& runs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.wall < b.wall; });
  return runs[runs.size() / 2];
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

// The 4 KB run at a write cycle of cycleMs; false when a run failed.
bool FourKilobytes(const ProgramDir& dir, int runs, double cycleMs, const std::string& fault) {
  std::vector<std::string> args = {"--port=sim", "--sim-chip=4051", "*img.bin", "-PLIEWV"};
  if (!fault.empty()) args.insert(args.begin() + 2, "--sim-fault=" + fault);
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) {
    Run r;
    if (!Timed(dir, args, "Contents MATCH", r)) return false;
    all.push_back(r);
  }
  double best = std::min_element(all.begin(), all.end(), [](const Run& a, const Run& b) {
                  return a.wall < b.wall;
                })->wall;
  const Run& m = Median(all);
  const double floor = kEraseS + 4096 * cycleMs / 1000;
  const double ratio = m.wall / floor, share = m.cpu / m.wall;
  const std::string what =
      fault.empty() ? "batch -PLIEWV" : "batch -PLIEWV, chip at " + fault.substr(5) + " us a byte";
  std::printf("batch vemko --port=sim --sim-chip=4051 %s'*img.bin' -PLIEWV, 4096 bytes, %d runs\n",
              fault.empty() ? "" : ("--sim-fault=" + fault + " ").c_str(), runs);
  std::printf("  wall time     median %.3f s, best %.3f s\n", m.wall, best);
  std::printf("  floor         %.3f s (erase wait 0.31 s + 4096 x %.1f ms)\n", floor, cycleMs);
  std::printf("  wall / floor  %.4f   goal <= %.3f   %s\n", ratio, kWallGoal,
              Verdict(ratio <= kWallGoal));
  std::printf("  CPU time      %.3f s of the median run\n", m.cpu);
  std::printf("  CPU / wall    %.3f   goal <= %.2f   %s\n", share, kCpuGoal,
              Verdict(share <= kCpuGoal));
  std::printf("result: %s wall / floor | %.4f (%.3f s) | <= %.3f | %s\n", what.c_str(), ratio,
              m.wall, kWallGoal, Verdict(ratio <= kWallGoal));
  std::printf("result: %s CPU / wall | %.3f (%.3f s) | <= %.2f | %s\n", what.c_str(), share, m.cpu,
              kCpuGoal, Verdict(share <= kCpuGoal));
  return true;
}

bool Blinky(const ProgramDir& dir, int runs) {
  dir.Write("Blinky.ihx", TestData("Blinky.ihx"));
  double median[2] = {0, 0};
  for (int skip : {0, 1}) {
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) {
      const std::string state = "blinky" + std::to_string(skip) + ".sim";
      std::remove(dir.File(state).c_str());
      std::vector<std::string> args = {"--port=sim", "--sim-state=" + state, "*Blinky.ihx",
                                       "-PLEWV"};
      if (skip) args.insert(args.begin() + 1, "--skip-ff");
      Run r;
      if (!Timed(dir, args, "Contents MATCH", r)) return false;
      all.push_back(r);
    }
    median[skip] = Median(all).wall;
  }
  if (dir.Read("blinky0.sim") != dir.Read("blinky1.sim") || dir.Read("blinky0.sim").empty()) {
    std::fprintf(stderr, "bench_batch: --skip-ff left another chip than the run without it\n");
    return false;
  }
  const bool met = median[1] <= kSkipFfGoalS;
  std::printf("batch vemko --port=sim [--skip-ff] '*Blinky.ihx' -PLEWV, AT89C2051, %d runs each\n",
              runs);
  std::printf("  without --skip-ff  median %.3f s (2048 write cycles)\n", median[0]);
  std::printf("  with --skip-ff     median %.3f s   goal <= %.1f s   %s (same chip afterwards)\n",
              median[1], kSkipFfGoalS, Verdict(met));
  std::printf("result: Blinky.ihx -PLEWV on a 2051, wall | %.3f s | - | -\n", median[0]);
  std::printf(
      "result: Blinky.ihx -PLEWV on a 2051 with --skip-ff, wall | %.3f s | <= %.1f s | %s\n",
      median[1], kSkipFfGoalS, Verdict(met));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  ProgramDir dir;
  std::string image(4096, '\0');
  std::mt19937 rng(4051);
  for (char& c : image) c = static_cast<char>(rng() & 0xFF);
  dir.Write("img.bin", image);

  if (!FourKilobytes(dir, runs, 1.2, "")) return 1;
  if (!FourKilobytes(dir, runs, 2.0, "slow:2000")) return 1;
  if (!Blinky(dir, runs)) return 1;
  return 0;
}

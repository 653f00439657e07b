// Whole batch runs of the built program with the real clock.
// 1. Load a 4096-byte image, identify, erase, write and verify a simulated AT89C4051, at the
//    chip's own pace and at the slowest write cycle the data sheet allows (2 ms a byte). The
//    chip's own time is the floor: the erase wait (31 hundredths) and 4096 write cycles. The
//    processor time of the same runs shows how much of the wall time the program kept a core.
// 2. Blinky.ihx (155 bytes of code) loaded, erased, written and verified on a simulated
//    AT89C2051, with and without --skip-ff; both runs must leave the same chip.
// 3. Blinky.ihx -PLIEWV --skip-ff on a 2051 with --erase=always, --erase=auto onto a blank chip
//    and --update onto a chip that holds it, the three runs taken in turn so that they share the
//    machine's load; then each traced once, its port accesses counted to model a real port, where
//    an access costs 1 to 3 us, against the simulated board's one per microsecond.
// Usage: bench_batch [RUNS]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "file_bytes.h"
#include "numbers.h"
#include "run_program.h"

using namespace vemko::test;

namespace {

constexpr double kEraseS = 0.31;
constexpr double kWallGoal = 1.005;
constexpr double kCpuGoal = 0.10;
constexpr double kSkipFfGoalS = 0.7;
constexpr double kEraseAutoGoal = 0.55;
constexpr double kUpdateGoal = 0.15;
constexpr double kWriteCycleS = 0.0012;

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

// The simulated board's log line "program N erase M ...": write cycles and erases.
bool PulseCounts(const std::string& log, int& writes, int& erases) {
  size_t p = log.find("\nprogram ");
  if (p == std::string::npos) return false;
  std::istringstream line(log.substr(p + 1));
  std::string program, erase;
  return line >> program >> writes >> erase >> erases && erase == "erase";
}

// Port accesses of a trace, the ready wait's polls left out: on a real port the chip's own write
// cycle stands in for them. A line ending in +N stands for N more reads like it. -1 when a +N
// holds no number.
long AccessesOutsideReadyWait(const std::string& trace) {
  long n = 0;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string time, kind, reg, value, sequence, more;
    fields >> time >> kind >> reg >> value >> sequence >> more;
    if (sequence == "WaitReady") continue;
    long repeats = 0;
    if (more.size() > 1 && more[0] == '+') {
      const std::optional<long> given = vemko::WholeNumber<long>(std::string_view(more).substr(1));
      if (!given) return -1;
      repeats = *given;
    }
    n += 1 + repeats;
  }
  return n;
}

struct SpareCase {
  const char* what;
  std::vector<std::string> options;
  const char* chip;  // the state file's chip before the run: "" a blank one
};

// Leaves the state file holding what img (a file in dir) puts on a blank chip.
bool Program(const ProgramDir& dir, const std::string& state, const std::string& img) {
  std::remove(dir.File(state).c_str());
  RunResult r = RunVemko(dir.Exe(), {"--port=sim", "--sim-state=" + state, "*" + img, "-PLIEWV"},
                         dir.path(), 120);
  if (r.code == 0) return true;
  std::fprintf(stderr, "bench_batch: programming %s failed\n%s%s", img.c_str(), r.out.c_str(),
               r.err.c_str());
  return false;
}

bool SparedWork(const ProgramDir& dir, int runs) {
  dir.Write("Blinky.ihx", TestData("Blinky.ihx"));
  // The image as a 2048-byte file, and two chips that cost the read without sparing anything:
  // blank but for its last byte, and holding the image but for its last byte.
  RunResult saved =
      RunVemko(dir.Exe(), {"--port=sim", "*Blinky.ihx", "+blinky.bin", "-PLS"}, dir.path(), 60);
  std::string image = dir.Read("blinky.bin");
  if (saved.code != 0 || image.size() != 2048) {
    std::fprintf(stderr, "bench_batch: saving Blinky.ihx as 2048 bytes failed\n%s",
                 saved.err.c_str());
    return false;
  }
  std::string lastOnly(2048, '\xFF');
  lastOnly.back() = '\0';
  dir.Write("last.bin", lastOnly);
  image.back() = static_cast<char>(image.back() ^ 0x5A);
  dir.Write("near.bin", image);
  if (!Program(dir, "held.sim", "Blinky.ihx") || !Program(dir, "last.sim", "last.bin") ||
      !Program(dir, "near.sim", "near.bin"))
    return false;

  const SpareCase cases[] = {
      {"--erase=always, blank chip", {}, ""},
      {"--erase=auto, blank chip", {"--erase=auto"}, ""},
      {"--update, chip holding it", {"--update"}, "held.sim"},
      {"--erase=auto, blank but the last byte", {"--erase=auto"}, "last.sim"},
      {"--update, all but the last byte", {"--update"}, "near.sim"},
  };
  auto args = [&](const SpareCase& c, const std::vector<std::string>& more) {
    std::vector<std::string> a = {"--port=sim", "--sim-state=run.sim", "--skip-ff"};
    a.insert(a.end(), c.options.begin(), c.options.end());
    a.insert(a.end(), more.begin(), more.end());
    a.insert(a.end(), {"*Blinky.ihx", "-PLIEWV"});
    return a;
  };
  auto prepare = [&](const SpareCase& c) {
    std::remove(dir.File("run.sim").c_str());
    if (*c.chip) dir.Write("run.sim", dir.Read(c.chip));
  };
  // The timed three, in turn.
  std::vector<Run> timed[3];
  for (int i = 0; i < runs; ++i)
    for (int k = 0; k < 3; ++k) {
      prepare(cases[k]);
      Run r;
      if (!Timed(dir, args(cases[k], {}), "Contents MATCH", r)) return false;
      timed[k].push_back(r);
    }
  const double always = Median(timed[0]).wall, autoS = Median(timed[1]).wall,
               update = Median(timed[2]).wall;
  const double autoRatio = autoS / always, updateRatio = update / always;
  std::printf(
      "batch vemko --port=sim --skip-ff [OPTION] '*Blinky.ihx' -PLIEWV, AT89C2051,\n"
      "the three in turn, %d runs each\n",
      runs);
  std::printf("  --erase=always, blank chip   median %.3f s\n", always);
  std::printf("  --erase=auto, blank chip     median %.3f s   %.3f of it   goal <= %.2f   %s\n",
              autoS, autoRatio, kEraseAutoGoal, Verdict(autoRatio <= kEraseAutoGoal));
  std::printf("  --update, chip holding it    median %.3f s   %.3f of it   goal <= %.2f   %s\n",
              update, updateRatio, kUpdateGoal, Verdict(updateRatio <= kUpdateGoal));

  std::printf(
      "modelled on a real port: the port accesses of one traced run of each (the ready\n"
      "wait's polls left out), the erase wait %.2f s and a write cycle %.1f ms\n",
      kEraseS, kWriteCycleS * 1000);
  std::printf("  %-40s %9s %6s %6s %9s %9s\n", "run", "accesses", "erases", "writes", "at 1 us",
              "at 3 us");
  double model[2][5];
  for (int k = 0; k < 5; ++k) {
    prepare(cases[k]);
    std::remove(dir.File("run.trace").c_str());
    RunResult r = RunVemko(dir.Exe(), args(cases[k], {"--trace=run.trace", "--sim-log=run.log"}),
                           dir.path(), 120);
    int writes = 0, erases = 0;
    if (r.code != 0 || !PulseCounts(dir.Read("run.log"), writes, erases)) {
      std::fprintf(stderr, "bench_batch: the traced run '%s' failed\n%s", cases[k].what,
                   r.err.c_str());
      return false;
    }
    const long accesses = AccessesOutsideReadyWait(dir.Read("run.trace"));
    if (accesses < 0) {
      std::fprintf(stderr, "bench_batch: the trace of '%s' has a line whose +N is no number\n",
                   cases[k].what);
      return false;
    }
    const double chipS = erases * kEraseS + writes * kWriteCycleS;
    model[0][k] = chipS + static_cast<double>(accesses) * 1e-6;
    model[1][k] = chipS + static_cast<double>(accesses) * 3e-6;
    std::printf("  %-40s %9ld %6d %6d %8.3fs %8.3fs\n", cases[k].what, accesses, erases, writes,
                model[0][k], model[1][k]);
  }
  std::printf(
      "result: Blinky.ihx -PLIEWV --skip-ff, --erase=auto / always, blank 2051 | %.3f (%.3f s "
      "/ %.3f s) | <= %.2f | %s\n",
      autoRatio, autoS, always, kEraseAutoGoal, Verdict(autoRatio <= kEraseAutoGoal));
  std::printf(
      "result: Blinky.ihx -PLIEWV --skip-ff, --update / --erase=always, chip holding it | "
      "%.3f (%.3f s / %.3f s) | <= %.2f | %s\n",
      updateRatio, update, always, kUpdateGoal, Verdict(updateRatio <= kUpdateGoal));
  for (int a = 0; a < 2; ++a) {
    const int us = a ? 3 : 1;
    std::printf(
        "result: modelled port at %d us an access, saved by --erase=auto (blank chip) / "
        "--update (chip holding it) | %.3f s / %.3f s | - | -\n",
        us, model[a][0] - model[a][1], model[a][0] - model[a][2]);
    std::printf(
        "result: modelled port at %d us an access, cost of a read that spares nothing "
        "(blank but the last byte / all but the last byte) | %+.3f s / %+.3f s | - | -\n",
        us, model[a][3] - model[a][0], model[a][4] - model[a][0]);
  }
  return true;
}

int main(int argc, char** argv) {
  int runs = RunsArgument(argc, argv, 3);
  ProgramDir dir;
  std::string image(4096, '\0');
  std::mt19937 rng(4051);
  for (char& c : image) c = static_cast<char>(rng() & 0xFF);
  dir.Write("img.bin", image);

  if (!FourKilobytes(dir, runs, 1.2, "")) return 1;
  if (!FourKilobytes(dir, runs, 2.0, "slow:2000")) return 1;
  if (!Blinky(dir, runs)) return 1;
  if (!SparedWork(dir, runs)) return 1;
  return 0;
}

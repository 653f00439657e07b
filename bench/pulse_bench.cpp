// Timing on the real clock over whole 4 KB programming runs of the simulated AT89C4051: the widest
// PROG pulse of a code byte the board saw (the chip allows 110 us), read from its log, and what
// --trace costs in wall time (goal: at most 10 %). Usage: bench_pulse [RUNS]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "numbers.h"
#include "run_program.h"

using namespace vemko::test;

namespace {

constexpr unsigned long long kPulseLimitUs = 110;
constexpr double kTraceCostGoal = 0.10;

// The monotonic clock does not jump when the system time is set, so the difference of two calls is
// a true duration.
double NowS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The number after "\nname " in the board's log, or -1.
long long LogValue(const std::string& log, const std::string& name) {
  // The newline before and the blank after make the whole name match at the start of a line;
  // size() + 2 then skips both. For "program" found at 10, the number is read from 10 + 7 + 2 =
  // 19. A name on the very first line of the log has no newline before it and is not found.
  size_t at = log.find("\n" + name + " ");
  if (at == std::string::npos) return -1;
  return vemko::LeadingNumber<long long>(std::string_view(log).substr(at + name.size() + 2))
      .value_or(-1);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = RunsArgument(argc, argv, 3);
  ProgramDir dir;
  std::string image(4096, '\0');
  std::mt19937 rng(4051);
  for (char& c : image) c = static_cast<char>(rng() & 0x7F);  // no FF: every byte is pulsed
  dir.Write("img.bin", image);

  long long widest = 0, tooLong = 0;
  std::vector<double> plain, traced;
  // Plain runs (even i) and traced runs (odd i) alternate, so that a slow change in the machine's
  // load falls on both. With 3 runs, i goes from 0 to 5 and each list gets three times.
  for (int i = 0; i < 2 * runs; ++i) {
    bool trace = i % 2 == 1;
    std::vector<std::string> args = {"--port=sim", "--sim-chip=4051", "--sim-log=board.log",
                                     "*img.bin", "-PLIEW"};
    if (trace) args.push_back("--trace=trace.txt");
    double t0 = NowS();
    RunResult r = RunVemko(dir.Exe(), args, dir.path(), 120);
    (trace ? traced : plain).push_back(NowS() - t0);
    std::string log = dir.Read("board.log");
    long long w = LogValue(log, "prog-pulse-max-us");
    // A missing log value arrives as -1 and fails here, as does a run that pulsed fewer than all
    // 4096 bytes, whose time would not be comparable.
    if (r.code != 0 || w < 0 || LogValue(log, "program") != 4096) {
      std::fprintf(stderr, "bench_pulse: the run failed (exit %d)\n%s%s%s", r.code, r.out.c_str(),
                   r.err.c_str(), log.c_str());
      return 1;
    }
    widest = std::max(widest, w);
    for (size_t at = log.find("violation ProgPulseTooLong"); at != std::string::npos;
         at = log.find("violation ProgPulseTooLong", at + 1))
      ++tooLong;
  }
  std::sort(plain.begin(), plain.end());
  std::sort(traced.begin(), traced.end());
  // The middle element of each sorted list is its median, the upper of the two middle ones for an
  // even count. Medians of 5.5 s traced and 5.0 s plain give 5.5 / 5.0 - 1 = 0.10, just at the
  // goal.
  double cost = traced[traced.size() / 2] / plain[plain.size() / 2] - 1;
  bool cheap = cost <= kTraceCostGoal;
  bool met = static_cast<unsigned long long>(widest) <= kPulseLimitUs;
  std::printf("batch -PLIEW of 4096 bytes on the simulated AT89C4051, real clock, %d runs\n", runs);
  std::printf("  widest PROG pulse of a code byte  %lld us   limit %llu us   %s\n", widest,
              kPulseLimitUs, met ? "met" : "MISSED");
  std::printf("  pulses over the limit             %lld of %d\n", tooLong, 2 * runs * 4096);
  std::printf("  wall time, median                 %.3f s plain, %.3f s with --trace\n",
              plain[plain.size() / 2], traced[traced.size() / 2]);
  std::printf("  cost of --trace                   %+.1f %%   goal <= %.0f %%   %s\n", cost * 100,
              kTraceCostGoal * 100, cheap ? "met" : "MISSED");
  std::printf("result: widest PROG pulse, 4 KB run | %lld us | <= %llu us | %s\n", widest,
              kPulseLimitUs, met ? "met" : "MISSED");
  std::printf("result: --trace cost, 4 KB run | %+.1f %% | <= %.0f %% | %s\n", cost * 100,
              kTraceCostGoal * 100, cheap ? "met" : "MISSED");
  // A missed goal shows only in the printed lines; the exit code is 1 just for a failed run.
  return 0;
}

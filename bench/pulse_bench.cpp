// Timing on the real clock over whole 4 KB programming runs of the simulated AT89C4051: the widest
// PROG pulse of a code byte the board saw (the chip allows 110 us), read from its log.
// Usage: bench_pulse [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "run_program.h"

using namespace vemko::test;

namespace {

constexpr unsigned long long kPulseLimitUs = 110;

// The number after "\nname " in the board's log, or -1.
long long LogValue(const std::string& log, const std::string& name) {
  size_t at = log.find("\n" + name + " ");
  if (at == std::string::npos) return -1;
  return std::atoll(log.c_str() + at + name.size() + 2);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  ProgramDir dir;
  std::string image(4096, '\0');
  std::mt19937 rng(4051);
  for (char& c : image) c = static_cast<char>(rng() & 0x7F);  // no FF: every byte is pulsed
  dir.Write("img.bin", image);

  long long widest = 0, tooLong = 0;
  for (int i = 0; i < runs; ++i) {
    RunResult r = RunVemko(dir.Exe(),
                           {"--port=sim", "--sim-chip=4051", "--sim-log=board.log", "*img.bin",
                            "-PLIEW"},
                           dir.path(), 120);
    std::string log = dir.Read("board.log");
    long long w = LogValue(log, "prog-pulse-max-us");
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
  bool met = static_cast<unsigned long long>(widest) <= kPulseLimitUs;
  std::printf("batch -PLIEW of 4096 bytes on the simulated AT89C4051, real clock, %d runs\n", runs);
  std::printf("  widest PROG pulse of a code byte  %lld us   limit %llu us   %s\n", widest,
              kPulseLimitUs, met ? "met" : "MISSED");
  std::printf("  pulses over the limit             %lld of %d\n", tooLong, runs * 4096);
  std::printf("result: widest PROG pulse, 4 KB run | %lld us | <= %llu us | %s\n", widest,
              kPulseLimitUs, met ? "met" : "MISSED");
  return 0;
}

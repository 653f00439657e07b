// The whole batch run with the real clock: load a 4096-byte image, identify, erase, write and
// verify a simulated AT89C4051. The chip's own time is the floor: the erase wait (31 hundredths)
// and 4096 write cycles of 1.2 ms. Usage: bench_batch [RUNS]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "run_program.h"

using namespace vemko::test;

namespace {

constexpr double kFloorS = 0.31 + 4096 * 0.0012;
constexpr double kGoal = 1.02;

double NowS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  ProgramDir dir;
  std::string image(4096, '\0');
  std::mt19937 rng(4051);
  for (char& c : image) c = static_cast<char>(rng() & 0xFF);
  dir.Write("img.bin", image);

  std::vector<double> walls;
  for (int i = 0; i < runs; ++i) {
    double t0 = NowS();
    RunResult r = RunVemko(dir.Exe(), {"--port=sim", "--sim-chip=4051", "*img.bin", "-PLIEWV"},
                           dir.path(), 120);
    double wall = NowS() - t0;
    if (r.code != 0 || r.out.find("Contents MATCH") == std::string::npos) {
      std::fprintf(stderr, "bench_batch: the run failed (exit %d)\n%s%s", r.code, r.out.c_str(),
                   r.err.c_str());
      return 1;
    }
    walls.push_back(wall);
  }
  std::sort(walls.begin(), walls.end());
  double best = walls.front();
  double median = walls[walls.size() / 2];
  double ratio = median / kFloorS;
  std::printf("batch vemko --port=sim --sim-chip=4051 '*img.bin' -PLIEWV, 4096 bytes, %d runs\n",
              runs);
  std::printf("  wall time     median %.3f s, best %.3f s\n", median, best);
  std::printf("  floor         %.3f s (erase wait 0.31 s + 4096 x 1.2 ms)\n", kFloorS);
  std::printf("  wall / floor  %.4f   goal <= %.2f   %s\n", ratio, kGoal,
              ratio <= kGoal ? "met" : "MISSED");
  std::printf("result: batch -PLIEWV wall / floor | %.4f (%.3f s) | <= %.2f | %s\n", ratio, median,
              kGoal, ratio <= kGoal ? "met" : "MISSED");
  return 0;
}

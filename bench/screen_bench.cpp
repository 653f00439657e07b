// The full-screen face through a pseudo-terminal: F5 on a simulated AT89C4051 with real chip
// timing (identification, erase, program, verify and report on; messages and protection off),
// from the F5 key to the report on the screen. Prints the bytes written to the terminal in that
// time, the time over the chip's own floor, the same floor as the batch run's: the erase wait
// (31 hundredths) and 4096 write cycles of 1.2 ms, and the processor time the program took in
// that time. Usage: bench_screen [RUNS]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "numbers.h"
#include "pty_session.h"
#include "run_program.h"

using namespace vemko::test;

namespace {

constexpr double kFloorS = 0.31 + 4096 * 0.0012;
constexpr double kTimeGoal = 1.03;
constexpr double kBytesGoal = 64 * 1024;
constexpr double kCpuGoal = 0.10;

double NowS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The user and system time of process pid so far, from /proc/PID/stat; -1 if unreadable.
double ProcessCpuS(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold blanks: the state is
  // field 3, utime and stime are fields 14 and 15.
  size_t p = stat.rfind(')');
  if (p == std::string::npos) return -1;
  std::istringstream fields(stat.substr(p + 1));
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;
  unsigned long long utime = 0, stime = 0;
  if (!(fields >> utime >> stime)) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A 4 KB chip at 0x378 in colour, protection off; the sequence: identification, erase and blank
// check, program, verify and report on, lock, messages and leaving off.
std::string Settings() {
  const char record[15] = {0x00, 0x10, 1, 0, 0x78, 0x03, 0, 1, 1, 1, 1, 0, 1, 0, 0};
  return std::string(record, sizeof record);
}

struct Run {
  double seconds = 0;
  double cpu = 0;
  size_t bytes = 0;
};

bool RunOnce(Run& run) {
  ProgramDir dir;
  dir.Write("vemko.cfg", Settings());
  std::string image(4096, '\0');
  std::mt19937 rng(4051);
  for (char& c : image) c = static_cast<char>(rng() & 0xFF);
  dir.Write("img.bin", image);

  PtySession s(dir, {"--port=sim", "--sim-chip=4051", "*img.bin"});
  if (!s.WaitForScreenText("File contents img.bin(4.0KB)") || !s.WaitForText(25, "Alt+X")) {
    std::fprintf(stderr, "bench_screen: the main screen did not come up\n%s",
                 s.ScreenText().c_str());
    return false;
  }
  s.Drain(200);  // whatever the start-up still writes is not the operation's
  size_t mark = s.RawSize();
  double cpu0 = ProcessCpuS(s.Pid());
  double t0 = NowS();
  s.Send("\x1b[15~");  // F5
  bool shown = s.WaitForScreenText("Programming report", 60000);
  run.seconds = NowS() - t0;
  run.cpu = ProcessCpuS(s.Pid()) - cpu0;
  run.bytes = s.RawSize() - mark;
  if (cpu0 < 0) {
    std::fprintf(stderr, "bench_screen: cannot read the program's processor time\n");
    return false;
  }
  if (!shown || !s.WaitForScreenText("AT89C4051")) {
    std::fprintf(stderr, "bench_screen: no report after F5\n%s", s.ScreenText().c_str());
    return false;
  }
  for (int i = 0; i < 12; ++i) s.Send("\x1b[B");  // down to the verify section
  if (!s.WaitForScreenText("MCU passed verification")) {
    std::fprintf(stderr, "bench_screen: the chip did not verify\n%s", s.ScreenText().c_str());
    return false;
  }
  s.Signal(SIGTERM);
  s.WaitExit();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = RunsArgument(argc, argv, 3);
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) {
    Run r;
    if (!RunOnce(r)) return 1;
    all.push_back(r);
  }
  std::sort(all.begin(), all.end(),
            [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  const Run& median = all[all.size() / 2];
  size_t most = 0;
  for (const Run& r : all) most = std::max(most, r.bytes);
  double ratio = median.seconds / kFloorS;
  double share = median.cpu / median.seconds;
  bool timeMet = ratio <= kTimeGoal, bytesMet = static_cast<double>(most) <= kBytesGoal,
       cpuMet = share <= kCpuGoal;
  std::printf("full screen F5 on a simulated AT89C4051, 4096 bytes, report on, %d runs\n", runs);
  std::printf("  time F5 to report  median %.3f s, best %.3f s\n", median.seconds,
              all.front().seconds);
  std::printf("  floor              %.3f s (erase wait 0.31 s + 4096 x 1.2 ms)\n", kFloorS);
  std::printf("  time / floor       %.4f   goal <= %.2f   %s\n", ratio, kTimeGoal,
              timeMet ? "met" : "MISSED");
  std::printf("  bytes to terminal  %zu (most of the runs)   goal <= %.0f   %s\n", most, kBytesGoal,
              bytesMet ? "met" : "MISSED");
  std::printf("  CPU time           %.2f s of the median run (in clock ticks of %.0f ms)\n",
              median.cpu, 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
  std::printf("  CPU / wall         %.3f   goal <= %.2f   %s\n", share, kCpuGoal,
              cpuMet ? "met" : "MISSED");
  std::printf("result: full-screen F5 time / floor | %.4f (%.3f s) | <= %.2f | %s\n", ratio,
              median.seconds, kTimeGoal, timeMet ? "met" : "MISSED");
  std::printf("result: full-screen F5 bytes to the terminal | %zu | <= 65536 | %s\n", most,
              bytesMet ? "met" : "MISSED");
  std::printf("result: full-screen F5 CPU / wall | %.3f (%.2f s) | <= %.2f | %s\n", share,
              median.cpu, kCpuGoal, cpuMet ? "met" : "MISSED");
  return 0;
}

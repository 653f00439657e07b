// Runs LoadImage of a 4096-byte file and SaveImage of 4096 bytes in the batch face, each between
// two marker calls (access on a path that cannot exist), so that a system-call trace can be cut
// into the calls each operation made. Usage: bench_file_io DIR (DIR holds img.bin).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "image/load_image.h"
#include "image/save_image.h"
#include "platform/console.h"
#include "platform/process.h"
#include "state/state.h"
#include "terminal/stream_sinks.h"

using namespace vemko;

static void Mark(const char* what) {
  std::string path = std::string("/vemko-bench-mark/") + what;
  // The call is the mark in the trace; what it answers for a path that cannot exist is nothing.
  (void)::access(path.c_str(), F_OK);  // NOLINT(bugprone-unused-return-value)
}

int main(int argc, char** argv) {
  if (argc != 2 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: bench_file_io DIR (DIR holds img.bin)\n");
    return 2;
  }
  int devNull = ::open("/dev/null", O_WRONLY);
  PlainSink sink(devNull);
  SetStreamSink(&sink);
  SetArgs({}, std::string(argv[1]) + "/vemko");
  State.Interactive = 0;
  State.ShowMessages = 1;
  State.McuSize = 4096;
  State.ReadFileName = kNoFile;
  State.WriteFileName = "out.bin";
  try {
    Mark("load-begin");
    LoadImage("img.bin");
    Mark("load-end");
    Mark("save-begin");
    SaveImage();
    Mark("save-end");
  } catch (const ExitRequest& e) {
    std::fprintf(stderr, "%s\n", e.message.c_str());
    return e.code;
  }
  FlushStreamConsole();
  return 0;
}

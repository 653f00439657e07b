#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/error_line.h"
#include "platform/guardian.h"
#include "platform/output.h"
#include "platform/port.h"
#include "platform/port_trace.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/standard_fds.h"
#include "shell/batch_checks.h"
#include "shell/chip_run.h"
#include "shell/file_roles.h"
#include "shell/host_options.h"
#include "shell/plan.h"
#include "shell/port_setup.h"
#include "shell/production_run.h"
#include "shell/self_test.h"
#include "shell/startup.h"
#include "shell/test_screen.h"
#include "state/state.h"
#include "terminal/stream_sinks.h"

using namespace vemko;

namespace {

// Output that could not be written (a full disk, a reader that has gone while SIGPIPE is
// ignored) is said and fails the run, as the standard tools do.
int CheckedOutput(int code, int writeError) {
  // A long text (--help) may have failed in a write of its own before the flush.
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (failed && writeError == 0) writeError = errno ? errno : EIO;
  if (writeError == 0) return code;
  PrintErrorLine(std::string("vemko: cannot write standard output: ") + std::strerror(writeError));
  return code == 0 ? 1 : code;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file, the locale's files included.
  OpenClosedStandardFds();
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(args, options, error)) {
    PrintErrorLine(error);
    return 64;
  }
  for (const std::string& warning : options.warnings) PrintErrorLine(warning);
  if (options.help) {
    const int err = std::fputs(kHostHelpText, stdout) == EOF ? errno : 0;
    return CheckedOutput(0, err);
  }
  if (options.version) {
    const int err = std::fputs(kVersionText, stdout) == EOF ? errno : 0;
    return CheckedOutput(0, err);
  }
  const Plan plan = ReadPlan(options.rest);
  if (error = PlanRefusal(plan, options); !error.empty()) {
    PrintErrorLine(error);
    return 64;
  }
  if (error = FileRolesRefusal(options, plan); !error.empty()) {
    PrintErrorLine(error);
    return 64;
  }
  ResolveFileOptions(options);
  SetArgs(options.rest, SelfExePath());
  const RunPolicy policy = RunPolicyFrom(options);
  if (!CheckSimFiles(options, error)) {
    PrintErrorLine(error);
    return 64;
  }
  if (!options.trace.empty()) {
    if (Error err; !OpenPortTrace(options.trace, &err)) {
      PrintErrorLine(err.line);
      return err.number;
    }
  }
  // Without its handlers the program could not keep the board safe however it ends.
  if (Error err; !InstallSignalHandlers(&err) || !InstallCrashHandlers(&err)) {
    PrintErrorLine(err.line + ": the board could not be kept safe, so nothing was done");
    return 1;
  }
  // Even an end the exception path cannot reach leaves the board powered down.
  std::set_terminate([] {
    RunSafeEnd();
    PrintErrorLine("vemko: internal error");
    DrainOutput();
    std::_Exit(1);
  });
  std::unique_ptr<StreamSink> sink;
  if (::isatty(STDOUT_FILENO))
    sink = std::make_unique<TerminalSink>(STDOUT_FILENO);
  else
    sink = std::make_unique<PlainSink>(STDOUT_FILENO);
  SetStreamSink(sink.get());
  State.SkipFfBytes = options.skipFf ? 1 : 0;
  State.Quiet = options.quiet ? 1 : 0;
  SetStderrColors(options.color);
  State.ExpectCrc32Given = options.expectCrc32Given ? 1 : 0;
  State.ExpectCrc32 = options.expectCrc32;
  State.SaveIntelHex = options.saveIntelHex ? 1 : 0;
  State.LoadFill = static_cast<int16_t>(options.fill);
  State.LoadAs = static_cast<LoadFormat>(options.loadFormat);
  SetGuardianEnabled(true);
  if (Error err; !InstallPortResolver(options, {}, &err)) {
    PrintErrorLine(err.line);
    return err.number;
  }

  ProgramEnd end = RunToSafeEnd([&options, &plan, &policy] {
    if (options.testScreen)
      RunTestScreen();
    else if (options.selfTest)
      RunSelfTest(options.selfTestVpp);
    else
      Startup(plan, policy);
  });
  int sig = end.signal;
  // The batch face ends its open line, so that what follows (a message, the shell's prompt)
  // starts on its own.
  const bool batch = GetConsoleMode() == ConsoleMode::Stream;
  FlushStreamConsole(batch);
  // A port problem nobody has shown yet (e.g. the simulated chip could not be saved at the end).
  std::string problem = TakePortProblem();
  if (!problem.empty()) PrintErrorLine(problem);
  if (!end.message.empty()) PrintErrorLine(end.message);
  // The last writes give way to a signal as every other wait does, and it then ends the run.
  DrainOutput();
  if (sig == 0) sig = PendingSignal();
  if (sig != 0) {
    // A reader that has gone before any port was opened, or once the program knew how it ends
    // (vemko -h | head -3), ends it quietly by the signal, as it ends cat or seq; during a run
    // the run was cut short, and that is said.
    const bool quiet = sig == SIGPIPE && (!PortEverConnected() || end.signal == 0);
    // Only what happened: a run ended before it opened a port powered no board down.
    if (batch && !quiet)
      PrintErrorLine("vemko: ended by " + SignalName(sig) +
                     (PortEverConnected() ? "; the board was powered down" : ""));
    if (!DrainOutput()) WriteWaitingAtOnce(STDERR_FILENO);
    // The caller sees a process ended by the signal (a shell loop stops on Ctrl+C).
    ReRaiseSignal(sig);
  }
  // The simulated chip or its log not saved: the run did not do all it was asked.
  int code = end.code == 0 && PortFileFailed() ? 1 : end.code;
  return CheckedOutput(code, FirstWriteError());
}

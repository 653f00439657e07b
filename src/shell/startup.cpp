#include "shell/startup.h"

#include "image/settings.h"
#include "image/state.h"
#include "link/sequences.h"
#include "platform/console.h"
#include "platform/dirs.h"
#include "platform/port.h"
#include "platform/process.h"
#include "shell/banner.h"
#include "shell/command_line.h"
#include "shell/main_screen.h"
#include "shell/port_setup.h"

namespace vemko {

std::string PortDescription() {
  PortBackend* p = CurrentPort();
  return p ? p->Describe() : "no port";
}

void Startup() {
  State.Interactive = 1;
  State.ShowMessages = 1;
  State.ReadFileName = kNoFile;
  State.StartDirectory = CurrentDir();
  BatchChipWork = false;
  LoadSettings();
  BindPort(State.PortBase);
  if (ArgCount() != 0) ReportPortProblemOnStderr();
  NewLine();
  if (ArgCount() == 0) MainScreen();
  WriteBanner();
  WriteParameterEcho();
  WalkArguments();
  PowerUp(State.PortBase);
  PowerOff(State.PortBase);
  if (!State.Interactive)
    ExitProgram(BatchChipWork && (State.ErrorFlag || !PortConnected()) ? 1 : 0);
  MainScreen();
}

}  // namespace vemko

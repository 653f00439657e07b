#include "shell/startup.h"

#include "link/sequences.h"
#include "platform/console.h"
#include "platform/dirs.h"
#include "platform/port.h"
#include "platform/process.h"
#include "shell/banner.h"
#include "shell/command_line.h"
#include "shell/main_screen.h"
#include "shell/port_setup.h"
#include "shell/production_run.h"
#include "state/settings.h"
#include "state/state.h"
#include "terminal/full_screen.h"

namespace vemko {

std::string PortDescription() {
  PortBackend* p = CurrentPort();
  return p ? p->Describe() : "not opened";
}

void Startup() {
  // Without words the full-screen face comes up at once: no terminal is said before anything is
  // written or the port is touched.
  if (ArgCount() == 0) StartFullScreen();
  State.Interactive = 1;
  State.ShowMessages = 1;
  State.ReadFileName = kNoFile;
  State.StartDirectory = CurrentDir();
  State.BatchChipWork = false;
  LoadSettings();
  ApplyRunOptions();
  // The usage text and the notices of missing names do no chip work: they leave the port
  // alone, neither opening it nor saying that it cannot be opened.
  if (ArgCount() == 0 || WordsReachThePort()) BindPort(State.PortBase);
  NewLine();
  if (ArgCount() == 0) MainScreen();
  WriteBanner();
  WriteParameterEcho();
  RunBatchWords();
  MainScreen();
}

}  // namespace vemko

#include "shell/startup.h"

#include "link/sequences.h"
#include "platform/console.h"
#include "platform/dirs.h"
#include "platform/port.h"
#include "platform/process.h"
#include "shell/banner.h"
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

void Startup(const Plan& plan, const RunPolicy& policy) {
  const bool noWords = plan.words.empty();
  // Without words the full-screen face comes up at once: no terminal is said before anything is
  // written or the port is touched.
  if (noWords) StartFullScreen();
  State.Interactive = 1;
  State.ShowMessages = 1;
  State.ReadFileName = kNoFile;
  State.StartDirectory = CurrentDir();
  State.BatchChipWork = false;
  LoadSettings();
  ApplyRunOptions(policy);
  // The usage text and the notices of missing names do no chip work: they leave the port
  // alone, neither opening it nor saying that it cannot be opened.
  if (noWords || plan.reachesThePort) BindPort(State.PortBase);
  NewLine();
  if (noWords) MainScreen();
  WriteBanner();
  WriteParameterEcho();
  RunBatchWords(plan, policy);
  MainScreen();
}

}  // namespace vemko

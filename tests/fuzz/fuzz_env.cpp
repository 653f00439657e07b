/*
 * Puts the process-wide services back to a known state, so that no fuzz input inherits settings,
 * keys or output from the last. One World lives as long as the process, since the services are
 * handed pointers into it. Files from earlier inputs stay in its directory.
 */
#include "fuzz_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/console.h"
#include "platform/port.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "scripted_keys.h"
#include "state/state.h"

namespace vemko::fuzz {

World& FreshWorld() {
  static World* world = [] {
    auto* w = new World;
    char tmpl[] = "/tmp/vemko-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) Broken("mkdtemp");
    w->dir = tmpl;
    if (chdir(w->dir.c_str()) != 0) Broken("chdir");
    SetArgs({}, w->dir + "/vemko");
    return w;
  }();
  World& w = *world;
  w.clock = FastClock();
  w.keys = ScriptedKeys();
  // The last input's hook may capture locals of a call that has since returned.
  w.checked.onRead = nullptr;
  w.out.text.clear();
  ResetState();
  ResetConsole();
  ResetScreen();
  ResetKeyboard();
  ClearInterrupt();
  SetClock(&w.clock);
  SetKeySource(&w.checked);
  SetStreamSink(&w.out);
  SetPresenter(nullptr);
  UsePort(nullptr, 0);
  return w;
}

void WriteFile(const std::string& name, const void* data, size_t size) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened gives an empty string, just as an empty file does.
  ss << f.rdbuf();
  return ss.str();
}

void Broken(const char* what) {
  std::fprintf(stderr, "fuzz: broken invariant: %s\n", what);
  std::abort();
}

}  // namespace vemko::fuzz

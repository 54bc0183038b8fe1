// A general plug-in for the host's tests. It appends "<tag> <call>" lines to
// the file named by VPGEN_TEST_LOG. Built several times; the compile
// definitions pick its behaviour:
//   VPGEN_TEST_INIT_FAILS   Init returns 1
//   VPGEN_TEST_THROWS       Init, Config and Quit throw
//   VPGEN_TEST_NO_EXPORT    the record is exported under another name
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "vpgen_plugin.h"

namespace {

void Log(const std::string &line) {
  const char *path = std::getenv("VPGEN_TEST_LOG");
  if (!path) return;
  if (FILE *f = std::fopen(path, "a")) {
    std::fputs((std::string(VPGEN_TEST_TAG " ") + line + "\n").c_str(), f);
    std::fclose(f);
  }
}

void MaybeThrow() {
#ifdef VPGEN_TEST_THROWS
  throw std::runtime_error("plug-in failure");
#endif
}

Tvpgen_plugin_structure Record;
Tvpgen_plugin_INFO Info = {VPGEN_TEST_VERSION, "Test plug-in " VPGEN_TEST_TAG, 0};

int32_t Init(const char *folder) {
  // snprintf, not std::to_string: the latter brings a unique symbol that
  // would keep the library loaded after dlclose.
  char window[32];
  std::snprintf(window, sizeof window, "%lu", static_cast<unsigned long>(Record.HostWindowHandle));
  Log(std::string("Init ") + folder + " window=" + window + (Record.ModuleHandle ? " module" : " nomodule"));
  MaybeThrow();
#ifdef VPGEN_TEST_INIT_FAILS
  return 1;
#else
  return 0;
#endif
}
void Config() {
  Log("Config");
  MaybeThrow();
}
void Quit() {
  Log("Quit");
  MaybeThrow();
}

}  // namespace

#ifndef VPGEN_TEST_NO_EXPORT
#define VPGEN_TEST_EXPORT_NAME vpgen_Plugin_Interface
#else
#define VPGEN_TEST_EXPORT_NAME vpgen_Other_Interface
#endif
extern "C" VPGEN_EXPORT Tvpgen_plugin_structure *VPGEN_TEST_EXPORT_NAME(void) {
  Record = Tvpgen_plugin_structure{};
  Record.Info = &Info;
  Record.Init = Init;
  Record.Config = Config;
  Record.Quit = Quit;
  Log("Interface");
  return &Record;
}

// A DSP plug-in for the host's tests. It appends one line per call to the file
// named by VPDSP_TEST_LOG; VPDSP_TEST_MODE picks a failure:
//   init_fail     Init returns 1
//   init_throw    Init throws
//   no_init       the record has no Init
//   no_process    the record has no Process (works in attach and detach)
//   throw_all     every entry except Init throws
// Process halves the samples, so its effect is visible in the output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "vpdsp_plugin.h"

namespace {

std::mutex LogLock;
bool QuitCalled = false;
bool ThrowAll = false;

void Log(const std::string &line) {
  std::lock_guard<std::mutex> lock(LogLock);
  const char *path = std::getenv("VPDSP_TEST_LOG");
  if (!path) return;
  if (FILE *f = std::fopen(path, "a")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

bool Mode(const char *name) {
  const char *mode = std::getenv("VPDSP_TEST_MODE");
  return mode && std::strcmp(mode, name) == 0;
}

void MaybeThrow() {
  if (ThrowAll) throw std::runtime_error("plug-in failure");
}

int32_t Init(const char *folder) {
  Log(std::string("Init ") + folder);
  if (Mode("init_throw")) throw std::runtime_error("Init failure");
  return Mode("init_fail") ? 1 : 0;
}
void Config() {
  Log("Config");
  MaybeThrow();
}
void Process(void *buffer, uint32_t length, int32_t bytesPerSample, int32_t channels,
             int32_t rate) {
  if (QuitCalled) Log("ProcessAfterQuit");
  Log("Process " + std::to_string(length) + " " + std::to_string(bytesPerSample) + " " +
      std::to_string(channels) + " " + std::to_string(rate));
  MaybeThrow();
  float *samples = static_cast<float *>(buffer);
  for (uint32_t i = 0; i < length / 4; ++i) samples[i] *= 0.5f;
}
void Attach(uint32_t channel) {
  Log("ChannelAttach " + std::to_string(channel));
  MaybeThrow();
}
void Detach(uint32_t channel) {
  Log("ChannelDetach " + std::to_string(channel));
  MaybeThrow();
}
void Quit() {
  QuitCalled = true;
  Log("Quit");
  MaybeThrow();
}
void BeforeQuit() {
  Log("BeforeQuit");
  MaybeThrow();
}
void AfterInit() {
  Log("AfterInit");
  MaybeThrow();
}

Tvpdsp_plugin_INFO Info = {1, "Test plug-in that logs its calls", 0};
Tvpdsp_plugin_structure Record;

}  // namespace

// The library without the export carries the same record under another name.
#ifndef VPDSP_TEST_NO_EXPORT
#define VPDSP_TEST_EXPORT_NAME vpdsp_Plugin_Interface
#else
#define VPDSP_TEST_EXPORT_NAME vpdsp_Other_Interface
#endif
extern "C" VPDSP_EXPORT Tvpdsp_plugin_structure *VPDSP_TEST_EXPORT_NAME(void) {
  Record = Tvpdsp_plugin_structure{};
  Record.Info = &Info;
  Record.Init = Mode("no_init") ? nullptr : Init;
  Record.Config = Config;
  Record.Process = Mode("no_process") ? nullptr : Process;
  Record.ChannelAttach = Attach;
  Record.ChannelDetach = Detach;
  Record.Quit = Quit;
  Record.BeforeQuit = BeforeQuit;
  Record.AfterInit = AfterInit;
  ThrowAll = Mode("throw_all");
  QuitCalled = false;
  Log("Interface");
  return &Record;
}

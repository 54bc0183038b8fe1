// A visualisation module for the host tests: it records every call with its
// arguments and the data of the last Render, and fills the picture with one
// colour. Variants are built from compile definitions: TESTVIS_VERSION,
// TESTVIS_FLAGS, TESTVIS_INITIALIZE (0: no Initialize entry),
// TESTVIS_EXPORT (0: QueryModule is not exported) and TESTVIS_STILL (1: every
// picture is the same; otherwise each differs from the last).
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "sonique_vis.h"

#define TESTVIS_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex Lock;
std::vector<std::string> Calls;
SoniqueVisData LastData{};
std::vector<uint32_t> LastPixelsOnEntry;

void Record(const std::string &call) {
  std::lock_guard<std::mutex> lock(Lock);
  Calls.push_back(call);
}

[[maybe_unused]] void Initialize() { Record("Initialize"); }

uint8_t Render(uint32_t *pixels, int32_t width, int32_t height, int32_t pitch, SoniqueVisData *data) {
  char line[96];
  std::snprintf(line, sizeof line, "Render %d %d %d", width, height, pitch);
  Record(line);
  std::lock_guard<std::mutex> lock(Lock);
  LastData = *data;
  LastPixelsOnEntry.assign(pixels, pixels + static_cast<size_t>(pitch) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[y * pitch + x] = 0x00336699u + static_cast<uint32_t>(x & 1);
#if !TESTVIS_STILL
  // Each picture differs from the one before in its last pixel.
  static uint32_t frame = 0;
  pixels[(height - 1) * pitch + width - 1] = ++frame & 0xFFFFFFu;
#endif
  return 1;
}

uint8_t OpenSettings(const char *file) { Record(std::string("OpenSettings ") + file); return 1; }
uint8_t SaveSettings(const char *file) { Record(std::string("SaveSettings ") + file); return 1; }
void Deinit() { Record("Deinit"); }
void Clicked(int32_t x, int32_t y, int32_t buttons) {
  char line[64];
  std::snprintf(line, sizeof line, "Clicked %d %d %d", x, y, buttons);
  Record(line);
}

SoniqueVisModule Module = {
    TESTVIS_VERSION, "Recording test module", TESTVIS_FLAGS,
#if TESTVIS_INITIALIZE
    Initialize,
#else
    nullptr,
#endif
    Render, SaveSettings, OpenSettings, Deinit, Clicked,
};

}  // namespace

#if TESTVIS_EXPORT
TESTVIS_API SoniqueVisModule *QueryModule(void) {
  Record("QueryModule");
  return &Module;
}
#else
TESTVIS_API SoniqueVisModule *SomethingElse(void) { return &Module; }
#endif

// What the tests read back (the test keeps its own reference to the library,
// so the record outlives the host's unload).
TESTVIS_API int TestVisCallCount(void) {
  std::lock_guard<std::mutex> lock(Lock);
  return static_cast<int>(Calls.size());
}
TESTVIS_API void TestVisCall(int index, char *out, int size) {
  std::lock_guard<std::mutex> lock(Lock);
  std::snprintf(out, size, "%s", index < static_cast<int>(Calls.size()) ? Calls[index].c_str() : "");
}
TESTVIS_API void TestVisLastData(SoniqueVisData *out) {
  std::lock_guard<std::mutex> lock(Lock);
  *out = LastData;
}
TESTVIS_API uint32_t TestVisLastPixelOnEntry(int index) {
  std::lock_guard<std::mutex> lock(Lock);
  return index < static_cast<int>(LastPixelsOnEntry.size()) ? LastPixelsOnEntry[index] : 0xFFFFFFFFu;
}
TESTVIS_API void TestVisReset(void) {
  std::lock_guard<std::mutex> lock(Lock);
  Calls.clear();
}

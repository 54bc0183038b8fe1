/*
 * Loads libcurl the first time it is asked for and keeps the outcome for later calls: either the
 * filled function table or the error text. A function-local state, guarded by its own mutex, holds
 * that outcome. The test hook clears the state so that the next CurlApi call opens a different
 * file.
 */
#include "core/CurlLibrary.h"
#include "core/CurlLibraryTestHooks.h"

#include <mutex>
#include <string>

namespace {

// libcurl has kept ABI major 4 (libcurl.so.4) on every current system; a
// new major would mean calls whose meaning changed, so no other is tried.
const char *const CurlSoname = "libcurl.so.4";

struct TCurlState {
  std::mutex mutex;
  const char *fileName = CurlSoname;
  bool tried = false;
  bool loaded = false;
  QString error;
  TCurlApi api;
};

TCurlState &State() {
  static TCurlState state;
  return state;
}

}  // namespace

const TCurlApi *CurlApi(QString *error) {
  TCurlState &state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The tried flag makes the load happen once per reset. A failed load is not attempted again, so
  // every later call returns null with the same error until ReloadCurlLibraryForTests clears it.
  if (!state.tried) {
    state.tried = true;
    TCurlApi &api = state.api;
    std::string reason;
    state.loaded = lazyload::LoadLibrarySymbols({state.fileName}, {VELMORA_CURL_FUNCTIONS(LAZYLOAD_SYMBOL)}, &reason);
    state.error = state.loaded ? QString()
                               : QStringLiteral("The network library %1 could not be loaded: %2")
                                     .arg(QString::fromUtf8(state.fileName), QString::fromStdString(reason));
  }
  // The caller's error string is written only on failure; on success it is left as it was.
  if (!state.loaded && error) *error = state.error;
  return state.loaded ? &state.api : nullptr;
}

void ReloadCurlLibraryForTests(const char *FileName) {
  TCurlState &state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.fileName = FileName ? FileName : CurlSoname;
  state.tried = false;
  state.loaded = false;
  state.error.clear();
}

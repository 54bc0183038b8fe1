#include "LazyLibrary.h"

#include <dlfcn.h>

namespace lazyload {

bool LoadLibrarySymbols(std::initializer_list<const char *> fileNames, std::initializer_list<TSymbol> symbols,
                        std::string *error) {
  for (const TSymbol &s : symbols) *s.Slot = nullptr;
  void *handle = nullptr;
  std::string tried;
  for (const char *name : fileNames) {
    // RTLD_LOCAL: the library's symbols stay out of the global scope, so a
    // plug-in that brings another version of it keeps its own.
    handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    const char *reason = dlerror();
    if (!tried.empty()) tried += "; ";
    tried += reason ? reason : name;
  }
  if (!handle) {
    if (error) *error = tried.empty() ? std::string("no library named") : tried;
    return false;
  }
  for (const TSymbol &symbol : symbols) {
    void *address = dlsym(handle, symbol.Name);
    if (!address) {
      for (const TSymbol &s : symbols) *s.Slot = nullptr;
      if (error) *error = std::string("missing function ") + symbol.Name;
      dlclose(handle);
      return false;
    }
    *symbol.Slot = address;
  }
  // The library stays loaded for the rest of the run: the table points into it.
  return true;
}

}  // namespace lazyload

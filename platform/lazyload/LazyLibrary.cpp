#include "LazyLibrary.h"

#include <dlfcn.h>

#include <vector>

namespace lazyload {

namespace {

void ClearSlots(std::initializer_list<TSymbol> symbols) {
  for (const TSymbol &s : symbols) *s.Slot = nullptr;
}

void CloseAll(const std::vector<void *> &handles) {
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) dlclose(*it);
}

// The first of the names that opens, or nullptr with the reasons in *tried.
void *OpenFirst(TFileNames fileNames, std::string *tried) {
  tried->clear();
  for (const char *name : fileNames) {
    // RTLD_LOCAL: the library's symbols stay out of the global scope, so a
    // plug-in that brings another version of it keeps its own.
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) return handle;
    const char *reason = dlerror();
    if (!tried->empty()) *tried += "; ";
    *tried += reason ? reason : name;
  }
  if (tried->empty()) *tried = "no library named";
  return nullptr;
}

}  // namespace

bool LoadLibrarySymbols(TFileNames fileNames, std::initializer_list<TSymbol> symbols, std::string *error) {
  return LoadLibrariesSymbols({fileNames}, symbols, error);
}

bool LoadLibrariesSymbols(std::initializer_list<TFileNames> libraries, std::initializer_list<TSymbol> symbols,
                          std::string *error) {
  ClearSlots(symbols);
  std::vector<void *> handles;
  std::string reason;
  for (TFileNames fileNames : libraries) {
    void *handle = OpenFirst(fileNames, &reason);
    if (!handle) {
      CloseAll(handles);
      if (error) *error = reason;
      return false;
    }
    handles.push_back(handle);
  }
  for (const TSymbol &symbol : symbols) {
    void *address = nullptr;
    for (void *handle : handles) {
      address = dlsym(handle, symbol.Name);
      if (address) break;
    }
    if (!address) {
      ClearSlots(symbols);
      CloseAll(handles);
      if (error) *error = std::string("missing function ") + symbol.Name;
      return false;
    }
    *symbol.Slot = address;
  }
  // The libraries stay loaded for the rest of the run: the table points into them.
  return true;
}

}  // namespace lazyload

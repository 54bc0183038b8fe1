#pragma once
// Filling the table of a library that is opened on first use
// (platform/lazyload), the same way for each of them.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "LazyLibrary.h"

// The add-on that shares this file says its own name.
#ifndef BASS_MODULE_NAME
#define BASS_MODULE_NAME "libbass"
#endif

// "base.so.<major>" from a header's version macro, so that a build against
// another release opens the library it was built for.
#define BASS_SONAME_NUMBER(n) #n
#define BASS_SONAME(base, major) base ".so." BASS_SONAME_NUMBER(major)

namespace bass {

// All or nothing, as lazyload does it. The reason it failed goes to stderr:
// the caller keeps the result, so that is said once.
inline bool LoadLibraryTable(const char *library, std::initializer_list<lazyload::TFileNames> files,
                             std::initializer_list<lazyload::TSymbol> symbols) {
    std::string error;
    if (lazyload::LoadLibrariesSymbols(files, symbols, &error)) return true;
    std::fprintf(stderr, BASS_MODULE_NAME ": %s cannot be loaded: %s\n", library, error.c_str());
    return false;
}

}  // namespace bass

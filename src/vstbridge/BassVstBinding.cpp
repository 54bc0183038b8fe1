/*
 * Binds the add-on's entry points at run time. LoadBassVstLibrary opens the library once and fills
 * each function pointer by name, and Loaded reports success; on a failed load every pointer is
 * null again.
 */
#include "BassVstBinding.h"

#include <dlfcn.h>

namespace dyn_Bassvst {

#define VSTBRIDGE_DEFINE(name) decltype(&::name) name = nullptr;
VSTBRIDGE_BASS_VST_ENTRIES(VSTBRIDGE_DEFINE)
#undef VSTBRIDGE_DEFINE

namespace {

void *gModule = nullptr;

void Unbind() {
#define VSTBRIDGE_CLEAR(name) name = nullptr;
    VSTBRIDGE_BASS_VST_ENTRIES(VSTBRIDGE_CLEAR)
#undef VSTBRIDGE_CLEAR
}

}  // namespace

bool Loaded() { return gModule != nullptr; }

bool LoadBassVstLibrary(const std::string &path, std::string *error) {
    if (gModule) return true;
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (error) *error = dlerror();
        return false;
    }
    std::string missing;
// Each entry is looked up even after one fails; only the first missing name is kept for the
// message.
#define VSTBRIDGE_RESOLVE(name)                                                              \
    name = reinterpret_cast<decltype(&::name)>(dlsym(module, #name));                        \
    if (!name && missing.empty()) missing = #name;
    VSTBRIDGE_BASS_VST_ENTRIES(VSTBRIDGE_RESOLVE)
#undef VSTBRIDGE_RESOLVE
    if (!missing.empty()) {
        // Pointers are cleared before dlclose, so none is left pointing into the unloaded library.
        Unbind();
        dlclose(module);
        if (error) *error = path + ": missing entry point " + missing;
        return false;
    }
    gModule = module;
    return true;
}

}  // namespace dyn_Bassvst

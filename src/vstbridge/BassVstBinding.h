#pragma once
// Run-time binding of the effect add-on bass_vst.so: the bridge does not link
// it, so a player without the add-on still loads the bridge.
#include <string>

#include "bass_vst.h"

// The add-on's entry points, in the order they are resolved.
#define VSTBRIDGE_BASS_VST_ENTRIES(X)                                                                         \
    X(BASS_VST_ChannelSetDSP)                                                                                \
    X(BASS_VST_ChannelRemoveDSP) X(BASS_VST_EmbedEditor) X(BASS_VST_SetScope) X(BASS_VST_GetInfo)              \
        X(BASS_VST_GetParam) X(BASS_VST_SetParam) X(BASS_VST_GetParamCount) X(BASS_VST_GetParamInfo)           \
            X(BASS_VST_Resume) X(BASS_VST_SetCallback) X(BASS_VST_SetLanguage) X(BASS_VST_GetBypass)           \
                X(BASS_VST_SetBypass) X(BASS_VST_GetProgramParam) X(BASS_VST_SetProgramParam)                  \
                    X(BASS_VST_GetProgramCount) X(BASS_VST_GetProgram) X(BASS_VST_SetProgram)                  \
                        X(BASS_VST_GetProgramName) X(BASS_VST_SetProgramName) X(BASS_VST_ChannelCreate)        \
                            X(BASS_VST_ChannelFree) X(BASS_VST_ProcessEvent) X(BASS_VST_ProcessEventRaw)

namespace dyn_Bassvst {

#define VSTBRIDGE_DECLARE(name) extern decltype(&::name) name;
VSTBRIDGE_BASS_VST_ENTRIES(VSTBRIDGE_DECLARE)
#undef VSTBRIDGE_DECLARE

// The add-on's file name; it lives beside the host program.
inline constexpr const char *kLibraryName = "bass_vst.so";

// Loads the add-on from path and resolves every entry point. True when all
// are bound (at once when it is loaded already). On failure nothing stays
// loaded or bound, and error (when given) says what was missing.
bool LoadBassVstLibrary(const std::string &path, std::string *error = nullptr);

// Whether the add-on is loaded and bound.
bool Loaded();

}  // namespace dyn_Bassvst

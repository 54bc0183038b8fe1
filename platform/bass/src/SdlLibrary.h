#pragma once
// SDL2 is opened the first time an output or capture device is needed
// (BASS_Init with a real device, the device lists, BASS_RecordInit) or a
// channel is converted to the output's rate (its audio stream is the
// mixer's resampler), not when the library is loaded. Every call goes through the table below; an
// entry point checks LoadSdl() first and fails as it does when SDL's audio
// cannot start.
#include <SDL2/SDL.h>

#include "LazyLibrary.h"

#define BASS_SDL_FUNCTIONS(X)                                                                            \
    X(SDL_CloseAudioDevice) X(SDL_GetAudioDeviceName) X(SDL_GetCurrentAudioDriver) X(SDL_GetNumAudioDevices) \
    X(SDL_InitSubSystem) X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_QuitSubSystem)                 \
    X(SDL_NewAudioStream) X(SDL_AudioStreamPut) X(SDL_AudioStreamGet) X(SDL_AudioStreamAvailable)            \
    X(SDL_AudioStreamFlush) X(SDL_FreeAudioStream)

namespace bass {

struct SdlFunctions {
    BASS_SDL_FUNCTIONS(LAZYLOAD_POINTER)
};

// Loads SDL2 on the first call; nullptr when it cannot be loaded (the
// reason is written to stderr once).
const SdlFunctions *LoadSdl();

// The table, where LoadSdl() has already succeeded (SDL's audio is started).
inline const SdlFunctions &Sdl() { return *LoadSdl(); }

}  // namespace bass

// Recording and encoding. The recording inputs are listed from SDL2's
// capture devices; starting a recording and encoding are not provided yet
// and fail with BASS_ERROR_NOTAVAIL.
#include <SDL2/SDL.h>

#include <string>

#include "Internal.h"

namespace {

std::mutex g_recordMutex;
bool g_recordInit = false;
int g_selectedInput = 0;
std::vector<std::string> g_inputNames;

DWORD InputType(const std::string &name) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower.find("mic") != std::string::npos) return BASS_INPUT_TYPE_MIC;
    if (lower.find("line") != std::string::npos) return BASS_INPUT_TYPE_LINE;
    if (lower.find("monitor") != std::string::npos) return BASS_INPUT_TYPE_WAVE;
    if (lower.find("digital") != std::string::npos || lower.find("spdif") != std::string::npos)
        return BASS_INPUT_TYPE_DIGITAL;
    if (lower.find("analog") != std::string::npos) return BASS_INPUT_TYPE_ANALOG;
    return BASS_INPUT_TYPE_UNDEF;
}

}  // namespace

using namespace bass;

extern "C" {

BASSDEF(BOOL) BASS_RecordInit(int device) {
    std::lock_guard<std::mutex> guard(g_recordMutex);
    if (g_recordInit) return Fail(BASS_ERROR_ALREADY, FALSE);
    if (device < -1) return Fail(BASS_ERROR_DEVICE, FALSE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(BASS_ERROR_DRIVER, FALSE);
    int count = SDL_GetNumAudioDevices(1);
    if (count <= 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Fail(BASS_ERROR_DEVICE, FALSE);
    }
    g_inputNames.clear();
    for (int i = 0; i < count; ++i) {
        const char *name = SDL_GetAudioDeviceName(i, 1);
        g_inputNames.push_back(name ? name : "");
    }
    g_selectedInput = 0;
    g_recordInit = true;
    return Ok();
}

BASSDEF(BOOL) BASS_RecordFree(void) {
    std::lock_guard<std::mutex> guard(g_recordMutex);
    if (!g_recordInit) return Fail(BASS_ERROR_INIT, FALSE);
    g_recordInit = false;
    g_inputNames.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Ok();
}

BASSDEF(const char *) BASS_RecordGetInputName(int input) {
    std::lock_guard<std::mutex> guard(g_recordMutex);
    if (!g_recordInit) return Fail(BASS_ERROR_INIT, static_cast<const char *>(nullptr));
    if (input < 0 || input >= static_cast<int>(g_inputNames.size()))
        return Fail(BASS_ERROR_ILLPARAM, static_cast<const char *>(nullptr));
    SetError(BASS_OK);
    return g_inputNames[static_cast<size_t>(input)].c_str();
}

BASSDEF(DWORD) BASS_RecordGetInput(int input, float *volume) {
    std::lock_guard<std::mutex> guard(g_recordMutex);
    if (!g_recordInit) return Fail(BASS_ERROR_INIT, static_cast<DWORD>(-1));
    if (input < 0 || input >= static_cast<int>(g_inputNames.size())) return Fail(BASS_ERROR_ILLPARAM, static_cast<DWORD>(-1));
    if (volume) *volume = 1.0f;  // SDL2 has no input volume
    SetError(BASS_OK);
    return InputType(g_inputNames[static_cast<size_t>(input)]) | (input == g_selectedInput ? 0 : BASS_INPUT_OFF);
}

BASSDEF(BOOL) BASS_RecordSetInput(int input, DWORD flags, float volume) {
    std::lock_guard<std::mutex> guard(g_recordMutex);
    if (!g_recordInit) return Fail(BASS_ERROR_INIT, FALSE);
    if (input < 0 || input >= static_cast<int>(g_inputNames.size())) return Fail(BASS_ERROR_ILLPARAM, FALSE);
    if (volume >= 0.0f && volume != 1.0f) return Fail(BASS_ERROR_NOTAVAIL, FALSE);
    // One capture device records at a time: switching one on selects it.
    if (flags & BASS_INPUT_ON) g_selectedInput = input;
    return Ok();
}

BASSDEF(HRECORD) BASS_RecordStart(DWORD, DWORD, DWORD, RECORDPROC *, void *) { return Fail(BASS_ERROR_NOTAVAIL, 0u); }


BASSDEF(HENCODE) BASS_Encode_Start(DWORD, const char *, DWORD, ENCODEPROC *, void *) { return Fail(BASS_ERROR_NOTAVAIL, 0u); }
BASSDEF(DWORD) BASS_Encode_IsActive(DWORD) { return Fail(BASS_ERROR_NOTAVAIL, static_cast<DWORD>(BASS_ACTIVE_STOPPED)); }
BASSDEF(BOOL) BASS_Encode_Stop(DWORD) { return Fail(BASS_ERROR_NOTAVAIL, FALSE); }
BASSDEF(DWORD) BASS_Encode_GetACMFormat(DWORD, void *, DWORD, const char *, DWORD) { return Fail(BASS_ERROR_NOTAVAIL, 0u); }
BASSDEF(HENCODE) BASS_Encode_StartACMFile(DWORD, const void *, DWORD, const char *) { return Fail(BASS_ERROR_NOTAVAIL, 0u); }

}  // extern "C"

// Recording from SDL2 capture devices. The inputs are SDL's capture devices;
// one input is selected and one recording runs at a time. A recording is a
// channel of kind Record: SDL's capture thread converts each block to floats,
// runs the DSP chain, keeps the ring for BASS_ChannelGetData/GetLevel, feeds
// the encoders and hands the block to the caller's RECORDPROC in the
// channel's sample format. A paused recording drops what it captures.
#include <string>

#include "Internal.h"
#include "SdlLibrary.h"

namespace {

std::mutex g_recordMutex;
bool g_recordInit = false;
int g_selectedInput = 0;
std::vector<std::string> g_inputNames;

struct Recording {
    DWORD channel = 0;
    SDL_AudioDeviceID device = 0;
    RECORDPROC *proc = nullptr;
    void *user = nullptr;
    std::vector<char> callerData;
};
// The running recording (guarded by g_recordMutex; the capture callback only
// reads it, and the device is closed before it changes).
std::unique_ptr<Recording> g_recording;

// SDL's name for the one input of a driver that knows only the system's
// default device (its dummy driver's silence, its disk driver's raw file).
constexpr const char *kSdlDefaultCaptureName = "System audio capture device";

DWORD InputType(const std::string &name) {
    // What it gives is a plain PCM stream, whatever feeds it.
    if (name == kSdlDefaultCaptureName) return BASS_INPUT_TYPE_WAVE;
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

// A recording has no decoder of its own: data arrive from the capture thread.
class CaptureDecoder : public bass::Decoder {
public:
    long Read(float *, DWORD) override { return 0; }
};

void CaptureCallback(void *userdata, Uint8 *stream, int len) {
    auto *rec = static_cast<Recording *>(userdata);
    bass::ChannelPtr ch = bass::FindChannel(rec->channel);
    if (!ch) return;
    auto *samples = reinterpret_cast<float *>(stream);
    DWORD frames = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        if (ch->state != BASS_ACTIVE_PLAYING) return;
        frames = static_cast<DWORD>(len) / (ch->Chans() * sizeof(float));
        ch->RunDsps(samples, frames);
        ch->CaptureRing(samples, frames);
        ch->FeedEncoders(samples, frames);
        ch->position += frames;
    }
    if (!rec->proc) return;
    const size_t count = static_cast<size_t>(frames) * ch->Chans();
    rec->callerData.resize(count * ch->SampleBytes());
    bass::FloatsToFormat(samples, count, ch->SampleBytes(), rec->callerData.data());
    if (!rec->proc(rec->channel, rec->callerData.data(), static_cast<DWORD>(rec->callerData.size()), rec->user)) {
        // The caller ends the recording; the device closes at BASS_ChannelStop.
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        ch->state = BASS_ACTIVE_STOPPED;
    }
}

// Closes the device (waiting for a running callback) and frees the channel.
// Called with g_recordMutex held.
void EndRecordingLocked() {
    if (!g_recording) return;
    bass::Sdl().SDL_CloseAudioDevice(g_recording->device);
    DWORD channel = g_recording->channel;
    g_recording.reset();
    bass::FreeChannel(channel);
}

}  // namespace

namespace bass {

bool StopRecordChannel(DWORD handle) {
    std::lock_guard<std::mutex> guard(g_recordMutex);
    if (!g_recording || g_recording->channel != handle) return false;
    EndRecordingLocked();
    return true;
}

}  // namespace bass

using namespace bass;

extern "C" {

BASSDEF(BOOL) BASS_RecordInit(int device) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::lock_guard<std::mutex> guard(g_recordMutex);
        if (g_recordInit) return Fail(BASS_ERROR_ALREADY, FALSE);
        if (device < -1) return Fail(BASS_ERROR_DEVICE, FALSE);
        if (!LoadSdl() || Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(BASS_ERROR_DRIVER, FALSE);
        int count = Sdl().SDL_GetNumAudioDevices(1);
        if (count <= 0) {
            Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return Fail(BASS_ERROR_DEVICE, FALSE);
        }
        g_inputNames.clear();
        for (int i = 0; i < count; ++i) {
            const char *name = Sdl().SDL_GetAudioDeviceName(i, 1);
            g_inputNames.push_back(name ? name : "");
        }
        g_selectedInput = 0;
        g_recordInit = true;
        return Ok();
    });
}

BASSDEF(BOOL) BASS_RecordFree(void) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::lock_guard<std::mutex> guard(g_recordMutex);
        if (!g_recordInit) return Fail(BASS_ERROR_INIT, FALSE);
        EndRecordingLocked();
        g_recordInit = false;
        g_inputNames.clear();
        Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Ok();
    });
}

BASSDEF(const char *) BASS_RecordGetInputName(int input) {
    return Guarded<const char *>(static_cast<const char *>(nullptr), [&]() -> const char * {
        std::lock_guard<std::mutex> guard(g_recordMutex);
        if (!g_recordInit) return Fail(BASS_ERROR_INIT, static_cast<const char *>(nullptr));
        if (input < 0 || input >= static_cast<int>(g_inputNames.size()))
            return Fail(BASS_ERROR_ILLPARAM, static_cast<const char *>(nullptr));
        SetError(BASS_OK);
        return g_inputNames[static_cast<size_t>(input)].c_str();
    });
}

BASSDEF(DWORD) BASS_RecordGetInput(int input, float *volume) {
    return Guarded<DWORD>(static_cast<DWORD>(-1), [&]() -> DWORD {
        std::lock_guard<std::mutex> guard(g_recordMutex);
        if (!g_recordInit) return Fail(BASS_ERROR_INIT, static_cast<DWORD>(-1));
        if (input < 0 || input >= static_cast<int>(g_inputNames.size())) return Fail(BASS_ERROR_ILLPARAM, static_cast<DWORD>(-1));
        if (volume) *volume = 1.0f;  // SDL2 has no input volume
        SetError(BASS_OK);
        return InputType(g_inputNames[static_cast<size_t>(input)]) | (input == g_selectedInput ? 0 : BASS_INPUT_OFF);
    });
}

BASSDEF(BOOL) BASS_RecordSetInput(int input, DWORD flags, float volume) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::lock_guard<std::mutex> guard(g_recordMutex);
        if (!g_recordInit) return Fail(BASS_ERROR_INIT, FALSE);
        if (input < 0 || input >= static_cast<int>(g_inputNames.size())) return Fail(BASS_ERROR_ILLPARAM, FALSE);
        if (volume >= 0.0f && volume != 1.0f) return Fail(BASS_ERROR_NOTAVAIL, FALSE);
        // One capture device records at a time: switching one on selects it.
        if (flags & BASS_INPUT_ON) g_selectedInput = input;
        return Ok();
    });
}

BASSDEF(HRECORD) BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC *proc, void *user) {
    return Guarded<HRECORD>(0u, [&]() -> HRECORD {
        std::lock_guard<std::mutex> guard(g_recordMutex);
        if (!g_recordInit) return Fail(BASS_ERROR_INIT, 0u);
        if (g_recording) return Fail(BASS_ERROR_ALREADY, 0u);
        if (freq == 0) freq = 44100;
        if (chans == 0) chans = 2;
        if (freq > 384000 || chans > 8) return Fail(BASS_ERROR_FORMAT, 0u);
    
        auto decoder = std::make_unique<CaptureDecoder>();
        decoder->freq = freq;
        decoder->chans = chans;
        decoder->ctype = BASS_CTYPE_RECORD;
        auto ch = std::make_shared<Channel>();
        ch->kind = ChannelKind::Record;
        ch->flags = flags & (BASS_SAMPLE_FLOAT | BASS_SAMPLE_8BITS);
        ch->decoder = std::move(decoder);
        ch->state = (flags & BASS_RECORD_PAUSE) ? BASS_ACTIVE_PAUSED : BASS_ACTIVE_PLAYING;
        auto rec = std::make_unique<Recording>();
        rec->proc = proc;
        rec->user = user;
        rec->channel = AddChannel(ch);
    
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(freq);
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(chans);
        want.samples = 1024;
        want.callback = CaptureCallback;
        want.userdata = rec.get();
        const char *name = g_inputNames[static_cast<size_t>(g_selectedInput)].c_str();
        rec->device = Sdl().SDL_OpenAudioDevice(name, 1, &want, &have, 0);
        if (rec->device == 0) {
            FreeChannel(rec->channel);
            return Fail(BASS_ERROR_DEVICE, 0u);
        }
        g_recording = std::move(rec);
        Sdl().SDL_PauseAudioDevice(g_recording->device, 0);
        SetError(BASS_OK);
        return g_recording->channel;
    });
}

}  // extern "C"

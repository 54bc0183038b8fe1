// The output: set-up, configuration, and the mixer that feeds the device.
//
// Device -1 (and 1.. for named devices) is an SDL2 output whose callback
// runs the mixer. Device 0 ("no sound") is a thread that runs the same mixer
// on a clock, so channels still play in real time without a sound card.
// The mixer pulls each playing channel (decode, DSP chain), keeps the
// processed samples in the channel's ring for BASS_ChannelGetData, converts
// them to the output rate in stereo, applies volume and pan and adds them up.
//
// The device sleeps while it has nothing to play: SDL's audio thread (and the
// no-sound clock) would otherwise wake for every buffer of silence. After a
// second in which no channel played, or at once when the whole output is
// paused, the SDL device is closed (by the sync thread, never from its own
// callback) and the clock thread waits without a time-out. WakeOutput, called
// before a channel starts playing, and BASS_Start open it again. wakeCount
// orders the two: a sleep decided before the latest wake-up is dropped.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <string>
#include <thread>

#include "Internal.h"
#include "SdlLibrary.h"

namespace bass {
namespace {

constexpr DWORD kDefaultFreq = 44100;
constexpr int kOutChans = 2;
constexpr int kSdlSamples = 1024;
constexpr DWORD kPullFrames = 1024;
constexpr DWORD kClockPeriodMs = 25;
constexpr DWORD kSleepAfterIdleMs = 1000;

struct OutputState {
    std::mutex mutex;  // set-up calls
    bool initialized = false;
    int device = 0;    // as given to BASS_Init (-1 becomes 1)
    DWORD freq = kDefaultFreq;
    DWORD initFlags = 0;
    SDL_AudioDeviceID sdlDevice = 0;
    std::string sdlName;       // the named device of BASS_Init, empty for the default
    bool sdlAudioInit = false;
    bool asleep = false;       // the SDL device is closed until the next wake-up (under mutex)
    std::atomic<unsigned> wakeCount{0};
    // Mixer thread only: silence counted since the last wake-up or played block.
    DWORD idleFrames = 0;
    unsigned idleSince = 0;
    bool sleepAsked = false;
    std::thread clock;
    std::atomic<bool> clockStop{false};
    std::atomic<bool> running{false};   // output started (not paused/stopped)
    std::mutex clockMutex;
    std::condition_variable clockWake;
    // CPU share of the mixer, in percent, smoothed.
    std::atomic<float> cpu{0.0f};
    std::vector<float> scratch;
};

OutputState g_out;

std::atomic<DWORD> g_bufferMs{500};
std::atomic<DWORD> g_updatePeriodMs{10};
std::atomic<DWORD> g_netTimeoutMs{5000};
std::atomic<DWORD> g_netBufferMs{5000};

// The rate a channel plays at (BASS_ATTRIB_FREQ, else its own).
int PlayingRate(const Channel &ch) {
    return static_cast<int>(ch.freqAttr > 0.0f ? std::lround(ch.freqAttr) : ch.Freq());
}

// A channel at the output's rate in mono or stereo is copied as it is;
// anything else goes through SDL's audio stream (rate and channel count).
// SDL is there anyway for a real device; FFmpeg, with everything it links,
// is opened only for media that need it.
bool CopiesToOutput(const Channel &ch, int inRate) {
    return inRate == static_cast<int>(g_out.freq) && ch.Chans() <= 2 && !ch.resampler;
}

// Converts a block of channel frames to output frames in ch->pending; no
// block (in null) drains what the resampler still holds.
void ConvertToOutput(Channel &ch, const float *in, DWORD frames) {
    const DWORD chans = ch.Chans();
    const int inRate = PlayingRate(ch);
    if (ch.pendingRead > 0) {
        ch.pending.erase(ch.pending.begin(), ch.pending.begin() + static_cast<long>(ch.pendingRead));
        ch.pendingRead = 0;
    }
    if (in && CopiesToOutput(ch, inRate)) {
        size_t base = ch.pending.size();
        ch.pending.resize(base + static_cast<size_t>(frames) * kOutChans);
        float *o = ch.pending.data() + base;
        for (DWORD i = 0; i < frames; ++i) {
            o[2 * i] = in[i * chans];
            o[2 * i + 1] = in[i * chans + chans - 1];
        }
        return;
    }
    // Without SDL the block is dropped (BASS_ChannelPlay refuses such a
    // channel; only a rate changed while it plays gets here).
    const SdlFunctions *sdl = LoadSdl();
    if (!sdl) return;
    if (in && (!ch.resampler || ch.resamplerInRate != inRate)) {
        if (ch.resampler) sdl->SDL_FreeAudioStream(ch.resampler);
        ch.resampler = sdl->SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(std::min<DWORD>(chans, 255)), inRate,
                                               AUDIO_F32SYS, kOutChans, static_cast<int>(g_out.freq));
        ch.resamplerInRate = ch.resampler ? inRate : 0;
    }
    if (!ch.resampler) return;
    if (in) {
        if (sdl->SDL_AudioStreamPut(ch.resampler, in, static_cast<int>(frames * chans * sizeof(float))) != 0) return;
    } else {
        sdl->SDL_AudioStreamFlush(ch.resampler);
    }
    const int bytes = sdl->SDL_AudioStreamAvailable(ch.resampler);
    const size_t outFrames = bytes > 0 ? static_cast<size_t>(bytes) / (kOutChans * sizeof(float)) : 0;
    if (outFrames == 0) return;
    size_t base = ch.pending.size();
    ch.pending.resize(base + outFrames * kOutChans);
    const int got = sdl->SDL_AudioStreamGet(ch.resampler, ch.pending.data() + base,
                                            static_cast<int>(outFrames * kOutChans * sizeof(float)));
    ch.pending.resize(base + static_cast<size_t>(std::max(got, 0)) / (kOutChans * sizeof(float)) * kOutChans);
}

// Mixes one playing channel into out; returns true when it has finished.
bool MixChannel(Channel &ch, float *out, DWORD frames) {
    DWORD done = 0;
    const float left = ch.volume * (ch.pan > 0.0f ? 1.0f - ch.pan : 1.0f);
    const float right = ch.volume * (ch.pan < 0.0f ? 1.0f + ch.pan : 1.0f);
    while (done < frames) {
        size_t available = (ch.pending.size() - ch.pendingRead) / kOutChans;
        if (available > 0) {
            size_t n = std::min<size_t>(available, frames - done);
            const float *p = ch.pending.data() + ch.pendingRead;
            float *o = out + static_cast<size_t>(done) * kOutChans;
            for (size_t i = 0; i < n; ++i) {
                o[2 * i] += p[2 * i] * left;
                o[2 * i + 1] += p[2 * i + 1] * right;
            }
            ch.pendingRead += n * kOutChans;
            done += static_cast<DWORD>(n);
            continue;
        }
        if (ch.ended) return true;
        ch.scratch.resize(static_cast<size_t>(kPullFrames) * ch.Chans());
        long n = ch.Pull(ch.scratch.data(), kPullFrames);
        if (n == kStalled) return false;  // silence until data arrives
        if (n > 0) {
            ch.CaptureRing(ch.scratch.data(), static_cast<DWORD>(n));
            ConvertToOutput(ch, ch.scratch.data(), static_cast<DWORD>(n));
        } else if (ch.resampler) {
            ConvertToOutput(ch, nullptr, 0);  // drain the resampler
            Sdl().SDL_FreeAudioStream(ch.resampler);
            ch.resampler = nullptr;
            ch.resamplerInRate = 0;
        }
    }
    return false;
}

bool Plays(const Channel &ch) {
    return !ch.IsDecode() && ch.kind != ChannelKind::Record && ch.state == BASS_ACTIVE_PLAYING;
}

// Renders one block; false when no channel played in it.
bool Render(float *out, DWORD frames) {
    auto start = std::chrono::steady_clock::now();
    std::fill(out, out + static_cast<size_t>(frames) * kOutChans, 0.0f);
    std::vector<DWORD> toFree;
    bool played = false;
    for (auto &ch : AllChannels()) {
        if (!Plays(*ch)) continue;
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        if (ch->state != BASS_ACTIVE_PLAYING) continue;
        played = true;
        if (MixChannel(*ch, out, frames)) {
            ch->state = BASS_ACTIVE_STOPPED;
            if (ch->flags & BASS_STREAM_AUTOFREE) toFree.push_back(ch->handle);
        }
    }
    for (DWORD handle : toFree) FreeChannel(handle);
    double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double period = static_cast<double>(frames) / g_out.freq;
    float share = static_cast<float>(100.0 * spent / period);
    g_out.cpu = g_out.cpu * 0.9f + share * 0.1f;
    return played;
}

// Mixer thread, after each block: true once no channel has played for
// kSleepAfterIdleMs since the last wake-up (reported once per idle spell).
bool IdleLongEnough(bool played, DWORD frames) {
    const unsigned wake = g_out.wakeCount.load();
    if (played || wake != g_out.idleSince) {
        g_out.idleFrames = 0;
        g_out.idleSince = wake;
        g_out.sleepAsked = false;
        return false;
    }
    if (g_out.sleepAsked) return false;
    g_out.idleFrames += frames;
    if (g_out.idleFrames < g_out.freq / 1000 * kSleepAfterIdleMs) return false;
    g_out.sleepAsked = true;
    return true;
}

bool AnyChannelPlays() {
    for (auto &ch : AllChannels()) {
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        if (Plays(*ch)) return true;
    }
    return false;
}

// Closes the SDL device (under mutex) unless a wake-up came after the
// sleep was decided (wake) or a channel plays.
void PutSdlDeviceToSleep(unsigned wake) {
    if (!g_out.sdlDevice || g_out.asleep || g_out.wakeCount.load() != wake) return;
    if (g_out.running && AnyChannelPlays()) return;
    Sdl().SDL_CloseAudioDevice(g_out.sdlDevice);
    g_out.sdlDevice = 0;
    g_out.asleep = true;
    g_out.cpu = 0.0f;
}

void SdlCallback(void *, Uint8 *stream, int len) {
    const DWORD frames = static_cast<DWORD>(len) / (kOutChans * sizeof(float));
    const bool played = Render(reinterpret_cast<float *>(stream), frames);
    if (IdleLongEnough(played, frames)) {
        // The device cannot be closed from its own callback.
        const unsigned wake = g_out.wakeCount.load();
        PostLibraryTask([wake] {
            std::lock_guard<std::mutex> guard(g_out.mutex);
            if (g_out.initialized) PutSdlDeviceToSleep(wake);
        });
    }
}

// Opens the SDL device of BASS_Init (under mutex), started unless the output is paused.
bool OpenSdlDevice() {
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(g_out.freq);
    want.format = AUDIO_F32SYS;
    want.channels = kOutChans;
    want.samples = kSdlSamples;
    want.callback = SdlCallback;
    const char *name = g_out.sdlName.empty() ? nullptr : g_out.sdlName.c_str();
    g_out.sdlDevice = Sdl().SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (!g_out.sdlDevice) return false;
    if (g_out.running) Sdl().SDL_PauseAudioDevice(g_out.sdlDevice, 0);
    return true;
}

// Under mutex: a sleeping device opens again.
bool WakeOutputLocked() {
    {
        // Under the clock's mutex, so the clock thread cannot miss it.
        std::lock_guard<std::mutex> clockGuard(g_out.clockMutex);
        ++g_out.wakeCount;
    }
    if (g_out.asleep) {
        if (!OpenSdlDevice()) return false;
        g_out.asleep = false;
    }
    g_out.clockWake.notify_all();
    return true;
}

// The no-sound device: renders what a real device would have played by now.
void ClockThread() {
    NameThread("vm5-clock");
    using clock = std::chrono::steady_clock;
    auto origin = clock::now();
    uint64_t rendered = 0;
    bool wasRunning = false;
    std::vector<float> buffer;
    while (!g_out.clockStop) {
        {
            std::unique_lock<std::mutex> lock(g_out.clockMutex);
            // Nobody listens: a coarser period than a real device saves wake-ups.
            g_out.clockWake.wait_for(lock, std::chrono::milliseconds(std::max<DWORD>(g_updatePeriodMs, kClockPeriodMs)));
        }
        if (!g_out.running) {
            // Paused: nothing to render until BASS_Start.
            std::unique_lock<std::mutex> lock(g_out.clockMutex);
            g_out.clockWake.wait(lock, [] { return g_out.running || g_out.clockStop; });
            wasRunning = false;
            continue;
        }
        if (!wasRunning) {
            origin = clock::now();
            rendered = 0;
            wasRunning = true;
        }
        double elapsed = std::chrono::duration<double>(clock::now() - origin).count();
        uint64_t due = static_cast<uint64_t>(elapsed * g_out.freq);
        bool idle = false;
        while (rendered < due && g_out.running && !g_out.clockStop) {
            DWORD n = static_cast<DWORD>(std::min<uint64_t>(due - rendered, kSdlSamples));
            buffer.resize(static_cast<size_t>(n) * kOutChans);
            idle = IdleLongEnough(Render(buffer.data(), n), n) || idle;
            rendered += n;
        }
        if (idle) {
            // Nothing played for a while: sleep until a channel starts.
            const unsigned wake = g_out.idleSince;
            std::unique_lock<std::mutex> lock(g_out.clockMutex);
            g_out.clockWake.wait(lock, [wake] { return g_out.wakeCount.load() != wake || g_out.clockStop; });
            wasRunning = false;
        }
    }
}

bool EnsureSdlAudio() {
    if (g_out.sdlAudioInit) return true;
    if (!LoadSdl() || Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    g_out.sdlAudioInit = true;
    return true;
}

void StopOutputDevice() {
    if (g_out.sdlDevice) {
        Sdl().SDL_CloseAudioDevice(g_out.sdlDevice);
        g_out.sdlDevice = 0;
    }
    if (g_out.clock.joinable()) {
        {
            std::lock_guard<std::mutex> clockGuard(g_out.clockMutex);
            g_out.clockStop = true;
        }
        g_out.clockWake.notify_all();
        g_out.clock.join();
    }
}

DWORD DeviceFlags(bool initialized, bool isDefault) {
    DWORD flags = BASS_DEVICE_ENABLED;
    if (isDefault) flags |= BASS_DEVICE_DEFAULT;
    if (initialized) flags |= BASS_DEVICE_INIT;
    return flags;
}

}  // namespace

bool OutputInitialized() { return g_out.initialized; }
bool OutputCanConvert(const Channel &ch) {
    return CopiesToOutput(ch, PlayingRate(ch)) || LoadSdl() != nullptr;
}
DWORD OutputFreq() { return g_out.freq; }
bool OutputRunning() { return g_out.running; }

bool WakeOutput() {
    std::lock_guard<std::mutex> guard(g_out.mutex);
    if (!g_out.initialized) return false;
    return WakeOutputLocked();
}
int NetTimeoutMs() { return static_cast<int>(g_netTimeoutMs.load()); }
DWORD BufferLengthMs() { return g_bufferMs; }

}  // namespace bass

using namespace bass;

extern "C" {

BASSDEF(BOOL) BASS_SetConfig(DWORD option, DWORD value) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        switch (option) {
        case BASS_CONFIG_BUFFER: g_bufferMs = std::clamp<DWORD>(value, 10, 5000); break;
        case BASS_CONFIG_UPDATEPERIOD: g_updatePeriodMs = std::clamp<DWORD>(value, 5, 100); break;
        case BASS_CONFIG_FLOATDSP: break;  // DSPs always get floats here
        case BASS_CONFIG_NET_TIMEOUT: g_netTimeoutMs = std::max<DWORD>(value, 1); break;
        case BASS_CONFIG_NET_BUFFER: g_netBufferMs = std::clamp<DWORD>(value, 100, 60000); break;
        default: return Fail(BASS_ERROR_ILLTYPE, FALSE);
        }
        return Ok();
    });
}

BASSDEF(DWORD) BASS_GetConfig(DWORD option) {
    return Guarded<DWORD>(static_cast<DWORD>(-1), [&]() -> DWORD {
        SetError(BASS_OK);
        switch (option) {
        case BASS_CONFIG_BUFFER: return g_bufferMs;
        case BASS_CONFIG_UPDATEPERIOD: return g_updatePeriodMs;
        case BASS_CONFIG_FLOATDSP: return 1;
        case BASS_CONFIG_NET_TIMEOUT: return g_netTimeoutMs;
        case BASS_CONFIG_NET_BUFFER: return g_netBufferMs;
        default: return Fail(BASS_ERROR_ILLTYPE, static_cast<DWORD>(-1));
        }
    });
}

BASSDEF(BOOL) BASS_SetConfigPtr(DWORD, const void *) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL { return Fail(BASS_ERROR_ILLTYPE, FALSE);    });
}

BASSDEF(BOOL) BASS_Init(int device, DWORD freq, DWORD flags, void *, const void *) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::lock_guard<std::mutex> guard(g_out.mutex);
        if (g_out.initialized) return Fail(BASS_ERROR_ALREADY, FALSE);
        if (device < -1) return Fail(BASS_ERROR_DEVICE, FALSE);
        g_out.freq = freq >= 1000 && freq <= 384000 ? freq : kDefaultFreq;
        g_out.initFlags = flags;
        g_out.device = device == -1 ? 1 : device;
        // A fresh start of the idle count (the mixer does not run yet).
        g_out.idleFrames = 0;
        g_out.sleepAsked = false;
        ++g_out.wakeCount;
        if (device == 0) {
            g_out.clockStop = false;
            g_out.running = true;  // before the thread looks at it
            g_out.clock = std::thread(ClockThread);
        } else {
            if (!EnsureSdlAudio()) return Fail(BASS_ERROR_DRIVER, FALSE);
            g_out.sdlName.clear();
            if (device >= 2) {
                const char *name = Sdl().SDL_GetAudioDeviceName(device - 2, 0);
                if (!name) return Fail(BASS_ERROR_DEVICE, FALSE);
                g_out.sdlName = name;
            }
            g_out.running = true;
            if (!OpenSdlDevice()) {
                g_out.running = false;
                return Fail(BASS_ERROR_DRIVER, FALSE);
            }
        }
        g_out.asleep = false;
        g_out.running = true;
        g_out.initialized = true;
        AllowUrlStreams();
        StartSyncThread();
        return Ok();
    });
}

BASSDEF(BOOL) BASS_Free(void) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        // URL streams still connecting fail at once instead of after the time-out.
        AbortPendingUrlStreams();
        std::lock_guard<std::mutex> guard(g_out.mutex);
        if (!g_out.initialized) return Fail(BASS_ERROR_INIT, FALSE);
        g_out.running = false;
        StopOutputDevice();
        g_out.asleep = false;
        for (auto &ch : AllChannels()) FreeChannel(ch->handle);
        StopSyncThread();
        if (g_out.sdlAudioInit) {
            // The next BASS_Init picks up the driver afresh (SDL_AUDIODRIVER).
            Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
            g_out.sdlAudioInit = false;
        }
        g_out.initialized = false;
        return Ok();
    });
}

// A process that ends without BASS_Free must not die in the destructors of its
// still-running thread objects: the library stops its own threads as it is unloaded
// (this runs before the library's static destructors).
__attribute__((destructor)) static void FreeAtUnload() {
    if (g_out.initialized) BASS_Free();
}

BASSDEF(BOOL) BASS_Start(void) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::lock_guard<std::mutex> guard(g_out.mutex);
        if (!g_out.initialized) return Fail(BASS_ERROR_INIT, FALSE);
        g_out.running = true;
        if (g_out.sdlDevice) Sdl().SDL_PauseAudioDevice(g_out.sdlDevice, 0);
        if (!WakeOutputLocked()) {
            g_out.running = false;
            return Fail(BASS_ERROR_DRIVER, FALSE);
        }
        return Ok();
    });
}

static BOOL PauseOutput() {
    std::lock_guard<std::mutex> guard(g_out.mutex);
    if (!g_out.initialized) return Fail(BASS_ERROR_INIT, FALSE);
    g_out.running = false;
    if (g_out.sdlDevice) Sdl().SDL_PauseAudioDevice(g_out.sdlDevice, 1);
    // A paused device still wakes for every buffer of silence: it sleeps.
    PutSdlDeviceToSleep(g_out.wakeCount.load());
    return Ok();
}

BASSDEF(BOOL) BASS_Stop(void) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL { return PauseOutput();    });
}
BASSDEF(BOOL) BASS_Pause(void) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL { return PauseOutput();    });
}

BASSDEF(BOOL) BASS_GetInfo(BASS_INFO *info) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!g_out.initialized) return Fail(BASS_ERROR_INIT, FALSE);
        if (!info) return Fail(BASS_ERROR_ILLPARAM, FALSE);
        memset(info, 0, sizeof *info);
        info->flags = DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER;
        info->minrate = 1000;
        info->maxrate = 384000;
        info->dsver = SDL_MAJOR_VERSION;
        info->latency = static_cast<DWORD>(1000 * kSdlSamples / g_out.freq);
        info->minbuf = info->latency * 2 + g_updatePeriodMs;
        info->initflags = g_out.initFlags;
        info->speakers = kOutChans;
        info->freq = g_out.freq;
        return Ok();
    });
}

BASSDEF(BOOL) BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO *info) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!info) return Fail(BASS_ERROR_ILLPARAM, FALSE);
        DWORD current = g_out.initialized ? static_cast<DWORD>(g_out.device) : 0xffffffff;
        if (device == 0) {
            *info = {"No sound", "", DeviceFlags(current == 0, false)};
            return Ok();
        }
        std::lock_guard<std::mutex> guard(g_out.mutex);
        if (!EnsureSdlAudio()) return Fail(BASS_ERROR_DEVICE, FALSE);
        const char *driver = Sdl().SDL_GetCurrentAudioDriver();
        if (device == 1) {
            *info = {"Default", driver ? driver : "", DeviceFlags(current == 1, true)};
            return Ok();
        }
        int index = static_cast<int>(device) - 2;
        if (index >= Sdl().SDL_GetNumAudioDevices(0)) return Fail(BASS_ERROR_DEVICE, FALSE);
        const char *name = Sdl().SDL_GetAudioDeviceName(index, 0);
        if (!name) return Fail(BASS_ERROR_DEVICE, FALSE);
        *info = {name, driver ? driver : "", DeviceFlags(current == device, false)};
        return Ok();
    });
}

BASSDEF(DWORD) BASS_GetDevice(void) {
    return Guarded<DWORD>(static_cast<DWORD>(-1), [&]() -> DWORD {
        if (!g_out.initialized) return Fail(BASS_ERROR_INIT, static_cast<DWORD>(-1));
        SetError(BASS_OK);
        return static_cast<DWORD>(g_out.device);
    });
}

BASSDEF(float) BASS_GetCPU(void) {
    return Guarded<float>(-1.0f, [&]() -> float {
        SetError(BASS_OK);
        return g_out.running ? g_out.cpu.load() : 0.0f;
    });
}

}  // extern "C"

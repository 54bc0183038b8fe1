#pragma once
// Shared internals of libbass (nothing here is exported).
//
// Threads and locks, in the order they may be taken:
//   1. g_registryMutex (Registry.cpp): the handle tables.
//   2. Channel::lock (recursive): everything of one channel. The mixer holds
//      it while it pulls, processes and mixes that channel, so a DSP removal
//      (which takes it too) waits until a running callback has returned.
// Never take the registry mutex while holding a channel lock.
// Callbacks: DSPs run on the mixer thread (or the caller's thread for
// decoding channels) under the channel lock; syncs run on the sync thread.
#include <atomic>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

#include "bass.h"
#include "Encoder.h"

struct _SDL_AudioStream;

namespace bass {

void SetError(int code);
// Names the calling thread. The player's own threads, these included, carry
// names that begin "vm5-" (15 bytes at most), so that its checks tell them
// from SDL's and the toolkit's.
inline void NameThread(const char *name) { pthread_setname_np(pthread_self(), name); }
// Ends the downloads of URL streams still being created (NetStream.cpp).
void AbortPendingUrlStreams();
// BASS_Init lets URL streams be created again.
void AllowUrlStreams();
// Sets the error and returns the given failure value, to keep call sites short.
template <typename T>
inline T Fail(int code, T value) {
    SetError(code);
    return value;
}
inline BOOL Ok() {
    SetError(BASS_OK);
    return TRUE;
}
// The body of an exported function: no exception leaves the library (its
// callers speak C, and a throw from a hostile file's tags would end the
// program); one that would is the call's failure, told by its error code.
template <typename T, typename Body>
inline T Guarded(T onError, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return Fail(BASS_ERROR_MEM, onError);
    } catch (const std::length_error &) {
        return Fail(BASS_ERROR_MEM, onError);
    } catch (...) {
        return Fail(BASS_ERROR_UNKNOWN, onError);
    }
}

constexpr unsigned kEventMeta = 1;       // ICY title (BASS_SYNC_META)
constexpr unsigned kEventOggChange = 2;  // new Ogg comments (BASS_SYNC_OGG_CHANGE)
constexpr unsigned kEventWmaMeta = 4;    // new WMA tags (BASS_SYNC_WMA_META)
constexpr unsigned kEventDownload = 8;   // download complete (BASS_SYNC_DOWNLOAD)

// Result of Decoder::Read when no data is there yet but the stream goes on.
constexpr long kStalled = -2;

// A source of interleaved float frames.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Frames written (> 0), 0 at the end, -1 on a fatal error, kStalled.
    virtual long Read(float *out, DWORD maxFrames) = 0;
    virtual bool Seek(QWORD /*frame*/) { return false; }
    // Tag list in BASS_ChannelGetTags form, or nullptr.
    virtual const char *Tags(DWORD /*type*/) { return nullptr; }
    // Attributes a decoder handles itself (module pan separation, tempo...).
    virtual bool SetAttribute(DWORD /*attrib*/, float /*value*/) { return false; }
    virtual bool GetAttribute(DWORD /*attrib*/, float * /*value*/) { return false; }
    // Metadata changes since the last call (kEvent* bits); the channel turns
    // them into syncs.
    virtual unsigned TakeEvents() { return 0; }
    // The channel was stopped after it had started (not paused); a live
    // source ends its download.
    virtual void Stopped() {}

    DWORD freq = 0;
    DWORD chans = 0;
    DWORD ctype = BASS_CTYPE_STREAM;
    DWORD origres = 0;
    QWORD frames = 0;          // length in frames when lengthKnown
    bool lengthKnown = false;
    HPLUGIN plugin = 0;
};

struct DspEntry {
    HDSP handle = 0;
    DSPPROC *proc = nullptr;
    void *user = nullptr;
    int priority = 0;
    std::atomic<bool> removed{false};
    // Built-in effect state when this entry is an HFX (see Effects.cpp).
    struct Effect *effect = nullptr;
    ~DspEntry();
};

struct SyncEntry {
    HSYNC handle = 0;
    DWORD type = 0;
    QWORD param = 0;
    SYNCPROC *proc = nullptr;
    void *user = nullptr;
    bool fired = false;   // BASS_SYNC_POS: passed in this pass
};

enum class ChannelKind { Stream, Music, User, Url, Tempo, Record };

class Channel {
public:
    ~Channel();
    DWORD handle = 0;
    ChannelKind kind = ChannelKind::Stream;
    DWORD flags = 0;
    std::unique_ptr<Decoder> decoder;
    std::string filename;     // file path or URL; empty for memory/user streams
    std::shared_ptr<Channel> source;   // tempo streams: the decoding source
    bool freeSource = false;

    std::recursive_mutex lock;

    // Playback state (guarded by lock; state also read without it).
    std::atomic<DWORD> state{BASS_ACTIVE_STOPPED};
    bool ended = false;        // the decoder is exhausted
    bool stalled = false;
    bool stopKeptDownload = false;  // a stop before the first play left it running
    QWORD position = 0;        // frames taken from the decoder (after DSP)
    float volume = 1.0f;
    float pan = 0.0f;
    float freqAttr = 0.0f;     // 0 = the decoder's own rate

    std::vector<std::shared_ptr<DspEntry>> dsps;   // highest priority first
    std::vector<std::shared_ptr<SyncEntry>> syncs;
    std::vector<std::shared_ptr<Encoder>> encoders;  // fed after the DSP chain

    // The samples most recently sent to the output (channel format, after DSP).
    std::vector<float> ring;
    size_t ringWrite = 0;
    size_t ringFilled = 0;

    // Conversion to the output format (rate, stereo), used by the mixer:
    // SDL's audio stream, made for the channel's rate.
    _SDL_AudioStream *resampler = nullptr;
    int resamplerInRate = 0;
    std::vector<float> pending;  // converted stereo frames not yet mixed
    size_t pendingRead = 0;      // in floats
    std::vector<float> scratch;

    DWORD Chans() const { return decoder->chans; }
    DWORD Freq() const { return decoder->freq; }
    bool IsDecode() const { return (flags & BASS_STREAM_DECODE) != 0; }
    // Bytes of one sample in the caller's view of the channel.
    DWORD SampleBytes() const {
        if (flags & BASS_SAMPLE_FLOAT) return 4;
        if (flags & BASS_SAMPLE_8BITS) return 1;
        return 2;
    }
    DWORD FrameBytes() const { return SampleBytes() * Chans(); }

    // Decodes up to frames frames, runs the DSP chain, advances the position.
    // Returns frames, 0 at the end (sets ended, fires END syncs), kStalled.
    long Pull(float *out, DWORD frames);
    // Frames of the position the caller sees (tempo streams: the source's).
    QWORD PositionFrames();
    bool LengthFrames(QWORD *frames);
    bool SeekFrames(QWORD frame);
    void RunDsps(float *buf, DWORD frames);
    void FeedEncoders(const float *buf, DWORD frames);
    void CaptureRing(const float *buf, DWORD frames);
    void ResetOutputConversion();
    // Calls (or queues) the syncs of a type; type without MIXTIME/ONETIME bits.
    void QueueSync(DWORD type, DWORD data);
    void FireSync(const std::shared_ptr<SyncEntry> &sync, DWORD data);
};

using ChannelPtr = std::shared_ptr<Channel>;

// Handle tables (Registry.cpp).
DWORD NewHandle();
DWORD AddChannel(ChannelPtr ch);   // assigns ch->handle
ChannelPtr FindChannel(DWORD handle);
ChannelPtr TakeChannel(DWORD handle);  // removes it from the table
std::vector<ChannelPtr> AllChannels();
void RegisterDsp(HDSP dsp, DWORD channel);
DWORD ChannelOfDsp(HDSP dsp);
void ForgetDsp(HDSP dsp);
// Frees a channel: stops it, fires FREE syncs, frees a tempo source.
bool FreeChannel(DWORD handle);

// Output (Output.cpp).
bool OutputInitialized();
DWORD OutputFreq();
bool OutputRunning();
// False when the channel plays at another rate than the output, or with more
// than two channels, and FFmpeg, which converts it, cannot be loaded.
bool OutputCanConvert(const Channel &ch);
// Wakes the output device, which sleeps while no channel plays; called
// before a channel starts playing (without holding a channel's lock). False
// when the device cannot be opened again.
bool WakeOutput();
int NetTimeoutMs();
DWORD BufferLengthMs();

// Recording (Record.cpp): closes the capture device and frees the channel;
// false when the handle is not the running recording.
bool StopRecordChannel(DWORD handle);

// Sync thread (Syncs.cpp).
void PostSync(std::shared_ptr<SyncEntry> sync, DWORD channel, DWORD data);
// Runs a task on the sync thread, in order with the syncs.
void PostLibraryTask(std::function<void()> task);
void StartSyncThread();
void StopSyncThread();

// Decoders.
// Opens a file or memory block with the built-in decoders; nullptr and
// *error when none takes it.
struct ByteSource;
// headerLength: the length from what the file's headers say, read in a
// bounded number of bytes (BASS_STREAM_HEADERLENGTH).
std::unique_ptr<Decoder> OpenBuiltinDecoder(std::unique_ptr<ByteSource> src, const std::string &name,
                                            bool headerLength, int *error);
std::unique_ptr<Decoder> OpenPluginDecoder(const std::string &path, int *error);
std::unique_ptr<Decoder> OpenModuleDecoder(std::unique_ptr<ByteSource> src, DWORD flags, DWORD freq,
                                           int *error);
std::unique_ptr<Decoder> MakeUserDecoder(DWORD freq, DWORD chans, DWORD flags, STREAMPROC *proc,
                                         void *user);
std::unique_ptr<Decoder> MakeTempoDecoder(ChannelPtr source);
// One MPEG audio frame header (BuiltinFormats.cpp): its length in bytes, or
// 0 when the four bytes are not a header (free-format frames are left to
// the probe).
struct MpegHeader {
    unsigned length = 0;
    unsigned version = 0, layer = 0, rate = 0;  // the fields that stay the same from frame to frame
    unsigned samples = 0;                       // per channel in one frame
};
MpegHeader ReadMpegHeader(const uint8_t *bytes);
// Where MPEG audio starts in src: after any ID3v2 tags, the first of three
// frame headers in a row with the same version, layer and rate; -1 when
// src does not start so. The position is set back to 0.
int64_t MpegAudioStart(ByteSource &src);
// Adds a channel that plays a decoder (StreamApi.cpp); returns its handle.
// Start and end of the sound in a file, its tags left out (false: unreadable).
bool AudioDataSpan(const std::string &path, QWORD *start, QWORD *end);
DWORD RegisterNewChannel(std::unique_ptr<Decoder> decoder, ChannelKind kind, DWORD flags, const std::string &name);
// Tempo streams report the source's position.
QWORD TempoSourcePosition(Decoder *tempo);

// Effects (Effects.cpp).
struct Effect;
Effect *CreateEffect(DWORD type, DWORD freq, DWORD chans);
void DestroyEffect(Effect *fx);
void ProcessEffect(Effect *fx, float *buf, DWORD frames);
bool SetEffectParameters(Effect *fx, const void *params);
bool GetEffectParameters(Effect *fx, void *params);

// Conversion of floats to the caller's sample format.
void FloatsToFormat(const float *in, size_t count, DWORD sampleBytes, void *out);

}  // namespace bass

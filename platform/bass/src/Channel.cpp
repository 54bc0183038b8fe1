// One channel: pulling decoded frames through the DSP chain, position,
// seeking, syncs and the ring of recently played samples.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Internal.h"
#include "SdlLibrary.h"

namespace bass {

namespace {
// Ring capacity in frames; CaptureRing sizes the buffer to this times the channel count, e.g.
// 32768 floats for stereo.
constexpr size_t kRingFrames = 16384;
}

// Only built-in effects own an object here; callback entries leave effect null.
DspEntry::~DspEntry() {
    if (effect) DestroyEffect(effect);
}

// A resampler exists only where SDL has been loaded.
Channel::~Channel() {
    if (resampler) Sdl().SDL_FreeAudioStream(resampler);
}

// Reads until the request is filled, the decoder stalls, or it returns zero or less, which marks
// the end; frames already read are kept in each case. Returns kStalled only when nothing was read
// and the stream has not ended; once ended it returns 0 until SeekFrames clears the flag.
long Channel::Pull(float *out, DWORD frames) {
    if (ended) return 0;
    const DWORD ch = Chans();
    DWORD got = 0;
    while (got < frames) {
        long n = decoder->Read(out + static_cast<size_t>(got) * ch, frames - got);
        if (n == kStalled) break;
        if (n <= 0) {
            ended = true;
            break;
        }
        got += static_cast<DWORD>(n);
    }
    unsigned events = decoder->TakeEvents();
    if (events & kEventMeta) QueueSync(BASS_SYNC_META, 0);
    if (events & kEventOggChange) QueueSync(BASS_SYNC_OGG_CHANGE, 0);
    if (events & kEventWmaMeta) QueueSync(BASS_SYNC_WMA_META, 0);
    if (events & kEventDownload) QueueSync(BASS_SYNC_DOWNLOAD, 0);
    // The stall sync fires with 0 only on the change into the stalled state, and with 1 on the
    // first read that brings data again.
    if (got == 0 && !ended) {
        if (!stalled) QueueSync(BASS_SYNC_STALL, 0);
        stalled = true;
        return kStalled;
    }
    if (stalled && got > 0) {
        stalled = false;
        QueueSync(BASS_SYNC_STALL, 1);
    }
    if (got > 0) {
        RunDsps(out, got);
        FeedEncoders(out, got);
        // POS sync params are byte offsets, turned into frames here; a sync fires when its frame
        // falls inside this block. With 8-byte frames, param 8000 is frame 1000, which fires when
        // position moves from 900 to 1100; its fired flag holds it back until a seek.
        QWORD before = position;
        position += got;
        auto matching = syncs;
        for (auto &sync : matching) {
            if ((sync->type & 0xffffff) != BASS_SYNC_POS || sync->fired) continue;
            QWORD at = sync->param / std::max<DWORD>(FrameBytes(), 1);
            if (at >= before && at < position) FireSync(sync, 0);
        }
    }
    // Queued once per end: the next Pull returns at the ended check without reaching here.
    if (ended) QueueSync(BASS_SYNC_END, 0);
    return static_cast<long>(got);
}

void Channel::RunDsps(float *buf, DWORD frames) {
    if (dsps.empty()) return;
    // A callback may remove entries (itself included); walk a copy.
    auto chain = dsps;
    // Callbacks are given the block size in bytes, effects in frames.
    DWORD bytes = frames * Chans() * sizeof(float);
    for (auto &entry : chain) {
        // Set by RemoveEntry when an earlier callback in this walk removed the entry.
        if (entry->removed) continue;
        if (entry->effect) ProcessEffect(entry->effect, buf, frames);
        else entry->proc(entry->handle, handle, buf, bytes, entry->user);
    }
}

void Channel::CaptureRing(const float *buf, DWORD frames) {
    const size_t ch = Chans();
    if (ring.empty()) ring.assign(kRingFrames * ch, 0.0f);
    size_t total = static_cast<size_t>(frames) * ch;
    const size_t cap = ring.size();
    // Only the newest cap samples fit; the older ones are skipped.
    if (total > cap) {
        buf += total - cap;
        total = cap;
    }
    // Writes up to the end of the buffer, then wraps: with cap 32768, ringWrite 32000 and 1000
    // samples, 768 go at the end and 232 at the start, leaving ringWrite 232.
    size_t first = std::min(total, cap - ringWrite);
    memcpy(ring.data() + ringWrite, buf, first * sizeof(float));
    memcpy(ring.data(), buf + first, (total - first) * sizeof(float));
    ringWrite = (ringWrite + total) % cap;
    ringFilled = std::min(cap, ringFilled + total);
}

// Drops converted but unmixed output and the resampler, so nothing from before a seek is heard
// after it.
void Channel::ResetOutputConversion() {
    pending.clear();
    pendingRead = 0;
    if (resampler) Sdl().SDL_FreeAudioStream(resampler);
    resampler = nullptr;
    resamplerInRate = 0;
}

QWORD Channel::PositionFrames() {
    QWORD pos = kind == ChannelKind::Tempo ? TempoSourcePosition(decoder.get()) : position;
    // Frames already converted for the output but not yet mixed are not heard yet.
    size_t waiting = (pending.size() - pendingRead) / 2;
    if (waiting > 0 && OutputFreq() > 0) {
        double inRate = freqAttr > 0.0f ? freqAttr : static_cast<double>(Freq());
        QWORD back = static_cast<QWORD>(waiting * inRate / OutputFreq());
        pos = pos > back ? pos - back : 0;
    }
    return pos;
}

bool Channel::LengthFrames(QWORD *out) {
    if (kind == ChannelKind::Tempo) {
        std::lock_guard<std::recursive_mutex> guard(source->lock);
        return source->LengthFrames(out);
    }
    if (!decoder->lengthKnown) return false;
    *out = decoder->frames;
    return true;
}

bool Channel::SeekFrames(QWORD frame) {
    QWORD length = 0;
    // A frame equal to the length is allowed; one past it fails without touching the decoder.
    if (LengthFrames(&length) && frame > length) return false;
    if (!decoder->Seek(frame)) return false;
    position = frame;
    ended = false;
    ResetOutputConversion();
    // Rearms POS syncs so they fire again when played past after the seek.
    for (auto &sync : syncs) sync->fired = false;
    return true;
}

void Channel::FireSync(const std::shared_ptr<SyncEntry> &sync, DWORD data) {
    sync->fired = true;
    // Mixtime syncs run now, on the caller's thread and under the lock it holds; the others are
    // handed to PostSync.
    if (sync->type & BASS_SYNC_MIXTIME) sync->proc(sync->handle, handle, data, sync->user);
    else PostSync(sync, handle, data);
    if (sync->type & BASS_SYNC_ONETIME) syncs.erase(std::remove(syncs.begin(), syncs.end(), sync), syncs.end());
}

void Channel::QueueSync(DWORD type, DWORD data) {
    auto matching = syncs;  // FireSync may remove one-time syncs
    for (auto &sync : matching)
        if ((sync->type & 0xffffff) == type) FireSync(sync, data);
}

// 0.5 becomes 16384 in 16 bits and 1.0 gives 32768, clamped to 32767; in 8 bits -1.0 becomes -128,
// then 0 after the 128 offset.
void FloatsToFormat(const float *in, size_t count, DWORD sampleBytes, void *out) {
    if (sampleBytes == 4) {
        memcpy(out, in, count * sizeof(float));
    } else if (sampleBytes == 2) {
        auto *o = static_cast<int16_t *>(out);
        for (size_t i = 0; i < count; ++i) {
            float v = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
            o[i] = static_cast<int16_t>(std::lrintf(v));
        }
    } else {
        auto *o = static_cast<uint8_t *>(out);
        for (size_t i = 0; i < count; ++i) {
            float v = std::clamp(in[i] * 128.0f, -128.0f, 127.0f);
            o[i] = static_cast<uint8_t>(std::lrintf(v) + 128);
        }
    }
}

}  // namespace bass

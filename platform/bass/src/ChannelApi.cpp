// Channel calls: transport, position, attributes, tags, syncs, DSPs and effects.
#include <algorithm>
#include <cmath>

#include "Internal.h"

using namespace bass;

namespace {

// Looks up a channel and locks it for the rest of the call.
struct LockedChannel {
    // The lock is taken only when the handle is found and is held until this object leaves scope
    // or guard.unlock() is called, as Stop does before handing the channel on.
    explicit LockedChannel(DWORD handle) : ch(FindChannel(handle)) {
        if (ch) guard = std::unique_lock<std::recursive_mutex>(ch->lock);
    }
    ChannelPtr ch;
    std::unique_lock<std::recursive_mutex> guard;
    explicit operator bool() const { return ch != nullptr; }
    Channel *operator->() const { return ch.get(); }
};

// All bits set: the failure value of the QWORD calls, also refused as an input position by
// Bytes2Seconds.
constexpr QWORD kFailQ = static_cast<QWORD>(-1);

// Adds a DSP callback or a built-in effect to the chain; returns its handle.
DWORD AddEntry(Channel &ch, DSPPROC *proc, void *user, Effect *effect, int priority) {
    // The caller already holds the channel lock.
    auto entry = std::make_shared<DspEntry>();
    entry->handle = NewHandle();
    entry->proc = proc;
    entry->user = user;
    entry->effect = effect;
    entry->priority = priority;
    // Higher priority first; among equals the newer one runs first.
    auto at = std::find_if(ch.dsps.begin(), ch.dsps.end(),
                           [&](const std::shared_ptr<DspEntry> &e) { return e->priority <= priority; });
    // Inserted before the first entry of equal or lower priority: into [5, 2] a new 3 gives [5, 3,
    // 2], and a new 2 goes ahead of the old 2.
    ch.dsps.insert(at, entry);
    // Records which channel owns the entry, so WithEffect can reach it from the effect handle
    // alone.
    RegisterDsp(entry->handle, ch.handle);
    SetError(BASS_OK);
    return entry->handle;
}

// wantEffect keeps RemoveDSP from removing an effect and RemoveFX from removing a callback; a
// mismatch reports a bad handle.
BOOL RemoveEntry(DWORD handle, DWORD entryHandle, bool wantEffect) {
    LockedChannel ch(handle);  // waits until a running callback has returned
    if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
    for (auto it = ch->dsps.begin(); it != ch->dsps.end(); ++it) {
        if ((*it)->handle != entryHandle || ((*it)->effect != nullptr) != wantEffect) continue;
        (*it)->removed = true;
        ch->dsps.erase(it);
        ForgetDsp(entryHandle);
        return Ok();
    }
    return Fail(BASS_ERROR_HANDLE, FALSE);
}

}  // namespace

extern "C" {

// Record channels only resume capturing; other non-decode channels need a running output that can
// convert their format.
BASSDEF(BOOL) BASS_ChannelPlay(DWORD handle, BOOL restart) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (ChannelPtr peek = FindChannel(handle)) {
            // The output device wakes first, without the channel's lock: putting
            // it to sleep takes the channel locks under the output's own lock.
            if (!peek->IsDecode() && peek->kind != ChannelKind::Record && OutputRunning() && !WakeOutput())
                return Fail(BASS_ERROR_START, FALSE);
        }
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
        if (ch->IsDecode()) return Fail(BASS_ERROR_DECODE, FALSE);
        if (ch->kind == ChannelKind::Record) {  // resumes capturing, no output needed
            ch->state = BASS_ACTIVE_PLAYING;
            return Ok();
        }
        if (!OutputRunning()) return Fail(BASS_ERROR_START, FALSE);
        if (!OutputCanConvert(*ch.ch)) return Fail(BASS_ERROR_NOTAVAIL, FALSE);
        // An ended channel rewinds on play even without restart; a failed rewind is an error only
        // when restart was asked for. The ring of recent samples is cleared either way.
        if (restart || ch->ended) {
            if (!ch->SeekFrames(0) && restart) return Fail(BASS_ERROR_NOTFILE, FALSE);
            ch->ring.clear();
            ch->ringFilled = ch->ringWrite = 0;
        }
        ch->state = BASS_ACTIVE_PLAYING;
        return Ok();
    });
}

BASSDEF(BOOL) BASS_ChannelStop(DWORD handle) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
        if (ch->kind == ChannelKind::Record) {  // stopping a recording ends it
            ch.guard.unlock();
            StopRecordChannel(handle);
            return Ok();
        }
        // Decode channels are not freed here. The lock is dropped before FreeChannel is called.
        bool autoFree = (ch->flags & BASS_STREAM_AUTOFREE) && !ch->IsDecode();
        // The first stop before the first play (the play routine's, right after
        // the open) leaves a live stream's download running, so that the play
        // which follows finds it connected. Any other stop ends it: a stream
        // loaded stopped at the end of the list is not left downloading.
        const bool started = ch->IsDecode() || ch->state != BASS_ACTIVE_STOPPED;
        // True at most once per channel: after stopKeptDownload is set, every later stop calls
        // Stopped() on the decoder.
        const bool keep = !started && !ch->stopKeptDownload;
        if (keep) ch->stopKeptDownload = true;
        ch->state = BASS_ACTIVE_STOPPED;
        if (ch->decoder && !keep) ch->decoder->Stopped();
        ch.guard.unlock();
        if (autoFree) FreeChannel(handle);
        return Ok();
    });
}

BASSDEF(BOOL) BASS_ChannelPause(DWORD handle) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
        if (ch->IsDecode()) return Fail(BASS_ERROR_DECODE, FALSE);
        // Only a playing channel can be paused; pausing again reports BASS_ERROR_ALREADY rather
        // than success.
        if (ch->state == BASS_ACTIVE_PAUSED) return Fail(BASS_ERROR_ALREADY, FALSE);
        if (ch->state != BASS_ACTIVE_PLAYING) return Fail(BASS_ERROR_NOPLAY, FALSE);
        ch->state = BASS_ACTIVE_PAUSED;
        return Ok();
    });
}

BASSDEF(DWORD) BASS_ChannelIsActive(DWORD handle) {
    return Guarded<DWORD>(static_cast<DWORD>(BASS_ACTIVE_STOPPED), [&]() -> DWORD {
        ChannelPtr ch = FindChannel(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, static_cast<DWORD>(BASS_ACTIVE_STOPPED));
        SetError(BASS_OK);
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        // Decode channels have no play state of their own: activity comes from the ended and
        // stalled flags.
        if (ch->IsDecode()) {
            if (ch->ended) return BASS_ACTIVE_STOPPED;
            return ch->stalled ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
        }
        DWORD state = ch->state;
        if (state == BASS_ACTIVE_PLAYING) {
            if (!OutputRunning()) return BASS_ACTIVE_PAUSED;  // the whole output is paused
            if (ch->stalled) return BASS_ACTIVE_STALLED;
        }
        return state;
    });
}

BASSDEF(BOOL) BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO *info) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
        if (!info) return Fail(BASS_ERROR_ILLPARAM, FALSE);
        info->freq = ch->Freq();
        info->chans = ch->Chans();
        info->flags = ch->flags;
        info->ctype = ch->decoder->ctype;
        info->origres = ch->decoder->origres;
        info->plugin = ch->decoder->plugin;
        info->sample = 0;
        // The pointer is into the channel's own string, not a copy.
        info->filename = ch->filename.empty() ? nullptr : ch->filename.c_str();
        return Ok();
    });
}

BASSDEF(QWORD) BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    return Guarded<QWORD>(kFailQ, [&]() -> QWORD {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, kFailQ);
        if (mode != BASS_POS_BYTE) return Fail(BASS_ERROR_NOTAVAIL, kFailQ);
        QWORD frames = 0;
        if (!ch->LengthFrames(&frames)) return Fail(BASS_ERROR_NOTAVAIL, kFailQ);
        SetError(BASS_OK);
        // Frames times frame size: 44100 frames of 8-byte frames gives 352800.
        return frames * ch->FrameBytes();
    });
}

BASSDEF(QWORD) BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    return Guarded<QWORD>(kFailQ, [&]() -> QWORD {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, kFailQ);
        if (mode != BASS_POS_BYTE) return Fail(BASS_ERROR_NOTAVAIL, kFailQ);
        SetError(BASS_OK);
        // Reports what is heard rather than what has been decoded, by way of PositionFrames.
        return ch->PositionFrames() * ch->FrameBytes();
    });
}

BASSDEF(BOOL) BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
        if (mode != BASS_POS_BYTE) return Fail(BASS_ERROR_NOTAVAIL, FALSE);
        // User and URL streams cannot seek.
        if (ch->kind == ChannelKind::User || ch->kind == ChannelKind::Url) return Fail(BASS_ERROR_NOTFILE, FALSE);
        // Byte offsets round down to a whole frame: with 8-byte frames, 1003 seeks to frame 125.
        if (!ch->SeekFrames(pos / ch->FrameBytes())) return Fail(BASS_ERROR_POSITION, FALSE);
        return Ok();
    });
}

BASSDEF(double) BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
    return Guarded<double>(-1.0, [&]() -> double {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, -1.0);
        if (pos == kFailQ) return Fail(BASS_ERROR_ILLPARAM, -1.0);
        SetError(BASS_OK);
        // Uses the native rate, not the FREQ attribute: 352800 bytes of 8-byte frames at 44100 Hz
        // is 1.0 s, and a partial frame is dropped.
        return static_cast<double>(pos / ch->FrameBytes()) / ch->Freq();
    });
}

BASSDEF(QWORD) BASS_ChannelSeconds2Bytes(DWORD handle, double pos) {
    return Guarded<QWORD>(kFailQ, [&]() -> QWORD {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, kFailQ);
        // The negated test also rejects NaN.
        if (!(pos >= 0.0)) return Fail(BASS_ERROR_ILLPARAM, kFailQ);
        SetError(BASS_OK);
        // Rounds to the nearest frame: 1.5 s at 44100 Hz is 66150 frames, 529200 bytes with 8-byte
        // frames.
        return static_cast<QWORD>(std::llround(pos * ch->Freq())) * ch->FrameBytes();
    });
}

BASSDEF(BOOL) BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
        if (!std::isfinite(value)) return Fail(BASS_ERROR_ILLPARAM, FALSE);
        switch (attrib) {
        // Volume has a floor of 0 but no ceiling; pan is clamped to -1..1.
        case BASS_ATTRIB_VOL: ch->volume = std::max(value, 0.0f); return Ok();
        case BASS_ATTRIB_PAN: ch->pan = std::clamp(value, -1.0f, 1.0f); return Ok();
        case BASS_ATTRIB_FREQ:
            // 0 restores the native rate; anything else must lie in 100..384000.
            if (value != 0.0f && (value < 100.0f || value > 384000.0f)) return Fail(BASS_ERROR_ILLPARAM, FALSE);
            ch->freqAttr = value;
            return Ok();
        default:
            // Any other attribute goes to the decoder; one it does not take fails as ILLTYPE.
            if (ch->decoder->SetAttribute(attrib, value)) return Ok();
            return Fail(BASS_ERROR_ILLTYPE, FALSE);
        }
    });
}

BASSDEF(BOOL) BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float *value) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
        if (!value) return Fail(BASS_ERROR_ILLPARAM, FALSE);
        switch (attrib) {
        case BASS_ATTRIB_VOL: *value = ch->volume; return Ok();
        case BASS_ATTRIB_PAN: *value = ch->pan; return Ok();
        // With no FREQ attribute set, the native rate is reported.
        case BASS_ATTRIB_FREQ: *value = ch->freqAttr > 0.0f ? ch->freqAttr : static_cast<float>(ch->Freq()); return Ok();
        default:
            if (ch->decoder->GetAttribute(attrib, value)) return Ok();
            return Fail(BASS_ERROR_ILLTYPE, FALSE);
        }
    });
}

BASSDEF(const char *) BASS_ChannelGetTags(DWORD handle, DWORD tags) {
    return Guarded<const char *>(static_cast<const char *>(nullptr), [&]() -> const char * {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, static_cast<const char *>(nullptr));
        // The text belongs to the decoder; null means it has no tags of that kind.
        const char *text = ch->decoder->Tags(tags);
        if (!text) return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char *>(nullptr));
        SetError(BASS_OK);
        return text;
    });
}

BASSDEF(HSYNC) BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC *proc, void *user) {
    return Guarded<HSYNC>(0u, [&]() -> HSYNC {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, 0u);
        if (!proc) return Fail(BASS_ERROR_ILLPARAM, 0u);
        // The upper bits carry flags such as MIXTIME and ONETIME and stay in the stored type; only
        // the low 24 bits are checked.
        DWORD kind = type & 0xffffff;
        switch (kind) {
        case BASS_SYNC_POS: case BASS_SYNC_END: case BASS_SYNC_META: case BASS_SYNC_STALL:
        case BASS_SYNC_DOWNLOAD: case BASS_SYNC_FREE: case BASS_SYNC_OGG_CHANGE: case BASS_SYNC_WMA_META:
            break;
        default:
            return Fail(BASS_ERROR_ILLTYPE, 0u);
        }
        auto sync = std::make_shared<SyncEntry>();
        sync->handle = NewHandle();
        sync->type = type;
        // For POS syncs this is a byte offset, turned into a frame in Pull.
        sync->param = param;
        sync->proc = proc;
        sync->user = user;
        // Syncs are never merged: each call adds its own entry and handle, even with identical
        // arguments.
        ch->syncs.push_back(sync);
        SetError(BASS_OK);
        return sync->handle;
    });
}

BASSDEF(BOOL) BASS_ChannelRemoveSync(DWORD handle, HSYNC sync) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
        // Only this channel's syncs are searched; a handle from another channel fails.
        auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](auto &s) { return s->handle == sync; });
        if (it == ch->syncs.end()) return Fail(BASS_ERROR_HANDLE, FALSE);
        ch->syncs.erase(it);
        return Ok();
    });
}

BASSDEF(HDSP) BASS_ChannelSetDSP(DWORD handle, DSPPROC *proc, void *user, int priority) {
    return Guarded<HDSP>(0u, [&]() -> HDSP {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, 0u);
        if (!proc) return Fail(BASS_ERROR_ILLPARAM, 0u);
        return AddEntry(*ch.ch, proc, user, nullptr, priority);
    });
}

BASSDEF(BOOL) BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL { return RemoveEntry(handle, dsp, false);    });
}

BASSDEF(HFX) BASS_ChannelSetFX(DWORD handle, DWORD type, int priority) {
    return Guarded<HFX>(0u, [&]() -> HFX {
        LockedChannel ch(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, 0u);
        // The effect is built for the channel's current rate and channel count.
        Effect *fx = CreateEffect(type, ch->Freq(), ch->Chans());
        if (!fx) return Fail(BASS_ERROR_ILLTYPE, 0u);
        return AddEntry(*ch.ch, nullptr, nullptr, fx, priority);
    });
}

BASSDEF(BOOL) BASS_ChannelRemoveFX(DWORD handle, HFX fx) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL { return RemoveEntry(handle, fx, true);    });
}

static BOOL WithEffect(HFX handle, const void *params, bool set) {
    // The channel comes from the mapping AddEntry registered, so only the effect handle is needed.
    LockedChannel ch(ChannelOfDsp(handle));
    if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
    if (!params) return Fail(BASS_ERROR_ILLPARAM, FALSE);
    for (auto &entry : ch->dsps) {
        // A DSP callback handle maps to a channel too; skipping entries without an effect makes it
        // fail as a bad handle.
        if (entry->handle != handle || !entry->effect) continue;
        bool ok = set ? SetEffectParameters(entry->effect, params)
                      : GetEffectParameters(entry->effect, const_cast<void *>(params));
        return ok ? Ok() : Fail(BASS_ERROR_ILLPARAM, FALSE);
    }
    return Fail(BASS_ERROR_HANDLE, FALSE);
}

BASSDEF(BOOL) BASS_FXSetParameters(HFX handle, const void *params) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL { return WithEffect(handle, params, true);    });
}
BASSDEF(BOOL) BASS_FXGetParameters(HFX handle, void *params) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL { return WithEffect(handle, params, false);    });
}

}  // extern "C"

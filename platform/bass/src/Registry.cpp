// Handle tables: channels by handle, and which channel a DSP or effect
// belongs to. Handles of every kind come from one counter, so a stale or
// foreign handle never names the wrong object.
#include <map>

#include "Internal.h"

namespace bass {
namespace {

// One lock guards both maps. Each function below holds it for its whole lookup or change, so a
// channel and its DSP entries are never seen half-removed.
std::mutex g_registryMutex;
std::map<DWORD, ChannelPtr> g_channels;
// Maps a DSP or effect handle to the handle of its channel. ChannelOfDsp gives 0 for a DSP that is
// not here.
std::map<DWORD, DWORD> g_dspOwner;
// Atomic, so NewHandle needs no lock. Each call returns one more than the last, starting at
// 0x10000.
std::atomic<DWORD> g_nextHandle{0x10000};

}  // namespace

DWORD NewHandle() { return g_nextHandle++; }

DWORD AddChannel(ChannelPtr ch) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    ch->handle = NewHandle();
    g_channels[ch->handle] = ch;
    return ch->handle;
}

ChannelPtr FindChannel(DWORD handle) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    auto it = g_channels.find(handle);
    return it == g_channels.end() ? nullptr : it->second;
}

// The channel and every DSP entry naming it are removed under one lock. Afterwards ChannelOfDsp
// never returns a handle that FindChannel no longer knows. The DSP map is scanned in full.
ChannelPtr TakeChannel(DWORD handle) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    auto it = g_channels.find(handle);
    if (it == g_channels.end()) return nullptr;
    ChannelPtr ch = it->second;
    g_channels.erase(it);
    for (auto d = g_dspOwner.begin(); d != g_dspOwner.end();) {
        if (d->second == handle) d = g_dspOwner.erase(d);
        else ++d;
    }
    return ch;
}

// Copies the pointers so the caller can walk them without holding the registry lock.
std::vector<ChannelPtr> AllChannels() {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    std::vector<ChannelPtr> all;
    all.reserve(g_channels.size());
    for (auto &entry : g_channels) all.push_back(entry.second);
    return all;
}

void RegisterDsp(HDSP dsp, DWORD channel) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    g_dspOwner[dsp] = channel;
}

DWORD ChannelOfDsp(HDSP dsp) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    auto it = g_dspOwner.find(dsp);
    return it == g_dspOwner.end() ? 0 : it->second;
}

void ForgetDsp(HDSP dsp) {
    std::lock_guard<std::mutex> guard(g_registryMutex);
    g_dspOwner.erase(dsp);
}

// Taking the channel out first makes a second call with the same handle return false. The state,
// the free sync and the source are handled under the channel's lock. Encoders are stopped and the
// source freed only after that lock is released. The source is freed recursively, for a tempo
// stream created with BASS_FX_FREESOURCE.
bool FreeChannel(DWORD handle) {
    ChannelPtr ch = TakeChannel(handle);
    if (!ch) return false;
    ChannelPtr source;
    {
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        ch->state = BASS_ACTIVE_STOPPED;
        ch->QueueSync(BASS_SYNC_FREE, 0);
        if (ch->freeSource) source = ch->source;
    }
    StopChannelEncoders(*ch);
    if (source) FreeChannel(source->handle);
    return true;
}

}  // namespace bass

// Add-ons: bass*.so files exporting BASS_AddonQuery (see bass_addon.h).
// A file the built-in decoders refuse is offered to each loaded add-on in
// load order.
#include <dlfcn.h>

#include <map>

#include "Internal.h"
#include "bass_addon.h"

namespace bass {
namespace {

// One loaded add-on: the handle given to the caller, the resolved path used to refuse a second
// load of the same file, the dlopen handle closed on free, and the table whose abi and required
// entries were checked at load.
struct Plugin {
    HPLUGIN handle = 0;
    std::string path;
    void *library = nullptr;
    const BASS_ADDON_TABLE *table = nullptr;
};

std::mutex g_pluginMutex;
// OpenPluginDecoder tries add-ons front to back, and the first one to open a file with a nonzero
// rate and channel count wins.
std::vector<Plugin> g_plugins;  // in load order

// Bare names are looked up in the folder of libbass.so (the program folder).
std::string ResolvePluginPath(const std::string &file) {
    // A name containing any slash, relative or absolute, is used as given; for example
    // "plugins/bassflac.so" is not moved into the library's folder.
    if (file.find('/') != std::string::npos) return file;
    Dl_info info{};
    // dladdr on a function of this library gives the file it was loaded from, so
    // "/opt/app/libbass.so" with "bassflac.so" yields "/opt/app/bassflac.so"; if that fails, the
    // current folder is used.
    if (dladdr(reinterpret_cast<void *>(&ResolvePluginPath), &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        size_t slash = self.rfind('/');
        if (slash != std::string::npos) return self.substr(0, slash + 1) + file;
    }
    return "./" + file;
}

class PluginDecoder : public Decoder {
public:
    PluginDecoder(const BASS_ADDON_TABLE *table, void *dec, const BASS_ADDON_STREAMINFO &info, HPLUGIN owner)
        : table_(table), dec_(dec) {
        freq = info.freq;
        chans = info.chans;
        // A zero ctype from the add-on falls back to the generic plugin stream type.
        ctype = info.ctype ? info.ctype : BASS_CTYPE_STREAM_PLUGIN;
        origres = info.origres;
        frames = info.frames;
        // A frame count of zero means the length is unknown, not that the stream is empty.
        lengthKnown = info.frames > 0;
        // Storing the owner lets BASS_PluginFree find channels whose decoder still runs this
        // add-on's code.
        plugin = owner;
    }
    // The decoder owns the add-on's stream, so it must be destroyed while the library is still
    // loaded.
    ~PluginDecoder() override { table_->close(dec_); }
    long Read(float *out, DWORD maxFrames) override {
        long n = table_->read(dec_, out, maxFrames);
        // A negative result from the add-on is read as zero frames, that is, no more data.
        return n < 0 ? 0 : n;
    }
    bool Seek(QWORD frame) override { return table_->seek(dec_, frame) != 0; }
    // tags is the one entry not required at load, so its absence reports no tags.
    const char *Tags(DWORD type) override { return table_->tags ? table_->tags(dec_, type) : nullptr; }

private:
    const BASS_ADDON_TABLE *table_;
    void *dec_;
};

// Stands in for the decoder of a freed channel whose add-on is unloaded.
class EndedDecoder : public Decoder {
public:
    // Only the format is copied, so the channel keeps its rate and channel count while reading
    // nothing.
    explicit EndedDecoder(const Decoder &old) {
        freq = old.freq;
        chans = old.chans;
        ctype = old.ctype;
    }
    long Read(float *, DWORD) override { return 0; }
};

}  // namespace

std::unique_ptr<Decoder> OpenPluginDecoder(const std::string &path, int *error) {
    // The lock is held through every add-on's open call, so loading or freeing add-ons waits until
    // probing ends.
    std::lock_guard<std::mutex> guard(g_pluginMutex);
    *error = BASS_ERROR_FILEFORM;
    for (const Plugin &p : g_plugins) {
        BASS_ADDON_STREAMINFO info{};
        // An error other than FILEFORM becomes the reported one, and a later add-on's different
        // error replaces it.
        int err = BASS_ERROR_FILEFORM;
        void *dec = p.table->open(path.c_str(), &info, &err);
        if (dec) {
            // A stream claiming zero rate or channels is closed and the next add-on is tried.
            if (info.freq == 0 || info.chans == 0) {
                p.table->close(dec);
                continue;
            }
            return std::make_unique<PluginDecoder>(p.table, dec, info, p.handle);
        }
        if (err != BASS_ERROR_FILEFORM) *error = err;
    }
    return nullptr;
}

}  // namespace bass

using namespace bass;

extern "C" {

BASSDEF(HPLUGIN) BASS_PluginLoad(const char *file, DWORD) {
    return Guarded<HPLUGIN>(0u, [&]() -> HPLUGIN {
        if (!file || !*file) return Fail(BASS_ERROR_FILEOPEN, 0u);
        std::string path = ResolvePluginPath(file);
        std::lock_guard<std::mutex> guard(g_pluginMutex);
        for (const Plugin &p : g_plugins)
            if (p.path == path) return Fail(BASS_ERROR_ALREADY, 0u);
        // RTLD_NOW makes unresolved symbols fail here instead of during decoding; RTLD_LOCAL keeps
        // this add-on's symbols out of later lookups.
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return Fail(BASS_ERROR_FILEOPEN, 0u);
        auto *query = reinterpret_cast<BASS_ADDON_QUERY *>(dlsym(library, BASS_ADDON_QUERY_NAME));
        // The add-on is given the version and can refuse it by returning no table.
        const BASS_ADDON_TABLE *table = query ? query(BASS_GetVersion()) : nullptr;
        if (!table) {
            dlclose(library);
            return Fail(BASS_ERROR_FILEFORM, 0u);
        }
        // Checking these entries here lets PluginDecoder call them without null checks.
        if (table->abi != BASS_ADDON_ABI || !table->info || !table->open || !table->read || !table->seek || !table->close) {
            dlclose(library);
            return Fail(BASS_ERROR_VERSION, 0u);
        }
        Plugin p;
        p.handle = NewHandle();
        p.path = path;
        p.library = library;
        p.table = table;
        g_plugins.push_back(p);
        SetError(BASS_OK);
        return p.handle;
    });
}

BASSDEF(BOOL) BASS_PluginFree(HPLUGIN handle) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::vector<Plugin> freed;
        {
            std::lock_guard<std::mutex> guard(g_pluginMutex);
            for (auto it = g_plugins.begin(); it != g_plugins.end();) {
                // Handle 0 frees every loaded add-on.
                if (handle == 0 || it->handle == handle) {
                    freed.push_back(*it);
                    it = g_plugins.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (handle != 0 && freed.empty()) return Fail(BASS_ERROR_HANDLE, FALSE);
        for (const Plugin &p : freed) {
            // Channels decoded by the add-on go first, or their code would vanish under them.
            for (auto &ch : AllChannels()) {
                bool uses = false;
                {
                    std::lock_guard<std::recursive_mutex> g(ch->lock);
                    // A channel uses the add-on if its own decoder or its source's decoder came
                    // from it.
                    uses = ch->decoder->plugin == p.handle || (ch->source && ch->source->decoder->plugin == p.handle);
                }
                if (!uses) continue;
                FreeChannel(ch->handle);
                // The mixer may still hold the channel for a moment: swap in a
                // decoder whose code stays loaded.
                std::lock_guard<std::recursive_mutex> g(ch->lock);
                auto ended = std::make_unique<EndedDecoder>(*ch->decoder);
                // Replacing the decoder destroys the PluginDecoder, which calls the add-on's close
                // while the library is still loaded.
                ch->decoder = std::move(ended);
                ch->ended = true;
            }
            // The library is closed only after every channel found using it has dropped its
            // decoder.
            dlclose(p.library);
        }
        return Ok();
    });
}

BASSDEF(const BASS_PLUGININFO *) BASS_PluginGetInfo(HPLUGIN handle) {
    return Guarded<const BASS_PLUGININFO *>(static_cast<const BASS_PLUGININFO *>(nullptr), [&]() -> const BASS_PLUGININFO * {
        std::lock_guard<std::mutex> guard(g_pluginMutex);
        for (const Plugin &p : g_plugins)
            if (p.handle == handle) {
                SetError(BASS_OK);
                // This pointer comes from the add-on's table, so it may no longer be valid once
                // BASS_PluginFree unloads the library.
                return p.table->info;
            }
        return Fail(BASS_ERROR_HANDLE, static_cast<const BASS_PLUGININFO *>(nullptr));
    });
}

}  // extern "C"

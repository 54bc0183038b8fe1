// Tracker modules through libopenmpt: exact length, interpolation, volume
// ramping and pan separation mapped to its render settings.
#include <algorithm>
#include <cmath>

#include "Internal.h"
#include "OpenmptLibrary.h"
#include "Source.h"
#include "TagStore.h"

namespace bass {
namespace {

// A source whose size is zero, unknown (negative) or over 256 MiB fails with BASS_ERROR_FILEFORM
// before anything is read or copied.
constexpr int64_t kMaxModuleBytes = 256ll * 1024 * 1024;

// Maps libopenmpt's "type" metadata to a channel type: "mptm" counts as IT, and any other type, an
// empty one too, reads as MOD.
DWORD CtypeOf(const std::string &type) {
    if (type == "mtm") return BASS_CTYPE_MUSIC_MTM;
    if (type == "s3m") return BASS_CTYPE_MUSIC_S3M;
    if (type == "xm") return BASS_CTYPE_MUSIC_XM;
    if (type == "it" || type == "mptm") return BASS_CTYPE_MUSIC_IT;
    return BASS_CTYPE_MUSIC_MOD;
}

// libopenmpt's warnings and errors are not ours to print: a failed open
// says so through its result.
void QuietLog(const char *, void *) {}
// Returning OPENMPT_ERROR_FUNC_RESULT_NONE means libopenmpt neither logs nor stores an error, so a
// failure shows only as a null module.
int QuietError(int, void *) { return OPENMPT_ERROR_FUNC_RESULT_NONE; }

// Open must succeed before Read, Seek, Tags or the attributes are used, as they all pass module_
// straight to libopenmpt.
class ModuleDecoder : public Decoder {
public:
    ~ModuleDecoder() override {
        if (module_) mpt_.openmpt_module_destroy(module_);
    }

    bool Open(std::unique_ptr<ByteSource> src, DWORD flags, DWORD rate, int *error) {
        int64_t size = src->Size();
        if (size <= 0 || size > kMaxModuleBytes) {
            *error = BASS_ERROR_FILEFORM;
            return false;
        }
        // The file as it lies, not read into the heap: libopenmpt reads the
        // parts the module's headers name (and copies what it keeps), so
        // whatever follows the module costs nothing.
        const uint8_t *mapped = src->Mapped();
        // An unmapped source is read into the heap; a short or failed read ends the loop, and the
        // module is parsed from the bytes that did arrive.
        std::vector<char> copy;
        if (!mapped) {
            copy.resize(static_cast<size_t>(size));
            size_t filled = 0;
            while (filled < copy.size()) {
                long got = src->Read(copy.data() + filled, copy.size() - filled);
                if (got <= 0) break;
                filled += static_cast<size_t>(got);
            }
            copy.resize(filled);
        }
        const void *data = mapped ? static_cast<const void *>(mapped) : copy.data();
        const size_t bytes = mapped ? static_cast<size_t>(size) : copy.size();
        // With "stop" the render ends at the song's end, so Read returns fewer frames and then 0
        // instead of looping or fading out.
        const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
        module_ = mpt_.openmpt_module_create_from_memory2(data, bytes, QuietLog, nullptr, QuietError, nullptr,
                                                          nullptr, nullptr, ctls);
        if (!module_) {
            *error = BASS_ERROR_FILEFORM;
            return false;
        }
        mono_ = (flags & BASS_SAMPLE_MONO) != 0;
        freq = rate;
        chans = mono_ ? 1 : 2;
        origres = 0;
        ctype = CtypeOf(Metadata("type"));
        double seconds = mpt_.openmpt_module_get_duration_seconds(module_);
        // A module of zero, negative or non-finite length is refused as empty; the module already
        // made is freed by the destructor.
        if (seconds <= 0.0 || !std::isfinite(seconds)) {
            *error = BASS_ERROR_EMPTY;
            return false;
        }
        // The length in frames at the output rate: 180.5 s at 44100 Hz gives 7,960,050 frames.
        frames = static_cast<QWORD>(std::llround(seconds * rate));
        lengthKnown = true;
        // A filter length of 1 means no interpolation; 0 leaves libopenmpt's default.
        mpt_.openmpt_module_set_render_param(module_, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                             (flags & BASS_MUSIC_NONINTER) ? 1 : 0);
        // BASS_MUSIC_RAMPS wins over BASS_MUSIC_RAMP when both are set (10, not 5); with neither,
        // 0 leaves ramping off.
        int ramping = 0;
        if (flags & BASS_MUSIC_RAMP) ramping = 5;
        if (flags & BASS_MUSIC_RAMPS) ramping = 10;
        mpt_.openmpt_module_set_render_param(module_, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, ramping);
        // A repeat count of 0 plays the song once, so the rendered length matches frames.
        mpt_.openmpt_module_set_repeat_count(module_, 0);
        tags_.SetText(BASS_TAG_MUSIC_NAME, Metadata("title"));
        tags_.SetText(BASS_TAG_MUSIC_MESSAGE, Metadata("message_raw"));
        // The names are copied once here; Tags puts one in tags_ only when it is first asked for.
        for (int32_t i = 0, n = mpt_.openmpt_module_get_num_instruments(module_); i < n; ++i)
            instruments_.push_back(Taken(mpt_.openmpt_module_get_instrument_name(module_, i)));
        for (int32_t i = 0, n = mpt_.openmpt_module_get_num_samples(module_); i < n; ++i)
            samples_.push_back(Taken(mpt_.openmpt_module_get_sample_name(module_, i)));
        return true;
    }

    long Read(float *out, DWORD maxFrames) override {
        const auto rate = static_cast<int32_t>(freq);
        size_t n = mono_ ? mpt_.openmpt_module_read_float_mono(module_, rate, maxFrames, out)
                         : mpt_.openmpt_module_read_interleaved_float_stereo(module_, rate, maxFrames, out);
        return static_cast<long>(n);
    }

    // The frame is turned into seconds at freq (frame 88200 at 44100 Hz is 2.0 s); true is
    // returned whatever position libopenmpt reaches.
    bool Seek(QWORD frame) override {
        mpt_.openmpt_module_set_position_seconds(module_, static_cast<double>(frame) / freq);
        return true;
    }

    // A type in the 0x100 values from BASS_TAG_MUSIC_INST or BASS_TAG_MUSIC_SAMPLE indexes the
    // names: BASS_TAG_MUSIC_INST + 3 is the fourth instrument.
    const char *Tags(DWORD type) override {
        if (type >= BASS_TAG_MUSIC_INST && type < BASS_TAG_MUSIC_INST + 0x100)
            return Named(type, instruments_, type - BASS_TAG_MUSIC_INST);
        if (type >= BASS_TAG_MUSIC_SAMPLE && type < BASS_TAG_MUSIC_SAMPLE + 0x100)
            return Named(type, samples_, type - BASS_TAG_MUSIC_SAMPLE);
        return tags_.Get(type);
    }

    bool SetAttribute(DWORD attrib, float value) override {
        if (attrib != BASS_ATTRIB_MUSIC_PANSEP) return false;
        // The value is kept clamped to 0-200 and handed to libopenmpt rounded to a whole percent,
        // so 150.6 becomes 151.
        panSeparation_ = std::clamp(value, 0.0f, 200.0f);
        mpt_.openmpt_module_set_render_param(module_, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT,
                                             static_cast<int32_t>(std::lround(panSeparation_)));
        return true;
    }
    bool GetAttribute(DWORD attrib, float *value) override {
        if (attrib != BASS_ATTRIB_MUSIC_PANSEP) return false;
        *value = panSeparation_;
        return true;
    }

private:
    // A text libopenmpt allocated, copied and given back.
    std::string Taken(const char *text) const {
        // A null text becomes empty; the library's string is freed right after the copy, so every
        // string libopenmpt returns must pass through here.
        std::string copy = text ? text : "";
        mpt_.openmpt_free_string(text);
        return copy;
    }
    std::string Metadata(const char *key) const { return Taken(mpt_.openmpt_module_get_metadata(module_, key)); }

    // An index past the names gives nullptr; otherwise the pointer handed out comes from tags_,
    // like every other tag, and is stored there on the first request.
    const char *Named(DWORD type, const std::vector<std::string> &names, DWORD index) {
        if (index >= names.size()) return nullptr;
        if (!tags_.Get(type)) tags_.SetText(type, names[index]);
        return tags_.Get(type);
    }

    // Bound when the decoder is made, which OpenModuleDecoder does only after LoadOpenmpt() has
    // succeeded.
    const OpenmptFunctions &mpt_ = Openmpt();
    openmpt_module *module_ = nullptr;
    bool mono_ = false;
    float panSeparation_ = 100.0f;
    std::vector<std::string> instruments_;
    std::vector<std::string> samples_;
    TagStore tags_;
};

}  // namespace

std::unique_ptr<Decoder> OpenModuleDecoder(std::unique_ptr<ByteSource> src, DWORD flags, DWORD freq,
                                           int *error) {
    if (!LoadOpenmpt()) {
        *error = BASS_ERROR_NOTAVAIL;
        return nullptr;
    }
    auto dec = std::make_unique<ModuleDecoder>();
    // On failure dec is destroyed here, and its destructor frees any module Open had already
    // created.
    if (!dec->Open(std::move(src), flags, freq, error)) return nullptr;
    return dec;
}

}  // namespace bass

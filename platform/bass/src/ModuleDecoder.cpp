// Tracker modules through libopenmpt: exact length, interpolation, volume
// ramping and pan separation mapped to its render settings.
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>

#include "Internal.h"
#include "Source.h"
#include "TagStore.h"

namespace bass {
namespace {

constexpr int64_t kMaxModuleBytes = 256ll * 1024 * 1024;

DWORD CtypeOf(const std::string &type) {
    if (type == "mtm") return BASS_CTYPE_MUSIC_MTM;
    if (type == "s3m") return BASS_CTYPE_MUSIC_S3M;
    if (type == "xm") return BASS_CTYPE_MUSIC_XM;
    if (type == "it" || type == "mptm") return BASS_CTYPE_MUSIC_IT;
    return BASS_CTYPE_MUSIC_MOD;
}

class ModuleDecoder : public Decoder {
public:
    bool Open(std::unique_ptr<ByteSource> src, DWORD flags, DWORD rate, int *error) {
        int64_t size = src->Size();
        if (size <= 0 || size > kMaxModuleBytes) {
            *error = BASS_ERROR_FILEFORM;
            return false;
        }
        std::vector<char> data(static_cast<size_t>(size));
        size_t filled = 0;
        while (filled < data.size()) {
            long got = src->Read(data.data() + filled, data.size() - filled);
            if (got <= 0) break;
            filled += static_cast<size_t>(got);
        }
        data.resize(filled);
        try {
            std::map<std::string, std::string> ctls{{"play.at_end", "stop"}};
            static std::ostream quiet(nullptr);  // libopenmpt's warnings are not ours to print
            module_ = std::make_unique<openmpt::module>(data, quiet, ctls);
        } catch (...) {
            *error = BASS_ERROR_FILEFORM;
            return false;
        }
        mono_ = (flags & BASS_SAMPLE_MONO) != 0;
        freq = rate;
        chans = mono_ ? 1 : 2;
        origres = 0;
        ctype = CtypeOf(module_->get_metadata("type"));
        double seconds = module_->get_duration_seconds();
        if (seconds <= 0.0 || !std::isfinite(seconds)) {
            *error = BASS_ERROR_EMPTY;
            return false;
        }
        frames = static_cast<QWORD>(std::llround(seconds * rate));
        lengthKnown = true;
        module_->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                                  (flags & BASS_MUSIC_NONINTER) ? 1 : 0);
        int ramping = 0;
        if (flags & BASS_MUSIC_RAMP) ramping = 5;
        if (flags & BASS_MUSIC_RAMPS) ramping = 10;
        module_->set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, ramping);
        module_->set_repeat_count(0);
        tags_.SetText(BASS_TAG_MUSIC_NAME, module_->get_metadata("title"));
        tags_.SetText(BASS_TAG_MUSIC_MESSAGE, module_->get_metadata("message_raw"));
        instruments_ = module_->get_instrument_names();
        samples_ = module_->get_sample_names();
        return true;
    }

    long Read(float *out, DWORD maxFrames) override {
        size_t n = mono_ ? module_->read(static_cast<int32_t>(freq), maxFrames, out)
                         : module_->read_interleaved_stereo(static_cast<int32_t>(freq), maxFrames, out);
        return static_cast<long>(n);
    }

    bool Seek(QWORD frame) override {
        module_->set_position_seconds(static_cast<double>(frame) / freq);
        return true;
    }

    const char *Tags(DWORD type) override {
        if (type >= BASS_TAG_MUSIC_INST && type < BASS_TAG_MUSIC_INST + 0x100)
            return Named(type, instruments_, type - BASS_TAG_MUSIC_INST);
        if (type >= BASS_TAG_MUSIC_SAMPLE && type < BASS_TAG_MUSIC_SAMPLE + 0x100)
            return Named(type, samples_, type - BASS_TAG_MUSIC_SAMPLE);
        return tags_.Get(type);
    }

    bool SetAttribute(DWORD attrib, float value) override {
        if (attrib != BASS_ATTRIB_MUSIC_PANSEP) return false;
        panSeparation_ = std::clamp(value, 0.0f, 200.0f);
        module_->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                                  static_cast<int32_t>(std::lround(panSeparation_)));
        return true;
    }
    bool GetAttribute(DWORD attrib, float *value) override {
        if (attrib != BASS_ATTRIB_MUSIC_PANSEP) return false;
        *value = panSeparation_;
        return true;
    }

private:
    const char *Named(DWORD type, const std::vector<std::string> &names, DWORD index) {
        if (index >= names.size()) return nullptr;
        if (!tags_.Get(type)) tags_.SetText(type, names[index]);
        return tags_.Get(type);
    }

    std::unique_ptr<openmpt::module> module_;
    bool mono_ = false;
    float panSeparation_ = 100.0f;
    std::vector<std::string> instruments_;
    std::vector<std::string> samples_;
    TagStore tags_;
};

}  // namespace

std::unique_ptr<Decoder> OpenModuleDecoder(std::unique_ptr<ByteSource> src, DWORD flags, DWORD freq,
                                           int *error) {
    auto dec = std::make_unique<ModuleDecoder>();
    if (!dec->Open(std::move(src), flags, freq, error)) return nullptr;
    return dec;
}

}  // namespace bass

// Tempo streams: SoundTouch over a decoding channel. Tempo (percent),
// pitch (semitones) and rate (Hz) are its attributes; the position and
// length are the source's, so callers keep one time line.
#include <SoundTouch.h>

#include <cmath>

#include "Internal.h"

namespace bass {
namespace {

// Source frames pulled per step while filling SoundTouch; buffer_ holds this many frames times the
// channel count.
constexpr DWORD kChunkFrames = 2048;

// Wraps a source channel. Read pulls its frames through SoundTouch, while Seek and SourcePosition
// work in the source's frames so the position stays on the source's time line.
class TempoDecoder : public Decoder {
public:
    explicit TempoDecoder(ChannelPtr source) : source_(std::move(source)) {
        freq = source_->Freq();
        chans = source_->Chans();
        ctype = BASS_CTYPE_STREAM_TEMPO;
        origres = source_->decoder->origres;
        rate_ = static_cast<float>(freq);
        touch_.setSampleRate(freq);
        touch_.setChannels(chans);
        buffer_.resize(static_cast<size_t>(kChunkFrames) * chans);
    }

    long Read(float *out, DWORD maxFrames) override {
        // The source's recursive lock is held for the whole fill, so a Seek or attribute change on
        // the source cannot run between two pulls.
        std::lock_guard<std::recursive_mutex> guard(source_->lock);
        // Neutral settings and nothing buffered: pass the source through.
        if (Neutral() && touch_.numSamples() == 0 && touch_.numUnprocessedSamples() == 0 && !flushed_) {
            long n = source_->Pull(out, maxFrames);
            return n;
        }
        // Pulls until SoundTouch holds a full request or the source has ended. At tempo +100 each
        // 2048-frame pull yields roughly 1024 output frames, so a 2048-frame request takes about
        // two pulls.
        while (touch_.numSamples() < maxFrames && !flushed_) {
            long n = source_->Pull(buffer_.data(), kChunkFrames);
            if (n == kStalled) break;
            if (n > 0) {
                touch_.putSamples(buffer_.data(), static_cast<unsigned>(n));
            } else {
                touch_.flush();
                flushed_ = true;
            }
        }
        unsigned got = touch_.receiveSamples(out, maxFrames);
        // Nothing ready and no end reached is a stall, not an end; after the flush, a 0 here means
        // the tail is drained.
        if (got == 0 && !flushed_) return kStalled;
        return static_cast<long>(got);
    }

    bool Seek(QWORD frame) override {
        std::lock_guard<std::recursive_mutex> guard(source_->lock);
        if (!source_->SeekFrames(frame)) return false;
        // Clearing SoundTouch drops audio from before the jump, and clearing flushed_ lets a
        // stream that had ended play again.
        touch_.clear();
        flushed_ = false;
        return true;
    }

    bool SetAttribute(DWORD attrib, float value) override {
        switch (attrib) {
        case BASS_ATTRIB_TEMPO:
            // Tempo is a percent change: -95 plays at 5% speed, and 0 leaves it unchanged.
            if (value < -95.0f || value > 5000.0f) return false;
            tempo_ = value;
            touch_.setTempoChange(value);
            return true;
        case BASS_ATTRIB_TEMPO_PITCH:
            if (value < -60.0f || value > 60.0f) return false;
            pitch_ = value;
            touch_.setPitchSemiTones(value);
            return true;
        case BASS_ATTRIB_TEMPO_FREQ:
            if (value < freq * 0.05f || value > freq * 50.0f) return false;
            rate_ = value;
            // SoundTouch takes the rate as a ratio: with freq 44100, a value of 22050 sets 0.5.
            touch_.setRate(value / static_cast<float>(freq));
            return true;
        default: {
            // Other attributes belong to the source (a module's pan separation).
            std::lock_guard<std::recursive_mutex> guard(source_->lock);
            return source_->decoder->SetAttribute(attrib, value);
        }
        }
    }

    bool GetAttribute(DWORD attrib, float *value) override {
        switch (attrib) {
        case BASS_ATTRIB_TEMPO: *value = tempo_; return true;
        case BASS_ATTRIB_TEMPO_PITCH: *value = pitch_; return true;
        case BASS_ATTRIB_TEMPO_FREQ: *value = rate_; return true;
        default: {
            std::lock_guard<std::recursive_mutex> guard(source_->lock);
            return source_->decoder->GetAttribute(attrib, value);
        }
        }
    }

    const char *Tags(DWORD type) override { return source_->decoder->Tags(type); }

    // Source frames not yet heard: those inside SoundTouch, input and output.
    QWORD SourcePosition() {
        std::lock_guard<std::recursive_mutex> guard(source_->lock);
        // Converts waiting output frames back to source frames. Tempo +50 with rate equal to freq
        // gives 1.5, so 1000 output frames stand for 1500 source frames.
        double ratio = (1.0 + tempo_ / 100.0) * (rate_ / freq);
        double held = touch_.numUnprocessedSamples() + touch_.numSamples() * ratio;
        QWORD pos = source_->PositionFrames();
        QWORD back = static_cast<QWORD>(std::llround(held));
        // Clamps at 0 when more is held than the source has passed.
        return pos > back ? pos - back : 0;
    }

    ChannelPtr source_;

private:
    // The float comparisons are exact, so only values set exactly back to 0 and freq count as
    // neutral.
    bool Neutral() const { return tempo_ == 0.0f && pitch_ == 0.0f && rate_ == static_cast<float>(freq); }

    soundtouch::SoundTouch touch_;
    std::vector<float> buffer_;
    bool flushed_ = false;
    float tempo_ = 0.0f;
    float pitch_ = 0.0f;
    float rate_ = 0.0f;
};

}  // namespace

std::unique_ptr<Decoder> MakeTempoDecoder(ChannelPtr source) { return std::make_unique<TempoDecoder>(std::move(source)); }

// The pointer must come from MakeTempoDecoder; the static_cast does not check the type.
QWORD TempoSourcePosition(Decoder *tempo) { return static_cast<TempoDecoder *>(tempo)->SourcePosition(); }

}  // namespace bass

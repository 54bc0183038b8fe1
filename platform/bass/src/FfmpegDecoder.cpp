// FFmpeg decoder: container through a custom AVIO on a ByteSource, the best
// audio stream decoded and converted to interleaved float at its own rate.
#include "FfmpegDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FfmpegLibrary.h"
#include "MetadataBounds.h"
#include "TagStore.h"

namespace bass {
namespace {

// Size of the buffer that each AvioRead call fills for a normal channel.
constexpr int kAvioBufferSize = 64 * 1024;
// How many leading bytes ProbeContainer reads to guess the container.
constexpr size_t kProbeBytes = 256 * 1024;
// A channel made for its length alone reads the container's headers in
// smaller steps and probes less.
constexpr int kHeaderAvioBufferSize = 8 * 1024;
// Also the format context's probesize when headerLength is set, so both the guess and the stream
// probe stay within 8 KiB.
constexpr size_t kHeaderProbeBytes = 8 * 1024;
// Undecodable packets in a row before a damaged file counts as ended.
constexpr int kMaxBadPackets = 500;

// Maps ByteSource::Read onto FFmpeg's read callback: a negative count becomes an I/O error and
// zero becomes end of file, so zero is never passed back as a byte count.
int AvioRead(void *opaque, uint8_t *buf, int size) {
    auto *src = static_cast<ByteSource *>(opaque);
    long got = src->Read(buf, static_cast<size_t>(size));
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    return static_cast<int>(got);
}

// AVSEEK_FORCE is masked so the plain whence comparisons match. AVSEEK_SIZE reports the size
// without moving. SEEK_END fails when the size is negative (unknown). For example, offset -128
// from the end of a 1000-byte source targets 872. The result is the new absolute position, or -1
// when the source refuses.
int64_t AvioSeek(void *opaque, int64_t offset, int whence) {
    auto *src = static_cast<ByteSource *>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return src->Size();
    int64_t target = offset;
    if (whence == SEEK_CUR) target = src->Tell() + offset;
    else if (whence == SEEK_END) {
        if (src->Size() < 0) return -1;
        target = src->Size() + offset;
    }
    return src->Seek(target) ? target : -1;
}

// The container's and the stream's tags as "key=value" lines, as many as a
// file may keep comments, each cut to a text's bound.
std::vector<std::string> MetadataLines(const AVDictionary *a, const AVDictionary *b) {
    std::vector<std::string> lines;
    // Container tags come before the stream's, and the kMaxComments cap counts both together. An
    // empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // walks the dictionary in order.
    for (const AVDictionary *dict : {a, b}) {
        const AVDictionaryEntry *e = nullptr;
        while (lines.size() < kMaxComments && (e = Ffmpeg().av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr)
            lines.push_back(CutTagText(std::string(e->key) + "=" + e->value));
    }
    return lines;
}

// Open builds the chain ByteSource, AVIO, demuxer, decoder and resampler. Read empties a fifo of
// interleaved floats, which DecodeMore and Convert refill one decoded frame at a time. Seek moves
// the demuxer and then drops decoded samples up to the target.
class FfmpegDecoder : public Decoder {
public:
    // Each free call takes a pointer's address and nulls it, so a decoder whose Open failed
    // partway is torn down the same way. avio_context_free leaves the buffer alone, and FFmpeg may
    // swap it, so it is freed through avio_->buffer after the format context that refers to it.
    ~FfmpegDecoder() override {
        ff_.av_frame_free(&frame_);
        ff_.av_packet_free(&packet_);
        ff_.swr_free(&swr_);
        ff_.avcodec_free_context(&codec_);
        ff_.avformat_close_input(&format_);
        if (avio_) {
            ff_.av_freep(&avio_->buffer);
            ff_.avio_context_free(&avio_);
        }
    }

    // Returns false at the first failing step with *error set. On success it fills freq, chans,
    // origres, ctype, and frames with lengthKnown when a duration is found.
    bool Open(std::unique_ptr<ByteSource> src, const AVInputFormat *fmt, const std::string &name,
              FfmpegAcceptFn accept, bool headerLength, int *error) {
        // FFmpeg reads what the file's metadata says whole: a file's view
        // keeps that within bounds (see MetadataBounds.h).
        src_ = WithBoundedMetadata(std::move(src));
        const int bufferSize = headerLength ? kHeaderAvioBufferSize : kAvioBufferSize;
        auto *buffer = static_cast<uint8_t *>(ff_.av_malloc(bufferSize));
        // A source that cannot seek still answers AVSEEK_SIZE (a download of
        // known size): FFmpeg estimates a length from the bit rate and
        // avio_size. Its other seeks fail; the AVIO is marked unseekable.
        avio_ = ff_.avio_alloc_context(buffer, bufferSize, 0, src_.get(), AvioRead, nullptr, AvioSeek);
        if (!avio_) return Failed(error, BASS_ERROR_MEM);
        avio_->seekable = src_->Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
        // pb and AVFMT_FLAG_CUSTOM_IO are set before avformat_open_input, so that call reads
        // through AvioRead and avformat_close_input leaves the AVIO for the destructor.
        format_ = ff_.avformat_alloc_context();
        format_->pb = avio_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        // 8 KiB for a length-only channel, 1 MiB otherwise.
        format_->probesize = headerLength ? int64_t(kHeaderProbeBytes) : int64_t(1) << 20;
        if (!src_->Seekable()) {
            // Live streams arrive in real time: decide on what the first seconds hold.
            format_->probesize = 64 * 1024;
            format_->max_analyze_duration = AV_TIME_BASE / 2;
        }
        // A null fmt makes FFmpeg probe through the AVIO; name only serves as a filename hint.
        if (ff_.avformat_open_input(&format_, name.c_str(), fmt, nullptr) < 0) {
            format_ = nullptr;  // freed by avformat_open_input
            return Failed(error, BASS_ERROR_FILEFORM);
        }
        // The probe of the first packets is skipped where the headers
        // already told the audio's format and length.
        if (!(headerLength && HeadersTellFormatAndLength()) &&
            ff_.avformat_find_stream_info(format_, nullptr) < 0)
            return Failed(error, BASS_ERROR_FILEFORM);
        // codec stays null when no decoder exists. It is checked after the accept callback, so a
        // container the caller refuses reports FILEFORM rather than CODEC.
        const AVCodec *codec = nullptr;
        stream_ = ff_.av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0) return Failed(error, BASS_ERROR_FILEFORM);
        // Attached pictures such as cover art do not count as video.
        bool hasVideo = false;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVStream *s = format_->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
                hasVideo = true;
        }
        AVStream *st = format_->streams[stream_];
        if (accept && !accept(format_->iformat->name, st->codecpar->codec_id, hasVideo))
            return Failed(error, BASS_ERROR_FILEFORM);
        if (!codec) return Failed(error, BASS_ERROR_CODEC);
        codec_ = ff_.avcodec_alloc_context3(codec);
        if (!codec_ || ff_.avcodec_parameters_to_context(codec_, st->codecpar) < 0)
            return Failed(error, BASS_ERROR_MEM);
        if (ff_.avcodec_open2(codec_, codec, nullptr) < 0) return Failed(error, BASS_ERROR_CODEC);
        if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0)
            return Failed(error, BASS_ERROR_FORMAT);
        // Other streams are discarded, so the demuxer can skip their packets. DecodeMore still
        // ignores any packet of another stream.
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;

        freq = static_cast<DWORD>(codec_->sample_rate);
        chans = static_cast<DWORD>(codec_->ch_layout.nb_channels);
        // The raw bit count when the container gives one, else the decoder's sample size. For
        // example, 4-byte float samples with no raw count give 32.
        origres = static_cast<DWORD>(st->codecpar->bits_per_raw_sample > 0 ? st->codecpar->bits_per_raw_sample
                                                                            : ff_.av_get_bytes_per_sample(codec_->sample_fmt) * 8);
        ctype = CtypeOf(format_->iformat->name, st->codecpar->codec_id);
        timeBase_ = st->time_base;
        // startTime_ is subtracted from timestamps elsewhere, so frame 0 is the first sample.
        startTime_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            // Stream duration in the stream's time base, rescaled to frames. Duration 10000 in
            // 1/1000 at 44100 Hz gives 441000. The fallback uses the container duration in
            // AV_TIME_BASE units: 10,000,000 × 44100 / 1,000,000 gives the same 441000.
            frames = static_cast<QWORD>(ff_.av_rescale_q(st->duration, timeBase_, AVRational{1, static_cast<int>(freq)}));
            lengthKnown = true;
        } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
            frames = static_cast<QWORD>(ff_.av_rescale(format_->duration, freq, AV_TIME_BASE));
            lengthKnown = true;
        }
        frame_ = ff_.av_frame_alloc();
        packet_ = ff_.av_packet_alloc();
        AVChannelLayout outLayout;
        // Input and output rates are equal, so the resampler only changes the sample format to
        // interleaved float and maps the layout. An input with unspecified order gets the default
        // layout for its channel count.
        ff_.av_channel_layout_default(&outLayout, static_cast<int>(chans));
        AVChannelLayout inLayout;
        if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            ff_.av_channel_layout_default(&inLayout, static_cast<int>(chans));
        else
            ff_.av_channel_layout_copy(&inLayout, &codec_->ch_layout);
        int rc = ff_.swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_FLT, codec_->sample_rate, &inLayout,
                                         codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
        // swr_alloc_set_opts2 keeps its own copies of the layouts, so both are released here.
        ff_.av_channel_layout_uninit(&inLayout);
        ff_.av_channel_layout_uninit(&outLayout);
        if (rc < 0 || ff_.swr_init(swr_) < 0) return Failed(error, BASS_ERROR_FORMAT);
        UpdateTags();
        return true;
    }

    // Copies from the fifo. When the fifo is used up, it is cleared so it never grows, and another
    // frame is decoded. Once DecodeMore reports the end, whatever was gathered is returned,
    // possibly 0. Example: maxFrames 1024 with 576 unread frames copies 576, then decodes again.
    long Read(float *out, DWORD maxFrames) override {
        DWORD done = 0;
        while (done < maxFrames) {
            // fifo_ and fifoRead_ count floats; dividing by chans gives whole frames.
            size_t available = (fifo_.size() - fifoRead_) / chans;
            if (available > 0) {
                size_t n = std::min<size_t>(available, maxFrames - done);
                memcpy(out + done * chans, fifo_.data() + fifoRead_, n * chans * sizeof(float));
                fifoRead_ += n * chans;
                done += static_cast<DWORD>(n);
                continue;
            }
            fifo_.clear();
            fifoRead_ = 0;
            if (finished_) break;
            if (!DecodeMore()) finished_ = true;
        }
        return static_cast<long>(done);
    }

    // Frame to stream timestamp: frame 44100 at 44100 Hz with time base 1/1000 and start 0 gives
    // 1000. AVSEEK_FLAG_BACKWARD lands at or before the target, and Convert then drops samples
    // until skipTo_. After the fallback to the start, it decodes forward to the target in the same
    // way.
    bool Seek(QWORD frame) override {
        if (!src_->Seekable()) return false;
        int64_t ts = startTime_ + ff_.av_rescale_q(static_cast<int64_t>(frame), AVRational{1, static_cast<int>(freq)}, timeBase_);
        if (ff_.av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            // Some demuxers only seek by bytes; fall back to the start.
            if (ff_.av_seek_frame(format_, stream_, startTime_, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) return false;
        }
        // Clears everything left from before the seek: decoder buffers, resampler state, the fifo
        // and the end flags.
        ff_.avcodec_flush_buffers(codec_);
        ff_.swr_convert(swr_, nullptr, 0, nullptr, 0);
        fifo_.clear();
        fifoRead_ = 0;
        finished_ = false;
        draining_ = false;
        skipTo_ = frame;
        skipping_ = true;
        // Only used when a frame has no timestamp.
        nextFrame_ = 0;
        return true;
    }

    const char *Tags(DWORD type) override { return tags_.Get(type); }
    // Returns the accumulated event bits and clears them, so each change is reported once.
    unsigned TakeEvents() override {
        unsigned e = events_;
        events_ = 0;
        return e;
    }

private:
    bool Failed(int *error, int code) {
        *error = code;
        return false;
    }

    // Every stream's format is known and an audio stream's length is.
    bool HeadersTellFormatAndLength() const {
        bool length = false;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVStream *s = format_->streams[i];
            if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || s->codecpar->codec_id == AV_CODEC_ID_NONE ||
                s->codecpar->sample_rate <= 0 || s->codecpar->ch_layout.nb_channels <= 0)
                return false;
            length = length || (s->duration != AV_NOPTS_VALUE && s->duration > 0);
        }
        return length;
    }

    // Containers are checked before codecs: MP3 inside WAV gives WAV, and Ogg holding anything
    // other than Vorbis gives OTHER unless the codec is an MPEG layer.
    static DWORD CtypeOf(const char *demuxer, int codecId) {
        std::string d = demuxer;
        if (d == "wav" || d == "w64") return BASS_CTYPE_STREAM_WAV;
        if (d == "aiff") return BASS_CTYPE_STREAM_AIFF;
        if (d == "ogg" && codecId == AV_CODEC_ID_VORBIS) return BASS_CTYPE_STREAM_OGG;
        if (codecId == AV_CODEC_ID_MP3) return BASS_CTYPE_STREAM_MP3;
        if (codecId == AV_CODEC_ID_MP2) return BASS_CTYPE_STREAM_MP2;
        if (codecId == AV_CODEC_ID_MP1) return BASS_CTYPE_STREAM_MP1;
        return BASS_CTYPE_STREAM_OTHER;
    }

    // The tag lists this container has, in BASS_ChannelGetTags form.
    void UpdateTags() {
        // The tag type is chosen by demuxer name, and other containers get no list. The "mp4"
        // substring matches FFmpeg's combined mov/mp4 demuxer name. For ASF, the bit rate is added
        // as one extra line after the capped tags.
        std::string d = format_->iformat->name;
        AVStream *st = format_->streams[stream_];
        auto lines = MetadataLines(format_->metadata, st->metadata);
        if (d == "ogg" || d == "flac") {
            tags_.SetList(BASS_TAG_OGG, lines);
        } else if (d == "asf") {
            if (format_->bit_rate > 0) lines.push_back("Bitrate=" + std::to_string(format_->bit_rate));
            tags_.SetList(BASS_TAG_WMA, lines);
        } else if (d.find("mp4") != std::string::npos) {
            tags_.SetList(BASS_TAG_MP4, lines);
        } else if (d == "ape" || d == "wv" || d == "mpc" || d == "mpc8" || d == "tta") {
            tags_.SetList(BASS_TAG_APE, lines);
        }
    }

    // Live streams may change their metadata (chained Ogg, ASF).
    void CheckMetadataEvents() {
        // Both flags are cleared so the same update is not reported twice. The bits collect in
        // events_ until TakeEvents.
        AVStream *st = format_->streams[stream_];
        bool changed = (format_->event_flags & AVFMT_EVENT_FLAG_METADATA_UPDATED) ||
                       (st->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED);
        if (!changed) return;
        format_->event_flags &= ~AVFMT_EVENT_FLAG_METADATA_UPDATED;
        st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
        UpdateTags();
        std::string d = format_->iformat->name;
        if (d == "ogg") events_ |= kEventOggChange;
        if (d == "asf") events_ |= kEventWmaMeta;
    }

    // Decodes at least one frame into the fifo; false at the end.
    bool DecodeMore() {
        // A frame is received first because one packet may yield several frames. Convert may add
        // nothing (a changed format, or audio before a seek target), so the loop goes on. Errors
        // other than EAGAIN count toward kMaxBadPackets. At a read error or end of input, a null
        // packet puts the decoder in draining mode, and the frames it still holds are received
        // until AVERROR_EOF.
        for (;;) {
            int rc = ff_.avcodec_receive_frame(codec_, frame_);
            if (rc == 0) {
                Convert();
                ff_.av_frame_unref(frame_);
                if (!fifo_.empty()) return true;
                continue;
            }
            if (rc == AVERROR_EOF) return false;
            if (rc != AVERROR(EAGAIN)) {
                if (++badPackets_ > kMaxBadPackets) return false;
            }
            // Once draining, no more packets are read.
            if (draining_) return false;
            rc = ff_.av_read_frame(format_, packet_);
            if (rc < 0) {
                draining_ = true;
                ff_.avcodec_send_packet(codec_, nullptr);
                continue;
            }
            CheckMetadataEvents();
            // Tells the source the byte offset the demuxer has reached.
            if (packet_->pos >= 0) src_->ReachedPosition(packet_->pos);
            if (packet_->stream_index == stream_) {
                int sent = ff_.avcodec_send_packet(codec_, packet_);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    if (++badPackets_ > kMaxBadPackets) {
                        ff_.av_packet_unref(packet_);
                        return false;
                    }
                } else {
                    // A packet the decoder accepts resets the count, so only bad packets in a row
                    // end the stream.
                    badPackets_ = 0;
                }
            }
            ff_.av_packet_unref(packet_);
        }
    }

    // The first sample's position comes from the frame's timestamp, or follows the previous frame.
    // The fifo is grown by the resampler's bound and then trimmed to what it actually wrote.
    void Convert() {
        if (frame_->nb_samples <= 0) return;
        if (frame_->ch_layout.nb_channels != static_cast<int>(chans) || frame_->sample_rate != static_cast<int>(freq))
            return;  // a changed format mid-stream is dropped rather than misread
        int64_t first = nextFrame_;
        if (frame_->best_effort_timestamp != AV_NOPTS_VALUE)
            first = ff_.av_rescale_q(frame_->best_effort_timestamp - startTime_, timeBase_, AVRational{1, static_cast<int>(freq)});
        int outMax = ff_.swr_get_out_samples(swr_, frame_->nb_samples);
        size_t base = fifo_.size();
        fifo_.resize(base + static_cast<size_t>(outMax) * chans);
        uint8_t *outPtr = reinterpret_cast<uint8_t *>(fifo_.data() + base);
        int got = ff_.swr_convert(swr_, &outPtr, outMax, const_cast<const uint8_t **>(frame_->extended_data), frame_->nb_samples);
        if (got < 0) got = 0;
        fifo_.resize(base + static_cast<size_t>(got) * chans);
        nextFrame_ = first + got;
        if (skipping_) {
            // Accurate seeking: drop what lies before the target.
            int64_t drop = static_cast<int64_t>(skipTo_) - first;
            if (drop >= got) {
                fifo_.resize(base);
                return;
            }
            if (drop > 0) fifo_.erase(fifo_.begin() + static_cast<long>(base), fifo_.begin() + static_cast<long>(base + drop * chans));
            skipping_ = false;
        }
    }

    // Bound when the object is constructed, so FFmpeg must already be loaded.
    const FfmpegFunctions &ff_ = Ffmpeg();  // made only once FFmpeg is loaded
    std::unique_ptr<ByteSource> src_;
    AVIOContext *avio_ = nullptr;
    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    SwrContext *swr_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    int stream_ = -1;
    AVRational timeBase_{1, 1};
    int64_t startTime_ = 0;
    // Decoded interleaved floats; fifoRead_ is the read index in floats.
    std::vector<float> fifo_;
    size_t fifoRead_ = 0;
    bool finished_ = false;
    bool draining_ = false;
    int badPackets_ = 0;
    bool skipping_ = false;
    QWORD skipTo_ = 0;
    int64_t nextFrame_ = 0;
    TagStore tags_;
    unsigned events_ = 0;
};

}  // namespace

// Reads in a loop because Read may return short counts. The zeroed AVPROBE_PADDING_SIZE tail is
// the padding FFmpeg's probe expects. The source is rewound before returning. AVPROBE_SCORE_MAX /
// 4 - 1 is 24, and av_probe_input_format2 only accepts a format scoring above it.
const AVInputFormat *ProbeContainer(ByteSource &src, const std::string &name, bool headerLength) {
    const size_t probeBytes = headerLength ? kHeaderProbeBytes : kProbeBytes;
    std::vector<uint8_t> buf(probeBytes + AVPROBE_PADDING_SIZE, 0);
    size_t filled = 0;
    while (filled < probeBytes) {
        long got = src.Read(buf.data() + filled, probeBytes - filled);
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    src.Seek(0);
    if (filled == 0) return nullptr;
    AVProbeData pd{};
    pd.filename = name.c_str();
    pd.buf = buf.data();
    pd.buf_size = static_cast<int>(filled);
    int score = AVPROBE_SCORE_MAX / 4 - 1;  // ask for at least a fair match
    return Ffmpeg().av_probe_input_format2(&pd, 1, &score);
}

// FFmpeg is loaded before the decoder is constructed, because its ff_ member binds to the table.
// On failure the decoder is destroyed, which frees whatever Open created.
std::unique_ptr<Decoder> OpenFfmpegDecoder(std::unique_ptr<ByteSource> src, const AVInputFormat *format,
                                           const std::string &name, FfmpegAcceptFn accept, int *error,
                                           bool headerLength) {
    if (!LoadFfmpeg()) {
        *error = BASS_ERROR_NOTAVAIL;
        return nullptr;
    }
    auto dec = std::make_unique<FfmpegDecoder>();
    if (!dec->Open(std::move(src), format, name, accept, headerLength, error)) return nullptr;
    return dec;
}

}  // namespace bass

// The system-codec ("ACM") encoders over libavcodec and libavformat. A codec
// is offered only when this system's libavcodec has its encoder, so the list
// depends on how FFmpeg was built (Debian's has all six below). Each codec
// writes its own container, which is why a format carries its extension:
// Vorbis in a WAV file would be a file no player opens.
//
// The channel's float frames go through libswresample to the codec's sample
// format and rate (Opus only takes 48000 Hz, MP3 a fixed set), then through a
// FIFO that cuts them into the frame size the encoder wants.
#include "AcmCodec.h"

#include "FfmpegLibrary.h"

#include <cstdio>
#include <cstring>

namespace bass {

namespace {

struct CodecRow {
    WORD tag;
    const char *encoder;  // libavcodec encoder
    const char *muxer;    // libavformat container
    const char *extension;
    const char *name;
    int bitRate;          // 0: the codec's own (lossless) or a quality
    int quality;          // variable bit rate at this quality; -1: none
    DWORD maxChans;
};

const CodecRow kCodecs[] = {
    // Quality rather than a bit rate where the codec has one, so that mono
    // and low rates work too (Vorbis refuses 160 kbit/s for 22 kHz mono).
    {WAVE_FORMAT_PCM, "pcm_s16le", "wav", ".wav", "PCM 16-bit", 0, -1, 8},
    {WAVE_FORMAT_FLAC, "flac", "flac", ".flac", "FLAC lossless", 0, -1, 8},
    {WAVE_FORMAT_VORBIS, "libvorbis", "ogg", ".ogg", "Ogg Vorbis quality 5", 0, 5, 8},
    {WAVE_FORMAT_OPUS, "libopus", "opus", ".opus", "Opus 128 kbit/s", 128000, -1, 2},
    {WAVE_FORMAT_MPEGLAYER3, "libmp3lame", "mp3", ".mp3", "MP3 VBR quality 2", 0, 2, 2},
    {WAVE_FORMAT_MPEG_AAC, "aac", "ipod", ".m4a", "AAC 128 kbit/s", 128000, -1, 8},
};

const CodecRow *FindRow(const BASS_ACMFORMAT &format) {
    const size_t len = strnlen(format.codec, sizeof format.codec);
    if (len == sizeof format.codec) return nullptr;  // not terminated
    for (const CodecRow &row : kCodecs)
        if (row.tag == format.wFormatTag && std::strcmp(row.encoder, format.codec) == 0) return &row;
    return nullptr;
}

// The rate the encoder will write: the channel's when the encoder takes it,
// else the lowest it takes above it, else its highest.
int WrittenRate(const AVCodec *codec, int freq) {
    if (!codec->supported_samplerates) return freq;
    int above = 0, highest = 0;
    for (const int *r = codec->supported_samplerates; *r; ++r) {
        if (*r == freq) return freq;
        if (*r > freq && (above == 0 || *r < above)) above = *r;
        if (*r > highest) highest = *r;
    }
    return above ? above : highest;
}

void CopyText(char *to, size_t size, const char *text) {
    std::snprintf(to, size, "%s", text);
}

BASS_ACMFORMAT MakeFormat(const CodecRow &row, const AVCodec *codec, DWORD freq, DWORD chans) {
    BASS_ACMFORMAT f{};
    f.wFormatTag = row.tag;
    f.nChannels = static_cast<WORD>(chans);
    f.nSamplesPerSec = static_cast<DWORD>(WrittenRate(codec, static_cast<int>(freq)));
    const bool pcm = row.tag == WAVE_FORMAT_PCM;
    // Nominal only for the variable ones (0 when the codec decides).
    f.nAvgBytesPerSec = pcm ? f.nSamplesPerSec * chans * 2 : static_cast<DWORD>(row.bitRate / 8);
    f.nBlockAlign = static_cast<WORD>(pcm ? chans * 2 : 1);
    f.wBitsPerSample = static_cast<WORD>(pcm || row.tag == WAVE_FORMAT_FLAC ? 16 : 0);
    f.cbSize = static_cast<WORD>(sizeof(BASS_ACMFORMAT) - offsetof(BASS_ACMFORMAT, codec));
    CopyText(f.codec, sizeof f.codec, row.encoder);
    CopyText(f.extension, sizeof f.extension, row.extension);
    const char *layout = chans == 1 ? "mono" : chans == 2 ? "stereo" : nullptr;
    if (layout)
        std::snprintf(f.name, sizeof f.name, "%s, %u Hz, %s", row.name, f.nSamplesPerSec, layout);
    else
        std::snprintf(f.name, sizeof f.name, "%s, %u Hz, %u channels", row.name, f.nSamplesPerSec, chans);
    return f;
}

}  // namespace

std::vector<BASS_ACMFORMAT> AvailableAcmFormats(DWORD freq, DWORD chans) {
    const FfmpegFunctions &ff = Ffmpeg();
    std::vector<BASS_ACMFORMAT> formats;
    if (freq == 0 || chans == 0) return formats;
    for (const CodecRow &row : kCodecs) {
        if (chans > row.maxChans) continue;
        const AVCodec *codec = ff.avcodec_find_encoder_by_name(row.encoder);
        if (!codec || !ff.av_guess_format(row.muxer, nullptr, nullptr)) continue;
        formats.push_back(MakeFormat(row, codec, freq, chans));
    }
    return formats;
}

std::unique_ptr<CodecWriter> CodecWriter::Open(const BASS_ACMFORMAT &format, const std::string &path, DWORD freq,
                                               DWORD chans, int *error) {
    const FfmpegFunctions &ff = Ffmpeg();
    const CodecRow *row = FindRow(format);
    const AVCodec *codec = row ? ff.avcodec_find_encoder_by_name(row->encoder) : nullptr;
    if (!codec || chans == 0 || chans > row->maxChans || freq == 0) {
        *error = BASS_ERROR_CODEC;
        return nullptr;
    }
    std::unique_ptr<CodecWriter> w(new CodecWriter());
    *error = BASS_ERROR_CODEC;
    // "file:" keeps a name with a colon from being read as another protocol.
    const std::string url = "file:" + path;
    if (ff.avformat_alloc_output_context2(&w->format_, nullptr, row->muxer, url.c_str()) < 0) return nullptr;
    w->codec_ = ff.avcodec_alloc_context3(codec);
    if (!w->codec_) return nullptr;
    AVCodecContext *c = w->codec_;
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->sample_rate = WrittenRate(codec, static_cast<int>(freq));
    ff.av_channel_layout_default(&c->ch_layout, static_cast<int>(chans));
    c->time_base = AVRational{1, c->sample_rate};
    if (row->bitRate) c->bit_rate = row->bitRate;
    if (row->quality >= 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = row->quality * FF_QP2LAMBDA;
    }
    if (w->format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (ff.avcodec_open2(c, codec, nullptr) < 0) return nullptr;
    w->stream_ = ff.avformat_new_stream(w->format_, nullptr);
    if (!w->stream_ || ff.avcodec_parameters_from_context(w->stream_->codecpar, c) < 0) return nullptr;
    w->stream_->time_base = c->time_base;

    const bool variable = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0;
    w->frameSize_ = variable ? 4096 : c->frame_size;
    w->padLastFrame_ = !variable && !(codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);

    AVChannelLayout inLayout;
    ff.av_channel_layout_default(&inLayout, static_cast<int>(chans));
    const int swrResult = ff.swr_alloc_set_opts2(&w->swr_, &c->ch_layout, c->sample_fmt, c->sample_rate,
                                                 &inLayout, AV_SAMPLE_FMT_FLT, static_cast<int>(freq), 0, nullptr);
    ff.av_channel_layout_uninit(&inLayout);
    if (swrResult < 0 || ff.swr_init(w->swr_) < 0) return nullptr;
    w->fifo_ = ff.av_audio_fifo_alloc(c->sample_fmt, static_cast<int>(chans), w->frameSize_ * 2);
    w->frame_ = ff.av_frame_alloc();
    w->packet_ = ff.av_packet_alloc();
    if (!w->fifo_ || !w->frame_ || !w->packet_) {
        *error = BASS_ERROR_MEM;
        return nullptr;
    }

    *error = BASS_ERROR_CREATE;
    if (ff.avio_open(&w->format_->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) return nullptr;
    if (ff.avformat_write_header(w->format_, nullptr) < 0) return nullptr;
    w->headerWritten_ = true;
    ff.avio_flush(w->format_->pb);
    if (w->format_->pb->error < 0) return nullptr;
    *error = BASS_OK;
    return w;
}

CodecWriter::~CodecWriter() {
    Finish();
    Release();
}

void CodecWriter::Release() {
    const FfmpegFunctions &ff = Ffmpeg();
    if (format_) {
        if (format_->pb) ff.avio_closep(&format_->pb);
        ff.avformat_free_context(format_);
        format_ = nullptr;
    }
    ff.avcodec_free_context(&codec_);
    ff.swr_free(&swr_);
    if (fifo_) ff.av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    ff.av_frame_free(&frame_);
    ff.av_packet_free(&packet_);
    if (!planes_.empty() && planes_[0]) ff.av_freep(&planes_[0]);
    planes_.clear();
}

bool CodecWriter::Write(const float *frames, DWORD count) {
    const FfmpegFunctions &ff = Ffmpeg();
    if (failed_ || finished_) return false;
    if (count == 0) return true;
    const int chans = codec_->ch_layout.nb_channels;
    const int outMax = ff.swr_get_out_samples(swr_, static_cast<int>(count));
    if (outMax < 0) return !(failed_ = true);
    // Output planes for the codec's format (one plane when interleaved).
    if (!planes_.empty() && planes_[0]) ff.av_freep(&planes_[0]);
    planes_.assign(static_cast<size_t>(chans), nullptr);
    if (ff.av_samples_alloc(planes_.data(), nullptr, chans, outMax + 1, codec_->sample_fmt, 0) < 0)
        return !(failed_ = true);
    const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(frames)};
    const int got = ff.swr_convert(swr_, planes_.data(), outMax + 1, in, static_cast<int>(count));
    if (got < 0 || ff.av_audio_fifo_write(fifo_, reinterpret_cast<void **>(planes_.data()), got) < got)
        return !(failed_ = true);
    return Encode(false);
}

// Encodes every whole frame waiting in the FIFO (and, when flushing, the rest).
bool CodecWriter::Encode(bool flush) {
    const FfmpegFunctions &ff = Ffmpeg();
    while (!failed_) {
        const int waiting = ff.av_audio_fifo_size(fifo_);
        if (waiting == 0 || (waiting < frameSize_ && !flush)) break;
        const int take = waiting < frameSize_ ? waiting : frameSize_;
        ff.av_frame_unref(frame_);
        frame_->format = codec_->sample_fmt;
        frame_->sample_rate = codec_->sample_rate;
        frame_->nb_samples = padLastFrame_ ? frameSize_ : take;
        if (ff.av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout) < 0 ||
            ff.av_frame_get_buffer(frame_, 0) < 0)
            return !(failed_ = true);
        if (take < frame_->nb_samples)
            ff.av_samples_set_silence(frame_->extended_data, take, frame_->nb_samples - take,
                                      codec_->ch_layout.nb_channels, codec_->sample_fmt);
        if (ff.av_audio_fifo_read(fifo_, reinterpret_cast<void **>(frame_->extended_data), take) < take)
            return !(failed_ = true);
        frame_->pts = nextPts_;
        nextPts_ += frame_->nb_samples;
        if (ff.avcodec_send_frame(codec_, frame_) < 0) return !(failed_ = true);
        if (!Drain()) return false;
    }
    return !failed_;
}

// Writes every packet the encoder has ready.
bool CodecWriter::Drain() {
    const FfmpegFunctions &ff = Ffmpeg();
    for (;;) {
        const int r = ff.avcodec_receive_packet(codec_, packet_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return !(failed_ = true);
        ff.av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        if (ff.av_interleaved_write_frame(format_, packet_) < 0) return !(failed_ = true);
    }
}

bool CodecWriter::Finish() {
    const FfmpegFunctions &ff = Ffmpeg();
    if (finished_) return !failed_;
    finished_ = true;
    if (!format_ || !headerWritten_) return false;
    if (!failed_) {
        // What the resampler still holds, then the encoder's delay.
        const int chans = codec_->ch_layout.nb_channels;
        const int rest = ff.swr_get_out_samples(swr_, 0);
        if (rest > 0) {
            if (!planes_.empty() && planes_[0]) ff.av_freep(&planes_[0]);
            planes_.assign(static_cast<size_t>(chans), nullptr);
            if (ff.av_samples_alloc(planes_.data(), nullptr, chans, rest, codec_->sample_fmt, 0) >= 0) {
                const int got = ff.swr_convert(swr_, planes_.data(), rest, nullptr, 0);
                if (got > 0) ff.av_audio_fifo_write(fifo_, reinterpret_cast<void **>(planes_.data()), got);
            }
        }
        if (Encode(true) && ff.avcodec_send_frame(codec_, nullptr) >= 0) Drain();
        else failed_ = true;
    }
    if (ff.av_write_trailer(format_) < 0) failed_ = true;
    if (format_->pb) {
        ff.avio_flush(format_->pb);
        if (format_->pb->error < 0) failed_ = true;
        if (ff.avio_closep(&format_->pb) < 0) failed_ = true;
    }
    return !failed_;
}

}  // namespace bass

#pragma once
// The system-codec ("ACM") encoders: libavcodec encoders writing a file in
// their own container (AcmCodec.cpp). One writer per encoder; it is fed on
// the thread that produces the channel's blocks, under the channel lock.
#include <memory>
#include <string>
#include <vector>

#include "bass.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace bass {

// The formats libavcodec can encode here, for a channel of that rate and
// channel count, in the order a chooser shows them. Both calls only once
// LoadFfmpeg() has succeeded.
std::vector<BASS_ACMFORMAT> AvailableAcmFormats(DWORD freq, DWORD chans);

class CodecWriter {
public:
    // Opens path (replacing a file of that name) for the format's codec;
    // nullptr with *error set when the codec or the file cannot be opened.
    static std::unique_ptr<CodecWriter> Open(const BASS_ACMFORMAT &format, const std::string &path, DWORD freq,
                                             DWORD chans, int *error);
    ~CodecWriter();
    // Interleaved float frames at the channel's rate; false once a write failed.
    bool Write(const float *frames, DWORD count);
    // Encodes what is left and writes the trailer; true when all was written.
    bool Finish();

private:
    CodecWriter() = default;
    bool Encode(bool flush);
    bool Drain();
    void Release();

    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    AVStream *stream_ = nullptr;
    SwrContext *swr_ = nullptr;
    AVAudioFifo *fifo_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    std::vector<uint8_t *> planes_;
    std::vector<uint8_t> converted_;
    int frameSize_ = 0;
    bool padLastFrame_ = false;
    long long nextPts_ = 0;
    bool headerWritten_ = false;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace bass

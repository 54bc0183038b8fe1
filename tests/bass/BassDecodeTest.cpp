// Decoding: every built-in format and the add-on's FLAC, lengths, spectra,
// accurate seeking, memory streams and damaged files.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BassTestSupport.h"
#include "support/TestUtil.h"

using namespace basstest;

namespace {

// One encoding to test: the file extension, the FFmpeg encoder options, and whether the FFmpeg
// add-on must be loaded to open the file.
struct Format {
    const char *ext;
    QStringList options;
    bool addon;
    const char *name = nullptr;  // the test's name when not the extension
};

// Some extensions occur more than once, so those entries carry a name of their own; the test names
// must differ.
const Format kFormats[] = {
    {"wav", {}, false},
    // Read without FFmpeg: every plain sample format.
    {"wav", {"-c:a", "pcm_u8"}, false, "wav_u8"},
    {"wav", {"-c:a", "pcm_s24le"}, false, "wav_s24"},
    {"wav", {"-c:a", "pcm_s32le"}, false, "wav_s32"},
    {"wav", {"-c:a", "pcm_f32le"}, false, "wav_f32"},
    {"wav", {"-c:a", "pcm_f64le"}, false, "wav_f64"},
    {"mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, false},
    // A pure tone at variable bit rate leans on the bit reservoir across
    // many frames: a seek must decode enough frames before its target.
    {"mp3", {"-c:a", "libmp3lame", "-q:a", "2"}, false, "mp3_vbr"},
    {"ogg", {"-c:a", "libvorbis", "-q:a", "6"}, false},
    {"flac", {}, true},
};

constexpr double kRate = 44100.0;
constexpr QWORD kBlockFrames = 1152;  // the largest decoder block among the formats

// Float samples give every format the same sample type, and decode-only needs no output device.
HSTREAM OpenDecode(const std::string &path) {
    return BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
}

class BassDecode : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok);
        // Only add-on formats load bass_ffmpeg.so, so the built-in ones are tested with no add-on
        // present.
        if (GetParam().addon) {
            plugin_ = BASS_PluginLoad("bass_ffmpeg.so", 0);
            ASSERT_NE(plugin_, 0u) << BASS_ErrorGetCode();
        }
    }
    void TearDown() override {
        // Freed here so that the next test starts with no add-on loaded.
        if (plugin_) BASS_PluginFree(plugin_);
    }
    // Declared first, so BASS is initialised before SetUp checks ok.
    Session session_{0};
    HPLUGIN plugin_ = 0;
    QTemporaryDir dir_;
};

}  // namespace

TEST_P(BassDecode, LengthSpectrumAndDecodedSamplesAgree) {
    const Format &f = GetParam();
    std::string path = MakeSine(dir_, QString("sine.") + f.ext, 1000, 2.0, f.options);
    ASSERT_FALSE(path.empty());
    HSTREAM h = OpenDecode(path);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    // info.plugin is set only when an add-on opened the file, so it must agree with the addon
    // flag.
    EXPECT_EQ(info.plugin != 0, f.addon);
    const QWORD length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    const QWORD frameBytes = 2 * sizeof(float);
    // 2 s at 44.1 kHz is 88200 frames; the length may be off by up to one 1152-frame block.
    EXPECT_NEAR(static_cast<double>(length / frameBytes), 2.0 * kRate, kBlockFrames);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, length), 2.0, kBlockFrames / kRate);

    // 1 kHz at 44.1 kHz lands in bin 1000 / 44100 * 1024 = 23.2 of FFT1024.
    ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 0.5), BASS_POS_BYTE));
    float fft[512];
    ASSERT_EQ(BASS_ChannelGetData(h, fft, BASS_DATA_FFT1024), 512 * sizeof(float));
    EXPECT_EQ(PeakBin(fft, 512), 23);
    float individual[512];
    // FFT_INDIVIDUAL gives each channel its own 256 bins, interleaved left and right, for 512
    // floats in all.
    ASSERT_EQ(BASS_ChannelGetData(h, individual, BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL), 512 * sizeof(float));
    float left[256], right[256];
    for (int i = 0; i < 256; ++i) {
        left[i] = individual[2 * i];
        right[i] = individual[2 * i + 1];
    }
    EXPECT_EQ(PeakBin(left, 256), 12);  // 1000 / 44100 * 512 = 11.6
    EXPECT_EQ(PeakBin(right, 256), 12);

    ASSERT_TRUE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    std::vector<float> all = DecodeAll(h);
    EXPECT_NEAR(static_cast<double>(all.size() / 2), static_cast<double>(length / frameBytes), kBlockFrames);
    EXPECT_GT(PeakOf(all, 2, 0), 0.1f);
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
    // Once the end is reached, a further read fails with -1 and the ended error instead of
    // returning 0 bytes.
    EXPECT_EQ(BASS_ChannelGetData(h, fft, 4096), static_cast<DWORD>(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    EXPECT_TRUE(BASS_StreamFree(h));
}

TEST_P(BassDecode, SeekLandsWithinTenMilliseconds) {
    const Format &f = GetParam();
    // Silence for one second, then a tone: where the tone starts after a
    // seek tells where the seek landed.
    QString path = dir_.filePath(QString("step.") + f.ext);
    // Two seconds: silence until 1 s, then a 1 kHz tone at half scale.
    QStringList args{"-f", "lavfi", "-i", "aevalsrc=exprs='if(gte(t,1),0.5*sin(2*PI*1000*t),0)':s=44100:d=2", "-ac", "2"};
    args += f.options;
    args << path;
    ASSERT_TRUE(Ffmpeg(args));
    HSTREAM h = OpenDecode(path.toStdString());
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    // 0.5 comes after 0.9, so a seek backwards is tested as well; 0.95 lands just before the step.
    for (double target : {0.9, 0.5, 0.95}) {
        QWORD bytes = BASS_ChannelSeconds2Bytes(h, target);
        ASSERT_TRUE(BASS_ChannelSetPosition(h, bytes, BASS_POS_BYTE));
        EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), bytes);
        // 44100 floats are 22050 stereo frames, which is 0.5 s.
        std::vector<float> buf(static_cast<size_t>(kRate) * 2);  // 0.5 s
        DWORD got = BASS_ChannelGetData(h, buf.data(), static_cast<DWORD>(buf.size() * sizeof(float)));
        ASSERT_EQ(got, buf.size() * sizeof(float));
        size_t onset = 0;
        while (onset < buf.size() && std::fabs(buf[onset]) < 0.1f) ++onset;
        // onset counts floats, so halving it gives frames; for a target of 0.9 with the tone 4410
        // frames in, 0.9 + 0.1 = 1.0 s.
        double onsetSeconds = target + static_cast<double>(onset / 2) / kRate;
        EXPECT_NEAR(onsetSeconds, 1.0, 0.010) << f.ext << " seek to " << target;
    }
    BASS_StreamFree(h);
}

INSTANTIATE_TEST_SUITE_P(Formats, BassDecode, ::testing::ValuesIn(kFormats),
                         [](const auto &info) { return std::string(info.param.name ? info.param.name : info.param.ext); });

TEST(BassDecodeFiles, PlainWavSamplesAreThoseFfmpegDecodes) {
    // The WAV reader against FFmpeg's own decoding of the same file, sample
    // for sample, in every sample format, in the extensible header (more
    // than two channels) and with a chunk before the data (a LIST of tags).
    Session session(0);
    ASSERT_TRUE(session.ok);
    QTemporaryDir dir;
    struct Case {
        const char *codec;
        int channels;
        bool tagged;
    };
    const Case cases[] = {{"pcm_u8", 2, false},    {"pcm_s16le", 1, true}, {"pcm_s24le", 2, false},
                          {"pcm_s32le", 2, false}, {"pcm_f32le", 2, true}, {"pcm_f64le", 2, false},
                          {"pcm_s16le", 6, false}, {"pcm_s24le", 6, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " x" + std::to_string(c.channels));
        const QString wav = dir.filePath(QString("%1-%2.wav").arg(c.codec).arg(c.channels));
        // Tones of 440 Hz and 3 kHz for half a second; the channel count and codec vary with each
        // case.
        QStringList args{"-f", "lavfi", "-i", "aevalsrc=exprs='0.7*sin(2*PI*440*t)+0.2*sin(2*PI*3000*t)':s=44100:d=0.5",
                         "-ac", QString::number(c.channels), "-c:a", c.codec};
        if (c.tagged) args << "-metadata" << "title=Tagged Tone";
        args << wav;
        ASSERT_TRUE(Ffmpeg(args));
        const QString raw = dir.filePath("reference.raw");
        // FFmpeg decodes the same WAV to raw 32-bit floats, which are the reference here.
        ASSERT_TRUE(Ffmpeg({"-i", wav, "-f", "f32le", "-c:a", "pcm_f32le", raw}));
        QFile file(raw);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The raw file is bare floats with no header, so the float count is the byte count divided
        // by 4.
        std::vector<float> expected(static_cast<size_t>(bytes.size()) / sizeof(float));
        memcpy(expected.data(), bytes.constData(), expected.size() * sizeof(float));

        HSTREAM h = OpenDecode(wav.toStdString());
        ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
        BASS_CHANNELINFO info{};
        ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
        EXPECT_EQ(info.chans, static_cast<DWORD>(c.channels));
        // The WAV type shows that the built-in reader opened the file; this test loads no add-on.
        EXPECT_EQ(info.ctype, static_cast<DWORD>(BASS_CTYPE_STREAM_WAV));
        const std::vector<float> decoded = DecodeAll(h);
        ASSERT_EQ(decoded.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < decoded.size(); ++i)
            if (std::fabs(decoded[i] - expected[i]) > 1e-6f) ++differing;
        EXPECT_EQ(differing, 0u);
        BASS_StreamFree(h);
    }
}

TEST(BassDecodeFiles, AddonFormatNeedsTheAddonAndMemoryStreamsDecode) {
    Session session(0);
    QTemporaryDir dir;
    std::string flac = MakeSine(dir, "a.flac", 440, 0.5);
    std::string wav = MakeSine(dir, "a.wav", 440, 0.5);
    // No add-on is loaded in this test, so FLAC is refused as an unknown format, while a missing
    // file gives the open error.
    EXPECT_EQ(OpenDecode(flac), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_EQ(OpenDecode(dir.filePath("missing.wav").toStdString()), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);

    QByteArray bytes = testutil::ReadFile(QString::fromStdString(wav));
    // A memory stream over the file's bytes; bytes stays alive for as long as mem is decoded.
    HSTREAM mem = BASS_StreamCreateFile(TRUE, bytes.constData(), 0, static_cast<QWORD>(bytes.size()),
                                        BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_NE(mem, 0u);
    HSTREAM file = OpenDecode(wav);
    // Both streams must decode to identical float vectors.
    EXPECT_EQ(DecodeAll(mem), DecodeAll(file));

    // Without BASS_SAMPLE_FLOAT the channel is 16-bit: 4 bytes per frame.
    HSTREAM pcm = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_STREAM_DECODE);
    // 0.5 s is 22050 frames; 2 channels of 2 bytes make 88200 bytes.
    EXPECT_EQ(BASS_ChannelGetLength(pcm, BASS_POS_BYTE), 22050u * 4);
    int16_t samples[8];
    EXPECT_EQ(BASS_ChannelGetData(pcm, samples, sizeof samples), sizeof samples);
}

TEST(BassDecodeFiles, DamagedFilesFailCleanlyOrPlayWhatIsValid) {
    Session session(0);
    HPLUGIN plugin = BASS_PluginLoad("bass_ffmpeg.so", 0);
    ASSERT_NE(plugin, 0u);
    QTemporaryDir dir;
    std::vector<std::string> sources;
    for (const Format &f : kFormats) sources.push_back(MakeSine(dir, QString("src.") + f.ext, 500, 1.0, f.options));
    sources.push_back(WriteModule(dir, "src.mod", "Damaged"));
    int variantIndex = 0;
    for (const std::string &src : sources) {
        ASSERT_FALSE(src.empty());
        QByteArray good = testutil::ReadFile(QString::fromStdString(src));
        QByteArray flipped = good;
        // XORs every 97th byte from offset 64 on, past the first header bytes, so the file may
        // still open but with damaged content.
        for (int i = 64; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
        QByteArray garbage(4096, '\0');
        // A fixed 4 KiB byte pattern, the same on every run, with no header of any format.
        for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) & 0xff);
        // Empty, the first half, the first 100 bytes, scattered damage, and unrelated bytes.
        const QByteArray variants[] = {QByteArray(), good.left(good.size() / 2), good.left(100), flipped, garbage};
        const bool module = src.size() > 4 && src.substr(src.size() - 4) == ".mod";
        for (const QByteArray &bytes : variants) {
            // variantIndex keeps each path unique across all sources and variants.
            QString path = dir.filePath(QString("bad%1%2").arg(variantIndex++).arg(QString::fromStdString(src).section('/', -1)));
            testutil::WriteFile(path, bytes);
            std::string p = path.toStdString();
            DWORD h = module ? BASS_MusicLoad(FALSE, p.c_str(), 0, 0, BASS_MUSIC_DECODE | BASS_SAMPLE_FLOAT, 0)
                             : OpenDecode(p);
            if (h == 0) {
                EXPECT_NE(BASS_ErrorGetCode(), BASS_OK) << p;
                if (bytes.isEmpty()) {
                    // Only the empty file has one fixed expected error; other failures may give
                    // any error except BASS_OK.
                    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
                }
                continue;
            }
            EXPECT_FALSE(bytes.isEmpty()) << p;
            // Whatever opens must decode to finite samples only.
            std::vector<float> decoded = DecodeAll(h, 30.0);
            for (float v : decoded) ASSERT_TRUE(std::isfinite(v)) << p;
            module ? BASS_MusicFree(h) : BASS_StreamFree(h);
        }
    }
    // With 0, BASS_PluginFree frees every loaded add-on, the one loaded above included.
    BASS_PluginFree(0);
}

namespace {

// Bytes the calling thread has read through system calls so far.
long long ThreadBytesRead() {
    // rchar counts the bytes that the thread's read-type system calls returned, from disk or cache
    // alike; the function returns -1 when the file or the line is absent.
    QFile io("/proc/thread-self/io");
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

}  // namespace

// A channel made for its length alone reads the MPEG headers and a few
// samples of frames, whatever the file's size, and tells a length close to
// the one a scan of every frame gives: with a Xing header that counts the
// frames, and from the frames' sizes without one.
TEST(BassDecodeFiles, HeaderLengthReadsABoundedPartOfABigMp3) {
    Session session(0);
    ASSERT_TRUE(session.ok);
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QStringList options;
    };
    const Case cases[] = {
        {"vbr_xing.mp3", {"-c:a", "libmp3lame", "-q:a", "4"}},
        {"vbr_no_xing.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}},
        {"cbr_no_xing.mp3", {"-c:a", "libmp3lame", "-b:a", "192k", "-write_xing", "0"}},
    };
    constexpr double kSeconds = 150;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Music-like: two tones swelling and fading, and a little noise.
        const QString path = dir.filePath(c.name);
        QStringList args{"-f", "lavfi", "-i",
                         QString("aevalsrc=exprs='0.3*sin(2*PI*220*t)*(1+0.5*sin(t))+0.2*sin(2*PI*331*t)+0.02*random(0)|"
                                 "0.3*sin(2*PI*277*t)+0.2*sin(2*PI*440*t)*(1+0.5*cos(t))+0.02*random(1)':s=44100:d=%1")
                             .arg(kSeconds)};
        args += c.options;
        args << path;
        ASSERT_TRUE(Ffmpeg(args));
        const std::string name = path.toStdString();
        ASSERT_GT(QFileInfo(path).size(), 1 << 20);  // a scan would read 16 times the bound

        HSTREAM exact = OpenDecode(name);
        ASSERT_NE(exact, 0u) << BASS_ErrorGetCode();
        const double exactSeconds = BASS_ChannelBytes2Seconds(exact, BASS_ChannelGetLength(exact, BASS_POS_BYTE));
        // The full-scan length must be within 0.1 s of the 150 s written.
        EXPECT_NEAR(exactSeconds, kSeconds, 0.1);
        BASS_StreamFree(exact);

        // The count is taken just around creating the probe, on this thread alone.
        const long long before = ThreadBytesRead();
        ASSERT_GE(before, 0);
        HSTREAM probe = BASS_StreamCreateFile(FALSE, name.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_STREAM_HEADERLENGTH);
        ASSERT_NE(probe, 0u) << BASS_ErrorGetCode();
        const double headerSeconds = BASS_ChannelBytes2Seconds(probe, BASS_ChannelGetLength(probe, BASS_POS_BYTE));
        BASS_StreamFree(probe);
        const long long read = ThreadBytesRead() - before;
        // A bound of 64 KiB, while the file is larger than 1 MiB.
        EXPECT_LE(read, 64 * 1024);
        // 2% of 150 s allows the header length to be about 3 s off.
        EXPECT_NEAR(headerSeconds, exactSeconds, exactSeconds * 0.02);
        std::printf("%s: %lld bytes read, %.2f s by the headers, %.2f s exact\n", c.name, read, headerSeconds,
                    exactSeconds);
    }
}

// Encoding and recording: command-line encoders fed a WAV stream on their
// standard input, the plain WAV file writer, and recording from SDL's disk
// capture driver with a known tone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>

#include "BassTestSupport.h"
#include "support/TestUtil.h"

using namespace basstest;
using testutil::Le16;
using testutil::Le32;

namespace {

// Tests the library's encoding side. Each test opens a file as a decoding channel and attaches an
// encoder to it: a command-line program fed on its standard input, the built-in WAV writer, or a
// libavcodec "system codec" that writes its own file. The test then pulls the channel to its end
// with Drain so the encoder sees every block, stops the encoder, and reads the result back with
// DecodeBack to check its length and its 1 kHz or 440 Hz tone. BassEncode gives each test an audio
// session and the bass_ffmpeg plugin, which decodes the compressed outputs back. BassRecord
// instead points SDL's disk capture driver at a raw tone file and records from it into the
// encoders.
constexpr double kSeconds = 1.0;

// BASS_STREAM_DECODE makes a channel that is read with BASS_ChannelGetData instead of played.
// extra adds flags such as BASS_SAMPLE_FLOAT. Callers treat a 0 handle as failure.
HSTREAM OpenDecode(const std::string &path, DWORD extra = 0) {
    return BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_UNICODE | extra);
}

// Pulls a decoding channel to its end; the encoders see every block.
void Drain(HSTREAM h) {
    // The buffer size is arbitrary. The encoders receive whatever block sizes the reads produce.
    char buf[8192];
    // BASS_ChannelGetData returns (DWORD)-1 at the end or on error, and only that ends the loop.
    // Each block read on the way is passed to the channel's encoders.
    while (BASS_ChannelGetData(h, buf, sizeof buf) != static_cast<DWORD>(-1)) {
    }
}

// The FFT bin a tone falls in at a rate.
int ToneBin(int hz, DWORD freq) { return static_cast<int>(std::lround(hz * 1024.0 / freq)); }

// Decodes a file back: its length in seconds and its strongest FFT1024 bin half-way.
struct Decoded {
    // ok is set only once the file has opened. Otherwise seconds stays 0 and peakBin stays -1, and
    // the callers' checks fail.
    bool ok = false;
    double seconds = 0;
    DWORD freq = 0;
    // Stays -1 if the seek or the FFT read fails. The bin comparison then fails instead of passing
    // by chance.
    int peakBin = -1;
};
// Opens the file with float samples and decodes it whole to get the length. It then seeks to the
// midpoint and takes one FFT1024 to find the loudest bin.
Decoded DecodeBack(const std::string &path) {
    Decoded d;
    HSTREAM h = OpenDecode(path, BASS_SAMPLE_FLOAT);
    if (!h) return d;
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(h, &info);
    d.freq = info.freq;
    std::vector<float> all = DecodeAll(h);
    // DecodeAll returns interleaved samples. For example, 88200 floats of stereo at 44100 Hz give
    // 88200 / 2 / 44100 = 1.0 s.
    d.seconds = static_cast<double>(all.size()) / info.chans / info.freq;
    // DecodeAll left the channel at its end, so it must seek back before the FFT read can return
    // data.
    if (BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, d.seconds / 2), BASS_POS_BYTE)) {
        float fft[512];
        // An FFT1024 read yields 512 floats, which is 2048 bytes. Any other count leaves peakBin
        // at -1.
        if (BASS_ChannelGetData(h, fft, BASS_DATA_FFT1024) == 512 * sizeof(float)) d.peakBin = PeakBin(fft, 512);
    }
    BASS_StreamFree(h);
    d.ok = true;
    return d;
}

// Each line reads a WAV stream from "-", its standard input, and writes the file that replaces %o.
struct EncoderCase {
    const char *program;   // looked up on the PATH
    const char *ext;
    const char *line;      // %in-less command line; %o is the output file
};

// The test asserts that every program here is found on the PATH, so all four must be installed.
const EncoderCase kEncoders[] = {
    {"oggenc", "ogg", "oggenc -Q -q 5 -o \"%o\" -"},
    {"lame", "mp3", "lame --quiet -b 192 - \"%o\""},
    {"flac", "flac", "flac -s -f -o \"%o\" -"},
    {"opusenc", "opus", "opusenc --quiet - \"%o\""},
};

// SetUp fails the test if the session did not open or the plugin did not load. Without the plugin,
// the ogg, mp3, flac and opus outputs could not be decoded back.
class BassEncode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok);
        plugin_ = BASS_PluginLoad("bass_ffmpeg.so", 0);
        ASSERT_NE(plugin_, 0u);
    }
    void TearDown() override { BASS_PluginFree(plugin_); }
    std::string Path(const QString &name) const { return dir_.filePath(name).toStdString(); }
    // Built with the fixture before SetUp runs; SetUp only checks its ok flag.
    Session session_{0};
    HPLUGIN plugin_ = 0;
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(BassEncode, RealEncodersTurnWavAndMp3IntoFilesThatDecodeBackToTheTone) {
    // One WAV and one MP3 source of the same 1 kHz tone. The MP3 is made with ffmpeg's libmp3lame
    // at 192k.
    const std::string sources[] = {MakeSine(dir_, "src.wav", 1000, kSeconds),
                                   MakeSine(dir_, "src.mp3", 1000, kSeconds, {"-c:a", "libmp3lame", "-b:a", "192k"})};
    for (const std::string &source : sources) {
        ASSERT_FALSE(source.empty());
        // The source's own decoded length is the reference for every encoder's output.
        const Decoded original = DecodeBack(source);
        ASSERT_TRUE(original.ok);
        for (const EncoderCase &e : kEncoders) {
            SCOPED_TRACE(std::string(e.program) + " from " + source);
            ASSERT_FALSE(QStandardPaths::findExecutable(e.program).isEmpty()) << "install " << e.program;
            // Names the output by source suffix and encoder extension, for example out-wav.ogg or
            // out-mp3.flac. Each pair therefore writes its own file.
            std::string out = Path(QString("out-%1.%2").arg(QFileInfo(QString::fromStdString(source)).suffix(), e.ext));
            std::string line = e.line;
            // Only the first %o is replaced. Each command line holds exactly one, so the path is
            // spliced in unquoted-safe inside the quotes already there.
            line.replace(line.find("%o"), 2, out);
            HSTREAM h = OpenDecode(source);
            ASSERT_NE(h, 0u);
            // BASS_ENCODE_FP_16BIT makes the encoder receive 16-bit samples, even from the MP3
            // source.
            HENCODE enc = BASS_Encode_Start(h, line.c_str(), BASS_ENCODE_FP_16BIT, nullptr, nullptr);
            ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
            // Asked with the channel handle, IsActive reports the state of the channel's encoders.
            // After Stop, the encoder handle itself reads as stopped.
            EXPECT_EQ(BASS_Encode_IsActive(h), static_cast<DWORD>(BASS_ACTIVE_PLAYING));
            Drain(h);
            EXPECT_TRUE(BASS_Encode_Stop(enc)) << BASS_ErrorGetCode();
            EXPECT_EQ(BASS_Encode_IsActive(enc), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
            BASS_StreamFree(h);
            Decoded back = DecodeBack(out);
            ASSERT_TRUE(back.ok) << BASS_ErrorGetCode();
            // Allows 50 ms either way between the encoded file and its source.
            EXPECT_NEAR(back.seconds, original.seconds, 0.05);
            // The expected bin uses the rate the output decodes at, since that can differ from the
            // source. Opus, for instance, is written at 48 kHz, which gives bin 21.
            EXPECT_NEAR(back.peakBin, ToneBin(1000, back.freq), 1);
        }
    }
}

TEST_F(BassEncode, CommandLineTextInQuotesStaysOneArgumentAndRunsNothing) {
    // tee writes its input to the file its argument names: the whole quoted
    // text, separators and substitutions included, must be that one name.
    const QString hostile[] = {"a; touch pwned; echo b", "$(touch pwned)", "`touch pwned`", "x | touch pwned",
                               "quote \\\" inside"};
    // A short 0.2 s source keeps the five runs quick.
    std::string source = MakeSine(dir_, "src.wav", 440, 0.2);
    ASSERT_FALSE(source.empty());
    // A shell run by the library would work in the test's current directory, so a stray "pwned"
    // file could appear there as well as in the temporary folder.
    const QString sentinel = QDir::current().filePath("pwned");
    for (const QString &name : hostile) {
        SCOPED_TRACE(name.toStdString());
        HSTREAM h = OpenDecode(source);
        // The whole path is wrapped in double quotes. The encoder's argument splitting must keep
        // it as one argument and pass it to tee as is.
        std::string line = "tee \"" + Path(name) + "\"";
        HENCODE enc = BASS_Encode_Start(h, line.c_str(), 0, nullptr, nullptr);
        ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
        Drain(h);
        EXPECT_TRUE(BASS_Encode_Stop(enc));
        BASS_StreamFree(h);
        // Inside quotes, a backslash before a quote yields a literal quote. The C++ text quote \"
        // inside must therefore produce the file named quote " inside.
        QString expected = dir_.filePath(QString(name).replace("\\\"", "\""));
        EXPECT_TRUE(QFile::exists(expected)) << expected.toStdString();
        EXPECT_FALSE(QFile::exists(dir_.filePath("pwned")));
        EXPECT_FALSE(QFile::exists(sentinel));
    }
}

TEST_F(BassEncode, MissingOrFailingEncodersAreReported) {
    std::string source = MakeSine(dir_, "src.wav", 440, 0.5);
    HSTREAM h = OpenDecode(source);
    ASSERT_NE(h, 0u);
    // A program that cannot be found and a command line of blanks both fail at start with
    // BASS_ERROR_FILEOPEN.
    EXPECT_EQ(BASS_Encode_Start(h, "no-such-encoder-program -", 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    EXPECT_EQ(BASS_Encode_Start(h, "   ", 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);

    // An encoder that exits at once with an error: it ends, and stopping says so.
    HENCODE enc = BASS_Encode_Start(h, "sh -c \"exit 3\"", BASS_ENCODE_NOHEAD, nullptr, nullptr);
    ASSERT_NE(enc, 0u);
    // WaitFor polls until the encoder notices that its program has exited.
    EXPECT_TRUE(WaitFor([&] { return BASS_Encode_IsActive(enc) == BASS_ACTIVE_STOPPED; }));
    Drain(h);  // writing to the ended program must not end the test program
    // Stop returns FALSE because the program's exit status was not 0.
    EXPECT_FALSE(BASS_Encode_Stop(enc));
    BASS_StreamFree(h);
}

namespace {

// Everything written to this process's standard error while it lives.
class StderrCapture {
public:
    // Pending stdio output is flushed first so it reaches the real standard error. Descriptor 2 is
    // saved with dup, then replaced by the temporary file; the extra descriptor is closed because
    // descriptor 2 now refers to the file.
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const QByteArray path = QFile::encodeName(dir_.filePath("stderr.txt"));
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { Restore(); }
    // Restores standard error before reading, which also flushes anything still buffered into the
    // file.
    QByteArray Text() {
        Restore();
        return testutil::ReadFile(dir_.filePath("stderr.txt"));
    }

private:
    // Does nothing once saved_ is -1. Text() and the destructor may both call it, but the saved
    // descriptor is restored and closed only once.
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    // Its own temporary folder, so the captured file is removed with the object.
    QTemporaryDir dir_;
    int saved_ = -1;
};

}  // namespace

TEST_F(BassEncode, AnEncodersErrorOutputIsKeptForTheCallerNotWrittenToOurs) {
    std::string source = MakeSine(dir_, "src.wav", 440, 0.5);
    struct Case {
        const char *line;
        int exitStatus;
        std::vector<std::string> kept;  // in the report's text
    };
    // Three programs: one that fails noisily, one that writes far more than a pipe holds before
    // reading its input, and one that stays silent.
    const Case cases[] = {
        // A banner, then an error, then a failing exit.
        {"sh -c \"echo 'Encoder 1.0 banner' >&2; echo 'Cannot open output file' >&2; cat >/dev/null; exit 3\"", 3,
         {"Encoder 1.0 banner\nCannot open output file"}},
        // A talkative encoder that writes far more than a pipe holds before it
        // reads its input: it must not block, and only its start and end stay.
        {"sh -c \"head -c 300000 /dev/zero | tr '\\\\000' x >&2; echo 'last words' >&2; cat >/dev/null\"", 0,
         {std::string(2048, 'x') + "\n...\n", "last words\n"}},
        // A program that takes its input and says nothing.
        {"sh -c \"cat >/dev/null\"", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Made fresh for each case, so any text an encoder leaked to this process's standard error
        // would show up in that case.
        StderrCapture ours;
        HSTREAM h = OpenDecode(source);
        ASSERT_NE(h, 0u);
        HENCODE enc = BASS_Encode_Start(h, c.line, 0, nullptr, nullptr);
        ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
        Drain(h);
        // Stop returns TRUE only when the program exited with status 0.
        EXPECT_EQ(BASS_Encode_Stop(enc), c.exitStatus == 0 ? TRUE : FALSE);
        BASS_StreamFree(h);
        BASS_ENCODE_REPORT report{};
        // Describes the encoder that was just stopped.
        ASSERT_TRUE(BASS_Encode_GetLastReport(&report));
        EXPECT_EQ(report.exitStatus, c.exitStatus);
        const std::string text = report.errorOutput;
        // The text must end before the fixed buffer does, so it is always terminated inside it.
        EXPECT_LT(text.size(), sizeof report.errorOutput);
        if (c.kept.empty()) {
            EXPECT_EQ(text, "");
        }
        for (const std::string &part : c.kept) EXPECT_NE(text.find(part), std::string::npos) << text.substr(0, 200);
        // Everything the programs wrote to their standard error went into the report, and none of
        // it reached ours.
        EXPECT_EQ(ours.Text(), QByteArray());
    }
    // The built-in WAV writer runs no program.
    HSTREAM h = OpenDecode(source);
    // BASS_ENCODE_PCM with a file path uses the built-in writer instead of a program.
    HENCODE enc = BASS_Encode_Start(h, Path("plain.wav").c_str(), BASS_ENCODE_PCM, nullptr, nullptr);
    ASSERT_NE(enc, 0u);
    Drain(h);
    EXPECT_TRUE(BASS_Encode_Stop(enc));
    BASS_StreamFree(h);
    BASS_ENCODE_REPORT report{};
    ASSERT_TRUE(BASS_Encode_GetLastReport(&report));
    // An exit status of -1 marks that no program ran. writeFailed stays false because every write
    // succeeded.
    EXPECT_EQ(report.exitStatus, -1);
    EXPECT_FALSE(report.writeFailed);
}

TEST_F(BassEncode, WavFileHasTheHeaderOfTheFormatItHolds) {
    struct Case {
        DWORD flags;
        DWORD streamFlags;
        int bits;
        int tag;
    };
    // Each BASS_ENCODE_FP_* flag sets the bit depth with format tag 1, integer PCM. With no flag,
    // a 16-bit source stays 16-bit, and a float source is written as 32-bit float with tag 3.
    const Case cases[] = {
        {BASS_ENCODE_FP_8BIT, 0, 8, 1},   {BASS_ENCODE_FP_16BIT, 0, 16, 1}, {BASS_ENCODE_FP_24BIT, 0, 24, 1},
        {BASS_ENCODE_FP_32BIT, 0, 32, 1}, {0, 0, 16, 1},                    {0, BASS_SAMPLE_FLOAT, 32, 3},
    };
    for (int chans : {1, 2}) {
        std::string source = Path(QString("src%1.wav").arg(chans));
        // ffmpeg's lavfi sine source makes 0.3 s of 1 kHz at 22050 Hz, in mono or stereo.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:duration=0.3:sample_rate=22050", "-ac",
                            QString::number(chans), QString::fromStdString(source)}));
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << chans << " channels, " << c.bits << " bits, tag " << c.tag);
            HSTREAM h = OpenDecode(source, c.streamFlags);
            ASSERT_NE(h, 0u);
            std::string out = Path("out.wav");
            HENCODE enc = BASS_Encode_Start(h, out.c_str(), BASS_ENCODE_PCM | c.flags, nullptr, nullptr);
            ASSERT_NE(enc, 0u);
            // Odd-sized reads: blocks need not be whole frames for the caller.
            char buf[1001];
            while (BASS_ChannelGetData(h, buf, sizeof buf) != static_cast<DWORD>(-1)) {
            }
            EXPECT_TRUE(BASS_Encode_Stop(enc));
            BASS_StreamFree(h);
            QByteArray wav = testutil::ReadFile(QString::fromStdString(out));
            ASSERT_GE(wav.size(), 44);
            EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
            // The RIFF size at offset 4 counts everything after its own 8 bytes.
            EXPECT_EQ(Le32(wav, 4), static_cast<uint32_t>(wav.size() - 8));
            EXPECT_EQ(Le16(wav, 20), c.tag);
            EXPECT_EQ(Le16(wav, 22), chans);
            EXPECT_EQ(Le32(wav, 24), 22050u);
            // The byte rate is rate times channels times bytes per sample. For example, stereo
            // 24-bit is 22050 * 2 * 3 = 132300, and its block align is 6.
            EXPECT_EQ(Le32(wav, 28), static_cast<uint32_t>(22050 * chans * c.bits / 8));
            EXPECT_EQ(Le16(wav, 32), chans * c.bits / 8);
            EXPECT_EQ(Le16(wav, 34), c.bits);
            // The data chunk size at offset 40 covers the rest of the canonical 44-byte header.
            EXPECT_EQ(Le32(wav, 40), static_cast<uint32_t>(wav.size() - 44));
            EXPECT_EQ((wav.size() - 44) % (chans * c.bits / 8), 0);
            // A reader agrees with the header: same length and the tone.
            Decoded back = DecodeBack(out);
            ASSERT_TRUE(back.ok);
            EXPECT_NEAR(back.seconds, 0.3, 0.01);
            // ToneBin(1000, 22050) is bin 46.
            EXPECT_NEAR(back.peakBin, ToneBin(1000, 22050), 1);
        }
    }
}

TEST_F(BassEncode, AFailingWriteStopsTheWavFile) {
    std::string source = MakeSine(dir_, "src.wav", 440, 0.5);
    HSTREAM h = OpenDecode(source);
    // On Linux, every write to /dev/full fails as if the disk were full.
    HENCODE enc = BASS_Encode_Start(h, "/dev/full", BASS_ENCODE_PCM, nullptr, nullptr);
    // If the start succeeds, the first failing write must stop the encoder, and Stop then returns
    // FALSE.
    if (enc) {  // the header itself may already fail to be written
        Drain(h);
        EXPECT_EQ(BASS_Encode_IsActive(enc), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
        EXPECT_FALSE(BASS_Encode_Stop(enc));
    } else {
        EXPECT_NE(BASS_ErrorGetCode(), BASS_OK);
    }
    // A file that cannot be created fails the start with BASS_ERROR_CREATE.
    EXPECT_EQ(BASS_Encode_Start(h, Path("no/such/folder/x.wav").c_str(), BASS_ENCODE_PCM, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CREATE);
    BASS_StreamFree(h);
}

TEST_F(BassEncode, FreeingTheChannelStopsItsEncoders) {
    std::string source = MakeSine(dir_, "src.wav", 440, 0.5);
    HSTREAM h = OpenDecode(source);
    std::string out = Path("out.wav");
    // With BASS_ENCODE_AUTOFREE, the encoder is stopped and freed along with its channel.
    HENCODE enc = BASS_Encode_Start(h, out.c_str(), BASS_ENCODE_PCM | BASS_ENCODE_AUTOFREE, nullptr, nullptr);
    ASSERT_NE(enc, 0u);
    Drain(h);
    BASS_StreamFree(h);
    EXPECT_EQ(BASS_Encode_IsActive(enc), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
    QByteArray wav = testutil::ReadFile(QString::fromStdString(out));
    // Freeing the channel still finished the file, since the data size in the header matches what
    // was written.
    EXPECT_EQ(Le32(wav, 40), static_cast<uint32_t>(wav.size() - 44));
    EXPECT_GT(wav.size(), 44);
}

// ---- System codecs ("ACM"): libavcodec encoders ----------------------------

namespace {

// A chooser that records what it was offered and answers from the test.
struct ChooserLog {
    std::string title;
    std::vector<BASS_ACMFORMAT> offered;
    DWORD defaultIndex = 0;
    // Negative means the chooser returns FALSE. Any other value is written as the choice without a
    // range check, so the library must check it.
    long answer = -1;  // index to choose; -1 cancels
};

// Records the title, a copy of every offered format and the default index passed in *choice. It
// then cancels, or writes the test's answer into *choice.
BOOL LoggingChooser(const char *title, const BASS_ACMFORMAT *formats, DWORD count, DWORD *choice, void *user) {
    auto *log = static_cast<ChooserLog *>(user);
    log->title = title;
    log->offered.assign(formats, formats + count);
    log->defaultIndex = *choice;
    if (log->answer < 0) return FALSE;
    *choice = static_cast<DWORD>(log->answer);
    return TRUE;
}

// Removes the chooser whatever way a test ends.
struct ChooserGuard {
    // Passes the log as the callback's user pointer. The destructor clears the chooser even when
    // an ASSERT returns early.
    ChooserGuard(ChooserLog *log) { BASS_Encode_SetACMChooser(LoggingChooser, log); }
    ~ChooserGuard() { BASS_Encode_SetACMChooser(nullptr, nullptr); }
};

// Asks for the suggested format of one codec by putting its tag in the high 16 bits of the flags.
// On failure it records a test failure and returns the zeroed format.
BASS_ACMFORMAT Suggested(DWORD handle, WORD tag) {
    BASS_ACMFORMAT f{};
    const DWORD size = BASS_Encode_GetACMFormat(handle, &f, sizeof f, nullptr, BASS_ACM_SUGGEST | (DWORD(tag) << 16));
    EXPECT_EQ(size, sizeof f) << "format tag " << tag << ", error " << BASS_ErrorGetCode();
    return f;
}

}  // namespace

TEST_F(BassEncode, SystemCodecsWriteTheirOwnFilesThatDecodeBackToTheTone) {
    struct Codec {
        WORD tag;
        const char *extension;
        int magicOffset;
        const char *magic;  // start of the container
    };
    // Listed in the order the chooser is expected to offer them. The m4a check looks at offset 4
    // because the container begins with a 4-byte box size before "ftyp".
    const Codec codecs[] = {
        {WAVE_FORMAT_PCM, ".wav", 0, "RIFF"},        {WAVE_FORMAT_FLAC, ".flac", 0, "fLaC"},
        {WAVE_FORMAT_VORBIS, ".ogg", 0, "OggS"},     {WAVE_FORMAT_OPUS, ".opus", 0, "OggS"},
        {WAVE_FORMAT_MPEGLAYER3, ".mp3", 0, "ID3"},  {WAVE_FORMAT_MPEG_AAC, ".m4a", 4, "ftyp"},
    };
    struct Source {
        int chans;
        int rate;
    };
    // Stereo at 44.1 kHz and mono at 22.05 kHz, so the offered channel counts and output rates
    // follow the source.
    for (const Source src : {Source{2, 44100}, Source{1, 22050}}) {
        const QString name = QString("tone%1-%2.wav").arg(src.chans).arg(src.rate);
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", QString("sine=frequency=1000:duration=1:sample_rate=%1").arg(src.rate),
                            "-ac", QString::number(src.chans), dir_.filePath(name)}));
        const std::string source = Path(name);
        // Every codec this system's libavcodec has is offered, PCM first.
        ChooserLog log;
        // Choosing index 0 only lets the call return. The run exists to collect the offer list in
        // the log.
        log.answer = 0;
        {
            ChooserGuard guard(&log);
            HSTREAM h = OpenDecode(source);
            BASS_ACMFORMAT f{};
            ASSERT_EQ(BASS_Encode_GetACMFormat(h, &f, sizeof f, "Codec", 0), sizeof f);
            BASS_StreamFree(h);
        }
        std::string offered;
        for (const BASS_ACMFORMAT &f : log.offered) offered += std::string(f.name) + "; ";
        std::cout << "system codecs offered: " << offered << "\n";
        // Exactly one offer per row of codecs, in the same order.
        ASSERT_EQ(log.offered.size(), std::size(codecs)) << offered;
        for (size_t i = 0; i < std::size(codecs); ++i) {
            const Codec &c = codecs[i];
            SCOPED_TRACE(testing::Message() << c.extension << ", " << src.chans << " channels at " << src.rate);
            EXPECT_EQ(log.offered[i].wFormatTag, c.tag);
            EXPECT_STREQ(log.offered[i].extension, c.extension);
            // Each offered format has the source's channel count.
            EXPECT_EQ(log.offered[i].nChannels, src.chans);
            HSTREAM h = OpenDecode(source);
            ASSERT_NE(h, 0u);
            const BASS_ACMFORMAT format = Suggested(h, c.tag);
            const std::string out = Path(QString("acm-%1-%2%3").arg(src.chans).arg(src.rate).arg(c.extension));
            HENCODE enc = BASS_Encode_StartACMFile(h, &format, 0, out.c_str());
            ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
            EXPECT_EQ(BASS_Encode_IsActive(h), static_cast<DWORD>(BASS_ACTIVE_PLAYING));
            Drain(h);
            EXPECT_TRUE(BASS_Encode_Stop(enc)) << BASS_ErrorGetCode();
            BASS_StreamFree(h);
            // 16 bytes cover the longest magic check, "ftyp" at offsets 4 to 7.
            const QByteArray head = testutil::ReadFile(QString::fromStdString(out)).left(16);
            EXPECT_EQ(head.mid(c.magicOffset, int(std::strlen(c.magic))), QByteArray(c.magic));
            const Decoded back = DecodeBack(out);
            ASSERT_TRUE(back.ok) << BASS_ErrorGetCode();
            EXPECT_NEAR(back.seconds, 1.0, 0.05);
            EXPECT_NEAR(back.peakBin, ToneBin(1000, back.freq), 1);
        }
    }
}

TEST_F(BassEncode, TheCodecChooserGetsTheDefaultAndMayCancel) {
    const std::string source = MakeSine(dir_, "src.wav", 440, 0.2);
    HSTREAM h = OpenDecode(source);
    ASSERT_NE(h, 0u);
    BASS_ACMFORMAT f{};
    // With handle 0 and no buffer, the call returns the size a caller must provide.
    EXPECT_EQ(BASS_Encode_GetACMFormat(0, nullptr, 0, nullptr, 0), sizeof(BASS_ACMFORMAT));
    // A buffer even one byte short fails with BASS_ERROR_ILLPARAM before any codec is looked at.
    EXPECT_EQ(BASS_Encode_GetACMFormat(h, &f, sizeof f - 1, nullptr, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_EQ(BASS_Encode_GetACMFormat(h + 12345, &f, sizeof f, nullptr, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // Without a chooser there is no dialog: the first codec is taken.
    ASSERT_EQ(BASS_Encode_GetACMFormat(h, &f, sizeof f, nullptr, 0), sizeof f);
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    // The byte rate checked is 44100 frames of 4 bytes each, that is 16-bit stereo.
    EXPECT_EQ(f.nAvgBytesPerSec, 44100u * 4);

    ChooserLog log;
    ChooserGuard guard(&log);
    // Answer 1 selects the second offer. The returned format must name that offer's codec.
    log.answer = 1;
    ASSERT_EQ(BASS_Encode_GetACMFormat(h, &f, sizeof f, "Pick one", 0), sizeof f);
    EXPECT_EQ(log.title, "Pick one");
    // Without BASS_ACM_DEFAULT, the default offered to the chooser is index 0.
    EXPECT_EQ(log.defaultIndex, 0u);
    EXPECT_STREQ(f.codec, log.offered[1].codec);
    // BASS_ACM_DEFAULT: the format already in the buffer is the default.
    BASS_ACMFORMAT mp3 = Suggested(h, WAVE_FORMAT_MPEGLAYER3);
    // With BASS_ACM_DEFAULT, the MP3 format already in the buffer becomes the chooser's default.
    // With no title given, the chooser receives an empty one.
    ASSERT_EQ(BASS_Encode_GetACMFormat(h, &mp3, sizeof mp3, nullptr, BASS_ACM_DEFAULT), sizeof mp3);
    EXPECT_EQ(log.offered[log.defaultIndex].wFormatTag, WAVE_FORMAT_MPEGLAYER3);
    EXPECT_EQ(log.title, "");
    // Opus writes 48 kHz whatever the channel's rate.
    EXPECT_EQ(Suggested(h, WAVE_FORMAT_OPUS).nSamplesPerSec, 48000u);

    log.answer = -1;
    EXPECT_EQ(BASS_Encode_GetACMFormat(h, &f, sizeof f, nullptr, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ACM_CANCEL);
    // 99 is past the end of the offer list, so the library rejects the choice with
    // BASS_ERROR_ILLPARAM.
    log.answer = 99;
    EXPECT_EQ(BASS_Encode_GetACMFormat(h, &f, sizeof f, nullptr, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    // A tag that no offered codec has fails the suggestion with BASS_ERROR_CODEC.
    EXPECT_EQ(BASS_Encode_GetACMFormat(h, &f, sizeof f, nullptr, BASS_ACM_SUGGEST | (0x1234u << 16)), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CODEC);
    BASS_StreamFree(h);
}

TEST_F(BassEncode, SystemCodecFailuresAreReported) {
    const std::string source = MakeSine(dir_, "src.wav", 440, 1.0);
    HSTREAM h = OpenDecode(source);
    ASSERT_NE(h, 0u);
    // The valid FLAC format that each broken variant below starts from.
    const BASS_ACMFORMAT flac = Suggested(h, WAVE_FORMAT_FLAC);

    BASS_ACMFORMAT unknown = flac;
    std::strcpy(unknown.codec, "no-such-codec");
    BASS_ACMFORMAT mismatched = flac;
    mismatched.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    BASS_ACMFORMAT unterminated = flac;
    // Fills the codec name field with no terminating zero. The library must reject it and not read
    // past the field.
    std::memset(unterminated.codec, 'f', sizeof unterminated.codec);
    struct Case {
        const char *what;
        const BASS_ACMFORMAT *format;
        std::string file;
        int error;
    };
    // The first three cases fail on the codec, the fourth on creating the file, and the last two
    // on their arguments.
    const Case cases[] = {
        {"unknown codec", &unknown, Path("a.flac"), BASS_ERROR_CODEC},
        {"tag of another codec", &mismatched, Path("a.flac"), BASS_ERROR_CODEC},
        {"codec name without its end", &unterminated, Path("a.flac"), BASS_ERROR_CODEC},
        {"missing folder", &flac, Path("no/such/folder/a.flac"), BASS_ERROR_CREATE},
        {"no file name", &flac, "", BASS_ERROR_ILLPARAM},
        {"no format", nullptr, Path("a.flac"), BASS_ERROR_ILLPARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BASS_Encode_StartACMFile(h, c.format, 0, c.file.c_str()), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
    EXPECT_EQ(BASS_Encode_StartACMFile(h + 12345, &flac, 0, Path("a.flac").c_str()), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);

    // A colon in the name is part of the file name, not a protocol.
    const std::string colon = Path("take:1.flac");
    HENCODE enc = BASS_Encode_StartACMFile(h, &flac, 0, colon.c_str());
    ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
    Drain(h);
    EXPECT_TRUE(BASS_Encode_Stop(enc));
    EXPECT_NEAR(DecodeBack(colon).seconds, 1.0, 0.05);
    BASS_StreamFree(h);

    // A full disk: the start fails, or the writing stops and Stop says so.
    h = OpenDecode(source);
    // Uses PCM for the full disk case, with the same outcome rules as the WAV writer test above.
    const BASS_ACMFORMAT pcm = Suggested(h, WAVE_FORMAT_PCM);
    enc = BASS_Encode_StartACMFile(h, &pcm, 0, "/dev/full");
    if (enc) {
        Drain(h);
        EXPECT_EQ(BASS_Encode_IsActive(enc), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
        EXPECT_FALSE(BASS_Encode_Stop(enc));
    } else {
        // Unlike the WAV writer case, a failing start here must report BASS_ERROR_CREATE.
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CREATE);
    }
    BASS_StreamFree(h);
}

// Recording through SDL's disk capture driver, which reads raw samples of the
// device format from a file the test writes.
class BassRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // 3 s of a 1 kHz float stereo tone at 44.1 kHz.
        QByteArray raw;
        // 44100 * 3 frames of 2 floats is 1,058,400 bytes. Both channels hold the same 0.5
        // amplitude sine.
        const int frames = 44100 * 3;
        raw.resize(frames * 2 * static_cast<int>(sizeof(float)));
        auto *f = reinterpret_cast<float *>(raw.data());
        for (int i = 0; i < frames; ++i) f[2 * i] = f[2 * i + 1] = 0.5f * std::sin(2 * M_PI * 1000.0 * i / 44100.0);
        input_ = dir_.filePath("capture.raw");
        testutil::WriteFile(input_, raw);
        // These must be set before BASS_RecordInit, so SDL opens its disk driver reading this file
        // with no added delay.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", input_.toLocal8Bit().constData(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        ASSERT_TRUE(BASS_RecordInit(-1)) << BASS_ErrorGetCode();
    }
    void TearDown() override {
        BASS_RecordFree();
        // Puts the driver back to dummy for the tests that run after this one.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    std::string Path(const QString &name) const { return dir_.filePath(name).toStdString(); }
    QTemporaryDir dir_;
    QString input_;
};

struct RecordCount {
    std::atomic<DWORD> bytes{0};
    DWORD limit = 0;
};

// Adds each block's length and returns FALSE once the limit is reached, which ends the recording.
// For example, a limit of 44100 * 2 * 4 = 352800 bytes is 1 s of float stereo.
BOOL CountingRecordProc(HRECORD, const void *, DWORD length, void *user) {
    auto *count = static_cast<RecordCount *>(user);
    count->bytes += length;
    return count->bytes < count->limit;
}

TEST_F(BassRecord, RecordingIntoTheWavWriterAndOggencHoldsTheTone) {
    // BassRecord opens no session itself, so the test makes its own. The plugin lets the ogg
    // result be decoded back.
    Session session(0);
    ASSERT_TRUE(session.ok);
    HPLUGIN plugin = BASS_PluginLoad("bass_ffmpeg.so", 0);
    struct Target {
        const char *line;
        DWORD flags;
        const char *file;
    };
    // A bare "%o" becomes just the path, which with BASS_ENCODE_PCM selects the built-in WAV
    // writer.
    const Target targets[] = {{"%o", BASS_ENCODE_PCM | BASS_ENCODE_FP_16BIT, "rec.wav"},
                              {"oggenc -Q -o \"%o\" -", BASS_ENCODE_FP_16BIT, "rec.ogg"}};
    for (const Target &t : targets) {
        SCOPED_TRACE(t.file);
        RecordCount count;
        count.limit = 44100 * 2 * sizeof(float);  // 1 s of float stereo
        // Started paused, so the encoder is attached before any sample is captured.
        HRECORD rec = BASS_RecordStart(44100, 2, BASS_RECORD_PAUSE | BASS_SAMPLE_FLOAT, CountingRecordProc, &count);
        ASSERT_NE(rec, 0u) << BASS_ErrorGetCode();
        EXPECT_EQ(BASS_ChannelIsActive(rec), static_cast<DWORD>(BASS_ACTIVE_PAUSED));
        std::string out = Path(t.file);
        std::string line = t.line;
        line.replace(line.find("%o"), 2, out);
        HENCODE enc = BASS_Encode_Start(rec, line.c_str(), t.flags | BASS_ENCODE_AUTOFREE, nullptr, nullptr);
        ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
        ASSERT_TRUE(BASS_ChannelPlay(rec, FALSE));
        // Waits up to 20000 for the counting callback to end the recording.
        ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(rec) == BASS_ACTIVE_STOPPED; }, 20000));
        // Stopping a channel that has already ended still returns TRUE.
        EXPECT_TRUE(BASS_ChannelStop(rec));
        EXPECT_EQ(BASS_ChannelIsActive(rec), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
        // AUTOFREE ended the encoder together with the recording.
        EXPECT_EQ(BASS_Encode_IsActive(enc), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
        if (QString(t.file).endsWith(".wav")) {
            QByteArray wav = testutil::ReadFile(QString::fromStdString(out));
            ASSERT_GT(wav.size(), 44);
            EXPECT_EQ(Le32(wav, 4), static_cast<uint32_t>(wav.size() - 8));
            EXPECT_EQ(Le32(wav, 40), static_cast<uint32_t>(wav.size() - 44));
            // The samples were recorded as float, but BASS_ENCODE_FP_16BIT makes the file 16-bit.
            EXPECT_EQ(Le16(wav, 34), 16);
        }
        Decoded back = DecodeBack(out);
        ASSERT_TRUE(back.ok);
        // At least 0.9 s of the 1 s that the callback let through.
        EXPECT_GE(back.seconds, 0.9);
        EXPECT_NEAR(back.peakBin, ToneBin(1000, back.freq), 1);
    }
    BASS_PluginFree(plugin);
}

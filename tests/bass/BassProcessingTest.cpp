// Processing: the DSP chain, the dynamic amplification effect, tempo
// streams, modules, user streams and file tags.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QtEndian>
#include <dlfcn.h>
#include <malloc.h>
#include <strings.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

#include "BassTestSupport.h"
#include "support/TestUtil.h"

using namespace basstest;

namespace {

struct DspLog {
    std::mutex mutex;
    std::vector<std::pair<int, void *>> calls;  // (which DSP, buffer)
};

struct DspUser {
    int id;
    DspLog *log;
    float gain;
};

void RecordingDsp(HDSP, DWORD, void *buffer, DWORD length, void *user) {
    auto *u = static_cast<DspUser *>(user);
    {
        std::lock_guard<std::mutex> guard(u->log->mutex);
        u->log->calls.push_back({u->id, buffer});
    }
    auto *f = static_cast<float *>(buffer);
    for (DWORD i = 0; i < length / sizeof(float); ++i) f[i] *= u->gain;
}

struct SlowDsp {
    std::atomic<bool> inside{false};
    std::atomic<int> calls{0};
};

void SlowDspProc(HDSP, DWORD, void *, DWORD, void *user) {
    auto *s = static_cast<SlowDsp *>(user);
    s->inside = true;
    ++s->calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s->inside = false;
}

HSTREAM OpenDecode(const std::string &path, DWORD extra = 0) {
    return BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | extra);
}

}  // namespace

TEST(BassDsp, ChainRunsByPriorityOnOneBufferAndStopsAtRemoval) {
    Session session(0);
    QTemporaryDir dir;
    std::string path = MakeSine(dir, "dsp.wav", 1000, 1.0);
    HSTREAM h = OpenDecode(path);
    ASSERT_NE(h, 0u);
    DspLog log;
    DspUser low{1, &log, 0.5f}, high{5, &log, 0.5f}, mid{3, &log, 1.0f};
    HDSP dLow = BASS_ChannelSetDSP(h, RecordingDsp, &low, 1);
    HDSP dHigh = BASS_ChannelSetDSP(h, RecordingDsp, &high, 5);
    HDSP dMid = BASS_ChannelSetDSP(h, RecordingDsp, &mid, 3);
    ASSERT_TRUE(dLow && dHigh && dMid);

    std::vector<float> buf(2048);
    ASSERT_EQ(BASS_ChannelGetData(h, buf.data(), 8192), 8192u);
    ASSERT_EQ(log.calls.size() % 3, 0u);
    ASSERT_FALSE(log.calls.empty());
    for (size_t i = 0; i < log.calls.size(); i += 3) {
        EXPECT_EQ(log.calls[i].first, 5);
        EXPECT_EQ(log.calls[i + 1].first, 3);
        EXPECT_EQ(log.calls[i + 2].first, 1);
        EXPECT_EQ(log.calls[i].second, log.calls[i + 1].second);
        EXPECT_EQ(log.calls[i].second, log.calls[i + 2].second);
    }
    // Two halvings in place: a quarter of the sine.
    EXPECT_NEAR(PeakOf(buf, 2, 0), 0.5 / 4, 0.003);

    ASSERT_TRUE(BASS_ChannelRemoveDSP(h, dHigh));
    EXPECT_FALSE(BASS_ChannelRemoveDSP(h, dHigh));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    log.calls.clear();
    ASSERT_EQ(BASS_ChannelGetData(h, buf.data(), 8192), 8192u);
    for (auto &call : log.calls) EXPECT_NE(call.first, 5);
    EXPECT_NEAR(PeakOf(buf, 2, 0), 0.5 / 2, 0.003);
    BASS_StreamFree(h);
}

TEST(BassDsp, RemovalWaitsForARunningCallbackOnThePlayingChannel) {
    Session session(0);
    QTemporaryDir dir;
    std::string path = MakeSine(dir, "slow.wav", 1000, 3.0);
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    SlowDsp slow;
    HDSP dsp = BASS_ChannelSetDSP(h, SlowDspProc, &slow, 0);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    ASSERT_TRUE(WaitFor([&] { return slow.inside.load(); }));
    ASSERT_TRUE(BASS_ChannelRemoveDSP(h, dsp));
    EXPECT_FALSE(slow.inside);  // the running call had returned
    int calls = slow.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(slow.calls, calls);  // and none came after
    BASS_StreamFree(h);
}

TEST(BassDsp, DynamicAmplificationRaisesAQuietSignalTowardsTheTarget) {
    Session session(0);
    QTemporaryDir dir;
    std::string path = MakeSine(dir, "quiet.wav", 1000, 4.0, {}, 0.125);
    HSTREAM h = OpenDecode(path);
    HFX fx = BASS_ChannelSetFX(h, BASS_FX_BFX_DAMP, 4);
    ASSERT_NE(fx, 0u);
    BASS_BFX_DAMP params{0.92f, 0.02f, 0.01f, 1.0f, 0.5f, BASS_BFX_CHANALL};
    ASSERT_TRUE(BASS_FXSetParameters(fx, &params));
    BASS_BFX_DAMP back{};
    ASSERT_TRUE(BASS_FXGetParameters(fx, &back));
    EXPECT_FLOAT_EQ(back.fTarget, 0.92f);
    std::vector<float> all = DecodeAll(h);
    ASSERT_GT(all.size(), 44100u * 2 * 3);
    std::vector<float> first(all.begin(), all.begin() + 2205 * 2);
    std::vector<float> last(all.end() - 44100 * 2, all.end());
    EXPECT_LT(PeakOf(first, 2, 0), 0.2f);
    EXPECT_GT(PeakOf(last, 2, 0), 0.5f);
    EXPECT_LE(PeakOf(all, 2, 0), 0.93f);  // never past the target
    EXPECT_TRUE(BASS_ChannelRemoveFX(h, fx));
    BASS_StreamFree(h);
}

TEST(BassTempo, TempoPitchAndRateChangeTheOutput) {
    Session session(0);
    QTemporaryDir dir;
    std::string path = MakeSine(dir, "two.wav", 1000, 2.0);
    struct Case {
        DWORD attrib;
        float value;
        double seconds;  // expected output length
        int fftBin;      // expected FFT1024 peak
    };
    const Case cases[] = {
        {BASS_ATTRIB_TEMPO, 50.0f, 2.0 / 1.5, 23},       // 150 %: shorter, same pitch
        {BASS_ATTRIB_TEMPO_PITCH, 12.0f, 2.0, 46},        // an octave up, same length
        {BASS_ATTRIB_TEMPO_FREQ, 22050.0f, 4.0, 12},      // half rate: longer and lower
    };
    for (const Case &c : cases) {
        HSTREAM source = OpenDecode(path);
        HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE | BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        ASSERT_NE(tempo, 0u) << BASS_ErrorGetCode();
        EXPECT_EQ(BASS_FX_TempoGetSource(tempo), source);
        EXPECT_EQ(BASS_ChannelGetLength(tempo, BASS_POS_BYTE), BASS_ChannelGetLength(source, BASS_POS_BYTE));
        ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, c.attrib, c.value));
        ASSERT_TRUE(BASS_ChannelSetPosition(tempo, BASS_ChannelSeconds2Bytes(tempo, 0.5), BASS_POS_BYTE));
        float fft[512];
        ASSERT_NE(BASS_ChannelGetData(tempo, fft, BASS_DATA_FFT1024), static_cast<DWORD>(-1));
        ASSERT_NE(BASS_ChannelGetData(tempo, fft, BASS_DATA_FFT1024), static_cast<DWORD>(-1));
        EXPECT_NEAR(PeakBin(fft, 512), c.fftBin, 1) << c.attrib;
        // The position follows the source, not the stretched output.
        double pos = BASS_ChannelBytes2Seconds(tempo, BASS_ChannelGetPosition(tempo, BASS_POS_BYTE));
        EXPECT_GT(pos, 0.45);
        EXPECT_LT(pos, 0.7);
        ASSERT_TRUE(BASS_ChannelSetPosition(tempo, 0, BASS_POS_BYTE));
        std::vector<float> out = DecodeAll(tempo);
        EXPECT_NEAR(out.size() / 2 / 44100.0, c.seconds, 0.05) << c.attrib;
        EXPECT_TRUE(BASS_StreamFree(tempo));
        EXPECT_FALSE(BASS_ChannelIsActive(source));  // freed with the tempo stream
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    }
    HSTREAM playing = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    EXPECT_EQ(BASS_FX_TempoCreate(playing, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
}

TEST(BassTempo, NeutralSettingsPassTheSourceThroughUnchanged) {
    // At tempo 0, pitch 0 and the source's own rate the stage is skipped:
    // what comes out is the source's samples, bit for bit (SoundTouch would
    // delay and re-blend them), also after a change and a seek back to neutral.
    Session session(0);
    QTemporaryDir dir;
    std::string path = MakeSine(dir, "neutral.wav", 1000, 1.0);
    HSTREAM plain = OpenDecode(path);
    const std::vector<float> expected = DecodeAll(plain);
    ASSERT_FALSE(expected.empty());
    BASS_StreamFree(plain);
    struct Case {
        const char *what;
        DWORD attrib;
        float value;
    };
    const Case cases[] = {{"untouched", 0, 0.0f},
                          {"tempo 0", BASS_ATTRIB_TEMPO, 0.0f},
                          {"pitch 0", BASS_ATTRIB_TEMPO_PITCH, 0.0f},
                          {"the source's rate", BASS_ATTRIB_TEMPO_FREQ, 44100.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HSTREAM tempo = BASS_FX_TempoCreate(OpenDecode(path), BASS_FX_FREESOURCE | BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        ASSERT_NE(tempo, 0u);
        // A stretch heard for a moment, then neutral again from a seek.
        ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, 30.0f));
        float scratch[4096];
        ASSERT_NE(BASS_ChannelGetData(tempo, scratch, sizeof scratch), static_cast<DWORD>(-1));
        ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, 0.0f));
        if (c.attrib) {
            ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, c.attrib, c.value));
        }
        ASSERT_TRUE(BASS_ChannelSetPosition(tempo, 0, BASS_POS_BYTE));
        EXPECT_EQ(DecodeAll(tempo), expected);
        BASS_StreamFree(tempo);
    }
}

TEST(BassMusic, ModuleLoadsWithLengthTextsAndSound) {
    Session session(0);
    QTemporaryDir dir;
    std::string path = WriteModule(dir, "song.mod", "Velmora Test Song");
    HMUSIC m = BASS_MusicLoad(FALSE, path.c_str(), 0, 0, BASS_MUSIC_DECODE | BASS_SAMPLE_FLOAT | BASS_MUSIC_PRESCAN | BASS_MUSIC_RAMP, 0);
    ASSERT_NE(m, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(m, &info));
    EXPECT_EQ(info.ctype, static_cast<DWORD>(BASS_CTYPE_MUSIC_MOD));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(m, BASS_ChannelGetLength(m, BASS_POS_BYTE)), 1.92, 0.03);
    EXPECT_STREQ(BASS_ChannelGetTags(m, BASS_TAG_MUSIC_NAME), "Velmora Test Song");
    EXPECT_STREQ(BASS_ChannelGetTags(m, BASS_TAG_MUSIC_SAMPLE), "Square");
    EXPECT_EQ(BASS_ChannelGetTags(m, BASS_TAG_MUSIC_SAMPLE + 40), nullptr);
    ASSERT_TRUE(BASS_ChannelSetAttribute(m, BASS_ATTRIB_MUSIC_PANSEP, 50.0f));
    float sep = 0;
    ASSERT_TRUE(BASS_ChannelGetAttribute(m, BASS_ATTRIB_MUSIC_PANSEP, &sep));
    EXPECT_EQ(sep, 50.0f);
    std::vector<float> all = DecodeAll(m);
    EXPECT_NEAR(all.size() / 2 / 44100.0, 1.92, 0.03);
    EXPECT_GT(PeakOf(all, 2, 0) + PeakOf(all, 2, 1), 0.05f);
    EXPECT_FALSE(BASS_StreamFree(m));  // a module is freed as music
    EXPECT_TRUE(BASS_MusicFree(m));

    // Through a tempo stream the module's own attributes still reach it.
    HMUSIC source = BASS_MusicLoad(FALSE, path.c_str(), 0, 0, BASS_MUSIC_DECODE | BASS_SAMPLE_FLOAT, 0);
    HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
    ASSERT_NE(tempo, 0u);
    EXPECT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_MUSIC_PANSEP, 20.0f));
    ASSERT_TRUE(BASS_ChannelGetAttribute(source, BASS_ATTRIB_MUSIC_PANSEP, &sep));
    EXPECT_EQ(sep, 20.0f);
    EXPECT_TRUE(BASS_StreamFree(tempo));

    std::string notModule = MakeSine(dir, "x.wav", 440, 0.2);
    EXPECT_EQ(BASS_MusicLoad(FALSE, notModule.c_str(), 0, 0, BASS_MUSIC_DECODE, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
}

namespace {
DWORD RampProc(HSTREAM, void *buffer, DWORD length, void *user) {
    auto *produced = static_cast<int *>(user);
    auto *f = static_cast<float *>(buffer);
    DWORD n = length / sizeof(float);
    DWORD i = 0;
    for (; i < n && *produced < 1000; ++i) f[i] = static_cast<float>((*produced)++) / 1000.0f;
    return i * sizeof(float) | (*produced >= 1000 ? BASS_STREAMPROC_END : 0);
}
}  // namespace

TEST(BassUserStream, CallbackSamplesComeOutAndDummyStreamsWork) {
    Session session(0);
    int produced = 0;
    HSTREAM h = BASS_StreamCreate(44100, 1, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, RampProc, &produced);
    ASSERT_NE(h, 0u);
    std::vector<float> all = DecodeAll(h);
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_FLOAT_EQ(all[500], 0.5f);
    HSTREAM dummy = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_UNICODE, STREAMPROC_DUMMY, nullptr);
    ASSERT_NE(dummy, 0u);
    EXPECT_TRUE(BASS_StreamFree(dummy));
}

TEST(BassTags, TagsReadReturnsUtf8TextsAndEmptyWhenAbsent) {
    Session session(0);
    QTemporaryDir dir;
    std::string tagged = MakeSine(dir, "tagged.mp3", 440, 0.3,
                                  {"-c:a", "libmp3lame", "-metadata", "title=Größe – Ärger", "-metadata", "artist=Zoë",
                                   "-metadata", "album=Ünïcødé", "-metadata", "genre=Test", "-metadata", "date=2024",
                                   "-metadata", "track=7", "-metadata", "composer=Comp", "-metadata", "album_artist=AA",
                                   "-metadata", "disc=2"});
    std::string bare = MakeSine(dir, "bare.wav", 440, 0.3, {"-map_metadata", "-1", "-fflags", "+bitexact"});
    HSTREAM h = OpenDecode(tagged);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(TAGS_SetUTF8(TRUE));
    EXPECT_STREQ(TAGS_Read(h, "%TITL"), "Größe – Ärger");
    EXPECT_STREQ(TAGS_Read(h, "%ARTI|%ALBM|%GNRE|%YEAR|%TRCK|%COMP|%AART|%DISC"), "Zoë|Ünïcødé|Test|2024|7|Comp|AA|2");
    EXPECT_STREQ(TAGS_Read(h, "%CMNT%COPY%SUBT"), "");
    HSTREAM b = OpenDecode(bare);
    ASSERT_NE(b, 0u);
    EXPECT_STREQ(TAGS_Read(b, "%TITL"), "");
    EXPECT_STREQ(TAGS_Read(b, "[%ARTI]"), "[]");
    EXPECT_STREQ(TAGS_Read(0, "%TITL"), "");

    // Vorbis comments also come as the channel's Ogg tag list.
    std::string ogg = MakeSine(dir, "tagged.ogg", 440, 0.3, {"-c:a", "libvorbis", "-metadata", "title=Ogg Title"});
    HSTREAM o = OpenDecode(ogg);
    ASSERT_NE(o, 0u);
    bool found = false;
    for (const char *p = BASS_ChannelGetTags(o, BASS_TAG_OGG); p && *p; p += strlen(p) + 1)
        found = found || strcasecmp(p, "title=Ogg Title") == 0;
    EXPECT_TRUE(found);
    EXPECT_STREQ(TAGS_Read(o, "%TITL"), "Ogg Title");
}

namespace {

QByteArray SyncSafe(uint32_t n) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = char((n >> (7 * (3 - i))) & 0x7f);
    return out;
}

QByteArray Id3Frame(const char *id, const QByteArray &data) { return id + SyncSafe(uint32_t(data.size())) + QByteArray(2, '\0') + data; }

// Bytes this process has read from files so far: the work a tag read or an
// open does, counted rather than timed.
uint64_t BytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toULongLong();
    return 0;
}

}  // namespace

// A file whose ID3v2 tag holds a frame of 100 MB between its title and its
// artist: the stream opens and its tags read at once (the big frame skipped
// unread, as the bytes read show), with the texts on both sides of it.
TEST(BassTags, AHugeTagFrameIsSkippedAndTheTextsAroundItRead) {
    Session session(0);
    QTemporaryDir dir;
    const std::string tone = MakeSine(dir, "tone.mp3", 440, 0.5, {"-c:a", "libmp3lame", "-map_metadata", "-1"});
    ASSERT_FALSE(tone.empty());
    const QByteArray picture = QByteArray("\x00image/png\x00\x03\x00", 14) + QByteArray(100 << 20, '\0');
    const QByteArray frames = Id3Frame("TIT2", QByteArray("\x03") + "Big Title" + '\0') + Id3Frame("APIC", picture) +
                              Id3Frame("TPE1", QByteArray("\x03") + "Big Artist" + '\0');
    const QString big = dir.filePath("big.mp3");
    testutil::WriteFile(big, QByteArray("ID3\x04\x00\x00", 6) + SyncSafe(uint32_t(frames.size())) + frames +
                                 testutil::ReadFile(QString::fromStdString(tone)));
    ASSERT_TRUE(TAGS_SetUTF8(TRUE));
    const uint64_t before = BytesReadSoFar();
    HSTREAM h = OpenDecode(big.toStdString());
    ASSERT_NE(h, 0u);
    std::string fields;
    for (const char *format : {"%TITL", "%ARTI", "%ALBM", "%GNRE", "%YEAR", "%CMNT", "%TRCK", "%COMP", "%COPY",
                               "%SUBT", "%AART", "%DISC"})
        fields += std::string(TAGS_Read(h, format)) + "|";
    EXPECT_EQ(fields, "Big Title|Big Artist|||||||||||");
    EXPECT_LT(BytesReadSoFar() - before, uint64_t(4) << 20);
    EXPECT_GT(DecodeAll(h, 5.0).size(), 0u);
    BASS_StreamFree(h);
}

namespace {

}  // namespace

extern "C" {
struct AVDictionary;
// FFmpeg's own function stood in for (this program exports it, so the
// libraries FFmpeg loads call it): each call looks through the dictionary it
// adds to, and the keys it held are counted as the work of the call; the
// bytes of the texts it takes in are counted too.
std::atomic<uint64_t> g_keysLookedThrough{0};
std::atomic<uint64_t> g_dictionaryBytes{0};
int av_dict_set(AVDictionary **pm, const char *key, const char *value, int flags) {
    using SetFn = int (*)(AVDictionary **, const char *, const char *, int);
    using CountFn = int (*)(const AVDictionary *);
    static void *avutil = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_NOLOAD);
    static auto set = reinterpret_cast<SetFn>(avutil ? dlsym(avutil, "av_dict_set") : nullptr);
    static auto count = reinterpret_cast<CountFn>(avutil ? dlsym(avutil, "av_dict_count") : nullptr);
    if (!set || !count) return -1;
    if (pm && *pm) g_keysLookedThrough += uint64_t(count(*pm));
    g_dictionaryBytes += (key ? strlen(key) : 0) + (value ? strlen(value) : 0);
    return set(pm, key, value, flags);
}
}

// The program's own operator new, which counts the bytes it hands out while
// a count runs: the most heap a stretch of work took at once (TagLib's
// records come from it). Sanitizer builds keep their allocator's own and
// count none.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BASS_TESTS_COUNT_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BASS_TESTS_COUNT_NEW 0
#endif
#endif
#ifndef BASS_TESTS_COUNT_NEW
#define BASS_TESTS_COUNT_NEW 1
#endif

namespace {
std::atomic<bool> g_countingNew{false};
std::atomic<int64_t> g_newLive{0}, g_newPeak{0};
}  // namespace

#if BASS_TESTS_COUNT_NEW
void *operator new(size_t size) {
    void *p = malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (g_countingNew.load(std::memory_order_relaxed)) {
        const int64_t live = g_newLive += int64_t(malloc_usable_size(p));
        int64_t peak = g_newPeak.load();
        while (live > peak && !g_newPeak.compare_exchange_weak(peak, live)) {
        }
    }
    return p;
}
void operator delete(void *p) noexcept {
    if (p && g_countingNew.load(std::memory_order_relaxed)) g_newLive -= int64_t(malloc_usable_size(p));
    free(p);
}
void operator delete(void *p, size_t) noexcept { operator delete(p); }
#endif

namespace {

// The most heap work took at once beyond what was in use before it.
template <class Work>
uint64_t PeakHeapOf(Work &&work) {
    g_newLive = 0;
    g_newPeak = 0;
    g_countingNew = true;
    work();
    g_countingNew = false;
    return uint64_t(g_newPeak.load());
}

QByteArray LittleEndian32(uint32_t n) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = char((n >> (8 * i)) & 0xff);
    return out;
}
QByteArray BigEndian(uint32_t n, int bytes) {
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i) out[i] = char((n >> (8 * (bytes - 1 - i))) & 0xff);
    return out;
}

// A Vorbis comment: vendor, count, "key=value" texts.
QByteArray VorbisComment(const QList<QByteArray> &comments) {
    QByteArray out = LittleEndian32(4) + "test" + LittleEndian32(uint32_t(comments.size()));
    for (const QByteArray &c : comments) out += LittleEndian32(uint32_t(c.size())) + c;
    return out;
}

// A FLAC picture block's body holding data as a front cover.
QByteArray FlacPicture(const QByteArray &data) {
    return BigEndian(3, 4) + BigEndian(9, 4) + "image/png" + BigEndian(0, 4) + BigEndian(1, 4) + BigEndian(1, 4) +
           BigEndian(24, 4) + BigEndian(0, 4) + BigEndian(uint32_t(data.size()), 4) + data;
}

// The FLAC file flac rebuilt with its stream info and the given metadata
// blocks (type, body) before its audio.
QByteArray FlacWithBlocks(const QByteArray &flac, const QList<QPair<int, QByteArray>> &blocks) {
    qsizetype at = 4;
    QByteArray info;
    for (;;) {
        const bool last = (uchar(flac[at]) & 0x80) != 0;
        const int length = (uchar(flac[at + 1]) << 16) | (uchar(flac[at + 2]) << 8) | uchar(flac[at + 3]);
        if ((uchar(flac[at]) & 0x7f) == 0) info = flac.mid(at + 4, length);
        at += 4 + length;
        if (last) break;
    }
    QByteArray out = "fLaC" + QByteArray(1, '\0') + BigEndian(uint32_t(info.size()), 3) + info;
    for (int i = 0; i < blocks.size(); ++i) {
        const char head = char(blocks[i].first | (i + 1 == blocks.size() ? 0x80 : 0));
        out += head + BigEndian(uint32_t(blocks[i].second.size()), 3) + blocks[i].second;
    }
    return out + flac.mid(at);
}

}  // namespace

// What a tag read and an open take from a file's metadata is bounded for
// every container: an ID3v2.2 tag's big pictures, FLAC and MP4 pictures
// beyond a few MB and a FLAC title of 15 MB are never read whole (the bytes read are
// counted), comments, items and frames past the first thousand are not taken
// in (FFmpeg's handling of many costs time growing with the square of their
// number: the keys it looks through are counted), and a text of many MB
// comes out cut.
TEST(BassTags, TagsOfEveryContainerAreBounded) {
    Session session(0);
    HPLUGIN plugin = BASS_PluginLoad("bass_ffmpeg.so", 0);
    ASSERT_NE(plugin, 0u);
    QTemporaryDir dir;
    const std::string mp3 = MakeSine(dir, "tone.mp3", 440, 0.5, {"-c:a", "libmp3lame", "-map_metadata", "-1"});
    const std::string flacTone = MakeSine(dir, "tone.flac", 440, 0.5, {"-map_metadata", "-1"});
    ASSERT_FALSE(mp3.empty());
    ASSERT_FALSE(flacTone.empty());
    const QByteArray flac = testutil::ReadFile(QString::fromStdString(flacTone));

    // ID3v2.2: three-letter ids, three-byte sizes, 24 MB of pictures between the texts.
    const auto frame22 = [](const char *id, const QByteArray &data) { return id + BigEndian(uint32_t(data.size()), 3) + data; };
    const QByteArray picture22 = frame22("PIC", QByteArray("\x00PNG\x03\x00", 6) + QByteArray(12 << 20, '\0'));
    const QByteArray frames22 = frame22("TT2", QByteArray("\x00", 1) + "Old Title") + picture22 + picture22 +
                                frame22("TP1", QByteArray("\x00", 1) + "Old Artist");
    testutil::WriteFile(dir.filePath("v22.mp3"), QByteArray("ID3\x02\x00\x00", 6) + SyncSafe(uint32_t(frames22.size())) +
                                                     frames22 + testutil::ReadFile(QString::fromStdString(mp3)));
    const QByteArray title = VorbisComment({"TITLE=Pictured", "ARTIST=Painter"});
    QList<QPair<int, QByteArray>> pictured = {{4, title}};
    for (int i = 0; i < 3; ++i) pictured.append({6, FlacPicture(QByteArray(6 << 20, char('a' + i)))});
    testutil::WriteFile(dir.filePath("pictures.flac"), FlacWithBlocks(flac, pictured));
    QList<QByteArray> many = {"TITLE=First"};
    for (int i = 0; i < 20000; ++i) many.append("A=b");
    many.append("ARTIST=Beyond the bound");
    testutil::WriteFile(dir.filePath("comments.flac"), FlacWithBlocks(flac, {{4, VorbisComment(many)}}));
    // Ogg Vorbis and Opus: the comment packet's count, in a page whose checksum is made again.
    QByteArray meta = ";FFMETADATA1\ntitle=First\n";
    for (int i = 0; i < 1500; ++i) meta += "k" + QByteArray::number(i) + "=v\n";
    testutil::WriteFile(dir.filePath("meta.txt"), meta + "artist=Beyond the bound\n");
    for (const char *codec : {"libvorbis", "libopus"})
        ASSERT_FALSE(MakeSine(dir, codec == std::string("libvorbis") ? "comments.ogg" : "comments.opus", 440, 0.5,
                              {"-i", dir.filePath("meta.txt"), "-map_metadata", "1", "-c:a", codec})
                         .empty());
    // MP4: two covers of 2.7 MB of noise (it does not pack) in one cover item.
    const QString noise = dir.filePath("noise.png");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=1400x1400,geq=random(1)*255:128:128", "-frames:v", "1", noise}));
    ASSERT_FALSE(MakeSine(dir, "covers.m4a", 440, 0.5,
                          {"-i", noise, "-i", noise, "-map", "0", "-map", "1", "-map", "2", "-c:a", "aac", "-c:v", "copy",
                           "-disposition:v", "attached_pic", "-metadata", "title=Covered", "-metadata", "artist=Painter"})
                     .empty());
    testutil::WriteFile(dir.filePath("title.flac"),
                        FlacWithBlocks(flac, {{4, VorbisComment({"TITLE=" + QByteArray(15 << 20, 'T'), "ARTIST=Long"})}}));
    // Many keys, each of its own name (FFmpeg looks through those before it
    // adds one): MP4 freeform items at the end of the item list (moov comes
    // last as ffmpeg writes it), APEv2 items, ID3v2 frames before a FLAC
    // stream and in a WAV file's "id3 " chunk.
    ASSERT_FALSE(MakeSine(dir, "keys.m4a", 440, 0.5, {"-c:a", "aac", "-metadata", "title=Keyed"}).empty());
    QByteArray m4a = testutil::ReadFile(dir.filePath("keys.m4a")), items;
    for (int i = 0; i < 5000; ++i) {
        const QByteArray name = "key" + QByteArray::number(i);
        items += BigEndian(uint32_t(8 + 28 + 12 + name.size() + 17), 4) + "----" + BigEndian(28, 4) + "mean" +
                 BigEndian(0, 4) + "com.apple.iTunes" + BigEndian(uint32_t(12 + name.size()), 4) + "name" +
                 BigEndian(0, 4) + name + BigEndian(17, 4) + "data" + BigEndian(1, 4) + BigEndian(0, 4) + "v";
    }
    m4a = Mp4WithItems(m4a, items);
    ASSERT_FALSE(m4a.isEmpty());
    testutil::WriteFile(dir.filePath("keys.m4a"), m4a);
    ASSERT_FALSE(MakeSine(dir, "keys.wv", 440, 0.5, {"-map_metadata", "-1"}).empty());
    QByteArray ape;
    for (int i = 0; i < 5000; ++i)
        ape += LittleEndian32(1) + LittleEndian32(0) + "Key" + QByteArray::number(i) + '\0' + "v";
    ape = LittleEndian32(9) + LittleEndian32(0) + "Title" + '\0' + "Ape Title" + ape + LittleEndian32(6) +
          LittleEndian32(0) + "Artist" + '\0' + "Beyond";
    testutil::WriteFile(dir.filePath("keys.wv"), testutil::ReadFile(dir.filePath("keys.wv")) + ape + "APETAGEX" +
                                                     LittleEndian32(2000) + LittleEndian32(uint32_t(ape.size() + 32)) +
                                                     LittleEndian32(5002) + LittleEndian32(0) + QByteArray(8, '\0'));
    QByteArray id3 = Id3Frame("TIT2", QByteArray("\x03") + "Id3 Title");
    for (int i = 0; i < 5000; ++i) id3 += Id3Frame("TXXX", "\x03key" + QByteArray::number(i) + '\0' + "v");
    id3 = QByteArray("ID3\x04\x00\x00", 6) + SyncSafe(uint32_t(id3.size())) + id3;
    testutil::WriteFile(dir.filePath("keys.flac"), id3 + flac);
    ASSERT_FALSE(MakeSine(dir, "keys.wav", 440, 0.5, {"-map_metadata", "-1", "-c:a", "pcm_alaw"}).empty());
    QByteArray wav = testutil::ReadFile(dir.filePath("keys.wav")) + "id3 " + LittleEndian32(uint32_t(id3.size())) +
                     id3 + QByteArray(id3.size() % 2, '\0');
    wav.replace(4, 4, LittleEndian32(uint32_t(wav.size() - 8)));
    testutil::WriteFile(dir.filePath("keys.wav"), wav);

    const struct {
        const char *file;
        const char *fields;  // title|artist
    } cases[] = {
        {"v22.mp3", "Old Title|Old Artist"},
        {"pictures.flac", "Pictured|Painter"},
        {"comments.flac", "First|"},
        {"comments.ogg", "First|"},
        {"comments.opus", "First|"},
        {"covers.m4a", "Covered|Painter"},
        {"title.flac", nullptr},
        {"keys.m4a", "Keyed|"},
        {"keys.wv", "Ape Title|"},
        {"keys.flac", "|"},  // its ID3v2 tag is not a FLAC file's tags
        {"keys.wav", "Id3 Title|"},
    };
    ASSERT_TRUE(TAGS_SetUTF8(TRUE));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const uint64_t before = BytesReadSoFar();
        g_keysLookedThrough = 0;
        HSTREAM h = BASS_StreamCreateFile(FALSE, dir.filePath(c.file).toUtf8().constData(), 0, 0,
                                          BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
        const std::string fields = TAGS_Read(h, "%TITL|%ARTI");
        // The pictures and the long title are never read whole.
        EXPECT_LT(BytesReadSoFar() - before, uint64_t(4) << 20);
        // FFmpeg took in at most about a thousand keys (5,000 would be
        // 12.5 million looks).
        EXPECT_LT(g_keysLookedThrough.load(), 2000000u);
        if (c.fields) {
            EXPECT_EQ(fields, c.fields);
        } else {
            EXPECT_LE(fields.size(), 1024u + 5);
            EXPECT_EQ(fields.substr(0, 4), "TTTT");
            EXPECT_EQ(fields.substr(fields.size() - 5), "|Long");
        }
        for (const DWORD list : {BASS_TAG_OGG, BASS_TAG_APE, BASS_TAG_MP4})
            for (const char *p = BASS_ChannelGetTags(h, list); p && *p; p += strlen(p) + 1) {
                EXPECT_LE(strlen(p), 1024u);
                EXPECT_NE(strncasecmp(p, "ARTIST=Beyond", 13), 0);
            }
        EXPECT_GT(DecodeAll(h, 5.0).size(), 0u);
        BASS_StreamFree(h);
    }
    BASS_PluginFree(plugin);
}

namespace {

// A file of parts: bytes, or a hole of zeros (sparse: a 100 MB part costs
// no disk and no time to make).
struct FilePart {
    QByteArray bytes;
    qint64 hole = 0;
};
qint64 SizeOf(const QList<FilePart> &parts) {
    qint64 n = 0;
    for (const FilePart &p : parts) n += p.bytes.size() + p.hole;
    return n;
}
bool WriteParts(const QString &path, const QList<FilePart> &parts) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const FilePart &p : parts) {
        if (p.hole > 0 && !f.resize(f.pos() + p.hole)) return false;
        if (p.hole > 0 && !f.seek(f.size())) return false;
        if (f.write(p.bytes) != p.bytes.size()) return false;
    }
    return true;
}
QList<FilePart> Bytes(const QByteArray &b) { return {FilePart{b, 0}}; }
QList<FilePart> Hole(qint64 n) { return {FilePart{{}, n}}; }

// An ID3v2.4 tag: its title, a frame of bigFrame bytes (zeros), its artist.
QList<FilePart> Id3TagAround(qint64 bigFrame, const QByteArray &title, const QByteArray &artist) {
    const QByteArray before = Id3Frame("TIT2", "\x03" + title) + "PRIV" + SyncSafe(uint32_t(bigFrame)) + QByteArray(2, '\0');
    const QByteArray after = Id3Frame("TPE1", "\x03" + artist);
    const qint64 size = before.size() + bigFrame + after.size();
    return Bytes(QByteArray("ID3\x04\x00\x00", 6) + SyncSafe(uint32_t(size)) + before) + Hole(bigFrame) + Bytes(after);
}

// The RIFF (little-endian sizes) or FORM (big-endian) file riff with chunks
// put after its first chunk ("fmt ", "COMM"), the sizes made right; a chunk
// of no type is put in as its bytes stand (chunks of their own).
QList<FilePart> WithChunks(const QByteArray &riff, const QList<QPair<QByteArray, QList<FilePart>>> &chunks) {
    const bool big = riff.startsWith("FORM");
    const auto size32 = [&](qint64 n) { return big ? BigEndian(uint32_t(n), 4) : LittleEndian32(uint32_t(n)); };
    const qint64 firstEnd = 20 + (big ? qFromBigEndian<quint32>(riff.constData() + 16)
                                      : qFromLittleEndian<quint32>(riff.constData() + 16));
    QList<FilePart> out = Bytes(riff.left(firstEnd));
    for (const auto &[type, body] : chunks) {
        if (type.isEmpty()) {
            out += body;
            continue;
        }
        out += Bytes(type + size32(SizeOf(body)));
        out += body;
        if (SizeOf(body) % 2) out += Bytes(QByteArray(1, '\0'));
    }
    out += Bytes(riff.mid(firstEnd));
    out[0].bytes.replace(4, 4, size32(SizeOf(out) - 8));
    return out;
}

// An APEv2 tag (header and footer): a title, one binary item of bigItem
// bytes (zeros), an artist.
QList<FilePart> ApeTagAround(qint64 bigItem, const QByteArray &title, const QByteArray &artist) {
    const QByteArray before = LittleEndian32(uint32_t(title.size())) + LittleEndian32(0) + "Title" + '\0' + title +
                              LittleEndian32(uint32_t(bigItem)) + LittleEndian32(2) + "Cover Art (Front)" + '\0';
    const QByteArray after = LittleEndian32(uint32_t(artist.size())) + LittleEndian32(0) + "Artist" + '\0' + artist;
    const uint32_t size = uint32_t(before.size() + bigItem + after.size() + 32);
    const auto head = [&](uint32_t flags) {
        return "APETAGEX" + LittleEndian32(2000) + LittleEndian32(size) + LittleEndian32(3) + LittleEndian32(flags) +
               QByteArray(8, '\0');
    };
    return Bytes(head(0xA0000000u) + before) + Hole(bigItem) + Bytes(after + head(0x80000000u));
}

// The ASF file wma with its extended content description replaced by one of
// count texts, and a metadata library object of one value of bigValue bytes
// (zeros) in its header extension.
QList<FilePart> AsfWith(const QByteArray &wma, int count, qint64 bigValue) {
    const auto le64 = [](quint64 n) { return LittleEndian32(uint32_t(n)) + LittleEndian32(uint32_t(n >> 32)); };
    const auto le16 = [](int n) { return QByteArray(1, char(n & 0xff)) + char((n >> 8) & 0xff); };
    const auto utf16 = [](const QString &s) {
        return QByteArray(reinterpret_cast<const char *>(s.utf16()), (s.size() + 1) * 2);
    };
    const QByteArray extendedContent = QByteArray::fromHex("40A4D0D207E3D21197F000A0C95EA850");
    const QByteArray headerExtension = QByteArray::fromHex("B503BF5F2EA9CF118EE300C00C205365");
    const QByteArray library = QByteArray::fromHex("941C23449894D149A1411D134E457054");
    QByteArray content = le16(count + 1);
    const auto text = [&](const QString &name, const QString &value) {
        return le16(int(utf16(name).size())) + utf16(name) + le16(0) + le16(int(utf16(value).size())) + utf16(value);
    };
    content += text("WM/AlbumTitle", "Asf Album");
    for (int i = 0; i < count; ++i) content += text("key" + QString::number(i), "v");
    content = extendedContent + le64(24 + content.size()) + content;
    const QByteArray name = utf16("WM/Picture");
    const QByteArray libraryHead = library + le64(24 + 2 + 12 + name.size() + bigValue) + le16(1) + le16(0) + le16(0) +
                                   le16(int(name.size())) + le16(1) + LittleEndian32(uint32_t(bigValue)) + name;
    QList<FilePart> objects;
    const quint64 headerEnd = qFromLittleEndian<quint64>(wma.constData() + 16);
    for (qsizetype at = 30; at + 24 <= qsizetype(headerEnd);) {
        const qsizetype size = qsizetype(qFromLittleEndian<quint64>(wma.constData() + at + 16));
        const QByteArray guid = wma.mid(at, 16);
        if (guid == headerExtension && bigValue > 0) {
            const quint32 data = qFromLittleEndian<quint32>(wma.constData() + at + 42);
            objects += Bytes(guid + le64(size + libraryHead.size() + bigValue) + wma.mid(at + 24, 18) +
                             LittleEndian32(uint32_t(data + libraryHead.size() + bigValue)) +
                             wma.mid(at + 46, size - 46) + libraryHead);
            objects += Hole(bigValue);
        } else if (guid != extendedContent) {
            objects += Bytes(wma.mid(at, size));
        }
        at += size;
    }
    objects += Bytes(content);
    const int objectCount = int(qFromLittleEndian<quint32>(wma.constData() + 24));
    QList<FilePart> out = Bytes(wma.left(16) + le64(30 + SizeOf(objects)) + LittleEndian32(uint32_t(objectCount)) +
                                wma.mid(28, 2));
    if (wma.indexOf(extendedContent) < 0 || wma.indexOf(extendedContent) > qsizetype(headerEnd))
        out[0].bytes.replace(24, 4, LittleEndian32(uint32_t(objectCount + 1)));
    return out + objects + Bytes(wma.mid(qsizetype(headerEnd)));
}

}  // namespace

// A tag read takes in a bounded count of bytes whatever the container and
// wherever the outsized part lies (a chunk, an item or an object of 100 MB
// past the front of the file, which a tag reader would read whole as its
// header says), keeps the texts before the part, and leaves FFmpeg at most
// about a thousand keys to take in; the stream still decodes. A 64-bit atom
// size that wraps fails the atom, not the program.
TEST(BassTags, EveryContainerBoundsTheBytesATagReadTakesIn) {
    Session session(0);
    HPLUGIN plugin = BASS_PluginLoad("bass_ffmpeg.so", 0);
    ASSERT_NE(plugin, 0u);
    QTemporaryDir dir;
    const auto tone = [&](const char *name, const QStringList &codec) {
        const std::string path = MakeSine(dir, name, 440, 0.5, QStringList{"-map_metadata", "-1"} + codec);
        return path.empty() ? QByteArray() : testutil::ReadFile(QString::fromStdString(path));
    };
    const QByteArray wav = tone("tone.wav", {}), aiff = tone("tone.aiff", {}), wv = tone("tone.wv", {"-c:a", "wavpack"});
    const QByteArray mp3 = tone("tone.mp3", {"-c:a", "libmp3lame"}), wma = tone("tone.wma", {"-c:a", "wmav2"});
    const QByteArray m4a = tone("tone.m4a", {"-c:a", "aac", "-metadata", "title=Mp4 Title"});
    for (const QByteArray *made : {&wav, &aiff, &wv, &mp3, &wma, &m4a}) ASSERT_FALSE(made->isEmpty());
    constexpr qint64 kBig = 100 << 20;
    const QList<FilePart> id3 = Id3TagAround(kBig, "Chunk Title", "Chunk Artist");
    QByteArray keys;
    for (int i = 0; i < 5000; ++i) keys += Mp4TextItem("\xa9too", "v");
    // An Ogg comment packet of 17 MB (a picture kept as a comment) with an
    // artist after it: read through its pages, the big comment skipped.
    testutil::WriteFile(dir.filePath("meta.txt"), ";FFMETADATA1\ntitle=Ogg Title\ncoverart=" +
                                                      QByteArray(17 << 20, 'A') + "\nartist=Ogg Artist\n");
    const std::string oggPath =
        MakeSine(dir, "comment.ogg", 440, 0.5, {"-i", dir.filePath("meta.txt"), "-map_metadata", "1", "-c:a", "libvorbis"});
    ASSERT_FALSE(oggPath.empty());
    const QByteArray ogg = testutil::ReadFile(QString::fromStdString(oggPath));

    // Many small structures, each of which a tag reader would keep a record
    // of: chunks, INFO items, atoms at the top and in an item, metadata
    // blocks, header objects, about 12 MB of them.
    const auto repeated = [](const QByteArray &one, int count) {
        QByteArray out;
        out.reserve(one.size() * count);
        for (int i = 0; i < count; ++i) out += one;
        return out;
    };
    const QByteArray smallChunks = repeated("junk" + LittleEndian32(4) + QByteArray(4, '\0'), 1000000);
    const QByteArray smallChunksBig = repeated("APPL" + BigEndian(4, 4) + QByteArray(4, '\0'), 1000000);
    QByteArray items = "INFO";
    for (int i = 0; i < 1000000; ++i) {
        QByteArray key(4, 'A');
        for (int k = 0, n = i; k < 4; ++k, n /= 26) key[k] = char('A' + n % 26);
        items += key + LittleEndian32(2) + "v" + '\0';
    }
    // Under 1 MB: FFmpeg (which reads this WAV file) is shown it, each item
    // a key of its own.
    const QByteArray fewerItems = items.left(4 + 100000 * 10);
    const QByteArray flac = tone("tone.flac", {"-c:a", "flac"}), alaw = tone("alaw.wav", {"-c:a", "pcm_alaw"});
    ASSERT_FALSE(flac.isEmpty());
    ASSERT_FALSE(alaw.isEmpty());
    QList<QPair<int, QByteArray>> blocks;
    for (int i = 0; i < 1000000; ++i) blocks.append({2, "benc"});
    const QByteArray id3Front = QByteArray("ID3\x04\x00\x00", 6) + SyncSafe(20) + Id3Frame("TIT2", "\x03" "Id3 Title");
    const QByteArray values = repeated(BigEndian(16, 4) + "data" + BigEndian(1, 4) + BigEndian(0, 4), 200000);
    const QByteArray manyValues = BigEndian(uint32_t(8 + values.size()), 4) + "\xa9" "ART" + values;
    const QByteArray objects = repeated(QByteArray(15, '\0') + '\1' + LittleEndian32(24) + LittleEndian32(0), 500000);
    const QByteArray wmaObjects = wma.left(16) + LittleEndian32(uint32_t(qFromLittleEndian<quint32>(wma.constData() + 16) + objects.size())) +
                                  wma.mid(20, 4) +
                                  LittleEndian32(qFromLittleEndian<quint32>(wma.constData() + 24) + 500000) +
                                  wma.mid(28, 2) + objects + wma.mid(30);

    const struct {
        const char *file;
        QList<FilePart> parts;
        const char *fields;  // title|artist; nullptr: whatever was read, bounded
    } cases[] = {
        {"chunks.wav", WithChunks(wav, {{"", Bytes(smallChunks)}, {"id3 ", Id3TagAround(16, "After Chunks", "A")}}),
         "After Chunks|A"},
        {"chunks.aiff", WithChunks(aiff, {{"", Bytes(smallChunksBig)}, {"ID3 ", Id3TagAround(16, "After Chunks", "A")}}),
         "After Chunks|A"},
        {"infoitems.wav", WithChunks(wav, {{"LIST", Bytes(items)}}), "|"},
        {"infoitems-alaw.wav", WithChunks(alaw, {{"LIST", Bytes(fewerItems)}}), "|"},
        {"atoms.m4a", Bytes(m4a + repeated(BigEndian(8, 4) + "free", 1500000)), "Mp4 Title|"},
        {"values.m4a", Bytes(Mp4WithItems(m4a, manyValues)), nullptr},
        {"blocks.flac", Bytes(id3Front + FlacWithBlocks(flac, blocks)), nullptr},
        {"objects.wma", Bytes(wmaObjects), "|"},
        {"id3chunk.wav", WithChunks(wav, {{"id3 ", id3}}), "Chunk Title|"},
        {"id3chunk.aiff", WithChunks(aiff, {{"ID3 ", id3}}), "Chunk Title|"},
        {"bigchunk.wav", WithChunks(wav, {{"junk", Hole(kBig)}, {"id3 ", Id3TagAround(16, "After Junk", "A")}}),
         "After Junk|A"},
        {"apeitem.wv", Bytes(wv) + ApeTagAround(kBig, "Ape Title", "Ape Artist"), nullptr},
        {"apeitem.mp3", Bytes(mp3) + ApeTagAround(kBig, "Ape Title", "Ape Artist"), nullptr},
        {"longtitle.m4a", Bytes(Mp4WithItems(m4a, Mp4TextItem("\xa9" "ART", QByteArray(16 << 20, 'T')))), "Mp4 Title|"},
        {"manyitems.m4a", Bytes(Mp4WithItems(m4a, keys)), "Mp4 Title|"},
        {"wrapped.m4a",
         Bytes(Mp4WithItems(m4a, Mp4TextItem("covr", QByteArray(5 << 20, '\0')) + Mp4WrappingItem())),
         nullptr},
        {"comment.ogg", Bytes(ogg), "Ogg Title|Ogg Artist"},
        {"keys.wma", AsfWith(wma, 5000, 0), "|"},
        {"picture.wma", AsfWith(wma, 0, kBig), nullptr},
    };
    ASSERT_TRUE(TAGS_SetUTF8(TRUE));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(WriteParts(path, c.parts));
        const uint64_t before = BytesReadSoFar();
        g_keysLookedThrough = 0;
        HSTREAM h = BASS_StreamCreateFile(FALSE, path.toUtf8().constData(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
        const char *read = nullptr;
        const uint64_t heap = PeakHeapOf([&] { read = TAGS_Read(h, "%TITL|%ARTI"); });
        ASSERT_NE(read, nullptr);
        const std::string fields = read;
        // Far below the part of 100 MB, and within the bound a tag read keeps.
        EXPECT_LT(BytesReadSoFar() - before, uint64_t(48) << 20);
        // Nor a record for each of a million small structures.
        EXPECT_LT(heap, uint64_t(24) << 20);
        EXPECT_LT(g_keysLookedThrough.load(), 2000000u);
        if (c.fields) EXPECT_EQ(fields, c.fields);
        EXPECT_LE(fields.size(), 2 * 1024u + 1);
        EXPECT_GT(DecodeAll(h, 5.0).size(), 0u);
        BASS_StreamFree(h);
    }
    BASS_PluginFree(plugin);
}

namespace {

// Heap bytes in use now, every arena and mapped block counted.
uint64_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return uint64_t(m.uordblks) + uint64_t(m.hblkhd);
}

// An Ogg page's checksum (CRC-32 of polynomial 0x04c11db7, not reflected).
uint32_t OggCrc(const QByteArray &page) {
    uint32_t crc = 0;
    for (const char c : page) {
        crc ^= uint32_t(uchar(c)) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

QByteArray WithOggCrc(QByteArray page) {
    page.replace(22, 4, QByteArray(4, '\0'));
    return page.replace(22, 4, LittleEndian32(OggCrc(page)));
}

// A header packet in pages of the stream serial (granule position 0).
QByteArray OggPages(const QByteArray &packet, const QByteArray &serial) {
    QByteArray out;
    qsizetype at = 0;
    for (bool more = true; more;) {
        QByteArray laces;
        qsizetype n = 0;
        while (more && laces.size() < 255) {
            const int lace = int(std::min<qsizetype>(255, packet.size() - at - n));
            laces += char(lace);
            n += lace;
            more = lace == 255;
        }
        out += WithOggCrc("OggS" + QByteArray(1, '\0') + char(at > 0 ? 1 : 0) + QByteArray(8, '\0') + serial +
                          QByteArray(8, '\0') + char(laces.size()) + laces + packet.mid(at, n));
        at += n;
    }
    return out;
}

// The Ogg FLAC file oga (its first page the stream's first packet, its
// second the comment block, as ffmpeg writes it) with a picture block of
// data after the comment block, the block count made right.
QByteArray OggFlacWithPicture(const QByteArray &oga, const QByteArray &data) {
    const auto pageEnd = [&](qsizetype at) {
        qsizetype end = at + 27 + uchar(oga[at + 26]);
        for (int k = 0; k < uchar(oga[at + 26]); ++k) end += uchar(oga[at + 27 + k]);
        return end;
    };
    const qsizetype second = pageEnd(0), third = pageEnd(second);
    QByteArray first = oga.left(second), comment = oga.mid(second, third - second);
    const qsizetype body = 27 + uchar(first[26]);
    first[body + 8] = char(uchar(first[body + 8]) + 1);
    comment[27 + uchar(comment[26])] = char(uchar(comment[27 + uchar(comment[26])]) & 0x7f);  // not the last block
    const QByteArray picture = FlacPicture(data);
    const QByteArray block = char(0x86) + BigEndian(uint32_t(picture.size()), 3) + picture;
    return WithOggCrc(first) + WithOggCrc(comment) + OggPages(block, oga.mid(14, 4)) + oga.mid(third);
}

// What opening a file costs and gives: the heap its open channel keeps, the
// bytes read and the bytes FFmpeg's dictionaries took in by the open and a
// length read, and the length and first samples it tells.
struct OpenCost {
    uint64_t heap = 0, read = 0, dictionary = 0;
    QWORD length = 0, headerLength = 0;
    std::vector<float> first;
};

OpenCost Open(const QString &path, bool module) {
    OpenCost cost;
    const std::string name = path.toStdString();
    const uint64_t heap = HeapInUse(), read = BytesReadSoFar();
    g_dictionaryBytes = 0;
    const DWORD h = module ? BASS_MusicLoad(FALSE, name.c_str(), 0, 0, BASS_MUSIC_DECODE | BASS_SAMPLE_FLOAT, 0)
                           : OpenDecode(name);
    EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
    if (h == 0) return cost;
    const uint64_t heapAfter = HeapInUse();
    cost.heap = heapAfter > heap ? heapAfter - heap : 0;
    cost.length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    if (!module) {
        const HSTREAM probe = OpenDecode(name, BASS_STREAM_HEADERLENGTH);
        EXPECT_NE(probe, 0u) << BASS_ErrorGetCode();
        cost.headerLength = BASS_ChannelGetLength(probe, BASS_POS_BYTE);
        BASS_StreamFree(probe);
    }
    cost.read = BytesReadSoFar() - read;
    cost.dictionary = g_dictionaryBytes;
    cost.first.resize(4096 * 2);
    const DWORD asked = DWORD(cost.first.size() * sizeof(float));
    const DWORD got = BASS_ChannelGetData(h, cost.first.data(), asked | BASS_DATA_FLOAT);
    cost.first.resize(got == DWORD(-1) ? 0 : got / sizeof(float));
    module ? BASS_MusicFree(h) : BASS_StreamFree(h);
    return cost;
}

}  // namespace

// A metadata region far beyond what any tagger writes (a WAV or AIFF
// metadata chunk, an MP4 item, an Ogg comment packet or picture block: a
// title or picture of 3 MB, an ID3v2 frame of 3 MB) is shown to FFmpeg as a region its demuxer skips (the
// small items beside it, such as an MP4 file's encoder delay, still read, after it too), and
// a module reaches libopenmpt without the bytes after it read: the file opens,
// tells the length and decodes the first samples the file without the part
// does, while its open keeps none of the part in the heap or in FFmpeg's
// dictionaries and, where the part is a chunk or an atom or follows a module,
// does not read it.
TEST(BassFfmpegView, AnOutsizedMetadataRegionCostsNothingAndChangesNoSample) {
    Session session(0);
    HPLUGIN plugin = BASS_PluginLoad("bass_ffmpeg.so", 0);
    ASSERT_NE(plugin, 0u);
    QTemporaryDir dir;
    constexpr qint64 kPart = 3 << 20;
    const QByteArray text(kPart, 'T');
    testutil::WriteFile(dir.filePath("title.txt"), ";FFMETADATA1\ntitle=" + text + "\n");
    const auto tone = [&](const char *name, const QStringList &codec, bool titled = false) {
        const QStringList metadata = titled ? QStringList{"-i", dir.filePath("title.txt"), "-map_metadata", "1"}
                                            : QStringList{"-map_metadata", "-1"};
        const std::string path = MakeSine(dir, name, 440, 1.0, metadata + codec);
        return path.empty() ? QByteArray() : testutil::ReadFile(QString::fromStdString(path));
    };
    // A WAV file FFmpeg reads (the library's own reader takes plain PCM).
    const QByteArray aiff = tone("tone.aiff", {}), wav = tone("tone.wav", {"-c:a", "pcm_alaw"});
    const QByteArray m4a = tone("tone.m4a", {"-c:a", "aac", "-metadata", "title=Mp4 Title"});
    const QByteArray ogg = tone("tone.ogg", {"-c:a", "libvorbis"}), opus = tone("tone.opus", {"-c:a", "libopus"});
    const QByteArray titledOgg = tone("titled.ogg", {"-c:a", "libvorbis"}, true);
    const QByteArray titledOpus = tone("titled.opus", {"-c:a", "libopus"}, true);
    const QByteArray oga = tone("tone.oga", {"-c:a", "flac"});
    for (const QByteArray *made : {&aiff, &wav, &m4a, &ogg, &opus, &titledOgg, &titledOpus, &oga})
        ASSERT_FALSE(made->isEmpty());
    const QByteArray mod = testutil::ReadFile(QString::fromStdString(WriteModule(dir, "tone.mod", "Module")));
    // The encoder's delay as iTunes writes it (a freeform item), which FFmpeg
    // takes from the item list to trim the first samples.
    const auto freeform = [](const QByteArray &name, const QByteArray &value) {
        const QByteArray mean = BigEndian(28, 4) + "mean" + BigEndian(0, 4) + "com.apple.iTunes";
        const QByteArray named = BigEndian(uint32_t(12 + name.size()), 4) + "name" + BigEndian(0, 4) + name;
        const QByteArray data =
            BigEndian(uint32_t(16 + value.size()), 4) + "data" + BigEndian(1, 4) + BigEndian(0, 4) + value;
        return BigEndian(uint32_t(8 + mean.size() + named.size() + data.size()), 4) + "----" + mean + named + data;
    };
    const QByteArray delay = freeform("iTunSMPB", " 00000000 00000A00 00000000 000000000000AC44 00000000");
    const QByteArray delayed = Mp4WithItems(m4a, delay);
    const QList<FilePart> id3 = Id3TagAround(kPart, "Chunk Title", "Chunk Artist");
    const QByteArray info = "INFO" + QByteArray("INAM") + LittleEndian32(uint32_t(kPart + 1)) + text + '\0';

    const struct {
        const char *file;
        const QByteArray &plain;
        QList<FilePart> outsized;
        bool partRead;  // the part lies where the stream's own bytes are read through
        bool module;
    } cases[] = {
        {"name.aiff", aiff, WithChunks(aiff, {{"NAME", Bytes(text)}}), false, false},
        {"id3.aiff", aiff, WithChunks(aiff, {{"ID3 ", id3}}), false, false},
        {"info.wav", wav, WithChunks(wav, {{"LIST", Bytes(info)}}), false, false},
        {"id3.wav", wav, WithChunks(wav, {{"id3 ", id3}}), false, false},
        {"comment.m4a", delayed, Bytes(Mp4WithItems(delayed, Mp4TextItem("\xa9" "cmt", text))), false, false},
        {"comment-first.m4a", delayed, Bytes(Mp4WithItems(m4a, Mp4TextItem("\xa9" "cmt", text) + delay)), false, false},
        {"title.ogg", ogg, Bytes(titledOgg), true, false},
        {"title.opus", opus, Bytes(titledOpus), true, false},
        {"picture.oga", oga, Bytes(OggFlacWithPicture(oga, text)), true, false},
        {"after.mod", mod, Bytes(mod) + Hole(kPart), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString plainPath = dir.filePath(QString("plain-") + c.file), path = dir.filePath(c.file);
        ASSERT_TRUE(WriteParts(plainPath, Bytes(c.plain)));
        ASSERT_TRUE(WriteParts(path, c.outsized));
        ASSERT_GT(QFileInfo(path).size(), QFileInfo(plainPath).size() + kPart - 1);
        const OpenCost plain = Open(plainPath, c.module), outsized = Open(path, c.module);
        EXPECT_LT(outsized.heap, plain.heap + kPart / 3);
        EXPECT_LT(outsized.dictionary, plain.dictionary + 64 * 1024);
        if (!c.partRead) {
            EXPECT_LT(outsized.read, plain.read + kPart / 3);
        }
        EXPECT_EQ(outsized.length, plain.length);
        EXPECT_EQ(outsized.headerLength, plain.headerLength);
        ASSERT_FALSE(plain.first.empty());
        EXPECT_EQ(outsized.first, plain.first);
    }
    BASS_PluginFree(plugin);
}

// URL streams against a loopback radio server: ICY metadata, headers,
// META syncs, the download callback and the connect time-out.
#include <gtest/gtest.h>

#include <strings.h>

#include <mutex>

#include "BassTestSupport.h"
#include "support/PacedStation.h"
#include "support/TestUtil.h"

using namespace basstest;

namespace {

std::vector<std::string> TagLines(const char *tags) {
    std::vector<std::string> lines;
    for (const char *p = tags; p && *p; p += strlen(p) + 1) lines.emplace_back(p);
    return lines;
}

bool HasLine(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct Radio {
    std::mutex mutex;
    std::vector<std::string> titles;  // META texts seen by the sync
    std::string statusHeaders;        // from the download callback
    std::atomic<int> downloadCalls{0};
    DWORD handle = 0;
};

void MetaSync(HSYNC, DWORD channel, DWORD, void *user) {
    auto *radio = static_cast<Radio *>(user);
    const char *meta = BASS_ChannelGetTags(channel, BASS_TAG_META);
    std::lock_guard<std::mutex> guard(radio->mutex);
    radio->titles.emplace_back(meta ? meta : "");
}

void Download(const void *buffer, DWORD length, void *user) {
    auto *radio = static_cast<Radio *>(user);
    ++radio->downloadCalls;
    if (buffer && length == 0) {
        std::lock_guard<std::mutex> guard(radio->mutex);
        radio->statusHeaders = static_cast<const char *>(buffer);
    }
}

std::vector<char> MakeMp3(const QTemporaryDir &dir, double seconds) {
    std::string path = MakeSine(dir, "radio.mp3", 1000, seconds, {"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"});
    QByteArray bytes = testutil::ReadFile(QString::fromStdString(path));
    return std::vector<char>(bytes.begin(), bytes.end());
}

}  // namespace

class BassRadio : public ::testing::TestWithParam<bool> {};

TEST_P(BassRadio, StreamPlaysWithHeadersTitlesAndMetaSyncs) {
    const bool icyStatusLine = GetParam();
    Session session(0);
    ASSERT_TRUE(session.ok);
    QTemporaryDir dir;
    std::vector<char> mp3 = MakeMp3(dir, 4.0);
    IcyServer server(IcyServer::Mode::Radio, mp3, icyStatusLine);
    Radio radio;
    HSTREAM h = BASS_StreamCreateURL(server.Url().c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_STATUS,
                                     Download, &radio);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    EXPECT_NE(server.request().find("Icy-MetaData: 1"), std::string::npos);
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_META, 0, MetaSync, &radio), 0u);

    auto icy = TagLines(BASS_ChannelGetTags(h, BASS_TAG_ICY));
    EXPECT_TRUE(HasLine(icy, "icy-name: Velmora Test Radio"));
    EXPECT_TRUE(HasLine(icy, "icy-metaint: 4096"));
    const char *http = BASS_ChannelGetTags(h, BASS_TAG_HTTP);
    if (icyStatusLine) {
        EXPECT_EQ(icy.front(), "ICY 200 OK");
        EXPECT_EQ(http, nullptr);
    } else {
        EXPECT_TRUE(HasLine(TagLines(http), "Server: VelmoraTestRadio/1.0"));
    }
    {
        std::lock_guard<std::mutex> guard(radio.mutex);
        EXPECT_EQ(radio.statusHeaders, icyStatusLine ? "ICY 200 OK" : "HTTP/1.0 200 OK");
    }
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), static_cast<QWORD>(-1));
    EXPECT_FALSE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));

    std::vector<float> all = DecodeAll(h, 30.0);
    // The metadata blocks were taken out: the audio decodes whole and clean.
    EXPECT_NEAR(all.size() / 2 / 44100.0, 4.0, 0.1);
    HSTREAM check = BASS_StreamCreateFile(FALSE, dir.filePath("radio.mp3").toStdString().c_str(), 0, 0,
                                          BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_NE(check, 0u);
    EXPECT_NEAR(PeakOf(all, 2, 0), PeakOf(DecodeAll(check), 2, 0), 0.01);
    EXPECT_STREQ(BASS_ChannelGetTags(h, BASS_TAG_META), "StreamTitle='Second Song';StreamUrl='';");
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(radio.mutex);
        return radio.titles.size() >= 2;
    }));
    {
        std::lock_guard<std::mutex> guard(radio.mutex);
        // One call per change, none for the empty blocks. Pulled this fast,
        // the first call may already see the second title.
        EXPECT_EQ(radio.titles.size(), 2u);
        EXPECT_EQ(radio.titles.back(), "StreamTitle='Second Song';StreamUrl='';");
    }
    EXPECT_GT(radio.downloadCalls, 2);
    EXPECT_TRUE(BASS_StreamFree(h));
}

namespace {
void CountSync(HSYNC, DWORD, DWORD, void *user) { ++*static_cast<std::atomic<int> *>(user); }
}  // namespace

TEST(BassRadioOgg, ChainedOggStreamReportsNewCommentsWithASync) {
    Session session(0);
    QTemporaryDir dir;
    std::vector<char> chained;
    for (const char *title : {"title=Part One", "title=Part Two"}) {
        std::string part = MakeSine(dir, QString("%1.ogg").arg(chained.size()), 440, 1.0, {"-c:a", "libvorbis", "-metadata", title});
        QByteArray bytes = testutil::ReadFile(QString::fromStdString(part));
        chained.insert(chained.end(), bytes.begin(), bytes.end());
    }
    IcyServer server(IcyServer::Mode::Radio, chained, false, 0);
    HSTREAM h = BASS_StreamCreateURL(server.Url().c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    std::atomic<int> changes{0};
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_OGG_CHANGE, 0, CountSync, &changes), 0u);
    auto hasTitle = [&](const char *title) {
        for (const std::string &line : TagLines(BASS_ChannelGetTags(h, BASS_TAG_OGG)))
            if (strcasecmp(line.c_str(), title) == 0) return true;
        return false;
    };
    EXPECT_TRUE(hasTitle("title=Part One"));
    std::vector<float> all = DecodeAll(h, 30.0);
    EXPECT_NEAR(all.size() / 2 / 44100.0, 2.0, 0.1);
    EXPECT_TRUE(hasTitle("title=Part Two"));
    EXPECT_TRUE(WaitFor([&] { return changes >= 1; }));
    BASS_StreamFree(h);
}

INSTANTIATE_TEST_SUITE_P(StatusLines, BassRadio, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "Icy" : "Http"); });

TEST(BassRadioFailures, SilentServerTimesOutMissingStreamFailsAndOtherSchemesAreRefused) {
    Session session(0);
    ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1000));
    IcyServer silent(IcyServer::Mode::Silent, {}, true);
    EXPECT_EQ(BASS_StreamCreateURL(silent.Url().c_str(), 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_TIMEOUT);
    IcyServer missing(IcyServer::Mode::NotFound, {}, false);
    EXPECT_EQ(BASS_StreamCreateURL(missing.Url().c_str(), 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    // A server that goes quiet mid-stream: the stream plays what came and ends.
    QTemporaryDir dir;
    IcyServer stalling(IcyServer::Mode::Stall, MakeMp3(dir, 4.0), true);
    HSTREAM h = BASS_StreamCreateURL(stalling.Url().c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    std::vector<float> got = DecodeAll(h, 30.0);
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
    EXPECT_GT(got.size() / 2 / 44100.0, 1.5);
    EXPECT_LT(got.size() / 2 / 44100.0, 2.5);
    BASS_StreamFree(h);
    EXPECT_EQ(BASS_StreamCreateURL("file:///etc/passwd", 0, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 10000);
}

TEST(BassRadioFailures, PlayingRadioStreamOnTheNoSoundDevice) {
    Session session(0);
    QTemporaryDir dir;
    IcyServer server(IcyServer::Mode::Radio, MakeMp3(dir, 1.0), true);
    HSTREAM h = BASS_StreamCreateURL(server.Url().c_str(), 0, BASS_SAMPLE_FLOAT, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > 0; }));
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }));
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)), 1.0, 0.1);
    EXPECT_TRUE(BASS_StreamFree(h));
}

namespace {
// An ID3v2.3 tag of the given size (header included), all padding: a cover
// picture's bytes as far as the sound is concerned.
std::vector<char> PaddingTag(size_t bytes) {
    const size_t body = bytes - 10;
    std::vector<char> tag = {'I', 'D', '3', 3, 0, 0, static_cast<char>((body >> 21) & 0x7f),
                             static_cast<char>((body >> 14) & 0x7f), static_cast<char>((body >> 7) & 0x7f),
                             static_cast<char>(body & 0x7f)};
    tag.resize(bytes, '\0');
    return tag;
}
}  // namespace

// A file on a web server (Content-Length, no station headers): its length is
// known from the size and the bit rate, a leading tag left out of both.
TEST(BassRadioFile, DownloadOfKnownSizeHasItsLength) {
    Session session(0);
    QTemporaryDir dir;
    std::vector<char> file = PaddingTag(100000);
    const std::vector<char> mp3 = MakeMp3(dir, 4.0);  // no Xing header: the rate alone tells the length
    file.insert(file.end(), mp3.begin(), mp3.end());
    IcyServer server(IcyServer::Mode::File, file, false);
    HSTREAM h = BASS_StreamCreateURL(server.Url().c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    const QWORD length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    ASSERT_NE(length, static_cast<QWORD>(-1));
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, length), 4.0, 0.1);
    EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_START), 100000u);
    EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_END), static_cast<QWORD>(file.size()));
    EXPECT_FALSE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE)) << "a download still does not seek";
    EXPECT_NEAR(DecodeAll(h, 30.0).size() / 2 / 44100.0, 4.0, 0.1);
    EXPECT_TRUE(BASS_StreamFree(h));
}

// A file on a web server carries its tags in its own bytes: the ID3v2 tag
// at its start (kept bounded: a big cover after the texts is cut off) and
// the ID3v1 tag at its end (once the download has ended) are the stream's
// BASS_TAG_ID3V2 and BASS_TAG_ID3, and TAGS_Read reads them; a station's
// stream has neither.
TEST(BassRadioFile, DownloadKeepsTheFilesId3TagsForTagReads) {
    Session session(0);
    QTemporaryDir dir;
    const std::vector<char> mp3 = MakeMp3(dir, 2.0);
    const QByteArray v2 = testutil::Id3v2Tag({{"TIT2", QStringLiteral("Web Größe")}, {"TPE1", QStringLiteral("Web Artist")}});
    const QByteArray v2WithCover = testutil::Id3v2Tag({{"TIT2", QStringLiteral("Covered Title")}}, 3 << 20);
    const QByteArray v1 = testutil::Id3v1Tag("Old Title", "Old Artist");
    struct Case {
        const char *name;
        QByteArray head, tail;
        const char *expected;  // "%TITL|%ARTI" once the download has ended
        bool hasV2, hasV1;
    } cases[] = {
        {"ID3v2 at the start", v2, {}, "Web Größe|Web Artist", true, false},
        {"ID3v1 at the end", {}, v1, "Old Title|Old Artist", false, true},
        {"both: ID3v2 first", v2, v1, "Web Größe|Web Artist", true, true},
        {"a 3 MB cover after the title", v2WithCover, {}, "Covered Title|", true, false},
        {"no tags", {}, {}, "|", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> file(c.head.begin(), c.head.end());
        file.insert(file.end(), mp3.begin(), mp3.end());
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        IcyServer server(IcyServer::Mode::File, file, false);
        HSTREAM h = BASS_StreamCreateURL(server.Url().c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, nullptr, nullptr);
        ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
        TAGS_SetUTF8(TRUE);
        const char *id3v2 = BASS_ChannelGetTags(h, BASS_TAG_ID3V2);
        EXPECT_EQ(id3v2 != nullptr, c.hasV2);
        if (id3v2 && c.head.size() < (1 << 20)) {
            EXPECT_EQ(QByteArray(id3v2, c.head.size()), c.head) << "the tag as the file has it";
        }
        DecodeAll(h, 30.0);  // to the end of the download
        EXPECT_STREQ(TAGS_Read(h, "%TITL|%ARTI"), c.expected);
        const char *id3v1 = BASS_ChannelGetTags(h, BASS_TAG_ID3);
        EXPECT_EQ(id3v1 != nullptr, c.hasV1);
        if (id3v1) {
            EXPECT_EQ(QByteArray(id3v1, 128), v1);
        }
        EXPECT_TRUE(BASS_StreamFree(h));
    }
    // A station's stream: its MP3 data has no tag, and it never ends.
    IcyServer radio(IcyServer::Mode::Radio, mp3, true);
    HSTREAM h = BASS_StreamCreateURL(radio.Url().c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_ChannelGetTags(h, BASS_TAG_ID3V2), nullptr);
    EXPECT_STREQ(TAGS_Read(h, "%TITL"), "");
    EXPECT_TRUE(BASS_StreamFree(h));
}

namespace {
// Resident memory of this process in KiB.
long ResidentKiB() {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    fclose(f);
    return kib;
}
}  // namespace

// A server sending a new 4 KB title after every byte of audio: the titles
// waiting for their audio are few and count against the download buffer,
// so the process stays within a fixed bound; a stop ends the download.
TEST(BassRadioFailures, TitleFloodStaysBoundedAndStopEndsTheDownload) {
    Session session(0);
    QTemporaryDir dir;
    IcyServer server(IcyServer::Mode::HostileTitles, MakeMp3(dir, 2.0), true, 1);
    HSTREAM h = BASS_StreamCreateURL(server.Url().c_str(), 0, BASS_SAMPLE_FLOAT, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    const long before = ResidentKiB();
    ASSERT_GT(before, 0);
    // Ten seconds of flood; watched as it goes so that a leak ends the test
    // before it eats the machine. The sanitizers keep freed blocks resident
    // (quarantine, shadow memory), so there the bound is not the program's:
    // the plain build checks it, the stop is checked everywhere.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kResidentMemoryIsOurs = false;
#else
    constexpr bool kResidentMemoryIsOurs = true;
#endif
    constexpr long kBoundKiB = 64 * 1024;
    long grown = 0;
    for (int i = 0; i < 100 && (!kResidentMemoryIsOurs || grown <= kBoundKiB); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        grown = ResidentKiB() - before;
    }
    if (kResidentMemoryIsOurs) {
        EXPECT_LE(grown, kBoundKiB) << "KiB grown over 10 s of titles";
    }
    EXPECT_GT(server.BytesSent(), 64ull * 1024 * 1024) << "the flood did not reach the player";
    ASSERT_TRUE(BASS_ChannelStop(h));
    EXPECT_TRUE(WaitFor([&] { return server.ClientGone(); }));
    EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_CONNECTED), 0u);
    EXPECT_TRUE(BASS_StreamFree(h));
}

// The player stops a station it has just opened, then plays it: that stop
// finds nothing playing and leaves the download running, so the station
// plays on past what came in the connect's burst. A stop of the playing
// station (the person's Stop) ends the download.
TEST(BassRadioStop, StopBeforePlayKeepsTheStationAndStopWhilePlayingEndsIt) {
    Session session(0);
    ASSERT_TRUE(session.ok);
    QTemporaryDir dir;
    const std::vector<char> mp3 = MakeMp3(dir, 4.0);
    testutil::PacedStation station(QByteArray(mp3.data(), qsizetype(mp3.size())), "Paced Song", 128000 / 8);
    HSTREAM h = BASS_StreamCreateURL(station.Url().c_str(), 0, BASS_SAMPLE_FLOAT, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    ASSERT_TRUE(BASS_ChannelStop(h));
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // Ten seconds: the burst and the buffers hold a few.
    for (int i = 0; i < 100 && BASS_ChannelIsActive(h) != BASS_ACTIVE_STOPPED; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_PLAYING));
    EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_CONNECTED), 1u);
    EXPECT_TRUE(station.ListenerConnected());
    EXPECT_GT(station.SecondsSent(), 8.0) << "the download did not go on after the burst";

    ASSERT_TRUE(BASS_ChannelStop(h));
    EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_CONNECTED), 0u);
    EXPECT_TRUE(WaitFor([&] { return station.ListenerGone(); }));
    EXPECT_TRUE(BASS_StreamFree(h));

    // A station loaded stopped (the end of the list) and never played: the
    // person's Stop after the player's own ends its download all the same.
    testutil::PacedStation loaded(QByteArray(mp3.data(), qsizetype(mp3.size())), "Paced Song", 128000 / 8);
    h = BASS_StreamCreateURL(loaded.Url().c_str(), 0, BASS_SAMPLE_FLOAT, nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    ASSERT_TRUE(BASS_ChannelStop(h));
    EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_CONNECTED), 1u);
    ASSERT_TRUE(BASS_ChannelStop(h));
    EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_CONNECTED), 0u);
    EXPECT_TRUE(WaitFor([&] { return loaded.ListenerGone(); }));
    EXPECT_TRUE(BASS_StreamFree(h));
}

// BASS_Free ends a connect still under way: a silent server does not hold up
// the caller's shut-down until the time-out.
TEST(BassRadioFailures, FreeEndsAConnectInProgress) {
    Session session(0);
    ASSERT_TRUE(session.ok);
    ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 30000));
    IcyServer silent(IcyServer::Mode::Silent, {}, true);
    std::atomic<bool> returned{false};
    std::atomic<DWORD> result{1};
    std::thread connect([&] {
        result = BASS_StreamCreateURL(silent.Url().c_str(), 0, 0, nullptr, nullptr);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(BASS_Free());
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }, 5000)) << "the connect outlived BASS_Free";
    connect.join();
    EXPECT_EQ(result, 0u);
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 10000);
}

// BASS_StreamCancelURL ends the create given its user pointer: one waiting on
// a silent server fails at once and closes its connection; one cancelled
// before it starts fails as it starts. Other creates, later ones included,
// connect as before.
TEST(BassRadioFailures, CancelEndsOnlyTheCreateGivenItsPointer) {
    Session session(0);
    ASSERT_TRUE(session.ok);
    ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 30000));
    QTemporaryDir dir;
    const std::vector<char> mp3 = MakeMp3(dir, 1.0);
    int cancelledToken = 0, laterToken = 0, otherToken = 0;

    IcyServer silent(IcyServer::Mode::Silent, {}, true);
    std::atomic<bool> returned{false};
    std::atomic<DWORD> result{1};
    std::atomic<int> error{BASS_OK};
    std::thread connect([&] {
        result = BASS_StreamCreateURL(silent.Url().c_str(), 0, 0, nullptr, &cancelledToken);
        error = BASS_ErrorGetCode();
        returned = true;
    });
    // Cancelled once it has reached the server: a connect in progress.
    EXPECT_TRUE(WaitFor([&] { return silent.ClientArrived(); }, 5000));
    EXPECT_TRUE(BASS_StreamCancelURL(&cancelledToken));
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }, 5000)) << "the connect outlived its cancel";
    connect.join();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(error, BASS_ERROR_ENDED);
    EXPECT_TRUE(WaitFor([&] { return silent.ClientGone(); }, 5000)) << "the connection stayed open";

    // A create after the cancel, with another pointer or none, connects.
    for (void *user : {static_cast<void *>(&otherToken), static_cast<void *>(nullptr)}) {
        IcyServer radio(IcyServer::Mode::Radio, mp3, true);
        HSTREAM h = BASS_StreamCreateURL(radio.Url().c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, nullptr, user);
        EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
        BASS_StreamFree(h);
    }

    // Cancelled before it starts: it fails without connecting; the same
    // pointer's next create connects.
    IcyServer radio(IcyServer::Mode::Radio, mp3, true);
    EXPECT_TRUE(BASS_StreamCancelURL(&laterToken));
    EXPECT_EQ(BASS_StreamCreateURL(radio.Url().c_str(), 0, BASS_STREAM_DECODE, nullptr, &laterToken), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    HSTREAM h = BASS_StreamCreateURL(radio.Url().c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, nullptr, &laterToken);
    EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
    BASS_StreamFree(h);

    // No pointer names no create.
    EXPECT_FALSE(BASS_StreamCancelURL(nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 10000);
}

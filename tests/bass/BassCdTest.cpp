// Audio CDs: a BIN/CUE image of three tracks written here (raw 2352-byte
// sectors) and named in VELMORA_CD_IMAGES stands for a drive with a disc.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BassTestSupport.h"
#include "support/TestUtil.h"

using namespace basstest;

namespace {

constexpr int kSectorFrames = 588;
// Track lengths in sectors (75 a second): 3.0 s, 2.4 s and 5.0 s + 7 sectors.
const std::vector<testutil::CdImageTrack> kTracks = {{225, 441}, {180, 1000}, {382, 2205}};
const int kTrackSectors[3] = {kTracks[0].sectors, kTracks[1].sectors, kTracks[2].sectors};

int16_t Sample(int track, int frame) { return testutil::CdImageSample(kTracks[track], frame); }

std::string WriteImage(const QTemporaryDir &dir) {
    return testutil::WriteCdImage(dir.path(), "disc", kTracks).toStdString();
}

// The freedb disc id of the image, worked out from the track lengths.
std::string ExpectedQuery() {
    // The lead-in puts track 1 at sector 150, and each later track starts where the one before
    // ends: 150, 375 (150 + 225) and 555 (375 + 180), with the disc ending at 937 (555 + 382).
    int offsets[3];
    int lba = 150;   // the 2 s lead-in before track 1
    for (int t = 0; t < 3; ++t) {
        offsets[t] = lba;
        lba += kTrackSectors[t];
    }
    // The disc length in whole seconds, lead-in included; integer division drops the leftover
    // sectors, so 937 / 75 gives 12.
    const int total = lba / 75;
    // Sums the decimal digits of each track's start in whole seconds: 150, 375 and 555 sectors are
    // 2, 5 and 7 s, so the sum is 14.
    int digits = 0;
    for (int offset : offsets)
        for (int s = offset / 75; s > 0; s /= 10) digits += s % 10;
    // The digit sum modulo 255 goes in the top byte, the playing seconds from track 1 (12 - 2 =
    // 10) in the middle bytes and the track count in the low byte, which gives 0x0e000a03 here.
    const unsigned id = (unsigned(digits % 255) << 24) | (unsigned(total - offsets[0] / 75) << 8) | 3u;
    char text[128];
    // The id, the track count, each start in sectors and the length in seconds, here "0e000a03 3
    // 150 375 555 12".
    snprintf(text, sizeof text, "%08x 3 %d %d %d %d", id, offsets[0], offsets[1], offsets[2], total);
    return text;
}

// Sets the image list for one test and restores it after.
class ImageList {
public:
    // Keeps whether the variable was set at all, so the destructor can unset it instead of leaving
    // a value behind.
    explicit ImageList(const std::string &value) {
        const char *old = std::getenv("VELMORA_CD_IMAGES");
        had_ = old != nullptr;
        if (had_) old_ = old;
        // The overwrite flag replaces any value the environment or an earlier test left.
        setenv("VELMORA_CD_IMAGES", value.c_str(), 1);
    }
    ~ImageList() {
        if (had_) setenv("VELMORA_CD_IMAGES", old_.c_str(), 1);
        else unsetenv("VELMORA_CD_IMAGES");
    }

private:
    bool had_ = false;
    std::string old_;
};

// Index of the drive whose product is the given file name, -1 when none.
int DriveNamed(const char *product) {
    BASS_CD_INFO info;
    // Stops at the first index GetInfo refuses, or after 64, so the drives are taken to be
    // numbered without gaps.
    for (DWORD i = 0; i < 64 && BASS_CD_GetInfo(i, &info); ++i)
        if (std::string(info.product) == product) return static_cast<int>(i);
    return -1;
}

class BassCd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        cue = WriteImage(dir);
        ASSERT_FALSE(cue.empty());
        // A colon-separated list with the missing path first: the first test expects every entry
        // to become a drive, whether or not its file exists.
        images = std::make_unique<ImageList>("/nowhere/missing.cue:" + cue);
        // Looked up by product name, so the test does not depend on the index the entry gets.
        drive = DriveNamed("disc.cue");
        ASSERT_GE(drive, 0);
    }
    QTemporaryDir dir;
    std::string cue;
    std::unique_ptr<ImageList> images;
    int drive = -1;
};

}  // namespace

TEST_F(BassCd, ImageIsListedWithItsTableOfContentsAndDiscId) {
    BASS_CD_INFO info;
    ASSERT_TRUE(BASS_CD_GetInfo(drive, &info));
    // An image allows digital reads only; the analog flag stays clear, which matches the refused
    // analog play in a later test.
    EXPECT_TRUE(info.rwflags & BASS_CD_RWFLAG_READCDDA);
    EXPECT_FALSE(info.rwflags & BASS_CD_RWFLAG_READANALOG);
    EXPECT_TRUE(BASS_CD_IsReady(drive));
    EXPECT_EQ(BASS_CD_GetTracks(drive), 3u);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(BASS_CD_GetTrackLength(drive, t), static_cast<DWORD>(kTrackSectors[t] * 2352)) << t;
    // Index 3 is one past the last track, so it must fail with -1 and the track error.
    EXPECT_EQ(BASS_CD_GetTrackLength(drive, 3), static_cast<DWORD>(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CDTRACK);
    const char *id = BASS_CD_GetID(drive, BASS_CDID_CDDB);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(std::string(id), ExpectedQuery());

    // The listed image that isn't there is a drive without a disc.
    const int missing = DriveNamed("missing.cue");
    ASSERT_GE(missing, 0);
    EXPECT_FALSE(BASS_CD_IsReady(missing));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOCD);
    EXPECT_EQ(BASS_CD_GetTracks(missing), static_cast<DWORD>(-1));
    EXPECT_EQ(BASS_CD_GetID(missing, BASS_CDID_CDDB), nullptr);
    // GetDriveSource gives back the listed path for a present and for a missing image, and null
    // for an index that no entry made.
    ASSERT_NE(BASS_CD_GetDriveSource(drive), nullptr);
    EXPECT_EQ(std::string(BASS_CD_GetDriveSource(drive)), cue);
    EXPECT_EQ(std::string(BASS_CD_GetDriveSource(missing)), "/nowhere/missing.cue");
    EXPECT_EQ(BASS_CD_GetDriveSource(1000), nullptr);
}

TEST_F(BassCd, DigitalStreamDecodesTheTrackAndSeeksToTheFrame) {
    Session session(0);
    ASSERT_TRUE(session.ok);
    // Track 7 is past the three tracks, so it is refused with the track error, not a file error.
    EXPECT_EQ(BASS_CD_StreamCreate(drive, 7, BASS_STREAM_DECODE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CDTRACK);

    HSTREAM h = BASS_CD_StreamCreate(drive, 1, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.ctype, static_cast<DWORD>(BASS_CTYPE_STREAM_CD));
    // Track 1 has 180 sectors of 588 frames, 105840 frames in all; stereo floats take 8 bytes a
    // frame, so 846720 bytes.
    const int frames = kTrackSectors[1] * kSectorFrames;
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), static_cast<QWORD>(frames) * 8);

    std::vector<float> all = DecodeAll(h);
    ASSERT_EQ(all.size(), static_cast<size_t>(frames) * 2);
    int wrong = 0;
    for (int i = 0; i < frames; ++i)
        if (all[2 * i] != Sample(1, i) / 32768.0f || all[2 * i + 1] != all[2 * i]) ++wrong;
    EXPECT_EQ(wrong, 0);

    // Seeks, also to places inside a sector and back to the start.
    for (int frame : {12345, kSectorFrames * 100, 0, frames - 100}) {
        // 12345 is no multiple of 588, so this seek lands inside a sector; frames - 100 leaves
        // exactly the 100 frames read below before the end.
        ASSERT_TRUE(BASS_ChannelSetPosition(h, static_cast<QWORD>(frame) * 8, BASS_POS_BYTE)) << frame;
        EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), static_cast<QWORD>(frame) * 8);
        float buf[200];
        // 200 floats are 100 stereo frames; only the left channel is checked against the expected
        // samples.
        const DWORD got = BASS_ChannelGetData(h, buf, sizeof buf);
        ASSERT_EQ(got, sizeof buf) << frame;
        for (int i = 0; i < 100; ++i) ASSERT_EQ(buf[2 * i], Sample(1, frame + i) / 32768.0f) << frame << " " << i;
    }
    EXPECT_TRUE(BASS_StreamFree(h));
}

TEST_F(BassCd, TrackPlaysOnTheNoSoundDeviceAndAnalogPlayIsRefused) {
    // Device 0 is the no-sound device: playback moves on its own clock without any audio hardware.
    Session session(0);
    ASSERT_TRUE(session.ok);
    HSTREAM h = BASS_CD_StreamCreate(drive, 1, BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // Waits until more than 0.3 s has played, so the FFT below reads a buffer of real track data.
    ASSERT_TRUE(WaitFor([&] {
        return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)) > 0.3;
    }));
    float fft[512];
    ASSERT_EQ(BASS_ChannelGetData(h, fft, BASS_DATA_FFT1024), 512 * sizeof(float));
    // At 44100 Hz, 1000 / 44100 * 1024 = 23.2, so the peak falls in bin 23 of FFT1024.
    EXPECT_EQ(PeakBin(fft, 512), 23);   // 1000 Hz
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }));
    // Played to the end, the position stops exactly at the length, with no frames lost or added.
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), BASS_ChannelGetLength(h, BASS_POS_BYTE));
    EXPECT_TRUE(BASS_StreamFree(h));

    // An image has no output of its own.
    EXPECT_FALSE(BASS_CD_Analog_Play(drive, 0, 0));
    // The refusal comes with the not-available error; the analog queries then answer as for an
    // idle drive: stopped, and -1 for position and frame.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_CD_Analog_IsActive(drive), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
    EXPECT_EQ(BASS_CD_Analog_GetPosition(drive), static_cast<DWORD>(-1));
    EXPECT_EQ(BASS_CD_Analog_GetTrackFrame(drive), static_cast<DWORD>(-1));
}

TEST(BassCdImages, DataTrackHasNoAudioLength) {
    QTemporaryDir dir;
    // Two tracks of 150 sectors each; the test expects the first to read as a data track and the
    // second as audio.
    const QString cue = testutil::WriteCdImage(dir.path(), "mixed", {{150, 0}, {150, 1000}});
    ASSERT_FALSE(cue.isEmpty());
    ImageList images(cue.toStdString());
    const int drive = DriveNamed("mixed.cue");
    ASSERT_GE(drive, 0);
    EXPECT_EQ(BASS_CD_GetTracks(drive), 2u);
    EXPECT_EQ(BASS_CD_GetTrackLength(drive, 0), static_cast<DWORD>(-1));
    // A data track has no audio length (-1 with NOTAUDIO), while the audio track beside it still
    // gives 150 * 2352 bytes.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAUDIO);
    EXPECT_EQ(BASS_CD_GetTrackLength(drive, 1), 150u * 2352);
}

// Damaged CUE sheets: a track with only an INDEX 00 starts before sector 0,
// times that run backwards or past the data give tracks of no length. Each
// such track is refused; the others open and decode to their end.
TEST(BassCdDamagedImage, TracksOutsideTheDiscAreRefusedAndTheRestDecode) {
    Session session(0);
    ASSERT_TRUE(session.ok);
    struct Case {
        const char *name;
        const char *tracks;          // the CUE sheet's track lines
        std::vector<bool> playable;  // per track
    };
    // In "backwards", track 1 would run from 3 s back to 1 s and is refused, while track 2 runs
    // from sector 75 to the end of the 300. In "pastend", track 2 starts at 10 minutes, far past
    // the 4 s of data, and both tracks are refused.
    const std::vector<Case> cases = {
        {"only00", "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n", {false}},
        {"second00",
         "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n", {false, false}},
        {"backwards",
         "  TRACK 01 AUDIO\n    INDEX 01 00:03:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n", {false, true}},
        {"pastend",
         "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 10:00:00\n", {false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/" + c.name;
        ASSERT_TRUE(QDir().mkpath(folder));
        // 300 sectors (4 s at 75 a second) of one repeated byte: only which tracks open and how
        // long they are is checked, not the content.
        testutil::WriteFile(folder + "/disc.bin", QByteArray(300 * 2352, '\x10'));
        testutil::WriteFile(folder + "/disc.cue", QByteArray("FILE \"disc.bin\" BINARY\n") + c.tracks);
        ImageList images((folder + "/disc.cue").toStdString());
        const int drive = DriveNamed("disc.cue");
        ASSERT_GE(drive, 0);
        // The count includes every track in the sheet, refused ones too.
        ASSERT_EQ(BASS_CD_GetTracks(drive), static_cast<DWORD>(c.playable.size()));
        for (size_t t = 0; t < c.playable.size(); ++t) {
            HSTREAM h = BASS_CD_StreamCreate(drive, static_cast<DWORD>(t), BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
            if (!c.playable[t]) {
                EXPECT_EQ(h, 0u) << "track " << t;
                EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CDTRACK);
                EXPECT_EQ(BASS_CD_GetTrackLength(drive, static_cast<DWORD>(t)), static_cast<DWORD>(-1));
                continue;
            }
            ASSERT_NE(h, 0u) << "track " << t << " error " << BASS_ErrorGetCode();
            const QWORD bytes = BASS_ChannelGetLength(h, BASS_POS_BYTE);
            // The decoded floats must fill exactly the reported length in bytes.
            EXPECT_EQ(DecodeAll(h, 60.0).size() * sizeof(float), bytes);
            BASS_StreamFree(h);
        }
    }
}

namespace {

// Runs call on a thread and waits up to 5 s for it. A call stuck in open()
// on a pipe is set free by opening the pipes for writing, so a failing test
// ends instead of hanging; false then.
bool ReturnsAtOnce(const std::function<void()> &call, const std::vector<std::string> &pipes) {
    std::atomic<bool> done{false};
    // The worker holds call and done by reference, so it must be joined before this function
    // returns, even when the wait timed out.
    std::thread worker([&] {
        call();
        done = true;
    });
    // quick records whether the call ended within 5 s; the loop below only frees a call that is
    // stuck.
    const bool quick = WaitFor([&] { return done.load(); }, 5000);
    while (!done) {
        for (const std::string &pipe : pipes) {
            // A non-blocking open for writing succeeds only while a reader waits on the pipe, and
            // it completes that reader's open; with no reader it fails at once without blocking
            // this thread.
            const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
        // Tries again every 10 ms, because the stuck call may reach open() after an earlier
        // write-side open.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    return quick;
}

}  // namespace

// A pipe where a file belongs (the CUE sheet, the data file it names, a media
// file) is refused at once with the file error: opening it would wait for a
// writer for good.
TEST(BassPipes, PipesInPlaceOfFilesAreRefusedAtOnce) {
    Session session(0);
    ASSERT_TRUE(session.ok);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string pipe = folder + "/pipe";
    // A named pipe where a data file belongs: data.cue names it in its FILE line.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    testutil::WriteFile(dir.path() + "/data.cue", "FILE \"pipe\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const std::string pipeCue = folder + "/sheet.cue";
    // A pipe that takes the place of a whole CUE sheet.
    ASSERT_EQ(mkfifo(pipeCue.c_str(), 0600), 0);

    // libcdio reads "<sheet name>.bin" whatever the FILE line says, also when
    // the line's quote is never closed.
    ASSERT_TRUE(QDir(dir.path()).mkpath("named") && QDir(dir.path()).mkpath("open"));
    testutil::WriteFile(dir.path() + "/named/real.bin", QByteArray(300 * 2352, '\x10'));
    testutil::WriteFile(dir.path() + "/named/named.cue",
                        "FILE \"real.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const std::string namedBin = folder + "/named/named.bin";
    // named.cue names real.bin, but a pipe waits at named.bin, the name formed from the sheet's
    // own name.
    ASSERT_EQ(mkfifo(namedBin.c_str(), 0600), 0);
    testutil::WriteFile(dir.path() + "/open/open.CUE", "FILE \"real.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const std::string openBin = folder + "/open/open.BIN";
    // The same with an unclosed quote and upper-case extensions: the pipe waits at open.BIN beside
    // open.CUE.
    ASSERT_EQ(mkfifo(openBin.c_str(), 0600), 0);

    struct Case {
        const char *name;
        std::function<DWORD()> call;
    };
    // Four sheets in one list; each is found below by its file name.
    ImageList images(folder + "/data.cue:" + pipeCue + ":" + folder + "/named/named.cue:" + folder + "/open/open.CUE");
    const int dataDrive = DriveNamed("data.cue");
    const int sheetDrive = DriveNamed("sheet.cue");
    const int namedDrive = DriveNamed("named.cue");
    const int openDrive = DriveNamed("open.CUE");
    ASSERT_GE(dataDrive, 0);
    ASSERT_GE(sheetDrive, 0);
    ASSERT_GE(namedDrive, 0);
    ASSERT_GE(openDrive, 0);
    // Calls that return a track count map -1 to 0 and anything else to 1, so every case expects 0
    // and FILEOPEN alike.
    const std::vector<Case> cases = {
        {"pipe as the data file of the sheet's own name",
         [&] { return BASS_CD_StreamCreate(namedDrive, 0, BASS_STREAM_DECODE); }},
        {"pipe of the sheet's own name beside an unclosed quote",
         [&] { return BASS_CD_GetTracks(openDrive) == DWORD(-1) ? 0u : 1u; }},
        {"pipe as the CUE sheet's data file",
         [&] { return BASS_CD_StreamCreate(dataDrive, 0, BASS_STREAM_DECODE); }},
        {"pipe as the CUE sheet", [&] { return BASS_CD_StreamCreate(sheetDrive, 0, BASS_STREAM_DECODE); }},
        {"track count of a disc on a pipe", [&] { return BASS_CD_GetTracks(dataDrive) == DWORD(-1) ? 0u : 1u; }},
        {"pipe as a media file",
         [&] { return BASS_StreamCreateFile(FALSE, pipe.c_str(), 0, 0, BASS_STREAM_DECODE); }},
        {"pipe as a module", [&] { return BASS_MusicLoad(FALSE, pipe.c_str(), 0, 0, BASS_MUSIC_DECODE, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 1 so that a call which never sets it cannot pass the check.
        DWORD result = 1;
        int error = BASS_OK;
        EXPECT_TRUE(ReturnsAtOnce(
            [&] {
                result = c.call();
                // The error code is read on the worker right after the call, on the thread that
                // made the call.
                error = BASS_ErrorGetCode();
            },
            {pipe, pipeCue, namedBin, openBin}));
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(error, BASS_ERROR_FILEOPEN);
    }
}

// Real-time playback: the no-sound clock device and SDL2's disk driver,
// which writes what would be heard to a file.
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <cstdlib>

#include "BassTestSupport.h"
#include "support/TestUtil.h"

using namespace basstest;

namespace {

double PositionSeconds(DWORD h) { return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)); }

struct SyncRecord {
    std::atomic<int> calls{0};
    std::atomic<bool> onMainThread{false};
    std::thread::id main = std::this_thread::get_id();
};

// Counts every call and sets onMainThread only when the callback runs on the thread that built the
// record, which is the test's own thread; both fields are atomics because the callback may run on
// another thread.
void CALLBACK_End(HSYNC, DWORD, DWORD, void *user) {
    auto *rec = static_cast<SyncRecord *>(user);
    if (std::this_thread::get_id() == rec->main) rec->onMainThread = true;
    ++rec->calls;
}

}  // namespace

TEST(BassPlayback, StatesPositionAndAnalysisOnTheNoSoundDevice) {
    Session session(0);
    ASSERT_TRUE(session.ok);
    QTemporaryDir dir;
    std::string path = MakeSine(dir, "tone.wav", 1000, 1.5);
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    SyncRecord ended;
    ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, CALLBACK_End, &ended), 0u);
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
    // A channel that is not playing has no level to report, so the expected value has every bit
    // set.
    EXPECT_EQ(BASS_ChannelGetLevel(h), static_cast<DWORD>(-1));

    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_PLAYING));
    ASSERT_TRUE(WaitFor([&] { return PositionSeconds(h) > 0.3; }));
    float fft[512];
    // An FFT1024 request returns 512 floats, half the transform size.
    ASSERT_EQ(BASS_ChannelGetData(h, fft, BASS_DATA_FFT1024), 512 * sizeof(float));
    // The tone is 1000 Hz: at 44100 Hz and 1024 points, 1000 × 1024 / 44100 ≈ 23.2, which falls in
    // bin 23.
    EXPECT_EQ(PeakBin(fft, 512), 23);
    DWORD level = BASS_ChannelGetLevel(h);
    // The level packs the left channel in the low 16 bits and the right in the high 16, full scale
    // 32768; a sine of peak 0.5 reads about 16384 on each side.
    EXPECT_NEAR((level & 0xffff) / 32768.0, 0.5, 0.01);
    EXPECT_NEAR((level >> 16) / 32768.0, 0.5, 0.01);

    // Pausing the whole output holds the position; starting it goes on.
    ASSERT_TRUE(BASS_Pause());
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_PAUSED));
    // The short wait lets the paused output settle before the position is sampled; 150 ms later it
    // must not have moved at all.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double paused = PositionSeconds(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(PositionSeconds(h), paused);
    // While the whole output is paused, starting a channel fails with BASS_ERROR_START.
    EXPECT_FALSE(BASS_ChannelPlay(h, FALSE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_START);
    ASSERT_TRUE(BASS_Start());
    ASSERT_TRUE(WaitFor([&] { return PositionSeconds(h) > paused; }));

    // Channel pause and stop keep the position; play without restart resumes.
    ASSERT_TRUE(BASS_ChannelPause(h));
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_PAUSED));
    ASSERT_TRUE(BASS_ChannelStop(h));
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
    double stopped = PositionSeconds(h);
    EXPECT_GT(stopped, 0.3);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // Play without restart goes on from the stopped position, never earlier.
    EXPECT_GE(PositionSeconds(h), stopped);

    // The end: stopped, at the full length, the END sync called off the main thread.
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }));
    ASSERT_TRUE(WaitFor([&] { return ended.calls == 1; }));
    EXPECT_FALSE(ended.onMainThread);
    // At the end the position equals the full length.
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), BASS_ChannelGetLength(h, BASS_POS_BYTE));
    EXPECT_TRUE(BASS_StreamFree(h));
    // After the free the handle is gone: IsActive returns 0 and sets the handle error.
    EXPECT_FALSE(BASS_ChannelIsActive(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST(BassPlayback, VolumeAndPanChangeWhatTheDiskDriverCaptures) {
    struct Case {
        float volume, pan, left, right;
    };
    // Expected peak = 0.8 × volume, with the side opposite the pan cut by (1 − |pan|): for 0.25
    // and pan 0.5, right is 0.2 and left 0.2 × 0.5 = 0.1; pan −1 silences the right.
    const Case cases[] = {
        {1.0f, 0.0f, 0.8f, 0.8f},
        {0.5f, -1.0f, 0.4f, 0.0f},
        {0.25f, 0.5f, 0.1f, 0.2f},
    };
    QTemporaryDir dir;
    std::string path = MakeSine(dir, "loud.wav", 1000, 0.6, {"-c:a", "pcm_f32le"}, 0.8);
    ASSERT_FALSE(path.empty());
    // Kept so the driver setting can be put back after the cases.
    const QByteArray oldDriver = qgetenv("SDL_AUDIODRIVER");
    for (const Case &c : cases) {
        QString capture = dir.filePath(QString("capture-%1-%2.raw").arg(c.volume).arg(c.pan));
        // Set before each Session so that SDL's disk driver writes each case to its own capture
        // file.
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", capture.toUtf8());
        {
            // The session ends at the close of this block, so the device is shut before the
            // capture is read.
            Session session(-1);
            ASSERT_TRUE(session.ok) << BASS_ErrorGetCode();
            HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
            ASSERT_NE(h, 0u);
            ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, c.volume));
            ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_PAN, c.pan));
            ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
            ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }));
        }
        QByteArray raw = testutil::ReadFile(capture);
        // The capture is read as interleaved stereo floats; integer division drops any trailing
        // partial sample.
        std::vector<float> out(static_cast<size_t>(raw.size()) / sizeof(float));
        memcpy(out.data(), raw.constData(), out.size() * sizeof(float));
        // The output played the whole file (and silence after it).
        EXPECT_GE(out.size() / 2, static_cast<size_t>(0.6 * 44100));
        EXPECT_NEAR(PeakOf(out, 2, 0), c.left, 0.02) << c.volume << " " << c.pan;
        EXPECT_NEAR(PeakOf(out, 2, 1), c.right, 0.02) << c.volume << " " << c.pan;
    }
    qputenv("SDL_AUDIODRIVER", oldDriver);
}

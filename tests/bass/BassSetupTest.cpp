// Set-up calls: version, configuration, init/free, devices, error codes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "BassTestSupport.h"

using namespace basstest;

TEST(BassSetup, VersionConfigAndInitStates) {
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
    EXPECT_EQ(BASS_StreamCreate(44100, 2, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);

    EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_BUFFER, 300));
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_BUFFER), 300u);
    EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1));
    EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 10000));
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_NET_TIMEOUT), 10000u);
    EXPECT_FALSE(BASS_SetConfig(9999, 1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);

    Session session(0);
    ASSERT_TRUE(session.ok);
    EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    BASS_INFO info{};
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.speakers, 2u);
    BASS_DEVICEINFO device{};
    ASSERT_TRUE(BASS_GetDeviceInfo(0, &device));
    EXPECT_STREQ(device.name, "No sound");
    EXPECT_TRUE(device.flags & BASS_DEVICE_INIT);
    EXPECT_GE(BASS_GetCPU(), 0.0f);
    EXPECT_TRUE(BASS_Pause());
    EXPECT_TRUE(BASS_Start());
}

TEST(BassSetup, ErrorCodesAreThreadLocal) {
    Session session(0);
    ASSERT_TRUE(session.ok);
    EXPECT_FALSE(BASS_ChannelPlay(12345, FALSE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    int other = -2;
    std::thread([&] {
        BASS_SetConfig(BASS_CONFIG_BUFFER, 500);
        other = BASS_ErrorGetCode();
    }).join();
    EXPECT_EQ(other, BASS_OK);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST(BassSetup, DefaultOutputThroughSdl) {
    // SDL's dummy driver: a real SDL output that discards what it gets.
    if (qgetenv("SDL_AUDIODRIVER").isEmpty()) qputenv("SDL_AUDIODRIVER", "dummy");
    Session session(-1);
    ASSERT_TRUE(session.ok) << BASS_ErrorGetCode();
    BASS_DEVICEINFO device{};
    ASSERT_TRUE(BASS_GetDeviceInfo(1, &device));
    EXPECT_TRUE(device.flags & BASS_DEVICE_DEFAULT);
    EXPECT_TRUE(device.flags & BASS_DEVICE_INIT);
    EXPECT_FALSE(BASS_GetDeviceInfo(1000, &device));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
}

TEST(BassSetup, RecordingInputsEndWithNullAndCallsWithoutSetUpFail) {
    Session session(0);
    if (BASS_RecordInit(-1)) {
        int count = 0;
        while (BASS_RecordGetInputName(count) && count < 1000) ++count;
        EXPECT_LT(count, 1000);
        if (count > 0) {
            EXPECT_NE(BASS_RecordGetInput(0, nullptr), static_cast<DWORD>(-1));
            EXPECT_TRUE(BASS_RecordSetInput(0, BASS_INPUT_ON, -1.0f));
        }
        EXPECT_FALSE(BASS_RecordSetInput(count, BASS_INPUT_OFF, -1.0f));
        EXPECT_TRUE(BASS_RecordFree());
    } else {
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);  // no capture device here
    }
    EXPECT_EQ(BASS_RecordStart(44100, 2, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_EQ(BASS_CD_GetTracks(1000), static_cast<DWORD>(-1));  // no such drive
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_EQ(BASS_Encode_Start(1, "x", 0, nullptr, nullptr), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST(BassSetup, ProcessEndingWithoutFreeExitsCleanly) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child starts the no-sound output with a playing channel and ends
    // without BASS_Free.
    child.start(QCoreApplication::applicationDirPath() + "/bass_exit_child", {});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

// Set-up calls: version, configuration, init/free, devices, error codes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/version.h>
}

#include "BassTestSupport.h"
#include "support/TestUtil.h"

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

// SDL's audio threads of this process (one while a playback device is open).
static int SdlPlaybackThreads() {
    int count = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (testutil::ReadFile(QStringLiteral("/proc/self/task/%1/comm").arg(task)).startsWith("SDLAudioP")) ++count;
    return count;
}

TEST(BassSetup, OutputDeviceSleepsWhileNothingPlays) {
    // A device that stays open wakes for every buffer of silence; it closes
    // while nothing plays and opens again when a channel starts.
    if (qgetenv("SDL_AUDIODRIVER").isEmpty()) qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir dir;
    const std::string path = MakeSine(dir, "tone.wav", 440, 20.0);
    ASSERT_FALSE(path.empty());
    Session session(-1);
    ASSERT_TRUE(session.ok) << BASS_ErrorGetCode();
    // Asleep once no SDL thread is seen for 300 ms: a thread just started is
    // nameless for a moment, so one look could miss a device opening.
    auto asleep = [] {
        int quietMs = 0;
        for (int waited = 0; waited < 10000 && quietMs < 300; waited += 10) {
            quietMs = SdlPlaybackThreads() == 0 ? quietMs + 10 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return quietMs >= 300;
    };
    // SDL names its thread from inside it, just after the device opens.
    auto awake = [] { return WaitFor([] { return SdlPlaybackThreads() == 1; }); };
    ASSERT_TRUE(asleep()) << "the idle device stays open";
    EXPECT_EQ(BASS_GetCPU(), 0.0f);

    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    auto playsOn = [h] {
        const QWORD from = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
        return WaitFor([&] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > from; });
    };
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_TRUE(awake());
    EXPECT_TRUE(playsOn());

    // The whole output paused: the device sleeps at once and BASS_Start wakes it.
    ASSERT_TRUE(BASS_Pause());
    EXPECT_EQ(SdlPlaybackThreads(), 0);
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_PAUSED));
    ASSERT_TRUE(BASS_Start());
    EXPECT_TRUE(awake());
    EXPECT_TRUE(playsOn());

    // A stopped channel: the device sleeps after a while; playing wakes it.
    ASSERT_TRUE(BASS_ChannelStop(h));
    ASSERT_TRUE(asleep());
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_TRUE(awake());
    EXPECT_TRUE(playsOn());
    EXPECT_TRUE(BASS_StreamFree(h));
}

TEST(BassSetup, NoSoundClockSleepsWhileNothingPlays) {
    QTemporaryDir dir;
    const std::string path = MakeSine(dir, "tone.wav", 440, 20.0);
    ASSERT_FALSE(path.empty());
    Session session(0);
    ASSERT_TRUE(session.ok);
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    // Asleep since the set-up (nothing played for a second), the clock still
    // plays a channel started later, and one resumed after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_TRUE(WaitFor([h] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > 0; }));
    ASSERT_TRUE(BASS_Pause());
    const QWORD paused = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    ASSERT_TRUE(BASS_Start());
    EXPECT_TRUE(WaitFor([h, paused] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > paused; }));
    ASSERT_TRUE(BASS_ChannelStop(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const QWORD stopped = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    EXPECT_TRUE(WaitFor([h, stopped] { return BASS_ChannelGetPosition(h, BASS_POS_BYTE) > stopped; }));
    EXPECT_TRUE(BASS_StreamFree(h));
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
        // The system's default device, all a driver without a device list
        // offers, has a type the input list can name.
        for (int i = 0; i < count; ++i)
            if (std::string(BASS_RecordGetInputName(i)) == "System audio capture device") {
                EXPECT_EQ(BASS_RecordGetInput(i, nullptr) & BASS_INPUT_TYPE_MASK, DWORD(BASS_INPUT_TYPE_WAVE));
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

// The C libraries of the sound library are opened on first use. In a child
// process without some of them, every call that needs one fails with an
// error code, the reason is said once per library, and what needs none of
// them still works. FFmpeg, libcurl and SDL2 are shadowed by an empty
// library; libmpg123, libopenmpt, FFTW and libcdio are refused by the
// child's dlopen, since Debian's FFmpeg needs the first two.
TEST(BassSetup, WithoutTheLibrariesOpenedOnFirstUseTheCallsThatNeedThemFailWithACode) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string wav = MakeSine(dir, "tone.wav", 440, 0.2);
    const std::string flac = MakeSine(dir, "tone.flac", 440, 0.2);
    const std::string mp3 = MakeSine(dir, "tone.mp3", 440, 0.2);
    const std::string module = WriteModule(dir, "song.mod", "Song");
    const QString cue = testutil::WriteCdImage(dir.path(), "disc", {{75, 441}});
    ASSERT_FALSE(wav.empty() || flac.empty() || mp3.empty() || module.empty() || cue.isEmpty());

    struct Expected {
        const char *name;
        int succeeded;
        int code;
    };
    const struct {
        const char *missing;
        QStringList shadowed;  // by the empty library
        QStringList refused;   // by the child's dlopen
        std::vector<Expected> results;
        std::vector<const char *> said;     // each exactly once on stderr
        std::vector<const char *> unsaid;
    } runs[] = {
        {"FFmpeg, libcurl and SDL2",
         // Every FFmpeg library needs libavutil, and it is the one opened first.
         {QString("libavutil.so.%1").arg(LIBAVUTIL_VERSION_MAJOR), "libcurl.so.4", "libSDL2-2.0.so.0"},
         {},
         {
             {"init_default_device", 0, BASS_ERROR_DRIVER},
             {"default_device_info", 0, BASS_ERROR_DEVICE},
             {"record_init", 0, BASS_ERROR_DRIVER},
             {"no_sound_device_info", 1, BASS_OK},
             // Plain WAV and MPEG audio are recognised and decoded without FFmpeg.
             {"wav_file", 1, BASS_OK},
             {"wav_memory", 1, BASS_OK},
             {"addon_load", 1, BASS_OK},
             {"flac_file_with_addon", 0, BASS_ERROR_NOTAVAIL},
             {"mp3_file", 1, BASS_OK},
             {"url", 0, BASS_ERROR_NOTAVAIL},
             {"module_load", 1, BASS_OK},
             {"module_play", 1, BASS_OK},
             {"user_stream_play_at_output_rate", 1, BASS_OK},
             {"user_stream_play_at_other_rate", 0, BASS_ERROR_NOTAVAIL},
             {"fft_data", 1, BASS_OK},
             {"sample_data", 1, BASS_OK},
             {"cd_info", 1, BASS_OK},
             {"cd_tracks", 1, BASS_OK},
             {"cd_stream", 1, BASS_OK},
             {"acm_format", 0, BASS_ERROR_NOTAVAIL},
             {"acm_file", 0, BASS_ERROR_NOTAVAIL},
         },
         // The FFmpeg add-on has a table of its own.
         {"libbass: FFmpeg cannot be loaded", "bass_ffmpeg: FFmpeg cannot be loaded",
          "libbass: libcurl cannot be loaded", "libbass: SDL2 cannot be loaded"},
         {"libmpg123", "libopenmpt", "FFTW", "libcdio"}},
        {"libmpg123, libopenmpt, FFTW and libcdio",
         {},
         {"libmpg123.so.0", "libopenmpt.so.0", "libfftw3f.so.3", "libcdio.so.19"},
         {
             // The devices, the Internet stream and the encoders depend on
             // this machine here: they are left out.
             {"no_sound_device_info", 1, BASS_OK},
             {"wav_file", 1, BASS_OK},
             {"wav_memory", 1, BASS_OK},
             {"addon_load", 1, BASS_OK},
             {"flac_file_with_addon", 1, BASS_OK},
             {"mp3_file", 0, BASS_ERROR_NOTAVAIL},
             {"module_load", 0, BASS_ERROR_NOTAVAIL},
             {"module_play", 0, BASS_ERROR_HANDLE},
             {"user_stream_play_at_output_rate", 1, BASS_OK},
             {"user_stream_play_at_other_rate", 1, BASS_OK},
             {"fft_data", 0, BASS_ERROR_NOTAVAIL},
             {"sample_data", 1, BASS_OK},
             {"cd_info", 0, BASS_ERROR_DEVICE},
             {"cd_tracks", 0, BASS_ERROR_DEVICE},
             {"cd_stream", 0, BASS_ERROR_DEVICE},
         },
         {"libbass: libmpg123 cannot be loaded", "libbass: libopenmpt cannot be loaded",
          "libbass: FFTW cannot be loaded", "libbass: libcdio cannot be loaded"},
         {"FFmpeg", "SDL2", "libcurl"}},
    };
    const QString empty = QCoreApplication::applicationDirPath() + "/libbass_test_empty_library.so";
    for (const auto &run : runs) {
        SCOPED_TRACE(std::string("without ") + run.missing);
        const QString shadows = dir.filePath("shadows");
        ASSERT_TRUE(QDir(shadows).removeRecursively() && QDir().mkpath(shadows));
        for (const QString &name : run.shadowed)
            ASSERT_TRUE(QFile::copy(empty, shadows + "/" + name)) << name.toStdString();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_LIBRARY_PATH", shadows);
        env.insert("BASS_TEST_REFUSED_LIBRARIES", run.refused.join(':'));
        env.insert("VELMORA_CD_IMAGES", cue);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationDirPath() + "/bass_missing_libraries_child",
                    {QString::fromStdString(wav), QString::fromStdString(flac), QString::fromStdString(module),
                     dir.filePath("encoded.wav"), QString::fromStdString(mp3), QFileInfo(cue).fileName()});
        ASSERT_TRUE(child.waitForFinished(60000));
        const std::string out = child.readAllStandardOutput().toStdString();
        const std::string err = child.readAllStandardError().toStdString();
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << out << err;
        ASSERT_EQ(child.exitCode(), 0) << out << err;

        std::map<std::string, std::pair<int, int>> results;  // name -> (succeeded, error code)
        std::istringstream lines(out);
        std::string name;
        int succeeded = 0, code = 0;
        while (lines >> name >> succeeded >> code) results[name] = {succeeded, code};
        for (const Expected &e : run.results) {
            SCOPED_TRACE(e.name);
            ASSERT_EQ(results.count(e.name), 1u) << out;
            EXPECT_EQ(results[e.name], std::make_pair(e.succeeded, e.code));
        }
        for (const char *line : run.said) {
            const size_t first = err.find(line);
            EXPECT_NE(first, std::string::npos) << line << "\n" << err;
            EXPECT_EQ(err.find(line, first + 1), std::string::npos) << "said more than once:\n" << err;
        }
        for (const char *library : run.unsaid)
            EXPECT_EQ(err.find(std::string(library) + " cannot be loaded"), std::string::npos) << err;
    }
}

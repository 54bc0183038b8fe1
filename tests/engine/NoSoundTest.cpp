// A machine without a usable output device: the engine says so once and
// plays on the no-sound device.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "support/TestUtil.h"
#include "engine/BassBackEnd.h"

using enginetest::EngineTest;

namespace {

// SetUp has already started the engine with the output device failing, so each test begins with
// the start-up message recorded and the no-sound device in use.
class NoSoundCard : public EngineTest {};

TEST_F(NoSoundCard, ShowsMessageOnceThenPlays) {
  // This message came from SetUp's start, and the test does not clear it; the last check counts
  // against it.
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].kind, PromptKind::Error);
  EXPECT_EQ(prompts->shown[0].caption, "Error");
  EXPECT_EQ(prompts->shown[0].text, "Can't initialize digital sound system\nStarting with NO sound");
  // Device 0 is the no-sound device.
  EXPECT_EQ(BASS_GetDevice(), 0u);
  EXPECT_TRUE(FloatDSPEnabled);
  // After the start, with no file open, the state is 2.
  EXPECT_EQ(PlayState, 2);
  EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
  EXPECT_NE(VELMAP_AUDIOVIDEO_API_Play, nullptr);
  EXPECT_NE(VELMAP_AUDIOVIDEO_API_ShutdownAudio, nullptr);

  const QString file = Fixture("tone.wav");
  ASSERT_TRUE(testutil::MakeTone(file, 440, 1.0, {"-ac", "2"}));
  CurrentFileName = file;
  // The no-sound device still plays the channel on a clock, so the position advances and the
  // one-second tone ends with state 3.
  ASSERT_TRUE(VELMAP_AUDIOVIDEO_API_OpenCurrentFile());
  VELMAP_AUDIOVIDEO_API_Play();
  VELMAP_AUDIOVIDEO_API_UpdatePosition();
  ASSERT_TRUE(enginetest::WaitForEnd(10000));
  EXPECT_GE(CurrentPositionSeconds, 1);
  EXPECT_EQ(PlayState, 3);
  // Opening and playing on the no-sound device add no second message.
  EXPECT_EQ(prompts->shown.size(), 1) << "the message is shown once";
}

TEST_F(NoSoundCard, SoundDeviceReport) {
  prompts->shown.clear();
  // The report is both kept in SoundDeviceReport and shown as one prompt captioned "BASS INFO".
  VELMAP_AUDIOVIDEO_API_GetSoundDeviceReport();
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].caption, "BASS INFO");
  const QStringList lines = SoundDeviceReport.split('\n');
  EXPECT_TRUE(lines[0].startsWith("Sound Device used by Velmora Audio Player : "));
  // The real output: the no-sound device, its rate and channels; nothing of
  // another platform's sound system.
  EXPECT_EQ(lines[0], "Sound Device used by Velmora Audio Player : No sound");
  BASS_INFO info{};
  // The rate and channel lines must match the library's own device info.
  ASSERT_TRUE(BASS_GetInfo(&info));
  EXPECT_TRUE(lines.contains("Audio driver (SDL) = none (no sound: the channels play on a clock)"));
  EXPECT_TRUE(lines.contains("Device name = No sound"));
  EXPECT_TRUE(lines.contains(QString("Sampling rate = %1 Hz").arg(info.freq)));
  EXPECT_TRUE(lines.contains(QString("Channels = %1").arg(info.speakers)));
  EXPECT_GT(info.freq, 0u);
  for (const char *foreign : {"DirectSound", "DirectX", "Microsoft", "hardware memory", "3D sample"})
    EXPECT_FALSE(SoundDeviceReport.contains(foreign)) << foreign;
  EXPECT_TRUE(lines.last().startsWith("Minimum Recommended Buffer Length = "));
  EXPECT_TRUE(lines.last().endsWith("ms"));
}

TEST_F(NoSoundCard, ShutdownEmptiesTheTableAndStartsAgain) {
  EXPECT_GT(SupportedFileTypeCount(), 0);
  // Shutting down empties the file-type table. Binding again rebuilds it, and because the device
  // still fails, the no-sound message is shown a second time.
  BASSAPI_Shutdown();
  EXPECT_EQ(SupportedFileTypeCount(), 0);
  prompts->shown.clear();
  ASSERT_TRUE(BindBassAudioApi());
  EXPECT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(BASS_GetDevice(), 0u);
}

}  // namespace

namespace {

// The table and the plug-in table as the program folder's own add-on and
// input plug-ins make them.
TEST_F(NoSoundCard, ProgramFolderAddOnsAndInputPlugins) {
  // Takes the first row with the exact extension, or -1, like the fixture helper in the file-type
  // tests.
  auto rowOf = [](const QString &extension) {
    for (int i = 0; i < SupportedFileTypes.size(); ++i)
      if (SupportedFileTypes[i].Extension == extension) return i;
    return -1;
  };
  const int flac = rowOf(".flac");
  ASSERT_GE(flac, 0);
  // The program folder's add-on supplies the .flac row, and add-on rows sort ahead of the module
  // rows.
  EXPECT_EQ(SupportedFileTypes[flac].HandlerName, "bass_ffmpeg.so");
  EXPECT_EQ(SupportedFileTypes[flac].MediaType, VELMAP_AUDIOVIDEO_API_mtStream);
  EXPECT_LT(flac, rowOf(".xm"));
  const int zip = rowOf(".zip");
  ASSERT_GE(zip, 0);
  EXPECT_EQ(SupportedFileTypes[zip].HandlerName, "vpinput_archive.so");
  EXPECT_EQ(SupportedFileTypes[zip].MediaType, VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES);
  const int m3u = rowOf(".m3u");
  ASSERT_GE(m3u, 0);
  EXPECT_EQ(SupportedFileTypes[m3u].MediaType, VELMAP_AUDIOVIDEO_API_mtvpInputPLAYLIST);
  EXPECT_EQ(MediaFileTypeOfFile("/music/pack.zip/a.mp3"),
            VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES);
  // The engine keeps every input plug-in loaded while it runs.
  EXPECT_EQ(InputPluginTable.LoadedInputPluginCount, ListInputPluginFiles().size());
  EXPECT_GE(InputPluginTable.LoadedInputPluginCount, 3);
  BASSAPI_Shutdown();
  EXPECT_EQ(InputPluginTable.LoadedInputPluginCount, 0);
  // Binds again so the fixture's TearDown has a running engine to shut down.
  BindBassAudioApi();  // for the fixture's own shut-down
}

}  // namespace

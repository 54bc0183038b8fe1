// The Sonique visualisation host against the default module and recording
// test modules, with the real engine playing a 440 Hz tone.
#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "core/ProgramPaths.h"
#include "engine/EngineApi.h"
#include "deck/PlayPlaylistEntry.h"
#include "plugins/VisualPluginHost.h"
#include "support/TestUtil.h"
#include "visuals/VisTestSupport.h"

using namespace vistest;

namespace {

// ---- Conversions (no module needed) ----

struct WaveCase {
  const char *what;
  int pair;        // pair index written
  float left, right;
  int index;       // output index read
  int8_t expectLeft, expectRight;
};

TEST(SoniqueVisConversion, WaveformScalesSaturatesAndStaysInsideThePairs) {
  const WaveCase cases[] = {
      {"full scale", 0, 1.0f, -1.0f, 0, 127, -127},
      {"half-way values read the same pair", 0, 0.5f, -0.5f, 1, 64, -64},  // 63.5 -> 64 (halves to even)
      {"a half rounds to even", 2, 0.25f, 0.0f, 3, 32, 0},                 // x = 1.5 -> pair 2
      {"loud samples saturate", 7, 3.0f, -3.0f, 14, 127, -128},
      {"the last value reads the last pair", 255, 0.75f, -0.25f, 511, 95, -32},
  };
  for (const WaveCase &c : cases) {
    SCOPED_TRACE(c.what);
    float wave[512] = {};
    wave[2 * c.pair] = c.left;
    wave[2 * c.pair + 1] = c.right;
    SoniqueVisData data{};
    ConvertWaveformData(wave, 0.5, data);
    EXPECT_EQ(data.Waveform[0][c.index], c.expectLeft);
    EXPECT_EQ(data.Waveform[1][c.index], c.expectRight);
  }
}

TEST(SoniqueVisConversion, SpectrumTakesTheRootAndSaturates) {
  const struct {
    float magnitude;
    uint8_t expect;
  } cases[] = {{0.0f, 0}, {1.0f, 127}, {0.25f, 64}, {4.0f, 127}, {-0.5f, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.magnitude);
    float spectrum[512] = {};
    spectrum[2 * 255] = c.magnitude;
    spectrum[2 * 255 + 1] = c.magnitude;
    SoniqueVisData data{};
    ConvertSpectrumData(spectrum, 1.0, data);
    EXPECT_EQ(data.Spectrum[0][255], c.expect);
    EXPECT_EQ(data.Spectrum[1][255], c.expect);
  }
}

// ---- The host with a recording module ----

class SoniqueVisHost : public VisHostTest {
protected:
  void Play() {
    PlayPlaylistEntry(PlayEntry_PlaySelected);
    ASSERT_EQ(PlayState.load(), 0);
    QTest::qWait(300);  // the analysis ring fills
  }
};

TEST_F(SoniqueVisHost, RecordingModuleIsLoadedFedDrawnClickedAndUnloaded) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule record(Module("recording"));
  record.Reset();
  StartSoniqueVisPlugin(Module("recording"));
  ASSERT_TRUE(SoniqueVisThreadRunning());
  EXPECT_EQ(SoniqueVisModuleName(), "Recording test module");
  ASSERT_TRUE(WaitForFrames(5));

  // The picture reaches the target at the bitmap's size.
  EXPECT_EQ(lastPicture.size(), QSize(256, 256));
  EXPECT_EQ(lastPicture.pixel(0, 0) & 0xFFFFFF, 0x336699u);

  // The tone's waveform and its spectrum peak: 440 Hz in 1024-point bins of
  // 43 Hz is bin 10; a mono channel gives neighbouring bins as one pair, so
  // the peak is pair 5 on the left.
  const SoniqueVisData data = record.LastData();
  EXPECT_GT(data.MillisSec, 0u);
  // The generated sine has an amplitude of 1/8: 127 / 8 is about 16.
  const int8_t *wave = data.Waveform[0];
  EXPECT_NEAR(*std::max_element(wave, wave + 512), 16, 2);
  EXPECT_NEAR(*std::min_element(wave, wave + 512), -16, 2);
  const uint8_t *spectrum = data.Spectrum[0];
  EXPECT_EQ(std::max_element(spectrum, spectrum + 256) - spectrum, 5);
  EXPECT_GT(spectrum[5], 40);

  SoniqueVisPluginClicked(5, 7, 1);
  StopSoniqueVisPlugin();
  EXPECT_FALSE(SoniqueVisThreadRunning());
  EXPECT_FALSE(RenderThreadAlive());
  EXPECT_EQ(SoniqueVisModuleRecord(), nullptr);

  const QStringList calls = record.Calls();
  const QString settings = ProgramFolderPath() + "/vis.ini";
  ASSERT_GE(calls.size(), 6);
  EXPECT_EQ(calls.mid(0, 4),
            QStringList({"QueryModule", "OpenSettings " + settings, "Initialize", "Render 256 256 256"}));
  EXPECT_TRUE(calls.contains("Clicked 5 7 1"));
  EXPECT_EQ(calls.last(), "SaveSettings " + settings);
  EXPECT_FALSE(calls.contains("Deinit"));
}

// While the visuals window is hidden or minimised, or the deck is hidden,
// the thread neither draws nor wakes; shown again, it draws on.
TEST_F(SoniqueVisHost, NothingIsDrawnAndTheThreadSleepsWhileNotOnScreen) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule record(Module("recording"));
  StartSoniqueVisPlugin(Module("recording"));
  ASSERT_TRUE(WaitForFrames(2));
  const struct {
    const char *what;
    bool window, deck;
  } cases[] = {{"visuals window minimised", false, true}, {"deck hidden", true, false}, {"both", false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    SetSoniqueVisShowing(c.window, c.deck);
    ASSERT_TRUE(WaitUntil([] { return SoniqueVisRenderThreadSleeping(); }));
    const int seen = picturesSeen;
    const uint64_t rendered = SoniqueVisFramesRendered.load(), wakeups = SoniqueVisThreadWakeups.load();
    QTest::qWait(200);
    EXPECT_EQ(picturesSeen, seen) << "pictures while not on screen";
    EXPECT_EQ(SoniqueVisFramesRendered.load(), rendered);
    EXPECT_EQ(SoniqueVisThreadWakeups.load(), wakeups) << "the thread woke while not on screen";
    SetSoniqueVisShowing(true, true);
    EXPECT_TRUE(WaitForFrames(2));
  }
}

// A picture equal to the last one is not handed over; a new size still is.
TEST_F(SoniqueVisHost, OnlyNewPicturesAreHandedOver) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule record(Module("still"));
  record.Reset();
  StartSoniqueVisPlugin(Module("still"));
  ASSERT_TRUE(WaitForFrames(1));
  ASSERT_TRUE(WaitUntil([&] { return record.Calls().filter("Render").size() >= 10; }));
  EXPECT_EQ(picturesSeen, 1) << "the same picture handed over again";
  RequestSoniqueVisSize(200, 100);
  ASSERT_TRUE(WaitUntil([&] { return lastPicture.size() == QSize(200, 100); }));
  StopSoniqueVisPlugin();
  RequestSoniqueVisSize(256, 256);
}

// A stopped player keeps its module: the picture fades out for a while and
// the thread then sleeps; a click wakes it for a while to draw its effect.
TEST_F(SoniqueVisHost, StoppedPlayerDrawsAWhileThenSleepsAndAClickWakesIt) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule record(Module("recording"));
  StartSoniqueVisPlugin(Module("recording"));
  ASSERT_TRUE(WaitForFrames(2));
  VELMAP_AUDIOVIDEO_API_Stop();
  ASSERT_TRUE(WaitUntil([] { return SoniqueVisRenderThreadSleeping(); }, 5000)) << "draws on without data";
  EXPECT_TRUE(SoniqueVisThreadRunning());
  const int seen = picturesSeen;
  SoniqueVisPluginClicked(3, 4, 1);
  EXPECT_TRUE(WaitForFrames(2)) << "the click's effect is drawn";
  EXPECT_TRUE(record.Calls().contains("Clicked 3 4 1"));
  EXPECT_GT(picturesSeen, seen);
  ASSERT_TRUE(WaitUntil([] { return SoniqueVisRenderThreadSleeping(); }, 5000));
  // Playing again wakes it through the visuals screen's call.
  ASSERT_NO_FATAL_FAILURE(Play());
  SetSoniqueVisShowing(true, true);
  EXPECT_TRUE(WaitForFrames(3));
  EXPECT_FALSE(SoniqueVisRenderThreadSleeping());
}

// On a stopped player a module that changes its picture at every frame draws
// only its first pictures when it starts or its window is shown again, then
// sleeps: silence is not animated for the whole resting while (a hundred
// frames), which kept a fresh start busy for a second and a half.
TEST_F(SoniqueVisHost, StoppedPlayerDrawsOnlyTheFirstPicturesOfAStartOrAComeBack) {
  VELMAP_AUDIOVIDEO_API_Stop();
  RecordingModule record(Module("recording"));
  const struct {
    const char *what;
    std::function<void()> change;
  } cases[] = {
      {"module started", [this] { StartSoniqueVisPlugin(Module("recording")); }},
      {"window shown again", [] {
         SetSoniqueVisShowing(false, true);
         SetSoniqueVisShowing(true, true);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t rendered = SoniqueVisFramesRendered.load();
    c.change();
    ASSERT_TRUE(WaitForFrames(1)) << "the first picture is drawn";
    ASSERT_TRUE(WaitUntil([] { return SoniqueVisRenderThreadSleeping(); }));
    EXPECT_LE(SoniqueVisFramesRendered.load() - rendered, 4u) << "silence animated";
  }
  StopSoniqueVisPlugin();
}

TEST_F(SoniqueVisHost, FlagsDecideWhatIsFetchedAndCleared) {
  ASSERT_NO_FATAL_FAILURE(Play());
  {
    // Flags 0: nothing is fetched, so the record keeps its last contents while
    // the tone plays on; Version 0: no clicks.
    RecordingModule record(Module("silent"));
    record.Reset();
    StartSoniqueVisPlugin(Module("silent"));
    ASSERT_TRUE(WaitForFrames(3));
    const SoniqueVisData before = record.LastData();
    ASSERT_TRUE(WaitForFrames(5));
    SoniqueVisPluginClicked(1, 2, 1);
    StopSoniqueVisPlugin();
    const SoniqueVisData after = record.LastData();
    EXPECT_GT(after.MillisSec, before.MillisSec);
    EXPECT_EQ(std::memcmp(before.Waveform, after.Waveform, sizeof before.Waveform), 0);
    EXPECT_EQ(std::memcmp(before.Spectrum, after.Spectrum, sizeof before.Spectrum), 0);
    EXPECT_FALSE(record.Calls().filter("Clicked").size());
  }
  {
    // Flag 4: every Render starts from a cleared buffer, though the module
    // painted the whole picture last time.
    RecordingModule record(Module("clearing"));
    StartSoniqueVisPlugin(Module("clearing"));
    ASSERT_TRUE(WaitForFrames(3));
    StopSoniqueVisPlugin();
    EXPECT_EQ(record.LastPixelOnEntry(0), 0u);
    EXPECT_EQ(record.LastPixelOnEntry(256 * 256 - 1), 0u);
  }
  {
    // Without flag 4 the module finds its last picture.
    RecordingModule record(Module("recording"));
    StartSoniqueVisPlugin(Module("recording"));
    ASSERT_TRUE(WaitForFrames(3));
    StopSoniqueVisPlugin();
    EXPECT_EQ(record.LastPixelOnEntry(0), 0x336699u);
  }
}

TEST_F(SoniqueVisHost, ResizeTakesEffectAtTheNextPicture) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule record(Module("recording"));
  StartSoniqueVisPlugin(Module("recording"));
  ASSERT_TRUE(WaitForFrames(1));
  RequestSoniqueVisSize(320, 200);
  ASSERT_TRUE(WaitUntil([&] { return lastPicture.size() == QSize(320, 200); }));
  StopSoniqueVisPlugin();
  EXPECT_TRUE(record.Calls().contains("Render 320 200 320"));
  // The next start keeps the last size.
  EXPECT_EQ(SoniqueVisBitmapSize(), QSize(320, 200));
  RequestSoniqueVisSize(256, 256);
}

TEST_F(SoniqueVisHost, StartingAnotherModuleUnloadsTheFirst) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule first(Module("recording"));
  first.Reset();
  StartSoniqueVisPlugin(Module("recording"));
  ASSERT_TRUE(WaitForFrames(1));
  StartSoniqueVisPlugin(DefaultModule());
  EXPECT_TRUE(first.Calls().last().startsWith("SaveSettings "));
  EXPECT_EQ(SoniqueVisModuleName(), "Velmora Templates");
  EXPECT_TRUE(WaitForFrames(2));
}

// A file that does not load as a module leaves nothing loaded or running.
TEST_F(SoniqueVisHost, ModulesThatFailToLoadLeaveNothingRunning) {
  const QString outside = program.filePath("recording.svp");
  ASSERT_TRUE(QFile::copy(Module("recording"), outside));
  const QString wrongExtension = QFileInfo(Module("recording")).path() + "/recording.so";
  ASSERT_TRUE(QFile::copy(Module("recording"), wrongExtension));
  const QString notALibrary = QFileInfo(Module("recording")).path() + "/text.svp";
  testutil::WriteFile(notALibrary, "not a library");
  const struct {
    const char *what;
    QString path;
  } cases[] = {
      {"no QueryModule export", Module("noexport")},
      {"missing file", Module("missing")},
      {"outside visplugins", outside},
      {"not .svp", wrongExtension},
      {"not a library", notALibrary},
      {"relative name", "visplugins/tests/recording.svp"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    StartSoniqueVisPlugin(c.path);
    EXPECT_FALSE(SoniqueVisThreadRunning());
    EXPECT_FALSE(RenderThreadAlive());
    EXPECT_EQ(SoniqueVisModuleRecord(), nullptr);
  }
}

// Without Initialize a module is loaded but never drawn, and its settings are
// neither opened nor saved.
TEST_F(SoniqueVisHost, ModuleWithoutInitializeIsNeverRendered) {
  ASSERT_NO_FATAL_FAILURE(Play());
  RecordingModule record(Module("noinit"));
  record.Reset();
  StartSoniqueVisPlugin(Module("noinit"));
  QTest::qWait(150);
  StopSoniqueVisPlugin();
  EXPECT_EQ(record.Calls(), QStringList({"QueryModule"}));
  EXPECT_EQ(picturesSeen, 0);
  EXPECT_FALSE(RenderThreadAlive());
}

TEST_F(SoniqueVisHost, QueryReadsNameVersionAndFlagsWithoutKeepingTheLibrary) {
  QuerySoniqueVisPluginInfo(Module("recording"));
  EXPECT_EQ(SoniqueVisPluginQueryResult.Name, "Recording test module");
  EXPECT_EQ(SoniqueVisPluginQueryResult.Version, 1u);
  EXPECT_EQ(SoniqueVisPluginQueryResult.Flags, 3u);
  EXPECT_EQ(dlopen(QFile::encodeName(Module("recording")).constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);

  QuerySoniqueVisPluginInfo(DefaultModule());
  EXPECT_EQ(SoniqueVisPluginQueryResult.Name, "Velmora Templates");
  EXPECT_EQ(SoniqueVisPluginQueryResult.Flags, 3u);

  QuerySoniqueVisPluginInfo(Module("noexport"));
  EXPECT_TRUE(SoniqueVisPluginQueryResult.Name.isEmpty());
  EXPECT_EQ(SoniqueVisPluginQueryResult.Version, 0u);
  EXPECT_EQ(SoniqueVisPluginQueryResult.Flags, 0u);
}

// ---- The default module ----

// Pixels that are not black.
int LitPixels(const QImage &picture) {
  int lit = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) lit += (picture.pixel(x, y) & 0xFFFFFF) != 0;
  return lit;
}

TEST_F(SoniqueVisHost, DefaultModuleDrawsMovingPicturesAndKeepsItsChoice) {
  ASSERT_NO_FATAL_FAILURE(Play());
  testutil::WriteFile(ProgramFolderPath() + "/vis.ini", "[Other module]\r\nKey=kept\r\n");
  StartSoniqueVisPlugin(DefaultModule());
  ASSERT_TRUE(WaitForFrames(10));
  const QImage first = lastPicture;
  ASSERT_TRUE(WaitForFrames(10));
  EXPECT_GT(LitPixels(first), 256 * 256 / 50) << "the picture is nearly blank";
  EXPECT_NE(first, lastPicture) << "the picture does not move";

  // A click steps to the next effect; the choice is saved at unload beside
  // the other module's section, and read back at the next start.
  SoniqueVisPluginClicked(10, 10, 1);
  StopSoniqueVisPlugin();
  const QString ini = QString::fromUtf8(testutil::ReadFile(ProgramFolderPath() + "/vis.ini"));
  EXPECT_TRUE(ini.contains("[Other module]\r\nKey=kept\r\n"));
  EXPECT_TRUE(ini.contains("[SoniqueVisTemplates]\r\nMode=1\r\n")) << ini.toStdString();
  StartSoniqueVisPlugin(DefaultModule());
  SoniqueVisPluginClicked(10, 10, 1);
  StopSoniqueVisPlugin();
  EXPECT_TRUE(QString::fromUtf8(testutil::ReadFile(ProgramFolderPath() + "/vis.ini")).contains("Mode=2"));
}

}  // namespace

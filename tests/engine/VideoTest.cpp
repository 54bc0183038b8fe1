// Media of type 5 through the engine on the no-sound device: generated video
// files (length, position, seek, pictures in the drawing area, pause, end),
// MIDI and Sun audio through the media framework, subtitles beside a
// video, and unplayable files on the engine's error path.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

#include <QTimer>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineTestSupport.h"
#include "MediaGraph.h"
#include "MediaTestSupport.h"
#include "engine/BassBackEnd.h"
#include "engine/BassPlayback.h"
#include "engine/SubRipSubtitles.h"
#include "engine/VideoPlayback.h"
#include "core/ReaderThread.h"
#include "support/TestUtil.h"

using enginetest::EngineTest;
using mediatest::WaitUntil;

namespace {

constexpr int64_t Ms = 1000000;

class Video : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    area.resize(400, 300);
    VideoDisplayControl = &area;
    VideoPictureHooks().ShowPicture = [this](const QImage &picture) {
      ++pictures;
      shown = picture;
    };
  }
  void TearDown() override {
    EngineTest::TearDown();
    VideoPictureHooks() = {};
    VideoDisplayControl = nullptr;
    VideoAudioSinkOverride.clear();
    PlaylistHaltOnDefectiveFile = false;
    VideoAspectMode = 1;
  }
  QWidget area;
  int pictures = 0;
  QImage shown;
};

TEST_F(Video, FilesPlayThroughTheEngine) {
  const struct {
    const char *name;
    QStringList options;
  } cases[] = {
      {"clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
      {"clip.mpg", {"-c:v", "mpeg2video", "-q:v", "2", "-c:a", "mp2"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Fixture(c.name);
    ASSERT_TRUE(mediatest::MakeTestVideo(file, 3.0, c.options));
    EXPECT_EQ(MediaFileTypeOfFile(file), VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
    ASSERT_TRUE(Open(file));
    EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
    EXPECT_GT(BitRateKbps, 0);
    EXPECT_EQ(CurrentChannelFormat.SampleRate, 44100u);
    mediagraph::TMediaGraph *graph = CurrentVideoGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_NEAR(double(graph->DurationNs()), 3000.0 * Ms, 100.0 * Ms);
    // Whole seconds, the fraction dropped (a stream a few frames short of
    // 3 s counts 2).
    const int64_t seconds = graph->DurationNs() / (1000 * Ms);
    EXPECT_EQ(MediaLengthSeconds, std::max<int64_t>(seconds, 1));
    EXPECT_EQ(BASSAPI_GetFileLength(file), seconds);

    pictures = 0;
    BASSAPI_Play();
    EXPECT_EQ(PlayState, 0);
    EXPECT_EQ(IsVideoActive(VideoHandle), 1);
    ASSERT_TRUE(WaitUntil([&] { return pictures >= 3; }, 5000)) << "pictures reach the drawing area";
    ASSERT_EQ(shown.size(), QSize(400, 300));
    int width = 0, height = 0;
    QRect picture;
    ASSERT_TRUE(FitVideoWindow(width, height, picture));
    EXPECT_EQ(QSize(width, height), QSize(320, 240));
    EXPECT_EQ(picture, QRect(0, 0, 400, 300));
    QString why;
    EXPECT_TRUE(mediatest::HasTestsrcBars(shown, picture, &why)) << why.toStdString();

    // Half of the length: second 1.
    SeekPercent = 50;
    BASSAPI_Seek();
    EXPECT_NEAR(double(graph->PositionNs()), 1000.0 * Ms, 100.0 * Ms);
    BASSAPI_UpdatePosition();
    EXPECT_EQ(CurrentPositionSeconds, 1);
    EXPECT_EQ(PositionPercent, 100 / MediaLengthSeconds);

    BASSAPI_Pause();
    EXPECT_EQ(VideoState, 3);
    mediatest::Pump(300);
    const int paused = pictures;
    mediatest::Pump(500);
    EXPECT_EQ(pictures, paused) << "no pictures while paused";
    BASSAPI_UpdatePlaybackState();
    EXPECT_EQ(PlayState, 1);

    // Another aspect mode draws the last picture again, fitted anew.
    SetVideoAspectMode(2);
    EXPECT_GT(pictures, paused);
    SetVideoAspectMode(1);

    BASSAPI_Resume();
    ASSERT_TRUE(enginetest::WaitForEnd(8000));
    EXPECT_EQ(PlayState, 3);
    EXPECT_TRUE(EndOfMediaReached);
    BASSAPI_Stop();
    BASSAPI_CloseCurrentFile();
    EXPECT_FALSE(VideoGraphActive());
    EXPECT_EQ(VideoHandle, 0u);
  }
}

TEST_F(Video, CommonContainersOfTheTablePlay) {
  // Every container the file-type table offers as video opens by its row and
  // shows pictures here.
  const struct {
    const char *name;
    QStringList options;
  } cases[] = {
      {"clip.m4v", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mp4"}},
      {"clip.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "libvorbis"}},
      {"clip.webm", {"-c:v", "libvpx", "-c:a", "libopus"}},
      {"clip.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
      {"clip.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Fixture(c.name);
    ASSERT_TRUE(mediatest::MakeTestVideo(file, 1.0, c.options));
    EXPECT_EQ(MediaFileTypeOfFile(file), VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
    ASSERT_TRUE(Open(file));
    EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
    pictures = 0;
    BASSAPI_Play();
    EXPECT_TRUE(WaitUntil([&] { return pictures >= 1; }, 5000)) << "pictures reach the drawing area";
    BASSAPI_Stop();
    BASSAPI_CloseCurrentFile();
  }
}

TEST_F(Video, SubtitlesBesideTheVideoFollowItsPosition) {
  const QString file = Fixture("film.mpg");
  ASSERT_TRUE(mediatest::MakeTestVideo(file, 3.0, {"-c:v", "mpeg2video", "-c:a", "mp2"}));
  testutil::WriteFile(Fixture("film.srt"), "1\n00:00:01,000 --> 00:00:02,900\nHello there\nSecond row\n");
  SubtitlesVisible = true;
  ASSERT_TRUE(Open(file));
  EXPECT_TRUE(SubtitlesLoaded);
  EXPECT_EQ(CurrentSubtitlesFile, Fixture("film.srt"));
  BASSAPI_Play();
  SeekVideo(VideoHandle, 2);
  BASSAPI_UpdatePosition();
  EXPECT_EQ(SubtitleLine1, "Hello there");
  EXPECT_EQ(SubtitleLine2, "Second row");
  SeekVideo(VideoHandle, 0);
  BASSAPI_UpdatePosition();
  EXPECT_TRUE(SubtitleLine1.isEmpty());
  BASSAPI_CloseCurrentFile();
  EXPECT_FALSE(SubtitlesLoaded) << "closing the video unloads its subtitles";
}

TEST_F(Video, SoundFormatsOfTheFrameworkAreHeard) {
  struct Case {
    const char *name;
    QStringList toneOptions;  // empty: a MIDI file
  };
  const Case cases[] = {{"tune.mid", {}}, {"tone.au", {"-ac", "2"}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Fixture(c.name);
    if (c.toneOptions.isEmpty())
      testutil::WriteFile(file, mediatest::MakeMidiFile());
    else
      ASSERT_TRUE(testutil::MakeTone(file, 440, 1.0, c.toneOptions));
    const QString heard = Fixture(QString(c.name) + ".heard.wav");
    VideoAudioSinkOverride =
        "audioconvert ! audio/x-raw,format=S16LE,channels=2 ! wavenc ! filesink location=" + heard;
    ASSERT_TRUE(Open(file)) << LastVideoOpenError().toStdString();
    EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
    EXPECT_GE(MediaLengthSeconds, 1);
    // A list's length of a tone agrees with the length that plays.
    if (!c.toneOptions.isEmpty()) EXPECT_EQ(BASSAPI_GetFileLength(file), MediaLengthSeconds);
    BASSAPI_Play();
    ASSERT_TRUE(enginetest::WaitForEnd(20000));
    BASSAPI_CloseCurrentFile();
    EXPECT_GT(mediatest::WavRms(heard), 100.0) << "not silent";
  }
  // MIDI is heard at the level of other media: within 6 dB of the tone.
  const double midi = mediatest::WavRms(Fixture("tune.mid.heard.wav"));
  const double tone = mediatest::WavRms(Fixture("tone.au.heard.wav"));
  ASSERT_GT(tone, 0);
  RecordProperty("MidiRms", QString::number(midi).toStdString());
  RecordProperty("ToneRms", QString::number(tone).toStdString());
  EXPECT_NEAR(20 * std::log10(midi / tone), 0.0, 6.0) << "MIDI " << midi << ", tone " << tone;
}

// A medium whose length the framework cannot tell (a raw H.264 stream)
// plays to its end; closing it takes its last picture out of the drawing
// area.
TEST_F(Video, MediumOfUnknownLengthPlaysToItsEnd) {
  const QString file = Fixture("clip.h264");
  ASSERT_TRUE(mediatest::MakeTestVideo(file, 10.0, {"-an", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "h264"}));
  int cleared = 0;
  VideoPictureHooks().ClearPicture = [&] { ++cleared; };
  ASSERT_TRUE(Open(file)) << LastVideoOpenError().toStdString();
  ASSERT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
  ASSERT_EQ(VideoLengthSeconds, 0) << "the framework tells this stream's length";
  BASSAPI_Play();
  int64_t furthest = 0, highestPercent = 0;
  QElapsedTimer timer;
  timer.start();
  while (PlayState == 0 && timer.elapsed() < 40000) {
    BASSAPI_UpdatePlaybackState();
    BASSAPI_UpdatePosition();
    furthest = std::max<int64_t>(furthest, CurrentPositionSeconds);
    highestPercent = std::max<int64_t>(highestPercent, PositionPercent);
    mediatest::Pump(200);
  }
  EXPECT_EQ(PlayState, 3) << "it ended";
  EXPECT_GE(furthest, 9) << "stopped at second " << furthest;
  EXPECT_EQ(highestPercent, 0) << "the position slider of a medium without a length stays at its start";
  EXPECT_GT(pictures, 100);
  EXPECT_EQ(cleared, 0);
  BASSAPI_Stop();
  BASSAPI_CloseCurrentFile();
  EXPECT_EQ(cleared, 1);
  BASSAPI_CloseCurrentFile();
  EXPECT_EQ(cleared, 1) << "only a medium that showed pictures clears the area";
}

// Without a length, a position that stands still for the stall time while
// playing ends the medium; any step forward starts the count again.
// A medium whose preroll is held: a named pipe the framework reads, whose
// bytes come only from the test. The video unit's open is called directly
// (the engine refuses pipes before any library sees them).
struct THeldMedium {
  explicit THeldMedium(const QString &Path) : path(Path) {
    if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0) return;
    // Open for writing and reading, so the framework's open of the pipe
    // does not wait for a writer: its read waits instead.
    fd = open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
  }
  ~THeldMedium() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  QString path;
  int fd = -1;
};

// The main thread waits for the preroll in its event loop: its own timer
// hands the medium over while the open waits (a held main thread would
// never do so, and the open would fail with the time-out).
TEST_F(Video, AHeldPrerollLeavesTheMainThreadAnswering) {
  THeldMedium held(Fixture("held.mpg"));
  ASSERT_GE(held.fd, 0);
  ASSERT_TRUE(mediatest::MakeTestVideo(Fixture("clip.mpg"), 1.0, {"-c:v", "mpeg2video", "-c:a", "mp2"}));
  const QByteArray bytes = testutil::ReadFile(Fixture("clip.mpg"));
  qsizetype written = 0;
  QTimer feed;
  QObject::connect(&feed, &QTimer::timeout, [&] {
    while (written < bytes.size()) {
      const ssize_t n = write(held.fd, bytes.constData() + written, size_t(bytes.size() - written));
      if (n <= 0) return;  // the pipe is full: the framework reads on
      written += n;
    }
    // All handed over: the medium's end follows its bytes.
    held.Close();
  });
  feed.start(10);
  EXPECT_EQ(OpenVideoFile(held.path), 1u) << LastVideoOpenError().toStdString();
  EXPECT_GT(written, 0);
  CloseVideo(1);
}

// A road out during a held preroll (every road stops the reader thread)
// ends the open's wait at once and the reader is joined: the preroll is
// left to the framework.
TEST_F(Video, AHeldPrerollEndsOnARoadOut) {
  THeldMedium held(Fixture("held.mpg"));
  ASSERT_GE(held.fd, 0);
  QTimer::singleShot(300, [] { StopReaderThread(); });
  EXPECT_EQ(OpenVideoFile(held.path), 0u);
  EXPECT_FALSE(ReaderThreadRunning());
  EXPECT_FALSE(VideoGraphActive());
}

TEST(VideoProgress, StallIsAPositionStandingStill) {
  const struct {
    int64_t positionNs, nowMs;
    bool stalled;
  } polls[] = {
      {0, 1000, false},     {0, 3999, false},     {0, 4000, true},  // standing still from the start
      {5, 4400, false},     {5, 7000, false},     {6, 7300, false},  // moving on
      {6, 10299, false},    {6, 10300, true},     {6, 12000, true},
  };
  TVideoProgressWatch watch;
  for (const auto &p : polls) EXPECT_EQ(VideoProgressStalled(watch, p.positionNs, p.nowMs), p.stalled) << p.nowMs;
  watch.Reset();  // a seek or a resume
  EXPECT_FALSE(VideoProgressStalled(watch, 6, 20000));
  EXPECT_FALSE(VideoProgressStalled(watch, 6, 22999));
  EXPECT_TRUE(VideoProgressStalled(watch, 6, 23000));
}

TEST_F(Video, UnplayableFilesTakeTheErrorPath) {
  const QString file = Fixture("broken.avi");
  testutil::WriteFile(file, QByteArray(30000, '\x33'));
  for (const bool halt : {false, true}) {
    SCOPED_TRACE(halt);
    PlaylistHaltOnDefectiveFile = halt;
    prompts->shown.clear();
    EXPECT_EQ(Open(file), halt) << "true only when the failure was shown";
    EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
    EXPECT_FALSE(VideoGraphActive());
    if (!halt) {
      EXPECT_TRUE(prompts->shown.isEmpty());
      continue;
    }
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].caption, "Error");
    EXPECT_TRUE(prompts->shown[0].text.startsWith("Can't Create Video Stream\r\n"));
    EXPECT_TRUE(prompts->shown[0].text.contains("(error code: "));
    EXPECT_GT(prompts->shown[0].text.count("\r\n"), 1) << "the framework's own message is shown";
  }
}

}  // namespace

namespace {

// A DVD folder made by dvdauthor opens through its VIDEO_TS.IFO (in either
// letter case), plays its title into the drawing area, and takes the DVD
// commands; commands without a DVD do nothing.
TEST_F(Video, DvdFolderPlaysThroughTheEngine) {
  EXPECT_FALSE(DVDNextChapter()) << "no DVD open";
  const QString ifo = mediatest::MakeDvdFolder(dir.path(), 3.0);
  ASSERT_FALSE(ifo.isEmpty());
  const QString lower = QFileInfo(ifo).absolutePath() + "/video_ts.ifo";
  ASSERT_TRUE(QFile::copy(ifo, lower));
  for (const QString &name : {ifo, lower}) {
    SCOPED_TRACE(name.toStdString());
    pictures = 0;
    ASSERT_TRUE(Open(name));
    EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
    EXPECT_TRUE(VideoIsDvd());
    BASSAPI_Play();
    ASSERT_TRUE(WaitUntil([&] { return pictures >= 5; }, 10000));
    int width = 0, height = 0;
    QRect picture;
    ASSERT_TRUE(FitVideoWindow(width, height, picture));
    EXPECT_EQ(QSize(width, height), QSize(720, 576));
    QString why;
    EXPECT_TRUE(mediatest::HasTestsrcBars(shown, picture, &why)) << why.toStdString();
    for (auto command : {DVDShowTitleMenu, DVDShowRootMenu, DVDNormalSpeed}) EXPECT_TRUE(command());
    EXPECT_TRUE(DVDSelectButtonAtPoint(QPoint(200, 150)));
    EXPECT_TRUE(DVDActivateButtonAtPoint(QPoint(200, 150)));
    ASSERT_TRUE(enginetest::WaitForEnd(15000)) << "the title plays to its end";
    BASSAPI_Stop();
    BASSAPI_CloseCurrentFile();
    EXPECT_FALSE(VideoIsDvd());
  }
}

}  // namespace

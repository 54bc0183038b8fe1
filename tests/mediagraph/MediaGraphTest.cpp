// The media framework on generated media: length, position and seeking,
// pictures with testsrc's colour bars, pause, errors without a hang, MIDI
// through the SoundFont, a DVD folder, the fitting of pictures, and a
// framework whose libraries cannot be loaded.
#include <QTemporaryDir>
#include <QtEndian>
#include <gst/gst.h>
#include <gst/video/navigation.h>
#include <gtest/gtest.h>

#include "MediaGraph.h"
#include "MediaGraphTestHooks.h"
#include "MediaTestSupport.h"
#include "support/TestUtil.h"

using namespace mediagraph;
using mediatest::Pump;
using mediatest::WaitUntil;

namespace {

constexpr int64_t Ms = 1000000;  // nanoseconds

class MediaGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitialiseMediaFramework());
    // The no-sound path: a sink that keeps time without a sound card.
    SetAudioSinkDescription(QStringLiteral("fakesink sync=true"));
  }
  void TearDown() override { SetAudioSinkDescription(QString()); }
  QTemporaryDir dir;
};

TEST_F(MediaGraphTest, VideoFilesPlaySeekAndShowTheirPictures) {
  const struct {
    const char *name;
    QStringList options;
  } cases[] = {
      {"clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
      {"clip.webm", {"-c:v", "libvpx", "-b:v", "1M", "-c:a", "libvorbis"}},
      {"clip.mpg", {"-c:v", "mpeg2video", "-q:v", "2", "-c:a", "mp2"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(c.name);
    ASSERT_TRUE(mediatest::MakeTestVideo(file, 3.0, c.options));
    TMediaGraph graph;
    int frames = 0;
    QImage last;
    graph.FrameReady = [&](const QImage &frame) {
      ++frames;
      last = frame;
    };
    QString error;
    ASSERT_TRUE(graph.Open(file, false, &error)) << error.toStdString();
    EXPECT_TRUE(graph.HasVideo());
    EXPECT_NEAR(double(graph.DurationNs()), 3000.0 * Ms, 100.0 * Ms);

    // Opened paused: the first picture is there, with its bars.
    ASSERT_TRUE(WaitUntil([&] { return frames > 0; }, 5000));
    EXPECT_EQ(last.size(), QSize(320, 240));
    QString why;
    EXPECT_TRUE(mediatest::HasTestsrcBars(last, last.rect(), &why)) << why.toStdString();

    ASSERT_TRUE(graph.Seek(1500 * Ms));
    EXPECT_NEAR(double(graph.PositionNs()), 1500.0 * Ms, 100.0 * Ms);

    ASSERT_TRUE(graph.Play());
    const int before = frames;
    ASSERT_TRUE(WaitUntil([&] { return frames >= before + 5; }, 5000)) << "pictures flow while playing";
    EXPECT_GT(graph.PositionNs(), 1500 * Ms);
    EXPECT_TRUE(mediatest::HasTestsrcBars(last, last.rect(), &why)) << why.toStdString();

    ASSERT_TRUE(graph.Pause());
    Pump(300);  // what was under way arrives
    const int paused = frames;
    const int64_t pausedAt = graph.PositionNs();
    Pump(600);
    EXPECT_EQ(frames, paused) << "no pictures while paused";
    EXPECT_NEAR(double(graph.PositionNs()), double(pausedAt), 40.0 * Ms);

    ASSERT_TRUE(graph.Play());
    EXPECT_TRUE(WaitUntil([&] { return graph.Ended(); }, 8000)) << "the end is found";
    EXPECT_TRUE(graph.ErrorText().isEmpty());
    graph.Close();
    EXPECT_FALSE(graph.IsOpen());
  }
}

TEST_F(MediaGraphTest, UnplayableFilesFailWithAMessage) {
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"noise.mp4", QByteArray(20000, '\x5a')},
      {"empty.avi", QByteArray()},
      {"truncated.mp4", QByteArray("\0\0\0\x20" "ftypisom\0\0\x02\0isomiso2avc1mp41\0\0\0\x08moov", 40)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(c.name);
    testutil::WriteFile(file, c.bytes);
    TMediaGraph graph;
    QString error;
    EXPECT_FALSE(graph.Open(file, false, &error, 10000));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(graph.IsOpen());
  }
  TMediaGraph graph;
  QString error;
  EXPECT_FALSE(graph.Open(dir.filePath("missing.mpg"), false, &error));
  EXPECT_FALSE(error.isEmpty());
}

// The framework's AIFF parser stalls or fails now and then on good files
// (about one probe in a hundred on a busy machine); once the framework is
// initialised, AIFF goes to the FFmpeg-based demuxer whenever it exists.
TEST_F(MediaGraphTest, AiffIsReadByTheReliableDemuxer) {
  ASSERT_TRUE(InitialiseMediaFramework());
  GstPluginFeature *replacement = gst_registry_lookup_feature(gst_registry_get(), "avdemux_aiff");
  if (!replacement) GTEST_SKIP() << "no FFmpeg-based demuxers installed";
  gst_object_unref(replacement);
  GstPluginFeature *parser = gst_registry_lookup_feature(gst_registry_get(), "aiffparse");
  if (!parser) return;
  EXPECT_EQ(gst_plugin_feature_get_rank(parser), guint(GST_RANK_NONE));
  gst_object_unref(parser);
}

TEST_F(MediaGraphTest, ProbeTellsVideoFromSoundAndNothing) {
  ASSERT_TRUE(mediatest::MakeTestVideo(dir.filePath("v.mpg"), 1.0, {"-c:v", "mpeg2video", "-c:a", "mp2"}));
  ASSERT_TRUE(testutil::MakeTone(dir.filePath("a.aiff"), 440, 1.0));
  testutil::WriteFile(dir.filePath("n.txt"), "just text\n");
  const TMediaProbe video = ProbeMedia(dir.filePath("v.mpg"));
  EXPECT_TRUE(video.Opened && video.HasVideo && video.HasAudio);
  EXPECT_NEAR(double(video.DurationNs), 1000.0 * Ms, 100.0 * Ms);
  const TMediaProbe sound = ProbeMedia(dir.filePath("a.aiff"));
  EXPECT_TRUE(sound.Opened && sound.HasAudio);
  EXPECT_FALSE(sound.HasVideo);
  EXPECT_FALSE(ProbeMedia(dir.filePath("n.txt")).Opened);
  EXPECT_FALSE(ProbeMedia(dir.filePath("none.mpg")).Opened);
  // A picture that moves counts as video though its stream is of an image
  // type (MJPEG); a still image is no medium.
  ASSERT_TRUE(mediatest::MakeTestVideo(dir.filePath("m.avi"), 1.0, {"-an", "-c:v", "mjpeg"}));
  ASSERT_EQ(testutil::Run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48",
                           "-frames:v", "1", dir.filePath("still.png")}),
            0);
  const TMediaProbe moving = ProbeMedia(dir.filePath("m.avi"));
  EXPECT_TRUE(moving.Opened && moving.HasVideo);
  EXPECT_FALSE(ProbeMedia(dir.filePath("still.png")).Opened);
  // A caller that gives up (a road out of the program) stops the probe: it
  // asks, and the answer ends the discovery with nothing found.
  int asked = 0;
  EXPECT_FALSE(ProbeMedia(dir.filePath("v.mpg"), 15000, [&asked] { return ++asked > 0; }).Opened);
  EXPECT_GE(asked, 1);
  // It is asked again and again while the discovery runs, answered no.
  asked = 0;
  EXPECT_TRUE(ProbeMedia(dir.filePath("v.mpg"), 15000, [&asked] { return ++asked < 0; }).Opened);
  EXPECT_GE(asked, 1);
  // Probes given up on in a row do not use the framework up: each is
  // stopped once its own work has come to an end, and probes answer again.
  for (int i = 0; i < 8; ++i) ProbeMedia(dir.filePath("v.mpg"), 15000, [] { return true; });
  EXPECT_TRUE(WaitUntil([&] { return ProbeMedia(dir.filePath("v.mpg")).Opened; }, 15000));
}

// The probe keeps no tags: none passes on from the demuxer that read it (the
// parsers and decoders each copy the tags they pass, so a 16 MB title cost
// 150 MB), and nothing is decoded; the answer is whole all the same.
TEST_F(MediaGraphTest, AProbeKeepsNoTagsAndDecodesNothing) {
  const QString file = dir.filePath("titled.mp4");
  ASSERT_TRUE(mediatest::MakeTestVideo(
      file, 1.0, {"-c:v", "mpeg4", "-c:a", "aac", "-metadata", "title=" + QString(100000, QLatin1Char('t'))}));
  const TProbeTraceForTests before = ProbeTraceForTests();
  const TMediaProbe probe = ProbeMedia(file);
  const TProbeTraceForTests after = ProbeTraceForTests();
  EXPECT_TRUE(probe.Opened && probe.HasVideo && probe.HasAudio);
  EXPECT_NEAR(double(probe.DurationNs), 1000.0 * Ms, 100.0 * Ms);
  EXPECT_EQ(after.TagEventsAtEnds, before.TagEventsAtEnds);
  EXPECT_EQ(after.Decoders, before.Decoders);
}

// A caller that gives up (a road out of the program), or the time-out, while
// the framework's demuxer is deep in an outsized header (100,000 tag items:
// minutes of work that cannot be broken off) ends the probe without waiting
// for the demuxer: before, both hung in the pipeline's stop. The items stand
// in the udta itself, which the demuxer takes for the list when it holds no
// "meta": the view the files are read through bounds the count of the items
// in the usual place.
TEST_F(MediaGraphTest, AProbeGivenUpOrTimedOutDoesNotWaitForTheDemuxer) {
  const QString base = dir.filePath("base.mp4"), file = dir.filePath("items.mp4");
  ASSERT_TRUE(mediatest::MakeTestVideo(base, 0.5, {"-c:v", "mpeg4", "-c:a", "aac", "-metadata", "title=t"}));
  const QByteArray mp4 = mediatest::Mp4WithManyItems(testutil::ReadFile(base), 100000, true);
  ASSERT_FALSE(mp4.isEmpty());
  testutil::WriteFile(file, mp4);
  // Given up on the 21st look (about a second in), when the demuxer has the
  // header in hand.
  int asked = 0;
  EXPECT_FALSE(ProbeMedia(file, 600000, [&asked] { return ++asked > 20; }).Opened);
  EXPECT_EQ(asked, 21);
  // A time-out past the discoverer's default one (15 s), which would stop
  // the pipeline on the probing thread.
  EXPECT_FALSE(ProbeMedia(file, 16000).Opened);
}

// Files are read through the sound library's bounded view of their
// metadata: a 16 MB title reads as a region the demuxer skips, so a probe and
// an open of such a file find the length and show the first picture as
// without it, and the heap does not carry the title (the demuxer kept it and
// its tag list two copies more: some 67 MB; a "free" item in its place, one
// more as a tag of the demuxer's own). An item after the title stays in a
// list the demuxer reads. The heap is sampled every 50 ms while the framework
// works (and asks whether to give up), and once open.
TEST_F(MediaGraphTest, AnOutsizedTitleIsSkippedUnreadAndChangesNothingShown) {
  const QString plain = dir.filePath("plain.mp4"), titled = dir.filePath("titled.mp4");
  ASSERT_TRUE(mediatest::MakeTestVideo(plain, 1.0, {"-c:v", "mpeg4", "-c:a", "aac", "-metadata", "title=t"}));
  const QByteArray title = QByteArray(16 << 20, 't');
  const QByteArray mp4 = mediatest::Mp4WithItems(
      testutil::ReadFile(plain),
      mediatest::Mp4TextItem("\xa9nam", title) + mediatest::Mp4TextItem("\xa9" "ART", "artist"));
  ASSERT_FALSE(mp4.isEmpty());
  testutil::WriteFile(titled, mp4);

  struct TSeen {
    TMediaProbe probe;
    int64_t duration = -1;
    QImage first;
    uint64_t heap = 0;  // the most in use beyond the start, probe or open
  };
  const auto see = [&](const QString &file) {
    TSeen seen;
    const uint64_t start = mediatest::HeapInUse();
    const auto sample = [&] {
      const uint64_t now = mediatest::HeapInUse();
      seen.heap = std::max(seen.heap, now > start ? now - start : 0);
      return false;
    };
    seen.probe = ProbeMedia(file, 15000, sample);
    TMediaGraph graph;
    graph.Cancelled = sample;
    graph.FrameReady = [&](const QImage &frame) {
      if (seen.first.isNull()) seen.first = frame;
    };
    QString error;
    EXPECT_TRUE(graph.Open(file, false, &error)) << error.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !seen.first.isNull(); }, 5000));
    sample();
    seen.duration = graph.DurationNs();
    return seen;
  };
  const TSeen without = see(plain), with = see(titled);
  EXPECT_TRUE(with.probe.Opened && with.probe.HasVideo && with.probe.HasAudio);
  EXPECT_EQ(with.probe.DurationNs, without.probe.DurationNs);
  EXPECT_EQ(with.duration, without.duration);
  EXPECT_NEAR(double(with.duration), 1000.0 * Ms, 100.0 * Ms);
  ASSERT_FALSE(with.first.isNull());
  EXPECT_TRUE(with.first == without.first) << "the first picture is the same";
  // The demuxer reads the header (with the title's bytes) once, whole.
  EXPECT_LT(with.heap, uint64_t(title.size()) + (8u << 20)) << with.heap << " beyond " << without.heap;
}

// Without the framework's libraries every entry point fails, opens with the
// reason; with them back, the same file opens.
TEST_F(MediaGraphTest, AFrameworkThatCannotLoadFailsOpensWithTheReason) {
  const QString file = dir.filePath("v.mpg");
  ASSERT_TRUE(mediatest::MakeTestVideo(file, 1.0, {"-c:v", "mpeg2video", "-c:a", "mp2"}));
  ReloadMediaFrameworkForTests("libgstreamer-not-installed.so.0");
  QString reason, error;
  const bool initialised = InitialiseMediaFramework(&reason);
  TMediaGraph graph;
  const bool opened = graph.Open(file, false, &error);
  const bool probed = ProbeMedia(file).Opened;
  GstEvent *menu = DVDCommandEvent(TDVDCommand::RootMenu);
  ReloadMediaFrameworkForTests(nullptr);

  EXPECT_FALSE(initialised);
  EXPECT_TRUE(reason.startsWith("The media framework (GStreamer) could not be loaded: ")) << reason.toStdString();
  EXPECT_TRUE(reason.contains("libgstreamer-not-installed.so.0")) << reason.toStdString();
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, reason);
  EXPECT_FALSE(graph.IsOpen());
  EXPECT_FALSE(probed);
  EXPECT_EQ(menu, nullptr);
  EXPECT_TRUE(graph.Open(file, false, &error)) << error.toStdString();
}

TEST_F(MediaGraphTest, MidiPlaysThroughTheSoundFont) {
  ASSERT_FALSE(DefaultSoundFont().isEmpty()) << "a General MIDI SoundFont is installed";
  const QString midi = dir.filePath("tune.mid");
  testutil::WriteFile(midi, mediatest::MakeMidiFile());
  const QString wav = dir.filePath("heard.wav");
  SetAudioSinkDescription(
      "audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=2,rate=44100 ! wavenc ! filesink location=" +
      wav);
  TMediaGraph graph;
  QString error;
  ASSERT_TRUE(graph.Open(midi, false, &error)) << error.toStdString();
  EXPECT_FALSE(graph.HasVideo());
  ASSERT_TRUE(graph.Play());
  ASSERT_TRUE(WaitUntil([&] { return graph.Ended(); }, 20000));
  EXPECT_TRUE(graph.ErrorText().isEmpty()) << graph.ErrorText().toStdString();
  graph.Close();
  EXPECT_GT(mediatest::WavRms(wav), 100.0) << "the notes are heard";
}

TEST_F(MediaGraphTest, DvdFolderPlaysItsTitle) {
  const QString ifo = mediatest::MakeDvdFolder(dir.path(), 3.0);
  ASSERT_FALSE(ifo.isEmpty()) << "dvdauthor made the folder";
  TMediaGraph graph;
  int frames = 0;
  QImage last;
  graph.FrameReady = [&](const QImage &frame) {
    ++frames;
    last = frame;
  };
  QString error;
  ASSERT_TRUE(graph.Open(ifo, true, &error)) << error.toStdString();
  EXPECT_TRUE(graph.IsDvd());
  ASSERT_TRUE(graph.Play());
  ASSERT_TRUE(WaitUntil([&] { return frames >= 5; }, 10000));
  EXPECT_EQ(graph.VideoSize(), QSize(720, 576));
  QString why;
  EXPECT_TRUE(mediatest::HasTestsrcBars(last, last.rect(), &why)) << why.toStdString();
  // The menu commands reach the DVD source without breaking playback.
  EXPECT_TRUE(graph.SendPointerMove(100, 100));
  graph.Close();
}

TEST(DvdCommands, EachCommandMapsToItsNavigation) {
  ASSERT_TRUE(InitialiseMediaFramework());
  const struct {
    TDVDCommand command;
    TDVDCommandAction::Kind kind;
    int step;
    double rate;
    int navigation;
  } cases[] = {
      {TDVDCommand::NextChapter, TDVDCommandAction::ChapterStep, 1, 1.0, 0},
      {TDVDCommand::PreviousChapter, TDVDCommandAction::ChapterStep, -1, 1.0, 0},
      {TDVDCommand::NormalSpeed, TDVDCommandAction::Rate, 0, 1.0, 0},
      {TDVDCommand::FastForward, TDVDCommandAction::Rate, 0, 8.0, 0},
      {TDVDCommand::Rewind, TDVDCommandAction::Rate, 0, -8.0, 0},
      {TDVDCommand::TitleMenu, TDVDCommandAction::MenuCommand, 0, 1.0, GST_NAVIGATION_COMMAND_DVD_TITLE_MENU},
      {TDVDCommand::RootMenu, TDVDCommandAction::MenuCommand, 0, 1.0, GST_NAVIGATION_COMMAND_DVD_ROOT_MENU},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.command));
    const TDVDCommandAction action = DVDCommandAction(c.command);
    EXPECT_EQ(action.kind, c.kind);
    EXPECT_EQ(action.chapterStep, c.step);
    EXPECT_DOUBLE_EQ(action.rate, c.rate);
    GstEvent *event = DVDCommandEvent(c.command);
    if (c.kind != TDVDCommandAction::MenuCommand) {
      EXPECT_EQ(event, nullptr);
      continue;
    }
    ASSERT_NE(event, nullptr);
    GstNavigationCommand command = GST_NAVIGATION_COMMAND_INVALID;
    EXPECT_EQ(gst_navigation_event_get_type(event), GST_NAVIGATION_EVENT_COMMAND);
    EXPECT_TRUE(gst_navigation_event_parse_command(event, &command));
    EXPECT_EQ(int(command), c.navigation);
    gst_event_unref(event);
  }
}

TEST(PictureFit, AspectModesFitTheArea) {
  const QRect area(0, 0, 400, 400);
  const struct {
    int mode;
    QSize native;
    QRect expected;
  } cases[] = {
      {0, {320, 240}, area},                    // stretched
      {1, {320, 240}, QRect(0, 50, 400, 300)},  // letter box: bars above and below
      {2, {320, 240}, QRect(-66, 0, 533, 400)}, // cropped: sides fall outside
      {1, {240, 320}, QRect(50, 0, 300, 400)},
      {1, {}, area},                            // nothing known yet
  };
  for (const auto &c : cases) EXPECT_EQ(FitPicture(c.native, area, c.mode), c.expected) << c.mode;
  EXPECT_EQ(AreaPointToPicture(QPointF(200, 200), {320, 240}, area, 1), QPointF(160, 120));

  QImage frame(320, 240, QImage::Format_RGB32);
  frame.fill(Qt::white);
  const QImage shown = ComposePicture(frame, frame.size(), QSize(400, 400), 1);
  EXPECT_EQ(shown.size(), QSize(400, 400));
  EXPECT_EQ(shown.pixel(200, 20), qRgb(0, 0, 0)) << "letter-box bar";
  EXPECT_EQ(shown.pixel(200, 200), qRgb(255, 255, 255));
}

}  // namespace

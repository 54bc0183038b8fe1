// Audio CD tracks in the engine, over CD images the test writes and lists in
// VELMORA_CD_IMAGES: names, listing, disc id, lengths, digital and analog
// opening, and the drive report.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineTestSupport.h"
#include "engine/BassBackEnd.h"
#include "engine/BassCD.h"
#include "support/TestUtil.h"

using enginetest::EngineTest;

namespace {

// Two images in folders of their own: a disc of three audio tracks, and one
// of a data track followed by eleven short audio tracks.
class CDTracks : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(QDir(dir.path()).mkpath("disc") && QDir(dir.path()).mkpath("mixed"));
    discFolder = dir.filePath("disc");
    mixedFolder = dir.filePath("mixed");
    const QString disc = testutil::WriteCdImage(discFolder, "disc", {{225, 441}, {180, 1000}, {382, 2205}});
    std::vector<testutil::CdImageTrack> mixed{{150, 0}};
    for (int i = 0; i < 11; ++i) mixed.push_back({20, 500});
    const QString mixedCue = testutil::WriteCdImage(mixedFolder, "mixed", mixed);
    ASSERT_FALSE(disc.isEmpty());
    ASSERT_FALSE(mixedCue.isEmpty());
    previousImages = qgetenv("VELMORA_CD_IMAGES");
    hadImages = qEnvironmentVariableIsSet("VELMORA_CD_IMAGES");
    qputenv("VELMORA_CD_IMAGES", (disc + ":" + mixedCue).toUtf8());
    PlaylistHaltOnDefectiveFile = true;
    prompts->shown.clear();   // the start on the no-sound device said so
  }
  void TearDown() override {
    EngineTest::TearDown();
    if (hadImages) qputenv("VELMORA_CD_IMAGES", previousImages);
    else qunsetenv("VELMORA_CD_IMAGES");
  }
  int DriveOf(const QString &folder) {
    int drive = -1, track = -1;
    EXPECT_TRUE(ParseCDTrackFileName(folder + "/Track00.CDA", drive, track));
    return drive;
  }

  QString discFolder, mixedFolder;
  QByteArray previousImages;
  bool hadImages = false;
};

}  // namespace

TEST_F(CDTracks, NamesParseIntoDriveAndTrackAndBadNamesFailQuietly) {
  const int disc = DriveOf(discFolder);
  const int mixed = DriveOf(mixedFolder);
  ASSERT_GE(disc, 0);
  ASSERT_GE(mixed, 0);
  EXPECT_NE(disc, mixed);
  struct Case {
    QString name;
    bool ok;
    int drive, track;
  };
  const Case cases[] = {
      {discFolder + "/Track01.CDA", true, disc, 0},
      {discFolder + "/Track09.CDA", true, disc, 8},
      {mixedFolder + "/Track12.CDA", true, mixed, 11},
      {mixedFolder + "/track03.cda", true, mixed, 2},
      {discFolder + "/Track00.CDA", true, disc, -1},
      {"/elsewhere/Track02.CDA", true, -1, 1},
      {discFolder + "/TrackAB.CDA", false, -1, -1},
      {discFolder + "/Track1.CDA", false, -1, -1},
      {discFolder + "/Track.CDA", false, -1, -1},
      {discFolder + "/Track01.mp3", false, -1, -1},
      // "Track" in a folder's name is no track name.
      {discFolder + "/Track05/song.CDA", false, -1, -1},
  };
  for (const Case &c : cases) {
    int drive = 99, track = 99;
    EXPECT_EQ(ParseCDTrackFileName(c.name, drive, track), c.ok) << c.name.toStdString();
    if (c.ok) {
      EXPECT_EQ(drive, c.drive) << c.name.toStdString();
      EXPECT_EQ(track, c.track) << c.name.toStdString();
    }
  }
}

TEST_F(CDTracks, ListingSkipsDataTracksAndTheDiscIdIsTheLibrarys) {
  ASSERT_NE(VELMAP_AUDIOVIDEO_API_GetCDTrackList, nullptr);
  CDTrackListDrive = discFolder + "/Track00.CDA";
  EXPECT_FALSE(VELMAP_AUDIOVIDEO_API_GetCDTrackList());
  EXPECT_EQ(CDTrackList, QStringList({discFolder + "/Track01.CDA", discFolder + "/Track02.CDA",
                                      discFolder + "/Track03.CDA"}));

  CDTrackListDrive = mixedFolder + "/Track00.CDA";
  EXPECT_TRUE(VELMAP_AUDIOVIDEO_API_GetCDTrackList());
  ASSERT_EQ(CDTrackList.size(), 11);
  EXPECT_EQ(CDTrackList.first(), mixedFolder + "/Track02.CDA");
  EXPECT_TRUE(CDTrackList.contains(mixedFolder + "/Track09.CDA"));
  EXPECT_EQ(CDTrackList.last(), mixedFolder + "/Track12.CDA");

  // A folder that is no drive's, and a name that is none: empty, no data track.
  for (const QString &name : {QString("/elsewhere/Track00.CDA"), discFolder + "/TrackXY.CDA"}) {
    CDTrackListDrive = name;
    EXPECT_FALSE(VELMAP_AUDIOVIDEO_API_GetCDTrackList());
    EXPECT_TRUE(CDTrackList.isEmpty());
  }

  ASSERT_NE(VELMAP_AUDIOVIDEO_API_GetCDDiscID, nullptr);
  CDDiscIDFileName = discFolder + "/Track02.CDA";
  VELMAP_AUDIOVIDEO_API_GetCDDiscID();
  const char *id = BASS_CD_GetID(DWORD(DriveOf(discFolder)), BASS_CDID_CDDB);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(CDDBQueryString, QString(id));
  EXPECT_EQ(CDDBDiscID, CDDBQueryString.section(' ', 0, 0));
  EXPECT_EQ(CDDBDiscID.size(), 8);
  CDDiscIDFileName = "/elsewhere/Track01.CDA";
  VELMAP_AUDIOVIDEO_API_GetCDDiscID();
  EXPECT_TRUE(CDDBQueryString.isEmpty());
  EXPECT_TRUE(CDDBDiscID.isEmpty());
}

TEST_F(CDTracks, DigitalTrackOpensWithItsLengthAndRateAndPlaysToTheEnd) {
  CDPlaybackModeSetting = 0;
  const QString track = discFolder + "/Track02.CDA";
  EXPECT_EQ(BASSAPI_GetFileLength(track), 2);   // 2.4 s
  ASSERT_TRUE(Open(track));
  EXPECT_TRUE(prompts->shown.isEmpty());
  EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_mtCDTrack);
  EXPECT_EQ(MediaLengthSeconds, 2);
  EXPECT_EQ(BitRateKbps, 128);  // the deck's figure for CD audio
  EXPECT_EQ(CurrentChannelFormat.SampleRate, 44100u);
  EXPECT_EQ(CurrentChannelFormat.Channels, 2);
  ASSERT_TRUE(BASSAPI_Play());
  ASSERT_TRUE(enginetest::WaitForEnd(15000));
  EXPECT_EQ(PlayState, 3);
  EXPECT_TRUE(prompts->shown.isEmpty());
}

TEST_F(CDTracks, AnalogTrackOfAnImageOpensButRefusesToPlay) {
  CDPlaybackModeSetting = 1;
  const QString track = discFolder + "/Track03.CDA";
  EXPECT_EQ(BASSAPI_GetFileLength(track), 5);
  EXPECT_EQ(BASSAPI_GetFileLength("/elsewhere/Track03.CDA"), 0);
  ASSERT_TRUE(Open(track));
  EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack);
  EXPECT_EQ(MediaLengthSeconds, 5);
  EXPECT_EQ(BitRateKbps, 128);  // the deck's figure for CD audio
  EXPECT_TRUE(BASSAPI_Play());   // shown, with the halt option
  EXPECT_FALSE(CDAnalogPlaying);
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text,
            "Can't play CD Track\n(Error Message: requested data is not available)\n(Error code: 37)");
}

TEST(CDDriveReport, TextShowsEveryCapabilityAndTheSpeedFactor) {
  BASS_CD_INFO info{};
  info.vendor = "ACME";
  info.product = "Reader";
  info.rev = "1.02";
  info.rwflags = BASS_CD_RWFLAG_READCDR | BASS_CD_RWFLAG_READCDDA | BASS_CD_RWFLAG_READANALOG;
  info.maxspeed = 7056;
  info.cache = 2048;
  info.cdtext = TRUE;
  const QStringList lines = CDDriveReportText(1, info).split('\r');
  ASSERT_EQ(lines.size(), 4 + 15 + 3 + 1);
  EXPECT_EQ(lines[0], "CD/DVD Drive 2");
  EXPECT_EQ(lines[1], "Vendor: ACME");
  EXPECT_EQ(lines[3], "Revision: 1.02");
  EXPECT_EQ(lines[4], "The drive can read CD-R media.");
  EXPECT_EQ(lines[5], "The drive CANNOT read CD-RW media.");
  EXPECT_EQ(lines[13], "The drive can read CD audio.");
  EXPECT_EQ(lines[14], "The drive doesn't support \"stream is accurate\".");
  EXPECT_EQ(lines[18], "The drive is capable of analog playback.");
  EXPECT_EQ(lines[19], "Maximum Read Speed: 7056 (KB/s), (40x speed)");
  EXPECT_EQ(lines[20], "CD Drive Cache Size: 2048 KB");
  EXPECT_EQ(lines[21], "Can the CD Drive read CD-TEXT: True");
  EXPECT_EQ(lines[22], "");
}

TEST_F(CDTracks, DriveReportShowsOneBoxPerDrive) {
  ASSERT_NE(VELMAP_AUDIOVIDEO_API_GetCDDriveReport, nullptr);
  VELMAP_AUDIOVIDEO_API_GetCDDriveReport();
  ASSERT_GE(prompts->shown.size(), 2);
  for (const auto &shown : prompts->shown) EXPECT_EQ(shown.caption, "BASS CD Drives INFO");
  EXPECT_TRUE(prompts->shown.last().text.contains("Product: mixed.cue\r"));
  EXPECT_EQ(CDDriveReport, prompts->shown.last().text);
}

namespace {

// Runs call on a thread and waits up to 5 s. A call stuck opening a pipe is
// set free by opening the pipe for writing, so a failing test ends; false then.
bool ReturnsAtOnce(const std::function<void()> &call, const QString &pipe) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    call();
    done = true;
  });
  for (int waited = 0; waited < 5000 && !done; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool quick = done;
  while (!done) {
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  return quick;
}

}  // namespace

// What a CD image or a media file holds that can't be played is refused at
// once, and the person is told what and why even without the halt option:
// a pipe as the CUE sheet's data file, a track outside its disc, a pipe as a
// media file.
TEST_F(CDTracks, RefusedTracksAndPipesSayWhatAndWhy) {
  PlaylistHaltOnDefectiveFile = false;
  CDPlaybackModeSetting = 0;
  const QString pipe = dir.filePath("pipe.bin");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ASSERT_TRUE(QDir(dir.path()).mkpath("piped") && QDir(dir.path()).mkpath("outside"));
  testutil::WriteFile(dir.filePath("piped/disc.cue"),
                      "FILE \"" + pipe.toUtf8() + "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  testutil::WriteFile(dir.filePath("outside/disc.bin"), QByteArray(300 * 2352, '\x10'));
  testutil::WriteFile(dir.filePath("outside/disc.cue"),
                      "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n");
  // libcdio reads the .bin file of the sheet's own name whatever FILE says.
  ASSERT_TRUE(QDir(dir.path()).mkpath("named"));
  testutil::WriteFile(dir.filePath("named/real.bin"), QByteArray(300 * 2352, '\x10'));
  testutil::WriteFile(dir.filePath("named/disc.cue"), "FILE \"real.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  const QString namedPipe = dir.filePath("named/disc.bin");
  ASSERT_EQ(mkfifo(QFile::encodeName(namedPipe).constData(), 0600), 0);
  qputenv("VELMORA_CD_IMAGES", (dir.filePath("piped/disc.cue") + ":" + dir.filePath("outside/disc.cue") + ":" +
                                dir.filePath("named/disc.cue"))
                                   .toUtf8());
  const QString pipedMedia = dir.filePath("song.mp3");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipedMedia).constData(), 0600), 0);

  const struct {
    QString file;
    QString pipe;  // to set a stuck open free
    QString why;
  } cases[] = {
      {dir.filePath("piped/Track01.CDA"), pipe, "not a regular file"},
      {dir.filePath("outside/Track01.CDA"), pipe, "not on the disc"},
      {dir.filePath("named/Track01.CDA"), namedPipe, "not a regular file"},
      {pipedMedia, pipedMedia, "named pipe"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    prompts->shown.clear();
    bool opened = false;
    EXPECT_TRUE(ReturnsAtOnce([&] { opened = Open(c.file); }, c.pipe));
    EXPECT_TRUE(opened);  // reported: the playlist stops at it
    EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_TRUE(prompts->shown[0].text.contains(c.file)) << prompts->shown[0].text.toStdString();
    EXPECT_TRUE(prompts->shown[0].text.contains(c.why)) << prompts->shown[0].text.toStdString();
  }
}

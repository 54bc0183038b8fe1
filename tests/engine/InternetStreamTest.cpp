// Internet streams from a loopback ICY server: connect, play, station texts,
// and the failure path of refused and silent servers.
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "support/TestUtil.h"
#include "engine/BassBackEnd.h"
#include "engine/BassPlayback.h"
#include "engine/StreamMetadata.h"

using enginetest::EngineTest;
using enginetest::LoopbackIcyServer;

namespace {

class InternetStream : public EngineTest {};

TEST_F(InternetStream, OpensPlaysAndReportsStationTexts) {
  const QString mp3 = Fixture("radio.mp3");
  ASSERT_TRUE(testutil::MakeTone(mp3, 440, 3.0, {"-ac", "2", "-b:a", "128k"}));
  for (const char *statusLine : {"HTTP/1.0 200 OK", "ICY 200 OK"}) {
    SCOPED_TRACE(statusLine);
    LoopbackIcyServer server(LoopbackIcyServer::Mode::Stream, testutil::ReadFile(mp3), statusLine);
    ASSERT_NE(server.port(), 0);
    prompts->shown.clear();
    PlaylistHaltOnDefectiveFile = true;  // a failure would show its message
    ASSERT_TRUE(Open(server.url()));
    ASSERT_TRUE(prompts->shown.isEmpty()) << prompts->shown.last().text.toStdString();
    EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_mtShoutcastStream);
    EXPECT_EQ(ShoutcastConnectState, ShoutcastConnected);
    EXPECT_FALSE(EngineConnectInProgress());
    EXPECT_FALSE(TempoProcessingEnabled) << "Internet streams never use the tempo stream";
    EXPECT_EQ(MediaLengthSeconds, 0) << "a live station has no length";
    EXPECT_EQ(CurrentChannelFormat.SampleRate, 44100u);
    const ShoutcastStationNameType station = ShoutcastStationNameSnapshot();
    EXPECT_EQ(station.URL, server.url());
    EXPECT_EQ(ShoutcastStatusTextSnapshot(), server.url());
    EXPECT_EQ(station.Name, "Loopback Radio");
    EXPECT_EQ(station.Genre, "Test");
    EXPECT_TRUE(ShoutcastStationNameKnown);
    EXPECT_EQ(BitRateKbps, 128);

    BASSAPI_Play();
    EXPECT_EQ(PlayState, 0);
    SeekPercent = 50;
    BASSAPI_Seek();  // does nothing on an Internet stream
    // The position counts on; without a length the thumb stays at the start.
    for (int i = 0; i < 100 && CurrentPositionSeconds < 1; ++i) {
      QThread::msleep(50);
      BASSAPI_UpdatePosition();
    }
    EXPECT_GE(CurrentPositionSeconds, 1);
    EXPECT_EQ(PositionPercent, 0);
    EXPECT_EQ(SeekPercent, 0);
    ASSERT_TRUE(enginetest::WaitForEnd(20000));
    EXPECT_EQ(PlayState, 3);
    EXPECT_EQ(ShoutcastStreamTitleSnapshot(), "Loopback Artist - Loopback Song");
    BASSAPI_CloseCurrentFile();
    EXPECT_EQ(UrlStreamHandle, 0u);
    EXPECT_EQ(ShoutcastConnectState, ShoutcastIdle);
  }
}

// A file on a web server (its size in the headers, no station headers): the
// deck gets its length and the rate of its sound, a leading cover tag left out.
TEST_F(InternetStream, FileOfKnownSizeHasLengthAndBitRate) {
  const QString mp3 = Fixture("file.mp3");
  ASSERT_TRUE(testutil::MakeTone(mp3, 440, 3.0,
                                 {"-ac", "2", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"}));
  const int tagBytes = 200000;
  QByteArray file("ID3\x03\x00\x00", 6);
  for (int shift : {21, 14, 7, 0}) file += char(((tagBytes - 10) >> shift) & 0x7f);
  file += QByteArray(tagBytes - 10, '\0');  // padding where a picture would be
  file += testutil::ReadFile(mp3);
  LoopbackIcyServer server(LoopbackIcyServer::Mode::File, file);
  prompts->shown.clear();
  PlaylistHaltOnDefectiveFile = true;  // a failure would show its message
  ASSERT_TRUE(Open(server.url()));
  ASSERT_TRUE(prompts->shown.isEmpty()) << prompts->shown.last().text.toStdString();
  EXPECT_EQ(ShoutcastConnectState, ShoutcastConnected);
  EXPECT_EQ(MediaLengthSeconds, 3);
  EXPECT_NEAR(BitRateKbps, 128, 2);
  BASSAPI_CloseCurrentFile();
}

// A file on a web server brings its own tags: an ID3v2 tag with the connect,
// an ID3v1 tag once the download has ended (read by the download's sync);
// a station, and the next open, start without them.
TEST_F(InternetStream, FileOnAWebServerHasItsOwnTags) {
  const QString mp3 = Fixture("file.mp3");
  ASSERT_TRUE(testutil::MakeTone(mp3, 440, 2.0,
                                 {"-ac", "2", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"}));
  const QByteArray sound = testutil::ReadFile(mp3);
  struct Case {
    const char *name;
    QByteArray file;
    bool tagsAtConnect;
  } cases[] = {
      {"ID3v2", testutil::Id3v2Tag({{"TIT2", "Web Title"}, {"TPE1", "Web Artist"}, {"TALB", "Web Album"}}) + sound,
       true},
      {"ID3v1", sound + testutil::Id3v1Tag("Web Title", "Web Artist"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackIcyServer server(LoopbackIcyServer::Mode::File, c.file);
    uint64_t before = 0;
    InternetFileTagsSnapshot(before);
    ASSERT_TRUE(Open(server.url()));
    uint64_t generation = 0;
    TVELMAP_AUDIOVIDEO_API_AudioFileTags tags = InternetFileTagsSnapshot(generation);
    EXPECT_GT(generation, before);
    if (c.tagsAtConnect) {
      EXPECT_EQ(tags.Title, "Web Title");
      EXPECT_EQ(tags.Artist, "Web Artist");
      EXPECT_EQ(tags.Album, "Web Album");
    } else {
      BASSAPI_Play();
      ASSERT_TRUE(enginetest::WaitForEnd(20000));
      // The sync runs on the library's thread: wait for its reading.
      for (int i = 0; i < 200 && InternetFileTagsSnapshot(generation).Title.isEmpty(); ++i) QThread::msleep(10);
      tags = InternetFileTagsSnapshot(generation);
      EXPECT_EQ(tags.Title, "Web Title");
      EXPECT_EQ(tags.Artist, "Web Artist");
    }
    BASSAPI_CloseCurrentFile();
  }
  const QString radio = Fixture("radio.mp3");
  ASSERT_TRUE(testutil::MakeTone(radio, 440, 2.0, {"-ac", "2", "-b:a", "128k"}));
  LoopbackIcyServer station(LoopbackIcyServer::Mode::Stream, testutil::ReadFile(radio));
  ASSERT_TRUE(Open(station.url()));
  uint64_t generation = 0;
  EXPECT_TRUE(InternetFileTagsSnapshot(generation).Title.isEmpty()) << "the file's tags stayed";
  BASSAPI_CloseCurrentFile();
}

// The headers the download callback gets begin with the response's status
// line: it is protocol, not a text of the station, so the connect's own
// status text stays.
TEST_F(InternetStream, StatusLineIsNotTakenAsAStationText) {
  for (const char *statusLine : {"HTTP/1.0 200 OK", "ICY 200 OK", "http/1.1 200 OK"}) {
    SCOPED_TRACE(statusLine);
    SetShoutcastStatusText("Connecting to http://127.0.0.1/stream");
    QByteArray headers = QByteArray(statusLine) + '\0' + "icy-name: Loopback Radio" + '\0' + '\0';
    UrlDownloadProc(headers.constData(), 0, nullptr);
    EXPECT_EQ(ShoutcastStatusTextSnapshot(), "Connecting to http://127.0.0.1/stream");
  }
  // Audio data and the end of the download (no buffer) change nothing either.
  const char audio[] = "HTTP/1.0 200 OK";
  UrlDownloadProc(audio, sizeof audio, nullptr);
  UrlDownloadProc(nullptr, 0, nullptr);
  EXPECT_EQ(ShoutcastStatusTextSnapshot(), "Connecting to http://127.0.0.1/stream");
}

// Refused and silent servers both end in the open's failure path: shown with
// the halt option on, silent with it off, never a success on a dead stream.
TEST_F(InternetStream, DeadServersFailTheOpen) {
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1500);
  LoopbackIcyServer silent(LoopbackIcyServer::Mode::Silent, QByteArray());
  const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/").arg(enginetest::RefusingPort());
  for (const QString &url : {refusedUrl, silent.url()}) {
    for (bool halt : {true, false}) {
      SCOPED_TRACE((url + (halt ? " halt" : " no halt")).toStdString());
      prompts->shown.clear();
      PlaylistHaltOnDefectiveFile = halt;
      EXPECT_EQ(Open(url), halt);
      EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
      EXPECT_EQ(ShoutcastConnectState, ShoutcastIdle);
      EXPECT_TRUE(ShoutcastStatusTextSnapshot().isEmpty());
      EXPECT_FALSE(ShoutcastStationNameKnown);
      EXPECT_EQ(UrlStreamHandle, 0u);
      if (halt) {
        ASSERT_EQ(prompts->shown.size(), 1);
        EXPECT_TRUE(prompts->shown[0].text.startsWith("Can't create Internet stream\n"));
        EXPECT_FALSE(prompts->shown[0].text.contains("(Error code: 0)"));
      } else {
        EXPECT_TRUE(prompts->shown.isEmpty());
      }
    }
  }
}

// A station that sends no titles, and one that cannot be reached, show no
// title: not the one the station before left.
TEST_F(InternetStream, NewStationStartsWithoutThePreviousTitle) {
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1500);
  const QString mp3 = Fixture("radio.mp3");
  ASSERT_TRUE(testutil::MakeTone(mp3, 440, 2.0, {"-ac", "2", "-b:a", "128k"}));
  LoopbackIcyServer untitled(LoopbackIcyServer::Mode::StreamWithoutTitles, testutil::ReadFile(mp3));
  const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/").arg(enginetest::RefusingPort());
  struct Case {
    QString url;
    bool opens;
  };
  for (const Case &c : {Case{untitled.url(), true}, Case{refusedUrl, false}}) {
    SCOPED_TRACE(c.url.toStdString());
    ParseShoutcastMeta("StreamTitle='Previous Station Song';");
    ASSERT_EQ(ShoutcastStreamTitleSnapshot(), "Previous Station Song");
    PlaylistHaltOnDefectiveFile = false;
    EXPECT_EQ(Open(c.url), c.opens);
    EXPECT_EQ(ShoutcastConnectState, c.opens ? ShoutcastConnected : ShoutcastIdle);
    EXPECT_EQ(ShoutcastStreamTitleSnapshot(), QString());
    BASSAPI_CloseCurrentFile();
  }
}

TEST_F(InternetStream, SecondOpenDuringConnectIsRefused) {
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1500);
  LoopbackIcyServer silent(LoopbackIcyServer::Mode::Silent, QByteArray());
  bool innerResult = false, sawConnecting = false;
  // A timer fires inside the open's wait, as a transport command could.
  QTimer::singleShot(300, [&] {
    sawConnecting = EngineConnectInProgress();
    CurrentFileName = "/music/other.mp3";
    innerResult = BASSAPI_OpenCurrentFile();
  });
  PlaylistHaltOnDefectiveFile = false;
  EXPECT_FALSE(Open(silent.url()));
  EXPECT_TRUE(sawConnecting);
  EXPECT_TRUE(innerResult) << "refused without touching the engine";
  EXPECT_EQ(StreamHandle, 0u);
  EXPECT_FALSE(EngineConnectInProgress());
}

// The person's Stop (or Next, Previous, close) during a connect to a server
// that never answers ends the open at once, without a message; the thread
// left connecting does not hold up the next station.
TEST_F(InternetStream, CancelEndsTheConnectAtOnce) {
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 30000);
  LoopbackIcyServer silent(LoopbackIcyServer::Mode::Silent, QByteArray());
  const QString mp3 = Fixture("radio.mp3");
  ASSERT_TRUE(testutil::MakeTone(mp3, 440, 2.0, {"-ac", "2", "-b:a", "128k"}));
  LoopbackIcyServer station(LoopbackIcyServer::Mode::Stream, testutil::ReadFile(mp3));
  bool sawConnecting = false;
  QElapsedTimer waited;
  // The cancel comes once the connect has reached the server (at the latest
  // after 3 s), so that it ends a connect in progress.
  QTimer cancel;
  cancel.setInterval(20);
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    if (!silent.clientArrived() && waited.elapsed() < 3000) return;
    cancel.stop();
    sawConnecting = EngineConnectInProgress();
    CancelEngineConnect();
  });
  prompts->shown.clear();
  PlaylistHaltOnDefectiveFile = true;  // a failure would show its message
  waited.start();
  cancel.start();
  EXPECT_FALSE(Open(silent.url()));
  EXPECT_TRUE(silent.clientArrived());
  EXPECT_LT(waited.elapsed(), 5000) << "the open waited for the server";
  EXPECT_TRUE(sawConnecting);
  EXPECT_TRUE(EngineConnectCancelled());
  EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
  EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
  EXPECT_FALSE(EngineConnectInProgress());
  EXPECT_EQ(UrlStreamHandle, 0u);
  EXPECT_TRUE(ShoutcastStatusTextSnapshot().isEmpty());
  // The abandoned connect lets go of the server now, not at its time-out.
  for (int i = 0; i < 250 && !silent.clientClosed(); ++i) QThread::msleep(20);
  EXPECT_TRUE(silent.clientClosed()) << "the cancelled connect kept its connection";

  EXPECT_TRUE(Open(station.url()));
  EXPECT_FALSE(EngineConnectCancelled());
  EXPECT_EQ(ShoutcastConnectState, ShoutcastConnected);
  EXPECT_NE(UrlStreamHandle, 0u);
  BASSAPI_CloseCurrentFile();
  // The shut-down (TearDown) ends the connect still waiting on the silent
  // server instead of waiting for its time-out.
  waited.restart();
  BASSAPI_Shutdown();
  EXPECT_LT(waited.elapsed(), 5000) << "the shut-down waited for the server";
}

TEST_F(InternetStream, ShutdownDuringConnectFailsTheOpen) {
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1500);
  LoopbackIcyServer silent(LoopbackIcyServer::Mode::Silent, QByteArray());
  QTimer::singleShot(300, [] { BASSAPI_Shutdown(); });
  PlaylistHaltOnDefectiveFile = false;
  EXPECT_FALSE(Open(silent.url()));
  EXPECT_EQ(CurrentMediaType, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
  EXPECT_EQ(UrlStreamHandle, 0u);
  EXPECT_FALSE(EngineConnectInProgress());
}

}  // namespace

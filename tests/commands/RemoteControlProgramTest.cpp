// The whole program driven from another program over a private session bus:
// started with a generated file on its command line, D-Bus PlayPause plays
// it and Stop stops it, as the deck's buttons would; the equalizer's stored
// settings shape what SDL's disk driver captures.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <signal.h>

#include "core/Settings.h"
#include "support/PacedStation.h"
#include "support/SilentStation.h"
#include "support/TestUtil.h"
#include "support/WebFileServer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int WaitMs = 30000;

// dbus-send's output, or an empty string when it fails.
QString DbusSend(const QString &address, const QStringList &arguments) {
  QProcess send;
  send.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--bus=") + address, QStringLiteral("--print-reply")} + arguments);
  if (!send.waitForFinished(10000) || send.exitCode() != 0) return QString();
  return QString::fromUtf8(send.readAllStandardOutput());
}

QString PlaybackStatus(const QString &address) {
  return DbusSend(address, {QStringLiteral("--dest=org.mpris.MediaPlayer2.velmora"), QStringLiteral("/org/mpris/MediaPlayer2"),
                            QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                            QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:PlaybackStatus")});
}

bool WaitFor(const std::function<bool()> &done) {
  QElapsedTimer bound;
  bound.start();
  while (!done()) {
    if (bound.elapsed() > WaitMs) return false;
    QThread::msleep(100);
  }
  return true;
}

const QString PlayerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerName = QStringLiteral("--dest=org.mpris.MediaPlayer2.velmora");

// A copy of the program in a temporary folder, started with files on its
// command line, on a private session bus of its own and the offscreen display.
class PlayerOnPrivateBus {
public:
  // settings: the settings file written before the start (none when empty).
  bool Start(const QStringList &files, const QByteArray &settings = {},
             const QProcessEnvironment &extra = QProcessEnvironment()) {
    if (!root.isValid() || !testutil::CopyProgramFolder(Folder())) return false;
    if (!settings.isEmpty()) testutil::WriteFile(Folder() + QStringLiteral("/velmap5.ini"), settings);
    for (const QString &name : removedBeforeStart) QFile::remove(Folder() + QLatin1Char('/') + name);
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(runtime)) return false;
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!bus.waitForStarted(10000)) return false;
    while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
    }
    address = QString::fromUtf8(bus.readLine()).trimmed();
    if (address.isEmpty()) return false;

    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);  // a single-instance lock of its own
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    environment.insert(QStringLiteral("VELMAP5_TEST_EVENT_LOG"), root.filePath(QStringLiteral("events.log")));
    environment.insert(extra);
    return Launch(files);
  }
  // Starts the program again in the same folder, on the same bus.
  bool Launch(const QStringList &files) {
    player.setProcessEnvironment(environment);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(Folder() + QStringLiteral("/velmap5"), files);
    return player.waitForStarted(10000);
  }
  // The details of this run's events of one kind, in order.
  QStringList Events(const QString &event) const {
    const QString prefix = QString::number(player.processId()) + QLatin1Char(' ') + event;
    QStringList details;
    for (const QString &line : QString::fromUtf8(testutil::ReadFile(root.filePath(QStringLiteral("events.log")))).split('\n'))
      if (line == prefix || line.startsWith(prefix + QLatin1Char(' '))) details << line.mid(prefix.size() + 1);
    return details;
  }
  // All event names of this run, in order.
  QStringList EventNames() const {
    const QString prefix = QString::number(player.processId()) + QLatin1Char(' ');
    QStringList names;
    for (const QString &line : QString::fromUtf8(testutil::ReadFile(root.filePath(QStringLiteral("events.log")))).split('\n'))
      if (line.startsWith(prefix)) names << line.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
    return names;
  }
  ~PlayerOnPrivateBus() {
    if (player.state() != QProcess::NotRunning) {
      player.terminate();
      player.waitForFinished(WaitMs);
    }
    bus.kill();
    bus.waitForFinished(5000);
  }
  QString Folder() const { return root.filePath(QStringLiteral("program")); }
  QString Status() const { return PlaybackStatus(address); }
  void Call(const QString &method) const {
    DbusSend(address, {PlayerName, PlayerPath, QStringLiteral("org.mpris.MediaPlayer2.Player.") + method});
  }
  // The call sent without waiting for its answer (a Play that connects to a
  // station answers only once the connect is over).
  void Send(const QString &method) const {
    QProcess send;
    send.start(QStringLiteral("dbus-send"), {QStringLiteral("--bus=") + address, QStringLiteral("--type=method_call"), PlayerName, PlayerPath,
                                             QStringLiteral("org.mpris.MediaPlayer2.Player.") + method});
    send.waitForFinished(10000);
  }

  QTemporaryDir root;
  QProcess bus;
  QProcess player;
  QString address;
  QProcessEnvironment environment;
  QStringList removedBeforeStart;  // files of the copied folder, gone before the first start
};

TEST(RemoteControlProgram, PlayPauseAndStopFromAnotherProgram) {
  PlayerOnPrivateBus run;
  const QString tone = run.root.filePath(QStringLiteral("tone.wav"));
  ASSERT_TRUE(testutil::MakeTone(tone, 440, 20.0));
  ASSERT_TRUE(run.Start({tone}));

  // The remote control is on the bus once the first show has run.
  EXPECT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));
  run.Call(QStringLiteral("PlayPause"));
  EXPECT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Playing\"")); }));
  run.Call(QStringLiteral("Stop"));
  EXPECT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));

  // A close request ends the program normally; the remote control leaves the bus.
  run.player.terminate();
  EXPECT_TRUE(run.player.waitForFinished(WaitMs));
  EXPECT_EQ(run.player.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.player.exitCode(), 0);
  EXPECT_TRUE(run.Status().isEmpty());
}

// The texts a test event of the given name carried, in order.
QStringList LoggedEvents(const QString &logPath, const QString &name) {
  QStringList found;
  for (const QString &line : QString::fromUtf8(testutil::ReadFile(logPath)).split(QLatin1Char('\n')))
    if (line.section(QLatin1Char(' '), 1, 1) == name) found << line.section(QLatin1Char(' '), 2);
  return found;
}

// Seconds of a time text such as "00:19" (a skin's prefix before it), -1
// when it holds none.
int TimeTextSeconds(const QString &text) {
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  if (colon < 2) return -1;
  bool minutesOk = false, secondsOk = false;
  const int minutes = text.mid(colon - 2, 2).toInt(&minutesOk);
  const int seconds = text.mid(colon + 1, 2).toInt(&secondsOk);
  return minutesOk && secondsOk ? minutes * 60 + seconds : -1;
}

// A live station on the loopback, played from the player's command line:
// it plays on well past what came in the connect's burst, keeps its
// connection, and its title (sent in Latin-1) reads right on the deck. The
// person's Stop then ends the connection.
TEST(RemoteControlProgram, InternetStationPlaysOnWithItsTitleUntilStop) {
  PlayerOnPrivateBus run;
  const QString mp3 = run.root.filePath(QStringLiteral("station.mp3"));
  ASSERT_TRUE(testutil::MakeTone(mp3, 440, 5.0,
                                 {"-ac", "2", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"}));
  const QByteArray latin1Title("Caf\xe9 Ol\xe9 - Se\xf1or");
  testutil::PacedStation station(testutil::ReadFile(mp3), latin1Title, 128000 / 8, 120);
  const QString log = run.root.filePath(QStringLiteral("events.log"));
  QProcessEnvironment extra;
  extra.insert(QStringLiteral("VELMAP5_TEST_EVENT_LOG"), log);
  ASSERT_TRUE(run.Start({QString::fromStdString(station.Url())}, {}, extra));
  ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));
  run.Call(QStringLiteral("PlayPause"));
  ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Playing\"")); }));

  QThread::msleep(20000);
  EXPECT_TRUE(run.Status().contains(QLatin1String("\"Playing\""))) << run.Status().toStdString();
  const QStringList times = LoggedEvents(log, QStringLiteral("time"));
  ASSERT_FALSE(times.isEmpty());
  EXPECT_GE(TimeTextSeconds(times.last()), 15) << times.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(station.ListenerConnected()) << "the player left the station";
  EXPECT_EQ(LoggedEvents(log, QStringLiteral("entry-started")).size(), 1) << "the playlist moved on";
  EXPECT_TRUE(LoggedEvents(log, QStringLiteral("stream-title")).contains(QString::fromLatin1(latin1Title)))
      << LoggedEvents(log, QStringLiteral("stream-title")).join(QLatin1Char('|')).toStdString();

  run.Call(QStringLiteral("Stop"));
  EXPECT_TRUE(WaitFor([&] { return station.ListenerGone(); })) << "Stop left the connection open";
}

// A file on a web server, then a station, played from the command line: the
// file's own ID3 tags reach the deck, the window title and the status block,
// and its length its playlist line and the total, also from a server that
// does not tell the size (once the file has played); when the files end,
// Next goes on to the station, whose name and stream title (what the deck
// shows) are the window title from its first play on. Stop ends the station.
TEST(RemoteControlProgram, WebFileShowsItsTagsAndLengthAndAStationItsTextsInTheTitle) {
  PlayerOnPrivateBus run;
  const QString mp3 = run.root.filePath(QStringLiteral("tone.mp3"));
  ASSERT_TRUE(testutil::MakeTone(mp3, 440, 3.0,
                                 {"-ac", "2", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"}));
  const QByteArray sound = testutil::ReadFile(mp3);
  testutil::WebFileServer web(testutil::Id3v2Tag({{"TIT2", QStringLiteral("Web Title")}, {"TPE1", QStringLiteral("Web Artist")}}) +
                              sound);
  testutil::WebFileServer sizeUntold(sound, false);
  testutil::PacedStation station(sound, "Station Song", 128000 / 8, 60);
  const QString fileUrl = web.Url(QStringLiteral("/song.mp3"));
  ASSERT_TRUE(run.Start({fileUrl, sizeUntold.Url(QStringLiteral("/untold.mp3")), QString::fromStdString(station.Url())}));
  ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));
  run.Call(QStringLiteral("PlayPause"));

  ASSERT_TRUE(WaitFor([&] { return run.Events(QStringLiteral("window-title")).contains(QStringLiteral("Web Title - Web Artist")); }))
      << run.Events(QStringLiteral("window-title")).join(QLatin1Char('|')).toStdString();
  ASSERT_TRUE(WaitFor([&] { return !run.Events(QStringLiteral("entry-length")).isEmpty(); }));
  EXPECT_EQ(run.Events(QStringLiteral("entry-length")).first(), QStringLiteral("3|3")) << "length|total";
  const QStringList texts = run.Events(QStringLiteral("entry-texts"));
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts.last().contains(QLatin1String("Web Artist")) && texts.last().contains(QLatin1String("Web Title")))
      << texts.last().toStdString();
  EXPECT_TRUE(WaitFor([&] {
    return run.Events(QStringLiteral("status-block-entry")).contains(QStringLiteral("Web Title|Web Artist|") + fileUrl);
  }));

  // The file of an untold size has its length once it has played.
  ASSERT_TRUE(WaitFor([&] { return run.Events(QStringLiteral("entry-length")).size() >= 2; }));
  EXPECT_EQ(run.Events(QStringLiteral("entry-length"))[1], QStringLiteral("3|6")) << "length|total";

  // The files end; the station follows and its texts make the window title.
  ASSERT_TRUE(WaitFor([&] { return run.Events(QStringLiteral("entry-started")).size() >= 3; }));
  ASSERT_TRUE(WaitFor([&] {
    return run.Events(QStringLiteral("window-title")).contains(QStringLiteral("Station Song - Paced Test Station"));
  })) << run.Events(QStringLiteral("window-title")).join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(run.Events(QStringLiteral("entry-started")).size(), 3) << "the station was left";
  run.Call(QStringLiteral("Stop"));
  EXPECT_TRUE(WaitFor([&] { return station.ListenerGone(); })) << "Stop left the connection open";
}

// A file on a web server that does not tell its size: its line learns the
// length on the first play, and a later play shows that length as the deck's
// total, where the engine has none.
TEST(RemoteControlProgram, WebFileOfUntoldSizeShowsItsLinesLengthOnALaterPlay) {
  PlayerOnPrivateBus run;
  const QString mp3 = run.root.filePath(QStringLiteral("tone.mp3"));
  ASSERT_TRUE(testutil::MakeTone(mp3, 440, 3.0,
                                 {"-ac", "2", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"}));
  testutil::WebFileServer sizeUntold(testutil::ReadFile(mp3), false);
  ASSERT_TRUE(run.Start({sizeUntold.Url(QStringLiteral("/untold.mp3"))}));
  ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));
  run.Call(QStringLiteral("PlayPause"));
  ASSERT_TRUE(WaitFor([&] { return !run.Events(QStringLiteral("entry-length")).isEmpty(); }));
  EXPECT_EQ(run.Events(QStringLiteral("entry-length")).first(), QStringLiteral("3|3")) << "length|total";
  ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));

  // A second into the second play the deck's total is the line's length.
  const qsizetype started = run.Events(QStringLiteral("entry-started")).size();
  const qsizetype timesBefore = run.Events(QStringLiteral("time")).size();
  run.Call(QStringLiteral("PlayPause"));
  ASSERT_TRUE(WaitFor([&] { return run.Events(QStringLiteral("entry-started")).size() > started; }));
  ASSERT_TRUE(WaitFor([&] { return run.Events(QStringLiteral("time")).size() >= timesBefore + 2; }));
  const QStringList totals = run.Events(QStringLiteral("total-time"));
  ASSERT_FALSE(totals.isEmpty());
  EXPECT_EQ(totals.last(), QStringLiteral("00:03")) << totals.join(QLatin1Char('|')).toStdString();
}

// A folder of tagged files played from its first line: the status block
// publishes every track's own title and artist, whether the playlist window
// is hidden (no line ever drawn) or shown (only the first lines drawn).
TEST(RemoteControlProgram, TaggedFolderPublishesEachTracksTags) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "playlist window shown" : "playlist window hidden");
    PlayerOnPrivateBus run;
    const QString folder = run.root.filePath(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QHash<QString, QString> tags;  // file -> "title|artist"
    for (int k = 1; k <= 10; ++k) {
      const QString file = folder + QStringLiteral("/T%1.mp3").arg(k, 2, 10, QLatin1Char('0'));
      const QString artist = QStringLiteral("Tagged Artist %1").arg(k), title = QStringLiteral("Tagged Title %1").arg(k);
      ASSERT_TRUE(testutil::MakeTone(file, 300 + 40 * k, 2.0,
                                     {"-metadata", "artist=" + artist, "-metadata", "title=" + title}));
      tags.insert(file, title + QLatin1Char('|') + artist);
    }
    const QByteArray settings = QByteArray("[Settings]\nOptions_PLVisibleState=") + (shown ? "1" : "0") + "\n";
    ASSERT_TRUE(run.Start({folder}, settings));
    ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));
    run.Call(QStringLiteral("PlayPause"));
    // Ten tracks of 2 s; the last one's texts reach the block within a tick.
    ASSERT_TRUE(WaitFor([&] { return run.Events(QStringLiteral("entry-started")).size() >= 10; }));
    const auto publishedFiles = [&] {
      QSet<QString> files;
      for (const QString &entry : run.Events(QStringLiteral("status-block-entry")))
        if (!entry.section(QLatin1Char('|'), 2).isEmpty()) files.insert(entry.section(QLatin1Char('|'), 2));
      return files;
    };
    EXPECT_TRUE(WaitFor([&] { return publishedFiles().size() == 10; })) << publishedFiles().size();
    for (const QString &entry : run.Events(QStringLiteral("status-block-entry"))) {
      const QString file = entry.section(QLatin1Char('|'), 2);
      if (!file.isEmpty()) EXPECT_EQ(entry.section(QLatin1Char('|'), 0, 1), tags.value(file)) << file.toStdString();
    }
  }
}

// A close asked for while a station connects (to a server that never
// answers) ends the connect and the program at once, not at the network
// time-out; so does Stop before it.
TEST(RemoteControlProgram, StopAndCloseDuringAConnectEndIt) {
  for (bool stopFirst : {true, false}) {
    SCOPED_TRACE(stopFirst ? "Stop, then close" : "close");
    PlayerOnPrivateBus run;
    testutil::SilentStation silent;
    const QString log = run.root.filePath(QStringLiteral("events.log"));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VELMAP5_TEST_EVENT_LOG"), log);
    ASSERT_TRUE(run.Start({silent.Url()}, {}, extra));
    ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));
    run.Send(QStringLiteral("PlayPause"));
    QThread::msleep(1000);  // the connect waits for the network time-out (10 s)
    QElapsedTimer waited;
    waited.start();
    if (stopFirst) {
      run.Call(QStringLiteral("Stop"));
      EXPECT_LT(waited.elapsed(), 5000) << "Stop waited for the server";
    }
    run.player.terminate();
    EXPECT_TRUE(run.player.waitForFinished(5000)) << "the close waited for the server";
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_EQ(run.player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.player.exitCode(), 0);
    // The shut-down ran after the open had returned, never inside it; then
    // the static destructors started with no thread of ours running.
    const QStringList lines = QString::fromUtf8(testutil::ReadFile(log)).trimmed().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2].section(QLatin1Char(' '), 1).toStdString(), "closed") << lines.join('|').toStdString();
    EXPECT_EQ(lines.last().section(QLatin1Char(' '), 1).toStdString(), "static-destruction-threads")
        << lines.join('|').toStdString();
  }
}

// The loudest 100 ms of what SDL's disk driver captured (stereo floats), as
// a root mean square.
double LoudestTenthOfASecond(const QByteArray &heard, int sampleRate) {
  const auto *samples = reinterpret_cast<const float *>(heard.constData());
  const qsizetype frames = heard.size() / qsizetype(2 * sizeof(float));
  const int window = sampleRate / 10;
  double loudest = 0;
  for (qsizetype start = 0; start + window <= frames; start += window) {
    double sum = 0;
    for (qsizetype i = start; i < start + window; ++i) sum += double(samples[2 * i]) * samples[2 * i];
    loudest = std::max(loudest, std::sqrt(sum / window));
  }
  return loudest;
}

// The equalizer's stored settings reach the sound: with the equalizer on and
// the 500 Hz band at the top, a 500 Hz tone comes out louder than with the
// same settings and the equalizer off.
TEST(RemoteControlProgram, StoredEqualizerSettingsShapeTheSound) {
  double level[2] = {0, 0};
  for (int on = 0; on < 2; ++on) {
    PlayerOnPrivateBus run;
    const QString tone = run.root.filePath(QStringLiteral("tone500.wav"));
    ASSERT_TRUE(testutil::MakeTone(tone, 500, 20.0));
    const QString heard = run.root.filePath(QStringLiteral("heard.raw"));
    QProcessEnvironment audio;
    audio.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    audio.insert(QStringLiteral("SDL_DISKAUDIOFILE"), heard);
    const QByteArray settings =
        QStringLiteral("[Settings]\nOptions_EQOnButtonState=%1\nOptions_EQBandButton5CurrValue=100\n").arg(on).toUtf8();
    ASSERT_TRUE(run.Start({tone}, settings, audio));
    ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));
    run.Call(QStringLiteral("PlayPause"));
    ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Playing\"")); }));
    QThread::msleep(1500);
    run.Call(QStringLiteral("Stop"));
    run.player.terminate();
    ASSERT_TRUE(run.player.waitForFinished(WaitMs));
    InitSettingsTable();  // the output runs at the default mixing rate
    level[on] = LoudestTenthOfASecond(testutil::ReadFile(heard), Options_DSPSamplingRate.Default);
    ASSERT_GT(level[on], 0.01) << (on ? "equalizer on" : "equalizer off") << ": nothing was heard";
  }
  EXPECT_GT(20 * std::log10(level[1] / level[0]), 6.0) << "off " << level[0] << ", on " << level[1];
}

// A setting changed while the player runs (here the current entry, moved by
// Next) reaches the settings file a moment later: a kill -9 after it keeps
// it, and the file it leaves is whole.
TEST(RemoteControlProgram, AChangedSettingSurvivesAKillNine) {
  PlayerOnPrivateBus run;
  const QString one = run.root.filePath(QStringLiteral("one.wav")), two = run.root.filePath(QStringLiteral("two.wav"));
  ASSERT_TRUE(testutil::MakeTone(one, 440, 20.0));
  ASSERT_TRUE(testutil::MakeTone(two, 660, 20.0));
  ASSERT_TRUE(run.Start({one, two}));
  ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));
  run.Call(QStringLiteral("PlayPause"));
  ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Playing\"")); }));
  run.Call(QStringLiteral("Next"));
  const QString file = run.Folder() + QStringLiteral("/velmap5.ini");
  const auto stored = [&] {
    InitSettingsTable();
    return QFile::exists(file) && LoadSettingsFromIniFile(file) && Options_PlayListBoxCurrentSongIndex.Value == 1;
  };
  EXPECT_TRUE(WaitFor(stored)) << "the change did not reach the settings file while the player ran";
  ::kill(pid_t(run.player.processId()), SIGKILL);
  ASSERT_TRUE(run.player.waitForFinished(WaitMs));
  EXPECT_TRUE(stored());
  InitSettingsTable();
}

// A first session killed a moment after a setting changed leaves the
// settings file it wrote a second after the change; the library and list
// files a close would have written went to disk before it. The next start
// finds every file it expects and shows no message about any of them.
TEST(RemoteControlProgram, AStartAfterAKilledFirstSessionShowsNoMessage) {
  PlayerOnPrivateBus run;
  const QString one = run.root.filePath(QStringLiteral("one.wav")), two = run.root.filePath(QStringLiteral("two.wav"));
  ASSERT_TRUE(testutil::MakeTone(one, 440, 20.0));
  ASSERT_TRUE(testutil::MakeTone(two, 660, 20.0));
  ASSERT_TRUE(run.Start({one, two}));
  ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }));
  run.Call(QStringLiteral("Next"));  // the current entry is a setting
  ASSERT_TRUE(WaitFor([&] { return !run.Events(QStringLiteral("settings-saved")).isEmpty(); }));
  ::kill(pid_t(run.player.processId()), SIGKILL);
  ASSERT_TRUE(run.player.waitForFinished(WaitMs));
  for (const char *name : {"velmap5.ini", "velmap5.sdb", "velmap5freedbservers.ini", "velmap5encoders.ini"})
    EXPECT_TRUE(QFile::exists(run.Folder() + QLatin1Char('/') + QLatin1String(name))) << name;

  ASSERT_TRUE(run.Launch({}));
  // A box would hold the start: the remote control comes once it is done,
  // and the messages the start held back are shown right after it.
  ASSERT_TRUE(WaitFor([&] { return run.Status().contains(QLatin1String("\"Stopped\"")); }))
      << run.Events(QStringLiteral("message")).join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(run.Events(QStringLiteral("message")), QStringList());
}

// A settings file put into the folder by hand, without the list files: the
// start adds the file of its command line first and only then says that the
// server list was not found; nothing calls it damaged.
TEST(RemoteControlProgram, AMissingServerListNeverHoldsTheStart) {
  PlayerOnPrivateBus run;
  const QString tone = run.root.filePath(QStringLiteral("tone.wav"));
  ASSERT_TRUE(testutil::MakeTone(tone, 440, 20.0));
  run.removedBeforeStart << QStringLiteral("velmap5freedbservers.ini");
  ASSERT_TRUE(run.Start({tone}, "[Settings]\nOptions_DeckLeft=120\n"));
  ASSERT_TRUE(WaitFor([&] { return !run.Events(QStringLiteral("message")).isEmpty(); }))
      << run.EventNames().join(QLatin1Char(' ')).toStdString();
  const QStringList names = run.EventNames();
  ASSERT_TRUE(names.contains(QStringLiteral("adding")));
  EXPECT_LT(names.indexOf(QStringLiteral("adding")), names.indexOf(QStringLiteral("message")));
  const QStringList messages = run.Events(QStringLiteral("message"));
  EXPECT_EQ(messages, QStringList{QStringLiteral(
                          "File with Server List (velmap5freedbservers.ini) was not found The Default Server List is used")});
}

}  // namespace

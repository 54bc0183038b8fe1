// The whole program under X: started in a temporary program folder with
// three generated files on the command line, a click on the deck's Play
// button plays them one after the other to the end. The sound goes to SDL's
// disk driver, so the test can check that all three were heard, in order.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <csignal>
#include <memory>
#include <xcb/xcb.h>

#include "MediaTestSupport.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "plugins/PlaylistEntry.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinLoading.h"
#include "skin/SkinWindow.h"
#include "skin/SkinState.h"
#include "support/BuiltInSkinRects.h"
#include "support/OwnXServer.h"
#include "support/TestUtil.h"

namespace {

constexpr int WaitMs = 30000;
const int ToneHz[3] = {440, 880, 1760};
constexpr double ToneSeconds = 1.5;

// A deck control's centre in deck coordinates, from the built-in skin.
QPoint DeckControlCentre(int controlId) { return BuiltInSkinControlRect(controlId).center(); }

// The frequency of a run of float samples (left channel of interleaved stereo)
// from its rising zero crossings.
double EstimateFrequency(const float *frames, int count, int sampleRate) {
  int crossings = 0;
  for (int i = 1; i < count; ++i)
    if (frames[2 * (i - 1)] < 0.0f && frames[2 * i] >= 0.0f) ++crossings;
  return crossings * double(sampleRate) / count;
}

TEST(DeckProgram, PlayButtonPlaysThePlaylistToTheEnd) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server (scripts/test runs it in xvfb-run)";
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString folder = root.filePath(QStringLiteral("program"));
  ASSERT_TRUE(testutil::CopyProgramFolder(folder));

  // Three tagged tones, handed over on the command line.
  QStringList arguments;
  for (int k = 0; k < 3; ++k) {
    const QString path = root.filePath(QStringLiteral("music/tone%1.wav").arg(k));
    ASSERT_TRUE(testutil::MakeTone(path, ToneHz[k], ToneSeconds,
                                   {"-metadata", QStringLiteral("artist=Artist %1").arg(k), "-metadata",
                                    QStringLiteral("title=Tone %1 Hz").arg(ToneHz[k])}));
    arguments << path;
  }
  // The other windows stand clear of the deck, so the click reaches it; the
  // deck keeps away from where other programs under test open theirs.
  testutil::WriteFile(folder + QStringLiteral("/velmap5.ini"),
                      "[Settings]\nOptions_DeckLeft=760\nOptions_DeckTop=560\nOptions_PLLeft=760\nOptions_PLTop=860\n"
                      "Options_EQLeft=20\nOptions_EQTop=860\n"
                      // Still title texts, so the screenshot shows them whole.
                      "Options_SongArtistWindowTextEffect=0\nOptions_SongTitleWindowTextEffect=0\n");

  const QPoint play = DeckControlCentre(DeckForm_PlayButton);
  const QString logPath = root.filePath(QStringLiteral("events.log"));
  const QString audioPath = root.filePath(QStringLiteral("heard.raw"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
  env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), audioPath);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
  env.insert(QStringLiteral("VELMAP5_TEST_EVENT_LOG"), logPath);
  QDir().mkpath(root.filePath(QStringLiteral("runtime")));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(folder + QStringLiteral("/velmap5"), arguments);
  ASSERT_TRUE(program.waitForStarted(WaitMs));
  const QString pid = QString::number(program.processId());

  auto events = [&](const QString &name) {
    QStringList found;
    for (const QString &line : QString::fromUtf8(testutil::ReadFile(logPath)).split(QLatin1Char('\n')))
      if (line.section(QLatin1Char(' '), 1, 1) == name) found << line.section(QLatin1Char(' '), 2);
    return found;
  };
  auto waitFor = [&](const std::function<bool()> &done, int boundMs) {
    return testutil::WaitForFirstYes(done, boundMs, [&] { return program.state() == QProcess::Running; });
  };
  ASSERT_TRUE(waitFor([&] { return !events("first-show-done").isEmpty(); }, WaitMs));

  // The deck's window and where it lies on the screen. Found again before
  // each click: the toolkit may replace a window's X window as it starts.
  QString window;
  auto findDeck = [&] {
    return waitFor([&] {
      window = testutil::DisplayToolOutput({"xdotool", "search", "--onlyvisible", "--pid", pid, "--name", "Velmora Audio Player"})
                   .section(QLatin1Char('\n'), 0, 0);
      return !window.isEmpty();
    }, WaitMs);
  };
  ASSERT_TRUE(findDeck());
  QMap<QString, int> geometry;
  for (const QString &line : testutil::DisplayToolOutput({"xdotool", "getwindowgeometry", "--shell", window}).split('\n'))
    geometry[line.section('=', 0, 0)] = line.section('=', 1).toInt();
  ASSERT_GT(geometry.value("WIDTH"), 0);

  // A real click on Play, as a user makes it. The window may still be on its
  // way to the screen when it is first found: click again until it plays.
  bool playing = false;
  for (int attempt = 0; attempt < 5 && !playing; ++attempt) {
    if (attempt > 0) ASSERT_TRUE(findDeck());
    // Other programs under test may share the display: the deck comes to the top first.
    testutil::Run({"xdotool", "windowraise", window});
    testutil::Run({"xdotool", "mousemove", "--window", window, QString::number(play.x()), QString::number(play.y()),
                   "click", "1"});
    playing = waitFor([&] { return events("entry-started").size() >= 1; }, 2000);
  }
  if (!playing)
    testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "800x600", "-i",
                   qEnvironmentVariable("DISPLAY") + "+0,0", "-frames:v", "1",
                   QStringLiteral(VELMORA_BINARY_DIR "/deck-not-playing.png")});
  ASSERT_TRUE(playing) << "Play did not start; screen in deck-not-playing.png";

  // A screenshot of the deck while it plays.
  QThread::msleep(900);
  const QString shot = QStringLiteral(VELMORA_BINARY_DIR "/deck-playing.png");
  QFile::remove(shot);
  testutil::Run({"xdotool", "windowraise", window});
  testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                 QStringLiteral("%1x%2").arg(geometry["WIDTH"]).arg(geometry["HEIGHT"]), "-i",
                 qEnvironmentVariable("DISPLAY") + QStringLiteral("+%1,%2").arg(geometry["X"]).arg(geometry["Y"]),
                 "-frames:v", "1", shot});
  EXPECT_TRUE(QFile::exists(shot));

  ASSERT_TRUE(waitFor([&] { return events("entry-started").size() >= 3; }, WaitMs)) << "not all entries started";
  QThread::msleep(int(ToneSeconds * 1000) + 1500);
  EXPECT_EQ(events("entry-started").size(), 3) << "the list was played past its end";
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(WaitMs));

  // The title windows showed each entry's tags, in playlist order.
  const QStringList started = events("entry-started");
  ASSERT_EQ(started.size(), 3);
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(started[k].startsWith(QStringLiteral("Artist %1|Tone %2 Hz|").arg(k).arg(ToneHz[k])))
        << started[k].toStdString();
  // The time text advanced while playing.
  const QStringList times = events("time");
  EXPECT_TRUE(std::any_of(times.begin(), times.end(), [](const QString &t) { return t.trimmed() == "00:01"; }))
      << times.join(',').toStdString();

  // The captured sound holds the three tones, in order.
  const QByteArray heard = testutil::ReadFile(audioPath);
  QFile::remove(QStringLiteral(VELMORA_BINARY_DIR "/deck-heard.raw"));
  QFile::copy(audioPath, QStringLiteral(VELMORA_BINARY_DIR "/deck-heard.raw"));
  InitSettingsTable();  // the output runs at the default mixing rate
  const int sampleRate = Options_DSPSamplingRate.Default;
  const auto *samples = reinterpret_cast<const float *>(heard.constData());
  const int frames = int(heard.size() / int(2 * sizeof(float)));
  const int window100ms = sampleRate / 10;
  // The tone heard in each 100 ms; a tone counts once it lasts 300 ms, so the
  // edges of a window straddling two tones are not mistaken for a third.
  QList<int> sequence;
  int previous = -1, run = 0;
  for (int start = 0; start + window100ms <= frames; start += window100ms) {
    const double hz = EstimateFrequency(samples + 2 * start, window100ms, sampleRate);
    int tone = -1;
    for (int k = 0; k < 3; ++k)
      if (std::abs(hz - ToneHz[k]) < ToneHz[k] * 0.03) tone = k;
    run = (tone == previous) ? run + 1 : 1;
    previous = tone;
    if (tone >= 0 && run == 3) sequence << tone;
  }
  EXPECT_EQ(sequence, (QList<int>{0, 1, 2})) << "captured " << frames << " frames";

  // The playlist was saved at exit with its three entries.
  QList<TPlayListBoxItem> saved;
  EXPECT_TRUE(ReadPlayListBoxItems(testutil::ReadFile(folder + QStringLiteral("/velmap5.vpl")), saved));
  EXPECT_EQ(saved.size(), 3);
}

QMap<QString, int> WindowGeometry(const QString &display, const QString &window) {
  QMap<QString, int> geometry;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  for (const QString &line : testutil::DisplayToolOutput({"xdotool", "getwindowgeometry", "--shell", window}, env).split('\n'))
    if (line.contains('=')) geometry[line.section('=', 0, 0)] = line.section('=', 1).toInt();
  return geometry;
}

// The program started from a copied folder on an X server of the test's own,
// with an event log; ended when the object goes.
class OwnDisplayRun {
public:
  // extraEnvironment adds to or replaces the run's variables; a null value
  // takes the variable away.
  OwnDisplayRun(const QString &display, const QString &root, const QString &folder, const QStringList &arguments,
                const QMap<QString, QString> &extraEnvironment = {})
      : logPath_(root + QStringLiteral("/events.log")) {
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("DISPLAY"), display);
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env_.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env_.insert(QStringLiteral("VELMAP5_TEST_EVENT_LOG"), logPath_);
    for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it) {
      if (it.value().isNull()) env_.remove(it.key());
      else env_.insert(it.key(), it.value());
    }
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    program_.setProcessEnvironment(env_);
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(folder + QStringLiteral("/velmap5"), arguments);
    started_ = program_.waitForStarted(WaitMs);
  }
  ~OwnDisplayRun() {
    program_.terminate();
    if (!program_.waitForFinished(WaitMs)) program_.kill();
  }
  bool Started() const { return started_; }
  // Waits for the program to end of itself (no signal is sent).
  bool Ended(int boundMs) { return program_.state() == QProcess::NotRunning || program_.waitForFinished(boundMs); }
  QString Pid() const { return QString::number(program_.processId()); }
  // Runs a tool (xdotool) on the display; its trimmed output.
  QString OnDisplay(const QStringList &argv) const { return testutil::DisplayToolOutput(argv, env_); }
  // The details of the logged events of a name, in order.
  QStringList Events(const QString &name) const {
    QStringList found;
    for (const QString &line : QString::fromUtf8(testutil::ReadFile(logPath_)).split(QLatin1Char('\n')))
      if (line.section(QLatin1Char(' '), 1, 1) == name) found << line.section(QLatin1Char(' '), 2);
    return found;
  }
  bool WaitFor(const std::function<bool()> &done, int boundMs) const {
    return testutil::WaitForFirstYes(done, boundMs, [&] { return program_.state() == QProcess::Running; });
  }
  // The first shown window of the program whose name matches a pattern.
  QString Window(const QString &pattern) const {
    QString window;
    WaitFor([&] {
      // --all: the window must match the pid and the name, not either one.
      window = OnDisplay({"xdotool", "search", "--all", "--onlyvisible", "--pid", Pid(), "--name", pattern})
                   .section(QLatin1Char('\n'), 0, 0);
      return !window.isEmpty();
    }, WaitMs);
    return window;
  }

private:
  QString logPath_;
  QProcessEnvironment env_;
  QProcess program_;
  bool started_ = false;
};

QRect WindowRect(const QString &display, const QString &window) {
  const QMap<QString, int> g = WindowGeometry(display, window);
  return QRect(g.value("X"), g.value("Y"), g.value("WIDTH"), g.value("HEIGHT"));
}

// Whole-program runs on an X server of their own, each from a fresh copy of
// the program folder.
// The X server is the test's own (Xvfb, which scripts/install-deps installs):
// these run with or without a display of the run's own, and are never skipped.
class DeckProgramOnOwnDisplay : public ::testing::Test {
public:
  // Starts the server with the given screen and copies the program folder.
  void PrepareOwnDisplay(const QString &screen) {
    server = std::make_unique<testutil::OwnXServer>(screen);
    ASSERT_FALSE(server->Display().isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(root.isValid());
    folder = root.filePath(QStringLiteral("program"));
    ASSERT_TRUE(testutil::CopyProgramFolder(folder));
  }
  // Once the start is done, a click on the deck's Play button.
  void ClickPlayOnceStarted(const OwnDisplayRun &run) {
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor([&] { return !run.Events("first-show-done").isEmpty(); }, WaitMs));
    const QString deck = run.Window(QStringLiteral("^Velmora Audio Player"));
    ASSERT_FALSE(deck.isEmpty());
    QThread::msleep(500);  // the other windows map right after the deck
    const QPoint play = DeckControlCentre(DeckForm_PlayButton) + WindowRect(server->Display(), deck).topLeft();
    run.OnDisplay({"xdotool", "mousemove", "--sync", QString::number(play.x()), QString::number(play.y())});
    run.OnDisplay({"xdotool", "click", "1"});
  }
  std::unique_ptr<testutil::OwnXServer> server;
  QTemporaryDir root;
  QString folder;
};

// A new user's first start: no settings file yet. Every window that shows
// is whole on the screen, none covers the deck (on a screen with room for
// all of them, none covers another), the window under the deck's Play button
// is the deck, and a click there plays. The screen is kept in the build
// folder as first-start-<screen>.png.
void CheckFirstStartOnScreen(DeckProgramOnOwnDisplay &test, const QString &screenSize, bool roomForAll) {
  ASSERT_NO_FATAL_FAILURE(test.PrepareOwnDisplay(screenSize + QStringLiteral("x24")));
  ASSERT_FALSE(QFile::exists(test.folder + QStringLiteral("/velmap5.ini")));
  const QString tone = test.root.filePath(QStringLiteral("music/tone.wav"));
  ASSERT_TRUE(testutil::MakeTone(tone, 440, 3.0));

  OwnDisplayRun run(test.server->Display(), test.root.path(), test.folder, {tone});
  ASSERT_TRUE(run.Started());
  const QString pid = run.Pid();
  auto onDisplay = [&run](const QStringList &argv) { return run.OnDisplay(argv); };
  auto events = [&run](const QString &name) { return run.Events(name); };
  auto waitFor = [&run](const std::function<bool()> &done, int boundMs) { return run.WaitFor(done, boundMs); };
  ASSERT_TRUE(waitFor([&] { return !events("first-show-done").isEmpty(); }, WaitMs));
  QString deck;
  ASSERT_TRUE(waitFor([&] {
    deck = onDisplay({"xdotool", "search", "--onlyvisible", "--pid", pid, "--name", "Velmora Audio Player"})
               .section(QLatin1Char('\n'), 0, 0);
    return !deck.isEmpty();
  }, WaitMs));
  QThread::msleep(500);  // the other windows map right after the deck

  const QString shot = QStringLiteral(VELMORA_BINARY_DIR "/first-start-%1.png").arg(screenSize);
  QFile::remove(shot);
  testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", screenSize, "-i",
                 test.server->Display() + "+0,0", "-frames:v", "1", shot});

  const QStringList wh = screenSize.split(QLatin1Char('x'));
  const QRect screen(0, 0, wh.value(0).toInt(), wh.value(1).toInt());
  const QRect deckRect = WindowRect(test.server->Display(), deck);
  QList<QPair<QString, QRect>> shown;
  const QString rootWindow = onDisplay({"xdotool", "search", "--maxdepth", "0", ""});
  for (const QString &window : onDisplay({"xdotool", "search", "--onlyvisible", "--pid", pid, ""}).split('\n')) {
    if (window.isEmpty() || window == rootWindow) continue;
    const QMap<QString, int> g = WindowGeometry(test.server->Display(), window);
    const QRect rect(g.value("X"), g.value("Y"), g.value("WIDTH"), g.value("HEIGHT"));
    if (rect.width() > 1 && rect.height() > 1) shown.append({window, rect});
  }
  QString listed;
  for (const auto &window : shown)
    listed += QStringLiteral(" %1:%2,%3 %4x%5").arg(window.first).arg(window.second.x()).arg(window.second.y())
                  .arg(window.second.width()).arg(window.second.height());
  SCOPED_TRACE("windows:" + listed.toStdString() + "; deck " + deck.toStdString() + "; screen in " + shot.toStdString());
  EXPECT_GE(shown.size(), 5) << "the deck and the other four windows show on a first start";
  for (int i = 0; i < shown.size(); ++i) {
    const QRect a = shown[i].second;
    EXPECT_TRUE(screen.contains(a)) << "window " << i << " is not whole on the screen";
    if (shown[i].first != deck) {
      EXPECT_FALSE(a.intersects(deckRect)) << "window " << i << " covers the deck";
    }
    if (roomForAll) {
      for (int j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(a.intersects(shown[j].second)) << "windows " << i << " and " << j << " overlap";
    }
  }

  // What lies under the Play button is the deck, and a click there plays.
  const QPoint play = DeckControlCentre(DeckForm_PlayButton) + deckRect.topLeft();
  onDisplay({"xdotool", "mousemove", "--sync", QString::number(play.x()), QString::number(play.y())});
  const QString under = onDisplay({"xdotool", "getmouselocation", "--shell"}).section("WINDOW=", 1).trimmed();
  EXPECT_EQ(under, deck);
  onDisplay({"xdotool", "click", "1"});
  EXPECT_TRUE(waitFor([&] { return !events("entry-started").isEmpty(); }, WaitMs)) << "a click on Play did not play";
}

TEST_F(DeckProgramOnOwnDisplay, FirstStartWindowsLieSideBySideOnASmallScreen) {
  CheckFirstStartOnScreen(*this, QStringLiteral("1024x768"), true);
}

// Too small for the five windows side by side: the deck still shows whole.
TEST_F(DeckProgramOnOwnDisplay, FirstStartOn1024x600LeavesTheDeckUncovered) {
  CheckFirstStartOnScreen(*this, QStringLiteral("1024x600"), false);
}

TEST_F(DeckProgramOnOwnDisplay, FirstStartOn800x600LeavesTheDeckUncovered) {
  CheckFirstStartOnScreen(*this, QStringLiteral("800x600"), false);
}

// Snapping with the real pointer: the playlist editor dragged by its title
// bar to 15 px under the deck ends flush against it, and a drag of the deck
// then takes it along.
TEST_F(DeckProgramOnOwnDisplay, PlaylistDraggedNearTheDeckDocksAndMovesWithIt) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1280x1024x24")));
  // The playlist stands well apart under the deck; the other windows are hidden.
  testutil::WriteFile(folder + QStringLiteral("/velmap5.ini"),
                      "[Settings]\nOptions_DeckLeft=200\nOptions_DeckTop=100\nOptions_PLLeft=200\n"
                      "Options_PLTop=450\nOptions_PLVisibleState=1\nOptions_EQVisibleState=0\n"
                      "Options_VisExVisibleState=0\nOptions_DBVisibleState=0\n");
  OwnDisplayRun run(server->Display(), root.path(), folder, {});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("first-show-done").isEmpty(); }, WaitMs));
  const QString deck = run.Window(QStringLiteral("^Velmora Audio Player"));
  const QString playlist = run.Window(QStringLiteral("^Playlist$"));
  ASSERT_FALSE(deck.isEmpty());
  ASSERT_FALSE(playlist.isEmpty());
  // The windows map first and then go to their stored places.
  QRect playlistAt;
  run.WaitFor([&] {
    playlistAt = WindowRect(server->Display(), playlist);
    return playlistAt.topLeft() == QPoint(200, 450);
  }, WaitMs);
  ASSERT_EQ(playlistAt.topLeft(), QPoint(200, 450));
  const QRect deckAt = WindowRect(server->Display(), deck);
  ASSERT_EQ(deckAt.topLeft(), QPoint(200, 100));
  const int deckBottom = deckAt.y() + deckAt.height();
  ASSERT_GT(playlistAt.y(), deckBottom + 40) << "the playlist starts apart from the deck";

  // A press on the playlist's title bar, the pointer up in steps until the
  // window's top would stand 15 px under the deck (and 4 px to the right), release.
  auto drag = [&run](QPoint from, QPoint to) {
    run.OnDisplay({"xdotool", "mousemove", "--sync", QString::number(from.x()), QString::number(from.y())});
    run.OnDisplay({"xdotool", "mousedown", "1"});
    for (int i = 1; i <= 8; ++i) {
      const QPoint at = from + (to - from) * i / 8;
      run.OnDisplay({"xdotool", "mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
      QThread::msleep(30);
    }
    run.OnDisplay({"xdotool", "mouseup", "1"});
    QThread::msleep(300);
  };
  const QPoint grip = playlistAt.topLeft() + QPoint(200, 5);
  drag(grip, grip + QPoint(4, deckBottom + 15 - playlistAt.y()));
  const QRect docked = WindowRect(server->Display(), playlist);
  EXPECT_EQ(docked.topLeft(), QPoint(deckAt.x(), deckBottom)) << "flush under the deck, left edges aligned";

  // The deck dragged by a free spot of its title bar takes the playlist along.
  const QPoint deckGrip = deckAt.topLeft() + QPoint(100, 5);
  drag(deckGrip, deckGrip + QPoint(60, 40));
  const QRect deckMoved = WindowRect(server->Display(), deck);
  EXPECT_EQ(deckMoved.topLeft(), deckAt.topLeft() + QPoint(60, 40));
  EXPECT_EQ(WindowRect(server->Display(), playlist).topLeft(), docked.topLeft() + QPoint(60, 40));
}

// The render thread of the visualisation module in a process, by its name.
bool HasVisualsThread(const QString &pid) {
  const QDir tasks(QStringLiteral("/proc/") + pid + QStringLiteral("/task"));
  for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (testutil::ReadFile(tasks.filePath(task + QStringLiteral("/comm"))).trimmed() == "vm5-visrender") return true;
  return false;
}

// Opening the visuals screen from the deck while a tone plays shows the
// default module's pictures: two screenshots a second apart differ and are
// not blank. Closing the screen ends the render thread. The second shot is
// kept in the build folder.
TEST_F(DeckProgramOnOwnDisplay, VisualsScreenShowsMovingPicturesWhileATonePlays) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1280x1024x24")));
  ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/visplugins/default/SoniqueVisTemplates.svp")));
  const QString tone = root.filePath(QStringLiteral("tone.wav"));
  ASSERT_TRUE(testutil::MakeTone(tone, 440, 60.0));
  OwnDisplayRun run(server->Display(), root.path(), folder, {tone});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("first-show-done").isEmpty(); }, WaitMs));
  const QString deck = run.Window(QStringLiteral("^Velmora Audio Player"));
  ASSERT_FALSE(deck.isEmpty());
  QThread::msleep(500);  // the other windows map right after the deck
  auto click = [&](int controlId) {
    const QPoint at = DeckControlCentre(controlId) + WindowRect(server->Display(), deck).topLeft();
    run.OnDisplay({"xdotool", "mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    run.OnDisplay({"xdotool", "click", "1"});
  };
  click(DeckForm_PlayButton);
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("entry-started").isEmpty(); }, WaitMs));

  // A first start shows the visuals screen beside the equalizer: close it
  // first, so that the deck's button is what opens it.
  auto visualsShown = [&] {
    return !run.OnDisplay({"xdotool", "search", "--all", "--onlyvisible", "--pid", run.Pid(), "--name",
                           "^VELMAP_VisualsScreen$"})
                .isEmpty();
  };
  if (visualsShown()) {
    click(DeckForm_VisExButton);
    ASSERT_TRUE(run.WaitFor([&] { return !visualsShown(); }, WaitMs));
  }
  click(DeckForm_VisExButton);
  const QString visuals = run.Window(QStringLiteral("^VELMAP_VisualsScreen$"));
  ASSERT_FALSE(visuals.isEmpty()) << "the visuals screen did not open";
  EXPECT_TRUE(run.WaitFor([&] { return HasVisualsThread(run.Pid()); }, WaitMs));
  QThread::msleep(1000);
  const QRect area = WindowRect(server->Display(), visuals);
  auto shoot = [&](const QString &file) {
    QFile::remove(file);
    testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                   QStringLiteral("%1x%2").arg(area.width()).arg(area.height()), "-i",
                   server->Display() + QStringLiteral("+%1,%2").arg(area.x()).arg(area.y()), "-frames:v", "1", file});
    return QImage(file);
  };
  const QImage first = shoot(root.filePath(QStringLiteral("first.png")));
  QThread::msleep(1000);
  const QString kept = QStringLiteral(VELMORA_BINARY_DIR "/visuals-screen.png");
  const QImage second = shoot(kept);
  ASSERT_FALSE(first.isNull());
  ASSERT_EQ(first.size(), second.size());
  int lit = 0, changed = 0;
  for (int y = 0; y < second.height(); ++y)
    for (int x = 0; x < second.width(); ++x) {
      lit += (second.pixel(x, y) & 0xFFFFFF) != 0;
      changed += first.pixel(x, y) != second.pixel(x, y);
    }
  SCOPED_TRACE("screenshot in " + kept.toStdString());
  EXPECT_GT(lit, second.width() * second.height() / 20) << "the picture is blank";
  EXPECT_GT(changed, second.width() * second.height() / 100) << "the picture does not move";

  // The deck's button closes the screen again; the render thread ends with it.
  click(DeckForm_VisExButton);
  EXPECT_TRUE(run.WaitFor([&] { return !visualsShown(); }, WaitMs));
  EXPECT_TRUE(run.WaitFor([&] { return !HasVisualsThread(run.Pid()); }, WaitMs)) << "the render thread outlived the screen";
}

// A window manager (openbox, which scripts/install-deps installs) on a
// display; stopped when the object goes.
class OwnWindowManager {
public:
  explicit OwnWindowManager(const QString &display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    manager_.setProcessEnvironment(env);
    manager_.start(QStringLiteral("openbox"), {});
    if (!manager_.waitForStarted(WaitMs)) return;
    // It manages the display once the root window names its check window.
    QElapsedTimer timer;
    timer.start();
    while (!running_ && timer.elapsed() < WaitMs && manager_.state() == QProcess::Running) {
      running_ = HasCheckWindow(display);
      if (!running_) manager_.waitForFinished(50);
    }
  }
  ~OwnWindowManager() {
    manager_.terminate();
    if (!manager_.waitForFinished(5000)) manager_.kill();
  }
  bool Running() const { return running_; }
  // What openbox printed, for a failure's message.
  std::string Said() {
    return (manager_.readAllStandardError() + manager_.readAllStandardOutput()).toStdString();
  }

private:
  static bool HasCheckWindow(const QString &display) {
    xcb_connection_t *connection = xcb_connect(display.toUtf8().constData(), nullptr);
    bool found = false;
    if (!xcb_connection_has_error(connection)) {
      const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
      const char name[] = "_NET_SUPPORTING_WM_CHECK";
      xcb_intern_atom_reply_t *atom =
          xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
      if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        found = property && xcb_get_property_value_length(property) > 0;
        free(property);
      }
      free(atom);
    }
    xcb_disconnect(connection);
    return found;
  }
  QProcess manager_;
  bool running_ = false;
};

// Full screen left with Escape or with the menu item, then the window hidden
// and shown with the deck's button: it comes back at its own place and size
// each time, never full screen again behind the window's back (the window
// manager is told the state the platform window holds at each show).
TEST_F(DeckProgramOnOwnDisplay, VisualsScreenComesBackAsItWasAfterFullScreen) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1280x1024x24")));
  OwnWindowManager manager(server->Display());
  ASSERT_TRUE(manager.Running()) << "openbox did not start: " << manager.Said();
  const QString tone = root.filePath(QStringLiteral("tone.wav"));
  ASSERT_TRUE(testutil::MakeTone(tone, 440, 120.0));
  OwnDisplayRun run(server->Display(), root.path(), folder, {tone});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("first-show-done").isEmpty(); }, WaitMs));
  const QString deck = run.Window(QStringLiteral("^Velmora Audio Player"));
  ASSERT_FALSE(deck.isEmpty());
  // No --sync: a second click at the same place would wait for a move.
  auto click = [&](int controlId) {
    const QPoint at = DeckControlCentre(controlId) + WindowRect(server->Display(), deck).topLeft();
    run.OnDisplay({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  };
  click(DeckForm_PlayButton);
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("entry-started").isEmpty(); }, WaitMs));
  auto visualsWindow = [&] {
    return run.OnDisplay({"xdotool", "search", "--all", "--onlyvisible", "--pid", run.Pid(), "--name",
                          "^VELMAP_VisualsScreen$"})
        .section(QLatin1Char('\n'), 0, 0);
  };
  if (visualsWindow().isEmpty()) click(DeckForm_VisExButton);  // a first start shows it
  QString visuals;
  ASSERT_TRUE(run.WaitFor([&] { return !(visuals = visualsWindow()).isEmpty(); }, WaitMs));
  const QRect normal = WindowRect(server->Display(), visuals);
  const QRect screen(0, 0, 1280, 1024);
  ASSERT_NE(normal, screen);
  auto shoot = [&](const QString &name) {
    const QString file = QStringLiteral(VELMORA_BINARY_DIR "/%1.png").arg(name);
    QFile::remove(file);
    testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1280x1024", "-i",
                   server->Display() + QStringLiteral("+0,0"), "-frames:v", "1", file});
    return file;
  };

  for (const bool leaveWithEscape : {true, false}) {
    SCOPED_TRACE(leaveWithEscape ? "left with Escape" : "left with the menu item");
    // "Fullscreen Display", the first item of the picture's pop-up menu.
    auto menuItem = [&] {
      const QRect at = WindowRect(server->Display(), visuals);
      run.OnDisplay({"xdotool", "mousemove", QString::number(at.center().x()), QString::number(at.center().y()),
                     "click", "3"});
      QThread::msleep(300);  // the menu maps
      run.OnDisplay({"xdotool", "key", "Down", "Return"});
    };
    menuItem();
    ASSERT_TRUE(run.WaitFor([&] { return WindowRect(server->Display(), visuals) == screen; }, WaitMs))
        << "not full screen; screen in " << shoot("visuals-full-screen").toStdString();
    if (leaveWithEscape) run.OnDisplay({"xdotool", "key", "Escape"});
    else menuItem();
    ASSERT_TRUE(run.WaitFor([&] { return WindowRect(server->Display(), visuals) == normal; }, WaitMs))
        << "full screen not left; screen in " << shoot("visuals-full-screen-left").toStdString();

    // Hidden and shown again with the deck's button.
    click(DeckForm_VisExButton);
    ASSERT_TRUE(run.WaitFor([&] { return visualsWindow().isEmpty(); }, WaitMs));
    click(DeckForm_VisExButton);
    ASSERT_TRUE(run.WaitFor([&] { return !(visuals = visualsWindow()).isEmpty(); }, WaitMs));
    // The window manager places a mapped window at once: a full-screen one
    // would cover the screen by now.
    EXPECT_EQ(WindowRect(server->Display(), visuals), normal)
        << "screen in " << shoot("visuals-shown-after-full-screen").toStdString();
  }
}

// The session bus: with none on an X display the program starts none (no bus
// daemon left behind, nothing written under ~/.dbus) and runs without its
// remote control; the bus socket of the runtime folder is used.
TEST_F(DeckProgramOnOwnDisplay, UsesTheSessionBusThereAndStartsNone) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1024x768x24")));
  const QString home = root.filePath(QStringLiteral("home"));
  const QString runtime = root.filePath(QStringLiteral("runtime"));
  ASSERT_TRUE(QDir().mkpath(home));
  ASSERT_TRUE(QDir().mkpath(runtime));
  const QMap<QString, QString> environment{{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()},
                                           {QStringLiteral("HOME"), home}};
  auto mprisEvents = [&](const OwnDisplayRun &run, int count) {
    EXPECT_TRUE(run.WaitFor([&] { return run.Events("mpris").size() >= count; }, WaitMs));
    return run.Events("mpris");
  };

  {
    OwnDisplayRun run(server->Display(), root.path(), folder, {}, environment);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(mprisEvents(run, 1), QStringList{QStringLiteral("no session bus")});
  }  // closed and waited for
  const QString sessions = home + QStringLiteral("/.dbus/session-bus");
  // A bus started for the display would name its daemon there: it goes, so
  // a failure leaves nothing running.
  for (const QString &file : QDir(sessions).entryList(QDir::Files)) {
    const QString text = QString::fromUtf8(testutil::ReadFile(sessions + QLatin1Char('/') + file));
    const qint64 daemon = text.section(QStringLiteral("DBUS_SESSION_BUS_PID="), 1).section(QLatin1Char('\n'), 0, 0).toLongLong();
    if (daemon > 0) ::kill(pid_t(daemon), SIGTERM);
  }
  EXPECT_FALSE(QDir(home + QStringLiteral("/.dbus")).exists()) << "a session bus was started";

  // A bus of the person's at the runtime folder's socket.
  QProcess bus;
  bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address",
                                            "--address=unix:path=" + runtime + QStringLiteral("/bus")});
  ASSERT_TRUE(bus.waitForStarted(WaitMs));
  ASSERT_TRUE(bus.waitForReadyRead(WaitMs)) << "dbus-daemon did not start";
  {
    OwnDisplayRun run(server->Display(), root.path(), folder, {}, environment);
    ASSERT_TRUE(run.Started());
    const QStringList told = mprisEvents(run, 2);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1], QStringLiteral("registered"));
  }
  bus.terminate();
  bus.waitForFinished(5000);
  EXPECT_FALSE(QDir(home + QStringLiteral("/.dbus")).exists());
}

// The flags byte of each method call for member on a bus whose body holds
// argument, from a stream of whole messages as "dbus-monitor --binary" writes
// them (each: a 16-byte fixed header, the header fields padded to 8, the body).
QList<uint8_t> CallFlags(const QByteArray &stream, const QByteArray &member, const QByteArray &argument) {
  QList<uint8_t> flags;
  qsizetype at = 0;
  while (at + 16 <= stream.size()) {
    const bool little = stream[at] == 'l';
    auto number = [&](qsizetype offset) {
      quint32 value = 0;
      for (int i = 0; i < 4; ++i) {
        const quint32 byte = uchar(stream[at + offset + (little ? i : 3 - i)]);
        value |= byte << (8 * i);
      }
      return qsizetype(value);
    };
    const qsizetype bodyAt = at + (16 + number(12) + 7) / 8 * 8;
    const qsizetype next = bodyAt + number(4);
    if (next > stream.size()) break;
    const bool call = stream[at + 1] == 1;
    if (call && stream.mid(at, bodyAt - at).contains(member) && stream.mid(bodyAt, next - bodyAt).contains(argument))
      flags << uint8_t(stream[at + 2]);
    at = next;
  }
  return flags;
}

// Neither the rest of the start nor the close waits for the session bus:
// with the person's bus stopped (a bus that does not answer) once the remote
// control's name is taken, the deck's close button still ends the program
// well within the 25 s the bus library gives a call, and the name goes back
// in a call that asks for no answer. (The tray icon, made at the start, asked
// the bus for the tray's watcher and held the main thread.) The bus's
// messages are read by a monitor of the test's.
TEST_F(DeckProgramOnOwnDisplay, TheCloseDoesNotWaitForTheSessionBus) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1024x768x24")));
  const QString socket = root.filePath(QStringLiteral("bus"));
  const QString address = QStringLiteral("unix:path=") + socket;
  QProcess bus;
  bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address", "--address=" + address});
  ASSERT_TRUE(bus.waitForStarted(WaitMs));
  ASSERT_TRUE(bus.waitForReadyRead(WaitMs)) << "dbus-daemon did not start";
  const QString seen = root.filePath(QStringLiteral("bus-messages.bin"));
  QProcess monitor;
  monitor.setStandardOutputFile(seen);
  monitor.start(QStringLiteral("dbus-monitor"), {"--address", address, "--binary"});
  ASSERT_TRUE(monitor.waitForStarted(WaitMs));
  auto waitForFile = [&](const std::function<bool(const QByteArray &)> &done) {
    QElapsedTimer timer;
    timer.start();
    while (!done(testutil::ReadFile(seen)) && timer.elapsed() < WaitMs) QThread::msleep(50);
    return done(testutil::ReadFile(seen));
  };
  // The monitor is in place once the bus has told it its name.
  ASSERT_TRUE(waitForFile([](const QByteArray &bytes) { return !bytes.isEmpty(); })) << "dbus-monitor saw nothing";

  const QByteArray release = "ReleaseName", name = "org.mpris.MediaPlayer2.velmora";
  {
    OwnDisplayRun run(server->Display(), root.path(), folder, {},
                      {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor([&] { return !run.Events("mpris").isEmpty(); }, WaitMs));
    ::kill(pid_t(bus.processId()), SIGSTOP);
    // Continued on every way out of this block, so that the bus can end.
    const std::unique_ptr<QProcess, void (*)(QProcess *)> resume(
        &bus, [](QProcess *stopped) { ::kill(pid_t(stopped->processId()), SIGCONT); });
    ASSERT_EQ(run.Events("mpris"), QStringList{QStringLiteral("registered")});
    ASSERT_TRUE(run.WaitFor([&] { return !run.Events("first-show-done").isEmpty(); }, WaitMs));
    const QString deck = run.Window(QStringLiteral("^Velmora Audio Player"));
    ASSERT_FALSE(deck.isEmpty());
    QThread::msleep(500);  // what the start left for its first idle moment runs

    const QPoint at = DeckControlCentre(DeckForm_CloseWindowButton) + WindowRect(server->Display(), deck).topLeft();
    run.OnDisplay({"xdotool", "mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    constexpr int WellWithinTheBusLibrarysWaitMs = 15000;
    const bool ended = run.Ended(WellWithinTheBusLibrarysWaitMs);
    EXPECT_TRUE(ended) << "the close waited for the stopped bus";
    EXPECT_FALSE(run.Events("closed").isEmpty());
  }
  // The bus reads the release once it runs again.
  EXPECT_TRUE(waitForFile([&](const QByteArray &bytes) { return !CallFlags(bytes, release, name).isEmpty(); }))
      << "no release of the name reached the bus";
  constexpr uint8_t NoReplyExpected = 0x1;
  for (const uint8_t flags : CallFlags(testutil::ReadFile(seen), release, name))
    EXPECT_TRUE(flags & NoReplyExpected) << "the close waits for the bus's answer to the release";
  monitor.terminate();
  monitor.waitForFinished(5000);
  bus.terminate();
  bus.waitForFinished(5000);
}

// A DSP plug-in named in the settings runs on what plays from the first start
// on: with the test plug-in that halves the samples in "dspplugins", the
// captured tone peaks at half the level of a run without it. Closing the
// program releases the plug-in.
TEST_F(DeckProgramOnOwnDisplay, DspPluginFromTheSettingsHalvesWhatIsHeard) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1280x1024x24")));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/dspplugins")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_DSP_TEST_PLUGIN), folder + QStringLiteral("/dspplugins/vpdsp_testlog.so")));
  const QString tone = root.filePath(QStringLiteral("tone.wav"));
  ASSERT_TRUE(testutil::MakeTone(tone, 440, 30.0));
  // Dynamic amplification would even the level out again: off, and the equalizer with it.
  const QByteArray placement = "Options_DeckLeft=200\nOptions_DeckTop=100\nOptions_EQVisibleState=0\n"
                               "Options_PLVisibleState=0\nOptions_VisExVisibleState=0\nOptions_DBVisibleState=0\n"
                               "Options_EQAutoButtonState=0\nOptions_EQOnButtonState=0\n";

  // The loudest sample heard while the tone plays for a second and a half.
  auto peakHeard = [&](const QByteArray &settings, const QString &name) -> float {
    const QString runRoot = root.filePath(name);
    QDir().mkpath(runRoot);
    testutil::WriteFile(folder + QStringLiteral("/velmap5.ini"), "[Settings]\n" + placement + settings);
    QFile::remove(folder + QStringLiteral("/velmap5.vpl"));
    const QString heard = runRoot + QStringLiteral("/heard.raw");
    {
      OwnDisplayRun run(server->Display(), runRoot, folder, {tone},
                        {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", heard},
                         {"VPDSP_TEST_LOG", runRoot + QStringLiteral("/dsp.log")}});
      EXPECT_TRUE(run.Started());
      EXPECT_TRUE(run.WaitFor([&] { return !run.Events("first-show-done").isEmpty(); }, WaitMs));
      const QString deck = run.Window(QStringLiteral("^Velmora Audio Player"));
      EXPECT_FALSE(deck.isEmpty());
      bool playing = false;
      for (int attempt = 0; attempt < 5 && !playing; ++attempt) {
        const QPoint at = DeckControlCentre(DeckForm_PlayButton) + WindowRect(server->Display(), deck).topLeft();
        run.OnDisplay({"xdotool", "mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        run.OnDisplay({"xdotool", "click", "1"});
        playing = run.WaitFor([&] { return !run.Events("entry-started").isEmpty(); }, 2000);
      }
      EXPECT_TRUE(playing) << name.toStdString();
      QThread::msleep(1500);
      // The object's end closes the program the way a log-out does.
    }
    const QByteArray bytes = testutil::ReadFile(heard);
    const auto *samples = reinterpret_cast<const float *>(bytes.constData());
    float peak = 0;
    for (qsizetype i = 0; i < bytes.size() / qsizetype(sizeof(float)); ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
  };

  const float plain = peakHeard("Options_VPDSPCurrentPluginName=None\n", QStringLiteral("plain"));
  const float halved = peakHeard("Options_VPDSPCurrentPluginName=vpdsp_testlog.so\n", QStringLiteral("halved"));
  ASSERT_GT(plain, 0.01f) << "nothing was heard";
  EXPECT_NEAR(halved / plain, 0.5f, 0.05f);

  // The plug-in was loaded once, attached to the entry, and released at close.
  const QStringList calls = QString::fromUtf8(testutil::ReadFile(root.filePath(QStringLiteral("halved/dsp.log"))))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_TRUE(calls.contains(QStringLiteral("AfterInit")));
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const QString &c) { return c.startsWith("ChannelAttach"); }));
  ASSERT_GE(calls.size(), 2);
  EXPECT_EQ(calls.mid(calls.size() - 2), QStringList({"BeforeQuit", "Quit"}));
  EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("plain/dsp.log")))) << "None loads no plug-in";
}

// The deck's main-menu button opens the preferences at their first page; the
// arrow keys on the tree walk to the General Options page, whose screenshot
// is kept in the build folder.
TEST_F(DeckProgramOnOwnDisplay, MainMenuButtonOpensThePreferences) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1280x1024x24")));
  testutil::WriteFile(folder + QStringLiteral("/velmap5.ini"),
                      "[Settings]\nOptions_DeckLeft=20\nOptions_DeckTop=20\nOptions_EQVisibleState=0\n"
                      "Options_PLVisibleState=0\nOptions_VisExVisibleState=0\nOptions_DBVisibleState=0\n");
  OwnDisplayRun run(server->Display(), root.path(), folder, {});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("first-show-done").isEmpty(); }, WaitMs));
  const QString deck = run.Window(QStringLiteral("^Velmora Audio Player v"));
  ASSERT_FALSE(deck.isEmpty());
  QThread::msleep(300);
  const QPoint at = DeckControlCentre(DeckForm_MainMenuButton) + WindowRect(server->Display(), deck).topLeft();
  run.OnDisplay({"xdotool", "mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
  run.OnDisplay({"xdotool", "click", "1"});
  const QString dialog = run.Window(QStringLiteral("^Velmora Audio Player Preferences Dialog$"));
  ASSERT_FALSE(dialog.isEmpty()) << "the main-menu button did not open the preferences";
  QThread::msleep(500);
  const QRect area = WindowRect(server->Display(), dialog);
  // A click on the tree's first node ("About"), then down to "General Options" (node 12).
  run.OnDisplay({"xdotool", "mousemove", "--sync", QString::number(area.x() + 40), QString::number(area.y() + 22)});
  run.OnDisplay({"xdotool", "click", "1"});
  for (int i = 0; i < 12; ++i) run.OnDisplay({"xdotool", "key", "--window", dialog, "Down"});
  QThread::msleep(500);
  const QString shot = QStringLiteral(VELMORA_BINARY_DIR "/preferences-general-options.png");
  QFile::remove(shot);
  testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                 QStringLiteral("%1x%2").arg(area.width()).arg(area.height()), "-i",
                 server->Display() + QStringLiteral("+%1,%2").arg(area.x()).arg(area.y()), "-frames:v", "1", shot});
  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), area.size());
}

// A close during a start-up message (here: the chosen skin cannot be read)
// comes before the lists were read: the user's lists stay as they were.
TEST_F(DeckProgramOnOwnDisplay, CloseDuringAStartUpMessageKeepsTheUsersLists) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1024x768x24")));
  const QString broken = folder + QStringLiteral("/broken-skin");
  ASSERT_TRUE(QDir().mkpath(broken));
  testutil::WriteFile(folder + QStringLiteral("/velmap5.ini"),
                      "[Settings]\nOptions_SkinToBeLoaded=" + broken.toUtf8() + "\n");
  const QByteArray encoders = "Mine;mine %1 %2;.mine;16\r\n";
  const QByteArray servers = "example.org http 5 80 /~cddb/cddb.cgi N000.00 W000.00 Mine\n";
  testutil::WriteFile(folder + QStringLiteral("/velmap5encoders.ini"), encoders);
  testutil::WriteFile(folder + QStringLiteral("/velmap5freedbservers.ini"), servers);
  OwnDisplayRun run(server->Display(), root.path(), folder, {});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("deck-created").isEmpty(); }, WaitMs));
  ASSERT_FALSE(run.Window(QStringLiteral(".")).isEmpty());
  QThread::msleep(500);
  ASSERT_TRUE(run.Events("first-show-done").isEmpty()) << "the message did not hold the start-up";
  ::kill(run.Pid().toInt(), SIGTERM);
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("closed").isEmpty(); }, WaitMs));
  EXPECT_EQ(testutil::ReadFile(folder + QStringLiteral("/velmap5encoders.ini")), encoders);
  EXPECT_EQ(testutil::ReadFile(folder + QStringLiteral("/velmap5freedbservers.ini")), servers);
}

// Damaged playlist and library files, read before the deck shows and by the
// start-up's skin load: their messages wait until the start is done (a box
// over the splash would hold the start), in the order the files were read,
// and a close inside one keeps the places the user left.
TEST_F(DeckProgramOnOwnDisplay, ADamagedLibraryIsToldOnceTheStartIsDone) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1024x768x24")));
  const QByteArray places =
      "Options_DeckLeft=40\nOptions_DeckTop=30\nOptions_PLVisibleState=1\nOptions_PLLeft=40\nOptions_PLTop=330\n"
      "Options_DBVisibleState=1\nOptions_DBLeft=360\nOptions_DBTop=340\nOptions_DBWidth=600\nOptions_DBHeight=280\n";
  testutil::WriteFile(folder + QStringLiteral("/velmap5.ini"), "[Settings]\n" + places);
  testutil::WriteFile(folder + QStringLiteral("/velmap5.sdb"), QByteArray(16, '\xff'));
  testutil::WriteFile(folder + QStringLiteral("/velmap5.vpl"), QByteArray(16, '\xff'));
  OwnDisplayRun run(server->Display(), root.path(), folder, {});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("message").isEmpty(); }, WaitMs));
  EXPECT_FALSE(run.Events("first-show-done").isEmpty()) << "a message held the start-up";
  EXPECT_TRUE(run.Events("message")[0].startsWith(QStringLiteral("The playlist file"))) << run.Events("message")[0].toStdString();
  // Its OK brings the library's.
  const QString box = run.Window(QStringLiteral("^Velmora Audio Player$"));
  ASSERT_FALSE(box.isEmpty());
  run.OnDisplay({"xdotool", "key", "--window", box, "Return"});
  ASSERT_TRUE(run.WaitFor([&] { return run.Events("message").size() >= 2; }, WaitMs));
  EXPECT_TRUE(run.Events("message")[1].startsWith(QStringLiteral("Loading CDDatabase Failed...")));
  ::kill(run.Pid().toInt(), SIGTERM);
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("closed").isEmpty(); }, WaitMs));
  const QByteArray saved = testutil::ReadFile(folder + QStringLiteral("/velmap5.ini"));
  for (const QByteArray &line : places.split('\n'))
    EXPECT_TRUE(saved.contains(line)) << line.constData();
}

}  // namespace

namespace {

// A video whose preroll takes minutes (an MP4 with 100,000 tag items in its
// udta, which the framework's demuxer reads all before its first picture;
// the view files are read through bounds the count of those in their usual
// place), played:
// SIGTERM while the open waits ends the program. Before, the main thread
// waited in the preroll, then in the stop of the graph that had not prerolled.
TEST_F(DeckProgramOnOwnDisplay, ASignalDuringALongPrerollEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1024x768x24")));
  QDir().mkpath(root.filePath(QStringLiteral("film")));
  const QString base = root.filePath(QStringLiteral("film/base.mp4"));
  const QString video = root.filePath(QStringLiteral("film/items.mp4"));
  ASSERT_TRUE(mediatest::MakeTestVideo(base, 0.5, {"-c:v", "mpeg4", "-c:a", "aac", "-metadata", "title=t"}));
  const QByteArray mp4 = mediatest::Mp4WithManyItems(testutil::ReadFile(base), 100000, true);
  ASSERT_FALSE(mp4.isEmpty());
  testutil::WriteFile(video, mp4);
  OwnDisplayRun run(server->Display(), root.path(), folder, {video});
  ASSERT_NO_FATAL_FAILURE(ClickPlayOnceStarted(run));
  QThread::msleep(1000);  // into the open
  ASSERT_TRUE(run.Events("entry-started").isEmpty()) << "the open was over before the signal";
  ::kill(run.Pid().toInt(), SIGTERM);
  EXPECT_TRUE(run.Ended(WaitMs)) << "the program did not end on SIGTERM";
}

// A video with a SubRip file beside it, given on the command line and played
// with the deck's Play button: the visuals screen shows its picture (testsrc's
// colour bars above, a dark band below) and the subtitle line over the band.
// The screenshot is kept in the build folder.
TEST_F(DeckProgramOnOwnDisplay, VideoPlaysInTheVisualsScreenWithItsSubtitleLine) {
  ASSERT_NO_FATAL_FAILURE(PrepareOwnDisplay(QStringLiteral("1024x768x24")));
  const QString video = root.filePath(QStringLiteral("film/film.mp4"));
  QDir().mkpath(root.filePath(QStringLiteral("film")));
  ASSERT_EQ(testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc=size=320x240:rate=25:duration=20", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=20", "-vf", "drawbox=y=150:h=90:color=0x102030@1:t=fill",
                           "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", video}),
            0);
  testutil::WriteFile(root.filePath(QStringLiteral("film/film.srt")),
                      "1\r\n00:00:00,000 --> 00:00:20,000\r\nSUBTITLE LINE\r\n\r\n");
  OwnDisplayRun run(server->Display(), root.path(), folder, {video});
  ASSERT_NO_FATAL_FAILURE(ClickPlayOnceStarted(run));
  ASSERT_TRUE(run.WaitFor([&] { return !run.Events("entry-started").isEmpty(); }, WaitMs)) << "Play did not play";
  const QString visuals = run.Window(QStringLiteral("^VELMAP_VisualsScreen$"));
  ASSERT_FALSE(visuals.isEmpty()) << "a video shows the visuals screen";
  run.OnDisplay({"xdotool", "windowraise", visuals});
  QThread::msleep(2000);  // pictures and the deck's subtitle copy (every 400 ms)
  const QRect area = WindowRect(server->Display(), visuals);
  const QString kept = QStringLiteral(VELMORA_BINARY_DIR "/video-visuals-screen.png");
  QFile::remove(kept);
  testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                 QStringLiteral("%1x%2").arg(area.width()).arg(area.height()), "-i",
                 server->Display() + QStringLiteral("+%1,%2").arg(area.x()).arg(area.y()), "-frames:v", "1", kept});
  const QImage shot(kept);
  ASSERT_FALSE(shot.isNull());
  SCOPED_TRACE("screenshot in " + kept.toStdString());
  // The bars: each of the pure colours covers a good patch.
  for (const QRgb colour : {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(0, 0, 255)}) {
    int near = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                std::abs(qBlue(p) - qBlue(colour)) < 60)
          ++near;
      }
    EXPECT_GT(near, 100) << "colour #" << std::hex << (colour & 0xFFFFFF);
  }
  // The subtitle line: white text over the dark band in the lower part.
  int white = 0;
  for (int y = shot.height() / 2; y < shot.height(); ++y)
    for (int x = shot.width() / 5; x < shot.width() * 4 / 5; ++x)
      if (qRed(shot.pixel(x, y)) > 200 && qGreen(shot.pixel(x, y)) > 200 && qBlue(shot.pixel(x, y)) > 200) ++white;
  EXPECT_GT(white, 20) << "no subtitle text over the picture";
}

}  // namespace

// The program's end on the roads that bypass a normal close, and a start that
// meets a copy that does not answer. Each test runs velmap5 from a copy of
// the program folder on an X server of its own (Xvfb), which the test may
// take away, with a runtime folder of its own for the single-instance lock
// and socket. Skipped without Xvfb (and xdotool where a test clicks).
#include "core/UserPrompts.h"
#include "deck/DeckWindow.h"
#include "dialogs/PreferencesPages.h"
#include "library/LibraryForSongs.h"
#include "playlist/PlaylistBox.h"
#include "skin/SkinState.h"
#include "support/BuiltInSkinRects.h"
#include "support/OwnXServer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testutil::OwnXServer;

// Bounds for waiting on another process; never a measured duration.
constexpr int ProcessWaitMs = 30000;
// A player whose display went away ends within this (it hung for ever).
constexpr int EndAfterDisplayLossMs = 5000;

bool Installed(const char *program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

class ProgramEnd : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Installed("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    previousPrompts_ = SetPrompts(std::make_unique<RecordingPrompts>());
    ASSERT_TRUE(root_.isValid());
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(root_.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    logPath_ = root_.filePath(QStringLiteral("events.log"));
  }
  void TearDown() override {
    if (previousPrompts_) SetPrompts(std::move(previousPrompts_));
    for (auto &p : processes_) {
      if (p->state() == QProcess::NotRunning) continue;
      ::kill(pid_t(p->processId()), SIGCONT);
      p->kill();
      p->waitForFinished(ProcessWaitMs);
    }
  }

  QString MakeProgramFolder(const QString &name) {
    const QString folder = root_.filePath(name);
    EXPECT_TRUE(testutil::CopyProgramFolder(folder));
    return folder;
  }

  // display empty: the offscreen platform.
  QProcessEnvironment Environment(const QString &display) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.isEmpty()) {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      env.insert(QStringLiteral("DISPLAY"), display);
    }
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("VELMAP5_TEST_EVENT_LOG"), logPath_);
    return env;
  }

  QProcess *Start(const QString &folder, const QStringList &args, const QString &display = QString()) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment(display));
    process->setWorkingDirectory(root_.path());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(folder + QStringLiteral("/velmap5"), args);
    EXPECT_TRUE(process->waitForStarted(ProcessWaitMs));
    process->setProperty("pid", process->processId());
    processes_.push_back(std::move(process));
    return processes_.back().get();
  }

  // A tool (xdotool) on a display; its trimmed output.
  QString OnDisplay(const QString &display, const QStringList &argv) const {
    return testutil::DisplayToolOutput(argv, Environment(display));
  }

  // The first visible window of a process whose title matches, once it shows.
  QString FindWindow(QProcess *process, const QString &display, const QString &title) {
    QString window;
    WaitUntil(process, [&] {
      window = OnDisplay(display, {"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                   QString::number(process->processId()), "--name", title})
                   .section(QLatin1Char('\n'), 0, 0);
      return !window.isEmpty();
    });
    return window;
  }
  QPoint WindowOrigin(const QString &display, const QString &window) const {
    int x = 0, y = 0;
    for (const QString &line : OnDisplay(display, {"xdotool", "getwindowgeometry", "--shell", window}).split('\n')) {
      if (line.startsWith(QStringLiteral("X="))) x = line.mid(2).toInt();
      if (line.startsWith(QStringLiteral("Y="))) y = line.mid(2).toInt();
    }
    return {x, y};
  }
  // A move with --sync waits until the pointer moves: it goes one pixel
  // aside first, so that a second click at the same place does not hang.
  void ClickAt(const QString &display, QPoint at, int button = 1) const {
    OnDisplay(display, {"xdotool", "mousemove", QString::number(at.x() + 1), QString::number(at.y()), "mousemove",
                        "--sync", QString::number(at.x()), QString::number(at.y()), "click", QString::number(button)});
  }
  // A real click on a control of the deck (the built-in skin).
  void ClickDeckControl(QProcess *player, const QString &display, int control) {
    const QString deck = FindWindow(player, display, QStringLiteral("Velmora Audio Player"));
    ASSERT_FALSE(deck.isEmpty());
    ClickAt(display, WindowOrigin(display, deck) + BuiltInSkinControlRect(control).center());
  }
  void PressPlay(QProcess *player, const QString &display) { ClickDeckControl(player, display, DeckForm_PlayButton); }

  // A person opens a preferences page from the deck's menu (a right click on
  // the deck's frame) and presses a button of it from the keyboard: Tab as
  // often as given from where the focus stands, then Space.
  void PressInPreferencesPage(QProcess *player, const QString &display, const QString &page, int tabs) {
    const QString deck = FindWindow(player, display, QStringLiteral("Velmora Audio Player"));
    ASSERT_FALSE(deck.isEmpty());
    ClickAt(display, WindowOrigin(display, deck) + QPoint(5, 5), 3);
    QThread::msleep(500);
    OnDisplay(display, QStringList{"xdotool", "key"} + DeckMenuKeysTo(page));
    ASSERT_FALSE(FindWindow(player, display, QStringLiteral("Preferences Dialog$")).isEmpty());
    QThread::msleep(500);
    QStringList keys{"xdotool", "key"};
    for (int i = 0; i < tabs; ++i) keys << QStringLiteral("Tab");
    OnDisplay(display, keys << QStringLiteral("space"));
  }
  // The keys that choose a page in the deck's menu, which is built from the
  // preferences tree: Down to its top-level entry, Right into the sub-menu
  // (which opens at its first item), Down to the page, Return.
  static QStringList DeckMenuKeysTo(const QString &page) {
    const QList<TDeckMenuEntry> menu = BuildDeckPopupMenuLayout(PreferencesPageTree());
    int target = 0;
    while (target < menu.size() && menu[target].Caption != page) ++target;
    EXPECT_LT(target, menu.size()) << page.toStdString();
    const int parent = target < menu.size() ? menu[target].Parent : -1;
    QStringList keys;
    for (int i = 0; i <= (parent >= 0 ? parent : target) && i < menu.size(); ++i)
      if (menu[i].Parent < 0 && menu[i].EntryKind != TDeckMenuEntry::Separator) keys << QStringLiteral("Down");
    if (parent >= 0) {
      keys << QStringLiteral("Right");
      for (int i = parent + 1; i < target; ++i)
        if (menu[i].Parent == parent && menu[i].EntryKind != TDeckMenuEntry::Separator) keys << QStringLiteral("Down");
    }
    return keys << QStringLiteral("Return");
  }

  // Return pressed in the message box a process shows.
  void AnswerMessageBox(QProcess *process, const QString &display) {
    QString box;
    ASSERT_TRUE(WaitUntil(process, [&] {
      box = OnDisplay(display, {"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                QString::number(process->processId()), "--name", "^Velmora Audio Player$"})
                .section(QLatin1Char('\n'), 0, 0);
      return !box.isEmpty();
    }));
    OnDisplay(display, {"xdotool", "windowfocus", "--sync", box, "key", "Return"});
  }

  QStringList Events(QProcess *process) const {
    QStringList events;
    const QString prefix = QString::number(process->property("pid").toLongLong()) + QLatin1Char(' ');
    for (const QString &line : QString::fromUtf8(testutil::ReadFile(logPath_)).split(QLatin1Char('\n')))
      if (line.startsWith(prefix)) events.append(line.mid(prefix.size()));
    return events;
  }
  bool HasEventStarting(QProcess *process, const QString &start) const {
    for (const QString &event : Events(process))
      if (event.startsWith(start)) return true;
    return false;
  }
  // Until the process logged an event beginning so (or ended, or the bound passed).
  bool WaitForEvent(QProcess *process, const QString &start) {
    return WaitUntil(process, [&] { return HasEventStarting(process, start); });
  }
  bool WaitUntil(QProcess *process, const std::function<bool()> &done) {
    // The first yes counts: done() may search the display, and a search
    // made as a window goes can fail once after it found what it sought.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      if (done()) return true;
      if (timer.elapsed() >= ProcessWaitMs) return false;
      if (process->waitForFinished(20) || process->state() == QProcess::NotRunning) return done();
    }
  }
  int WaitForExit(QProcess *process, int boundMs = ProcessWaitMs) {
    if (process->state() != QProcess::NotRunning && !process->waitForFinished(boundMs)) return -1;
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  }

  QTemporaryDir root_;
  QString logPath_;
  std::vector<std::unique_ptr<QProcess>> processes_;
  std::unique_ptr<UserPrompts> previousPrompts_;
};

// The names in a playlist file (none when it is not there: the loader would
// ask the prompts about a missing file).
QStringList PlaylistFileNames(const QString &file) {
  if (!QFileInfo::exists(file)) return {};
  TPlayListBox list;
  LoadPlaylistFile(list, file, true);
  QStringList names;
  for (int i = 0; i < list.Count(); ++i) names.append(list.Text(i));
  return names;
}

// A first start shows the visuals window with its module, whose render
// thread then waits for something to draw (idle) or draws every frame
// (playing). The display goes away: the toolkit ends the process, which must
// stop its threads first (a condition variable destroyed under the waiting
// render thread blocked the exit for ever) and save what a close saves.
// With a close request sent at the same moment (a logout), either road may
// win; the player ends in time all the same.
struct DisplayLossCase {
  const char *name;
  bool playing;
  bool closeRequestToo;
};

class DisplayLoss : public ProgramEnd, public ::testing::WithParamInterface<DisplayLossCase> {};

TEST_P(DisplayLoss, ThePlayerEndsWithinFiveSecondsAndSavesItsFiles) {
  if (GetParam().playing && !Installed("xdotool")) GTEST_SKIP() << "needs xdotool to press Play";
  OwnXServer server;
  ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  const QString tone = root_.filePath(QStringLiteral("music/tone.wav"));
  ASSERT_TRUE(testutil::MakeTone(tone, 440, 30.0));

  QProcess *player = Start(folder, {tone}, server.Display());
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  if (GetParam().playing) {
    ASSERT_NO_FATAL_FAILURE(PressPlay(player, server.Display()));
    ASSERT_TRUE(WaitForEvent(player, QStringLiteral("entry-started")));
    // A few ticks of playing, so the module draws.
    ASSERT_TRUE(WaitForEvent(player, QStringLiteral("time 00:01")));
  } else {
    // The file is in the list and the module's first picture is drawn;
    // then its thread waits.
    ASSERT_TRUE(WaitForEvent(player, QStringLiteral("adding ") + tone));
    ASSERT_TRUE(WaitForEvent(player, QStringLiteral("visual-drawn")));
  }
  ASSERT_EQ(player->state(), QProcess::Running);

  if (GetParam().closeRequestToo) player->terminate();
  server.Stop();
  const int status = WaitForExit(player, EndAfterDisplayLossMs);
  ASSERT_NE(player->state(), QProcess::Running) << "the player still runs after its display went away";
  const QStringList events = Events(player);
  if (GetParam().closeRequestToo && events.contains(QStringLiteral("closed"))) {
    EXPECT_EQ(status, 0);  // the close won
  } else {
    EXPECT_EQ(status, 1);  // the toolkit's own exit status
    EXPECT_TRUE(events.contains(QStringLiteral("ended-without-close"))) << events.join('|').toStdString();
  }
  // None of our threads (the engine's among them) still runs.
  EXPECT_TRUE(events.contains(QStringLiteral("static-destruction-threads")))
      << events.filter(QStringLiteral("static-destruction")).join('|').toStdString();
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/velmap5.ini")));
  EXPECT_EQ(PlaylistFileNames(folder + QStringLiteral("/velmap5.vpl")), QStringList{tone});
}

INSTANTIATE_TEST_SUITE_P(, DisplayLoss,
                         ::testing::Values(DisplayLossCase{"Idle", false, false},
                                           DisplayLossCase{"Playing", true, false},
                                           DisplayLossCase{"PlayingWithACloseRequest", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The roads out after a change of the last moment: the deck's close button,
// a close request (SIGTERM, as a logout sends it) and a lost display. On each
// the process ends with every thread of ours joined before the static
// destructors start.
enum class Road { Close, CloseRequest, DisplayLost };
struct RoadCase {
  const char *name;
  Road road;
};
const auto Roads = ::testing::Values(RoadCase{"Close", Road::Close}, RoadCase{"CloseRequest", Road::CloseRequest},
                                     RoadCase{"DisplayLost", Road::DisplayLost});
std::string RoadName(const ::testing::TestParamInfo<RoadCase> &info) { return info.param.name; }

class ChangeBeforeTheEnd : public ProgramEnd, public ::testing::WithParamInterface<RoadCase> {
protected:
  void End(QProcess *player, OwnXServer &server) {
    switch (GetParam().road) {
      case Road::Close: ClickDeckControl(player, server.Display(), DeckForm_CloseWindowButton); break;
      case Road::CloseRequest: player->terminate(); break;
      case Road::DisplayLost: server.Stop(); break;
    }
    const int status = WaitForExit(player);
    EXPECT_EQ(status, GetParam().road == Road::DisplayLost ? 1 : 0);
    // Logged with the names of our threads still running, none.
    EXPECT_TRUE(Events(player).contains(QStringLiteral("static-destruction-threads")))
        << Events(player).filter(QStringLiteral("static-destruction")).join('|').toStdString();
  }
};

// A folder tree given on the command line is walked, sorted and added off
// the main thread or in parts: every road out ends that adding and joins
// its worker.
using FolderAddingBeforeTheEnd = ChangeBeforeTheEnd;

TEST_P(FolderAddingBeforeTheEnd, EndsTheAddingAndJoinsItsWorker) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  const QString tree = root_.filePath(QStringLiteral("tree"));
  for (int d = 0; d < 40; ++d) {
    const QString sub = tree + QStringLiteral("/d%1").arg(d);
    ASSERT_TRUE(QDir().mkpath(sub));
    for (int f = 0; f < 1000; ++f) {
      QFile file(sub + QStringLiteral("/%1.mp3").arg(f));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }
  QProcess *player = Start(folder, {tree}, server.Display());
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("adding ") + tree));
  End(player, server);
}

INSTANTIATE_TEST_SUITE_P(, FolderAddingBeforeTheEnd, Roads, RoadName);

// A library row removed through the window's menu 0.3 s before the end is
// in the file. On a lost display the list was handed to the library writer's
// thread and the process ended under it, leaving the old file.
using LibraryChangeBeforeTheEnd = ChangeBeforeTheEnd;

TEST_P(LibraryChangeBeforeTheEnd, IsInTheLibraryFile) {
  if (!Installed("xdotool")) GTEST_SKIP() << "needs xdotool to use the library window";
  OwnXServer server;
  ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  const QString library = folder + QStringLiteral("/velmap5.sdb");
  constexpr int Entries = 300000;  // its file takes a moment to write
  {
    TLibraryItems items;
    for (int i = 0; i < Entries; ++i) {
      TLibraryForSongsItem item;
      item.ArtistName = QStringLiteral("Artist %1").arg(i);
      item.TitleName = QStringLiteral("Title %1").arg(i);
      item.FullPathAndFilename = QStringLiteral("/music/%1.mp3").arg(i);
      items.Add(item);
    }
    ASSERT_TRUE(SaveLibraryToFile(items, library));
  }
  // A first start shows the library window (its default) with the file's rows.
  QProcess *player = Start(folder, {}, server.Display());
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  QString window;
  ASSERT_TRUE(WaitUntil(player, [&] {
    window = OnDisplay(server.Display(), {"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                          QString::number(player->processId()), "--name", "^VELMAP_Database$"})
                 .section(QLatin1Char('\n'), 0, 0);
    return !window.isEmpty();
  }));
  int x = 0, y = 0;
  for (const QString &line : OnDisplay(server.Display(), {"xdotool", "getwindowgeometry", "--shell", window}).split('\n')) {
    if (line.startsWith(QStringLiteral("X="))) x = line.mid(2).toInt();
    if (line.startsWith(QStringLiteral("Y="))) y = line.mid(2).toInt();
  }
  // A right click on a row below the grid's header selects it; the menu's
  // last item is "Remove Selected".
  QThread::msleep(500);
  OnDisplay(server.Display(), {"xdotool", "mousemove", "--sync", QString::number(x + 60), QString::number(y + 80),
                               "click", "3"});
  QThread::msleep(500);
  OnDisplay(server.Display(), {"xdotool", "key", "Up", "Return"});
  // The row is gone from the list; its save waits.
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("library-changed")));
  ASSERT_EQ(player->state(), QProcess::Running);

  End(player, server);
  TLibraryItems written;
  LoadLibraryFromFile(written, library, true);
  EXPECT_EQ(written.Count(), Entries - 1);
}

INSTANTIATE_TEST_SUITE_P(, LibraryChangeBeforeTheEnd, Roads, RoadName);

// A new freedb server and a new encoder, made in the preferences as a person
// makes them, 0.3 s before the end, are in their list files. On a lost
// display the lists' delayed save was dropped unwritten.
using ListChangesBeforeTheEnd = ChangeBeforeTheEnd;

TEST_P(ListChangesBeforeTheEnd, AreInTheListFiles) {
  if (!Installed("xdotool")) GTEST_SKIP() << "needs xdotool to use the preferences";
  OwnXServer server;
  ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  QProcess *player = Start(folder, {}, server.Display());
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  const QString servers = folder + QStringLiteral("/velmap5freedbservers.ini");
  const QString encoders = folder + QStringLiteral("/velmap5encoders.ini");
  const QByteArray newServer = "Enter freedb server name", newEncoder = "Enter Encoder Name";
  ASSERT_FALSE(testutil::ReadFile(servers).contains(newServer));
  ASSERT_FALSE(testutil::ReadFile(encoders).contains(newEncoder));

  // The dialog's first show puts the focus in its page tree, whence New
  // Server is the 11th stop. Its page left, the focus goes to the first
  // control of the next page, whence New is the 5th stop.
  // Each change is seen by the program (its save waits) before the next.
  const auto changesSeen = [&] { return Events(player).count(QStringLiteral("lists-changed")); };
  ASSERT_NO_FATAL_FAILURE(PressInPreferencesPage(player, server.Display(), QStringLiteral("freedb Options"), 11));
  ASSERT_TRUE(WaitUntil(player, [&] { return changesSeen() >= 1; }));
  const qsizetype seen = changesSeen();
  ASSERT_NO_FATAL_FAILURE(PressInPreferencesPage(player, server.Display(), QStringLiteral("Encoders Options"), 5));
  ASSERT_TRUE(WaitUntil(player, [&] { return changesSeen() > seen; }));
  ASSERT_EQ(player->state(), QProcess::Running);

  End(player, server);
  EXPECT_TRUE(testutil::ReadFile(servers).contains(newServer));
  EXPECT_TRUE(testutil::ReadFile(encoders).contains(newEncoder));
}

INSTANTIATE_TEST_SUITE_P(, ListChangesBeforeTheEnd, Roads, RoadName);

// A write to a peer that went away (the X server of a lost display, while a
// long adding repaints) raises SIGPIPE: it must come back as an error, never
// end the program unsaved. SIGPIPE is delivered before the close request
// that follows it, so a program it would end never sees the close.
TEST_F(ProgramEnd, ABrokenPipeLeavesTheCloseToEndTheProgram) {
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  QProcess *player = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  ::kill(pid_t(player->processId()), SIGPIPE);
  player->terminate();
  EXPECT_EQ(WaitForExit(player), 0) << "a broken pipe ended the program";
  EXPECT_TRUE(Events(player).contains(QStringLiteral("closed")));
}

// A station that takes the connection but never answers: the connect waits
// for the network time-out. A close asked for meanwhile (SIGTERM, as a logout
// sends it) was dropped, so the player never ended; it ends once the
// connect has reported.
TEST_F(ProgramEnd, ACloseDuringAConnectIsNotLost) {
  if (!Installed("xdotool")) GTEST_SKIP() << "needs xdotool to press Play";
  OwnXServer server;
  ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), size), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size), 0);
  const QString station = QStringLiteral("http://127.0.0.1:%1/live").arg(ntohs(address.sin_port));

  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  QProcess *player = Start(folder, {station}, server.Display());
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  ASSERT_NO_FATAL_FAILURE(PressPlay(player, server.Display()));
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("entry-opening")));  // the connect is under way
  player->terminate();
  EXPECT_EQ(WaitForExit(player), 0) << "the close was lost";
  EXPECT_TRUE(Events(player).contains(QStringLiteral("closed")));
  // The connect's thread is joined.
  EXPECT_TRUE(Events(player).contains(QStringLiteral("static-destruction-threads")))
      << Events(player).filter(QStringLiteral("static-destruction")).join('|').toStdString();
  ::close(listener);
}

// A copy that holds the lock but is stopped (SIGSTOP: as hung) does not
// answer a later start. The person who starts the player is told so in a
// message box and may start this copy anyway, which then takes the socket
// over: later starts reach it, also after the stopped copy came back and
// ended. Or they decline, and this start ends.
struct SilentCopyCase {
  const char *name;
  const char *key;  // pressed in the message box
  bool startsAnyway;
};

class SilentCopy : public ProgramEnd, public ::testing::WithParamInterface<SilentCopyCase> {};

TEST_P(SilentCopy, TheSecondStartTellsThePersonAndMayTakeOver) {
  if (!Installed("xdotool")) GTEST_SKIP() << "needs xdotool to answer the message box";
  OwnXServer server;
  ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  const QString other = MakeProgramFolder(QStringLiteral("other"));

  QProcess *stopped = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(stopped, QStringLiteral("first-show-done")));
  ::kill(pid_t(stopped->processId()), SIGSTOP);

  const QString first = root_.filePath(QStringLiteral("data/first.mp3"));
  QProcess *second = Start(other, {first}, server.Display());
  ASSERT_TRUE(WaitForEvent(second, QStringLiteral("message ")));
  const QString prompt = Events(second).filter(QStringLiteral("message ")).value(0);
  EXPECT_TRUE(prompt.contains(QStringLiteral("running but does not answer"))) << prompt.toStdString();
  EXPECT_TRUE(prompt.contains(QStringLiteral("Start this copy anyway?"))) << prompt.toStdString();

  // The person answers in the box.
  QString box;
  ASSERT_TRUE(WaitUntil(second, [&] {
    box = OnDisplay(server.Display(), {"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                       QString::number(second->processId()), "--name", "Velmora Audio Player"})
              .section(QLatin1Char('\n'), 0, 0);
    return !box.isEmpty();
  }));
  OnDisplay(server.Display(), {"xdotool", "windowfocus", "--sync", box, "key", GetParam().key});

  if (!GetParam().startsAnyway) {
    EXPECT_EQ(WaitForExit(second), 1);
    EXPECT_FALSE(Events(second).contains(QStringLiteral("running-copy")));
    return;
  }
  ASSERT_TRUE(WaitForEvent(second, QStringLiteral("first-show-done")));
  EXPECT_TRUE(Events(second).contains(QStringLiteral("open ") + first));

  // A later start reaches the copy that took over.
  const QString later = root_.filePath(QStringLiteral("data/later.mp3"));
  EXPECT_EQ(WaitForExit(Start(other, {later})), 0);
  EXPECT_TRUE(WaitForEvent(second, QStringLiteral("open ") + later));

  // The stopped copy comes back and closes: the socket stays with the new one.
  ::kill(pid_t(stopped->processId()), SIGCONT);
  stopped->terminate();
  EXPECT_EQ(WaitForExit(stopped), 0);
  const QString last = root_.filePath(QStringLiteral("data/last.mp3"));
  EXPECT_EQ(WaitForExit(Start(other, {last})), 0);
  EXPECT_TRUE(WaitForEvent(second, QStringLiteral("open ") + last));

  second->terminate();
  EXPECT_EQ(WaitForExit(second), 0);
}

// The same, both copies in one program folder: the stopped copy comes back
// after the new start gave up on it and runs in its place. The old copy
// never adds the files of the start it did not answer, and it never writes
// its playlist over the one the new copy saved, neither by its autosave nor
// at its close; the new copy's close still saves.
TEST_F(ProgramEnd, ACopyThatComesBackLeavesTheNewCopysFilesAlone) {
  if (!Installed("xdotool")) GTEST_SKIP() << "needs xdotool to answer the message box";
  OwnXServer server;
  ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  const QString playlist = folder + QStringLiteral("/velmap5.vpl");
  const QString before = root_.filePath(QStringLiteral("data/before.mp3"));
  testutil::WriteFile(before, "x");

  QProcess *stopped = Start(folder, {before}, server.Display());
  ASSERT_TRUE(WaitForEvent(stopped, QStringLiteral("playlist-saved 1")));
  ::kill(pid_t(stopped->processId()), SIGSTOP);

  const QString first = root_.filePath(QStringLiteral("data/first.mp3"));
  testutil::WriteFile(first, "x");
  QProcess *second = Start(folder, {first}, server.Display());
  ASSERT_TRUE(WaitForEvent(second, QStringLiteral("message ")));
  ASSERT_NO_FATAL_FAILURE(AnswerMessageBox(second, server.Display()));
  ASSERT_TRUE(WaitForEvent(second, QStringLiteral("first-show-done")));
  // A later start reaches the new copy.
  const QString later = root_.filePath(QStringLiteral("data/later.mp3"));
  testutil::WriteFile(later, "x");
  EXPECT_EQ(WaitForExit(Start(folder, {later})), 0);
  ASSERT_TRUE(WaitForEvent(second, QStringLiteral("playlist-saved 3")));
  const QStringList secondsList{before, first, later};
  EXPECT_EQ(PlaylistFileNames(playlist), secondsList);

  // The old copy comes back: the start it did not answer is not its own,
  // and its close does not write its playlist over the new copy's: it keeps
  // its own list in a file of its own and says where.
  ::kill(pid_t(stopped->processId()), SIGCONT);
  ASSERT_TRUE(WaitForEvent(stopped, QStringLiteral("hand-over-expired")));
  stopped->terminate();
  ASSERT_TRUE(WaitForEvent(stopped, QStringLiteral("message ")));
  const QString told = Events(stopped).filter(QStringLiteral("message ")).value(0);
  EXPECT_TRUE(told.contains(QStringLiteral("another copy"))) << told.toStdString();
  ASSERT_NO_FATAL_FAILURE(AnswerMessageBox(stopped, server.Display()));
  EXPECT_EQ(WaitForExit(stopped), 0) << Events(stopped).join('|').toStdString();
  const QStringList oldEvents = Events(stopped);
  EXPECT_FALSE(oldEvents.contains(QStringLiteral("open ") + first)) << oldEvents.join('|').toStdString();
  EXPECT_TRUE(oldEvents.contains(QStringLiteral("closed")));
  EXPECT_EQ(PlaylistFileNames(playlist), secondsList);
  const QStringList kept = QDir(folder).entryList({QStringLiteral("velmap5 (copy of *).vpl")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(told.contains(folder + QLatin1Char('/') + kept[0])) << told.toStdString();
  EXPECT_EQ(PlaylistFileNames(folder + QLatin1Char('/') + kept[0]), QStringList{before});

  // The new copy's close still saves. The old copy's close wrote the
  // settings file it had read: the new copy keeps its settings apart if
  // they differ, and says so.
  second->terminate();
  const auto keptApartTold = [&] { return HasEventStarting(second, QStringLiteral("message The file ")); };
  ASSERT_TRUE(WaitUntil(second, keptApartTold) || second->state() == QProcess::NotRunning);
  if (second->state() != QProcess::NotRunning)
    ASSERT_NO_FATAL_FAILURE(AnswerMessageBox(second, server.Display()));
  EXPECT_EQ(WaitForExit(second), 0) << Events(second).join('|').toStdString();
  EXPECT_EQ(PlaylistFileNames(playlist), secondsList);
}

// Every road out at every moment of the start and of the end: the program
// ends, and the person's playlist and settings files stay as they were
// (nothing was changed in this run, the start may add what it learnt of the
// entries), never emptied or reset to defaults.
// The program's test hook takes the road at the moment's event, so no
// sleep decides which moment is hit.
struct RoadOutCase {
  const char *name;
  const char *moment;  // the event, and the road taken there
  const char *road;
};

class RoadsOut : public ProgramEnd, public ::testing::WithParamInterface<RoadOutCase> {};

TEST_P(RoadsOut, LeaveThePersonsFilesAsTheyWereAndEnd) {
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  const QString playlist = folder + QStringLiteral("/velmap5.vpl");
  const QString settings = folder + QStringLiteral("/velmap5.ini");
  TPlayListBox list;
  for (const char *name : {"/person/one.mp3", "/person/two.mp3"})
    AddPlaylistEntry(list, NewPlayListBoxItem(QString::fromLatin1(name)));
  ASSERT_TRUE(WritePlaylistFile(list, playlist));
  const QStringList entries{QStringLiteral("/person/one.mp3"), QStringLiteral("/person/two.mp3")};
  const QByteArray songsDir = "Options_SongsDir=/person/music";
  testutil::WriteFile(settings, "[Settings]\n" + songsDir + "\nOptions_ShowSplashScreen=1\n");

  const RoadOutCase &c = GetParam();
  qputenv("VELMAP5_TEST_END_AT", QByteArray(c.moment) + ':' + c.road);
  QProcess *player = Start(folder, {});
  qunsetenv("VELMAP5_TEST_END_AT");
  // A road taken at a moment of the end needs an end first.
  if (WaitUntil(player, [&] { return Events(player).contains(QStringLiteral("first-show-done")); }) &&
      player->state() != QProcess::NotRunning)
    player->terminate();
  EXPECT_NE(WaitForExit(player), -1) << Events(player).join('|').toStdString();
  EXPECT_TRUE(HasEventStarting(player, QString::fromLatin1(c.moment))) << "the moment never came";

  // The entries stay (what the start learnt of them may be added).
  EXPECT_EQ(PlaylistFileNames(playlist), entries);
  EXPECT_TRUE(testutil::ReadFile(settings).contains(songsDir)) << testutil::ReadFile(settings).toStdString();
  EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*(copy of *")}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    , RoadsOut,
    ::testing::Values(
        // The start: before the splash waits, inside its wait (which
        // processes events), once the playlist is read, once the start is done.
        RoadOutCase{"TermAsTheDeckIsMade", "deck-created", "term"},
        RoadOutCase{"TermInTheSplashWait", "splash-waiting", "term"},
        RoadOutCase{"CloseInTheSplashWait", "splash-waiting", "close"},
        RoadOutCase{"DisplayLostInTheSplashWait", "splash-waiting", "display"},
        RoadOutCase{"ExitInTheSplashWait", "splash-waiting", "exit"},
        RoadOutCase{"TermAfterThePlaylistIsRead", "playlist-loaded", "term"},
        RoadOutCase{"DisplayLostAfterThePlaylistIsRead", "playlist-loaded", "display"},
        RoadOutCase{"ExitAfterThePlaylistIsRead", "playlist-loaded", "exit"},
        // While the playlist file is read (its lines added in parts).
        RoadOutCase{"TermWhileThePlaylistIsRead", "playlist-part", "term"},
        RoadOutCase{"CloseWhileThePlaylistIsRead", "playlist-part", "close"},
        RoadOutCase{"DisplayLostWhileThePlaylistIsRead", "playlist-part", "display"},
        RoadOutCase{"ExitWhileThePlaylistIsRead", "playlist-part", "exit"},
        RoadOutCase{"TermAtTheStartsEnd", "first-show-done", "term"},
        RoadOutCase{"CloseAtTheStartsEnd", "first-show-done", "close"},
        RoadOutCase{"DisplayLostAtTheStartsEnd", "first-show-done", "display"},
        RoadOutCase{"ExitAtTheStartsEnd", "first-show-done", "exit"},
        // The end: as the close begins and once it is done.
        RoadOutCase{"DisplayLostAsTheCloseBegins", "close-requested", "display"},
        RoadOutCase{"ExitAsTheCloseBegins", "close-requested", "exit"},
        RoadOutCase{"TermAsTheCloseEnds", "closed", "term"},
        RoadOutCase{"DisplayLostAsTheCloseEnds", "closed", "display"},
        RoadOutCase{"ExitAsTheCloseEnds", "closed", "exit"}),
    [](const auto &info) { return std::string(info.param.name); });

// A long list being added (in parts, the events processed between two)
// when the program ends: the playlist file holds the list before the adding
// or the whole new one (a playlist file added alone replaces the list),
// never a half-added list.
struct AddingEndCase {
  const char *name;
  const char *road;   // taken at the adding's first pause
  bool wholeNewList;  // the close lets the adding finish; a lost display does not
};

class EndDuringALongAdding : public ProgramEnd, public ::testing::WithParamInterface<AddingEndCase> {};

TEST_P(EndDuringALongAdding, SavesTheOldListOrTheWholeNewOne) {
  const QString folder = root_.filePath(QStringLiteral("program"));
  ASSERT_TRUE(testutil::CopyProgramFolder(folder, true));  // the playlist plug-in reads the M3U
  const QString playlist = folder + QStringLiteral("/velmap5.vpl");
  TPlayListBox list;
  QStringList old;
  for (int i = 0; i < 3; ++i) {
    old << QStringLiteral("/person/old%1.mp3").arg(i);
    AddPlaylistEntry(list, NewPlayListBoxItem(old.last()));
  }
  ASSERT_TRUE(WritePlaylistFile(list, playlist));
  constexpr int Lines = 10000;  // five parts
  const QString song = root_.filePath(QStringLiteral("new.mp3"));
  testutil::WriteFile(song, "x");
  QByteArray m3u;
  for (int i = 0; i < Lines; ++i) m3u += QFile::encodeName(song) + '\n';
  const QString listFile = root_.filePath(QStringLiteral("long.m3u"));
  testutil::WriteFile(listFile, m3u);

  const AddingEndCase &c = GetParam();
  qputenv("VELMAP5_TEST_END_AT", QByteArray("adding-part:") + c.road);
  QProcess *player = Start(folder, {listFile});
  qunsetenv("VELMAP5_TEST_END_AT");
  EXPECT_NE(WaitForExit(player), -1) << Events(player).join('|').toStdString();
  ASSERT_TRUE(HasEventStarting(player, QStringLiteral("adding-part"))) << "the adding never paused";

  const QStringList saved = PlaylistFileNames(playlist);
  if (!c.wholeNewList) {
    EXPECT_EQ(saved, old);
    return;
  }
  // A playlist file added alone replaces the list.
  ASSERT_EQ(saved.size(), Lines);
  EXPECT_EQ(saved.last(), song);
}

INSTANTIATE_TEST_SUITE_P(, EndDuringALongAdding,
                         ::testing::Values(AddingEndCase{"DisplayLost", "display", false},
                                           AddingEndCase{"Exit", "exit", false},
                                           AddingEndCase{"Term", "term", true},
                                           AddingEndCase{"Close", "close", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every road out while the start reads a long file of its own on a thread of
// ours: the library file (the main thread waiting in a local event loop)
// and the playlist file (its lines added in parts as they come). The
// program ends, and the file stays as it was. Each is 200 MB of empty
// entries (a hole: no disk) ending in a damaged one, so a read that went on
// would keep it beside as .bak and the end would write the entries read
// over it.
struct OwnFileReadEndCase {
  const char *name;
  const char *file;
  const char *moment;  // an event of the read under way
  const char *road;
};

class EndDuringAnOwnFileRead : public ProgramEnd, public ::testing::WithParamInterface<OwnFileReadEndCase> {};

TEST_P(EndDuringAnOwnFileRead, LeavesTheFileAsItWas) {
  const OwnFileReadEndCase &c = GetParam();
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  const QString own = folder + QLatin1Char('/') + QLatin1String(c.file);
  ASSERT_TRUE(testutil::WriteSparseFile(own, qint64(200) << 20, QByteArray::fromHex("ffffffff")));
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &before), 0);

  // A first start reads the playlist file, and shows the library window
  // (its default), whose show reads the library file.
  qputenv("VELMAP5_TEST_END_AT", QByteArray(c.moment) + ':' + c.road);
  QProcess *player = Start(folder, {});
  qunsetenv("VELMAP5_TEST_END_AT");
  EXPECT_NE(WaitForExit(player), -1) << Events(player).join('|').toStdString();
  ASSERT_TRUE(HasEventStarting(player, QString::fromLatin1(c.moment))) << "the read never began";

  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, before.st_nlink);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  const QStringList beside = QDir(folder).entryList({QLatin1String(c.file) + QStringLiteral(".*")});
  EXPECT_TRUE(beside.isEmpty()) << beside.join(' ').toStdString();
  EXPECT_FALSE(HasEventStarting(player, QStringLiteral("message "))) << Events(player).join('|').toStdString();
  // None of our threads (the reading's among them) still runs.
  EXPECT_TRUE(Events(player).contains(QStringLiteral("static-destruction-threads")))
      << Events(player).filter(QStringLiteral("static-destruction")).join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , EndDuringAnOwnFileRead,
    ::testing::Values(OwnFileReadEndCase{"LibraryTerm", "velmap5.sdb", "library-reading", "term"},
                      OwnFileReadEndCase{"LibraryClose", "velmap5.sdb", "library-reading", "close"},
                      OwnFileReadEndCase{"LibraryDisplayLost", "velmap5.sdb", "library-reading", "display"},
                      OwnFileReadEndCase{"LibraryExit", "velmap5.sdb", "library-reading", "exit"},
                      OwnFileReadEndCase{"PlaylistTerm", "velmap5.vpl", "playlist-part", "term"},
                      OwnFileReadEndCase{"PlaylistClose", "velmap5.vpl", "playlist-part", "close"},
                      OwnFileReadEndCase{"PlaylistDisplayLost", "velmap5.vpl", "playlist-part", "display"},
                      OwnFileReadEndCase{"PlaylistExit", "velmap5.vpl", "playlist-part", "exit"}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(, SilentCopy,
                         ::testing::Values(SilentCopyCase{"StartAnyway", "Return", true},
                                           SilentCopyCase{"Decline", "Escape", false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

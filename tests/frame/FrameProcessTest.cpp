// The program as separate processes: single instance, and a whole start and
// close in a fresh program folder.
//
// The program folder is the folder of the executable, so each test copies
// velmap5 (and the libraries beside it) into a temporary folder. Each test
// has its own runtime folder, so its lock and socket meet no other run. The
// program reports what it does through VELMAP5_TEST_EVENT_LOG.
#include "core/IniFile.h"
#include "app/MainProgramBlock.h"
#include "playlist/PlaylistBox.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <signal.h>

using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// Bounds for waiting on another process; never a measured duration.
constexpr int ProcessWaitMs = 30000;

class PlayerProcesses : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(RuntimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    logPath_ = root_.filePath(QStringLiteral("events.log"));
  }
  void TearDown() override {
    for (auto &p : processes_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(ProcessWaitMs);
      }
    }
  }

  QString RuntimeFolder() const { return root_.filePath(QStringLiteral("runtime")); }

  // A program folder holding a copy of the executable and its libraries.
  QString MakeProgramFolder(const QString &name) {
    const QString folder = root_.filePath(name);
    EXPECT_TRUE(testutil::CopyProgramFolder(folder));
    return folder;
  }

  QProcess *Start(const QString &programFolder, const QStringList &args,
                  const QString &workingFolder = QString()) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
    env.insert(QStringLiteral("VELMAP5_TEST_EVENT_LOG"), logPath_);
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workingFolder.isEmpty() ? root_.path() : workingFolder);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(programFolder + QStringLiteral("/velmap5"), args);
    EXPECT_TRUE(process->waitForStarted(ProcessWaitMs));
    // QProcess forgets the id once the process has ended; the log needs it after.
    process->setProperty("pid", process->processId());
    processes_.push_back(std::move(process));
    return processes_.back().get();
  }

  // The event lines ("<event> <detail>") one process wrote, in order.
  QStringList Events(QProcess *process) const {
    QStringList events;
    const QString prefix = QString::number(process->property("pid").toLongLong()) + QLatin1Char(' ');
    for (const QString &line : QString::fromUtf8(ReadFile(logPath_)).split(QLatin1Char('\n')))
      if (line.startsWith(prefix)) events.append(line.mid(prefix.size()));
    return events;
  }
  QStringList AllEvents(const QString &event) const {
    QStringList lines;
    for (const QString &line : QString::fromUtf8(ReadFile(logPath_)).split(QLatin1Char('\n')))
      if (line.section(QLatin1Char(' '), 1, 1) == event) lines.append(line);
    return lines;
  }
  // Waits until the process logged the event (or ended, or the bound passed).
  bool WaitForEvent(QProcess *process, const QString &event) {
    for (int waited = 0; waited < ProcessWaitMs; waited += 20) {
      if (Events(process).contains(event)) return true;
      // Also lets QProcess notice that the process ended.
      if (process->waitForFinished(20) || process->state() == QProcess::NotRunning) return false;
    }
    return false;
  }
  // SIGTERM is the program's close request.
  int CloseNormally(QProcess *process) {
    process->terminate();
    return WaitForExit(process);
  }
  int WaitForExit(QProcess *process) {
    if (process->state() != QProcess::NotRunning && !process->waitForFinished(ProcessWaitMs)) return -1;
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  }
  static QStringList OpenedPaths(const QStringList &events) {
    QStringList paths;
    for (const QString &e : events)
      if (e.startsWith(QStringLiteral("open "))) paths.append(e.mid(5));
    return paths;
  }

  QTemporaryDir root_;
  QString logPath_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(PlayerProcesses, SecondStartHandsOverItsParametersInOrderAndLeavesNoTrace) {
  const QString running = MakeProgramFolder(QStringLiteral("running"));
  const QString second = MakeProgramFolder(QStringLiteral("second"));
  const QString data = root_.filePath(QStringLiteral("data"));
  WriteFile(data + QStringLiteral("/first.mp3"), "x");
  WriteFile(data + QStringLiteral("/b.ogg"), "x");
  WriteFile(data + QStringLiteral("/sub/c.wav"), "x");

  QProcess *player = Start(running, {data + QStringLiteral("/first.mp3")});
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  const QStringList secondFolderBefore = QDir(second).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

  QProcess *other = Start(second, {QStringLiteral("b.ogg"), QStringLiteral("http://radio.example/live"),
                                   data + QStringLiteral("/sub/c.wav")},
                          data);
  EXPECT_EQ(WaitForExit(other), 0);

  EXPECT_EQ(OpenedPaths(Events(player)),
            QStringList({data + QStringLiteral("/first.mp3"), data + QStringLiteral("/b.ogg"),
                         QStringLiteral("http://radio.example/live"), data + QStringLiteral("/sub/c.wav")}));
  // The second start opened no window and wrote nothing, not even folders.
  EXPECT_TRUE(Events(other).isEmpty()) << Events(other).join('|').toStdString();
  EXPECT_EQ(QDir(second).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), secondFolderBefore);
  EXPECT_EQ(CloseNormally(player), 0);

  // The running copy appended them to its playlist, in order, and saved it at close.
  const QString playlistFile = running + QStringLiteral("/velmap5.vpl");
  ASSERT_TRUE(QFileInfo::exists(playlistFile));
  TPlayListBox saved;
  LoadPlaylistFile(saved, playlistFile, true);
  QStringList names;
  for (int i = 0; i < saved.Count(); ++i) names.append(saved.Text(i));
  EXPECT_EQ(names, QStringList({data + QStringLiteral("/first.mp3"), data + QStringLiteral("/b.ogg"),
                                QStringLiteral("http://radio.example/live"), data + QStringLiteral("/sub/c.wav")}));
}

TEST_F(PlayerProcesses, AfterKillNineTheNextStartBecomesTheRunningCopy) {
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  QProcess *killed = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(killed, QStringLiteral("first-show-done")));
  ::kill(pid_t(killed->property("pid").toLongLong()), SIGKILL);
  killed->waitForFinished(ProcessWaitMs);
  // The killed copy's socket file is still there.
  ASSERT_FALSE(QDir(RuntimeFolder()).entryList({QStringLiteral("*.socket")}, QDir::System).isEmpty());

  QProcess *next = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(next, QStringLiteral("first-show-done")));
  // And it receives later starts.
  QProcess *other = Start(folder, {QStringLiteral("/x/after.mp3")});
  EXPECT_EQ(WaitForExit(other), 0);
  EXPECT_EQ(OpenedPaths(Events(next)), QStringList{QStringLiteral("/x/after.mp3")});
  EXPECT_EQ(CloseNormally(next), 0);
}

TEST_F(PlayerProcesses, TwoSimultaneousStartsGiveExactlyOneRunningCopy) {
  const QString folderA = MakeProgramFolder(QStringLiteral("a"));
  const QString folderB = MakeProgramFolder(QStringLiteral("b"));
  QProcess *a = Start(folderA, {QStringLiteral("/x/from-a.mp3")});
  QProcess *b = Start(folderB, {QStringLiteral("/x/from-b.mp3")});

  // One of them hands over and ends; the other keeps running.
  QProcess *ended = nullptr;
  for (int waited = 0; waited < ProcessWaitMs && !ended; waited += 20) {
    if (a->waitForFinished(10) || a->state() == QProcess::NotRunning) ended = a;
    else if (b->waitForFinished(10) || b->state() == QProcess::NotRunning) ended = b;
  }
  ASSERT_NE(ended, nullptr);
  QProcess *running = ended == a ? b : a;
  EXPECT_EQ(WaitForExit(ended), 0);
  ASSERT_TRUE(WaitForEvent(running, QStringLiteral("first-show-done")));
  EXPECT_EQ(running->state(), QProcess::Running);
  EXPECT_EQ(AllEvents(QStringLiteral("running-copy")).size(), 1);
  EXPECT_EQ(OpenedPaths(Events(running)),
            QStringList({running == a ? QStringLiteral("/x/from-a.mp3") : QStringLiteral("/x/from-b.mp3"),
                         running == a ? QStringLiteral("/x/from-b.mp3") : QStringLiteral("/x/from-a.mp3")}));
  EXPECT_EQ(CloseNormally(running), 0);
}

TEST_F(PlayerProcesses, StartAndCloseInAFreshFolderCreateTheFoldersAndTheSettingsFile) {
  const QString folder = MakeProgramFolder(QStringLiteral("fresh"));
  QProcess *player = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  for (const QString &name : ProgramWorkingFolders)
    EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + name).isDir()) << name.toStdString();
  WriteFile(folder + QStringLiteral("/tempunzipped/skins/left.txt"), "x");

  EXPECT_EQ(CloseNormally(player), 0);
  EXPECT_TRUE(Events(player).contains(QStringLiteral("closed")));
  // Shut-down empties the temporary folder and keeps the folder itself.
  EXPECT_TRUE(QDir(folder + QStringLiteral("/tempunzipped")).isEmpty());
  TIniFile ini(folder + QStringLiteral("/velmap5.ini"));
  ASSERT_TRUE(QFileInfo::exists(ini.FileName()));
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.Keys(QStringLiteral("Settings")).size(), 100);
}

// ---- Crash safety of the playlist ----

// The entries of a playlist file, read the way a start reads it.
QStringList PlaylistFileNames(const QString &file) {
  TPlayListBox list;
  LoadPlaylistFile(list, file, true);
  QStringList names;
  for (int i = 0; i < list.Count(); ++i) names.append(list.Text(i));
  return names;
}

TEST_F(PlayerProcesses, FilesAddedByASecondStartSurviveAKillNine) {
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  QProcess *player = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  const QString one = root_.filePath(QStringLiteral("data/one.mp3")), two = root_.filePath(QStringLiteral("data/two.ogg"));
  WriteFile(one, "x");
  WriteFile(two, "x");
  QProcess *other = Start(folder, {one, two});
  EXPECT_EQ(WaitForExit(other), 0);
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("playlist-saved 2")));
  ::kill(pid_t(player->property("pid").toLongLong()), SIGKILL);
  player->waitForFinished(ProcessWaitMs);

  QProcess *next = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(next, QStringLiteral("first-show-done")));
  // The list is read on a thread of its own while the start goes on.
  EXPECT_TRUE(WaitForEvent(next, QStringLiteral("playlist-loaded 2"))) << Events(next).join('|').toStdString();
  EXPECT_EQ(CloseNormally(next), 0);
  EXPECT_EQ(PlaylistFileNames(folder + QStringLiteral("/velmap5.vpl")), QStringList({one, two}));
}

// Files handed over one after another without a pause, and a kill -9 right
// after a save: saves came while the hand-overs went on (a save timer
// restarted by every change wrote nothing while the changes went on), and
// every entry the last save acknowledged is in the file. The program's own
// "playlist-saved" events say when, not a clock of the test.
TEST_F(PlayerProcesses, ChangesThatNeverStopAreSavedBeforeAKillNine) {
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  QProcess *player = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  const auto savedCounts = [&] {
    QList<int> counts;
    for (const QString &event : Events(player))
      if (event.startsWith(QLatin1String("playlist-saved "))) counts.append(event.section(QLatin1Char(' '), 1).toInt());
    return counts;
  };
  QStringList handed;
  // The bound only keeps a broken save from looping for good: a hand-over
  // takes some milliseconds, and the saves come seconds apart.
  for (int i = 0; i < 5000 && savedCounts().size() < 3; ++i) {
    const QString song = root_.filePath(QStringLiteral("data/song%1.mp3").arg(i));
    WriteFile(song, "x");
    ASSERT_EQ(WaitForExit(Start(folder, {song})), 0);
    handed.append(song);
  }
  const QList<int> counts = savedCounts();
  ASSERT_GE(counts.size(), 3) << "no save while the changes went on";
  const int acknowledged = counts.last();
  ::kill(pid_t(player->property("pid").toLongLong()), SIGKILL);
  player->waitForFinished(ProcessWaitMs);

  const QString file = folder + QStringLiteral("/velmap5.vpl");
  ASSERT_TRUE(QFileInfo::exists(file)) << "nothing was saved";
  ASSERT_GE(acknowledged, 1);
  EXPECT_EQ(PlaylistFileNames(file).mid(0, acknowledged), handed.mid(0, acknowledged));
}

TEST_F(PlayerProcesses, AKillDuringASaveLeavesTheOldOrTheNewPlaylistWhole) {
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  const QString file = folder + QStringLiteral("/velmap5.vpl");
  // Large enough that writing it takes a while.
  constexpr int Entries = 40000;
  TPlayListBox big;
  for (int i = 0; i < Entries; ++i) {
    TPlayListBoxItem item;
    item.PlaylistItemFileName = QStringLiteral("/music/album %1/a rather long file name, track %1.mp3").arg(i);
    big.AppendLine(item);
  }
  ASSERT_TRUE(WritePlaylistFile(big, file));

  QProcess *player = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  const QString added = root_.filePath(QStringLiteral("data/new.mp3"));
  WriteFile(added, "x");
  QProcess *other = Start(folder, {added});
  EXPECT_EQ(WaitForExit(other), 0);
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("playlist-saving %1").arg(Entries + 1)));
  ::kill(pid_t(player->property("pid").toLongLong()), SIGKILL);
  player->waitForFinished(ProcessWaitMs);

  const QStringList names = PlaylistFileNames(file);
  ASSERT_TRUE(names.size() == Entries || names.size() == Entries + 1) << names.size();
  EXPECT_EQ(names.value(Entries - 1), big.Text(Entries - 1));
  if (names.size() == Entries + 1) {
    EXPECT_EQ(names.last(), added);
  }
}

}  // namespace

namespace {

// A later start is answered as soon as its message is in; the adding of its
// files runs after the answer. Here the adding shows a message box nobody
// answers (a playlist file that is not there): starts that come while it is
// open are answered too, and their files wait until it closes.
TEST_F(PlayerProcesses, LaterStartsAreAnsweredBeforeTheirFilesAreAddedAndDuringAPrompt) {
  const QString folder = MakeProgramFolder(QStringLiteral("program"));
  QProcess *player = Start(folder, {});
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("first-show-done")));
  const QString missing = root_.filePath(QStringLiteral("data/missing.vpl"));
  QProcess *second = Start(folder, {missing});
  EXPECT_EQ(WaitForExit(second), 0);
  ASSERT_TRUE(WaitForEvent(player, QStringLiteral("adding ") + missing));

  const QString song = root_.filePath(QStringLiteral("data/song.mp3"));
  WriteFile(song, "x");
  QProcess *third = Start(folder, {song});
  EXPECT_EQ(WaitForExit(third), 0);
  const QStringList events = Events(player);
  EXPECT_TRUE(events.contains(QStringLiteral("open ") + song));
  EXPECT_FALSE(events.contains(QStringLiteral("adding ") + song)) << "added inside the open message box";
}

}  // namespace

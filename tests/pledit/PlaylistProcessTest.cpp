// The whole program under an X server: files given on the command line and
// by a later start show in the playlist window with the titles of their
// tags. The program runs from a copy of the build's program folder; it
// reports what it does through VELMAP5_TEST_EVENT_LOG, and the playlist it
// saves at close shows what the window read.
#include "plugins/PlayListBoxItem.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using testutil::ReadFile;

namespace {

// One bound, in milliseconds, for starting, finishing and the polling in WaitFor.
constexpr int ProcessWaitMs = 60000;

class PlaylistProcess : public ::testing::Test {
protected:
  void SetUp() override {
    // The program runs on the xcb platform, so without an X display the test is skipped.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server (DISPLAY is not set)";
    ASSERT_TRUE(root_.isValid());
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("runtime")));
    // Qt expects XDG_RUNTIME_DIR to be usable by its owner only, hence owner-only rights.
    QFile::setPermissions(root_.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    logPath_ = root_.filePath(QStringLiteral("events.log"));
    program_ = root_.filePath(QStringLiteral("program"));
    // The executable, its libraries and the input plug-ins.
    const QDir built(QStringLiteral(VELMORA_PROGRAM_DIR));
    ASSERT_TRUE(QDir().mkpath(program_ + QStringLiteral("/inputplugins")));
    QStringList files = built.entryList({QStringLiteral("*.so")}, QDir::Files);
    files << QStringLiteral("velmap5");
    for (const QString &plugin : QDir(built.filePath(QStringLiteral("inputplugins"))).entryList(QDir::Files))
      files << QStringLiteral("inputplugins/") + plugin;
    // QFile::copy refuses to overwrite, so every name must be new in the fresh folder; each copy
    // is asserted with its name.
    for (const QString &file : files)
      ASSERT_TRUE(QFile::copy(built.filePath(file), program_ + QLatin1Char('/') + file)) << file.toStdString();
  }
  void TearDown() override {
    // Kills any process still running so none outlives the temporary folder it runs from.
    for (auto &p : processes_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(ProcessWaitMs);
      }
    }
  }

  QString MakeTaggedMp3(const QString &name, const QString &artist, const QString &title) {
    const QString path = root_.filePath(name);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // A one-second 440 Hz tone carrying the artist and title as metadata; the folder is made
    // first.
    EXPECT_TRUE(testutil::MakeTone(path, 440, 1.0,
                                   {QStringLiteral("-metadata"), QStringLiteral("artist=") + artist,
                                    QStringLiteral("-metadata"), QStringLiteral("title=") + title}));
    return path;
  }

  QProcess *Start(const QStringList &args) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("VELMAP5_TEST_EVENT_LOG"), logPath_);
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(root_.path());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program_ + QStringLiteral("/velmap5"), args);
    EXPECT_TRUE(process->waitForStarted(ProcessWaitMs));
    // QProcess::processId gives 0 once the process has ended, so the id is kept to match log lines
    // afterwards.
    process->setProperty("pid", process->processId());
    processes_.push_back(std::move(process));
    // The fixture keeps ownership; the pointer stays valid until the test ends.
    return processes_.back().get();
  }

  // The details of one process's events of a kind, in order.
  QStringList Events(QProcess *process, const QString &event) const {
    QStringList details;
    // Log lines start "<pid> <event>"; for "1234 playlist-tags Tester - First Light" the detail is
    // "Tester - First Light", a bare event line gives an empty detail, and requiring the space
    // keeps a longer event name from matching.
    const QString prefix = QString::number(process->property("pid").toLongLong()) + QLatin1Char(' ') + event;
    // The whole log is reread on every call, so polling sees lines written since.
    for (const QString &line : QString::fromUtf8(ReadFile(logPath_)).split(QLatin1Char('\n')))
      if (line == prefix || line.startsWith(prefix + QLatin1Char(' '))) details.append(line.mid(prefix.size() + 1));
    return details;
  }
  // Checks the condition every 50 ms for up to ProcessWaitMs; once the process has ended it checks
  // one last time, so events logged just before exit still count.
  bool WaitFor(QProcess *process, const std::function<bool()> &done) {
    for (int waited = 0; waited < ProcessWaitMs; waited += 50) {
      if (done()) return true;
      if (process->waitForFinished(50) || process->state() == QProcess::NotRunning) return done();
    }
    return false;
  }
  // Sends a terminate request; gives -1 if the process does not end in time or crashes, else its
  // exit code.
  int CloseNormally(QProcess *process) {
    process->terminate();
    if (!process->waitForFinished(ProcessWaitMs)) return -1;
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  }

  QTemporaryDir root_;
  QString logPath_;
  QString program_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(PlaylistProcess, CommandLineAndLaterStartFillThePlaylistWithTagTitles) {
  const QStringList titles = {QStringLiteral("First Light"), QStringLiteral("Second Wind"),
                              QStringLiteral("Third Time"), QStringLiteral("Fourth Wall")};
  QStringList files;
  for (int k = 0; k < 4; ++k)
    files.append(MakeTaggedMp3(QStringLiteral("in/track%1.mp3").arg(k), QStringLiteral("Tester"), titles[k]));

  QProcess *player = Start(files.mid(0, 3));
  // The three tagged files may show in any order, so the test only checks that each title appears.
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-tags")).size() >= 3; }))
      << ReadFile(logPath_).toStdString();
  QStringList shown = Events(player, QStringLiteral("playlist-tags"));
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(shown.contains(QStringLiteral("Tester - ") + titles[k])) << k;

  // A later start hands its file over and ends; the running copy appends it.
  QProcess *second = Start({files[3]});
  // The second start must end on its own with code 0 after handing its file over.
  ASSERT_TRUE(second->waitForFinished(ProcessWaitMs));
  EXPECT_EQ(second->exitCode(), 0);
  ASSERT_TRUE(WaitFor(player, [&] { return Events(player, QStringLiteral("playlist-tags")).size() >= 4; }));

  // A normal close is what writes velmap5.vpl in the program folder, read back below.
  ASSERT_EQ(CloseNormally(player), 0);
  QList<TPlayListBoxItem> saved;
  ReadPlayListBoxItems(ReadFile(program_ + QStringLiteral("/velmap5.vpl")), saved);
  ASSERT_EQ(saved.size(), 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // Saved entries keep the start order, command-line files first and the later file last, with
    // their tags marked as read.
    EXPECT_EQ(saved[k].PlaylistItemFileName, files[k]);
    EXPECT_EQ(saved[k].PlaylistItemTitle, titles[k]);
    EXPECT_EQ(saved[k].PlaylistItemArtist, QStringLiteral("Tester"));
    EXPECT_EQ(saved[k].PlaylistItemTagsRead, 1);
  }
}

}  // namespace

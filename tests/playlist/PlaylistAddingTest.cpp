// Adding entries: folders in table order, archives, playlists of other
// formats (alone, together, nested, naming themselves), playlists behind
// addresses, compressed skins, saving and the dialog filters.
#include "core/OwnThreads.h"
#include "core/Settings.h"
#include "engine/BassCD.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistAutoSave.h"
#include "playlist/PlaylistBox.h"
#include "plugins/InputPluginHost.h"
#include "deck/DeckWindow.h"
#include "remote/ExternalControlForm.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinLoading.h"
#include "support/ArchiveCallSpy.h"
#include "support/TestUtil.h"
#include "support/TrickleServer.h"
#include "tests/playlist/PleditTestSupport.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

class PlaylistAdding : public PleditTest {};

TEST_F(PlaylistAdding, FolderFilesComeGroupedByExtensionInTableOrder) {
  const QString folder = Program.FilePath(QStringLiteral("music"));
  MakeFile(QStringLiteral("music/b.mp3"));
  MakeFile(QStringLiteral("music/a.ogg"));
  MakeFile(QStringLiteral("music/C.MP3"));
  MakeFile(QStringLiteral("music/notes.txt"));
  DragFunc_PlaylistBox({folder});

  const QStringList names = PlaylistNames();
  ASSERT_EQ(names.size(), 3) << names.join(QLatin1Char(' ')).toStdString();
  // Both MP3 files (either letter case) before the Ogg file: the .mp3 row
  // comes before the .ogg row in the table.
  QStringList mp3s = {QFileInfo(names[0]).fileName(), QFileInfo(names[1]).fileName()};
  mp3s.sort();
  EXPECT_EQ(mp3s, (QStringList{QStringLiteral("C.MP3"), QStringLiteral("b.mp3")}));
  EXPECT_EQ(QFileInfo(names[2]).fileName(), QStringLiteral("a.ogg"));
  // A new entry takes artist and title from its name.
  EXPECT_EQ(PlayListBox.Item(2).PlaylistItemTagsRead, 0);
  EXPECT_FALSE(PlayListBox.Item(2).PlaylistItemTitle.isEmpty());
}

// A dropped folder holding a link to its parent and a link round in a loop:
// each of its files is added once, and nothing of the tree around it.
TEST_F(PlaylistAdding, ADroppedFolderAddsEachOfItsFilesOnceAndNothingOutside) {
  MakeFile(QStringLiteral("around/other.mp3"));
  const QString one = MakeFile(QStringLiteral("around/album/one.mp3"));
  const QString two = MakeFile(QStringLiteral("around/album/cd2/two.mp3"));
  const QString album = Program.FilePath(QStringLiteral("around/album"));
  ASSERT_TRUE(QFile::link(Program.FilePath(QStringLiteral("around")), album + QStringLiteral("/up")));
  ASSERT_TRUE(QFile::link(album, album + QStringLiteral("/cd2/loop")));
  DragFunc_PlaylistBox({album});
  EXPECT_EQ(PlaylistNames(), (QStringList{one, two}));
  EXPECT_TRUE(prompts->shown.isEmpty());
}

// The work of an adding on its worker (a folder walk, the survey of paths
// from outside, a playlist's reading) ends and is joined on the roads out:
// the close query and a lost display both end it through
// CancelPlaylistAddingWait, from inside its wait. Meanwhile the adding
// waits: the playlist's edits are refused, and nothing is added after it.
TEST_F(PlaylistAdding, AddingWorkEndsAndIsJoinedWhenTheWaitIsCancelled) {
  std::atomic<bool> sawCancel{false};
  bool refusedMeanwhile = false;
  QTimer::singleShot(0, qApp, [&] {
    refusedMeanwhile = PlaylistAddingWaits() && PlaylistEditsRefused();
    CancelPlaylistAddingWait();
  });
  const bool whole = RunAddingWork([&](const std::atomic<bool> &Cancel) {
    // Bounded, should the cancel never come.
    for (int i = 0; i < 600000 && !Cancel; ++i) QThread::usleep(100);
    sawCancel = Cancel.load();
  });
  EXPECT_FALSE(whole);
  EXPECT_TRUE(sawCancel);
  EXPECT_TRUE(refusedMeanwhile);
  EXPECT_FALSE(PlaylistAddingWaits());
  EXPECT_FALSE(OwnThreadsRunning().contains(QStringLiteral("vm5-adding")));
  // The next work runs whole.
  EXPECT_TRUE(RunAddingWork([](const std::atomic<bool> &) {}));
}

TEST_F(PlaylistAdding, AFolderFromOutsideAddsItsFilesAsADropDoes) {
  const QString folder = Program.FilePath(QStringLiteral("album"));
  MakeFile(QStringLiteral("album/one.mp3"));
  MakeFile(QStringLiteral("album/disc2/two.ogg"));
  MakeFile(QStringLiteral("album/cover.txt"));
  const QString single = MakeFile(QStringLiteral("single.mp3"));
  const bool firstShow = FirstShowPending;
  FirstShowPending = false;
  PendingOpenedFiles = {folder, single};
  ProcessPendingOpenedFiles();
  FirstShowPending = firstShow;
  QStringList names;
  for (const QString &name : PlaylistNames()) names << QFileInfo(name).fileName();
  EXPECT_EQ(names, (QStringList{QStringLiteral("one.mp3"), QStringLiteral("two.ogg"), QStringLiteral("single.mp3")}));
}

// A path from outside is added in its spelling on disk; one that does not
// exist as a whole stays as given (never its deepest existing folder).
TEST_F(PlaylistAdding, PathsFromOutsideAreAddedWithTheirSpellingOnDisk) {
  const QString song = MakeFile(QStringLiteral("Music/Song One.mp3"));
  const QString missing = Program.FilePath(QStringLiteral("music/gone.mp3"));
  const bool firstShow = FirstShowPending;
  FirstShowPending = false;
  PendingOpenedFiles = {Program.FilePath(QStringLiteral("music/song one.MP3")), missing};
  ProcessPendingOpenedFiles();
  FirstShowPending = firstShow;
  EXPECT_EQ(PlaylistNames(), (QStringList{song, missing}));
}

TEST_F(PlaylistAdding, PlaylistFileReplacesTheListOnlyWhenAddedAlone) {
  const QString song = MakeFile(QStringLiteral("mine.mp3"));
  const QString a = MakeFile(QStringLiteral("list/a.mp3"));
  const QString b = MakeFile(QStringLiteral("list/b.ogg"));
  const QString m3u = MakeFile(QStringLiteral("list/list.m3u"), "#EXTM3U\na.mp3\nb.ogg\n");
  const QString other = MakeFile(QStringLiteral("other.mp3"));

  ProccessAddedFiles({song}, true);
  ProccessAddedFiles({m3u}, true);
  EXPECT_EQ(PlaylistNames(), (QStringList{a, b}));

  ProccessAddedFiles({m3u, other}, true);
  EXPECT_EQ(PlaylistNames(), (QStringList{a, b, a, b, other}));
}

TEST_F(PlaylistAdding, PlaylistsNamingThemselvesOrEachOtherEnd) {
  const QString song = MakeFile(QStringLiteral("a.mp3"));
  const QString self = MakeFile(QStringLiteral("self.m3u"), "self.m3u\na.mp3\n");
  ProccessAddedFiles({self}, true);
  // The line naming the list itself is not read again; it stays a line.
  EXPECT_EQ(PlaylistNames(), (QStringList{self, song}));

  const QString ping = MakeFile(QStringLiteral("ping.m3u"), "pong.m3u\n");
  MakeFile(QStringLiteral("pong.m3u"), "ping.m3u\na.mp3\n");
  ProccessAddedFiles({ping}, true);
  EXPECT_EQ(PlaylistNames(), (QStringList{ping, song}));

  // A chain of distinct playlists is followed only so deep.
  for (int k = 0; k <= NestedPlaylistDepthLimit + 1; ++k)
    MakeFile(QStringLiteral("chain%1.m3u").arg(k), QStringLiteral("chain%1.m3u\na.mp3\n").arg(k + 1).toUtf8());
  ProccessAddedFiles({Program.FilePath(QStringLiteral("chain0.m3u"))}, true);
  EXPECT_EQ(PlaylistNames(),
            (QStringList{Program.FilePath(QStringLiteral("chain%1.m3u").arg(NestedPlaylistDepthLimit + 1)), song}));
}

TEST_F(PlaylistAdding, NestedPlaylistReplacesOnlyTheLinesJustRead) {
  const QString mine = MakeFile(QStringLiteral("mine.mp3"));
  const QString a = MakeFile(QStringLiteral("a.mp3"));
  const QString b = MakeFile(QStringLiteral("b.mp3"));
  MakeFile(QStringLiteral("inner.m3u"), "a.mp3\nb.mp3\n");
  const QString outer = MakeFile(QStringLiteral("outer.pls"), "[playlist]\nFile1=inner.m3u\nNumberOfEntries=1\n");
  const QString extra = MakeFile(QStringLiteral("extra.mp3"));
  ProccessAddedFiles({mine}, true);
  ProccessAddedFiles({outer, extra}, true);
  EXPECT_EQ(PlaylistNames(), (QStringList{mine, a, b, extra}));

  // A list of the program's own format named in another: its records up to
  // a damaged one, a bare record showing the parts of its file name.
  TPlaylistStream records;
  TPlayListBoxItem named = NewPlayListBoxItem(a);
  named.PlaylistItemArtist = QStringLiteral("Someone");
  named.PlaylistItemTitle = QStringLiteral("Named");
  WritePlayListBoxItem(records, named);
  const QString bare = MakeFile(QStringLiteral("Band - Song.mp3"));
  WritePlayListBoxItem(records, NewPlayListBoxItem(bare));
  records.Data += QByteArray("\x7f\xff\xff\xff", 4);  // a record cut short
  MakeFile(QStringLiteral("inner.vpl"), records.Data);
  const QString withOwn = MakeFile(QStringLiteral("with-own.m3u"), "inner.vpl\n");
  ProccessAddedFiles({withOwn, extra}, true);
  EXPECT_EQ(PlaylistNames(), (QStringList{mine, a, b, extra, a, bare, extra}));
  EXPECT_EQ(PlayListBox.Item(4).PlaylistItemTitle, QStringLiteral("Named"));
  EXPECT_EQ(PlayListBox.Item(5).PlaylistItemArtist, QStringLiteral("Band"));
  EXPECT_EQ(PlayListBox.Item(5).PlaylistItemTitle, QStringLiteral("Song"));
}

TEST_F(PlaylistAdding, ArchiveMembersBecomeEntries) {
  const QString zip = Program.FilePath(QStringLiteral("album.zip"));
  WriteArchive(zip, QStringLiteral("zip"),
               {{QStringLiteral("a.mp3"), "one"},
                {QStringLiteral("sub/"), {}, ArchiveMember::Folder},
                {QStringLiteral("sub/b.ogg"), "two"},
                {QStringLiteral("readme.txt"), "three"}});
  ProccessAddedFiles({zip}, true);
  EXPECT_EQ(PlaylistNames(), (QStringList{zip + QStringLiteral("/a.mp3"), zip + QStringLiteral("/sub/b.ogg")}));

  // A member named on its own is one entry; a folder that only looks like an archive adds nothing.
  RemoveAllPlaylistEntries(PlayListBox);
  QDir().mkpath(Program.FilePath(QStringLiteral("folder.zip")));
  ProccessAddedFiles({zip + QStringLiteral("/sub/b.ogg"), Program.FilePath(QStringLiteral("folder.zip"))}, true);
  EXPECT_EQ(PlaylistNames(), QStringList{zip + QStringLiteral("/sub/b.ogg")});
}

// An archive's size is someone else's choice: its listing runs on the
// adding's worker when the plug-in declares itself thread-safe, on the main
// thread (as the plug-in interface promises) when it does not; a close
// during a long listing ends the adding with nothing added and no message.
TEST_F(PlaylistAdding, AnArchiveIsListedOffTheMainThreadOnlyByAPluginThatMayRunThere) {
  const QString zip = Program.FilePath(QStringLiteral("album.zip"));
  WriteArchive(zip, QStringLiteral("zip"), {{QStringLiteral("a.mp3"), "one"}, {QStringLiteral("b.ogg"), "two"}});
  const std::string mainThread = TArchiveCallSpy::ThisThreadName();
  const int index = FindInputPluginForExtension(QStringLiteral(".zip"));
  ASSERT_GE(index, 0);
  const struct {
    const char *name;
    uint32_t flags;
    bool closeDuringTheListing;
    std::string thread;
    QStringList added;
  } cases[] = {
      {"declared thread-safe", VPINPUT_FLAG_THREAD_SAFE, false, "vm5-adding",
       {zip + QStringLiteral("/a.mp3"), zip + QStringLiteral("/b.ogg")}},
      {"written before the flag (0)", 0, false, mainThread,
       {zip + QStringLiteral("/a.mp3"), zip + QStringLiteral("/b.ogg")}},
      {"a close during a long listing", VPINPUT_FLAG_THREAD_SAFE, true, "vm5-adding", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAllPlaylistEntries(PlayListBox);
    TArchiveCallSpy spy(InputPluginTable.LoadedInputPlugins[index], c.flags,
                        c.closeDuringTheListing ? &CancelPlaylistAddingWait : nullptr);
    ProccessAddedFiles({zip}, true);
    EXPECT_EQ(TArchiveCallSpy::OpenThread, c.thread);
    EXPECT_EQ(PlaylistNames(), c.added);
    EXPECT_TRUE(prompts->shown.isEmpty());
    EXPECT_FALSE(OwnThreadsRunning().contains(QStringLiteral("vm5-adding")));
  }
}

TEST_F(PlaylistAdding, CompressedSkinFirstIsInstalledAndApplied) {
  QStringList loaded;
  // As the loader does: the skin becomes the chosen one once it has loaded.
  PlaylistAddingHooks().LoadSkin = [&](const QString &path) {
    loaded.append(path);
    Options_SkinToBeLoaded.Value = MakeSkinPathRelative(path);
    return Options_SkinToBeLoaded.Value;
  };
  const QString skin = Program.FilePath(QStringLiteral("downloads/Blue.vsk"));
  QDir().mkpath(Program.FilePath(QStringLiteral("downloads")));
  WriteArchive(skin, QStringLiteral("zip"), {{QStringLiteral("velmapskin.ini"), "[x]\n"}});
  const QString song = MakeFile(QStringLiteral("song.mp3"));

  ProccessAddedFiles({skin, song}, true);
  const QString installed = Program.FilePath(QStringLiteral("skins/Blue.vsk"));
  EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
  EXPECT_TRUE(QFileInfo(installed).isFile());
  EXPECT_EQ(QFileInfo(installed).lastModified(), QFileInfo(skin).lastModified());
  EXPECT_EQ(Options_SkinToBeLoaded.Value, QStringLiteral("skins/Blue.vsk"));
  EXPECT_EQ(loaded, QStringList{installed});
  EXPECT_EQ(PlayListBox.Count(), 0);

  // A music file first: added; the skin is neither installed nor an entry.
  QFile::remove(installed);
  ProccessAddedFiles({song, skin}, true);
  EXPECT_EQ(PlaylistNames(), QStringList{song});
  EXPECT_FALSE(QFileInfo::exists(installed));
}

// A compressed skin the loader refuses (it said why) stays neither the
// chosen skin nor in the skins folder; a pipe named as a skin is refused
// before it is copied.
TEST_F(PlaylistAdding, RefusedCompressedSkinLeavesNoTrace) {
  Options_SkinToBeLoaded.Value = QStringLiteral("Default");
  QStringList loaded;
  PlaylistAddingHooks().LoadSkin = [&](const QString &path) {
    loaded.append(path);
    return QString();
  };
  QDir().mkpath(Program.FilePath(QStringLiteral("downloads")));
  const QString skin = Program.FilePath(QStringLiteral("downloads/Bad.vsk"));
  WriteArchive(skin, QStringLiteral("zip"), {{QStringLiteral("velmapskin.ini"), "[x]\n"}});
  ProccessAddedFiles({skin}, true);
  EXPECT_EQ(loaded.size(), 1);
  EXPECT_EQ(Options_SkinToBeLoaded.Value, QStringLiteral("Default"));
  EXPECT_FALSE(QFileInfo::exists(Program.FilePath(QStringLiteral("skins/Bad.vsk"))));

  const QString pipe = Program.FilePath(QStringLiteral("downloads/Pipe.vsk"));
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  prompts->shown.clear();
  ProccessAddedFiles({pipe}, true);
  EXPECT_EQ(loaded.size(), 1);
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_TRUE(prompts->shown[0].text.contains(QStringLiteral("named pipe")));
  EXPECT_FALSE(QFileInfo::exists(Program.FilePath(QStringLiteral("skins/Pipe.vsk"))));
}

// A skin the loader refuses costs nothing of the skin installed under its
// name: that file stays byte for byte, and stays chosen when it was. One
// that cannot even be unpacked is refused naming the file handed over.
TEST_F(PlaylistAdding, RefusedSkinLeavesTheInstalledSkinOfItsName) {
  QDir().mkpath(Program.FilePath(QStringLiteral("downloads")));
  QDir().mkpath(Program.FilePath(QStringLiteral("elsewhere")));
  QDir().mkpath(Program.FilePath(QStringLiteral("other")));
  const QString good = Program.FilePath(QStringLiteral("downloads/Night.vsk"));
  WriteArchive(good, QStringLiteral("zip"), {{QStringLiteral("velmapskin.ini"), "[x]\n"}});
  const QByteArray goodBytes = testutil::ReadFile(good);
  const QString damaged = MakeFile(QStringLiteral("elsewhere/Night.vsk"), "PK\x03\x04 cut short");
  const QString unusable = Program.FilePath(QStringLiteral("other/Night.vsk"));
  WriteArchive(unusable, QStringLiteral("zip"), {{QStringLiteral("readme.txt"), "no skin here"}});
  const QString installed = Program.FilePath(QStringLiteral("skins/Night.vsk"));
  // As the loader does: a skin it cannot use is refused before anything
  // changes; a skin that loads becomes the chosen one.
  QStringList loaded;
  PlaylistAddingHooks().LoadSkin = [&](const QString &path) {
    loaded.append(path);
    if (testutil::ReadFile(path) != goodBytes) return QString();
    Options_SkinToBeLoaded.Value = MakeSkinPathRelative(path);
    return Options_SkinToBeLoaded.Value;
  };
  for (const QString &refused : {damaged, unusable}) {
    for (const bool chosen : {true, false}) {
      SCOPED_TRACE((refused + (chosen ? " over the chosen skin" : " over an installed skin not chosen")).toStdString());
      QFile::remove(installed);
      ProccessAddedFiles({good}, true);
      ASSERT_EQ(testutil::ReadFile(installed), goodBytes);
      if (!chosen) Options_SkinToBeLoaded.Value = QStringLiteral("Default");
      const QString before = Options_SkinToBeLoaded.Value;
      loaded.clear();
      prompts->shown.clear();

      ProccessAddedFiles({refused}, true);
      EXPECT_EQ(testutil::ReadFile(installed), goodBytes);
      EXPECT_EQ(Options_SkinToBeLoaded.Value, before);
      EXPECT_EQ(QDir(Program.FilePath(QStringLiteral("skins"))).entryList(QDir::Files),
                QStringList{QStringLiteral("Night.vsk")});
      if (refused == damaged) {
        EXPECT_TRUE(loaded.isEmpty());
        ASSERT_EQ(prompts->shown.size(), 1);
        EXPECT_TRUE(prompts->shown[0].text.startsWith(QStringLiteral("The compressed skin ") + damaged + " was not"))
            << prompts->shown[0].text.toStdString();
      }
    }
  }
}

// Playlists that are not read say which and why: a pipe (never opened: the
// open would wait for a writer for good) and a text playlist over 16 MB.
TEST_F(PlaylistAdding, RefusedPlaylistsSayWhy) {
  const QString song = MakeFile(QStringLiteral("song.mp3"));
  const QString big = MakeFile(QStringLiteral("big.m3u"), QByteArray("song.mp3\n").repeated((17 << 20) / 9));
  const QString pipeM3u = Program.FilePath(QStringLiteral("pipe.m3u"));
  const QString pipeVpl = Program.FilePath(QStringLiteral("pipe.vpl"));
  ASSERT_EQ(mkfifo(QFile::encodeName(pipeM3u).constData(), 0600), 0);
  ASSERT_EQ(mkfifo(QFile::encodeName(pipeVpl).constData(), 0600), 0);
  const struct {
    QString file;
    QString why;
  } cases[] = {
      {big, QStringLiteral("larger than the 16 MB")},
      {pipeM3u, QStringLiteral("named pipe")},
      {pipeVpl, QStringLiteral("named pipe")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    RemoveAllPlaylistEntries(PlayListBox);
    ProccessAddedFiles({song}, true);
    prompts->shown.clear();
    ProccessAddedFiles({c.file}, true);
    EXPECT_EQ(PlaylistNames(), QStringList{song});
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_TRUE(prompts->shown[0].text.contains(c.file)) << prompts->shown[0].text.toStdString();
    EXPECT_TRUE(prompts->shown[0].text.contains(c.why)) << prompts->shown[0].text.toStdString();
  }
}

// Other paths that are not files say which and why too, in one message for
// the whole adding: a pipe named as an archive, bare devices.
TEST_F(PlaylistAdding, PipesAndDevicesSayWhyTheyAreLeftOut) {
  const QString song = MakeFile(QStringLiteral("song.mp3"));
  const QString pipeZip = Program.FilePath(QStringLiteral("x.zip"));
  ASSERT_EQ(mkfifo(QFile::encodeName(pipeZip).constData(), 0600), 0);
  const struct {
    QStringList files;
    QString first, why;
  } cases[] = {
      {{pipeZip}, pipeZip, QStringLiteral("The archive %1 is a named pipe").arg(pipeZip)},
      {{QStringLiteral("/dev/zero")}, QStringLiteral("/dev/zero"), QStringLiteral("is a device")},
      {{QStringLiteral("/dev/urandom"), song, pipeZip}, QStringLiteral("/dev/urandom"),
       QStringLiteral("1 more file was left out")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first.toStdString());
    RemoveAllPlaylistEntries(PlayListBox);
    prompts->shown.clear();
    ProccessAddedFiles(c.files, true);
    EXPECT_EQ(PlaylistNames(), c.files.contains(song) ? QStringList{song} : QStringList{});
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_TRUE(prompts->shown[0].text.contains(c.first)) << prompts->shown[0].text.toStdString();
    EXPECT_TRUE(prompts->shown[0].text.contains(c.why)) << prompts->shown[0].text.toStdString();
  }
}

TEST_F(PlaylistAdding, SkinsFolderIsTestedByCanonicalPath) {
  const QString skins = Program.FilePath(QStringLiteral("skins"));
  QDir().mkpath(skins);
  const QString inside = skins + QStringLiteral("/Red.vsk");
  testutil::WriteFile(inside, "x");
  ASSERT_TRUE(QFile::link(skins, Program.FilePath(QStringLiteral("linked"))));
  const QString lookAlike = Program.FilePath(QStringLiteral("skinsold/Red.vsk"));
  testutil::WriteFile(lookAlike, "x");
  EXPECT_TRUE(IsPathInsideFolder(inside, skins));
  EXPECT_TRUE(IsPathInsideFolder(Program.FilePath(QStringLiteral("linked/Red.vsk")), skins));
  EXPECT_TRUE(IsPathInsideFolder(Program.FilePath(QStringLiteral("skins/../skins/Red.vsk")), skins));
  EXPECT_FALSE(IsPathInsideFolder(lookAlike, skins));

  // A skin reached through a link into "skins" is used where it lies.
  QStringList loaded;
  PlaylistAddingHooks().LoadSkin = [&](const QString &path) {
    loaded.append(path);
    return QString();
  };
  ProccessAddedFiles({Program.FilePath(QStringLiteral("linked/Red.vsk"))}, true);
  EXPECT_EQ(QDir(skins).entryList(QDir::Files), QStringList{QStringLiteral("Red.vsk")});
  EXPECT_EQ(loaded.size(), 1);
}

// An HTTP server on 127.0.0.1 answering a fixed number of requests with one
// answer each, on its own thread.
class OneShotHttpServer {
public:
  explicit OneShotHttpServer(QList<QByteArray> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      for (const QByteArray &answer : answers_) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char buffer[4096];
        (void)::recv(client, buffer, sizeof(buffer), 0);
        (void)::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  ~OneShotHttpServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }

private:
  QList<QByteArray> answers_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

QByteArray HttpAnswer(const QByteArray &status, const QByteArray &body) {
  return "HTTP/1.0 " + status + "\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

TEST_F(PlaylistAdding, PlaylistBehindAnAddressIsReadAndAnErrorAddsNothing) {
  OneShotHttpServer server({HttpAnswer("200 OK", "http://127.0.0.1:9/live\nhttp://127.0.0.1:9/backup\n"),
                            HttpAnswer("404 Not Found", "nothing here")});
  AddURLToPlayList(server.Url(QStringLiteral("/radio.m3u")));
  EXPECT_EQ(PlaylistNames(), (QStringList{QStringLiteral("http://127.0.0.1:9/live"),
                                          QStringLiteral("http://127.0.0.1:9/backup")}));

  AddURLToPlayList(server.Url(QStringLiteral("/gone.m3u")));
  EXPECT_EQ(PlayListBox.Count(), 2);
  ASSERT_FALSE(prompts->shown.isEmpty());
  EXPECT_TRUE(prompts->shown.last().text.startsWith(QStringLiteral("Failed to get file from")));

  // An address without a playlist behind it is an entry itself; other text is ignored.
  AddURLToPlayList(QStringLiteral("http://127.0.0.1:9/stream"));
  AddURLToPlayList(QStringLiteral("not an address"));
  EXPECT_EQ(PlaylistNames().last(), QStringLiteral("http://127.0.0.1:9/stream"));
  EXPECT_EQ(PlayListBox.Count(), 3);
}

// Counts the close requests a window gets and refuses them, so the test's
// deck never runs the program's shut-down.
class CloseCounter : public QObject {
public:
  int closes = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::Close) return false;
    ++closes;
    event->ignore();
    return true;
  }
};

// The playlist behind a slow address downloads while the windows go on: a
// timer keeps firing, a drop meanwhile waits and is added afterwards, and a
// cancel or the program's close ends the download at once without a box; the
// close comes again once the adding has returned.
TEST_F(PlaylistAdding, SlowPlaylistDownloadKeepsTheWindowsGoingAndEndsOnClose) {
  const QString dropped = MakeFile(QStringLiteral("dropped.mp3"));
  InitialiseSkinEngine();
  DeckUnitInit();
  const bool firstShow = FirstShowPending;
  FirstShowPending = false;
  for (const bool throughClose : {false, true}) {
    SCOPED_TRACE(throughClose ? "the program's close" : "a cancel");
    RemoveAllPlaylistEntries(PlayListBox);
    prompts->shown.clear();
    testutil::TrickleServer server(20);
    TDeckForm deck;
    CloseCounter closes;
    deck.installEventFilter(&closes);
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    bool droppedWaited = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      ++ticks;
      if (ticks == 5) {
        ProccessAddedFiles(QStringList{dropped}, false);
        droppedWaited = PendingOpenedFiles.contains(dropped) && PlayListBox.Count() == 0;
      }
      if (ticks != 10) return;
      clock.restart();
      if (throughClose) {
        bool canClose = true;
        deck.FormCloseQuery(canClose);
        EXPECT_FALSE(canClose);
      } else {
        CancelPlaylistAddingWait();
      }
    });
    ticker.start(20);
    AddURLToPlayList(server.Url(QStringLiteral("/slow.m3u")));
    const qint64 endedAfter = clock.elapsed();
    ticker.stop();
    EXPECT_GE(ticks, 10) << "the windows stood still while the playlist downloaded";
    EXPECT_LT(endedAfter, 5000) << "the cancel waited for the transfer";
    EXPECT_TRUE(droppedWaited) << "a drop was added in the middle of the adding";
    EXPECT_FALSE(PlaylistAddingWaits());
    QElapsedTimer waited;
    waited.start();
    while ((!PendingOpenedFiles.isEmpty() || (throughClose && closes.closes == 0)) && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(PlaylistNames(), QStringList{dropped});
    EXPECT_EQ(closes.closes, throughClose ? 1 : 0);
    EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
    PendingOpenedFiles.clear();
  }
  FirstShowPending = firstShow;
}

// Counts what a large adding does: the playlist's change notices, and the
// lengths of the list a 0 ms timer saw while it ran (the event loop turning
// while lines are added, so the windows repaint).
struct AddingWatch {
  int notices = 0;
  QList<int> countsSeen;
  QTimer ticker;
  AddingWatch() {
    PlaylistAddingHooks().PlaylistChanged = [this] { ++notices; };
    QObject::connect(&ticker, &QTimer::timeout, [this] { countsSeen << PlayListBox.Count(); });
    ticker.start(0);
  }
  ~AddingWatch() { PlaylistAddingHooks().PlaylistChanged = nullptr; }
  bool SawPartOf(int Final) const {
    return std::any_of(countsSeen.begin(), countsSeen.end(), [Final](int n) { return n > 0 && n < Final; });
  }
};

// 20,000 paths from outside (a long command line, or a later start's
// hand-over) are added as one batch: one pass over the list for its CD
// tracks and one notice, not one per path, and the windows go on meanwhile.
TEST_F(PlaylistAdding, ManyPathsFromOutsideAreOneBatchWhileTheWindowsGoOn) {
  constexpr int Count = 20000;
  QStringList paths;
  for (int i = 0; i < Count; ++i) paths << Program.FilePath(QStringLiteral("music/%1.mp3").arg(i));
  const bool firstShow = FirstShowPending;
  FirstShowPending = false;
  {
    AddingWatch watch;
    PendingOpenedFiles = paths;
    ProcessPendingOpenedFiles();
    EXPECT_LT(watch.notices, Count / AddingPartLines + 10) << "a notice (and a scan of the list) per path";
    EXPECT_TRUE(watch.SawPartOf(Count)) << "the windows stood still while the paths were added";
  }
  FirstShowPending = firstShow;
  EXPECT_EQ(PlaylistNames(), paths);
  EXPECT_TRUE(prompts->shown.isEmpty());
}

// A playlist file longer than the playlist holds (a text playlist of a few
// MB names that many files, or one of the program's own format) is read off
// the main thread, added in parts while the windows go on, and cut at the
// bound with a message naming it. Its records come out of the plug-in (or
// the reading) in many parts: none is lost or doubled where one part ends
// and the next begins.
TEST_F(PlaylistAdding, APlaylistPastTheBoundIsCutThereWithAMessage) {
  for (const char *name : {"huge.m3u", "huge.pls", "huge.vpl"}) {
    SCOPED_TRACE(name);
    const bool pls = QByteArray(name).endsWith(".pls");
    const bool vpl = QByteArray(name).endsWith(".vpl");
    QByteArray text = pls ? "[playlist]\n" : "";
    TPlaylistStream records;
    for (int i = 0; i < MaxPlaylistEntries + 5; ++i) {
      const QByteArray number = QByteArray::number(i);
      if (vpl) {
        TPlayListBoxItem item = NewPlayListBoxItem(Program.FilePath(QStringLiteral("s%1.mp3").arg(i)));
        WritePlayListBoxItem(records, item);
        continue;
      }
      text += (pls ? "Title" + number + "=T" + number + "\nFile" + number + "=" : QByteArray()) + "s" + number + ".mp3\n";
    }
    const QString list = MakeFile(QString::fromLatin1(name), vpl ? records.Data : text);
    RemoveAllPlaylistEntries(PlayListBox);
    prompts->shown.clear();
    {
      AddingWatch watch;
      ProccessAddedFiles({list}, true);
      EXPECT_TRUE(watch.SawPartOf(MaxPlaylistEntries)) << "the windows stood still while the list was added";
    }
    ASSERT_EQ(PlayListBox.Count(), MaxPlaylistEntries);
    for (int i = 0; i < MaxPlaylistEntries; i += 997)
      ASSERT_EQ(PlayListBox.Text(i), Program.FilePath(QStringLiteral("s%1.mp3").arg(i)));
    EXPECT_EQ(PlayListBox.Text(MaxPlaylistEntries - 1),
              Program.FilePath(QStringLiteral("s%1.mp3").arg(MaxPlaylistEntries - 1)));
    if (pls) EXPECT_EQ(PlayListBox.Item(MaxPlaylistEntries - 1).PlaylistItemTitle, QStringLiteral("T%1").arg(MaxPlaylistEntries - 1));
    ASSERT_EQ(prompts->shown.size(), 1);
    // A file of the program's own format is read whole, not through a
    // plug-in: its message says the file stays as it is.
    EXPECT_EQ(prompts->shown[0].text,
              PlaylistFullText(list) + (vpl ? QStringLiteral("\nThe file itself is left as it is.") : QString()));
    EXPECT_TRUE(prompts->shown[0].text.contains(QStringLiteral("250,000")));
    // More files given while the list is full: none added, one message.
    ProccessAddedFiles({MakeFile(QStringLiteral("more.mp3")), MakeFile(QStringLiteral("again.mp3"))}, true);
    EXPECT_EQ(PlayListBox.Count(), MaxPlaylistEntries);
    ASSERT_EQ(prompts->shown.size(), 2);
    EXPECT_EQ(prompts->shown[1].text, PlaylistFullText(QString()));
  }
}

// A close while a long list is added in parts: the rest is added at once,
// so the list is not left half replaced, and no event is processed after it.
TEST_F(PlaylistAdding, ACloseDuringALongAddingAddsTheRestAtOnce) {
  constexpr int Count = 20000;
  QByteArray text;
  for (int i = 0; i < Count; ++i) text += "t" + QByteArray::number(i) + ".mp3\n";
  const QString m3u = MakeFile(QStringLiteral("long.m3u"), text);
  int ticksAfterClose = -1;
  {
    AddingWatch watch;
    QObject::connect(&watch.ticker, &QTimer::timeout, [&] {
      if (ticksAfterClose >= 0) ++ticksAfterClose;
      else if (PlaylistAddingWaits() && PlayListBox.Count() > 0) {
        ticksAfterClose = 0;
        CancelPlaylistAddingWait();
      }
    });
    ProccessAddedFiles({m3u}, true);
  }
  EXPECT_EQ(ticksAfterClose, 0) << "the adding went on pausing after the close";
  EXPECT_EQ(PlayListBox.Count(), Count);
  EXPECT_FALSE(PlaylistAddingWaits());
}

TEST_F(PlaylistAdding, SavedPlaylistsLoadBack) {
  const QString a = MakeFile(QStringLiteral("a.mp3"));
  const QString b = MakeFile(QStringLiteral("b b.ogg"));
  ProccessAddedFiles({a, b}, true);

  const struct {
    const char *name;     // the name given
    const char *written;  // the file that appears
  } cases[] = {{"out.m3u", "out.m3u"}, {"out.pls", "out.pls"}, {"own.vpl", "own.vpl"}, {"odd.xyz", "odd.vpl"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SavePlaylistToFile(Program.FilePath(QLatin1String(c.name))));
    const QString written = Program.FilePath(QLatin1String(c.written));
    ASSERT_TRUE(QFileInfo(written).isFile());
    RemoveAllPlaylistEntries(PlayListBox);
    EXPECT_TRUE(LoadPlaylistFromFile(written, true));
    EXPECT_EQ(PlaylistNames(), (QStringList{a, b}));
  }
  EXPECT_FALSE(LoadPlaylistFromFile(Program.FilePath(QStringLiteral("a.mp3")), true));
}

TEST_F(PlaylistAdding, SaveDialogFilterGivesTheExtension) {
  const QString filter = QStringLiteral("M3U lists|*.m3u;*.m3u8|Any pls|*.pl?|All Files (*)|*.*|");
  const struct {
    int index;
    const char *extension;
  } cases[] = {{1, ".m3u"}, {2, ""}, {3, ""}, {4, ""}, {0, ""}};
  for (const auto &c : cases) EXPECT_EQ(BuildPlaylistDialogFilter(filter, c.index), QLatin1String(c.extension)) << c.index;
  EXPECT_EQ(DialogFilterForQt(QStringLiteral("M3U lists|*.m3u;*.m3u8|All|*|")),
            QStringLiteral("M3U lists (*.m3u *.m3u8);;All (*)"));

  // The save command puts the chosen entry's extension on the name.
  ProccessAddedFiles({MakeFile(QStringLiteral("a.mp3"))}, true);
  SavePlaylistFileDialogFilter = filter;
  PlaylistAddingHooks().ChoosePlaylistToSave = [&](const QString &, const QString &, int &index) {
    index = 1;
    return Program.FilePath(QStringLiteral("chosen.txt"));
  };
  SavePlaylistCommand();
  EXPECT_TRUE(QFileInfo(Program.FilePath(QStringLiteral("chosen.m3u"))).isFile());
}

// The 1-based entry of the save filter whose extension is Extension; 0 when none.
int SaveFilterIndexOf(const QString &Extension) {
  for (int k = 1; k < 100; ++k) {
    const QString entry = BuildPlaylistDialogFilter(SavePlaylistFileDialogFilter, k);
    if (entry.isEmpty()) return 0;
    if (entry == Extension) return k;
  }
  return 0;
}

TEST_F(PlaylistAdding, SaveFilterHoldsTheFormatsAlone) {
  SetPlaylistDialogFilters();
  EXPECT_FALSE(SavePlaylistFileDialogFilter.contains(QStringLiteral("All")));
  EXPECT_TRUE(OpenPlaylistFileDialogFilter.startsWith(QStringLiteral("All supported Playlist files|")));
  QStringList extensions;
  for (int k = 1; !BuildPlaylistDialogFilter(SavePlaylistFileDialogFilter, k).isEmpty(); ++k)
    extensions.append(BuildPlaylistDialogFilter(SavePlaylistFileDialogFilter, k));
  extensions.sort();
  EXPECT_EQ(extensions, (QStringList{".m3u", ".m3u8", ".pls", ".vpl"}));
}

TEST_F(PlaylistAdding, SaveCommandWritesTheFormatOfATypedOrChosenExtension) {
  ProccessAddedFiles({MakeFile(QStringLiteral("a.mp3")), MakeFile(QStringLiteral("b.ogg"))}, true);
  SetPlaylistDialogFilters();
  const struct {
    const char *typed;
    const char *chosen;   // extension of the chosen filter entry
    const char *written;  // the file that appears
    const char *starts;   // its first bytes; empty: the program's own format
  } cases[] = {
      {"typed.m3u", ".vpl", "typed.m3u", "#EXTM3U"},
      {"typed.PLS", ".m3u", "typed.PLS", "[playlist]"},
      {"typed.m3u8", ".pls", "typed.m3u8", "#EXTM3U"},
      {"typed.vpl", ".m3u", "typed.vpl", ""},
      {"other.txt", ".pls", "other.pls", "[playlist]"},
      {"bare", ".m3u", "bare.m3u", "#EXTM3U"},
      {"bare", ".vpl", "bare.vpl", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " with " + c.chosen);
    const int index = SaveFilterIndexOf(QLatin1String(c.chosen));
    ASSERT_GT(index, 0);
    PlaylistAddingHooks().ChoosePlaylistToSave = [&](const QString &title, const QString &filter, int &chosen) {
      EXPECT_EQ(title, QStringLiteral("Save PlayList"));
      EXPECT_EQ(filter, SavePlaylistFileDialogFilter);
      chosen = index;
      return Program.FilePath(QLatin1String(c.typed));
    };
    SavePlaylistCommand();
    const QString written = Program.FilePath(QLatin1String(c.written));
    const QByteArray bytes = testutil::ReadFile(written);
    ASSERT_FALSE(bytes.isEmpty());
    if (*c.starts) EXPECT_TRUE(bytes.startsWith(c.starts)) << bytes.left(20).constData();
    else EXPECT_FALSE(bytes.startsWith("#EXTM3U") || bytes.startsWith("[playlist]"));
    QFile::remove(written);
  }
  EXPECT_TRUE(prompts->shown.isEmpty());
}

TEST_F(PlaylistAdding, FailedSaveOfATextPlaylistNamesTheFile) {
  ProccessAddedFiles({MakeFile(QStringLiteral("a.mp3"))}, true);
  MakeFile(QStringLiteral("plain-file"));
  const QString old = MakeFile(QStringLiteral("kept/old.m3u"), "#EXTM3U\nold.mp3\n");
  const char *targets[] = {"no/such/folder/list.m3u", "no/such/folder/list.pls", "plain-file/list.m3u"};
  for (const char *target : targets) {
    SCOPED_TRACE(target);
    prompts->shown.clear();
    const QString file = Program.FilePath(QLatin1String(target));
    SavePlaylistToFile(file);
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown.first().text, QStringLiteral("Saving Playlist Failed...\n") + file);
    EXPECT_FALSE(QFileInfo::exists(file));
  }
  // A folder that cannot be written keeps the old file whole.
  QFile::setPermissions(Program.FilePath(QStringLiteral("kept")), QFile::ReadOwner | QFile::ExeOwner);
  const bool writable = QFileInfo(Program.FilePath(QStringLiteral("kept"))).isWritable();  // root writes anyway
  prompts->shown.clear();
  SavePlaylistToFile(old);
  QFile::setPermissions(Program.FilePath(QStringLiteral("kept")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (!writable) {
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown.first().text, QStringLiteral("Saving Playlist Failed...\n") + old);
    EXPECT_EQ(testutil::ReadFile(old), QByteArray("#EXTM3U\nold.mp3\n"));
  }
}

TEST_F(PlaylistAdding, NamesWithLineBreaksAreLeftOutOfTextPlaylistsAndCounted) {
  const QString a = MakeFile(QStringLiteral("a.mp3"));
  ProccessAddedFiles({a}, true);
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(QStringLiteral("/music/two\nlines.mp3")));
  const QString b = MakeFile(QStringLiteral("b.ogg"));
  ProccessAddedFiles({b}, true);
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(QStringLiteral("/music/return\r.mp3")));
  const QStringList all = PlaylistNames();

  const struct {
    const char *name;
    int leftOut;
  } cases[] = {{"breaks.m3u", 2}, {"breaks.pls", 2}, {"breaks.vpl", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    prompts->shown.clear();
    const QString file = Program.FilePath(QLatin1String(c.name));
    SavePlaylistToFile(file);
    if (c.leftOut > 0) {
      ASSERT_EQ(prompts->shown.size(), 1);
      EXPECT_EQ(prompts->shown.first().text,
                QStringLiteral("2 entries were left out of %1: their file names hold a line break.").arg(file));
    } else {
      EXPECT_TRUE(prompts->shown.isEmpty());
    }
    LoadPlaylistFromFile(file, true);
    EXPECT_EQ(PlaylistNames(), (c.leftOut > 0 ? QStringList{a, b} : all));
    // Back to the list with the two odd names.
    RemoveAllPlaylistEntries(PlayListBox);
    for (const QString &name : all) AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(name));
  }
  RemoveAllPlaylistEntries(PlayListBox);
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(QStringLiteral("/music/x\ny.mp3")));
  prompts->shown.clear();
  SavePlaylistToFile(Program.FilePath(QStringLiteral("one.m3u")));
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown.first().text,
            QStringLiteral("1 entry was left out of %1: its file name holds a line break.")
                .arg(Program.FilePath(QStringLiteral("one.m3u"))));
}

TEST_F(PlaylistAdding, AddDialogsRememberTheirFolders) {
  const QString song = MakeFile(QStringLiteral("picked/one.mp3"));
  PlaylistAddingHooks().ChooseFiles = [&](const QString &title, const QString &, const QString &) {
    EXPECT_EQ(title, QStringLiteral("Add Files To PlayList"));
    return QStringList{song};
  };
  AddFilesToPlayListWithOpenDialog();
  EXPECT_EQ(Options_SongsDir.Value, Program.FilePath(QStringLiteral("picked")));

  MakeFile(QStringLiteral("folder/sub/two.ogg"));
  Options_PlaylistAddSubDirectories.Value = true;
  PlaylistAddingHooks().ChooseFolder = [&](const QString &, const QString &) {
    return Program.FilePath(QStringLiteral("folder"));
  };
  AddDirToPlayList();
  EXPECT_EQ(PlaylistNames(), (QStringList{song, Program.FilePath(QStringLiteral("folder/sub/two.ogg"))}));
  EXPECT_EQ(LastAddedFolder, Program.FilePath(QStringLiteral("folder")));
  EXPECT_EQ(Options_SongsDir.Value, Program.FilePath(QStringLiteral("folder")));
}

TEST_F(PlaylistAdding, AddedFolderOfACDImageListsItsTracksFirst) {
  const QString folder = Program.FilePath(QStringLiteral("album"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString cue = testutil::WriteCdImage(folder, QStringLiteral("album"), {{150, 0}, {75, 441}, {75, 882}});
  ASSERT_FALSE(cue.isEmpty());
  MakeFile(QStringLiteral("album/bonus.mp3"));
  const QByteArray previous = qgetenv("VELMORA_CD_IMAGES");
  qputenv("VELMORA_CD_IMAGES", cue.toUtf8());
  VELMAP_AUDIOVIDEO_API_GetCDTrackList = BASSAPI_GetCDTrackList;
  PlaylistAddingHooks().ChooseFolder = [&](const QString &, const QString &) { return folder; };
  AddDirToPlayList();
  VELMAP_AUDIOVIDEO_API_GetCDTrackList = nullptr;
  qputenv("VELMORA_CD_IMAGES", previous);
  // The data track is left out; the disc's tracks come before the files.
  EXPECT_EQ(PlaylistNames(), (QStringList{folder + QStringLiteral("/Track02.CDA"), folder + QStringLiteral("/Track03.CDA"),
                                          folder + QStringLiteral("/bonus.mp3")}));
}

}  // namespace

// ---- Automatic save ----

namespace {

// Lets the event loop run until the save no longer waits (bounded, never timed).
bool WaitForAutoSave(const TPlaylistAutoSave &save) {
  for (int i = 0; i < 500 && save.Pending(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
  return !save.Pending();
}

TPlayListBoxItem EntryNamed(const QString &name) {
  TPlayListBoxItem item;
  item.PlaylistItemFileName = name;
  return item;
}

class PlaylistAutoSave : public PleditTest {};

TEST_F(PlaylistAutoSave, ChangesOfTheLinesAreWrittenAfterTheDelayAndSelectionIsNot) {
  const QString file = Program.FilePath(QStringLiteral("velmap5.vpl"));
  TPlayListBox list;
  TPlaylistAutoSave save(list, file, 0);
  list.AppendLine(EntryNamed(QStringLiteral("/a.mp3")));
  list.AppendLine(EntryNamed(QStringLiteral("/b.mp3")));
  EXPECT_TRUE(save.Pending());
  EXPECT_FALSE(QFileInfo::exists(file));  // not before the event loop runs
  ASSERT_TRUE(WaitForAutoSave(save));
  TPlayListBox read;
  LoadPlaylistFile(read, file, true);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Text(1), QStringLiteral("/b.mp3"));

  // Each kind of change of the lines schedules a save; selecting does not.
  list.SetSelected(0, true);
  EXPECT_FALSE(save.Pending());
  const struct {
    const char *what;
    std::function<void()> change;
  } changes[] = {
      {"exchange", [&] { list.ExchangeLines(0, 1); }},
      {"move", [&] { list.MoveLine(1, 0); }},
      {"record", [&] { list.ReplaceItem(0, EntryNamed(QStringLiteral("/c.mp3"))); }},
      {"reorder", [&] { list.Reorder({1, 0}); }},
      {"delete", [&] { list.DeleteLine(0); }},
  };
  for (const auto &c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(save.Pending());
    ASSERT_TRUE(WaitForAutoSave(save));
    LoadPlaylistFile(read, file, true);
    ASSERT_EQ(read.Count(), list.Count());
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(read.Item(i), list.Item(i));
  }
  EXPECT_TRUE(prompts->shown.isEmpty());
}

TEST_F(PlaylistAutoSave, AFailingSaveIsToldOnceUntilOneSucceeds) {
  const QString folder = Program.FilePath(QStringLiteral("gone"));
  TPlayListBox list;
  TPlaylistAutoSave save(list, folder + QStringLiteral("/velmap5.vpl"), 0);
  for (int i = 0; i < 3; ++i) {
    list.AppendLine(EntryNamed(QStringLiteral("/a.mp3")));
    ASSERT_TRUE(WaitForAutoSave(save));
  }
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, QStringLiteral("Saving Playlist Failed..."));
  ASSERT_TRUE(QDir().mkpath(folder));
  list.DeleteLine(0);
  ASSERT_TRUE(WaitForAutoSave(save));
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/velmap5.vpl")));
  ASSERT_TRUE(QDir(folder).removeRecursively());
  list.DeleteLine(0);
  ASSERT_TRUE(WaitForAutoSave(save));
  EXPECT_EQ(prompts->shown.size(), 2);
}

// A CUE sheet given as a file (a drop, the command line, a hand-over) adds
// the audio tracks of its CD image, which plays as a drive from then on; one
// whose image cannot give any is named, with the reason, and adds nothing.
TEST_F(PlaylistAdding, ACueSheetAddsItsImagesTracksOrSaysWhyNot) {
  const QString folder = Program.FilePath(QStringLiteral("disc"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString cue = testutil::WriteCdImage(folder, QStringLiteral("disc"), {{150, 0}, {75, 441}, {75, 882}});
  ASSERT_FALSE(cue.isEmpty());
  ProccessAddedFiles({cue}, false);
  EXPECT_EQ(PlaylistNames(), (QStringList{folder + QStringLiteral("/Track02.CDA"), folder + QStringLiteral("/Track03.CDA")}));
  EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
  int drive = -1, track = -1;
  ASSERT_TRUE(ParseCDTrackFileName(folder + QStringLiteral("/Track03.CDA"), drive, track));
  EXPECT_GE(drive, 0);
  EXPECT_EQ(track, 2);

  struct Broken {
    const char *name;
    QByteArray sheet;  // beside it: no BIN, or one of data sectors only
    bool dataBin;
    const char *why;
  };
  const Broken cases[] = {
      {"nobin", "FILE \"nobin.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", false, "BIN file"},
      {"data", "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", true, "no audio track"},
  };
  for (const Broken &c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAllPlaylistEntries(PlayListBox);
    prompts->shown.clear();
    const QString sheet = MakeFile(QStringLiteral("broken/%1.cue").arg(QLatin1String(c.name)), c.sheet);
    if (c.dataBin) MakeFile(QStringLiteral("broken/%1.bin").arg(QLatin1String(c.name)), QByteArray(2352 * 150, '\0'));
    ProccessAddedFiles({sheet}, false);
    EXPECT_TRUE(PlaylistNames().isEmpty());
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_TRUE(prompts->shown[0].text.startsWith(QStringLiteral("The CUE sheet ") + sheet + QStringLiteral(" was not added")))
        << prompts->shown[0].text.toStdString();
    EXPECT_TRUE(prompts->shown[0].text.contains(QLatin1String(c.why))) << prompts->shown[0].text.toStdString();
  }
}

// ---- The start's reading of the program's playlist file ----

class StartPlaylistRead : public PleditTest {
protected:
  void TearDown() override {
    StopProgramPlaylistRead();
    StopPlaylistAutoSave();
    PleditTest::TearDown();
  }
  // The file's records: Entries new entries, then Tail.
  static QByteArray PlaylistBytes(int Entries, const QByteArray &Tail) {
    TPlaylistStream stream;
    for (int i = 0; i < Entries; ++i)
      WritePlayListBoxItem(stream, NewPlayListBoxItem(QStringLiteral("/music/%1.mp3").arg(i)));
    return stream.Data + Tail;
  }
  // Runs the events until the reading is done (or Until says to stop); the
  // counts the list had meanwhile. The bound only keeps a broken reading
  // from holding the test.
  static QList<int> RunEventsWhileReading(const std::function<bool()> &Until = {}) {
    QList<int> counts;
    QElapsedTimer waited;
    waited.start();
    while (ProgramPlaylistReading() && !(Until && Until()) && waited.elapsed() < 60000) {
      QCoreApplication::processEvents();
      if (counts.isEmpty() || counts.last() != PlayListBox.Count()) counts.append(PlayListBox.Count());
      QThread::msleep(1);
    }
    return counts;
  }
  QStringList Backups() const { return QDir(Program.Path()).entryList({QStringLiteral("velmap5.vpl.*")}); }
  QStringList Told() const {
    QStringList texts;
    for (const auto &shown : prompts->shown) texts << shown.text;
    return texts;
  }
  void ForgetTheRun() {
    StopPlaylistAutoSave();
    for (const QString &backup : Backups()) QFile::remove(Program.FilePath(backup));
    RemoveAllPlaylistEntries(PlayListBox);
    prompts->shown.clear();
  }
};

// The start reads the file on a thread of ours, its lines added in parts
// while the events run and the playlist's edits are refused: the list, the
// message and the backup are those of a load on the main thread, for a
// whole, a damaged and an over-full file, and nothing is written over it.
TEST_F(StartPlaylistRead, GivesWhatALoadOnTheMainThreadGives) {
  const QString file = ProgramPlaylistFileName();
  const struct {
    const char *name;
    int entries;
    QByteArray tail;
  } cases[] = {
      {"whole", 3 * AddingPartLines + 7, {}},
      {"damaged", 3 * AddingPartLines + 7, QByteArray("\x7f\xff\xff\xff garbage", 12)},
      {"full", MaxPlaylistEntries + 3, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = PlaylistBytes(c.entries, c.tail);
    testutil::WriteFile(file, bytes);
    LoadPlaylistFile(PlayListBox, file, true);
    const QStringList loaded = PlaylistNames(), told = Told(), backups = Backups();
    ForgetTheRun();

    ReadProgramPlaylistAtStart();
    EXPECT_TRUE(PlaylistEditsRefused());
    const QList<int> counts = RunEventsWhileReading();
    ASSERT_FALSE(ProgramPlaylistReading());
    EXPECT_FALSE(PlaylistEditsRefused());
    EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [&](int n) { return n > 0 && n < loaded.size(); }))
        << "not added in parts";
    EXPECT_EQ(PlaylistNames(), loaded);
    EXPECT_EQ(Told(), told);
    EXPECT_EQ(Backups(), backups);
    EXPECT_EQ(testutil::ReadFile(file), bytes);
    ForgetTheRun();
  }
}

// A road out while the list is read (the close query and the ends without
// it stop the reading): the thread is joined, what it had queued is
// dropped, and neither the close's save nor an end's writes the half-read
// list over the file; no backup, no message.
TEST_F(StartPlaylistRead, AnEndWhileTheListIsReadLeavesTheFileAsItWas) {
  const QString file = ProgramPlaylistFileName();
  // Read on, the damage at its end would be told and the file kept as .bak.
  constexpr int Entries = 50 * AddingPartLines;
  const QByteArray bytes = PlaylistBytes(Entries, QByteArray("\x7f\xff\xff\xff", 4));
  const struct {
    const char *name;
    std::function<void()> end;
  } ends[] = {{"close", SavePlaylistAtClose}, {"end without the close", SavePlaylistBeforeExit}};
  for (const auto &e : ends) {
    SCOPED_TRACE(e.name);
    testutil::WriteFile(file, bytes);
    ReadProgramPlaylistAtStart();
    RunEventsWhileReading([] { return PlayListBox.Count() > 0; });
    ASSERT_TRUE(ProgramPlaylistReading()) << "read whole before the end";
    StopProgramPlaylistRead();
    EXPECT_FALSE(ProgramPlaylistReading());
    EXPECT_FALSE(PlaylistAddingWaits());
    const int count = PlayListBox.Count();
    EXPECT_LT(count, Entries);
    e.end();
    QCoreApplication::processEvents();
    EXPECT_EQ(PlayListBox.Count(), count);
    EXPECT_EQ(testutil::ReadFile(file), bytes);
    EXPECT_TRUE(Backups().isEmpty()) << Backups().join(' ').toStdString();
    EXPECT_TRUE(prompts->shown.isEmpty()) << Told().join('|').toStdString();
    ForgetTheRun();
  }
}

}  // namespace

// A playlist plug-in's OpenFile runs on a thread of the player (the adding
// waiting in an event loop, which runs a timer due meanwhile) only when the
// plug-in declares itself thread-safe; any other is called on the main
// thread, as the plug-in interface promises.
TEST_F(PlaylistAdding, OnlyAPluginThatSaysItIsThreadSafeIsCalledOffTheMainThread) {
  struct {
    const char *name;
    uint32_t flags;
    bool eventsRunDuringTheRead;
  } const cases[] = {
      {"declared thread-safe", VPINPUT_FLAG_THREAD_SAFE, true},
      {"written before the flag (0)", 0, false},
  };
  const QString song = MakeFile(QStringLiteral("a.mp3"));
  const QString m3u = MakeFile(QStringLiteral("list.m3u"), "a.mp3\n");
  const int index = FindInputPluginForExtension(QStringLiteral(".m3u"));
  ASSERT_GE(index, 0);
  Tvpinput_plugin_structure *plugin = InputPluginTable.LoadedInputPlugins[index]->Plugin;
  const Tvpinput_plugin_INFO *original = plugin->Info;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Tvpinput_plugin_INFO declared = *original;
    declared.Flags = c.flags;
    plugin->Info = &declared;
    bool adding = true, ranDuringTheRead = false;
    QTimer::singleShot(0, [&] { ranDuringTheRead = adding; });
    ProccessAddedFiles({m3u}, true);
    adding = false;
    QCoreApplication::processEvents();
    plugin->Info = original;
    EXPECT_EQ(ranDuringTheRead, c.eventsRunDuringTheRead);
    EXPECT_EQ(PlaylistNames(), QStringList{song});
  }
}

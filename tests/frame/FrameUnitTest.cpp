// Start-up and shut-down steps and the single-instance message server,
// in one process.
#include "cd/FreedbClient.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/BassBackEnd.h"
#include "engine/EngineApi.h"
#include "equalizer/EqualizerWindow.h"
#include "app/MainProgramBlock.h"
#include "deck/PlayPlaylistEntry.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistBox.h"
#include "remote/UniqueInstance.h"
#include "deck/DeckWindow.h"
#include "remote/ExternalControlForm.h"
#include "remote/StatusBlock.h"
#include "skin/SkinLoading.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// ---- Message format ----

TEST(InstanceMessage, RoundTripKeepsEveryParameterAndItsOrder) {
  const QList<QStringList> cases = {
      {},
      {QStringLiteral("/music/a.mp3")},
      {QStringLiteral("/m/b.ogg"), QString(), QStringLiteral("http://host/stream"),
       QStringLiteral("/m/ünïcödé ☃.flac"), QStringLiteral("/m/line\nbreak.mp3")},
  };
  for (const QStringList &params : cases) {
    QStringList decoded{QStringLiteral("untouched")};
    ASSERT_TRUE(DecodeInstanceMessage(EncodeInstanceMessage(params), decoded));
    EXPECT_EQ(decoded, params);
  }
}

TEST(InstanceMessage, LongListsSplitIntoMessagesWithinTheCapInOrder) {
  const QString longPath = QStringLiteral("/m/") + QString(2000, QLatin1Char('a'));
  const struct {
    const char *what;
    QStringList params;
    int parts;
  } cases[] = {
      {"nothing: one empty message", {}, 1},
      {"a few names", {QStringLiteral("/a"), QStringLiteral("/b")}, 1},
      {"two and a half caps' worth", QStringList(MaxInstanceMessageBytes * 5 / 2 / 2007 + 1, longPath), 3},
  };
  for (const auto &c : cases) {
    const QList<QStringList> parts = SplitInstanceMessages(c.params);
    EXPECT_EQ(parts.size(), c.parts) << c.what;
    QStringList joined;
    for (const QStringList &part : parts) {
      EXPECT_LE(EncodeInstanceMessage(part).size(), MaxInstanceMessageBytes) << c.what;
      joined += part;
    }
    EXPECT_EQ(joined, c.params) << c.what;
  }
}

TEST(InstanceMessage, MalformedBodiesAreRefused) {
  const QByteArray good = EncodeInstanceMessage({QStringLiteral("/a"), QStringLiteral("/bc")});
  QByteArray countTooLarge = good;
  countTooLarge[0] = char(0x7F);
  QByteArray lengthPastEnd = good;
  lengthPastEnd[4] = char(0x40);
  const struct {
    const char *what;
    QByteArray body;
  } cases[] = {
      {"empty", QByteArray()},
      {"truncated count", good.left(3)},
      {"truncated string", good.left(good.size() - 1)},
      {"trailing bytes", good + "x"},
      {"count beyond the body", countTooLarge},
      {"length beyond the body", lengthPastEnd},
      {"over the size cap", QByteArray(MaxInstanceMessageBytes + 1, '\0')},
  };
  for (const auto &c : cases) {
    QStringList decoded{QStringLiteral("untouched")};
    EXPECT_FALSE(DecodeInstanceMessage(c.body, decoded)) << c.what;
    EXPECT_EQ(decoded, QStringList{QStringLiteral("untouched")}) << c.what;
  }
}

TEST(InstanceMessage, LocalPathsBecomeAbsoluteAndUrlsStay) {
  const struct {
    QString given, expected;
  } cases[] = {
      {"song.mp3", "/work/dir/song.mp3"},
      {"sub/../other.ogg", "/work/dir/other.ogg"},
      {"../up.wav", "/work/up.wav"},
      {"/abs/file.mp3", "/abs/file.mp3"},
      {":song.mp3", "/work/dir/:song.mp3"},  // a leading ":" is a file name here, not a resource
      {":/res/skin.ini", "/work/dir/:/res/skin.ini"},
      {"//double//slash.mp3", "/double/slash.mp3"},
      {"HTTP://Host/stream", "HTTP://Host/stream"},
      {"https://host/a/../b", "https://host/a/../b"},
      {"mms://host/x", "mms://host/x"},
      {"", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(MakeParametersAbsolute({c.given}, QStringLiteral("/work/dir")), QStringList{c.expected})
        << c.given.toStdString();
  }
}

// ---- Working folders, phases and shut-down ----

// A program "installed" in a temporary folder, with a recording prompt box.
class FrameSteps : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    SetProgramExecutablePath(folder_.filePath(QStringLiteral("velmap5")));
    // The status block of this test run only.
    ApiMappingName = QStringLiteral("/velmap5-frame-test-%1").arg(getpid());
    previousPrompts_ = SetPrompts(std::make_unique<RecordingPrompts>());
    // What the main program block does before it creates the deck.
    InitSettingsTable();
    DeckUnitInit();
    FirstSkinUnload = true;
    ResetSettingsOnExit = false;
    PendingOpenedFiles.clear();
  }
  void TearDown() override {
    SetPrompts(std::move(previousPrompts_));
    SetProgramExecutablePath(QString());
    ResetSettingsOnExit = false;
    PendingOpenedFiles.clear();
  }
  QString IniPath() const { return folder_.filePath(QStringLiteral("velmap5.ini")); }

  QTemporaryDir folder_;
  std::unique_ptr<UserPrompts> previousPrompts_;
};

TEST_F(FrameSteps, EnsureProgramFoldersCreatesTheElevenFoldersAndKeepsWhatExists) {
  WriteFile(folder_.filePath(QStringLiteral("skins/mine/skin.txt")), "kept");
  EnsureProgramFolders();
  EnsureProgramFolders();
  ASSERT_EQ(ProgramWorkingFolders.size(), 11);
  for (const QString &name : ProgramWorkingFolders)
    EXPECT_TRUE(QFileInfo(folder_.filePath(name)).isDir()) << name.toStdString();
  EXPECT_EQ(ReadFile(folder_.filePath(QStringLiteral("skins/mine/skin.txt"))), "kept");
}

TEST_F(FrameSteps, SecondPhaseRunsOnceAndCloseQuerySavesTheSettings) {
  WriteFile(IniPath(), "[Settings]\nOptions_VolumeButtonCurrValue=33\nOptions_BufferLength=800\n"
                       "Options_MODPanSeperationLevel=70\n[PLSearchHistory]\nx=1\n");
  TDeckForm deck;
  EXPECT_TRUE(deck.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(Options_VolumeButtonCurrValue.Value, 78);  // first phase: defaults only

  deck.FormShow();
  // The first part: the settings file and the skin, what the deck's first
  // picture needs; the rest waits for that picture.
  EXPECT_TRUE(FirstShowPending);
  EXPECT_TRUE(SkinLoaded);
  EXPECT_EQ(Options_VolumeButtonCurrValue.Value, 33);
  deck.FinishSecondPhase();
  EXPECT_FALSE(FirstShowPending);
  // The engine started with the values of the file.
  EXPECT_EQ(BufferLengthSetting, 800);
  EXPECT_EQ(ModulePanSeparationSetting, 70);
  EXPECT_EQ(ProgramFolder, folder_.path());
  EXPECT_EQ(MainWindowHandle, &deck);
  // A later show (back from the tray) does not read the file again.
  WriteFile(IniPath(), "[Settings]\nOptions_VolumeButtonCurrValue=44\n[PLSearchHistory]\nx=1\n");
  deck.FormShow();
  EXPECT_EQ(Options_VolumeButtonCurrValue.Value, 33);

  Options_SongsDir.Value = QStringLiteral("/music/é");
  bool canClose = false;
  deck.FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  TIniFile ini(IniPath());
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.Keys(QStringLiteral("Settings")).size(), 100);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Options_VolumeButtonCurrValue"), 0), 33);
  EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Options_SongsDir"), QString()),
            QStringLiteral("/music/é"));
  EXPECT_TRUE(ini.KeyExists(QStringLiteral("PLSearchHistory"), QStringLiteral("x")));
}

TEST_F(FrameSteps, StoredEqualizerSlidersReachTheEngineAtStartUp) {
  WriteFile(IniPath(), "[Settings]\nOptions_EQPreAmpButtonCurrValue=30\nOptions_EQBandButton5CurrValue=80\n");
  TDeckForm deck;
  CreateEqualizerForm();
  deck.FormShow();
  deck.FinishSecondPhase();
  // Before anything plays, the engine has the sliders of the file.
  EXPECT_EQ(EqualizerPreAmpValue, 30);
  EXPECT_EQ(EqualizerBandValues[4], 80);
  EXPECT_EQ(EqualizerBandValues[5], 50);
  bool canClose = false;
  deck.FormCloseQuery(canClose);
  delete EqualizerForm;
  PlayEntryHooks().EqualizerHandSlidersToEngine = nullptr;
  DeckHooks().EnableEqualizerTimer = nullptr;
}

TEST_F(FrameSteps, ResetFlagDeletesTheSettingsFileAfterTheLastSave) {
  WriteFile(IniPath(), "[Settings]\nOptions_VolumeButtonCurrValue=33\n");
  TDeckForm deck;
  deck.FormShow();
  deck.FinishSecondPhase();
  ResetSettingsOnExit = true;
  bool canClose = false;
  deck.FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_FALSE(QFileInfo::exists(IniPath()));
}

TEST_F(FrameSteps, CloseBeforeTheFirstShowLeavesTheSettingsFileAlone) {
  const QByteArray stored = "[Settings]\nOptions_VolumeButtonCurrValue=33\n";
  WriteFile(IniPath(), stored);
  TDeckForm deck;
  bool canClose = false;
  deck.FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(ReadFile(IniPath()), stored);
}

// The dialogs and the engine come after the deck's first picture, unless the
// stored skin is an archive: an input plug-in, loaded by the engine start,
// unpacks it. Either way the dialogs are made before the engine starts and
// the visuals module starts after it.
TEST_F(FrameSteps, DialogsAndEngineComeBeforeTheSkinOnlyForASkinArchive) {
  const struct {
    const char *Skin;
    bool BeforeFirstPaint;
  } cases[] = {{"Default", false}, {"skins/Mine/velmapskin.ini", false}, {"skins/Mine.vsk", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Skin);
    InitSettingsTable();
    DeckUnitInit();
    FirstSkinUnload = true;
    WriteFile(IniPath(), QByteArray("[Settings]\nOptions_BufferLength=800\nOptions_SkinToBeLoaded=") + c.Skin + "\n");
    BufferLengthSetting = 0;
    // The engine's buffer setting at each call: 800 once the engine started.
    QList<int32_t> dialogsMadeWithEngineBuffer, visualsStartedWithEngineBuffer;
    DeckHooks().CreateDialogWindows = [&] { dialogsMadeWithEngineBuffer << BufferLengthSetting; };
    // A shown visuals window starts its module only once the engine is bound.
    PlayEntryHooks().VisualsScreenVisible = [] { return true; };
    PlayEntryHooks().StartVisPlugin = [&] { visualsStartedWithEngineBuffer << BufferLengthSetting; };
    TDeckForm deck;
    deck.FormShow();
    EXPECT_EQ(BufferLengthSetting == 800, c.BeforeFirstPaint);
    EXPECT_EQ(dialogsMadeWithEngineBuffer.size(), c.BeforeFirstPaint ? 1 : 0);
    deck.FinishSecondPhase();
    EXPECT_EQ(BufferLengthSetting, 800);
    EXPECT_EQ(dialogsMadeWithEngineBuffer, QList<int32_t>{0});
    EXPECT_EQ(visualsStartedWithEngineBuffer, QList<int32_t>{800});
    EXPECT_FALSE(FirstShowPending);
    bool canClose = false;
    deck.FormCloseQuery(canClose);
    DeckHooks().CreateDialogWindows = nullptr;
    PlayEntryHooks().VisualsScreenVisible = nullptr;
    PlayEntryHooks().StartVisPlugin = nullptr;
  }
}

// Shown for real: the deck is drawn before the engine starts, and the paths
// from outside that waited meanwhile are added once the rest has run.
TEST_F(FrameSteps, DeckPaintsBeforeTheRestOfTheStartUpAndQueuedPathsFollowIt) {
  WriteFile(folder_.filePath(QStringLiteral("Music/one.mp3")), "x");
  WriteFile(IniPath(), "[Settings]\nOptions_BufferLength=800\n");
  BufferLengthSetting = 0;
  RegisterBassAudioApi();  // as the main program block does: the file types come with the engine
  Tvelmoraplayerapi api;
  TDeckForm deck;
  RemoveAllPlaylistEntries(PlayListBox);
  api.OpenFile(folder_.filePath(QStringLiteral("Music/one.mp3")));
  deck.show();
  EXPECT_TRUE(FirstShowPending);
  EXPECT_NE(BufferLengthSetting, 800);
  EXPECT_EQ(PendingOpenedFiles.size(), 1);
  EXPECT_TRUE(QTest::qWaitFor([] { return !FirstShowPending && PendingOpenedFiles.isEmpty(); }, 30000));
  EXPECT_EQ(BufferLengthSetting, 800);
  ASSERT_EQ(PlayListBox.Count(), 1);
  EXPECT_EQ(PlayListBox.Item(0).PlaylistItemFileName, folder_.filePath(QStringLiteral("Music/one.mp3")));
  bool canClose = false;
  deck.FormCloseQuery(canClose);
  RemoveAllPlaylistEntries(PlayListBox);
}

// The first show hands the deck to the window system before the windows its
// skin load shows, so the deck is mapped, and drawn, first.
TEST_F(FrameSteps, FirstShowHandsTheDeckToTheWindowSystemFirst) {
  struct ShowWatcher : QObject {
    std::function<void()> shown;
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Show) shown();
      return false;
    }
  };
  TDeckForm deck;
  TSkinUnitTemplateForm equalizer;
  const TSkinForms saved = SkinForms;
  SkinForms.Equalizer = &equalizer;
  int equalizerShows = 0;
  bool deckWasThere = true;
  ShowWatcher watcher;
  watcher.shown = [&] {
    ++equalizerShows;
    deckWasThere = deckWasThere && deck.windowHandle() && deck.windowHandle()->isVisible();
  };
  equalizer.installEventFilter(&watcher);
  deck.ShowFirstTime();
  EXPECT_TRUE(deck.isVisible());
  EXPECT_GT(equalizerShows, 0);
  EXPECT_TRUE(deckWasThere);
  bool canClose = false;
  deck.FormCloseQuery(canClose);
  UnloadSkin(SkinForms);
  SkinForms = saved;
}

// A close while the rest still waits for the deck's first paint: the rest
// never runs, so nothing starts after the shut-down.
TEST_F(FrameSteps, CloseBeforeTheFirstPaintCancelsTheRestOfTheStartUp) {
  WriteFile(IniPath(), "[Settings]\nOptions_BufferLength=800\n");
  BufferLengthSetting = 0;
  int dialogsMade = 0;
  DeckHooks().CreateDialogWindows = [&] { ++dialogsMade; };
  TDeckForm deck;
  deck.FormShow();
  bool canClose = false;
  deck.FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  deck.FinishSecondPhase();
  EXPECT_TRUE(FirstShowPending);
  EXPECT_NE(BufferLengthSetting, 800);
  EXPECT_EQ(dialogsMade, 0);
  DeckHooks().CreateDialogWindows = nullptr;
}

// A close request (SIGTERM, as a logout sends it) while a freedb request
// waits in its loop further down the stack: the shut-down does not run
// inside that loop. The request ends at once, and the close comes again,
// and goes through, once its caller has returned.
TEST_F(FrameSteps, ACloseDuringAFreedbRequestFollowsOnceItsCallerReturned) {
  int port = 0;
  const int server = testutil::ListenOnLoopback(4, port);  // takes the request, never answers
  ASSERT_GE(server, 0);
  TDeckForm deck;
  deck.show();
  ASSERT_TRUE(QTest::qWaitFor([] { return !FirstShowPending; }, 30000));
  TCDDBConnect client;
  client.ServerAddress = QStringLiteral("127.0.0.1");
  client.ServerPort = port;
  client.TotalTimeoutSeconds = 20;
  bool closedInsideTheRequest = true, runningAfterTheClose = false;
  QTimer::singleShot(500, &deck, [&] {
    bool canClose = true;
    deck.FormCloseQuery(canClose);
    closedInsideTheRequest = canClose;
    runningAfterTheClose = FreedbRequestRunning();  // its caller has not returned yet
  });
  client.CDDBSites();
  EXPECT_FALSE(closedInsideTheRequest);
  EXPECT_TRUE(runningAfterTheClose);
  EXPECT_TRUE(client.LastRequestCancelled);
  EXPECT_TRUE(deck.isVisible());
  // The close comes again by itself.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !deck.isVisible(); }, 10000));
  ::close(server);
}

// Queued as given, with no look at the disk (a hand-over may carry any
// number of paths): their spelling on disk is found when they are added.
TEST_F(FrameSteps, PathsFromOutsideAreQueuedInOrderAsGiven) {
  WriteFile(folder_.filePath(QStringLiteral("Music/Song One.mp3")), "x");
  WriteFile(folder_.filePath(QStringLiteral("Music/two.ogg")), "x");
  Tvelmoraplayerapi api;
  TDeckForm deck;
  const QStringList handed = {folder_.filePath(QStringLiteral("music/song one.MP3")),
                              QStringLiteral("http://host/radio"),
                              folder_.filePath(QStringLiteral("Music/two.ogg"))};
  deck.UniqueInstance1OtherInstance(nullptr, int(handed.size()), handed);
  EXPECT_EQ(PendingOpenedFiles, handed);

  // The command line goes the same way, relative names against the working folder.
  PendingOpenedFiles.clear();
  const QString previousCurrent = QDir::currentPath();
  QDir::setCurrent(folder_.filePath(QStringLiteral("Music")));
  CommandLineParameters = {QStringLiteral("two.ogg"), QStringLiteral("Song One.mp3")};
  OpenCommandLineFiles();
  QDir::setCurrent(previousCurrent);
  CommandLineParameters.clear();
  EXPECT_EQ(PendingOpenedFiles, QStringList({folder_.filePath(QStringLiteral("Music/two.ogg")),
                                             folder_.filePath(QStringLiteral("Music/Song One.mp3"))}));
}

TEST(BassVersionConflict, FourLinesPaddedToTheWidestWithTheLastThreeIndented) {
  const QStringList lines = BassVersionConflictText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Error : BASS Version Conflict (bass.dll).")));
  for (int i = 1; i < 4; ++i) {
    EXPECT_TRUE(lines[i].startsWith(QStringLiteral("        ")) && lines[i][8] != QLatin1Char(' '));
    EXPECT_EQ(lines[i].size(), lines[0].size());
  }
  EXPECT_FALSE(lines[2].endsWith(QLatin1Char(' ')));  // the widest line needs no padding
}

// ---- Message server ----

class MessageServer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    socketPath_ = folder_.filePath(QStringLiteral("test.socket"));
  }
  // Sends raw bytes; returns what the server answered before closing.
  QByteArray Exchange(const QByteArray &bytes) {
    QLocalSocket client;
    Connect(client);
    client.write(bytes);
    client.flush();
    return Answer(client);
  }
  void Connect(QLocalSocket &client) {
    client.connectToServer(socketPath_);
    EXPECT_TRUE(client.waitForConnected(5000));
  }
  // What the server answers on an open connection, once it has closed it.
  static QByteArray Answer(QLocalSocket &client) {
    QByteArray answer;
    for (int i = 0; i < 100 && client.state() == QLocalSocket::ConnectedState; ++i) {
      QTest::qWait(20);
      answer += client.readAll();
    }
    return answer + client.readAll();
  }
  static QByteArray WithLength(const QByteArray &body) {
    QByteArray message(4, '\0');
    const quint32 n = quint32(body.size());
    for (int i = 0; i < 4; ++i) message[i] = char((n >> (8 * i)) & 0xFF);
    return message + body;
  }
  static QByteArray Message(const QStringList &params) { return WithLength(EncodeInstanceMessage(params)); }
  // Runs the message loop until done() holds, for at most 20 s.
  static bool WaitUntil(const std::function<bool()> &done) {
    for (int i = 0; i < 1000 && !done(); ++i) QTest::qWait(20);
    return done();
  }
  static int OpenDescriptors() {
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return int(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)));
  }

  QTemporaryDir folder_;
  QString socketPath_;
};

TEST_F(MessageServer, ReplacesAStaleSocketAndHandsOverParametersInOrder) {
  WriteFile(socketPath_, "left by a killed copy");
  TUniqueInstance instance;
  ASSERT_TRUE(instance.Listen(socketPath_));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(socketPath_).constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  QSignalSpy spy(&instance, &TUniqueInstance::OtherInstance);
  const QStringList params = {QStringLiteral("/m/1.mp3"), QStringLiteral("http://h/s")};
  EXPECT_EQ(Exchange(WithLength(EncodeInstanceMessage(params))), "1");
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][1].toInt(), 2);
  EXPECT_EQ(spy[0][2].toStringList(), params);
}

// A start with more files than one message holds (a file manager's whole
// selection) hands all of them over, in order, and ends as handed over.
TEST_F(MessageServer, AStartWithMoreFilesThanOneMessageHoldsHandsThemAllOver) {
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_.path()));
  TUniqueInstance instance;
  ASSERT_TRUE(instance.Listen(UniqueInstanceSocketPath()));
  QSignalSpy spy(&instance, &TUniqueInstance::OtherInstance);
  QStringList params;
  for (int i = 0; params.size() * 1000 < 2 * MaxInstanceMessageBytes; ++i)
    params << QStringLiteral("/m/%1/").arg(i) + QString(990, QLatin1Char('x'));
  // The start waits for each answer, which this thread's event loop gives.
  std::atomic<int> claim{-1};
  std::thread start([&] { claim = int(ClaimUniqueInstance(params)); });
  const bool ended = WaitUntil([&] { return claim.load() >= 0; });
  start.join();
  qputenv("XDG_RUNTIME_DIR", savedRuntime);
  ASSERT_TRUE(ended);
  EXPECT_EQ(claim.load(), int(UniqueInstanceClaim::HandedOver));
  QStringList received;
  for (const QList<QVariant> &signal : spy) received += signal[2].toStringList();
  EXPECT_GT(spy.count(), 1);
  EXPECT_EQ(received, params);
}

TEST_F(MessageServer, DropsOversizedAndMalformedMessagesWithoutHandingOver) {
  TUniqueInstance instance;
  ASSERT_TRUE(instance.Listen(socketPath_));
  QSignalSpy spy(&instance, &TUniqueInstance::OtherInstance);
  const QByteArray oversized = QByteArray::fromHex("ffffff7f") + "xxxx";
  const QByteArray malformed = WithLength(QByteArray::fromHex("05000000"));
  EXPECT_EQ(Exchange(oversized), QByteArray());
  EXPECT_EQ(Exchange(malformed), QByteArray());
  EXPECT_EQ(spy.count(), 0);
  // The server still answers a good message afterwards.
  EXPECT_EQ(Exchange(WithLength(EncodeInstanceMessage({QStringLiteral("/a")}))), "1");
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(MessageServer, DropsAPeerThatStallsMidMessageAndServesTheNext) {
  TUniqueInstance instance;
  ASSERT_TRUE(instance.Listen(socketPath_));
  QSignalSpy spy(&instance, &TUniqueInstance::OtherInstance);
  QLocalSocket stalled;
  stalled.connectToServer(socketPath_);
  ASSERT_TRUE(stalled.waitForConnected(5000));
  stalled.write(WithLength(EncodeInstanceMessage({QStringLiteral("/a")})).left(6));
  stalled.flush();
  // Served meanwhile: the stalled peer blocks nobody.
  EXPECT_EQ(Exchange(WithLength(EncodeInstanceMessage({QStringLiteral("/b")}))), "1");
  QSignalSpy gone(&stalled, &QLocalSocket::disconnected);
  EXPECT_TRUE(gone.wait(20000));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][2].toStringList(), QStringList{QStringLiteral("/b")});
}

TEST_F(MessageServer, ListenFailsWithAWarningOnAPathItCannotUseAndKeepsTheUmask) {
  const mode_t mask = ::umask(022);
  const QString cases[] = {
      folder_.filePath(QString(200, QLatin1Char('s'))),             // longer than a socket address holds
      folder_.filePath(QStringLiteral("missing/folder/test.socket")),  // nowhere to bind
  };
  for (const QString &path : cases) {
    TUniqueInstance instance;
    EXPECT_FALSE(instance.Listen(path)) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
  }
  TUniqueInstance instance;
  EXPECT_TRUE(instance.Listen(socketPath_));
  EXPECT_EQ(::umask(mask), mode_t(022));
}

TEST_F(MessageServer, AssemblesAMessageThatArrivesInPieces) {
  TUniqueInstance instance;
  ASSERT_TRUE(instance.Listen(socketPath_));
  QSignalSpy spy(&instance, &TUniqueInstance::OtherInstance);
  const QStringList shortList = {QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b c.ogg")};
  // Larger than one read of the server, so the body comes in several.
  const QStringList longList = {QString(300000, QLatin1Char('x')), QStringLiteral("/m/last.mp3")};
  const struct {
    QStringList params;
    int piece;  // bytes per write; the length prefix is split too
  } cases[] = {{shortList, 1}, {shortList, 3}, {longList, 70000}};
  for (const auto &c : cases) {
    spy.clear();
    const QByteArray message = Message(c.params);
    QLocalSocket client;
    Connect(client);
    for (qsizetype at = 0; at < message.size(); at += c.piece) {
      client.write(message.mid(at, c.piece));
      client.flush();
      QTest::qWait(2);
    }
    EXPECT_EQ(Answer(client), "1") << c.piece;
    ASSERT_EQ(spy.count(), 1) << c.piece;
    EXPECT_EQ(spy[0][2].toStringList(), c.params) << c.piece;
  }
}

TEST_F(MessageServer, ServesTwoClientsWhoseMessagesInterleave) {
  TUniqueInstance instance;
  ASSERT_TRUE(instance.Listen(socketPath_));
  QSignalSpy spy(&instance, &TUniqueInstance::OtherInstance);
  const QByteArray first = Message({QStringLiteral("/first")});
  QLocalSocket a, b;
  Connect(a);
  Connect(b);
  a.write(first.left(6));
  a.flush();
  QTest::qWait(20);
  b.write(Message({QStringLiteral("/second")}));
  b.flush();
  EXPECT_EQ(Answer(b), "1");
  a.write(first.mid(6));
  a.flush();
  EXPECT_EQ(Answer(a), "1");
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][2].toStringList(), QStringList{QStringLiteral("/second")});
  EXPECT_EQ(spy[1][2].toStringList(), QStringList{QStringLiteral("/first")});
}

TEST_F(MessageServer, ClosesAPeerThatGivesUpMidMessageAndServesTheNext) {
  TUniqueInstance instance;
  ASSERT_TRUE(instance.Listen(socketPath_));
  QSignalSpy spy(&instance, &TUniqueInstance::OtherInstance);
  const int listening = OpenDescriptors();
  const QByteArray message = Message({QStringLiteral("/a")});
  for (const int cut : {2, 4, 7}) {  // inside the length prefix, right after it, inside the body
    {
      QLocalSocket quitter;
      Connect(quitter);
      quitter.write(message.left(cut));
      quitter.flush();
      QTest::qWait(20);
    }
    // Its connection is closed, not left to the idle time-out or kept for good.
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() == listening; })) << cut;
    EXPECT_EQ(Exchange(Message({QStringLiteral("/next")})), "1") << cut;
  }
  EXPECT_EQ(spy.count(), 3);
}

TEST_F(MessageServer, DestructionClosesEveryConnectionAndRemovesTheSocketFile) {
  const int before = OpenDescriptors();
  auto instance = std::make_unique<TUniqueInstance>();
  ASSERT_TRUE(instance->Listen(socketPath_));
  QLocalSocket waiting;
  Connect(waiting);
  waiting.write(Message({QStringLiteral("/a")}).left(5));
  waiting.flush();
  // The listening socket, the client's end and the server's end.
  ASSERT_TRUE(WaitUntil([&] { return OpenDescriptors() == before + 3; }));
  instance.reset();
  EXPECT_EQ(OpenDescriptors(), before + 1);
  EXPECT_FALSE(QFileInfo::exists(socketPath_));
  EXPECT_EQ(Answer(waiting), QByteArray());
}

TEST_F(MessageServer, AHandlerThatDestroysTheServerEndsTheExchangeWithoutAnAnswer) {
  auto *instance = new TUniqueInstance;
  ASSERT_TRUE(instance->Listen(socketPath_));
  int handled = 0;
  QObject::connect(instance, &TUniqueInstance::OtherInstance, [&] {
    ++handled;
    delete instance;
  });
  EXPECT_EQ(Exchange(Message({QStringLiteral("/a")})), QByteArray());
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(QFileInfo::exists(socketPath_));
}

TEST_F(MessageServer, ServesOtherStartsWhileAHandlerRunsItsOwnMessageLoop) {
  TUniqueInstance instance;
  ASSERT_TRUE(instance.Listen(socketPath_));
  QStringList handled;
  QByteArray answerDuringHandler;
  QObject::connect(&instance, &TUniqueInstance::OtherInstance, [&](QObject *, int, const QStringList &params) {
    handled += params;
    // As a dialog of the handler would: a message loop of its own, in which
    // another start arrives.
    if (params == QStringList{QStringLiteral("/outer")})
      answerDuringHandler = Exchange(Message({QStringLiteral("/inner")}));
  });
  EXPECT_EQ(Exchange(Message({QStringLiteral("/outer")})), "1");
  EXPECT_EQ(answerDuringHandler, "1");
  EXPECT_EQ(handled, QStringList({QStringLiteral("/outer"), QStringLiteral("/inner")}));
}

}  // namespace

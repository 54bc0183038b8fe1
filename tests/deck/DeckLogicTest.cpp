// The deck's display texts, pop-up menu layout, update check and timer.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QEvent>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "cd/FreedbServers.h"
#include "core/ProgramPaths.h"
#include "core/ProgramVersionInfo.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "dialogs/PreferencesDialog.h"
#include "dialogs/RecordingDialog.h"
#include "engine/EngineApi.h"
#include "app/MainProgramBlock.h"
#include "playlist/PlaylistBox.h"
#include "deck/PlayerCommands.h"
#include "deck/DeckWindow.h"
#include "deck/PlayPlaylistEntry.h"
#include "deck/SettingsAutoSave.h"
#include "engine/EncoderList.h"
#include "skin/DefaultSkin.h"
#include "support/TestUtil.h"
#include "support/TrickleServer.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinLoading.h"
#include "skin/SkinPainting.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinWindow.h"
#include "skin/SkinState.h"

namespace {

// The encoder and server lists reach their files a moment after a change,
// whole, as the settings do: a crash a second or two after a new encoder
// keeps it. A save of the settings first writes the list files that were
// never written, so that a settings file the program wrote says they exist.
TEST(SettingsAutoSave, ListsFollowTheirChangesAndComeBeforeTheFirstSettingsFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SetProgramExecutablePath(dir.filePath(QStringLiteral("velmap5")));
  auto previousPrompts = SetPrompts(std::make_unique<RecordingPrompts>());
  InitSettingsTable();
  SetEncodersFromList(DefaultEncoderLines());
  QStringList servers;
  ResetServerListToDefault(servers);
  UpdatefreedbServersFromLines(servers);
  const bool skinLoadedBefore = SkinLoaded;
  SkinLoaded = true;
  StartSettingsAutoSave();
  // Ticks of the deck's timer while the test waits, at most 10 s.
  const auto ticksUntil = [](const std::function<bool()> &done) {
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < 10000) {
      CheckSettingsForChanges();
      QCoreApplication::processEvents();
      QThread::msleep(20);
    }
    return done();
  };

  Encoders.Items[Encoders.Count++] = EncoderStructure{QStringLiteral("Mine"), QStringLiteral("mine - %outputfile%"),
                                                      QStringLiteral(".mine"), QStringLiteral("16")};
  MarkEncodersChanged();
  EXPECT_TRUE(ticksUntil([] { return testutil::ReadFile(EncoderListFileName()).contains("EncName=Mine;"); }));
  UpdatefreedbServersFromLines({QStringLiteral("mine.example.org http 80 /~cddb/cddb.cgi N0 E0 Mine")});
  EXPECT_TRUE(ticksUntil(
      [] { return testutil::ReadFile(freedbServersFileName()) == "mine.example.org http 80 /~cddb/cddb.cgi N0 E0 Mine\n"; }));
  EXPECT_FALSE(QFile::exists(SettingsFileName()));  // no setting changed

  QFile::remove(EncoderListFileName());
  QFile::remove(freedbServersFileName());
  Options_DeckLeft.Value += 5;
  EXPECT_TRUE(ticksUntil([] { return QFile::exists(SettingsFileName()); }));
  EXPECT_TRUE(testutil::ReadFile(EncoderListFileName()).contains("EncName=Mine;"));
  EXPECT_TRUE(QFile::exists(freedbServersFileName()));

  // The library's first file still on its way (on the library writer's
  // thread): the settings wait for it, so that a kill meanwhile leaves no
  // settings file vouching for a library never written; then they follow.
  int libraryAsked = 0;
  bool libraryOnDisk = false;
  const auto previousLibraryHook = DeckHooks().WriteLibraryFileIfMissing;
  DeckHooks().WriteLibraryFileIfMissing = [&] {
    ++libraryAsked;
    return libraryOnDisk;
  };
  QFile::remove(SettingsFileName());
  Options_DeckLeft.Value += 5;
  EXPECT_TRUE(ticksUntil([&] { return libraryAsked > 0; }));
  EXPECT_FALSE(QFile::exists(SettingsFileName()));
  libraryOnDisk = true;
  EXPECT_TRUE(ticksUntil([] { return QFile::exists(SettingsFileName()); }));
  DeckHooks().WriteLibraryFileIfMissing = previousLibraryHook;

  // A list changed a moment before the program ends without its close (the
  // display went away) is written with the settings, not dropped with the
  // waiting save.
  Encoders.Items[Encoders.Count++] = EncoderStructure{QStringLiteral("Last"), QStringLiteral("last - %outputfile%"),
                                                      QStringLiteral(".last"), QStringLiteral("16")};
  MarkEncodersChanged();
  UpdatefreedbServersFromLines({QStringLiteral("last.example.org http 80 /~cddb/cddb.cgi N0 E0 Last")});
  CheckSettingsForChanges();
  SaveSettingsBeforeExit();
  EXPECT_TRUE(testutil::ReadFile(EncoderListFileName()).contains("EncName=Last;"));
  EXPECT_EQ(testutil::ReadFile(freedbServersFileName()), "last.example.org http 80 /~cddb/cddb.cgi N0 E0 Last\n");

  StopSettingsAutoSave();
  SkinLoaded = skinLoadedBefore;
  InitSettingsTable();
  SetPrompts(std::move(previousPrompts));
  SetProgramExecutablePath(QString());
}

TEST(DeckTexts, TimeTextsByModeAndMediaType) {
  struct Case {
    int64_t elapsed, total;
    int mode;
    bool stream;
    const char *elapsedText, *totalText;
  };
  const Case cases[] = {
      {70, 185, 1, false, "-01:55", "03:05"},
      {70, 185, 0, false, "+01:10", "03:05"},
      {70, 185, 1, true, "+01:10", "03:05"},   // a stream counts up whatever the mode
      {70, 185, 5, false, "+01:10", "03:05"},  // unknown modes count up
      {200, 185, 1, false, "-00:00", "03:05"}, // past the end: never negative
      {6000, 7200, 0, false, "+100:00", "120:00"},
      {-3, 0, 0, false, "+00:00", "00:00"},
  };
  for (const Case &c : cases) {
    QString elapsed, total;
    BuildDeckTimeTexts(c.elapsed, c.total, c.mode, c.stream, "+", "-", elapsed, total);
    EXPECT_EQ(elapsed, c.elapsedText) << c.elapsed << " mode " << c.mode;
    EXPECT_EQ(total, c.totalText);
  }
}

// A web file whose server sends no size: the engine has no length on a
// later play, and the deck shows the length its line got from the first.
TEST(DeckTexts, TotalTimeOfAStreamWithoutLengthIsItsLinesLength) {
  const struct {
    int64_t engine;
    bool stream;
    int64_t entry, shown;
  } cases[] = {
      {0, true, 37, 37},    // no length from the engine: the line's
      {40, true, 37, 40},   // the engine's own length wins
      {0, true, 0, 0},      // a station: neither knows one
      {0, true, -1, 0},     // a line whose length is unknown
      {0, false, 37, 0},    // a local file keeps what the engine says
      {185, false, 37, 185},
  };
  for (const auto &c : cases)
    EXPECT_EQ(DeckTotalSeconds(c.engine, c.stream, c.entry), c.shown)
        << c.engine << (c.stream ? " stream " : " file ") << c.entry;
}

// The number windows hold a few characters (kbps 3, kHz and the playlist's
// count 5 in the built-in skin): a number with more digits (a WAV file's
// 1411 kbps, a 192 kHz rate, a list of 250,000 entries) never shows as the
// shorter number its cut would make ("141", "19200", "25000").
TEST(DeckTexts, NumberTextFitsItsWindowWithoutBecomingAnotherNumber) {
  const struct {
    int64_t value;
    int maxChars;
    const char *text;
  } cases[] = {
      {128, 3, "128"},      {999, 3, "999"},       {0, 3, "0"},          {1411, 3, "1k4"},
      {1000, 3, "1k0"},     {9999, 3, "9k9"},      {32767, 3, "32k"},    {1411, 4, "1411"},
      {1411, 2, "1k"},      {1411, 0, "1411"},     {44100, 5, "44100"},  {192000, 5, "192k"},
      {99999, 5, "99999"},  {100000, 5, "100k"},   {250000, 5, "250k"},  {123456, 5, "123k"},
      {1234567, 5, "1234k"},  {12345678, 5, "12M"},  {250000, 3, "###"},
      {INT64_MAX, 5, "9223P"}, {INT64_MAX, 3, "9E2"}, {1234567, 3, "1M2"}, {1000, 1, "#"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NumberWindowText(c.value, c.maxChars), c.text) << c.value << " in " << c.maxChars;
}

// The time windows hold 6 characters: minutes grow to three digits (a long
// recording, a station heard for hours) and with the sign the text is one
// too many; the digits stay whole, never cut into another time.
TEST(DeckTexts, TimeTextFitsItsWindowWithoutBecomingAnotherTime) {
  const struct {
    const char *text;
    int maxChars;
    const char *shown;
  } cases[] = {
      {"+01:10", 6, "+01:10"}, {"-99:59", 6, "-99:59"}, {"+100:00", 6, "100:00"}, {"-120:00", 6, "120:00"},
      {"120:00", 6, "120:00"}, {"+1000:00", 6, "***:**"}, {"  :  ", 6, "  :  "},  {"+100:00", 0, "+100:00"},
      {"+100:00", 7, "+100:00"}, {"100:00", 3, "***"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TimeWindowText(QString::fromLatin1(c.text), c.maxChars), c.shown) << c.text << " in " << c.maxChars;
}

TEST(DeckTexts, IndicatorsNumbersAndTitleRotation) {
  const std::pair<int, int> channels[] = {{1, 0}, {2, 1}, {0, 3}, {6, 2}, {-1, 2}};
  for (auto [count, state] : channels) EXPECT_EQ(ChannelsToStereoIndicator(count), state) << count;
  EXPECT_EQ(FormatCPUUsageText(1.5), "1.50000");
  EXPECT_EQ(FormatCPUUsageText(std::nan("")), "0.00000");
  EXPECT_EQ(FormatCPUUsageText(INFINITY), "0.00000");
  EXPECT_EQ(FormatCPUUsageText(-INFINITY), "0.00000");
  // Fixed digits whatever the locale says.
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(FormatCPUUsageText(0.25), "0.25000");
  EXPECT_EQ(FormatMinutesSeconds(65), "01:05");
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(RotateTitleLeft("ABC"), "BCA");
  EXPECT_EQ(RotateTitleLeft(RotateTitleLeft("ABC")), "CAB");
  EXPECT_EQ(RotateTitleLeft(""), "");
}

TEST(DeckUpdateCheck, VersionsCompareNumberByNumber) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  const Case cases[] = {{"5.10", "5.9", 1}, {"5.9", "5.10", -1}, {"5.0", "5", 0},
                        {"5.0.1", "5", 1},  {"10.0", "9.99", 1}, {"5.1b", "5.1a", 1}};
  for (const Case &c : cases) EXPECT_EQ(CompareProgramVersions(c.a, c.b), c.sign) << c.a << " " << c.b;
  EXPECT_EQ(ExtractProgramVersion({"<xml>", "  <program_version></PROGRAM_VERSION>",
                                   "<Program_Version>5.2.1</Program_Version>", "<Program_Version>9</Program_Version>"}),
            "5.2.1");
  EXPECT_EQ(ExtractProgramVersion({"<Version>5</Version>"}), "");
}

TEST(DeckMenu, PopupLayoutFollowsThePreferencesTree) {
  const QList<QPair<int, QString>> tree = {
      {0, "About"}, {0, "Options"}, {1, "General"}, {1, "Display"}, {2, "Deep"}, {0, "Plugins"}, {0, "Skins"}};
  const QList<TDeckMenuEntry> menu = BuildDeckPopupMenuLayout(tree);
  QStringList captions;
  for (const TDeckMenuEntry &e : menu) captions << (e.Parent >= 0 ? ">" + e.Caption : e.Caption);
  EXPECT_EQ(captions, (QStringList{"About", "-", "Options", ">General", ">Display", "Plugins", "-", "Equalizer",
                                   "Playlist Editor", "Visuals Screen", "CD Database", "-", "Skins",
                                   "Check for Updates", "-", "Exit"}));
  EXPECT_TRUE(menu[0].ShowsPage);
  EXPECT_FALSE(menu[2].ShowsPage);  // has children
  EXPECT_EQ(menu[3].Parent, 2);
  EXPECT_EQ(menu[7].ControlId, DeckForm_EQButton);
  EXPECT_EQ(menu.last().EntryKind, TDeckMenuEntry::Exit);
}

// An HTTP server on 127.0.0.1 answering a bounded number of requests with one body.
class OneBodyServer {
public:
  explicit OneBodyServer(QByteArray body, int requests = 1) : body_(std::move(body)) {
    fd_ = testutil::ListenOnLoopback(2, port_);
    worker_ = std::thread([this, requests] {
      for (int served = 0; served < requests; ++served) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return;
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char buffer[4096];
        (void)!read(client, buffer, sizeof buffer);
        const QByteArray answer = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body_;
        (void)!write(client, answer.constData(), size_t(answer.size()));
        close(client);
      }
    });
  }
  ~OneBodyServer() {
    worker_.join();
    close(fd_);
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/velmap.xml").arg(port_); }

private:
  QByteArray body_;
  int fd_ = -1;
  int port_ = 0;
  std::thread worker_;
};

// Lets the event loop run until the deck's update check has ended (10 s at most).
void WaitForUpdateCheck(TDeckForm &deck) {
  QElapsedTimer waited;
  waited.start();
  while (deck.UpdateCheckRunning() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();
}

class DeckWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetProgramExecutablePath(dir_.filePath(QStringLiteral("velmap5")));
    QDir().mkpath(dir_.filePath(QStringLiteral("tempunzipped")));
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts_ = recorder.get();
    previousPrompts_ = SetPrompts(std::move(recorder));
    InitSettingsTable();
    InitialiseSkinEngine();
    DeckUnitInit();
    FirstSkinUnload = true;
  }
  void TearDown() override {
    SetPrompts(std::move(previousPrompts_));
    SetProgramExecutablePath(QString());
  }
  QTemporaryDir dir_;
  RecordingPrompts *prompts_ = nullptr;
  std::unique_ptr<UserPrompts> previousPrompts_;
};

TEST_F(DeckWindow, UpdateCheckAnswers) {
  TDeckForm deck;
  struct Case {
    QByteArray body;
    const char *shownStart;
    bool asks;
  };
  const QByteArray newer = "<Program_Version>" + QByteArray::number(ProgramVersion.ProductVersion.section('.', 0, 0).toInt() + 1) +
                           ".0</Program_Version>\n";
  const Case cases[] = {
      {"<x>\n<Program_Version>" + ProgramVersion.ProductVersion.toUtf8() + "</Program_Version>\n", "Velmora Audio Player is up to date.", false},
      {"<x>nothing here</x>\n", "Could not get version info from server.", false},
      {newer, " A new version is availabe on server.", true},
  };
  for (const Case &c : cases) {
    OneBodyServer server(c.body);
    UpdateCheckUrl = server.Url();
    prompts_->shown.clear();
    prompts_->defaultAnswer = PromptResult::No;
    deck.CheckForUpdatesClick();
    WaitForUpdateCheck(deck);
    ASSERT_EQ(prompts_->shown.size(), 1);
    EXPECT_TRUE(prompts_->shown[0].text.startsWith(QString::fromLatin1(c.shownStart)))
        << prompts_->shown[0].text.toStdString();
    EXPECT_EQ(prompts_->shown[0].kind == PromptKind::Question, c.asks);
  }
  // No server at all: one box, naming the address that failed.
  UpdateCheckUrl = QStringLiteral("http://127.0.0.1:1/velmap.xml");
  prompts_->shown.clear();
  deck.CheckForUpdatesClick();
  WaitForUpdateCheck(deck);
  ASSERT_EQ(prompts_->shown.size(), 1);
  EXPECT_TRUE(prompts_->shown[0].text.startsWith("Failed to get file from http://127.0.0.1:1/velmap.xml"))
      << prompts_->shown[0].text.toStdString();
}

// A server that answers slowly never holds up the windows: the event loop
// goes on while the check waits, a second click starts no second check, and
// the close (or a cancel) ends the check at once, with no box.
TEST_F(DeckWindow, UpdateCheckWaitsOffTheMainThread) {
  for (const bool throughClose : {false, true}) {
    testutil::TrickleServer server;
    UpdateCheckUrl = server.Url(QStringLiteral("/velmap.xml"));
    prompts_->shown.clear();
    TDeckForm deck;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    deck.CheckForUpdatesClick();
    EXPECT_LT(clock.elapsed(), 1000) << "the click waited for the server";
    deck.CheckForUpdatesClick();  // refused while the first runs
    while (ticks < 10 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(ticks, 10) << "the event loop stood still";
    EXPECT_TRUE(deck.UpdateCheckRunning());
    clock.restart();
    if (throughClose) {
      bool canClose = false;
      deck.FormCloseQuery(canClose);
    } else {
      deck.CancelUpdateCheck();
    }
    EXPECT_FALSE(deck.UpdateCheckRunning());
    EXPECT_LT(clock.elapsed(), 5000) << "cancelling waited for the transfer";
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts_->shown.isEmpty()) << prompts_->shown.value(0).text.toStdString();
  }
}

// The engine as it stands 70 s into a 185 s file.
void EngineSeventySecondsIntoAFile() {
  ClearAudioApiProcedureVariables();
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtStream;
  MediaLengthSeconds = 185;
  PositionMinutesPart = 1;
  PositionSecondsPart = 10;
  SeekPercent = 37;
}

TEST_F(DeckWindow, TimerTickWritesTheTextsOfTheDeck) {
  TDeckForm deck;
  FirstShowPending = false;  // the skin alone, without the start-up phase
  LoadSkin(QStringLiteral("Default"), SkinForms);
  ASSERT_TRUE(SkinLoaded);
  EngineSeventySecondsIntoAFile();
  BitRateKbps = 192;
  CurrentChannelFormat.SampleRate = 44100;
  CurrentChannelFormat.Channels = 2;
  Options_ShowTimeMode.Value = 1;
  Options_ApplicationTitleScrolling.Value = true;
  deck.setWindowTitle(QStringLiteral("ABC"));
  SkinParameters.DeckForm_CurrectPlayingTimeProsimoMinusString = QStringLiteral("-");
  deck.VELMAP_TimerTimer();
  EXPECT_EQ(GetControlText(DeckForm_SongCurrectPlayingTimeWindow), "-01:55");
  EXPECT_EQ(GetControlText(DeckForm_SongTotalTimeWindow), "03:05");
  EXPECT_EQ(GetControlText(DeckForm_KbpsTextWindow), "192");
  EXPECT_EQ(GetControlText(DeckForm_KHzTextWindow), "44100");
  EXPECT_EQ(DeckElapsedTimeText, "-01:55");
  EXPECT_EQ(GetControlValue(DeckForm_PosBarImage), 37);
  EXPECT_EQ(StereoIndicatorState, 1);
  EXPECT_EQ(deck.windowTitle(), "BCA");
  UnloadSkin(SkinForms);
  ResetEngineStateToDefaults();
}

// A station that fails to connect: the artist window said "Connecting to
// ..." while it connected and shows the entry's own text once the media is
// no longer a stream.
TEST_F(DeckWindow, FailedConnectGivesTheTitleWindowsBackToTheEntry) {
  TDeckForm deck;
  FirstShowPending = false;  // the skin alone, without the start-up phase
  LoadSkin(QStringLiteral("Default"), SkinForms);
  ASSERT_TRUE(SkinLoaded);
  ClearAudioApiProcedureVariables();
  CurrentPlaylistItem = TPlayListBoxItem();
  CurrentPlaylistItem.PlaylistItemFileName = QStringLiteral("http://127.0.0.1:9/stream");
  CurrentPlaylistItem.PlaylistItemArtist = QStringLiteral("Night Station");
  CurrentPlaylistItem.PlaylistItemTitle = QStringLiteral("Live");
  // As the play-entry routine shows the entry before it opens it.
  SetControlHintFromTags(DeckForm_SongArtistWindow, CurrentPlaylistItem,
                         SkinParameters.DeckForm_SongArtistWindowFormattingString, 1);
  SetControlHintFromTags(DeckForm_SongTitleWindow, CurrentPlaylistItem,
                         SkinParameters.DeckForm_SongTitleWindowFormattingString, 1);
  const QString entryArtist = GetControlHint(DeckForm_SongArtistWindow);
  const QString entryTitle = GetControlHint(DeckForm_SongTitleWindow);
  ASSERT_FALSE(entryArtist.isEmpty());

  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtShoutcastStream;
  SetShoutcastStatusText(QStringLiteral("Connecting to http://127.0.0.1:9/stream"));
  deck.VELMAP_TimerTimer();
  EXPECT_EQ(GetControlHint(DeckForm_SongArtistWindow), "Connecting to http://127.0.0.1:9/stream");

  // The connect failed: the engine cleared its texts and the type.
  SetShoutcastStatusText(QString());
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
  deck.VELMAP_TimerTimer();
  EXPECT_EQ(GetControlHint(DeckForm_SongArtistWindow), entryArtist);
  EXPECT_EQ(GetControlHint(DeckForm_SongTitleWindow), entryTitle);
  UnloadSkin(SkinForms);
  ResetEngineStateToDefaults();
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
  int Take() {
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
    return std::exchange(count_, 0);
  }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

private:
  int count_ = 0;
};

// A deck shown with the built-in skin and an engine 70 s into a 185 s file,
// the texts standing still (no animation, no idle lights).
class ShownDeck : public DeckWindow {
protected:
  void SetUp() override {
    DeckWindow::SetUp();
    deck_ = std::make_unique<TDeckForm>();
    FirstShowPending = false;  // the skin alone, without the start-up phase
    LoadSkin(QStringLiteral("Default"), SkinForms);
    ASSERT_TRUE(SkinLoaded);
    EngineSeventySecondsIntoAFile();
    PlayState = 0;
    MediaIndicatorIdle = false;
    Options_SongArtistWindowTextEffect.Value = TextAnimStatic;
    Options_SongTitleWindowTextEffect.Value = TextAnimStatic;
    Options_ApplicationTitleScrolling.Value = false;
    Options_ShowTimeMode.Value = 0;
    SkinParameters.DeckForm_CurrectPlayingTimeProsimoPlusString.clear();
    deck_->show();
    paints_ = std::make_unique<PaintCounter>(*deck_);
  }
  void TearDown() override {
    paints_.reset();
    deck_.reset();
    UnloadSkin(SkinForms);
    ResetEngineStateToDefaults();
    DeckWindow::TearDown();
  }
  std::unique_ptr<TDeckForm> deck_;
  std::unique_ptr<PaintCounter> paints_;
};

TEST_F(ShownDeck, TicksRepaintOnlyWhenWhatTheDeckShowsChanged) {
  deck_->VELMAP_TimerTimer();
  EXPECT_GT(paints_->Take(), 0);
  // The same engine state again: nothing on the deck changed.
  deck_->VELMAP_TimerTimer();
  deck_->VELMAP_TimerTimer();
  EXPECT_EQ(paints_->Take(), 0);
  // One second on: the time text changes and the deck is drawn again.
  PositionSecondsPart = 11;
  deck_->VELMAP_TimerTimer();
  EXPECT_EQ(GetControlText(DeckForm_SongCurrectPlayingTimeWindow), "01:11");
  EXPECT_GT(paints_->Take(), 0);
  // A change from elsewhere (a press state) is drawn by the next tick too.
  SetControlMouseState(DeckForm_PlayPauseStateImage, 1);
  deck_->VELMAP_TimerTimer();
  EXPECT_GT(paints_->Take(), 0);
}

namespace {
// An engine that seeks at once: the position is where the last seek put it.
int64_t FakeEngineSeconds = 70;
void FakeSeek() { FakeEngineSeconds = SeekPercent * MediaLengthSeconds.load() / 100; }
void FakeUpdatePosition() {
  SecondsToMinutesSeconds(FakeEngineSeconds, PositionMinutesPart, PositionSecondsPart);
  SeekPercent = int32_t(FakeEngineSeconds * 100 / MediaLengthSeconds.load());
}
}  // namespace

TEST_F(ShownDeck, ASeekShowsTheNewPositionAtOnce) {
  FakeEngineSeconds = 70;
  VELMAP_AUDIOVIDEO_API_Seek = FakeSeek;
  VELMAP_AUDIOVIDEO_API_UpdatePosition = FakeUpdatePosition;
  deck_->VELMAP_TimerTimer();
  EXPECT_EQ(GetControlText(DeckForm_SongCurrectPlayingTimeWindow), "01:10");
  paints_->Take();
  // The user lets go of the position slider at 80%: no display tick follows.
  PositionSliderDragging = true;
  SetControlValue(DeckForm_PosBarImage, 80);
  SeekToPositionSlider(DeckForm_PosBarImage);
  EXPECT_FALSE(PositionSliderDragging);
  EXPECT_EQ(FakeEngineSeconds, 148);
  EXPECT_EQ(GetControlText(DeckForm_SongCurrectPlayingTimeWindow), "02:28");
  EXPECT_EQ(GetControlValue(DeckForm_PosBarImage), 80);
  EXPECT_GT(paints_->Take(), 0);
}

TEST_F(DeckWindow, TrayIconIsMadeOnceAndOnlyWhenWanted) {
  TDeckForm deck;
  // Not at creation: the first paint does not wait for it.
  EXPECT_EQ(deck.TrayIcon1, nullptr);
  // A skin load before it exists leaves it for later.
  QString skinName;
  deck.LoadVELMAPSkin(QStringLiteral("Default"), skinName);
  EXPECT_EQ(deck.TrayIcon1, nullptr);
  deck.EnsureTrayIcon();
  QSystemTrayIcon *icon = deck.TrayIcon1;
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(deck.TrayControlsPopupMenu, nullptr);
  EXPECT_EQ(icon->contextMenu(), deck.TrayControlsPopupMenu);
  EXPECT_FALSE(icon->icon().isNull());  // the loaded skin's picture
  deck.EnsureTrayIcon();
  EXPECT_EQ(deck.TrayIcon1, icon);
  UnloadSkin(SkinForms);
}

TEST_F(DeckWindow, TimersSwitchTogether) {
  TDeckForm deck;
  std::vector<std::pair<const char *, bool>> calls;
  DeckHooks().EnableEqualizerTimer = [&calls](bool on) { calls.push_back({"equalizer", on}); };
  DeckHooks().EnablePlaylistTimer = [&calls](bool on) { calls.push_back({"playlist", on}); };
  EnableFormTimers();
  EXPECT_TRUE(deck.VELMAP_Timer->isActive());
  EXPECT_EQ(deck.VELMAP_Timer->interval(), 400);
  DisableFormTimers();
  EXPECT_FALSE(deck.VELMAP_Timer->isActive());
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_TRUE(calls[0].second && calls[1].second);
  EXPECT_FALSE(calls[2].second || calls[3].second);
  DeckHooks() = TDeckHooks();
}

TEST_F(DeckWindow, InternetStreamTextsGoToTheTitleWindowsAndThePlaylist) {
  TDeckForm deck;
  FirstShowPending = false;
  LoadSkin(QStringLiteral("Default"), SkinForms);
  ASSERT_TRUE(SkinLoaded);
  ClearAudioApiProcedureVariables();
  TPlayListBox &box = PlayListBox;
  RemoveAllPlaylistEntries(box);
  AddPlaylistEntry(box, NewPlayListBoxItem(QStringLiteral("http://127.0.0.1:1/radio")));
  SetCurrentPlaylistIndex(0);
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtShoutcastStream;
  MediaLengthSeconds = 0;
  PositionMinutesPart = 2;
  PositionSecondsPart = 3;
  Options_ShowTimeMode.Value = 1;  // a stream still counts up
  {
    std::lock_guard<std::mutex> lock(ShoutcastMutex);
    ShoutcastStationName.Name = QStringLiteral("Loopback FM");
    ShoutcastMETA.StreamTitle = QStringLiteral("Band - Song");
  }
  ShoutcastStationNameKnown = true;
  struct Case {
    uint8_t sourceKind;
    int streamTitleWindow;
  };
  for (const Case c : {Case{0, DeckForm_SongTitleWindow}, Case{2, DeckForm_SongArtistWindow}}) {
    SkinSourceKind = c.sourceKind;
    deck.VELMAP_TimerTimer();
    EXPECT_EQ(GetControlHint(c.streamTitleWindow), "Band - Song") << int(c.sourceKind);
  }
  EXPECT_EQ(box.Item(0).PlaylistItemArtist, "Loopback FM");
  EXPECT_FALSE(ShoutcastStationNameKnown);
  EXPECT_EQ(GetControlText(DeckForm_SongCurrectPlayingTimeWindow).trimmed(), "02:03");
  RemoveAllPlaylistEntries(box);
  UnloadSkin(SkinForms);
  ResetEngineStateToDefaults();
}

TEST_F(DeckWindow, PopupMenuAndMinimiseWithoutTray) {
  TDeckForm deck;
  DeckHooks().PreferencesPageTree = [] {
    return QList<QPair<int, QString>>{{0, "&About"}, {0, "Options"}, {1, "General"}, {0, "Skins"}};
  };
  QStringList pagesShown;
  DeckHooks().ShowPreferencesPage = [&pagesShown](const QString &page) { pagesShown << page; };
  deck.CreatePopUpMenus();
  const QList<QAction *> actions = deck.PopupMenu1->actions();
  ASSERT_GE(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), "&About");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_TRUE(actions[2]->menu() != nullptr);  // "Options" holds its pages
  EXPECT_EQ(actions.last()->text(), "Exit");
  actions[0]->trigger();
  EXPECT_EQ(pagesShown.last(), "About");
  DeckHooks() = TDeckHooks();

  // With no tray to go to, minimising to the tray only minimises: the
  // window must stay reachable.
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray is available here";
  Options_MinimizeToTrayState.Value = true;
  deck.show();
  deck.HideAllWindowsToTray();
  EXPECT_FALSE(deck.TrayIcon1 && deck.TrayIcon1->isVisible());
  EXPECT_TRUE(deck.isMinimized());
  deck.RestoreAllWindowsFromTray();
  EXPECT_FALSE(deck.isMinimized());
  EXPECT_TRUE(deck.isVisible());
}

TEST_F(DeckWindow, SkinThatFailsGivesWayToTheBuiltInOne) {
  TDeckForm deck;
  FirstShowPending = false;
  QString skinName;
  deck.LoadVELMAPSkin(dir_.filePath(QStringLiteral("skins/missing")), skinName);
  EXPECT_TRUE(IsDefaultSkinName(skinName)) << skinName.toStdString();
  EXPECT_TRUE(SkinLoaded);
  EXPECT_EQ(prompts_->shown.size(), 1);  // why the chosen skin did not load
  EXPECT_EQ(BlankTimeText, "  :  ");
  UnloadSkin(SkinForms);
}

// Every way into the preferences opens them at its page: the pop-up menu's
// items (the menu also holds the window items), the main-menu buttons of the
// deck, equalizer and visuals windows, and the recording window's Settings.
TEST_F(DeckWindow, MenusAndButtonsOpenThePreferencesAtTheirPages) {
  TDeckForm deck;
  CreatePreferencesWindow();
  ASSERT_NE(PreferencesDialogForm, nullptr);
  deck.CreatePopUpMenus();
  QMap<QString, QAction *> items;
  for (QAction *action : deck.PopupMenu1->actions()) {
    items[action->text()] = action;
    if (action->menu())
      for (QAction *sub : action->menu()->actions()) items[action->text() + ">" + sub->text()] = sub;
  }
  for (const char *window : {"Equalizer", "Playlist Editor", "Visuals Screen", "CD Database"})
    EXPECT_TRUE(items.contains(QString::fromLatin1(window))) << window;
  EXPECT_FALSE(PreferencesDialogForm->isVisible());
  EXPECT_EQ(PreferencesDialogForm->CurrentPage(), 0);
  struct Case {
    const char *item;
    int page;
  };
  for (const Case c : {Case{"Help", 15}, Case{"Options>Audio Options", 10}, Case{"Plugins>DSP Plugins", 7},
                       Case{"Skins", 4}, Case{"About", 0}}) {
    ASSERT_TRUE(items.contains(QString::fromLatin1(c.item))) << c.item;
    PreferencesDialogForm->hide();
    items[QString::fromLatin1(c.item)]->trigger();
    EXPECT_TRUE(PreferencesDialogForm->isVisible()) << c.item;
    EXPECT_EQ(PreferencesDialogForm->CurrentPage(), c.page) << c.item;
  }
  const std::pair<std::function<void()>, int> buttons[] = {{DeckForm_MainMenuButtonClick, 0},
                                                           {EqualizerForm_EQMainMenuButtonClick, 7},
                                                           {VisualsScreenForm_VisExMainMenuButtonClick, 6},
                                                           {[] { ShowRecordingSettingsPage()(); }, 11}};
  for (const auto &[press, page] : buttons) {
    PreferencesDialogForm->hide();
    press();
    EXPECT_TRUE(PreferencesDialogForm->isVisible()) << page;
    EXPECT_EQ(PreferencesDialogForm->CurrentPage(), page);
  }
  delete PreferencesDialogForm;
  PreferencesDialogForm = nullptr;
  DeckHooks() = TDeckHooks();
  CommandHooks() = TCommandHooks();
  ShowRecordingSettingsPage() = nullptr;
}

// The Skins page's Load Skin through the deck: a folder skin is loaded and
// stored; a skin that fails its checks says why and leaves the loaded one.
TEST_F(DeckWindow, SkinsPageLoadsTheChosenSkinAndABrokenOneLeavesTheLoadedOne) {
  TDeckForm deck;
  FirstShowPending = false;
  CreatePreferencesWindow();
  QByteArray builtIn;
  ASSERT_TRUE(ReadBuiltInSkinFile(QStringLiteral("velmapskin"), builtIn));
  testutil::WriteFile(dir_.filePath(QStringLiteral("skins/Mine/velmapskin.ini")), builtIn);
  QString broken = QString::fromUtf8(builtIn);
  broken.replace(QRegularExpression(QStringLiteral("(?im)^DeckForm_StopButton=.*$")),
                 QStringLiteral("DeckForm_StopButton=9,True,False,4,0,0,40,40"));  // its own parent: a loop
  testutil::WriteFile(dir_.filePath(QStringLiteral("skins/Broken/velmapskin.ini")), broken.toUtf8());
  QString name;
  deck.LoadVELMAPSkin(QStringLiteral("Default"), name);
  ASSERT_TRUE(SkinLoaded);

  PreferencesDialogForm->ShowAtPage(4);
  auto *list = PreferencesDialogForm->findChild<QListWidget *>(QStringLiteral("ListBox2"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 0);
  auto *load = PreferencesDialogForm->findChild<QPushButton *>(QStringLiteral("Button3"));
  list->setCurrentRow(2);
  load->click();
  EXPECT_EQ(Options_SkinToBeLoaded.Value, QStringLiteral("skins/Mine/velmapskin.ini"));
  EXPECT_TRUE(SkinLoaded);
  EXPECT_TRUE(prompts_->shown.isEmpty());

  list->setCurrentRow(1);
  load->click();
  ASSERT_EQ(prompts_->shown.size(), 1);
  EXPECT_TRUE(prompts_->shown[0].text.contains(QStringLiteral("loop"))) << prompts_->shown[0].text.toStdString();
  EXPECT_EQ(Options_SkinToBeLoaded.Value, QStringLiteral("skins/Mine/velmapskin.ini"));
  EXPECT_TRUE(SkinLoaded);

  UnloadSkin(SkinForms);
  delete PreferencesDialogForm;
  PreferencesDialogForm = nullptr;
  DeckHooks() = TDeckHooks();
  CommandHooks() = TCommandHooks();
  ShowRecordingSettingsPage() = nullptr;
}

}  // namespace

#include "deck/DeckWindow.h"

#include <algorithm>

#include "cd/FreedbClient.h"
#include "cd/FreedbServers.h"
#include "core/CommonRoutines.h"
#include "core/OwnFiles.h"
#include "core/ProgramPaths.h"
#include "core/ProgramVersionInfo.h"
#include "core/ReaderThread.h"
#include "engine/VideoPlayback.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "core/WorkerWait.h"
#include "dialogs/PreferencesDialog.h"
#include "dialogs/PreferencesPages.h"
#include "dialogs/RecordingDialog.h"
#include "engine/BassPlayback.h"
#include "engine/BassRecording.h"
#include "engine/EncoderList.h"
#include "engine/EngineApi.h"
#include "deck/Hotkeys.h"
#include "playlist/OpenURLDialog.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistAutoSave.h"
#include "deck/PlayPlaylistEntry.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistEditor.h"
#include "playlist/PlaylistLengthCount.h"
#include "deck/PlayerCommands.h"
#include "deck/SettingsAutoSave.h"
#include "core/TestEventLog.h"
#include "remote/UniqueInstance.h"
#include "remote/ExternalControlForm.h"
#include "remote/StatusBlock.h"
#include "plugins/GeneralPluginHost.h"
#include "plugins/InputPluginHost.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinLoading.h"
#include "skin/SkinPainting.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinState.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <utility>
#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

TDeckForm *DeckForm = nullptr;

// The encoder and server lists were read: only then may the close write them
// (a close during a start-up message would write empty lists over the user's).
bool ProgramListsRead = false;
bool WideHotkeysActive = false;
bool ResetSettingsOnExit = false;
QString ApplicationTitleText;
QString NoArtworkPictureFile;
QString DeckElapsedTimeText;
QString DeckTotalTimeText;
QString DeckKbpsText;
QString DeckSampleRateText;
QString DeckCPUUsageText = QStringLiteral("0.00000");
QString UpdateCheckUrl = QStringLiteral("https://velmora.org/velmap.xml");
QString UpdateDownloadPageUrl = QStringLiteral("https://velmora.org/download.html");

TDeckHooks &DeckHooks() {
  static TDeckHooks hooks;
  return hooks;
}

namespace {
// The close query processes pending messages once; a second close request
// arriving then must not run the shut-down steps a second time.
bool CloseQueryRunning = false;
// A close asked for while a file was converted: the conversion was told to
// stop, and the close comes again once it has returned.
bool CloseAfterConversion = false;
// A close asked for while an Internet stream connects: the connect is
// cancelled and the close comes again, once, when the open has returned; it
// is never dropped.
bool CloseAfterConnect = false;
// A close asked for while an adding waited for a playlist's download: the
// download was cancelled and the close comes again once the adding returned.
bool CloseAfterPlaylistDownload = false;
// A close asked for while a freedb request waited in its loop: the request
// was cancelled and the close comes again once its caller has returned.
bool CloseAfterFreedbRequest = false;
bool CloseAfterReaderWait = false;
bool CloseAfterWorkerWait = false;
constexpr int CloseRetryMs = 50;

void CloseWhenConversionEnds(QWidget *deck) {
  QTimer::singleShot(CloseRetryMs, deck, [deck] {
    if (ConversionRunning() || EngineConnectInProgress()) CloseWhenConversionEnds(deck);
    else deck->close();
  });
}

// A close asked for while a stream connected: the connect was cancelled, and
// the close comes again once the open has returned.
void CloseWhenConnectEnds(QWidget *deck) {
  QTimer::singleShot(CloseRetryMs, deck, [deck] {
    if (EngineConnectInProgress()) CloseWhenConnectEnds(deck);
    else deck->close();
  });
}

// A close asked for while a wait ran in a local event loop (a playlist's
// download or reading, a freedb request): the wait was cancelled, but what
// called it goes on and could start the next one, which ends too, until the
// caller has returned; then the close comes again, and saves what it left.
void CloseWhenWaitEnds(QWidget *deck, bool (*Running)(), void (*Cancel)(), bool *Pending) {
  QTimer::singleShot(CloseRetryMs, deck, [deck, Running, Cancel, Pending] {
    if (Running()) {
      Cancel();
      // An archive's wait may run inside it (a line's member extracted): it ends too.
      CancelWorkerWait();
      CloseWhenWaitEnds(deck, Running, Cancel, Pending);
      return;
    }
    *Pending = false;
    deck->close();
  });
}

// A wait running further down the stack in a local event loop ends now, and
// the close follows once its caller has returned. False when none runs.
bool CloseAfterWait(QWidget *deck, bool (*Running)(), void (*Cancel)(), bool *Pending) {
  if (!Running()) return false;
  Cancel();
  CancelWorkerWait();  // one inside it, as above
  if (!*Pending) CloseWhenWaitEnds(deck, Running, Cancel, Pending);
  *Pending = true;
  return true;
}

// The second start-up phase runs in two parts: the first in the deck's first
// show, before its window is mapped (settings and skin: what the first
// picture needs), the rest once the deck has been painted.
enum class TSecondPhaseStage { NotStarted, BeforeMap, AwaitingPaint, Finishing, Done };
TSecondPhaseStage SecondPhaseStage = TSecondPhaseStage::NotStarted;
bool SecondPhaseFinishQueued = false;
// Set when the stored skin is an archive: its unpacking needed the engine.
bool EngineStartedBeforeSkin = false;
// No settings file at start-up: the program's first start, before which no
// list file of ours can have been written.
bool FirstStart = false;
// How long the rest of the start-up waits for the deck's first paint.
constexpr int SecondPhasePaintWaitMs = 500;

// The x87 control word the player's arithmetic was written for: all
// floating-point exceptions masked, 64-bit mantissa, rounding to nearest.
void SetPlayerFloatingPointControlWord() {
#if defined(__i386__) || defined(__x86_64__)
  fpu_control_t word = 0x133F;
  _FPU_SETCW(word);
#endif
}

template <typename Hook, typename... Args>
void CallHook(const Hook &hook, Args &&...args) {
  if (hook) hook(std::forward<Args>(args)...);
}
}  // namespace

// What the status block publishes: the deck's texts, the playing entry, the
// playlist colours.
TApiBlockValues CollectApiBlockValues() {
  TApiBlockValues values;
  values.Texts[0] = ProgramExecutablePath();
  values.Texts[1] = ProgramVersion.ProductVersion;
  values.Texts[2] = DeckElapsedTimeText;
  values.Texts[3] = DeckTotalTimeText;
  values.Texts[4] = CurrentPlaylistItem.PlaylistItemTitle;
  values.Texts[5] = CurrentPlaylistItem.PlaylistItemArtist;
  values.Texts[6] = CurrentPlaylistItem.PlaylistItemAlbum;
  values.Texts[7] = QString::number(qint64(Options_PlayListBoxCurrentSongIndex.Value) + 1);
  values.Texts[8] = CurrentPlaylistItem.PlaylistItemFileName;
  values.Texts[9] = GetControlText(DeckForm_PlayerStatusWindow);
  values.Texts[10] = QString::number(CurrentChannelFormat.Channels);
  values.Texts[11] = DeckKbpsText;
  values.Texts[12] = DeckSampleRateText;
  values.NormalBG = PlaylistTextSettings.NormalBG;
  values.Current = PlaylistTextSettings.Current;
  values.Normal = PlaylistTextSettings.Normal;
  return values;
}

void DeckUnitInit() {
  FirstShowPending = true;
  SecondPhaseStage = TSecondPhaseStage::NotStarted;
  SecondPhaseFinishQueued = false;
  WideHotkeysActive = false;
  CloseQueryRunning = false;
  CloseAfterConversion = false;
  CloseAfterPlaylistDownload = false;
}

void SetApplicationTitle(const QString &title) {
  if (DeckForm) DeckForm->setWindowTitle(title);
}

QString RotateTitleLeft(const QString &title) {
  if (title.size() < 2) return title;
  return title.mid(1) + title.at(0);
}

// ---- Display logic ---------------------------------------------------------------

uint8_t ChannelsToStereoIndicator(int32_t Channels) {
  switch (Channels) {
    case 1: return 0;
    case 2: return 1;
    case 0: return 3;
    default: return 2;
  }
}

QString FormatMinutesSeconds(int64_t Seconds) {
  int32_t minutes = 0, seconds = 0;
  SecondsToMinutesSeconds(Seconds, minutes, seconds);
  // Digits only, never the locale's: "%.2d:%.2d".
  return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
}

int64_t DeckTotalSeconds(int64_t EngineSeconds, bool InternetStream, int64_t EntrySeconds) {
  if (EngineSeconds > 0 || !InternetStream) return EngineSeconds;
  return std::max<int64_t>(EntrySeconds, 0);
}

void BuildDeckTimeTexts(int64_t ElapsedSeconds, int64_t TotalSeconds, int Mode, bool InternetStream,
                        const QString &PlusPrefix, const QString &MinusPrefix, QString &ElapsedText,
                        QString &TotalText) {
  // Modes other than 1 (only an edited settings file gives them) show the
  // elapsed time; an Internet stream has no end to count down to.
  if (InternetStream || Mode != 1)
    ElapsedText = PlusPrefix + FormatMinutesSeconds(ElapsedSeconds);
  else
    ElapsedText = MinusPrefix + FormatMinutesSeconds(TotalSeconds - ElapsedSeconds);
  TotalText = FormatMinutesSeconds(TotalSeconds);
}

void UpdateTimeDisplay(uint8_t Mode) {
  int64_t elapsed = 0;
  if (PositionSliderDragging)
    elapsed = int64_t(GetSliderValueFromThumb(DeckForm_PosBarImage)) * MediaLengthSeconds.load() / 100;
  else
    MinutesSecondsToSeconds(PositionMinutesPart, PositionSecondsPart, elapsed);
  const bool internetStream = CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtShoutcastStream;
  BuildDeckTimeTexts(elapsed,
                     DeckTotalSeconds(MediaLengthSeconds.load(), internetStream,
                                      CurrentPlaylistItem.PlaylistItemPlaybackLength),
                     Mode, internetStream,
                     SkinParameters.DeckForm_CurrectPlayingTimeProsimoPlusString,
                     SkinParameters.DeckForm_CurrectPlayingTimeProsimoMinusString, DeckElapsedTimeText,
                     DeckTotalTimeText);
  SetControlHint(DeckForm_SongCurrectPlayingTimeWindow, DeckElapsedTimeText);
  SetControlHint(DeckForm_SongTotalTimeWindow, DeckTotalTimeText);
  CopyControlHintToText(DeckForm_SongCurrectPlayingTimeWindow);
  CopyControlHintToText(DeckForm_SongTotalTimeWindow);
}

QString FormatCPUUsageText(double Usage) {
  if (!std::isfinite(Usage)) return QStringLiteral("0.00000");
  // 'f' formatting of QString::number never uses the locale.
  return QString::number(Usage, 'f', 5);
}

// ---- Pop-up menu ------------------------------------------------------------------

QList<TDeckMenuEntry> BuildDeckPopupMenuLayout(const QList<QPair<int, QString>> &Tree) {
  QList<TDeckMenuEntry> menu;
  auto addTop = [&menu](TDeckMenuEntry::Kind kind, const QString &caption) {
    TDeckMenuEntry entry;
    entry.EntryKind = kind;
    entry.Caption = caption;
    menu.append(entry);
  };
  int top = -1;  // index into menu of the current top-level item
  const int count = int(Tree.size());
  for (int n = 0; n < count; ++n) {
    const int level = Tree[n].first;
    if (level == 0) {
      TDeckMenuEntry entry;
      entry.Caption = Tree[n].second;
      // A page without children opens itself; one with children only holds them.
      entry.ShowsPage = (n == count - 1) || Tree[n + 1].first == 0;
      menu.append(entry);
      top = int(menu.size()) - 1;
    } else if (level == 1 && top >= 0) {
      TDeckMenuEntry entry;
      entry.Caption = Tree[n].second;
      entry.Parent = top;
      entry.ShowsPage = true;
      menu.append(entry);
    }
    if (n == 0) addTop(TDeckMenuEntry::Separator, QStringLiteral("-"));
    if (n == count - 2) {
      addTop(TDeckMenuEntry::Separator, QStringLiteral("-"));
      const QPair<const char *, int> windows[] = {{"Equalizer", DeckForm_EQButton},
                                                  {"Playlist Editor", DeckForm_PLButton},
                                                  {"Visuals Screen", DeckForm_VisExButton},
                                                  {"CD Database", DeckForm_DBButton}};
      for (const auto &window : windows) {
        TDeckMenuEntry entry;
        entry.EntryKind = TDeckMenuEntry::WindowItem;
        entry.Caption = QString::fromLatin1(window.first);
        entry.ControlId = window.second;
        menu.append(entry);
      }
      addTop(TDeckMenuEntry::Separator, QStringLiteral("-"));
    }
  }
  addTop(TDeckMenuEntry::CheckForUpdates, QStringLiteral("Check for Updates"));
  addTop(TDeckMenuEntry::Separator, QStringLiteral("-"));
  addTop(TDeckMenuEntry::Exit, QStringLiteral("Exit"));
  return menu;
}

// ---- Update check ------------------------------------------------------------------

QString ExtractProgramVersion(const QStringList &Lines) {
  const QString open = QStringLiteral("<Program_Version>");
  const QString close = QStringLiteral("</Program_Version>");
  for (const QString &line : Lines) {
    const qsizetype start = line.indexOf(open, 0, Qt::CaseInsensitive);
    if (start < 0) continue;
    QString version = line.mid(start + open.size());
    const qsizetype end = version.indexOf(close, 0, Qt::CaseInsensitive);
    if (end >= 0) version.remove(end, close.size());
    version = version.trimmed();
    if (!version.isEmpty()) return version;
  }
  return QString();
}

int CompareProgramVersions(const QString &A, const QString &B) {
  const QStringList a = A.trimmed().split(QLatin1Char('.'));
  const QStringList b = B.trimmed().split(QLatin1Char('.'));
  for (qsizetype k = 0; k < std::max(a.size(), b.size()); ++k) {
    const QString pa = k < a.size() ? a[k].trimmed() : QStringLiteral("0");
    const QString pb = k < b.size() ? b[k].trimmed() : QStringLiteral("0");
    bool okA = false, okB = false;
    const qlonglong na = pa.toLongLong(&okA);
    const qlonglong nb = pb.toLongLong(&okB);
    if (okA && okB) {
      if (na != nb) return na < nb ? -1 : 1;
    } else {
      const int text = QString::compare(pa, pb);
      if (text != 0) return text < 0 ? -1 : 1;
    }
  }
  return 0;
}

// ---- Window timers ------------------------------------------------------------------

namespace {
void SwitchFormTimers(bool on) {
  if (DeckForm && DeckForm->VELMAP_Timer) {
    if (on)
      DeckForm->VELMAP_Timer->start();
    else
      DeckForm->VELMAP_Timer->stop();
  }
  TDeckHooks &hooks = DeckHooks();
  CallHook(hooks.EnableEqualizerTimer, on);
  CallHook(hooks.EnablePlaylistTimer, on);
  CallHook(hooks.EnableVisualsTimer, on);
  CallHook(hooks.EnableLibraryTimer, on);
}
}  // namespace

void EnableFormTimers() { SwitchFormTimers(true); }
void DisableFormTimers() { SwitchFormTimers(false); }

void WakeRestingTimers() {
  CallHook(DeckHooks().WakeAnalyserTimer);
  CallHook(DeckHooks().WakeVisualsTimer);
}

// ---- TDeckForm ------------------------------------------------------------------------

TDeckForm::TDeckForm() : TSkinUnitTemplateForm(nullptr) {
  resize(275, 116);
  setWindowTitle(ApplicationTitleText);
  setAcceptDrops(true);
  if (!DeckForm) DeckForm = this;
  SkinForms.Deck = this;
  ConnectPlaylist();
  VELMAP_Timer = new QTimer(this);
  VELMAP_Timer->setInterval(400);
  connect(VELMAP_Timer, &QTimer::timeout, this, &TDeckForm::VELMAP_TimerTimer);
  PopupMenu1 = new QMenu(this);
  // The tray icon (a D-Bus conversation) is made after the first paint.
  TestEventLog("deck-created");
  // The single-instance component: the copy that holds the lock (or took
  // over from one that does not answer) listens for later starts.
  if (UniqueInstanceShouldListen()) {
    UniqueInstance1 = new TUniqueInstance(this);
    connect(UniqueInstance1, &TUniqueInstance::OtherInstance, this, &TDeckForm::UniqueInstance1OtherInstance);
    UniqueInstance1->Listen(UniqueInstanceSocketPath());
  }
  FormCreate();
}

TDeckForm::~TDeckForm() {
  if (MainWindowHandle == this) MainWindowHandle = nullptr;
  if (SkinForms.Deck == this) SkinForms.Deck = nullptr;
  if (DeckForm == this) DeckForm = nullptr;
}

// Made the first time the windows go to the tray, never at the start: the
// toolkit's tray asks the session bus for the tray's watcher and waits for
// the answer, which a bus that does not answer holds for 25 s.
void TDeckForm::EnsureTrayIcon() {
  if (TrayIcon1) return;
  TrayControlsPopupMenu = new QMenu(this);
  TrayControlsPopupMenu->addAction(QStringLiteral("Show Velmora Audio Player"), this, &TDeckForm::TrayIcon1DblClick);
  TrayControlsPopupMenu->addSeparator();
  const QPair<const char *, int> transport[] = {{"Previous File", DeckForm_BackwardButton},
                                                {"Play Current File", DeckForm_PlayButton},
                                                {"Pause", DeckForm_PauseButton},
                                                {"Stop", DeckForm_StopButton},
                                                {"Next File", DeckForm_ForwardButton}};
  for (const auto &item : transport) {
    const int id = item.second;
    TrayControlsPopupMenu->addAction(QString::fromLatin1(item.first), this, [id] { CallSkinControlHandler(id); });
  }
  TrayControlsPopupMenu->addSeparator();
  TrayControlsPopupMenu->addAction(QStringLiteral("Exit"), this, &QWidget::close);
  TrayIcon1 = new QSystemTrayIcon(this);
  TrayIcon1->setIcon(QIcon(QPixmap::fromImage(SkinBitmaps[SkinBmp_Deck_BackgroundImageActive])));
  TrayIcon1->setContextMenu(TrayControlsPopupMenu);
  connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) TrayIcon1DblClick();
  });
}

// The deck reaches the playlist window through its hooks, and lets the
// playlist's adding load a skin.
void TDeckForm::ConnectPlaylist() {
  PlayListBox.OnItemReplaced = FollowPlayingEntryRecord;
  PlayEntryHooks().ShowPlaylistScrollBar = [] { CallHook(PlaylistAddingHooks().PlaylistChanged); };
  DeckHooks().EnablePlaylistTimer = EnablePlaylistEditorTimer;
  DeckHooks().DropFiles = DragFunc_PlaylistBox;
  // A dropped skin that is refused leaves the skin that shows.
  PlaylistAddingHooks().LoadSkin = [](const QString &SkinPath) {
    return DeckForm ? DeckForm->LoadChosenSkin(SkinPath) : QString();
  };
}

void TDeckForm::FormCreate() {
  // The base form's creation (its magnet) ran in its constructor.
  SetPlayerFloatingPointControlWord();
  MainWindowHandle = this;
  NoArtworkPictureFile = ProgramFolderPath() + QStringLiteral("/cdartwork/noartworkselected.bmp");
  PressedSkinControl = Form_NullControl;
  HookDeckWindowProc(this);
}

void TDeckForm::ShowFirstTime() {
  StartSecondPhase();
  // A close inside the second phase (a message box of the skin load) let the
  // deck go: it stays hidden while the program ends.
  if (SecondPhaseStage == TSecondPhaseStage::Done) return;
  // The skin load has shown it; without any skin it is shown here.
  show();
}

void TDeckForm::FormShow() {
  TSkinUnitTemplateForm::FormShow();
  StartSecondPhase();
}

void TDeckForm::StartSecondPhase() {
  // The skin load inside the second phase shows the deck (again).
  if (!FirstShowPending || SecondPhaseStage != TSecondPhaseStage::NotStarted) return;
  SecondPhaseStage = TSecondPhaseStage::BeforeMap;
  HoldStartUpMessages();
  // Second start-up phase, once. What the deck's first picture needs runs
  // here, before the window is mapped; the rest waits for its first paint.
  std::srand(unsigned(QDateTime::currentMSecsSinceEpoch()));  // shuffle play draws from it
  ProgramFolder = ProgramFolderPath();
  // No settings file yet: a first start, whose windows are placed from
  // their real sizes by the skin load.
  FirstStartWindowLayoutPending = !QFileInfo::exists(SettingsFileName());
  FirstStart = FirstStartWindowLayoutPending;
  // The settings file as this copy read it: a later save never replaces
  // what another copy wrote there since.
  NoteOwnFileAsItIs(SettingsFileName());
  LoadSettings();
  const QString skinPath = MakeSkinPathAbsolute(Options_SkinToBeLoaded.Value);
  // A skin archive is unpacked by an input plug-in, which the engine start
  // loads: then the dialogs and the engine come first, as they always did.
  EngineStartedBeforeSkin = GetSkinSourceKind(skinPath) != 0;
  if (EngineStartedBeforeSkin) CreateDialogsAndStartEngine();
  QString skinName;
  try {
    LoadVELMAPSkin(skinPath, skinName);
  } catch (const SkinLoadCancelled &) {
    // A close while the skin was unpacked: it follows, with nothing changed.
  } catch (const SkinLoadError &error) {
    // Not even the built-in skin loaded: say why; the player runs unskinned.
    ShowError(error.Message());
  }
  // A close inside the skin load (from a message box's loop) ended the start.
  if (SecondPhaseStage != TSecondPhaseStage::BeforeMap) return;
  SecondPhaseStage = TSecondPhaseStage::AwaitingPaint;
  // A deck the window system never exposes (covered, minimised) is never
  // painted: start-up still finishes.
  QTimer::singleShot(SecondPhasePaintWaitMs, this, &TDeckForm::FinishSecondPhase);
}

void TDeckForm::paintEvent(QPaintEvent *event) {
  TSkinUnitTemplateForm::paintEvent(event);
  // The deck is on screen: the rest of start-up follows once this paint
  // (and those of the windows shown with it) have reached the screen.
  if (SecondPhaseStage == TSecondPhaseStage::AwaitingPaint && !SecondPhaseFinishQueued) {
    SecondPhaseFinishQueued = true;
    QTimer::singleShot(0, this, &TDeckForm::FinishSecondPhase);
  }
}

void TDeckForm::CreateDialogsAndStartEngine() {
  CallHook(DeckHooks().CreateDialogWindows);
  // Each add-on and input plug-in is loaded only long enough to read its
  // file types.
  if (VELMAP_AUDIOVIDEO_API_AddPluginFileTypes) VELMAP_AUDIOVIDEO_API_AddPluginFileTypes();
  LoadAudioApi();
  // Album pictures are read by the picture input plug-ins.
  SetArtworkPictureLoader(LoadPictureThroughInputPlugin);
}

void TDeckForm::FinishSecondPhase() {
  // Once, after the first part; never after the close query let the deck go.
  if (SecondPhaseStage != TSecondPhaseStage::AwaitingPaint) return;
  SecondPhaseStage = TSecondPhaseStage::Finishing;
  if (!EngineStartedBeforeSkin) CreateDialogsAndStartEngine();
  // The visuals window, shown by the skin load, starts its module now that
  // the engine it reads from is bound.
  if (PlayEntryHooks().VisualsScreenVisible && PlayEntryHooks().VisualsScreenVisible())
    CallHook(PlayEntryHooks().StartVisPlugin);
  RegisterSkinControlHandlers();
  // The equalizer's stored sliders reach the engine before anything plays.
  CallHook(PlayEntryHooks().EqualizerHandSlidersToEngine);
  PlayListBox.Invalidate();
  LoadfreedbServersFromFile(FirstStart);
  LoadEncodersFromFile();
  ProgramListsRead = true;
  SetPlaylistDialogFilters();
  ReloadDSPPluginFromPreferences();
  ReloadAllGenericPlugins();
  EnableFormTimers();
  CreatePopUpMenus();
  SelectRecordingInputs();
  WideHotkeysActive = RegisterWideHotkeys(this);
  // Minimise and restore are this window's own state changes (changeEvent).
  BindShortcutEvent();
  if (IsSplashScreenEnabled()) CallHook(DeckHooks().DestroySplashScreen);
  FirstShowPending = false;
  SecondPhaseStage = TSecondPhaseStage::Done;
  StartSettingsAutoSave();
  TestEventLog("first-show-done");
  // The paths from outside waited for the engine and the plug-ins.
  QTimer::singleShot(0, this, &ProcessPendingOpenedFiles);
  // What the start found missing is told after the files above were added.
  QTimer::singleShot(0, this, &ShowHeldStartUpMessages);
  // The media framework starts on the reader thread now rather than under
  // the first file that needs it.
  StartMediaFrameworkAhead();
}

void TDeckForm::FormCloseQuery(bool &CanClose) {
  CanClose = false;
  if (CloseQueryRunning) return;
  // An Internet stream being connected waits further down the stack: the
  // connect ends now, and the close follows once the open has returned.
  if (EngineConnectInProgress()) {
    CancelEngineConnect();
    if (!CloseAfterConnect) CloseWhenConnectEnds(this);
    CloseAfterConnect = true;
    return;
  }
  CloseAfterConnect = false;
  // A conversion runs further down the stack and processes messages between
  // its blocks: the shut-down cannot run inside it. When the user agrees,
  // the conversion is cancelled cleanly and the close follows its return.
  if (ConversionRunning()) {
    if (CloseAfterConversion) return;
    CloseQueryRunning = true;
    const bool stop = AskYesNo(QStringLiteral("Converting"),
                               QStringLiteral("A file is being converted.\nCancel the conversion and exit?"));
    CloseQueryRunning = false;
    if (!stop || !ConversionRunning()) {
      // It may have ended while the question was open.
      if (stop) CloseWhenConversionEnds(this);
      return;
    }
    CloseAfterConversion = true;
    CancelRunningConversion();
    CloseWhenConversionEnds(this);
    return;
  }
  CloseAfterConversion = false;
  // The start's reading of the playlist file has no caller down the stack:
  // it ends here, and the half-read list is never saved.
  StopProgramPlaylistRead();
  // An adding waits further down the stack (a playlist's download or
  // reading, a long list added in parts): it ends now, and the close follows
  // once the adding has returned.
  if (CloseAfterWait(this, PlaylistAddingWaits, CancelPlaylistAddingWait, &CloseAfterPlaylistDownload)) return;
  // A freedb request (a search, the servers' list) waits further down the
  // stack in its own loop: the shut-down cannot run inside it. The request
  // ends now, and the close follows once its caller has returned.
  if (CloseAfterWait(this, FreedbRequestRunning, CancelAndJoinFreedbRequests, &CloseAfterFreedbRequest)) return;
  // A read of tags or a probe the main thread waits for (File Info, a line
  // about to play): the wait ends now, and the close follows its caller.
  if (CloseAfterWait(this, ReaderWaitRunning, EndReaderWaits, &CloseAfterReaderWait)) return;
  // A skin being unpacked on its thread (the deck's skin load waits for it):
  // the load ends with nothing changed, and the close follows.
  if (CloseAfterWait(this, WorkerWaitRunning, CancelWorkerWait, &CloseAfterWorkerWait)) return;
  CloseQueryRunning = true;
  // The events processed below start no archive extraction or skin unpacking.
  RefuseWorkerWaits(true);
  // A running update check ends here, before anything it could answer to goes.
  CancelUpdateCheck();
  // The rest of the start-up no longer runs once the program shuts down
  // (the part running now, whose message box let the close in, returns
  // without going on).
  if (SecondPhaseStage != TSecondPhaseStage::Finishing) SecondPhaseStage = TSecondPhaseStage::Done;
  UnhookDeckWindowProc(this);
  UnregisterWideHotkeys(this);
  UnbindShortcutEvent();
  StopSettingsAutoSave();
  // Saves the window states and the settings file, unless no skin was ever
  // loaded (the second phase never ran): the file keeps the user's values.
  UnloadSkin(SkinForms);
  if (ResetSettingsOnExit) QFile::remove(SettingsFileName());
  DisableFormTimers();
  if (VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP) VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP();
  if (VELMAP_AUDIOVIDEO_API_CloseWAVWriter) VELMAP_AUDIOVIDEO_API_CloseWAVWriter();
  HideRecordDialogForm();
  QCoreApplication::processEvents();
  // Output stops before the effects come off: what plays on until the engine
  // shuts down would otherwise be heard without them.
  if (PlayState.load() == 0 && VELMAP_AUDIOVIDEO_API_Pause) VELMAP_AUDIOVIDEO_API_Pause();
  DeactivateDSPPluginFromPreferences();
  UnloadAllGenericPlugins();
  if (ProgramListsRead) {
    SavefreedbServersToFile();
    SaveEncodersToFile();
  }
  HideOpenURLDialogForm();
  FreeAudioApi();
  SavePlaylistAtClose();
  DeleteFolderContents(ProgramFolderPath() + QStringLiteral("/tempunzipped"));
  CanClose = true;
  RefuseWorkerWaits(false);
  CloseQueryRunning = false;
  TestEventLog("closed");
}

void TDeckForm::LoadVELMAPSkin(const QString &SkinPath, QString &SkinName) {
  // A skin that fails gives way to the built-in one, after saying why.
  SkinName = LoadSkinOrDefault(SkinPath, SkinForms);
  SkinApplied(SkinName);
}

QString TDeckForm::LoadChosenSkin(const QString &SkinPath) {
  QString name;
  try {
    name = LoadSkin(SkinPath, SkinForms);
  } catch (const SkinLoadCancelled &) {
    return QString();  // the close follows; the loaded skin stays
  } catch (const SkinLoadError &error) {
    // Read and checked before anything was unloaded: the loaded skin stays.
    ShowError(error.Message());
    return QString();
  }
  SkinApplied(name);
  return name;
}

void TDeckForm::SkinApplied(const QString &SkinName) {
  BlankTimeText = QStringLiteral("  :  ");
  SkinSourceKind = GetSkinSourceKind(SkinName);
  if (TrayIcon1) TrayIcon1->setIcon(QIcon(QPixmap::fromImage(SkinBitmaps[SkinBmp_Deck_BackgroundImageActive])));
}

void TDeckForm::FormActivate() {
  TSkinUnitTemplateForm::FormActivate();
  // The skinned windows draw their own frame; a system frame would also
  // break minimising.
  if (!(windowFlags() & Qt::FramelessWindowHint))
    ShowMessage(QStringLiteral(
        "SkinUnitTemplateForm.Borderstyle should be bsNone at Design time in windows so that "
        "minimize works fine"));
}

void TDeckForm::FormMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y) {
  TSkinUnitTemplateForm::FormMouseDown(button, buttons, x, y);
  if (SkinLoaded && (buttons & Qt::RightButton)) PopupMenu1->popup(mapToGlobal(QPoint(x, y)));
}

void TDeckForm::FormDropFiles(const QStringList &FileNames) { CallHook(DeckHooks().DropFiles, FileNames); }

void TDeckForm::UniqueInstance1OtherInstance(QObject *, int ParamCount, const QStringList &Parameters) {
  try {
    for (int i = 0; i < ParamCount && i < Parameters.size(); ++i) velmoraplayerapi->OpenFile(Parameters[i]);
  } catch (...) {
    // A failing path ends this batch; the player goes on.
  }
}

// ---- The display timer ----------------------------------------------------------------

namespace {
TSkinUnitTemplateForm *VisibleFullScreenBar() {
  QWidget *bar = SkinForms.FullScreenBar ? SkinForms.FullScreenBar->SkinFormWidget() : nullptr;
  return bar && bar->isVisible() ? dynamic_cast<TSkinUnitTemplateForm *>(bar) : nullptr;
}
}  // namespace

void ShowPlayingPosition() {
  if (!PositionSliderDragging) {
    if (VELMAP_AUDIOVIDEO_API_UpdatePosition) VELMAP_AUDIOVIDEO_API_UpdatePosition();
    SetControlValue(DeckForm_PosBarImage, SeekPercent);
    if (VisibleFullScreenBar()) SetControlValue(FullScreenForm_FSPosBarImage, SeekPercent);
  }
  if (!DeckPaused) {
    const QString shownBefore = DeckElapsedTimeText, totalBefore = DeckTotalTimeText;
    UpdateTimeDisplay(uint8_t(Options_ShowTimeMode.Value));
    if (DeckElapsedTimeText != shownBefore) TestEventLog("time", DeckElapsedTimeText);
    if (DeckTotalTimeText != totalBefore) TestEventLog("total-time", DeckTotalTimeText);
  }
}

void ShowSeekedPosition() {
  if (!SkinLoaded) return;
  ShowPlayingPosition();
  // Outside programs read the time from the status block: it follows too.
  RefreshApiSharedBlock(CollectApiBlockValues);
  if (DeckForm) DeckForm->InvalidateSkinFormIfChanged();
  if (TSkinUnitTemplateForm *bar = VisibleFullScreenBar()) bar->InvalidateSkinFormIfChanged();
}

namespace {
// While the media is an Internet stream (also while it connects) the title
// windows show the station's texts; once it is not (a connect failed), the
// entry's own texts come back.
bool StationTextsShown = false;
QString StreamTitleShown;

void ShowStationTexts() {
  StationTextsShown = true;
  const QString status = ShoutcastStatusTextSnapshot();
  const QString stationName = ShoutcastStationNameSnapshot().Name;
  if (!status.isEmpty()) {
    SetControlHint(DeckForm_SongArtistWindow, status);
    if (!stationName.isEmpty()) SetShoutcastStatusText(QString());
  } else if (ShoutcastStationNameKnown) {
    SetControlHint(DeckForm_SongArtistWindow, stationName);
    const int current = CurrentPlaylistIndex();
    if (current >= 0 && current < PlayListBox.Count()) {
      TPlayListBoxItem item = PlayListBox.Item(current);
      item.PlaylistItemArtist = stationName;
      SetPlaylistEntry(PlayListBox, current, item);
    }
    PlayListBox.Invalidate();
    ShoutcastStationNameKnown = false;
  }
  const QString streamTitle = ShoutcastStreamTitleSnapshot();
  const int titleWindow = SkinSourceKind == 2 ? DeckForm_SongArtistWindow : DeckForm_SongTitleWindow;
  const QString stationShown = titleWindow == DeckForm_SongArtistWindow ? QString() : GetControlHint(DeckForm_SongArtistWindow);
  SetControlHint(titleWindow, streamTitle);
  if (streamTitle != StreamTitleShown) {
    StreamTitleShown = streamTitle;
    TestEventLog("stream-title", GetControlHint(titleWindow));
  }
  // The window title says what the deck shows, from the first tick on.
  ShowStationApplicationTitle(streamTitle, stationShown);
}

// The playing entry's texts as the status block publishes them, for the
// whole-program tests: one event each time they change.
void LogStatusBlockEntry() {
  static QString logged;
  const QString entry = CurrentPlaylistItem.PlaylistItemTitle + QLatin1Char('|') +
                        CurrentPlaylistItem.PlaylistItemArtist + QLatin1Char('|') +
                        CurrentPlaylistItem.PlaylistItemFileName;
  if (entry == logged) return;
  logged = entry;
  TestEventLog("status-block-entry", entry);
}

void RestoreEntryTexts() {
  StationTextsShown = false;
  StreamTitleShown.clear();
  const int number = CurrentPlaylistIndex() + 1;
  SetControlHintFromTags(DeckForm_SongArtistWindow, CurrentPlaylistItem,
                         SkinParameters.DeckForm_SongArtistWindowFormattingString, number);
  SetControlHintFromTags(DeckForm_SongTitleWindow, CurrentPlaylistItem,
                         SkinParameters.DeckForm_SongTitleWindowFormattingString, number);
}
}  // namespace

void TDeckForm::VELMAP_TimerTimer() {
  // The end of a track is found only here, before the position is read, so
  // a section end is judged on the previous tick's position.
  if (VELMAP_AUDIOVIDEO_API_UpdatePlaybackState) VELMAP_AUDIOVIDEO_API_UpdatePlaybackState();
  WakeRestingTimers();
  if (EndOfMediaReached) {
    EndOfMediaReached = false;
    // A web file's length may be known only now that it has played.
    if (CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtShoutcastStream) FollowInternetFileEntry();
    if (PlayState == 3) CallSkinControlHandler(DeckForm_ForwardButton);
  }
  if (!SkinLoaded) return;

  TSkinUnitTemplateForm *fullScreenBar = VisibleFullScreenBar();
  ShowPlayingPosition();
  ToggleTimeWindowBlink();
  UpdateMediaTypeIndicators();

  StereoIndicatorState = ChannelsToStereoIndicator(int32_t(CurrentChannelFormat.Channels));
  DeckKbpsText = QString::number(BitRateKbps.load());
  DeckSampleRateText = QString::number(CurrentChannelFormat.SampleRate);
  UpdateMonoStereoIndicators();
  SetControlHint(DeckForm_KbpsTextWindow, DeckKbpsText);
  SetControlText(DeckForm_KbpsTextWindow,
                 NumberWindowText(BitRateKbps.load(), GetTextWindowMaxChars(DeckForm_KbpsTextWindow)));
  SetControlHint(DeckForm_KHzTextWindow, DeckSampleRateText);
  SetControlText(DeckForm_KHzTextWindow, NumberWindowText(CurrentChannelFormat.SampleRate,
                                                         GetTextWindowMaxChars(DeckForm_KHzTextWindow)));

  // A file on a web server shows its own tags once it has them.
  if (CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtShoutcastStream &&
      (EngineConnectInProgress() || !FollowInternetFileEntry()))
    ShowStationTexts();
  else if (CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtShoutcastStream)
    StationTextsShown = false;
  else if (StationTextsShown)
    RestoreEntryTexts();

  CheckSettingsForChanges();
  if (VELMAP_AUDIOVIDEO_API_GetCPUUsage) VELMAP_AUDIOVIDEO_API_GetCPUUsage();
  DeckCPUUsageText = FormatCPUUsageText(CPUUsage);
  if (PreferencesDialogForm && PreferencesDialogForm->isVisible()) PreferencesDialogForm->SetCPUUsageText(DeckCPUUsageText);

  if (TextAnimationAllowed) {
    AnimateTextWindow(DeckForm_SongArtistWindow, ArtistScrollPosition,
                      GetTextWindowMaxChars(DeckForm_SongArtistWindow), Options_SongArtistWindowTextEffect.Value,
                      SkinTextSettingsFor(DeckForm_SongArtistWindow));
    AnimateTextWindow(DeckForm_SongTitleWindow, TitleScrollPosition,
                      GetTextWindowMaxChars(DeckForm_SongTitleWindow), Options_SongTitleWindowTextEffect.Value,
                      SkinTextSettingsFor(DeckForm_SongTitleWindow));
  }
  UpdateApiSharedBlock(CollectApiBlockValues);
  LogStatusBlockEntry();
  if (Options_ApplicationTitleScrolling.Value) setWindowTitle(RotateTitleLeft(windowTitle()));

  // Most ticks change nothing the deck shows while a track plays (the time
  // moves once a second): those cost no repaint.
  InvalidateSkinFormIfChanged();
  if (fullScreenBar) fullScreenBar->InvalidateSkinFormIfChanged();

  if (CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtVIDEOStream && DeckHooks().VisualsScreenVisible &&
      DeckHooks().VisualsScreenVisible() && SubtitlesVisible && SubtitlesLoaded)
    CallHook(DeckHooks().ShowSubtitles, SubtitleLine1, SubtitleLine2);
}

// ---- Menus --------------------------------------------------------------------------------

void TDeckForm::CreatePopUpMenus() {
  PopupMenu1->clear();
  const QList<QPair<int, QString>> tree =
      DeckHooks().PreferencesPageTree ? DeckHooks().PreferencesPageTree() : QList<QPair<int, QString>>();
  const QList<TDeckMenuEntry> layout = BuildDeckPopupMenuLayout(tree);
  QList<QMenu *> submenus;  // per layout index, the sub-menu a top item opened (or null)
  QList<QAction *> actions;
  for (const TDeckMenuEntry &entry : layout) {
    QMenu *parentMenu = PopupMenu1;
    if (entry.Parent >= 0) {
      // A top-level item with children becomes a sub-menu at its first child.
      if (!submenus[entry.Parent]) {
        submenus[entry.Parent] = new QMenu(layout[entry.Parent].Caption, PopupMenu1);
        PopupMenu1->insertMenu(actions[entry.Parent], submenus[entry.Parent]);
        PopupMenu1->removeAction(actions[entry.Parent]);
      }
      parentMenu = submenus[entry.Parent];
    }
    QAction *action = nullptr;
    const QString caption = entry.Caption;
    switch (entry.EntryKind) {
      case TDeckMenuEntry::Separator: action = parentMenu->addSeparator(); break;
      case TDeckMenuEntry::Item:
        action = parentMenu->addAction(caption);
        if (entry.ShowsPage)
          connect(action, &QAction::triggered, this, [caption] {
            // The page is found by the caption without its accelerator mark.
            QString page = caption;
            const qsizetype mark = page.indexOf(QLatin1Char('&'));
            if (mark >= 0) page.remove(mark, 1);
            CallHook(DeckHooks().ShowPreferencesPage, page);
          });
        break;
      case TDeckMenuEntry::WindowItem: {
        action = parentMenu->addAction(caption);
        const int id = entry.ControlId;
        connect(action, &QAction::triggered, this, [id] {
          SetControlMouseState(id, 1);  // a release flips the toggle
          CallSkinControlHandler(id);
        });
        break;
      }
      case TDeckMenuEntry::CheckForUpdates:
        action = parentMenu->addAction(caption, this, &TDeckForm::CheckForUpdatesClick);
        break;
      case TDeckMenuEntry::Exit: action = parentMenu->addAction(caption, this, &QWidget::close); break;
    }
    actions.append(action);
    submenus.append(nullptr);
  }
  CallHook(DeckHooks().ShowPreferencesPage, QString());  // the notebook shows its first page
}

void TDeckForm::CheckForUpdatesClick() {
  if (UpdateCheck.Running()) return;
  const QString fileName = TempUnzippedFolder() + QStringLiteral("/velmap.xml");
  // The network is never waited for on the main thread: the windows go on
  // while the file comes. A failed download has said so, naming the
  // address: one box is enough.
  UpdateCheck.Start(UpdateCheckUrl, fileName, [this, fileName](bool Ok) {
    if (Ok) ShowUpdateCheckAnswer(fileName);
  });
}

void TDeckForm::ShowUpdateCheckAnswer(const QString &fileName) {
  QString version;
  QFile file(fileName);
  if (file.open(QIODevice::ReadOnly))
    version = ExtractProgramVersion(DecodeFileText(file.readAll()).split(QLatin1Char('\n')));
  if (version.isEmpty()) {
    ShowMessage(QStringLiteral("Could not get version info from server."));
    return;
  }
  // Versions are compared number by number: "5.10" is newer than "5.9".
  if (CompareProgramVersions(version, ProgramVersion.ProductVersion) <= 0) {
    ShowMessage(QStringLiteral("Velmora Audio Player is up to date."));
    return;
  }
  const QString text = QStringLiteral(" A new version is availabe on server.\n The version you are using is : v") +
                       ProgramVersion.ProductVersion + QStringLiteral("\n The new version available on server is : v") +
                       version + QStringLiteral("\n Do you want to open the download page now?");
  if (AskYesNo(QStringLiteral("Velmora Audio Player"), text)) OpenWebAddress(UpdateDownloadPageUrl);
}

// ---- Tray and minimise ---------------------------------------------------------------------

void TDeckForm::HideAllWindowsToTray() {
  // Without a tray there would be no way back: the window is minimised instead.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    showMinimized();
    return;
  }
  hide();
  EnsureTrayIcon();
  TrayIcon1->show();
}

void TDeckForm::RestoreAllWindowsFromTray() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  if (TrayIcon1) TrayIcon1->hide();
  RestoreWindowsMinimizedWithDeck();
}

namespace {
// The windows the deck's minimise button took along; its restore brings
// them back, as one application.
QList<QPointer<QWidget>> WindowsMinimizedWithDeck;
}  // namespace

void MinimizeAllWindowsWithDeck() {
  WindowsMinimizedWithDeck.clear();
  for (QWidget *widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || widget->isMinimized()) continue;
    if (widget != DeckForm) WindowsMinimizedWithDeck.append(widget);
    widget->showMinimized();
  }
}

void RestoreWindowsMinimizedWithDeck() {
  const QList<QPointer<QWidget>> windows = std::exchange(WindowsMinimizedWithDeck, {});
  for (const QPointer<QWidget> &widget : windows)
    if (widget && widget->isMinimized()) widget->showNormal();
}

void TDeckForm::ApplicationEvents1Minimize() {
  if (Options_MinimizeToTrayState.Value && QSystemTrayIcon::isSystemTrayAvailable()) HideAllWindowsToTray();
}

void TDeckForm::ApplicationEvents1Restore() {
  RestoreWindowsMinimizedWithDeck();
  if (Options_MinimizeToTrayState.Value) RestoreAllWindowsFromTray();
}

void TDeckForm::TrayIcon1DblClick() {
  if (Options_MinimizeToTrayState.Value) RestoreAllWindowsFromTray();
}

// ---- Qt events ------------------------------------------------------------------------------

void TDeckForm::closeEvent(QCloseEvent *event) {
  bool canClose = false;
  FormCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  event->accept();
  // Closing the main window ends the program, whatever other windows show.
  QCoreApplication::quit();
}

void TDeckForm::changeEvent(QEvent *event) {
  TSkinUnitTemplateForm::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const auto *change = static_cast<QWindowStateChangeEvent *>(event);
  const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
  if (isMinimized() && !wasMinimized)
    QTimer::singleShot(0, this, &TDeckForm::ApplicationEvents1Minimize);
  else if (!isMinimized() && wasMinimized)
    ApplicationEvents1Restore();
}

void TDeckForm::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TDeckForm::dropEvent(QDropEvent *event) {
  QStringList names;
  for (const QUrl &url : event->mimeData()->urls()) names.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
  if (names.isEmpty()) return;
  event->acceptProposedAction();
  FormDropFiles(names);
}

// ---- Engine start and stop ---------------------------------------------------------------------

QString BassVersionConflictText() {
  const QStringList lines = {
      QStringLiteral("Error : BASS Version Conflict (bass.dll)."),
      QStringLiteral("        There is NO guarantee that Velmora Audio Player will work normally with"),
      QStringLiteral("        this version of BASS. It is suggested to use the DEFAULT bass.dll which"),
      QStringLiteral("        is included in the Velmora Audio Player package.")};
  qsizetype width = 0;
  for (const QString &line : lines) width = qMax(width, line.size());
  QStringList padded;
  for (const QString &line : lines) padded.append(line.leftJustified(width, QLatin1Char(' ')));
  return padded.join(QLatin1Char('\n'));
}

void LoadAudioApi() {
  DSPOutputInfo.SampleRate = uint32_t(Options_DSPSamplingRate.Value);
  RecordingSampleRateSetting = uint32_t(Options_RecordingSamplingRate.Value);
  RecordingChannelsSetting = uint8_t(Options_RecordingChannels.Value);
  CDPlaybackModeSetting = Options_CDPlaybackMethod.Value;
  ModuleNonInterpolatedSetting = Options_NonInterpolatedMixingState.Value;
  BufferLengthSetting = Options_BufferLength.Value;
  FadeLengthSetting = Options_FadeIn_Out_Msecs.Value;
  ModuleRampingSetting = int16_t(Options_RampingMode.Value);
  ModuleSurroundSetting = int16_t(Options_SurroundMode.Value);
  ModulePlaybackModeSetting = int16_t(Options_MODPlaybackMode.Value);
  ModulePanSeparationSetting = int16_t(Options_MODPanSeperationLevel.Value);
  if (!VELMAP_AUDIOVIDEO_API_SelectAudioAPI(1)) {
    Prompts().message(PromptKind::Information, QStringLiteral("Audio API Message"),
                      QStringLiteral("Error Loading Audio API"));
    return;
  }
  // False: a sound library of another version; the player runs on with it.
  if (!SelectedAudioAPI.LoadProcedure()) ShowMessage(BassVersionConflictText());
}

void FreeAudioApi() {
  // The playlist's length count and the reader thread read files through
  // the sound library: they stop first, on every road out.
  StopPlaylistLengthCount();
  StopReaderThread();
  // Exceptions of the engine's shut-down are discarded so the playlist is
  // still saved after it.
  try {
    if (VELMAP_AUDIOVIDEO_API_ShutdownAudio) VELMAP_AUDIOVIDEO_API_ShutdownAudio();
  } catch (...) {
  }
}

#pragma once
// The deck: the player's main window, a skinned window and the application's
// main window. Created first at start-up; its first show runs the second
// start-up phase and its close query shuts the program down. Its 400 ms
// display timer drives the whole player surface: it polls the engine, moves
// on at the end of a track, moves the position sliders, builds the time,
// rate and CPU texts, animates the artist and title windows, and scrolls the
// application title. It also owns the tray icon and its menu, the main
// pop-up menu, drops on the deck and the update check.
//
// The logic of the timer's texts lives in plain functions (below the class)
// so it can be tested without a window.
#include "core/CommonRoutines.h"
#include "skin/SkinWindow.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class TUniqueInstance;
struct TApiBlockValues;

class TDeckForm : public TSkinUnitTemplateForm {
  Q_OBJECT
public:
  // Runs FormCreate. When this start holds the single-instance lock, the
  // single-instance component starts its message server here.
  TDeckForm();
  ~TDeckForm() override;

  // The window's events, callable without a window system event.
  void FormCreate();
  // Every show; the second start-up phase only on the first one, up to the
  // skin load: what the deck's first picture needs.
  void FormShow() override;
  // The first show at start-up: the second phase's part up to the skin load
  // runs before the deck is shown, so that the skin load maps the deck ahead
  // of the windows it shows with it; then the deck is shown.
  void ShowFirstTime();
  // The rest of the second phase (dialog windows, engine, handlers, lists,
  // plug-ins, timers, menus, hot keys), once: queued by the deck's first paint, or run after a
  // bounded wait for a deck that is never painted. Ends with FirstShowPending
  // false and the paths from outside handed to the playlist.
  void FinishSecondPhase();
  // The shut-down steps; CanClose says whether the window may close.
  void FormCloseQuery(bool &CanClose);
  void FormActivate() override;
  // The base form's press; a right click with a skin loaded opens the pop-up menu.
  void FormMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y) override;
  void FormDropFiles(const QStringList &FileNames);
  // Loads a skin into the skinned windows; a skin that fails to load gives
  // way to the built-in one (whose failure passes on as SkinLoadError).
  void LoadVELMAPSkin(const QString &SkinPath, QString &SkinName);
  // The preferences' Load Skin: a skin that fails says why and leaves the
  // loaded one; the name of the skin loaded, empty after a failure.
  QString LoadChosenSkin(const QString &SkinPath);
  // Parameters handed over by another start of the program.
  void UniqueInstance1OtherInstance(QObject *Sender, int ParamCount, const QStringList &Parameters);

  // The display timer's tick.
  void VELMAP_TimerTimer();
  // The main pop-up menu, built once at the end of start-up.
  void CreatePopUpMenus();
  // Starts the update check on a worker thread; its answer comes as a box
  // once the download ends. A click while one runs does nothing.
  void CheckForUpdatesClick();
  bool UpdateCheckRunning() const { return UpdateCheck.Running(); }
  // Stops a running update check and joins its thread; it shows nothing.
  void CancelUpdateCheck() { UpdateCheck.Cancel(); }

  // Tray and application events.
  void HideAllWindowsToTray();
  void RestoreAllWindowsFromTray();
  void ApplicationEvents1Minimize();
  void ApplicationEvents1Restore();
  void TrayIcon1DblClick();
  // The tray icon and its menu, made once: after the first paint, or when
  // a minimise to the tray needs them earlier.
  void EnsureTrayIcon();

  TUniqueInstance *UniqueInstance1 = nullptr;
  QTimer *VELMAP_Timer = nullptr;
  QMenu *PopupMenu1 = nullptr;
  QMenu *TrayControlsPopupMenu = nullptr;
  QSystemTrayIcon *TrayIcon1 = nullptr;  // null until the windows first go to the tray

protected:
  void paintEvent(QPaintEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void ConnectPlaylist();
  // The second phase up to the skin load, once (FormShow and ShowFirstTime).
  void StartSecondPhase();
  // The dialog windows, the supported-file-type table, the engine and the
  // picture loader: what need not come before the deck's first picture.
  void CreateDialogsAndStartEngine();
  // What follows every skin load: the blank time text, the source kind, the tray icon.
  void SkinApplied(const QString &SkinName);
  // The answer to a finished update-check download.
  void ShowUpdateCheckAnswer(const QString &FileName);
  TBackgroundDownload UpdateCheck;
};

extern TDeckForm *DeckForm;

// Deck unit globals.
extern bool WideHotkeysActive;        // result of registering the media hot keys
extern bool ResetSettingsOnExit;      // delete the settings file at close
extern QString ApplicationTitleText;  // "Velmora Audio Player v" + version + five blanks
extern QString NoArtworkPictureFile;  // program folder + "cdartwork/noartworkselected.bmp"
extern QString DeckElapsedTimeText;   // text of time window 36
extern QString DeckTotalTimeText;     // text of time window 37
extern QString DeckKbpsText;          // bit rate, decimal (window 38)
extern QString DeckSampleRateText;    // sample rate in Hz, decimal (window 39)
extern QString DeckCPUUsageText;      // "0.12345", shown beside "CPU Usage :" in the preferences
// Where the update check fetches the program description file and where
// its "download" answer leads.
extern QString UpdateCheckUrl;
extern QString UpdateDownloadPageUrl;

// What the deck asks of windows that are not part of it; each window sets
// its hook when it is created, an empty hook does nothing.
struct TDeckHooks {
  // The dialog windows, made by the rest of the second phase before the
  // engine starts (the main program block sets it).
  std::function<void()> CreateDialogWindows;
  // The splash screen goes when the second phase ends (the main program
  // block made it).
  std::function<void()> DestroySplashScreen;
  // The timers of the equalizer, playlist, visuals and library windows.
  std::function<void(bool)> EnableEqualizerTimer;
  std::function<void(bool)> EnablePlaylistTimer;
  std::function<void(bool)> EnableVisualsTimer;
  std::function<void(bool)> EnableLibraryTimer;
  // A resting analyser timer looks whether it has work again (playing
  // started, a window or visual effect changed).
  std::function<void()> WakeAnalyserTimer;
  // The same for the visuals window's timer (playing started or ended, the
  // deck shown or minimised, a film picture came or went).
  std::function<void()> WakeVisualsTimer;
  // Files dropped on the deck go to the playlist.
  std::function<void(const QStringList &)> DropFiles;
  // The preferences dialog's page tree (level, text) in tree order, and the
  // page shown for a menu caption (an empty caption: the first page, without
  // showing the dialog).
  std::function<QList<QPair<int, QString>>()> PreferencesPageTree;
  std::function<void(const QString &)> ShowPreferencesPage;
  // The visuals window: whether it shows, and its two subtitle lines.
  std::function<bool()> VisualsScreenVisible;
  std::function<void(const QString &, const QString &)> ShowSubtitles;
  // Writes the library file when there is none yet (the settings autosave,
  // before the settings file says the program saved here); false while
  // that first file is still being written on the library writer's thread.
  std::function<bool()> WriteLibraryFileIfMissing;
};
TDeckHooks &DeckHooks();

// The deck unit's initialisation (runs before main; tests call it again to
// start from a fresh unit).
void DeckUnitInit();

// Sets the application title: the main window's title, which the task bar shows.
void SetApplicationTitle(const QString &title);
// The title rotated left by one character (title scrolling).
QString RotateTitleLeft(const QString &title);

// The deck's minimise button minimises every window of the program that
// shows; restoring the deck (or taking it back from the tray) restores the
// windows that went with it.
void MinimizeAllWindowsWithDeck();
void RestoreWindowsMinimizedWithDeck();

// Switch the window timers on or off together: deck, equalizer, playlist,
// visuals, library.
void EnableFormTimers();
void DisableFormTimers();
// Resting timers that depend on the play state look whether they have work
// again: the deck's tick and the start of playing call it.
void WakeRestingTimers();

// ---- Display logic ----
// The values the status block publishes (deck texts, playing entry, skin colours).
TApiBlockValues CollectApiBlockValues();
// Stereo indicator state for a channel count: 1 -> 0, 2 -> 1, 0 -> 3, else 2.
uint8_t ChannelsToStereoIndicator(int32_t Channels);
// "mm:ss" with at least two digits each, locale-independent; negative -> "00:00".
QString FormatMinutesSeconds(int64_t Seconds);
// The two time texts: Mode 0 elapsed with the plus prefix, 1 remaining with
// the minus prefix (an Internet stream always shows elapsed time; other
// modes show elapsed time).
// The total time the deck shows: the engine's length; for an Internet
// stream the engine has no length for (a web file whose server sends no
// size), the playing line's length, which its first play found.
int64_t DeckTotalSeconds(int64_t EngineSeconds, bool InternetStream, int64_t EntrySeconds);
void BuildDeckTimeTexts(int64_t ElapsedSeconds, int64_t TotalSeconds, int Mode, bool InternetStream,
                        const QString &PlusPrefix, const QString &MinusPrefix, QString &ElapsedText,
                        QString &TotalText);
// Computes both texts from the engine state and writes them into 36 and 37.
void UpdateTimeDisplay(uint8_t Mode);
// The engine's position on the position sliders (unless one is held) and in
// the time texts (unless the deck is paused): the display timer's first step.
void ShowPlayingPosition();
// The same at once after a seek, with the repaint, rather than at the next tick.
void ShowSeekedPosition();
// The CPU figure with five decimals; "0.00000" for a value that is not a number.
QString FormatCPUUsageText(double Usage);

// ---- Pop-up menu layout ----
struct TDeckMenuEntry {
  enum Kind { Item, Separator, WindowItem, CheckForUpdates, Exit } EntryKind = Item;
  QString Caption;
  int Parent = -1;           // index of the top-level entry it belongs to; -1 top level
  bool ShowsPage = false;    // clicking it shows its preferences page
  int ControlId = 0;         // window items: the deck control they toggle
};
// The menu built from the preferences tree (level, text) in tree order.
QList<TDeckMenuEntry> BuildDeckPopupMenuLayout(const QList<QPair<int, QString>> &Tree);

// ---- Update check ----
// The version inside "<Program_Version>...</Program_Version>" (tags without
// regard to case) of the first line that has a non-empty one; empty when none.
QString ExtractProgramVersion(const QStringList &Lines);
// Compares dotted versions number by number ("5.10" > "5.9"); missing parts
// count as 0 and a part that is not a number compares as text.
int CompareProgramVersions(const QString &A, const QString &B);

// Engine start and stop. LoadAudioApi copies the settings the engine needs
// into its globals, selects back end 1 and starts it.
void LoadAudioApi();
void FreeAudioApi();
// The warning shown when the sound library has another version: four lines,
// the last three indented, all padded to the widest.
QString BassVersionConflictText();

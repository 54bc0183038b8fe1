#pragma once
// The deck: the player's main window. Created first at start-up, so it is
// the application's main window; its first show runs the second start-up
// phase and its close query shuts the program down.
//
// Until the skin engine draws it, the deck is a plain frameless window.
#include <QString>
#include <QStringList>
#include <QWidget>

class TUniqueInstance;

class TDeckForm : public QWidget {
  Q_OBJECT
public:
  // Runs FormCreate. When this start holds the single-instance lock, the
  // single-instance component starts its message server here.
  TDeckForm();
  ~TDeckForm() override;

  // The window's events, callable without a window system event.
  void FormCreate();
  // Every show; the second start-up phase only on the first one.
  void FormShow();
  // The shut-down steps; CanClose says whether the window may close.
  void FormCloseQuery(bool &CanClose);
  void FormActivate();
  // Loads a skin into the skinned windows; a skin that fails to load gives
  // way to the built-in one (whose failure passes on as SkinLoadError).
  void LoadVELMAPSkin(const QString &SkinPath, QString &SkinName);
  // Parameters handed over by another start of the program.
  void UniqueInstance1OtherInstance(QObject *Sender, int ParamCount, const QStringList &Parameters);

  TUniqueInstance *UniqueInstance1 = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
};

extern TDeckForm *DeckForm;

// Deck unit globals.
extern bool FirstShowPending;         // the second phase has not run yet
extern bool WideHotkeysActive;        // result of registering the media hot keys
extern bool ResetSettingsOnExit;      // delete the settings file at close
extern QString ApplicationTitleText;  // "Velmora Audio Player v" + version + five blanks
extern QString NoArtworkPictureFile;  // program folder + "cdartwork/noartworkselected.bmp"

// The deck unit's initialisation (runs before main; tests call it again to
// start from a fresh unit).
void DeckUnitInit();

// Sets the application title: the main window's title, which the task bar shows.
void SetApplicationTitle(const QString &title);

// Engine start and stop. LoadAudioApi copies the settings the engine needs
// into its globals, selects back end 1 and starts it.
void LoadAudioApi();
void FreeAudioApi();
// The warning shown when the sound library has another version: four lines,
// the last three indented, all padded to the widest.
QString BassVersionConflictText();

#include "player/deck.h"

#include "core/ProgramPaths.h"
#include "core/SettingsFunctionsToINIFiles.h"
#include "core/UserPrompts.h"
#include "engine/VELMAP_AUDIOVIDEO_API.h"
#include "player/MainProgramBlock.h"
#include "player/NotYetBuilt.h"
#include "player/TestEventLog.h"
#include "player/UniqueInstance.h"
#include "player/velmoraplayerapi.h"
#include "skin/SkinLoading.h"
#include "skin/skinunittemplatevariables.h"
#include "plugins/vpinput_plugins_Loader_API.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdlib>
#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

TDeckForm *DeckForm = nullptr;

bool FirstShowPending = true;
bool WideHotkeysActive = false;
bool ResetSettingsOnExit = false;
QString ApplicationTitleText;
QString NoArtworkPictureFile;

namespace {
// The close query processes pending messages once; a second close request
// arriving then must not run the shut-down steps a second time.
bool CloseQueryRunning = false;

// The x87 control word the player's arithmetic was written for: all
// floating-point exceptions masked, 64-bit mantissa, rounding to nearest.
void SetPlayerFloatingPointControlWord() {
#if defined(__i386__) || defined(__x86_64__)
  fpu_control_t word = 0x133F;
  _FPU_SETCW(word);
#endif
}
}  // namespace

void DeckUnitInit() {
  FirstShowPending = true;
  WideHotkeysActive = false;
  CloseQueryRunning = false;
}

void SetApplicationTitle(const QString &title) {
  if (DeckForm) DeckForm->setWindowTitle(title);
}

TDeckForm::TDeckForm() : QWidget(nullptr, Qt::FramelessWindowHint) {
  resize(275, 116);
  setWindowTitle(ApplicationTitleText);
  if (!DeckForm) DeckForm = this;
  TestEventLog("deck-created");
  // The single-instance component: the copy that holds the lock listens for
  // later starts (a later start never gets this far).
  if (UniqueInstanceLockHeld()) {
    UniqueInstance1 = new TUniqueInstance(this);
    connect(UniqueInstance1, &TUniqueInstance::OtherInstance, this,
            &TDeckForm::UniqueInstance1OtherInstance);
    UniqueInstance1->Listen(UniqueInstanceSocketPath());
  }
  FormCreate();
}

TDeckForm::~TDeckForm() {
  if (MainWindowHandle == this) MainWindowHandle = nullptr;
  if (DeckForm == this) DeckForm = nullptr;
}

void TDeckForm::FormCreate() {
  NotYetBuilt::BaseFormCreate();
  SetPlayerFloatingPointControlWord();
  MainWindowHandle = this;
  NoArtworkPictureFile = ProgramFolderPath() + QStringLiteral("/cdartwork/noartworkselected.bmp");
  PressedSkinControl = Form_NullControl;
  NotYetBuilt::HookDeckWindowProc();
}

void TDeckForm::FormShow() {
  if (!FirstShowPending) return;
  // Second start-up phase, once.
  std::srand(unsigned(QDateTime::currentMSecsSinceEpoch()));  // shuffle play draws from it
  ProgramFolder = ProgramFolderPath();
  LoadSettings();
  LoadAudioApi();
  QString skinName;
  try {
    LoadVELMAPSkin(MakeSkinPathAbsolute(Options_SkinToBeLoaded.Value), skinName);
  } catch (const SkinLoadError &error) {
    // Not even the built-in skin loaded: say why; the player runs unskinned.
    ShowError(error.Message());
  }
  NotYetBuilt::RegisterSkinControlHandlers();
  NotYetBuilt::RepaintPlayListBox();
  NotYetBuilt::LoadfreedbServersFromFile();
  NotYetBuilt::LoadEncodersFromFile();
  NotYetBuilt::SetPlaylistDialogFilters();
  NotYetBuilt::ReloadDSPPluginFromPreferences();
  NotYetBuilt::ReloadAllGenericPlugins();
  NotYetBuilt::EnableFormTimers();
  NotYetBuilt::CreatePopUpMenus();
  NotYetBuilt::SelectRecordingInputs();
  WideHotkeysActive = NotYetBuilt::RegisterWideHotkeys();
  NotYetBuilt::BindApplicationEvents();
  if (IsSplashScreenEnabled()) NotYetBuilt::DestroySplashScreenForm();
  FirstShowPending = false;
  TestEventLog("first-show-done");
}

void TDeckForm::FormCloseQuery(bool &CanClose) {
  CanClose = false;
  if (CloseQueryRunning) return;
  CloseQueryRunning = true;
  NotYetBuilt::UnhookDeckWindowProc();
  NotYetBuilt::UnregisterWideHotkeys();
  // Saves the window states and the settings file, unless no skin was ever
  // loaded (the second phase never ran): the file keeps the user's values.
  UnloadSkin(SkinForms);
  if (ResetSettingsOnExit) QFile::remove(SettingsFileName());
  NotYetBuilt::DisableFormTimers();
  if (VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP) VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP();
  if (VELMAP_AUDIOVIDEO_API_CloseWAVWriter) VELMAP_AUDIOVIDEO_API_CloseWAVWriter();
  NotYetBuilt::HideRecordDialogForm();
  QCoreApplication::processEvents();
  NotYetBuilt::DeactivateDSPPluginFromPreferences();
  NotYetBuilt::UnloadAllGenericPlugins();
  NotYetBuilt::SavefreedbServersToFile();
  NotYetBuilt::SaveEncodersToFile();
  NotYetBuilt::HideOpenURLDialogForm();
  FreeAudioApi();
  NotYetBuilt::SavePlaylistFileAtExit();
  DeleteFolderContents(ProgramFolderPath() + QStringLiteral("/tempunzipped"));
  CanClose = true;
  CloseQueryRunning = false;
  TestEventLog("closed");
}

void TDeckForm::LoadVELMAPSkin(const QString &SkinPath, QString &SkinName) {
  SkinName = LoadSkinOrDefault(SkinPath, SkinForms);
}

void TDeckForm::FormActivate() {
  // The skinned windows draw their own frame; a system frame would also
  // break minimising.
  if (!(windowFlags() & Qt::FramelessWindowHint))
    ShowMessage(QStringLiteral(
        "SkinUnitTemplateForm.Borderstyle should be bsNone at Design time in windows so that "
        "minimize works fine"));
}

void TDeckForm::UniqueInstance1OtherInstance(QObject *, int ParamCount, const QStringList &Parameters) {
  try {
    for (int i = 0; i < ParamCount && i < Parameters.size(); ++i)
      velmoraplayerapi->OpenFile(Parameters[i]);
  } catch (...) {
    // A failing path ends this batch; the player goes on.
  }
}

void TDeckForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  FormShow();
}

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
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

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
  // Exceptions of the engine's shut-down are discarded so the playlist is
  // still saved after it.
  try {
    if (VELMAP_AUDIOVIDEO_API_ShutdownAudio) VELMAP_AUDIOVIDEO_API_ShutdownAudio();
  } catch (...) {
  }
}

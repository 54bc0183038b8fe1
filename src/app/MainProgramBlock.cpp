#include "app/MainProgramBlock.h"

#include "cd/FreedbWindow.h"
#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/ProgramVersionInfo.h"
#include "core/SessionBus.h"
#include "core/Settings.h"
#include "dialogs/PreferencesDialog.h"
#include "dialogs/PreferencesPages.h"
#include "dialogs/RecordingDialog.h"
#include "engine/BassBackEnd.h"
#include "equalizer/EqualizerWindow.h"
#include "equalizer/EqualizerPresets.h"
#include "visuals/FullScreenBar.h"
#include "playlist/OpenURLDialog.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistAutoSave.h"
#include "playlist/PlaylistEditor.h"
#include "app/SplashScreen.h"
#include "app/UnexpectedExit.h"
#include "playlist/PlaylistFindDialog.h"
#include "playlist/PlaylistBox.h"
#include "deck/PlayPlaylistEntry.h"
#include "deck/PlayerCommands.h"
#include "core/TestEventLog.h"
#include "core/UserPrompts.h"
#include "library/TagDialog.h"
#include "remote/UniqueInstance.h"
#include "library/LibraryWindow.h"
#include "deck/DeckWindow.h"
#include "remote/ExternalControlForm.h"
#include "remote/StatusBlock.h"
#include "visuals/VisualsScreen.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinWindow.h"
#include "plugins/VisualPluginHost.h"
#include "skin/SkinLoading.h"
#include "skin/SkinState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

const QStringList ProgramWorkingFolders = {
    QStringLiteral("skins"),        QStringLiteral("dspplugins"),
    QStringLiteral("genplugins"),   QStringLiteral("localcddatabase"),
    QStringLiteral("visplugins"),   QStringLiteral("cdartwork"),
    QStringLiteral("recordedfiles"), QStringLiteral("tempunzipped"),
    QStringLiteral("tempunzipped/info"), QStringLiteral("tempunzipped/skins"),
    QStringLiteral("tempunzipped/extracted")};

QStringList CommandLineParameters;

namespace {

// SIGTERM (log-out, `kill`) is a close request: the program shuts down the
// way closing the deck does, so the settings and the playlist are saved. The
// handler only writes to a pipe; the message loop does the rest.
int CloseRequestPipe[2] = {-1, -1};
// A close asked for before the message loop runs (the splash's wait
// processes events) waits for the loop: run there, it would come before the
// playlist file is read, and the end of the loop it asks for would be lost.
bool CloseRequestedBeforeLoop = false;

void CloseDeck() {
  if (DeckForm) DeckForm->close();
}

void OnTerminateSignal(int) {
  const char byte = 1;
  ssize_t written = ::write(CloseRequestPipe[1], &byte, 1);
  (void)written;
}

void CloseDeckOnTerminateSignal() {
  if (::pipe2(CloseRequestPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto *notifier = new QSocketNotifier(CloseRequestPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char buffer[16];
    while (::read(CloseRequestPipe[0], buffer, sizeof(buffer)) > 0) {
    }
    TestEventLog("close-requested");
    if (QThread::currentThread()->loopLevel() == 0) CloseRequestedBeforeLoop = true;
    else CloseDeck();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminateSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

// The windows the skin load places and shows, and the external-control form
// that takes the paths from outside: the deck's first picture waits for them.
void CreateOtherWindows() {
  CreateEqualizerForm();
  CreatePlaylistEditorForm();
  CreateVisualsScreenForm();
  CreateDatabaseForm();
  CreateFullScreenControlsForm();
  CreateSkinUnitTemplateForm();
  new Tvelmoraplayerapi();
}

// The dialogs, in their creation order; nothing of the deck's first picture
// needs them, so they are made after it, before the engine starts.
void CreateDialogWindows() {
  CreatePreferencesWindow();
  CreateSortDialogForm();
  CreateLibraryDisplayItemsForm();
  CreateTAGDialogForm();
  CreateEqualizerPresetsForm();
  CreateRecordDialogForm();
  CreateFreeDBInterfaceForm();
  CreatePlaylistFindDialogForm();
  CreateFindDialogForm1();
  CreateOpenURLDialogForm();
  CreateRecordingDialogForm();
}

// The question to a person whose start found a copy that does not answer.
bool AskStartDespiteSilentCopy() {
  return Prompts().message(PromptKind::Question, QStringLiteral("Velmora Audio Player"),
                           QStringLiteral("Another copy of Velmora Audio Player is running but does not answer.\n\n"
                                          "Start this copy anyway? It then takes over from the other one."),
                           PromptButtons::YesNo) == PromptResult::Yes;
}

}  // namespace

void CreatePreferencesWindow() {
  CreatePreferencesDialogForm();
  auto showAt = [](int page) { PreferencesDialogForm->ShowAtPage(page); };
  CommandHooks().ShowPreferencesPage = showAt;
  ShowRecordingSettingsPage() = [showAt] { showAt(PageEncodersOptions); };
  DeckHooks().PreferencesPageTree = PreferencesPageTree;
  DeckHooks().ShowPreferencesPage = [showAt](const QString &caption) {
    if (caption.isEmpty()) {
      PreferencesDialogForm->SetNotebookPage(PageAbout);
      return;
    }
    const int page = PreferencesPageForCaption(caption);
    if (page >= 0) showAt(page);
  };
  TPreferencesDialogHooks &hooks = PreferencesDialogHooks();
  hooks.LoadSkin = [](const QString &path) { return DeckForm ? DeckForm->LoadChosenSkin(path) : QString(); };
  hooks.RestoreApplicationTitle = [] { SetApplicationTitle(ApplicationTitleText); };
  hooks.ResetSettingsOnExit = [] { ResetSettingsOnExit = true; };
  hooks.StartVisPlugin = [] {
    // The way the play-entry routine opens the visuals: effect 6 and a click
    // on the canvas advance it to the visuals window, which starts the plug-in.
    if (VisualsScreenForm) VisualsScreenForm->hide();
    const int canvas = VisualCycleHostCanvas();
    (canvas == EqualizerForm_EQGraphicsEffectsCanvas ? Options_EQCurrentVisualEffect : Options_DeckCurrentVisualEffect)
        .Value = 6;
    ClickEffectCanvas(canvas);
    return SoniqueVisModuleRecord() != nullptr;
  };
  hooks.StopVisPlugin = [] {
    if (VisualsScreenForm) VisualsScreenForm->StopVisPlugin();
  };
  // A skin load puts its own welcome texts into the deck's hints.
  hooks.RefreshSongHints = RefreshPlayingEntryHints;
}

void EnsureProgramFolders() {
  const QDir programFolder(ProgramFolderPath());
  for (const QString &name : ProgramWorkingFolders) {
    if (!programFolder.exists(name)) programFolder.mkpath(name);
  }
}

void OpenCommandLineFiles() {
  // Made absolute the way a later start sends its parameters, so that the
  // playlist keeps paths that do not depend on the working folder.
  const QStringList params = MakeParametersAbsolute(CommandLineParameters, QDir::currentPath());
  try {
    for (const QString &param : params) velmoraplayerapi->OpenFile(param);
  } catch (...) {
    // The remaining parameters are skipped; start-up goes on.
  }
}

int RunMainProgramBlock(int argc, char **argv) {
  // Before anything could connect to a session bus and so start one.
  KeepToTheSessionBusThere();
  for (int i = 1; i < argc; ++i) CommandLineParameters.append(QFile::decodeName(argv[i]));

  // The analysers repaint small areas of two windows 50 times a second. Put
  // through X shared memory, every repaint waits for the server's completion
  // event (a round trip and a hand-over from Qt's event thread, per window
  // and frame); put through the connection it is one write. A user's own
  // choice of this setting stays.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  // Each of those frames wakes the message loop; Qt's own loop wakes for a
  // fifth less than the GLib one. Nothing of ours needs a GLib main context
  // run on this thread (the media framework's bus is read, not watched), but
  // a desktop's GTK file dialogs do: the dialogs are then Qt's own. A user's
  // own choice of this setting stays.
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  }
  std::unique_ptr<QApplication> application;

  // Single instance, decided before any window and before the display is
  // opened: a later start hands its parameters to the running copy and ends
  // without a window, without audio and without saving anything.
  switch (ClaimUniqueInstance(CommandLineParameters)) {
    case UniqueInstanceClaim::HandedOver:
      return 0;
    case UniqueInstanceClaim::Failed:
      // A copy holds the lock but does not answer (stopped or hung). A start
      // from a menu has no terminal: the person is asked, and may run this
      // copy in its place.
      std::fprintf(stderr, "velmap5: another copy is running but does not answer\n");
      // Without any display (a terminal of its own) the message above is all.
      if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
          qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return 1;
      application = std::make_unique<QApplication>(argc, argv);
      if (!AskStartDespiteSilentCopy()) return 1;
      TakeOverUniqueInstance();
      break;
    case UniqueInstanceClaim::RunningCopy:
      break;
  }
  TestEventLog("running-copy");

  // Unit initialisation (the version record is read before main): the
  // sound-library back end registers itself as audio back end 1 and the skin
  // engine registers the built-in skin; the status block waits for its first
  // write.
  RegisterBassAudioApi();
  InitialiseSkinEngine();
  VelmoraPlayerApiUnitInit();

  FirstSkinUnload = true;
  ResetSettingsOnExit = false;
  DeckUnitInit();

  if (!application) application = std::make_unique<QApplication>(argc, argv);
  InstallUnexpectedExitHandling();
  CloseDeckOnTerminateSignal();
  KeepDialogsAboveStayOnTopWindows(*application);

  ApplicationTitleText =
      QStringLiteral("Velmora Audio Player v") + ProgramVersion.ProductVersion + QStringLiteral("     ");
  SetApplicationTitle(ApplicationTitleText);
  // Full-window dragging is a system-wide switch on the original platform;
  // on Linux the window manager alone decides how a moved window is drawn,
  // so there is nothing to switch on here nor to restore after the loop.

  InitSettingsTable();
  // The presets file is read, and the playlist file's reading begins, before
  // the deck shows: a box about one of them waits, as the others do, until
  // the start is done.
  HoldStartUpMessages();

  new TDeckForm();
  if (IsSplashScreenEnabled()) CreateSplashScreenForm();
  CreateOtherWindows();
  DeckHooks().CreateDialogWindows = [] {
    CreateDialogWindows();
    // The engine and the visualisation module start next.
    RegisterExitHandlerAgain();
  };
  DeckHooks().DestroySplashScreen = DestroySplashScreenForm;
  EnsureProgramFolders();
  // The playlist file is read on a thread of ours while the start goes on;
  // its lines come in parts, and its automatic save starts once it is in.
  ReadProgramPlaylistAtStart();
  // The supported-file-type table is made with the engine, after the deck
  // has appeared. The paths only wait here, so they need nothing of it yet.
  OpenCommandLineFiles();

  // The message loop shows the main window, so its first show (the second
  // phase) runs inside the loop. The paths from outside wait for the engine
  // and the plug-ins that the second phase starts.
  // A close asked for meanwhile comes first: the second phase then never runs.
  if (CloseRequestedBeforeLoop) QTimer::singleShot(0, DeckForm, &CloseDeck);
  QTimer::singleShot(0, DeckForm, &TDeckForm::ShowFirstTime);
  const int exitCode = application->exec();

  StopThreadsAfterMessageLoop();
  StopPlaylistAutoSave();
  // The windows go with the application.
  delete velmoraplayerapi;
  delete DeckForm;
  WatchThreadsAtStaticDestruction();
  return exitCode;
}

#include "app/UnexpectedExit.h"

#include "cd/FreedbClient.h"
#include "core/DelayedSave.h"
#include "core/OwnThreads.h"
#include "core/ReaderThread.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/TestEventLog.h"
#include "core/UserPrompts.h"
#include "core/WorkerWait.h"
#include "deck/DeckWindow.h"
#include "deck/SettingsAutoSave.h"
#include "dialogs/PreferencesPages.h"
#include "engine/EngineApi.h"
#include "library/LibraryWindow.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistAutoSave.h"
#include "plugins/GeneralPluginHost.h"
#include "plugins/InputPluginHost.h"
#include "plugins/VisualPluginHost.h"

#include <QApplication>
#include <QFile>
#include <QtGlobal>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>

namespace {

pthread_t MainThread{};
std::atomic<bool> Installed{false};
std::atomic<bool> Ended{false};
QtMessageHandler PreviousMessageHandler = nullptr;
int ExitHandlerRegistrations = 0;

bool OnMainThread() { return Installed && pthread_equal(pthread_self(), MainThread); }

// No window can show any more: messages go to standard error, questions
// get their cautious answer.
class StandardErrorPrompts : public UserPrompts {
public:
  PromptResult message(PromptKind, const QString &caption, const QString &text, PromptButtons buttons) override {
    std::fprintf(stderr, "velmap5: %s: %s\n", qPrintable(caption), qPrintable(PromptText(text)));
    switch (buttons) {
      case PromptButtons::Ok: return PromptResult::Ok;
      case PromptButtons::OkCancel: return PromptResult::Cancel;
      case PromptButtons::YesNo: return PromptResult::No;
      case PromptButtons::YesNoCancel: return PromptResult::Cancel;
    }
    return PromptResult::Cancel;
  }
  bool input(const QString &, const QString &, QString &) override { return false; }
};

// Only the main thread may do this: it owns the windows' data, the engine
// and the render thread it joins.
void EndWithoutClose(const char *Reason) {
  if (!OnMainThread() || Ended.exchange(true)) return;
  TestEventLog("ending-without-close", QString::fromLatin1(Reason));
  SetPrompts(std::make_unique<StandardErrorPrompts>());
  // The render thread first: it waits for hand-overs only the main thread
  // serves and reads the engine's analysis.
  StopSoniqueVisPlugin();
  if (DeckForm) DeckForm->CancelUpdateCheck();
  // An exit from inside an adding's wait leaves its download or reading
  // running (the start's reading of the playlist file too), and one from
  // inside a freedb request's wait its worker inside libcurl.
  CancelPlaylistAddingWait();
  CancelAndJoinFreedbRequests();
  // A wait for the reader thread ends too; FreeAudioApi joins the thread.
  EndReaderWaits();
  // A skin's unpacking: its load changed nothing yet.
  CancelAndJoinWorkerWait();
  DisableFormTimers();
  SaveSettingsBeforeExit();
  if (ResetSettingsOnExit) QFile::remove(SettingsFileName());
  TDelayedSave::FlushAll();
  // The library's save above only handed its list to the writer's thread:
  // the file is whole on disk, and the thread joined, before the end.
  if (LibraryForm) LibraryForm->FinishLibraryFile();
  if (VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP) VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP();
  if (VELMAP_AUDIOVIDEO_API_CloseWAVWriter) VELMAP_AUDIOVIDEO_API_CloseWAVWriter();
  DeactivateDSPPluginFromPreferences();
  UnloadAllGenericPlugins();
  // Joins the connect thread and ends the sound library's threads.
  FreeAudioApi();
  SavePlaylistBeforeExit();
  DeleteFolderContents(ProgramFolderPath() + QStringLiteral("/tempunzipped"));
  TestEventLog("ended-without-close");
  WatchThreadsAtStaticDestruction();
}

void OnMessage(QtMsgType Type, const QMessageLogContext &Context, const QString &Message) {
  if (PreviousMessageHandler) PreviousMessageHandler(Type, Context, Message);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Message)));
  // The toolkit's last words before its exit(1) on a lost display.
  if (Type == QtWarningMsg && Message.startsWith(QLatin1String("The X11 connection broke")))
    EndWithoutClose("display-lost");
}

void OnExit() { EndWithoutClose("exit"); }

bool WatchingThreads = false;

void LogOwnThreadsRunning() { TestEventLog("static-destruction-threads", OwnThreadsRunning().join(QLatin1Char(','))); }

// The test hook (VELMAP5_TEST_END_AT="<event>:<road>", under the event log):
// at the first main-thread event of that name the program takes the road
// out: "term" a SIGTERM, "close" the deck's close button, "display" the
// toolkit's end on a lost display (its warning, then exit(1)), "exit" an
// exit(0) from inside the program.
void EndAtTestMoment(const char *Event) {
  static const QByteArray wanted = qgetenv("VELMAP5_TEST_END_AT");
  static bool taken = false;
  const qsizetype colon = wanted.lastIndexOf(':');
  if (taken || colon < 0 || !OnMainThread() || wanted.left(colon) != Event) return;
  taken = true;
  const QByteArray road = wanted.mid(colon + 1);
  if (road == "term") {
    ::raise(SIGTERM);
  } else if (road == "close") {
    QMetaObject::invokeMethod(
        qApp, [] { if (DeckForm) DeckForm->close(); }, Qt::QueuedConnection);
  } else if (road == "display") {
    qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    std::exit(1);
  } else if (road == "exit") {
    std::exit(0);
  }
}

// A write to a peer that went away (the X server of a lost display, while
// the main thread sends it a picture) must come back as an error, which the
// toolkit turns into its lost-display end with the usual saves; SIGPIPE's
// default would end the process there and then, unsaved. A handler rather
// than SIG_IGN: a program this one starts gets the default back at exec.
void OnBrokenPipe(int) {}

void ReturnBrokenPipesAsErrors() {
  struct sigaction action {};
  action.sa_handler = OnBrokenPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

void RegisterExitHandler() {
  // Twice at most: at start-up and before the engine starts.
  if (ExitHandlerRegistrations >= 2) return;
  if (std::atexit(OnExit) == 0) ++ExitHandlerRegistrations;
}

}  // namespace

void InstallUnexpectedExitHandling() {
  MainThread = pthread_self();
  Installed = true;
  PreviousMessageHandler = qInstallMessageHandler(OnMessage);
  ReturnBrokenPipesAsErrors();
  RegisterExitHandler();
  if (!qEnvironmentVariableIsEmpty("VELMAP5_TEST_END_AT")) SetTestEventHook(EndAtTestMoment);
}

void RegisterExitHandlerAgain() { RegisterExitHandler(); }

void WatchThreadsAtStaticDestruction() {
  // On the lost display's road this runs just before the toolkit's exit(1),
  // on an exit's road inside the exit handlers (one registered then still runs).
  if (WatchingThreads || qEnvironmentVariableIsEmpty("VELMAP5_TEST_EVENT_LOG")) return;
  WatchingThreads = std::atexit(LogOwnThreadsRunning) == 0;
}

void StopThreadsAfterMessageLoop() {
  // The close query has saved everything; what it left running stops here.
  StopSoniqueVisPlugin();
  if (DeckForm) DeckForm->CancelUpdateCheck();
  StopProgramPlaylistRead();
  CancelAndJoinFreedbRequests();
  CancelAndJoinWorkerWait();
  if (LibraryForm) LibraryForm->FinishLibraryFile();
  FreeAudioApi();
  Ended = true;
}

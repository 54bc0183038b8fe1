/*
 * Loads the one DSP plug-in named in the settings into element 0 of DspPluginTable, runs each of
 * its entries inside a catch-all guard, and hands it to the mixing thread. LoadSelectedDspPlugin
 * checks the name, and LoadDspPlugin opens the library and calls Init, then AfterInit. Only after
 * that is the record published in ProcessRecord for ProcessActiveDspPlugin. ReleaseDspPlugin
 * switches the engine off and detaches the channel, then UnloadDspPlugin withdraws the record,
 * waits for running Process calls and sends BeforeQuit and Quit.
 */
#include "plugins/DspPluginHost.h"

#include <dlfcn.h>

#include <QWidget>
#include <atomic>
#include <thread>

#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/EngineApi.h"

VELMAP_dsp_PLUGIN_DLL_Table DspPluginTable;

namespace {

// The record the mixing thread may call Process on, and how many such calls
// are running right now.
std::atomic<TDspPluginRecord *> ProcessRecord{nullptr};
// Every ProcessActiveDspPlugin call raises this before it reads ProcessRecord. So a waiter that
// sees zero after clearing the pointer knows that no call can still be using the old record.
std::atomic<int> ProcessCallsRunning{0};

// Withdraws the record from the mixing thread and waits for its running
// Process calls; afterwards no Process call of this record can start.
void WithdrawFromProcessing(TDspPluginRecord *Record) {
  TDspPluginRecord *expected = Record;
  // Only the published record is waited for. A record that was never published returns at once,
  // since no Process call can hold it.
  if (!ProcessRecord.compare_exchange_strong(expected, nullptr)) return;
  while (ProcessCallsRunning.load() != 0) std::this_thread::yield();
}

bool CanCall(const TDspPluginRecord *Record) {
  // Loaded is false until Init returns 0 and again after Quit, so this test keeps every other
  // entry off a plug-in that is not initialised or has quit.
  return Record && Record->Loaded && Record->Plugin;
}

// Runs one entry of the plug-in; a failure inside is dropped.
template <typename Call>
void Guarded(Call call) {
  try {
    call();
  } catch (...) {
  }
}

void ReleaseLibrary(TDspPluginRecord *Record) {
  if (Record->LibHandle) dlclose(Record->LibHandle);
  Record->LibHandle = nullptr;
  Record->Plugin = nullptr;
  Record->FileName.clear();
}

}  // namespace

TDspPluginRecord *ActiveDspPlugin() {
  if (DspPluginTable.LoadedDspPluginCount <= 0 || DspPluginTable.LoadedDspPlugins.isEmpty())
    return nullptr;
  return DspPluginTable.LoadedDspPlugins.first();
}

QString DspPluginFolder() { return ProgramFolderPath() + "/dspplugins/"; }

int32_t GuardedDspPluginInit(TDspPluginRecord *Record, const QString &RootFolder) {
  if (!Record || !Record->Plugin || !Record->Plugin->Init) return VPDSP_INIT_FAILED;
  QByteArray folder = RootFolder.toUtf8();  // never null, zero-terminated
  int32_t result = VPDSP_INIT_FAILED;
  try {
    result = Record->Plugin->Init(folder.constData());
  } catch (...) {
    result = VPDSP_INIT_FAILED;
  }
  return result;
}

void CallDspPluginInit(TDspPluginRecord *Record, const QString &RootFolder) {
  // Init runs at most once per record. CanCall cannot gate it because Loaded is still false, so
  // the Loaded test does. A result of 0 means success.
  if (!Record || Record->Loaded) return;
  Record->Loaded = GuardedDspPluginInit(Record, RootFolder) == 0;
}

void CallDspPluginConfig(TDspPluginRecord *Record) {
  if (CanCall(Record) && Record->Plugin->Config) Guarded([&] { Record->Plugin->Config(); });
}

void CallDspPluginProcess(TDspPluginRecord *Record, void *Buffer, uint32_t Length,
                          int32_t BytesPerSample, int32_t NumberOfChannels, int32_t SampleRate) {
  if (CanCall(Record) && Record->Plugin->Process)
    Guarded([&] {
      Record->Plugin->Process(Buffer, Length, BytesPerSample, NumberOfChannels, SampleRate);
    });
}

void CallDspPluginChannelAttach(TDspPluginRecord *Record, uint32_t Channel) {
  if (!CanCall(Record) || !Record->Plugin->ChannelAttach) return;
  // The state is set before the call, so even when ChannelAttach throws, ReleaseDspPlugin still
  // sees an attached channel and detaches it.
  Record->ChannelAttached = true;
  Record->AttachedChannel = Channel;
  Guarded([&] { Record->Plugin->ChannelAttach(Channel); });
}

void CallDspPluginChannelDetach(TDspPluginRecord *Record, uint32_t Channel) {
  if (!CanCall(Record) || !Record->Plugin->ChannelDetach) return;
  Record->ChannelAttached = false;
  Record->AttachedChannel = 0;
  Guarded([&] { Record->Plugin->ChannelDetach(Channel); });
}

void CallDspPluginQuit(TDspPluginRecord *Record) {
  if (!CanCall(Record)) return;
  // Loaded is cleared before Quit runs, so no later guarded call reaches the plug-in, even if Quit
  // throws.
  Record->Loaded = false;
  if (Record->Plugin->Quit) Guarded([&] { Record->Plugin->Quit(); });
}

void CallDspPluginBeforeQuit(TDspPluginRecord *Record) {
  if (CanCall(Record) && Record->Plugin->BeforeQuit)
    Guarded([&] { Record->Plugin->BeforeQuit(); });
}

void CallDspPluginAfterInit(TDspPluginRecord *Record) {
  if (CanCall(Record) && Record->Plugin->AfterInit) Guarded([&] { Record->Plugin->AfterInit(); });
}

void ProcessActiveDspPlugin(void *Buffer, uint32_t Length, int32_t BytesPerSample,
                            int32_t NumberOfChannels, int32_t SampleRate) {
  ProcessCallsRunning.fetch_add(1);
  if (TDspPluginRecord *record = ProcessRecord.load())
    CallDspPluginProcess(record, Buffer, Length, BytesPerSample, NumberOfChannels, SampleRate);
  ProcessCallsRunning.fetch_sub(1);
}

bool LoadDspPlugin(TDspPluginRecord *&Record, const QString &FilePath, const QString &RootFolder,
                   uintptr_t MainWindowHandle, bool ReportFailure) {
  // The old record is withdrawn and unloaded first. The new one is not handed to the mixing thread
  // here; LoadSelectedDspPlugin does that after success.
  if (Record) UnloadDspPlugin(Record);
  Record = new TDspPluginRecord;
  bool ok = false;
  try {
    Record->LibHandle = dlopen(FilePath.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (Record->LibHandle) {
      auto entry = reinterpret_cast<Tvpdsp_Plugin_InterfaceProc>(
          dlsym(Record->LibHandle, VPDSP_PLUGIN_INTERFACE_NAME));
      if (entry) {
        Record->Plugin = entry();
        Record->FileName = FilePath;
        if (Record->Plugin) {
          // The window and module handles are filled in before Init, so the plug-in has them from
          // its first call.
          Record->Plugin->HostWindowHandle = MainWindowHandle;
          Record->Plugin->ModuleHandle = Record->LibHandle;
          PublishPromptsToPlugins();
          CallDspPluginInit(Record, RootFolder);
          if (Record->Loaded) {
            CallDspPluginAfterInit(Record);
            ok = true;
          }
        }
      }
    }
  } catch (...) {
    ok = false;
  }
  if (ok) return true;
  // A record whose Init failed never hears AfterInit, BeforeQuit or Quit.
  Record->Loaded = false;
  ReleaseLibrary(Record);
  delete Record;
  Record = nullptr;
  if (ReportFailure) ShowError(QStringLiteral("Error Loading dsp plugin: ") + FilePath);
  return false;
}

void UnloadDspPlugin(TDspPluginRecord *&Record) {
  if (!Record) return;
  WithdrawFromProcessing(Record);
  if (Record->Loaded && Record->LibHandle) {
    CallDspPluginBeforeQuit(Record);
    CallDspPluginQuit(Record);
  }
  ReleaseLibrary(Record);
  delete Record;
  Record = nullptr;
}

void LoadSelectedDspPlugin(bool ReportFailure) {
  // The count stays 0 during the load and after any failure, so ActiveDspPlugin returns null until
  // the record is ready.
  DspPluginTable.LoadedDspPluginCount = 0;
  if (DspPluginTable.LoadedDspPlugins.isEmpty()) DspPluginTable.LoadedDspPlugins.append(nullptr);
  // This is a reference into the list, so LoadDspPlugin and UnloadDspPlugin write the new record,
  // or null, straight into element 0.
  TDspPluginRecord *&record = DspPluginTable.LoadedDspPlugins[0];

  QString name = Options_VPDSPCurrentPluginName.Value;
  while (name.endsWith('/') || name.endsWith('\\')) name.chop(1);
  const QString root = DspPluginFolder();
  const QString path = root + name;
  // Only files directly inside the plug-in folder are ever loaded.
  if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.contains("..")) {
    if (record) UnloadDspPlugin(record);
    if (ReportFailure) ShowError(QStringLiteral("Error Loading dsp plugin: ") + path);
    return;
  }
  uintptr_t window = MainWindowHandle ? static_cast<uintptr_t>(MainWindowHandle->winId()) : 0;
  if (!LoadDspPlugin(record, path, root, window, ReportFailure)) return;
  DspPluginTable.LoadedDspPluginCount = 1;
  DSPPluginEnabled = record->Loaded;
  // Published last, after Init and AfterInit, so the mixing thread never sees a half-set-up
  // record.
  ProcessRecord.store(record);
}

void ReleaseDspPlugin() {
  TDspPluginRecord *record = ActiveDspPlugin();
  // Detach when the stored state says on, and also whenever the plug-in is
  // attached to a channel: the bridge must be off before the library goes.
  if (Options_LastVPDSPState.Value || (record && record->ChannelAttached)) {
    // The plug-in is switched off and the engine told before the plug-in is detached and unloaded.
    DSPPluginEnabled = false;
    if (VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState) VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState();
    if (record && record->ChannelAttached) CallDspPluginChannelDetach(record, record->AttachedChannel);
  }
  if (DspPluginTable.LoadedDspPluginCount > 0) {
    UnloadDspPlugin(DspPluginTable.LoadedDspPlugins[0]);
    DspPluginTable.LoadedDspPluginCount = 0;
  }
  DSPPluginEnabled = false;
}

void StoreDspActiveState() { Options_LastVPDSPState.Value = DSPPluginEnabled; }

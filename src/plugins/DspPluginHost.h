#pragma once
// DSP plug-in host: loads the one DSP plug-in named by the settings from
// "dspplugins/", calls its entry points under a guard and switches it on and
// off for the engine.
//
// Threads: everything runs on the main thread except ProcessActiveDspPlugin,
// which the engine's DSP bridge calls on the sound library's mixing thread.
// The record handed to the mixing thread is published through an atomic
// pointer with a count of running calls; unloading withdraws it and waits for
// running calls to return before the plug-in hears BeforeQuit, so no Process
// call runs once an unload has begun.
#include <QList>
#include <QString>
#include <cstdint>

#include "vpdsp_plugin.h"

// One loaded plug-in library.
struct tVELMAP_dsp_PLUGIN_API_LOADED_DLL_Structure {
  QString FileName;                           // absolute path of the library
  void *LibHandle = nullptr;                  // dlopen handle, null when none
  Tvpdsp_plugin_structure *Plugin = nullptr;  // the plug-in's own record
  bool Loaded = false;                        // Init succeeded and Quit not called yet
  bool ChannelAttached = false;               // ChannelAttach given, ChannelDetach not yet
  uint32_t AttachedChannel = 0;               // the channel of that ChannelAttach
};
using TDspPluginRecord = tVELMAP_dsp_PLUGIN_API_LOADED_DLL_Structure;

// The loaded DSP plug-ins; only element 0 is ever used. The plug-in is active
// for the engine while LoadedDspPluginCount > 0.
struct VELMAP_dsp_PLUGIN_DLL_Table {
  int32_t LoadedDspPluginCount = 0;
  QList<TDspPluginRecord *> LoadedDspPlugins;
};
extern VELMAP_dsp_PLUGIN_DLL_Table DspPluginTable;

// The first loaded plug-in, or null (main thread).
TDspPluginRecord *ActiveDspPlugin();

// "dspplugins/" under the program folder, with its trailing "/".
QString DspPluginFolder();

// Loads and initialises the library at an absolute path into a new record
// (an old record in the variable is unloaded first). On failure shows
// "Error Loading dsp plugin: " + path (unless the caller reports failures
// itself), leaves the variable null, returns false.
bool LoadDspPlugin(TDspPluginRecord *&Record, const QString &FilePath, const QString &RootFolder,
                   uintptr_t MainWindowHandle, bool ReportFailure = true);
// BeforeQuit and Quit when the record is Loaded, then releases the library
// and frees the record; the variable becomes null. Failures are ignored.
void UnloadDspPlugin(TDspPluginRecord *&Record);

// Guarded calls. Every call except Init does nothing unless the record is
// Loaded, has its plug-in record and the entry is provided.
void CallDspPluginInit(TDspPluginRecord *Record, const QString &RootFolder);
void CallDspPluginConfig(TDspPluginRecord *Record);
void CallDspPluginProcess(TDspPluginRecord *Record, void *Buffer, uint32_t Length,
                          int32_t BytesPerSample, int32_t NumberOfChannels, int32_t SampleRate);
void CallDspPluginChannelAttach(TDspPluginRecord *Record, uint32_t Channel);
void CallDspPluginChannelDetach(TDspPluginRecord *Record, uint32_t Channel);
void CallDspPluginQuit(TDspPluginRecord *Record);
void CallDspPluginBeforeQuit(TDspPluginRecord *Record);
void CallDspPluginAfterInit(TDspPluginRecord *Record);
// Init's guarded result: 65535 when missing, failing or throwing.
int32_t GuardedDspPluginInit(TDspPluginRecord *Record, const QString &RootFolder);

// Mixing thread: Process of the active plug-in, when there is one.
void ProcessActiveDspPlugin(void *Buffer, uint32_t Length, int32_t BytesPerSample,
                            int32_t NumberOfChannels, int32_t SampleRate);

// Loads the plug-in named by Options_VPDSPCurrentPluginName into element 0.
// A name with a path separator or ".." is refused like a missing library.
// ReportFailure false: no message, the caller tells the user.
void LoadSelectedDspPlugin(bool ReportFailure = true);
// Switches the plug-in off for the engine (detaching the bridge when it is
// attached) and unloads it.
void ReleaseDspPlugin();
// Options_LastVPDSPState := DSPPluginEnabled.
void StoreDspActiveState();

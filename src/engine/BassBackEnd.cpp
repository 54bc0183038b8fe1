// The back end's life: registration at program start, the file-type table,
// binding and start at the deck's first show, shut-down at close, and the two
// routines through which engine failures reach the user.
#include "engine/BassBackEnd.h"
#include "engine/VideoPlayback.h"
#include "engine/BassRecording.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <cmath>

#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"
#include "engine/BassAnalysis.h"
#include "engine/BassCD.h"
#include "engine/BassEffects.h"
#include "engine/BassEqualizer.h"
#include "engine/EqualizerFilters.h"

// Filled by RegisterBassAudioApi from BASS_GetVersion.
DWORD BassVersion = 0;
QString BassVersionText;

// Indexed by error code. BassErrorMessageText reads it only for codes 0 to 46, and several codes
// have an empty text.
const char *const BassErrorTexts[BassErrorTextCount] = {
    "all is OK",                                    // 0
    "memory error",                                 // 1
    "can't open the file",                          // 2
    "can't find a free sound driver",               // 3
    "the sample buffer was lost",                   // 4
    "invalid handle",                               // 5
    "unsupported sample format",                    // 6
    "invalid position",                             // 7
    "BASS_Init has not been successfully called",   // 8
    "BASS_Start has not been successfully called",  // 9
    "",                                             // 10
    "",                                             // 11
    "no CD in drive",                               // 12
    "invalid track number",                         // 13
    "already initialized/paused/whatever",          // 14
    "",                                             // 15
    "",                                             // 16
    "not an audio track",                           // 17
    "can't get a free channel",                     // 18
    "an illegal type was specified",                // 19
    "an illegal parameter was specified",           // 20
    "no 3D support",                                // 21
    "no EAX support",                               // 22
    "illegal device number",                        // 23
    "not playing",                                  // 24
    "illegal sample rate",                          // 25
    "",                                             // 26
    "the stream is not a file stream",              // 27
    "",                                             // 28
    "no hardware voices available",                 // 29
    "",                                             // 30
    "the MOD music has no sequence data",           // 31
    "no internet connection could be opened",       // 32
    "couldn't create the file",                     // 33
    "effects are not enabled",                      // 34
    "",                                             // 35
    "",                                             // 36
    "requested data is not available",              // 37
    "the channel is a \"decoding channel\"",        // 38
    "a sufficient DirectX version is not installed",  // 39
    "connection timedout",                          // 40
    "unsupported file format",                      // 41
    "unavailable speaker",                          // 42
    "invalid BASS version (used by add-ons)",       // 43
    "codec is not available/supported",             // 44
    "the channel/file has ended",                   // 45
    "the device is busy",                           // 46
};

// Four bytes of a version number, high to low, in decimal joined by ".".
static QString VersionBytesText(DWORD version) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg((version >> 24) & 0xFF)
      .arg((version >> 16) & 0xFF)
      .arg((version >> 8) & 0xFF)
      .arg(version & 0xFF);
}

// The window handle plug-ins receive (0 when no main window exists yet).
static uint64_t MainWindowId() {
  // Returns 0 before the main window exists, so plug-ins loaded that early receive 0.
  return MainWindowHandle ? uint64_t(MainWindowHandle->winId()) : 0;
}

void RegisterBassAudioApi() {
  // Rounds each centre frequency to an integer for the band table. Under the default
  // round-to-nearest-even mode, 31.5 gives 32.
  for (int i = 0; i < EqualizerBandCount; ++i)
    EqualizerBandFrequencies[i] = int32_t(std::nearbyint(EqualizerCentreFrequencies[i]));
  BassVersion = BASS_GetVersion();
  BassVersionText = VersionBytesText(BassVersion);
  // Tested before the row is filled, so only the first call sees an empty LoadProcedure and
  // AudioAPICount is raised once however often this runs.
  const bool firstRegistration = !AudioAPIToLoadTable[1].LoadProcedure;
  VELMAP_AUDIOVIDEO_API_AudioAPIToLoadStructure &row = AudioAPIToLoadTable[1];
  row.LoadProcedure = BindBassAudioApi;
  row.Description = "BASS " + BassVersionText +
                    " - sound library of the Velmora Audio Player, built on FFmpeg, mpg123, "
                    "libopenmpt, SoundTouch and SDL2";
  row.ShortName = "BASS " + BassVersionText;
  row.Version = BassVersionText;
  row.DllName = BassHandlerName;
  // Bound at registration rather than in BindBassAudioApi, so the file-type table can be built
  // before the library is started.
  VELMAP_AUDIOVIDEO_API_AddPluginFileTypes = BASSAPI_AddPluginFileTypes;
  if (firstRegistration) ++AudioAPICount;
}

void FinalizeBassAudioApi() { BassVersionText.clear(); }

static void EmptyOperation() {}

bool BindBassAudioApi() {
  VELMAP_AUDIOVIDEO_API_ShutdownAudio = BASSAPI_Shutdown;
  VELMAP_AUDIOVIDEO_API_Play = BASSAPI_Play;
  VELMAP_AUDIOVIDEO_API_Pause = BASSAPI_Pause;
  VELMAP_AUDIOVIDEO_API_Resume = BASSAPI_Resume;
  VELMAP_AUDIOVIDEO_API_Stop = BASSAPI_Stop;
  VELMAP_AUDIOVIDEO_API_OpenCurrentFile = BASSAPI_OpenCurrentFile;
  VELMAP_AUDIOVIDEO_API_GetFileLength = BASSAPI_GetFileLength;
  VELMAP_AUDIOVIDEO_API_CloseCurrentFile = BASSAPI_CloseCurrentFile;
  VELMAP_AUDIOVIDEO_API_EmptyOperation1 = EmptyOperation;
  VELMAP_AUDIOVIDEO_API_EmptyOperation2 = EmptyOperation;
  VELMAP_AUDIOVIDEO_API_SetVolume = BASSAPI_SetVolume;
  VELMAP_AUDIOVIDEO_API_EmptyOperation3 = EmptyOperation;
  VELMAP_AUDIOVIDEO_API_SetPan = BASSAPI_SetPan;
  VELMAP_AUDIOVIDEO_API_SetPitch = BASSAPI_SetPitch;
  VELMAP_AUDIOVIDEO_API_SetTempo = BASSAPI_SetTempo;
  VELMAP_AUDIOVIDEO_API_SetSampleRate = BASSAPI_SetSampleRate;
  VELMAP_AUDIOVIDEO_API_EmptyOperation4 = EmptyOperation;
  VELMAP_AUDIOVIDEO_API_GetVisualWaveData = BASSAPI_GetVisualWaveData;
  VELMAP_AUDIOVIDEO_API_GetWaveData = BASSAPI_GetWaveData;
  VELMAP_AUDIOVIDEO_API_GetFFTData = BASSAPI_GetFFTData;
  VELMAP_AUDIOVIDEO_API_GetChannelFFTData = BASSAPI_GetChannelFFTData;
  VELMAP_AUDIOVIDEO_API_GetLevel = BASSAPI_GetLevel;
  VELMAP_AUDIOVIDEO_API_GetCPUUsage = BASSAPI_GetCPUUsage;
  VELMAP_AUDIOVIDEO_API_SetBufferLength = BASSAPI_SetBufferLength;
  VELMAP_AUDIOVIDEO_API_OpenWAVWriter = BASSAPI_OpenWAVWriter;
  VELMAP_AUDIOVIDEO_API_CloseWAVWriter = BASSAPI_CloseWAVWriter;
  VELMAP_AUDIOVIDEO_API_StartWAVWriterDSP = BASSAPI_StartWAVWriterDSP;
  VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP = BASSAPI_StopWAVWriterDSP;
  VELMAP_AUDIOVIDEO_API_ApplyEqualizerState = BASSAPI_ApplyEqualizerState;
  VELMAP_AUDIOVIDEO_API_ApplyFadeState = BASSAPI_ApplyFadeState;
  VELMAP_AUDIOVIDEO_API_ApplyDynamicAmplificationState = BASSAPI_ApplyDynamicAmplificationState;
  VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState = BASSAPI_ApplyDSPPluginState;
  VELMAP_AUDIOVIDEO_API_EmptyOperation5 = EmptyOperation;
  VELMAP_AUDIOVIDEO_API_EmptyOperation6 = EmptyOperation;
  VELMAP_AUDIOVIDEO_API_EmptyOperation7 = EmptyOperation;
  VELMAP_AUDIOVIDEO_API_UpdateEqualizerBands = BASSAPI_UpdateEqualizerBands;
  VELMAP_AUDIOVIDEO_API_Seek = BASSAPI_Seek;
  VELMAP_AUDIOVIDEO_API_UpdatePosition = BASSAPI_UpdatePosition;
  VELMAP_AUDIOVIDEO_API_SetModulePanSeparation = BASSAPI_SetModulePanSeparation;
  VELMAP_AUDIOVIDEO_API_UpdatePlaybackState = BASSAPI_UpdatePlaybackState;
  VELMAP_AUDIOVIDEO_API_GetSoundDeviceReport = BASSAPI_GetSoundDeviceReport;
  VELMAP_AUDIOVIDEO_API_GetCDDriveReport = BASSAPI_GetCDDriveReport;
  VELMAP_AUDIOVIDEO_API_GetCDDiscID = BASSAPI_GetCDDiscID;
  VELMAP_AUDIOVIDEO_API_GetCDTrackList = BASSAPI_GetCDTrackList;
  VELMAP_AUDIOVIDEO_API_FileHasVideo = FileHasVideoStream;
  // 48 (the recording dialog) is bound by the dialog when it is created.
  VELMAP_AUDIOVIDEO_API_SelectRecordingInput = BASSAPI_SelectRecordingInput;
  VELMAP_AUDIOVIDEO_API_ConvertFile = BASSAPI_ConvertFile;
  VELMAP_AUDIOVIDEO_API_GetModuleInfo = BASSAPI_GetModuleInfo;
  VELMAP_AUDIOVIDEO_API_GetFileTags = BASSAPI_GetFileTags;
  // The version result is returned, but the library is started and every variable above stays
  // bound even on a mismatch.
  const bool versionOk = StartBassAudio();
  // Cleared after the start, so no end-of-media flag from earlier playback survives.
  EndOfMediaReached = false;
  return versionOk;
}

QStringList ListBassAddonFiles() {
  QStringList files;
  // QDir's name filters are case-sensitive on Linux; compare by hand instead.
  const QFileInfoList all = QDir(ProgramFolderPath()).entryInfoList(QDir::Files, QDir::Name);
  // The listing is sorted by name, so add-ons are found and loaded in a fixed order.
  for (const QFileInfo &info : all) {
    const QString name = info.fileName();
    if (!name.startsWith("bass", Qt::CaseInsensitive) ||
        !name.endsWith(".so", Qt::CaseInsensitive))
      continue;
    // The core library and the CD add-on are left out by name, in any letter case.
    if (name.compare("bass.so", Qt::CaseInsensitive) == 0 ||
        name.compare("basscd.so", Qt::CaseInsensitive) == 0)
      continue;
    files.append(info.absoluteFilePath());
  }
  return files;
}

bool StartBassAudio() {
  // Handles and states are reset before the library starts, so no handle from an earlier start is
  // taken as open.
  StreamHandle = 0;
  UrlStreamHandle = 0;
  MusicHandle = 0;
  CDStreamHandle = 0;
  CDAnalogPlaying = false;
  ShoutcastConnectState = ShoutcastIdle;
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
  PlayState = 2;
  RecordingState = 2;

  // Compares the top two bytes of the running library's version with the header's, so 2.4.x.y
  // matches a 2.4 header whatever x and y are.
  const bool result = (BASS_GetVersion() >> 16) == BASSVERSION;

  // The buffer length, float DSP and network timeout are set before BASS_Init runs.
  BASSAPI_SetBufferLength();
  BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1);
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 10000);

  // Device -1 is the default output. When it fails, device 0 (no sound) is started so the engine
  // still runs, and BuildSoundDeviceReport then reports no sound.
  if (!BASS_Init(-1, DSPOutputInfo.SampleRate, BASS_DEVICE_LATENCY, nullptr, nullptr)) {
    Prompts().message(PromptKind::Error, "Error",
                      "Can't initialize digital sound system\nStarting with NO sound");
    BASS_Init(0, DSPOutputInfo.SampleRate, BASS_DEVICE_LATENCY, nullptr, nullptr);
  }

  // Add-ons are loaded for good; BASS_PluginFree(0) releases them at the end.
  for (const QString &file : ListBassAddonFiles()) {
    HPLUGIN plugin = 0;
    try {
      plugin = BASS_PluginLoad(file.toUtf8().constData(), 0);
    } catch (...) {
      if (plugin) BASS_PluginFree(plugin);
    }
  }

  // Input plug-ins receive the main window id, or 0 when that window does not exist yet.
  LoadAllInputPlugins(MainWindowId());

  // Rebuilt on each start. Inputs are enumerated from 0 until the library returns no name, giving
  // entries such as "Line (line-in )".
  RecordingInputNames.clear();
  if (BASS_RecordInit(-1)) {
    for (int i = 0;; ++i) {
      const char *name = BASS_RecordGetInputName(i);
      if (!name) break;
      RecordingInputNames.append(QString::fromUtf8(name) + " (" + RecordingInputTypeName(i) +
                                 " )");
    }
  } else {
    // Reported through ShowBassErrorMessage, so nothing is shown when PlaylistHaltOnDefectiveFile
    // is off.
    ShowBassErrorMessage("Can't initialize device");
  }

  BASS_Start();
  // Decides FloatDSPEnabled after the output has started.
  CreateSilentStream();
  TempoProcessingEnabled = false;
  return result;
}

void CreateSilentStream() {
  // Float DSP stays off unless a float stream at the output rate can be created; that probe stream
  // is freed at once.
  FloatDSPEnabled = false;
  const HSTREAM probe = BASS_StreamCreate(DSPOutputInfo.SampleRate, 2,
                                          BASS_SAMPLE_FLOAT | BASS_UNICODE, STREAMPROC_DUMMY,
                                          nullptr);
  if (probe) {
    BASS_StreamFree(probe);
    FloatDSPEnabled = true;
  }
}

void AddAddonFileTypes(const QString &addonFileName, const BASS_PLUGININFO *info) {
  if (!info) return;
  const QString version = VersionBytesText(info->version);
  for (DWORD f = 0; f < info->formatc; ++f) {
    const BASS_PLUGINFORM &format = info->formats[f];
    const QString name = QString::fromUtf8(format.name ? format.name : "");
    const QStringList masks =
        QString::fromUtf8(format.exts ? format.exts : "").split(';', Qt::SkipEmptyParts);
    for (const QString &mask : masks) {
      // Drops the mask's first character and upper-cases the rest, so "*.mo3" becomes ".MO3"; a
      // one-character mask gives an empty extension and is skipped.
      const QString extension = mask.mid(1).toUpper();
      // An extension already in the table is not added again, so the first source that claims it
      // keeps it.
      if (extension.isEmpty() || IsSupportedFileType(extension)) continue;
      AddSupportedFileType(extension, VELMAP_AUDIOVIDEO_API_mtStream, addonFileName, version,
                           name + " (" + mask + ")");
    }
  }
}

void AddInputPluginFileTypes(const QString &pluginFileName, const TInputPluginInfo &info) {
  VELMAP_AUDIOVIDEO_API_MediaFileType type;
  switch (info.PluginType) {
    case 0: type = VELMAP_AUDIOVIDEO_API_mtvpInputStream; break;
    case 1: type = VELMAP_AUDIOVIDEO_API_mtvpInputPLAYLIST; break;
    case 2: type = VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES; break;
    default: return;  // picture and skin-archive plug-ins add no rows
  }
  // The plug-in's version number is shown as plain decimal.
  const QString version = QString::number(info.Version);
  for (const TInputPluginFormat &format : info.Formats) {
    if (format.Extension.isEmpty() || IsSupportedFileType(format.Extension.toUpper())) continue;
    AddSupportedFileType(format.Extension, type, pluginFileName, version,
                         format.Description + " (*" + format.Extension + ")");
  }
}

void BASSAPI_AddPluginFileTypes() {
  // Order decides who owns an extension, since later duplicates add nothing. The sequence is
  // built-in stream types, then add-ons in name order, then modules and video, the playlist type,
  // and the input plug-ins last.
  AddBuiltInStreamFileTypes();
  for (const QString &file : ListBassAddonFiles()) {
    // Each add-on is loaded only long enough to read its formats and then freed; StartBassAudio
    // loads them separately for playback.
    const HPLUGIN plugin = BASS_PluginLoad(file.toUtf8().constData(), 0);
    if (!plugin) continue;
    try {
      AddAddonFileTypes(QFileInfo(file).fileName(), BASS_PluginGetInfo(plugin));
    } catch (...) {
    }
    BASS_PluginFree(plugin);
  }
  AddBuiltInModuleAndVideoFileTypes();
  AddBuiltInPlaylistFileType();
  for (const QString &file : ListInputPluginFiles()) {
    tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *record = nullptr;
    // Plug-ins are loaded one at a time to read their info and unloaded afterwards; one that fails
    // to load is skipped.
    if (!LoadInputPlugin(record, file, MainWindowId())) continue;
    TInputPluginInfo info;
    if (ReadInputPluginInfo(record, info)) AddInputPluginFileTypes(QFileInfo(file).fileName(), info);
    UnloadInputPlugin(record);
  }
}

void BASSAPI_Shutdown() {
  // A connect under way ends here: its thread reports nothing, and is joined
  // once BASS_Free has ended its download.
  CancelEngineConnect();
  CloseVideo(VideoHandle);
  VideoHandle = 0;
  // Analog CD playback has no channel handle, so it is stopped on the drive itself.
  if (BASS_CD_Analog_IsActive(CDDriveIndex) == BASS_ACTIVE_PLAYING) BASS_CD_Analog_Stop(CDDriveIndex);
  CDAnalogPlaying = false;
  // Output is stopped before any channel is freed.
  BASS_Stop();
  FreeChannelHandle(StreamHandle);
  // exchange clears the shared handle before the stream is freed, so readers on other threads see
  // 0 from this point on.
  if (UrlStreamHandle) BASS_StreamFree(UrlStreamHandle.exchange(0));
  ShoutcastConnectState = ShoutcastIdle;
  FreeChannelHandle(MusicHandle);
  FreeChannelHandle(CDStreamHandle);
  ClearSupportedFileTypes();
  UnloadAllInputPlugins();
  // The DSP is stopped before the writer it feeds is closed.
  BASSAPI_StopWAVWriterDSP();
  BASSAPI_CloseWAVWriter();
  StopRecording();
  RecordingInputNames.clear();
  // Recording is stopped before its device is freed, and the output device is freed after it.
  BASS_RecordFree();
  BASS_Free();
  // Must follow BASS_Free; called earlier, it would wait on a download the library has not yet
  // ended.
  FinishAbandonedConnects();
  // A handle of 0 frees every add-on loaded by StartBassAudio, after the library itself is freed.
  BASS_PluginFree(0);
}

void BASSAPI_SetBufferLength() { BASS_SetConfig(BASS_CONFIG_BUFFER, DWORD(BufferLengthSetting)); }

QString RecordingInputTypeName(int input) {
  static const char *const names[] = {"digital",    "line-in",   "microphone", "midi synth",
                                      "analog cd",  "telephone", "pc speaker", "wave/pcm",
                                      "aux",        "analog"};
  // The input's type sits in the top byte of its flags, and a failure (-1) becomes 0. A type byte
  // of 3 picks names[2], "microphone", while 0 or anything above 10 gives "undefined".
  const DWORD value = BASS_RecordGetInput(input, nullptr);
  const int type = value == DWORD(-1) ? 0 : int((value & BASS_INPUT_TYPE_MASK) >> 24);
  if (type < 1 || type > 10) return "undefined";
  return names[type - 1];
}

// What the output really is: the device SDL plays on (or the no-sound
// device), the driver SDL uses for it, and the rate and channels it runs at.
QString BuildSoundDeviceReport() {
  // A return of -1 means there is no current device; the name then stays as it was and the driver
  // stays empty.
  const DWORD device = BASS_GetDevice();
  BASS_DEVICEINFO deviceInfo{};
  QString driver;
  if (device != DWORD(-1) && BASS_GetDeviceInfo(device, &deviceInfo)) {
    // As a side effect, DSPOutputInfo.DeviceName is updated for the rest of the program.
    if (deviceInfo.name) DSPOutputInfo.DeviceName = QString::fromUtf8(deviceInfo.name);
    if (deviceInfo.driver) driver = QString::fromUtf8(deviceInfo.driver);
  }
  BASS_INFO info{};
  BASS_GetInfo(&info);
  // Device 0 is the no-sound device StartBassAudio falls back to.
  const bool noSound = device == 0;
  QString r;
  r += "Sound Device used by Velmora Audio Player : " + DSPOutputInfo.DeviceName + "\n";
  r += "\n";
  r += "Output Device\n";
  r += "------------------------------\n";
  r += "Audio driver (SDL) = " +
       (noSound ? QStringLiteral("none (no sound: the channels play on a clock)")
                : driver.isEmpty() ? QStringLiteral("unknown") : driver) +
       "\n";
  r += "Device name = " + DSPOutputInfo.DeviceName + "\n";
  r += QStringLiteral("Sampling rate = %1 Hz\n").arg(info.freq);
  r += QStringLiteral("Channels = %1\n").arg(info.speakers);
  r += QString((info.flags & DSCAPS_CONTINUOUSRATE)
                   ? "The device supports all sampling rates between minimum and maximum sampling rate."
                   : "The device doesn't support all sampling rates between minimum and maximum sampling rate.") +
       "\n";
  r += "Channels are mixed in software and converted to the device's rate.\n";
  r += "\n";
  r += "Device Info\n";
  r += "-----------------------------------\n";
  r += QStringLiteral("Minimum sampling rate supported = %1\n").arg(info.minrate);
  r += QStringLiteral("Maximum sampling rate supported = %1\n").arg(info.maxrate);
  r += QStringLiteral("SDL version = %1\n").arg(info.dsver);
  r += QStringLiteral("Device Latency = %1ms\n").arg(info.latency);
  r += QStringLiteral("Minimum Recommended Buffer Length = %1ms").arg(info.minbuf);
  return r;
}

void BASSAPI_GetSoundDeviceReport() {
  SoundDeviceReport = BuildSoundDeviceReport();
  Prompts().message(PromptKind::Information, "BASS INFO", SoundDeviceReport);
}

QString BassErrorMessageText(const QString &text, int code) {
  // Codes 0 to 46 get their table text, even an empty one; other codes such as -1 get only the
  // number. For example, code 2 gives Text, then "(Error Message: can't open the file)", then
  // "(Error code: 2)".
  if (code >= 0 && code < BassErrorTextCount)
    return text + "\n(Error Message: " + BassErrorTexts[code] + ")\n(Error code: " +
           QString::number(code) + ")";
  return text + "\n(Error code: " + QString::number(code) + ")";
}

bool ShowBassErrorMessage(const QString &text) {
  // The library keeps its error code per thread, so this must run on the thread whose call failed.
  const int code = BASS_ErrorGetCode();
  if (code == BASS_OK) return true;
  return ShowBassErrorMessageForCode(text, code);
}

bool ShowBassErrorMessageForCode(const QString &text, int code) {
  // A code of 0 would read as success, so BASS_ERROR_UNKNOWN is shown instead.
  if (code == BASS_OK) code = BASS_ERROR_UNKNOWN;
  // Checked before any stop or prompt: with halting off nothing is shown, and false tells the
  // caller to move on.
  if (!PlaylistHaltOnDefectiveFile) return false;
  // Playback stops before the message box opens.
  BASSAPI_Stop();
  Prompts().message(PromptKind::Error, "Error", BassErrorMessageText(text, code));
  return true;
}

void ShowBassErrorCodeMessage(const QString &text) {
  // Unlike ShowBassErrorMessage, this ignores PlaylistHaltOnDefectiveFile, does not stop playback,
  // and shows the code even when it is 0.
  Prompts().message(PromptKind::Information, "Error",
                    QString::asprintf("%s\n(error code: %d)", text.toUtf8().constData(),
                                      BASS_ErrorGetCode()));
}

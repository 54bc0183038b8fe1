#pragma once
// The contract between the playback engine and the rest of the player.
//
// Windows drive the engine only through the procedure variables below and the
// engine state globals: they set inputs (file name, section, slider values,
// effect switches) and call an operation; the engine writes its results
// (play state, position, length, bit rate, buffers, reports) for them to read.
// The variables stay null until the selected back end binds them at the
// deck's first show.
//
// Threads. Everything here belongs to the main thread except what is marked
// "shared": those values are also read or written by the Internet-stream
// connect thread, the sound library's download, sync and mixing threads or the
// visualisation thread, so they are std::atomic, or, for texts, guarded by
// ShoutcastMutex (take it for every read and write of the Shoutcast texts).
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/CommonRoutines.h"  // ControlValueTexts

class QWidget;
class QProgressBar;

// ---------------------------------------------------------------------------
// Media types
// ---------------------------------------------------------------------------

enum VELMAP_AUDIOVIDEO_API_MediaFileType : uint8_t {
  VELMAP_AUDIOVIDEO_API_mtStream = 0,                  // audio stream (built-in formats and add-ons)
  VELMAP_AUDIOVIDEO_API_mtShoutcastStream = 1,         // Internet stream (a URL)
  VELMAP_AUDIOVIDEO_API_mtMOD = 2,                     // tracker module
  VELMAP_AUDIOVIDEO_API_mtCDTrack = 3,                 // CD track read digitally
  VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack = 4,           // CD track through the drive's analog output
  VELMAP_AUDIOVIDEO_API_mtVIDEOStream = 5,             // media framework (video, DVD, MIDI, ...)
  VELMAP_AUDIOVIDEO_API_mtvpInputStream = 6,           // claimed by an input plug-in of type 0
  VELMAP_AUDIOVIDEO_API_mtvpInputPLAYLIST = 7,         // a playlist (.vpl or an input plug-in of type 1)
  VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES = 8,  // an archive (input plug-in of type 2) or a member
  VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE = 9,      // nothing plays it
};

// One row of the supported-file-type table.
struct TSupportedFileTypeStructure {
  QString Extension;  // with its dot, lower case (".mp3")
  VELMAP_AUDIOVIDEO_API_MediaFileType MediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
  QString HandlerName;  // "bass.so", an add-on's or plug-in's file name, ...
  uint32_t PluginHandle = 0;  // reserved
  QString HandlerVersion;     // " " where none
  QString Description;        // shown in dialogs and the preferences
};

// The table, in insertion order (lookups take the first match; row 0 is the
// ".cda" row once the built-in rows are in). Main thread only.
extern QList<TSupportedFileTypeStructure> SupportedFileTypes;
int SupportedFileTypeCount();

// Handler names of the built-in rows.
extern const char *const BassHandlerName;       // "bass.so"
extern const char *const BassCDHandlerName;     // "libbass.so" (its CD part)
extern const char *const VideoHandlerName;      // "GStreamer" (media framework rows)
extern const char *const BuiltInPluginHandlerName;  // "Built-in plugin "

void AddSupportedFileType(const QString &extension, VELMAP_AUDIOVIDEO_API_MediaFileType mediaType,
                          const QString &handlerName, const QString &handlerVersion,
                          const QString &description);
void DeleteSupportedFileType(int index);
void ClearSupportedFileTypes();
bool IsSupportedFileType(const QString &extension);
// Empties the table, then the .cda row and the five stream rows.
void AddBuiltInStreamFileTypes();
// The seven module rows and the twenty media-framework rows.
void AddBuiltInModuleAndVideoFileTypes();
// The ".vpl" row of the player's own playlists.
void AddBuiltInPlaylistFileType();

// Open-dialog filters ("Description|*.ext;*.EXT|" entries, Qt converts them).
void BuildFileTypeFilter(VELMAP_AUDIOVIDEO_API_MediaFileType mediaType, QString &masks,
                         QString &filterEntries);
void BuildOpenDialogFilter(QString &filter);
void BuildPlaylistFileFilter(bool withAllFiles, QString &filter);

// Archive members are named <archive path><archive ext>/<member name>.
VELMAP_AUDIOVIDEO_API_MediaFileType MediaTypeOfArchiveName(const QString &fileName);
void SplitArchiveFileName(const QString &fileName, QString &archivePath, QString &memberName,
                          QString &archiveExtension);

// The classification of a file name, URL or CD track name. Never fails.
VELMAP_AUDIOVIDEO_API_MediaFileType MediaFileTypeOfFile(const QString &fileName);

void ListSupportedFileTypeDescriptions(QStringList &list);
void SecondsToHMS(int64_t seconds, int32_t &hours, int32_t &minutes, int32_t &secs);

// ---------------------------------------------------------------------------
// Audio back-end registry
// ---------------------------------------------------------------------------

struct VELMAP_AUDIOVIDEO_API_AudioAPIToLoadStructure {
  bool (*LoadProcedure)() = nullptr;  // null: empty row
  QString Description;
  QString ShortName;
  QString Version;
  QString DllName;
};

constexpr int AudioAPITableSize = 10;  // rows 0..9; row 0 is never used
extern VELMAP_AUDIOVIDEO_API_AudioAPIToLoadStructure AudioAPIToLoadTable[AudioAPITableSize];
extern int32_t AudioAPICount;
extern int32_t SelectedAudioAPIIndex;
extern VELMAP_AUDIOVIDEO_API_AudioAPIToLoadStructure SelectedAudioAPI;

bool VELMAP_AUDIOVIDEO_API_SelectAudioAPI(int32_t index);

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

struct VELMAP_AUDIOVIDEO_API_DSPOutputInfoRecord {
  uint32_t SampleRate = 44100;
  uint8_t Channels = 2;
  QString DeviceName;  // written by the sound-device report
};

struct TVELMAP_AUDIOVIDEO_API_AudioFileTags {
  QString FileName, Title, Artist, Album, Genre, Year, Comment, Track, Composer, Copyright,
      Subtitle, AlbumArtist, Disc;
};

// The sample rate is written by the main thread at every open and read by
// the visualisation thread: an atomic that copies, converts and assigns like
// the plain number it was.
class TSharedSampleRate {
public:
  TSharedSampleRate(uint32_t Value = 0) : value_(Value) {}
  TSharedSampleRate(const TSharedSampleRate &Other) : value_(Other.value_.load(std::memory_order_relaxed)) {}
  TSharedSampleRate &operator=(const TSharedSampleRate &Other) {
    value_.store(Other.value_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  TSharedSampleRate &operator=(uint32_t Value) {
    value_.store(Value, std::memory_order_relaxed);
    return *this;
  }
  operator uint32_t() const { return value_.load(std::memory_order_relaxed); }

private:
  std::atomic<uint32_t> value_;
};

struct TChannelFormat {
  TSharedSampleRate SampleRate = 0;
  uint8_t Channels = 0;
  uint8_t BitsPerSample = 0;
  uint8_t BytesPerSample = 0;
};

// Station texts of an Internet stream (guarded by ShoutcastMutex).
struct ShoutcastStationNameType {
  QString URL, Notice1, Notice2, Name, Genre, StationURL, ServerType, MetaInterval, BitRate,
      AudioInfo, Description, ServerSoftware;
};
struct ShoutcastMETARecord {
  QString StreamTitle;
  QString StreamUrl;  // not written by the engine
};

// ---------------------------------------------------------------------------
// The procedure variables (numbers give the binding order)
// ---------------------------------------------------------------------------

using VELMAP_AUDIOVIDEO_API_Procedure = void (*)();
using VELMAP_AUDIOVIDEO_API_BoolFunction = bool (*)();

extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ShutdownAudio;        // 1
extern VELMAP_AUDIOVIDEO_API_BoolFunction VELMAP_AUDIOVIDEO_API_Play;              // 2
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_Pause;                // 3
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_Resume;               // 4
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_Stop;                 // 5
extern VELMAP_AUDIOVIDEO_API_BoolFunction VELMAP_AUDIOVIDEO_API_OpenCurrentFile;   // 6
extern int64_t (*VELMAP_AUDIOVIDEO_API_GetFileLength)(const QString &fileName);    // 7
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_CloseCurrentFile;     // 8
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation1;      // 9
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation2;      // 10
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetVolume;            // 11
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation3;      // 12
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetPan;               // 13
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetPitch;             // 14
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetTempo;             // 15
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetSampleRate;        // 16
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation4;      // 17
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetVisualWaveData;    // 18
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetWaveData;          // 19
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetFFTData;           // 20
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetChannelFFTData;    // 21
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetLevel;             // 22
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetCPUUsage;          // 23
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetBufferLength;      // 24
extern void (*VELMAP_AUDIOVIDEO_API_OpenWAVWriter)(uint8_t channels, uint32_t sampleRate,
                                                   uint8_t bitsPerSample);         // 25
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_CloseWAVWriter;       // 26
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_StartWAVWriterDSP;    // 27
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP;     // 28
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ApplyEqualizerState;  // 29
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ApplyFadeState;       // 30
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ApplyDynamicAmplificationState;  // 31
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState;  // 32
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation5;      // 33
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation6;      // 34
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation7;      // 35
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_UpdateEqualizerBands; // 36
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_Seek;                 // 37
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_UpdatePosition;       // 38
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetModulePanSeparation;  // 39
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_UpdatePlaybackState;  // 40
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetSoundDeviceReport; // 41
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetCDDriveReport;     // 42
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetCDDiscID;          // 43
extern VELMAP_AUDIOVIDEO_API_BoolFunction VELMAP_AUDIOVIDEO_API_GetCDTrackList;    // 44
extern void (*VELMAP_AUDIOVIDEO_API_GetModuleInfo)(const QString &fileName, QString &name,
                                                   QString &message, QStringList &instruments,
                                                   QStringList &samples);          // 45
extern TVELMAP_AUDIOVIDEO_API_AudioFileTags (*VELMAP_AUDIOVIDEO_API_GetFileTags)(
    const QString &fileName);                                                      // 46
extern bool (*VELMAP_AUDIOVIDEO_API_FileHasVideo)(const QString &fileName);        // 47
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ShowRecordingDialog;  // 48
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SelectRecordingInput; // 49
extern bool (*VELMAP_AUDIOVIDEO_API_ConvertFile)(
    const QString &sourceFile, const QString &outputNamedAfter, const QString &outputFolder,
    bool writeIntoOutputFolder, int32_t encoderIndex, QProgressBar *progressBar,
    bool keepSourceSubFolder, const TVELMAP_AUDIOVIDEO_API_AudioFileTags &tags,
    bool *cancelFlag);                                                             // 50
// Bound when the back end registers, not by its binding procedure.
extern VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_AddPluginFileTypes;

// Every variable above back to null (the state before the back end binds).
void ClearAudioApiProcedureVariables();

// ---------------------------------------------------------------------------
// Engine state. Sliders are 0..100 with 50 neutral.
// ---------------------------------------------------------------------------

// Inputs set by the windows before an operation.
extern QString CurrentFileName;
extern int32_t SectionStartSeconds, SectionEndSeconds;  // 0 and 0: the whole file
extern int32_t VolumeSetting, PanSetting, PitchSetting, TempoSetting, RateSetting;
extern int32_t SeekPercent;  // input of Seek, output of UpdatePosition
extern bool EqualizerEnabled, FadeEnabled, DynamicAmplificationEnabled, DSPPluginEnabled;
extern int32_t EqualizerPreAmpValue;
extern int32_t EqualizerBandValues[10];
extern double EqualizerBandSettings[11];  // preamp and ten bands as the engine uses them
extern int32_t EqualizerBandFrequencies[10];  // Hz, filled when the back end registers
extern int32_t BufferLengthSetting;           // ms, 500 at start
extern int32_t FadeLengthSetting;             // ms, 0 at start
extern bool ModuleNonInterpolatedSetting;
extern int16_t ModuleRampingSetting, ModuleSurroundSetting, ModulePlaybackModeSetting;
extern int16_t ModulePanSeparationSetting;  // 50 at start
extern int32_t CDPlaybackModeSetting;       // 1: CD tracks through the analog output
extern bool PlaylistHaltOnDefectiveFile;    // engine errors shown (true) or silent (false)
extern VELMAP_AUDIOVIDEO_API_DSPOutputInfoRecord DSPOutputInfo;
extern uint32_t RecordingSampleRateSetting;
extern uint8_t RecordingChannelsSetting;
extern int32_t RecordingInputIndex;
extern QWidget *MainWindowHandle;     // owner of message boxes and plug-in windows
extern QString ProgramFolder;         // without a trailing "/"
extern QWidget *VideoDisplayControl;  // drawing box of the visuals window
extern QString CDDiscIDFileName;
extern QString CDTrackListDrive;
extern QString WAVOutputFileName;

// Results written by the engine.
extern std::atomic<VELMAP_AUDIOVIDEO_API_MediaFileType> CurrentMediaType;  // shared
extern std::atomic<uint8_t> PlayState;  // shared; 0 playing, 1 paused, 2 stopped, 3 ended
extern bool EndOfMediaReached;
extern std::atomic<int64_t> MediaLengthSeconds;  // shared; at least 1 after an open
extern int64_t CurrentPositionSeconds;           // relative to the section start
extern int32_t PositionMinutesPart, PositionSecondsPart;
extern int64_t PositionPercent;
extern std::atomic<int16_t> BitRateKbps;  // shared (the stream-header parsers write it)
extern TChannelFormat CurrentChannelFormat;
extern double CPUUsage;
extern uint32_t LevelValue;  // left level in the low word, right in the high word
extern float FFTBuffer[512];
extern float ChannelFFTBuffer[512];  // 2048 bytes
extern float WaveBuffer[512];        // 2048 bytes
extern float VisualWaveBuffer[256][2];
extern double FFT10BandPeaks[10];

// Internet streams: 0 idle, 1 connecting, 2 connected, 3 failed.
enum : uint8_t {
  ShoutcastIdle = 0,
  ShoutcastConnecting = 1,
  ShoutcastConnected = 2,
  ShoutcastFailed = 3,
};
extern std::atomic<uint8_t> ShoutcastConnectState;  // shared
extern std::mutex ShoutcastMutex;  // guards the three texts below
extern QString ShoutcastStatusText;
extern ShoutcastStationNameType ShoutcastStationName;
extern ShoutcastMETARecord ShoutcastMETA;
extern std::atomic<bool> ShoutcastStationNameKnown;  // shared
// Copies taken under ShoutcastMutex, for readers on the main thread.
QString ShoutcastStatusTextSnapshot();
ShoutcastStationNameType ShoutcastStationNameSnapshot();
QString ShoutcastStreamTitleSnapshot();
void SetShoutcastStatusText(const QString &text);
// The tags a file on a web server carries in its own bytes (an ID3v2 tag at
// its start, an ID3v1 tag at its end), under ShoutcastMutex; the generation
// goes up at every change, so the deck takes each reading once.
extern TVELMAP_AUDIOVIDEO_API_AudioFileTags InternetFileTags;
extern uint64_t InternetFileTagsGeneration;
TVELMAP_AUDIOVIDEO_API_AudioFileTags InternetFileTagsSnapshot(uint64_t &Generation);
// Stores Tags as the current stream's (clears them with empty tags).
void SetInternetFileTags(const TVELMAP_AUDIOVIDEO_API_AudioFileTags &Tags);

extern QString CDDBQueryString, CDDBDiscID;
extern QStringList CDTrackList;
extern QString SoundDeviceReport, CDDriveReport;
extern bool WAVWriterActive;
extern std::atomic<uint32_t> WAVDataBytes;  // shared (the WAV writer counts on the mixer thread)
extern uint8_t RecordingState;  // 0 while recording, 2 when not
extern QStringList RecordingInputNames;
extern bool FloatDSPEnabled;
extern std::atomic<bool> TempoProcessingEnabled;  // shared (read by the DSP callbacks)
extern bool SubtitlesVisible;
extern bool SubtitlesLoaded;
extern QString SubtitleLine1, SubtitleLine2;
extern QString SubtitleFileName;

// Display texts of the sliders: volume, pan, pitch, seek position, tempo, rate,
// then the preamp and the ten equalizer bands.
extern QString ControlValueTexts[17];
extern QString &VolumeText;
extern QString &PanText;
extern QString &PitchText;
extern QString &SeekPositionText;
extern QString &TempoText;
extern QString &RateText;

// Back to the values of program start (tests; the program calls it never).
void ResetEngineStateToDefaults();

/*
 * Holds the engine's shared tables and state: the list of supported file types, with the dialog
 * filters and the file classification built from it; the table of back ends and the selected one;
 * the operation pointers a back end binds; and the global playback, Shoutcast, recording and
 * subtitle values. AddBuiltInStreamFileTypes clears the file-type list, and the other AddBuiltIn
 * functions append to it. Lookups take the first matching row. In this file the Shoutcast texts
 * and the Internet file tags are read and written only under ShoutcastMutex.
 */
#include "engine/EngineApi.h"

#include <algorithm>

#include "core/CommonRoutines.h"

// ---------------------------------------------------------------------------
// Supported-file-type table
// ---------------------------------------------------------------------------

QList<TSupportedFileTypeStructure> SupportedFileTypes;

const char *const BassHandlerName = "libbass.so";
// CD tracks are read by libbass.so itself (over libcdio); there is no separate CD library.
const char *const BassCDHandlerName = "libbass.so";
const char *const VideoHandlerName = "GStreamer";
const char *const BuiltInPluginHandlerName = "Built-in plugin ";

// Version text of the library that plays the built-in rows (back-end row 1).
static QString BuiltInHandlerVersion() { return AudioAPIToLoadTable[1].Version; }

int SupportedFileTypeCount() { return int(SupportedFileTypes.size()); }

// Stores the extension lower-cased and appends without checking for a row with the same extension.
// Lookups stop at the first match, so an earlier row wins over a later duplicate. Extensions carry
// their leading dot, as in ".mp3".
void AddSupportedFileType(const QString &extension, VELMAP_AUDIOVIDEO_API_MediaFileType mediaType,
                          const QString &handlerName, const QString &handlerVersion,
                          const QString &description) {
  TSupportedFileTypeStructure row;
  row.Extension = extension.toLower();
  row.MediaType = mediaType;
  row.HandlerName = handlerName;
  row.HandlerVersion = handlerVersion;
  row.Description = description;
  SupportedFileTypes.append(row);
}

// An index outside the list is ignored, so a stale index removes nothing.
void DeleteSupportedFileType(int index) {
  if (index >= 0 && index < SupportedFileTypes.size()) SupportedFileTypes.removeAt(index);
}

void ClearSupportedFileTypes() {
  while (!SupportedFileTypes.isEmpty()) DeleteSupportedFileType(SupportedFileTypes.size() - 1);
}

// The extension must include the dot, as the rows do. ".MP3" matches the ".mp3" row; "mp3" matches
// none.
bool IsSupportedFileType(const QString &extension) {
  for (const TSupportedFileTypeStructure &row : SupportedFileTypes)
    if (row.Extension.compare(extension, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Clears the list first, so it has to run before the module, video and playlist rows are appended.
// Calling it again drops those rows.
void AddBuiltInStreamFileTypes() {
  ClearSupportedFileTypes();
  const QString v = BuiltInHandlerVersion();
  AddSupportedFileType(".cda", VELMAP_AUDIOVIDEO_API_mtCDTrack, BassCDHandlerName, v,
                       "CDDA Audio Tracks (*.cda)");
  AddSupportedFileType(".mp3", VELMAP_AUDIOVIDEO_API_mtStream, BassHandlerName, v,
                       "MPEG Audio Files Layer III (*.mp3)");
  AddSupportedFileType(".mp2", VELMAP_AUDIOVIDEO_API_mtStream, BassHandlerName, v,
                       "MPEG Audio Files Layer II (*.mp2)");
  AddSupportedFileType(".mp1", VELMAP_AUDIOVIDEO_API_mtStream, BassHandlerName, v,
                       "MPEG Audio Files Layer I (*.mp1)");
  AddSupportedFileType(".ogg", VELMAP_AUDIOVIDEO_API_mtStream, BassHandlerName, v,
                       "Ogg Vorbis Files (*.ogg)");
  AddSupportedFileType(".wav", VELMAP_AUDIOVIDEO_API_mtStream, BassHandlerName, v,
                       "Windows Audio Files (*.wav)");
}

// Appends only. Module rows get the built-in library's version; media-framework rows get a single
// blank as their version.
void AddBuiltInModuleAndVideoFileTypes() {
  const QString v = BuiltInHandlerVersion();
  struct Row {
    const char *ext;
    const char *description;
  };
  static const Row modules[] = {
      {".xm", "Fast Tracker Modules (*.xm)"},   {".mod", "Protracker Modules (*.mod)"},
      {".s3m", "Scream Tracker Modules (*.s3m)"}, {".it", "Impulse Tracker Modules (*.it)"},
      {".mo3", "MO3 Encoder Files (*.mo3)"},    {".mtm", "Multi Tracker Modules (*.mtm)"},
      {".umx", "Unreal music Files (*.umx)"},
  };
  for (const Row &r : modules)
    AddSupportedFileType(r.ext, VELMAP_AUDIOVIDEO_API_mtMOD, BassHandlerName, v, r.description);
  static const Row framework[] = {
      {".midi", "MIDI Files (*.MIDI)"},
      {".mid", "MIDI Files (*.MID)"},
      {".rmi", "RMID MIDI Files (*.RMI)"},
      {".kar", "Karaoke MIDI Files (*.KAR)"},
      {".aiff", "Macintosh Files (*.aiff)"},
      {".aif", "Macintosh Files (*.aif)"},
      {".au", "Sun Audio Files (*.au)"},
      {".snd", "Sun Audio Files (*.snd)"},
      {".avi", "Audio-Video Interleaved (*.avi)"},
      {".mpg", "Motion Picture Experts Group (*.mpg)"},
      {".mpeg", "Motion Picture Experts Group (*.mpeg)"},
      {".mov", "Quicktime Movie (version 2 and lower) (*.mov)"},
      {".asf", "Advanced Streaming Format (*.asf)"},
      {".wmv", "Windows Media Video Files (*.wmv)"},
      {".vob", "DVD Video Object Files (*.vob)"},
      {".aob", "DVD Audio Object Files (*.aob)"},
      {".ifo", "DVD InFOrmation files (*.ifo)"},
      {".dat", "Video CD Files (*.dat)"},
      // Today's common containers, which the media framework here plays
      // (.avi and .mov have their rows above).
      {".mp4", "MPEG-4 Video Files (*.mp4)"},
      {".m4v", "MPEG-4 Video Files (*.m4v)"},
      {".mkv", "Matroska Video Files (*.mkv)"},
      {".webm", "WebM Video Files (*.webm)"},
  };
  for (const Row &r : framework)
    AddSupportedFileType(r.ext, VELMAP_AUDIOVIDEO_API_mtVIDEOStream, VideoHandlerName, " ",
                         r.description);
}

void AddBuiltInPlaylistFileType() {
  AddSupportedFileType(".vpl", VELMAP_AUDIOVIDEO_API_mtvpInputPLAYLIST, BuiltInPluginHandlerName,
                       " ", "Velmora Audio Player PlayList (*.vpl)");
}

// Both outputs are rebuilt from empty, and each row of the media type is added in both cases.
// Example: a ".mp3" row described "MPEG…" adds "MPEG…|*.mp3;*.MP3|" to filterEntries and
// "*.mp3;*.MP3;" to masks. filterEntries is therefore a run of label|pattern pairs, and masks is a
// pattern waiting for a label of its own.
void BuildFileTypeFilter(VELMAP_AUDIOVIDEO_API_MediaFileType mediaType, QString &masks,
                         QString &filterEntries) {
  masks.clear();
  filterEntries.clear();
  for (const TSupportedFileTypeStructure &row : SupportedFileTypes) {
    if (row.MediaType != mediaType) continue;
    const QString lower = row.Extension.toLower();
    const QString upper = row.Extension.toUpper();
    filterEntries += QStringLiteral("%1|*%2;*%3|").arg(row.Description, lower, upper);
    masks += QStringLiteral("*%1;*%2;").arg(lower, upper);
  }
}

// Builds masks and entries per media type from 0 to 8, then joins them as label|pattern pairs. The
// order is a combined group of all listed types, then groups of chosen types, then each type's own
// entries, and last "All Files".
void BuildOpenDialogFilter(QString &filter) {
  QString m[10], f[10];
  for (int t = 0; t <= 8; ++t)
    BuildFileTypeFilter(VELMAP_AUDIOVIDEO_API_MediaFileType(t), m[t], f[t]);
  filter = "All supported files|" + m[0] + m[1] + m[2] + m[3] + m[4] + m[5] + m[6] + m[8] + "|" +
           "All supported Audio stream files|" + m[0] + m[3] + m[4] + m[6] + "|" +
           "All supported Module files|" + m[2] + "|" + "All supported Video files|" + m[5] + "|" +
           "All supported Compressed files|" + m[8] + "|" + f[0] + f[1] + f[2] + f[3] + f[4] +
           f[5] + f[6] + f[8] + "All Files (*)|*|";
}

// With withAllFiles, the playlist rows get a combined group first and "All Files" last. Without
// it, only the rows' own entries are returned.
void BuildPlaylistFileFilter(bool withAllFiles, QString &filter) {
  QString masks, entries;
  BuildFileTypeFilter(VELMAP_AUDIOVIDEO_API_mtvpInputPLAYLIST, masks, entries);
  if (withAllFiles)
    filter = "All supported Playlist files|" + masks + "|" + entries + "All Files (*)|*|";
  else
    filter = entries;
}

// Position of an archive row's extension in the name that is followed by a
// path separator or the end of the name, or -1. The separator rule keeps a
// folder such as "/music/My.Zips/" from passing for an archive.
static qsizetype ArchiveExtensionPosition(const QString &name, const QString &extension) {
  // An empty extension never counts as a match.
  if (extension.isEmpty()) return -1;
  qsizetype from = 0;
  for (;;) {
    const qsizetype p = name.indexOf(extension, from, Qt::CaseInsensitive);
    if (p < 0) return -1;
    const qsizetype after = p + extension.size();
    // Example with ".zip": in "/m/a.zip/song.mp3" the match at 4 is followed by "/", so 4 is
    // returned. In "/music/My.Zips/x" the match is followed by "s", so the search goes on from the
    // next character and ends with -1.
    if (after == name.size() || name[after] == '/' || name[after] == '\\') return p;
    from = p + 1;
  }
}

// The first compressed-files row whose extension ends a path element decides the result. Rows of
// every other type are ignored.
VELMAP_AUDIOVIDEO_API_MediaFileType MediaTypeOfArchiveName(const QString &fileName) {
  for (const TSupportedFileTypeStructure &row : SupportedFileTypes)
    if (row.MediaType == VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES &&
        ArchiveExtensionPosition(fileName, row.Extension) >= 0)
      return VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES;
  return VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
}

// All three outputs are cleared first, so a name with no archive extension leaves them empty.
// Example: "/m/a.zip/song.mp3" gives archivePath "/m/a.zip", memberName "song.mp3" (the separator
// after the extension is skipped) and archiveExtension ".zip". The extension comes from the row,
// so it is lower-case even when the name has ".ZIP". Rows are tried in table order, and the first
// hit is used.
void SplitArchiveFileName(const QString &fileName, QString &archivePath, QString &memberName,
                          QString &archiveExtension) {
  archivePath.clear();
  memberName.clear();
  archiveExtension.clear();
  for (const TSupportedFileTypeStructure &row : SupportedFileTypes) {
    if (row.MediaType != VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES) continue;
    const qsizetype p = ArchiveExtensionPosition(fileName, row.Extension);
    if (p < 0) continue;
    const qsizetype end = p + row.Extension.size();
    archiveExtension = row.Extension;
    archivePath = fileName.left(end);
    // The archive itself (nothing after the extension) has no member name.
    if (end < fileName.size()) memberName = fileName.mid(end + 1);
    return;
  }
}

// The extension of the last path element, from its last "." (empty when it
// has none), so a folder name with dots gives no extension.
static QString ExtensionOfName(const QString &name) {
  // Example: in "/music/a.b/c" the last dot, at 8, comes before the last slash, at 10, so there is
  // no extension. "/music/c.MP3" gives ".MP3" with its case kept.
  const qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
  const qsizetype dot = name.lastIndexOf('.');
  if (dot < 0 || dot < slash) return QString();
  return name.mid(dot);
}

VELMAP_AUDIOVIDEO_API_MediaFileType MediaFileTypeOfFile(const QString &fileName) {
  // The order of the tests matters. A name IsUrl accepts is a Shoutcast stream whatever its
  // ending. An archive path wins over the member's extension, so "/m/a.zip/song.mp3" is classed as
  // compressed, not as a stream.
  if (IsUrl(fileName)) return VELMAP_AUDIOVIDEO_API_mtShoutcastStream;
  if (MediaTypeOfArchiveName(fileName) == VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES)
    return VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES;
  QString extension = ExtensionOfName(fileName).toUpper();
  // A ".temp" suffix is looked through: "song.mp3.temp" is typed by ".MP3". Only one such suffix
  // is removed.
  if (extension == ".TEMP")
    extension = ExtensionOfName(fileName.left(fileName.size() - extension.size())).toUpper();
  // The table is only read here (the reader and lengths threads call this
  // too): a CD track's row says CD, the setting says how it plays.
  for (const TSupportedFileTypeStructure &row : SupportedFileTypes) {
    if (row.Extension.compare(extension, Qt::CaseInsensitive) != 0) continue;
    // With CDPlaybackModeSetting at 1, a CD track row is reported as an analog CD track. Any other
    // value keeps the row's own type.
    if (row.MediaType == VELMAP_AUDIOVIDEO_API_mtCDTrack && CDPlaybackModeSetting == 1)
      return VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack;
    return row.MediaType;
  }
  // Before the engine binds its operations the video test is not available.
  if (VELMAP_AUDIOVIDEO_API_FileHasVideo && VELMAP_AUDIOVIDEO_API_FileHasVideo(fileName))
    return VELMAP_AUDIOVIDEO_API_mtVIDEOStream;
  return VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
}

// Appends to list, keeping the entries already in it.
void ListSupportedFileTypeDescriptions(QStringList &list) {
  for (const TSupportedFileTypeStructure &row : SupportedFileTypes) list.append(row.Description);
}

// Example: 3725 seconds gives 1 hour, 2 minutes and 5 seconds. Hours are not wrapped at 24.
void SecondsToHMS(int64_t seconds, int32_t &hours, int32_t &minutes, int32_t &secs) {
  hours = int32_t(seconds / 3600);
  const int64_t rest = seconds % 3600;
  minutes = int32_t(rest / 60);
  secs = int32_t(rest % 60);
}

// ---------------------------------------------------------------------------
// Back-end registry
// ---------------------------------------------------------------------------

VELMAP_AUDIOVIDEO_API_AudioAPIToLoadStructure AudioAPIToLoadTable[AudioAPITableSize];
int32_t AudioAPICount = 0;
// Starts at -1, meaning no back end is selected yet.
int32_t SelectedAudioAPIIndex = -1;
VELMAP_AUDIOVIDEO_API_AudioAPIToLoadStructure SelectedAudioAPI;

// Refuses an index outside the table and a row with no LoadProcedure; the previous selection then
// stays as it was. On success SelectedAudioAPI holds a copy of the row, so later edits to the
// table row do not reach it.
bool VELMAP_AUDIOVIDEO_API_SelectAudioAPI(int32_t index) {
  if (index < 0 || index >= AudioAPITableSize) return false;
  if (!AudioAPIToLoadTable[index].LoadProcedure) return false;
  SelectedAudioAPI = AudioAPIToLoadTable[index];
  SelectedAudioAPIIndex = index;
  return true;
}

// ---------------------------------------------------------------------------
// Procedure variables
// ---------------------------------------------------------------------------

VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ShutdownAudio = nullptr;
// Each operation starts null and stays null until a back end binds it. Calling one that is still
// null is undefined behaviour, so code that can run before binding tests the pointer first, as
// MediaFileTypeOfFile does with FileHasVideo.
VELMAP_AUDIOVIDEO_API_BoolFunction VELMAP_AUDIOVIDEO_API_Play = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_Pause = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_Resume = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_Stop = nullptr;
VELMAP_AUDIOVIDEO_API_BoolFunction VELMAP_AUDIOVIDEO_API_OpenCurrentFile = nullptr;
int64_t (*VELMAP_AUDIOVIDEO_API_GetFileLength)(const QString &) = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_CloseCurrentFile = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation1 = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation2 = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetVolume = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation3 = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetPan = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetPitch = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetTempo = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetSampleRate = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation4 = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetVisualWaveData = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetWaveData = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetFFTData = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetChannelFFTData = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetLevel = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetCPUUsage = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetBufferLength = nullptr;
void (*VELMAP_AUDIOVIDEO_API_OpenWAVWriter)(uint8_t, uint32_t, uint8_t) = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_CloseWAVWriter = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_StartWAVWriterDSP = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ApplyEqualizerState = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ApplyFadeState = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ApplyDynamicAmplificationState = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation5 = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation6 = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_EmptyOperation7 = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_UpdateEqualizerBands = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_Seek = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_UpdatePosition = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SetModulePanSeparation = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_UpdatePlaybackState = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetSoundDeviceReport = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetCDDriveReport = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_GetCDDiscID = nullptr;
VELMAP_AUDIOVIDEO_API_BoolFunction VELMAP_AUDIOVIDEO_API_GetCDTrackList = nullptr;
void (*VELMAP_AUDIOVIDEO_API_GetModuleInfo)(const QString &, QString &, QString &, QStringList &,
                                            QStringList &) = nullptr;
TVELMAP_AUDIOVIDEO_API_AudioFileTags (*VELMAP_AUDIOVIDEO_API_GetFileTags)(const QString &) =
    nullptr;
bool (*VELMAP_AUDIOVIDEO_API_FileHasVideo)(const QString &) = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_ShowRecordingDialog = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_SelectRecordingInput = nullptr;
bool (*VELMAP_AUDIOVIDEO_API_ConvertFile)(const QString &, const QString &, const QString &, bool,
                                          int32_t, QProgressBar *, bool,
                                          const TVELMAP_AUDIOVIDEO_API_AudioFileTags &,
                                          bool *) = nullptr;
VELMAP_AUDIOVIDEO_API_Procedure VELMAP_AUDIOVIDEO_API_AddPluginFileTypes = nullptr;

// Sets each operation listed here back to null, the state they start in.
void ClearAudioApiProcedureVariables() {
  VELMAP_AUDIOVIDEO_API_ShutdownAudio = nullptr;
  VELMAP_AUDIOVIDEO_API_Play = nullptr;
  VELMAP_AUDIOVIDEO_API_Pause = nullptr;
  VELMAP_AUDIOVIDEO_API_Resume = nullptr;
  VELMAP_AUDIOVIDEO_API_Stop = nullptr;
  VELMAP_AUDIOVIDEO_API_OpenCurrentFile = nullptr;
  VELMAP_AUDIOVIDEO_API_GetFileLength = nullptr;
  VELMAP_AUDIOVIDEO_API_CloseCurrentFile = nullptr;
  VELMAP_AUDIOVIDEO_API_EmptyOperation1 = nullptr;
  VELMAP_AUDIOVIDEO_API_EmptyOperation2 = nullptr;
  VELMAP_AUDIOVIDEO_API_SetVolume = nullptr;
  VELMAP_AUDIOVIDEO_API_EmptyOperation3 = nullptr;
  VELMAP_AUDIOVIDEO_API_SetPan = nullptr;
  VELMAP_AUDIOVIDEO_API_SetPitch = nullptr;
  VELMAP_AUDIOVIDEO_API_SetTempo = nullptr;
  VELMAP_AUDIOVIDEO_API_SetSampleRate = nullptr;
  VELMAP_AUDIOVIDEO_API_EmptyOperation4 = nullptr;
  VELMAP_AUDIOVIDEO_API_GetVisualWaveData = nullptr;
  VELMAP_AUDIOVIDEO_API_GetWaveData = nullptr;
  VELMAP_AUDIOVIDEO_API_GetFFTData = nullptr;
  VELMAP_AUDIOVIDEO_API_GetChannelFFTData = nullptr;
  VELMAP_AUDIOVIDEO_API_GetLevel = nullptr;
  VELMAP_AUDIOVIDEO_API_GetCPUUsage = nullptr;
  VELMAP_AUDIOVIDEO_API_SetBufferLength = nullptr;
  VELMAP_AUDIOVIDEO_API_OpenWAVWriter = nullptr;
  VELMAP_AUDIOVIDEO_API_CloseWAVWriter = nullptr;
  VELMAP_AUDIOVIDEO_API_StartWAVWriterDSP = nullptr;
  VELMAP_AUDIOVIDEO_API_StopWAVWriterDSP = nullptr;
  VELMAP_AUDIOVIDEO_API_ApplyEqualizerState = nullptr;
  VELMAP_AUDIOVIDEO_API_ApplyFadeState = nullptr;
  VELMAP_AUDIOVIDEO_API_ApplyDynamicAmplificationState = nullptr;
  VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState = nullptr;
  VELMAP_AUDIOVIDEO_API_EmptyOperation5 = nullptr;
  VELMAP_AUDIOVIDEO_API_EmptyOperation6 = nullptr;
  VELMAP_AUDIOVIDEO_API_EmptyOperation7 = nullptr;
  VELMAP_AUDIOVIDEO_API_UpdateEqualizerBands = nullptr;
  VELMAP_AUDIOVIDEO_API_Seek = nullptr;
  VELMAP_AUDIOVIDEO_API_UpdatePosition = nullptr;
  VELMAP_AUDIOVIDEO_API_SetModulePanSeparation = nullptr;
  VELMAP_AUDIOVIDEO_API_UpdatePlaybackState = nullptr;
  VELMAP_AUDIOVIDEO_API_GetSoundDeviceReport = nullptr;
  VELMAP_AUDIOVIDEO_API_GetCDDriveReport = nullptr;
  VELMAP_AUDIOVIDEO_API_GetCDDiscID = nullptr;
  VELMAP_AUDIOVIDEO_API_GetCDTrackList = nullptr;
  VELMAP_AUDIOVIDEO_API_GetModuleInfo = nullptr;
  VELMAP_AUDIOVIDEO_API_GetFileTags = nullptr;
  VELMAP_AUDIOVIDEO_API_FileHasVideo = nullptr;
  VELMAP_AUDIOVIDEO_API_ShowRecordingDialog = nullptr;
  VELMAP_AUDIOVIDEO_API_SelectRecordingInput = nullptr;
  VELMAP_AUDIOVIDEO_API_ConvertFile = nullptr;
}

// ---------------------------------------------------------------------------
// Engine state
// ---------------------------------------------------------------------------

QString CurrentFileName;
int32_t SectionStartSeconds = 0, SectionEndSeconds = 0;
int32_t VolumeSetting = 0, PanSetting = 0, PitchSetting = 0, TempoSetting = 0, RateSetting = 0;
int32_t SeekPercent = 0;
bool EqualizerEnabled = false, FadeEnabled = false, DynamicAmplificationEnabled = false,
     DSPPluginEnabled = false;
int32_t EqualizerPreAmpValue = 0;
int32_t EqualizerBandValues[10] = {};
double EqualizerBandSettings[11] = {};
int32_t EqualizerBandFrequencies[10] = {};
// 500 here and the 50 of ModulePanSeparationSetting are the start values
// ResetEngineStateToDefaults restores. The other settings it resets go back to 0 or false.
int32_t BufferLengthSetting = 500;
int32_t FadeLengthSetting = 0;
bool ModuleNonInterpolatedSetting = false;
int16_t ModuleRampingSetting = 0, ModuleSurroundSetting = 0, ModulePlaybackModeSetting = 0;
int16_t ModulePanSeparationSetting = 50;
int32_t CDPlaybackModeSetting = 0;
bool PlaylistHaltOnDefectiveFile = false;
VELMAP_AUDIOVIDEO_API_DSPOutputInfoRecord DSPOutputInfo;
uint32_t RecordingSampleRateSetting = 0;
uint8_t RecordingChannelsSetting = 0;
int32_t RecordingInputIndex = 0;
QWidget *MainWindowHandle = nullptr;
QString ProgramFolder;
QWidget *VideoDisplayControl = nullptr;
QString CDDiscIDFileName;
QString CDTrackListDrive;
QString WAVOutputFileName;

// CurrentMediaType, PlayState, MediaLengthSeconds and BitRateKbps are atomics, so a read never
// sees a half-written value. The position, level and buffer values next to them are plain.
std::atomic<VELMAP_AUDIOVIDEO_API_MediaFileType> CurrentMediaType{
    VELMAP_AUDIOVIDEO_API_mtStream};
std::atomic<uint8_t> PlayState{0};
bool EndOfMediaReached = false;
std::atomic<int64_t> MediaLengthSeconds{0};
int64_t CurrentPositionSeconds = 0;
int32_t PositionMinutesPart = 0, PositionSecondsPart = 0;
int64_t PositionPercent = 0;
std::atomic<int16_t> BitRateKbps{0};
TChannelFormat CurrentChannelFormat;
double CPUUsage = 0;
uint32_t LevelValue = 0;
float FFTBuffer[512] = {};
float ChannelFFTBuffer[512] = {};
float WaveBuffer[512] = {};
float VisualWaveBuffer[256][2] = {};
double FFT10BandPeaks[10] = {};

// ShoutcastMutex guards ShoutcastStatusText, ShoutcastStationName and ShoutcastMETA, and further
// down InternetFileTags and its generation. The connect state and the name-known flag are atomics
// outside it.
std::atomic<uint8_t> ShoutcastConnectState{ShoutcastIdle};
std::mutex ShoutcastMutex;
QString ShoutcastStatusText;
ShoutcastStationNameType ShoutcastStationName;
ShoutcastMETARecord ShoutcastMETA;
std::atomic<bool> ShoutcastStationNameKnown{false};

// Each snapshot copies its value while the lock is held and returns the copy. The caller can then
// use it after the lock is released, even while a setter replaces the original.
QString ShoutcastStatusTextSnapshot() {
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  return ShoutcastStatusText;
}

ShoutcastStationNameType ShoutcastStationNameSnapshot() {
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  return ShoutcastStationName;
}

QString ShoutcastStreamTitleSnapshot() {
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  return ShoutcastMETA.StreamTitle;
}

void SetShoutcastStatusText(const QString &text) {
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  ShoutcastStatusText = text;
}

TVELMAP_AUDIOVIDEO_API_AudioFileTags InternetFileTags;
// Raised by one on every SetInternetFileTags. A reader can keep the generation
// InternetFileTagsSnapshot gave it and compare it with the next one, to tell whether the tags were
// set again, even to equal values.
uint64_t InternetFileTagsGeneration = 0;

// Reads the generation and the tags under one lock, so the pair always comes from the same set.
TVELMAP_AUDIOVIDEO_API_AudioFileTags InternetFileTagsSnapshot(uint64_t &Generation) {
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  Generation = InternetFileTagsGeneration;
  return InternetFileTags;
}

void SetInternetFileTags(const TVELMAP_AUDIOVIDEO_API_AudioFileTags &Tags) {
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  InternetFileTags = Tags;
  ++InternetFileTagsGeneration;
}

QString CDDBQueryString, CDDBDiscID;
QStringList CDTrackList;
QString SoundDeviceReport, CDDriveReport;
bool WAVWriterActive = false;
std::atomic<uint32_t> WAVDataBytes{0};
uint8_t RecordingState = 0;
QStringList RecordingInputNames;
bool FloatDSPEnabled = false;
std::atomic<bool> TempoProcessingEnabled{false};
bool SubtitlesVisible = true;
bool SubtitlesLoaded = false;
QString SubtitleLine1, SubtitleLine2;
QString SubtitleFileName;

// Names for the first six slots of ControlValueTexts. They refer to the array's own strings, so
// the clearing loop in ResetEngineStateToDefaults empties these too.
QString &VolumeText = ControlValueTexts[0];
QString &PanText = ControlValueTexts[1];
QString &PitchText = ControlValueTexts[2];
QString &SeekPositionText = ControlValueTexts[3];
QString &TempoText = ControlValueTexts[4];
QString &RateText = ControlValueTexts[5];

// Restores the start values of the position, section and control settings, the media and play
// state, the Shoutcast state, the WAV writer flag and count, and the subtitle flags. It leaves
// alone the file-type list, the back-end table and selection, the operation pointers, the
// equalizer values, the enable flags other than FloatDSPEnabled, the recording settings and the
// Internet file tags.
void ResetEngineStateToDefaults() {
  CurrentFileName.clear();
  SectionStartSeconds = SectionEndSeconds = 0;
  VolumeSetting = PanSetting = PitchSetting = TempoSetting = RateSetting = 0;
  SeekPercent = 0;
  BufferLengthSetting = 500;
  FadeLengthSetting = 0;
  ModuleNonInterpolatedSetting = false;
  ModuleRampingSetting = ModuleSurroundSetting = ModulePlaybackModeSetting = 0;
  ModulePanSeparationSetting = 50;
  CDPlaybackModeSetting = 0;
  PlaylistHaltOnDefectiveFile = false;
  DSPOutputInfo = VELMAP_AUDIOVIDEO_API_DSPOutputInfoRecord();
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtStream;
  PlayState = 0;
  EndOfMediaReached = false;
  MediaLengthSeconds = 0;
  CurrentPositionSeconds = 0;
  PositionMinutesPart = PositionSecondsPart = 0;
  PositionPercent = 0;
  BitRateKbps = 0;
  CurrentChannelFormat = TChannelFormat();
  ShoutcastConnectState = ShoutcastIdle;
  {
    std::lock_guard<std::mutex> lock(ShoutcastMutex);
    ShoutcastStatusText.clear();
    ShoutcastStationName = ShoutcastStationNameType();
    ShoutcastMETA = ShoutcastMETARecord();
  }
  ShoutcastStationNameKnown = false;
  WAVWriterActive = false;
  WAVDataBytes = 0;
  FloatDSPEnabled = false;
  TempoProcessingEnabled = false;
  SubtitlesVisible = true;
  SubtitlesLoaded = false;
  for (QString &text : ControlValueTexts) text.clear();
}

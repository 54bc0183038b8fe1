// Transport operations of the back end: open, play, pause, resume, stop,
// close, seek, position and end polling, file length and the sliders.
//
// Everything runs on the main thread except the connect (ConnectInternetStream,
// its own thread) and UrlDownloadProc (the library's download thread). While
// the connect runs, the open waits for it and keeps the events flowing; the
// person's Stop, Next, Previous or close cancels the connect, other transport
// commands and a second open are refused until the wait is over. A cancelled
// connect's create is ended in the library (its connection closes at once);
// its thread then returns and reports nothing.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/CommonRoutines.h"
#include "core/OwnThreads.h"
#include "core/UserPrompts.h"
#include "engine/BassPlayback.h"

#include "engine/BassBackEnd.h"
#include "engine/BassAnalysis.h"
#include "engine/BassCD.h"
#include "engine/BassEffects.h"
#include "engine/FadeFilter.h"
#include "engine/StreamMetadata.h"
#include "engine/VideoPlayback.h"

std::atomic<DWORD> StreamHandle{0};
std::atomic<DWORD> UrlStreamHandle{0};
std::atomic<DWORD> MusicHandle{0};
std::atomic<DWORD> CDStreamHandle{0};
std::atomic<bool> CDAnalogPlaying{false};
DWORD CDDriveIndex = 0, CDTrackIndex = 0, CDAnalogPausePosition = 0;
uint32_t VideoHandle = 0;
std::atomic<bool> ShoutcastConnectThreadRunning{false};

// The error code the connect thread saw when it failed (error codes are per
// thread, so the main thread cannot read it from the library).
static std::atomic<int> ShoutcastConnectErrorCode{0};
static std::thread ShoutcastConnectWorker;

// A connect the person ended (Stop, Next, Previous, close) is left to its
// thread: the thread reports only while its generation is the current one,
// else frees what it got. The report and the cancel take the same mutex, so
// a thread reports either before the cancel or not at all.
static std::mutex ShoutcastReportMutex;
static uint64_t ShoutcastConnectGeneration = 0;  // under ShoutcastReportMutex
static bool ShoutcastConnectCancelled = false;   // main thread
// The open waits on the main thread (a cancelled connect until the wait has
// seen it).
static bool InternetOpenWaiting = false;
// Threads of cancelled connects, each with its end flag; joined once ended,
// and all at shut-down after the library has ended their downloads.
struct AbandonedConnect {
  std::thread worker;
  std::shared_ptr<std::atomic<bool>> ended;
};
static std::vector<AbandonedConnect> AbandonedConnects;
static std::shared_ptr<std::atomic<bool>> ShoutcastConnectEnded;
// More cancelled connects than this still running: the next open waits for
// the oldest.
constexpr size_t MaxAbandonedConnects = 4;

// Round to the nearest integer, halves to the even neighbour.
static int64_t RoundEven(double value) { return int64_t(std::nearbyint(value)); }

static bool SectionIsSet() { return SectionStartSeconds != SectionEndSeconds; }

// The open file's section lies outside it (its start past the end, or its
// end before its start): the entry opens with a length of 1 and plays nothing.
static bool SectionOutsideFile = false;

DWORD CurrentChannelHandle() {
  switch (CurrentMediaType.load()) {
    case VELMAP_AUDIOVIDEO_API_mtStream: return StreamHandle;
    case VELMAP_AUDIOVIDEO_API_mtShoutcastStream: return UrlStreamHandle;
    case VELMAP_AUDIOVIDEO_API_mtMOD: return MusicHandle;
    case VELMAP_AUDIOVIDEO_API_mtCDTrack: return CDStreamHandle;
    default: return 0;
  }
}

bool EngineConnectInProgress() { return ShoutcastConnectThreadRunning || InternetOpenWaiting; }

bool EngineConnectCancelled() { return ShoutcastConnectCancelled; }

// Each connect's create is known to the library by its generation, passed as
// the user pointer (never 0, never used twice).
static void *ConnectToken(uint64_t generation) {
  return reinterpret_cast<void *>(static_cast<uintptr_t>(generation));
}

void CancelEngineConnect() {
  uint64_t cancelled = 0;
  {
    std::lock_guard<std::mutex> lock(ShoutcastReportMutex);
    if (!ShoutcastConnectThreadRunning || ShoutcastConnectState != ShoutcastConnecting) return;
    cancelled = ShoutcastConnectGeneration++;
    ShoutcastConnectCancelled = true;
    ShoutcastConnectThreadRunning = false;
    ShoutcastConnectState = ShoutcastFailed;  // ends the open's wait
  }
  // The abandoned create fails at once, also when it has not started yet; one
  // that got its stream just before frees it (its generation is past).
  BASS_StreamCancelURL(ConnectToken(cancelled));
}

// Joins the threads of cancelled connects that have ended; with wait, all.
static void JoinAbandonedConnects(bool wait) {
  for (auto it = AbandonedConnects.begin(); it != AbandonedConnects.end();) {
    if (wait || *it->ended || AbandonedConnects.size() > MaxAbandonedConnects) {
      if (it->worker.joinable()) it->worker.join();
      it = AbandonedConnects.erase(it);
    } else {
      ++it;
    }
  }
}

void FreeChannelHandle(std::atomic<DWORD> &handle) {
  const DWORD h = handle.exchange(0);
  if (!h) return;
  // A tempo stream is a stream even when it wraps a module; try both kinds so
  // nothing is left behind whichever kind the handle is.
  if (!BASS_StreamFree(h)) BASS_MusicFree(h);
}

void WaitForShoutcastConnect() {
  if (ShoutcastConnectWorker.joinable()) ShoutcastConnectWorker.join();
}

void FinishAbandonedConnects() {
  CancelEngineConnect();
  if (ShoutcastConnectCancelled && ShoutcastConnectWorker.joinable())
    AbandonedConnects.push_back({std::move(ShoutcastConnectWorker), ShoutcastConnectEnded});
  WaitForShoutcastConnect();
  JoinAbandonedConnects(true);
}


// ---------------------------------------------------------------------------
// Support operations
// ---------------------------------------------------------------------------

static bool IsAiffName(const QString &fileName) {
  const QString extension = QFileInfo(fileName).suffix();
  return extension.compare(QStringLiteral("aif"), Qt::CaseInsensitive) == 0 ||
         extension.compare(QStringLiteral("aiff"), Qt::CaseInsensitive) == 0;
}

// The file-type table gives AIFF to the media framework, whose demuxers keep
// an AIFF's whole ID3 chunk (100 MB of it costs some 250 MB) and preroll over
// it. The sound library reads AIFF too, within its metadata bounds: an AIFF
// it opens (a bounded header read) plays, and tells its length, as a sound
// stream; the framework takes only the rest. A pipe or device is left to the
// refusal of irregular files, unread.
static bool AiffOfTheSoundLibrary(const QString &fileName) {
  if (!IsAiffName(fileName) || !NotRegularFileText(QStringLiteral("media file"), fileName).isEmpty()) return false;
  const HSTREAM probe =
      BASS_StreamCreateFile(FALSE, fileName.toUtf8().constData(), 0, 0, BASS_STREAM_HEADERLENGTH | BASS_UNICODE);
  if (probe) BASS_StreamFree(probe);
  return probe != 0;
}

VELMAP_AUDIOVIDEO_API_MediaFileType MediaTypeOfCurrentFile(const QString &fileName) {
  const VELMAP_AUDIOVIDEO_API_MediaFileType type = MediaFileTypeOfFile(fileName);
  if (type == VELMAP_AUDIOVIDEO_API_mtVIDEOStream && AiffOfTheSoundLibrary(fileName))
    return VELMAP_AUDIOVIDEO_API_mtStream;
  return type;
}

DWORD StreamCreateFlags(DWORD flags) {
  if (FloatDSPEnabled) flags |= BASS_SAMPLE_FLOAT;
  if (TempoProcessingEnabled) flags |= BASS_STREAM_DECODE;
  return flags;
}

DWORD ModuleLoadFlags() {
  DWORD flags = BASS_MUSIC_PRESCAN;
  if (ModuleNonInterpolatedSetting) flags |= BASS_MUSIC_NONINTER;
  if (ModuleRampingSetting == 1) flags |= BASS_MUSIC_RAMP;
  if (ModuleRampingSetting == 2) flags |= BASS_MUSIC_RAMPS;
  if (ModuleSurroundSetting == 1) flags |= BASS_MUSIC_SURROUND;
  if (ModuleSurroundSetting == 2) flags |= BASS_MUSIC_SURROUND2;
  if (ModulePlaybackModeSetting == 1) flags |= BASS_MUSIC_PT1MOD;
  if (ModulePlaybackModeSetting == 2) flags |= BASS_MUSIC_FT2MOD;
  return flags;
}

// Channel count of a probe channel, 0 when it does not open.
static DWORD ProbeChannelCount(DWORD handle) {
  BASS_CHANNELINFO info{};
  return handle && BASS_ChannelGetInfo(handle, &info) ? info.chans : 0;
}

void DecideTempoProcessing(const QString &fileName) {
  TempoProcessingEnabled = false;
  const QByteArray name = fileName.toUtf8();
  switch (MediaTypeOfCurrentFile(fileName)) {
    case VELMAP_AUDIOVIDEO_API_mtStream: {
      // Only the channel count is wanted: the headers tell it.
      const HSTREAM probe =
          BASS_StreamCreateFile(FALSE, name.constData(), 0, 0, BASS_STREAM_HEADERLENGTH | BASS_UNICODE);
      const DWORD channels = ProbeChannelCount(probe);
      TempoProcessingEnabled = probe && channels < 3;
      if (probe) BASS_StreamFree(probe);
      break;
    }
    case VELMAP_AUDIOVIDEO_API_mtMOD: {
      const HMUSIC probe = BASS_MusicLoad(FALSE, name.constData(), 0, 0, BASS_UNICODE, 0);
      const DWORD channels = ProbeChannelCount(probe);
      TempoProcessingEnabled = probe && channels < 3;
      if (probe) BASS_MusicFree(probe);
      break;
    }
    case VELMAP_AUDIOVIDEO_API_mtCDTrack: TempoProcessingEnabled = true; break;
    default: break;
  }
}

void GetChannelFormat(DWORD handle, TChannelFormat &format) {
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(handle, &info)) return;
  format.SampleRate = info.freq;
  format.Channels = uint8_t(info.chans);
  format.BitsPerSample = (info.flags & BASS_SAMPLE_8BITS) ? 8 : 16;
  format.BytesPerSample = format.BitsPerSample / 8;
}

int64_t PercentToSeconds(int64_t percent, int64_t length) { return percent * length / 100; }

int64_t SecondsToPercent(int64_t length, int64_t position) {
  return position * 100 / std::max<int64_t>(length, 1);
}

// Whole seconds of a channel's length, at least 1.
static int64_t ChannelLengthSeconds(DWORD handle) {
  const double seconds =
      BASS_ChannelBytes2Seconds(handle, BASS_ChannelGetLength(handle, BASS_POS_BYTE));
  return std::max<int64_t>(RoundEven(seconds), 1);
}

// An Internet stream's length: 0 when the library knows none (a live
// station), so the deck shows no total and the position thumb stays put.
static int64_t InternetStreamLengthSeconds(DWORD handle) {
  if (BASS_ChannelGetLength(handle, BASS_POS_BYTE) == QWORD(-1)) return 0;
  return ChannelLengthSeconds(handle);
}

// The values the deck shows of the open media: nothing is open after a
// close or a failed open, so nothing of the previous entry stays on show.
static void ClearOpenMediaValues() {
  MediaLengthSeconds = 0;
  BitRateKbps = 0;
  CurrentChannelFormat = TChannelFormat();
  CurrentPositionSeconds = 0;
  PositionMinutesPart = PositionSecondsPart = 0;
  PositionPercent = 0;
  SectionOutsideFile = false;
}

// Wraps a decoding source in a tempo stream. A failed wrap frees the source,
// so nothing is left open, returns 0 and gives the wrap's error code.
DWORD WrapInTempoStream(DWORD source, int &errorCode) {
  const HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE | BASS_UNICODE);
  errorCode = tempo ? BASS_OK : BASS_ErrorGetCode();
  if (!tempo && !BASS_StreamFree(source)) BASS_MusicFree(source);
  return tempo;
}

// ---------------------------------------------------------------------------
// Open
// ---------------------------------------------------------------------------

// A failed open or play: the media type becomes 9 and the failure goes the
// usual way (shown with the halt option, silent without).
static bool ReportMediaFailure(const QString &text, int code) {
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
  return ShowBassErrorMessageForCode(text, code);
}

// Last steps of opening a file channel: format, fade positions, the tempo
// stream when the file uses one, then the handle into its slot.
static bool FinishChannelOpen(DWORD handle, std::atomic<DWORD> &slot, const QString &failureText) {
  GetChannelFormat(handle, CurrentChannelFormat);
  ComputeFadePositions(handle);
  if (TempoProcessingEnabled) {
    int code = BASS_OK;
    handle = WrapInTempoStream(handle, code);
    if (!handle) return ReportMediaFailure(failureText, code);
  }
  slot = handle;
  return true;
}

// Bytes of a file stream's sound: from the library's start and end of the
// audio data, else the whole file.
static int64_t AudioDataBytes(DWORD handle, int64_t fileBytes) {
  const QWORD start = BASS_StreamGetFilePosition(handle, BASS_FILEPOS_START);
  const QWORD end = BASS_StreamGetFilePosition(handle, BASS_FILEPOS_END);
  if (start == QWORD(-1) || end == QWORD(-1) || end <= start || end > QWORD(fileBytes)) return fileBytes;
  return int64_t(end - start);
}

static bool OpenStreamFile(const QByteArray &name) {
  FreeChannelHandle(StreamHandle);
  const DWORD handle = BASS_StreamCreateFile(FALSE, name.constData(), 0, 0,
                                             StreamCreateFlags(0) | BASS_UNICODE);
  if (!handle) return ReportMediaFailure("Can't create stream", BASS_ErrorGetCode());
  const int64_t wholeLength = ChannelLengthSeconds(handle);
  MediaLengthSeconds = wholeLength;
  // The rate of the sound itself: tags at either end (a cover picture of a
  // few megabytes) are no part of it.
  const double fileBits = double(AudioDataBytes(handle, QFileInfo(QString::fromUtf8(name)).size())) * 8;
  // A short file with a large tag can pass what the 16-bit value holds.
  BitRateKbps = int16_t(std::clamp<int64_t>(RoundEven(fileBits / (double(wholeLength) * 1000)), 0, 32767));
  if (SectionIsSet()) {
    // The section values come from a playlist file: one that lies outside
    // the file keeps a length of 1 and plays nothing.
    const int64_t sectionLength = SectionEndSeconds != 0
                                      ? int64_t(SectionEndSeconds) - SectionStartSeconds
                                      : wholeLength - SectionStartSeconds;
    SectionOutsideFile = SectionStartSeconds >= wholeLength || sectionLength < 1;
    MediaLengthSeconds = SectionOutsideFile ? 1 : sectionLength;
  }
  return FinishChannelOpen(handle, StreamHandle, "Can't create stream");
}

static bool OpenModuleFile(const QByteArray &name) {
  FreeChannelHandle(MusicHandle);
  const DWORD handle = BASS_MusicLoad(FALSE, name.constData(), 0, 0,
                                      StreamCreateFlags(ModuleLoadFlags()) | BASS_UNICODE, 0);
  if (!handle) return ReportMediaFailure("Can't load music", BASS_ErrorGetCode());
  MediaLengthSeconds = ChannelLengthSeconds(handle);
  BitRateKbps = 0;
  // Pan separation belongs to the module; a tempo stream around it would
  // ignore the attribute, so it is set before the wrap.
  BASS_ChannelSetAttribute(handle, BASS_ATTRIB_MUSIC_PANSEP, float(ModulePanSeparationSetting));
  return FinishChannelOpen(handle, MusicHandle, "Can't load music");
}

static void ClearStationTexts() {
  ShoutcastStationNameKnown = false;
  std::lock_guard<std::mutex> lock(ShoutcastMutex);
  ShoutcastStationName.Name.clear();
  ShoutcastStatusText.clear();
  ShoutcastMETA.StreamTitle.clear();
  InternetFileTags = TVELMAP_AUDIOVIDEO_API_AudioFileTags();
  ++InternetFileTagsGeneration;
}

// Drive and track of a CD track name into CDDriveIndex and CDTrackIndex;
// the error code when the name is none (or track 00) or no drive has its folder.
static int ParseCurrentCDTrack(const QString &name) {
  int drive = -1, track = -1;
  if (!ParseCDTrackFileName(name, drive, track) || track < 0) return BASS_ERROR_CDTRACK;
  if (drive < 0) return BASS_ERROR_DEVICE;
  CDDriveIndex = DWORD(drive);
  CDTrackIndex = DWORD(track);
  return BASS_OK;
}

// A CD track refused for what its disc holds: the image's sheet or data file
// can't be opened (missing, or a pipe, a device or a socket), or the track
// lies outside the disc. The person is told which and why whatever the halt
// option says, and the playlist stops there; other failures go the usual way.
static bool ReportCDTrackFailure(const QString &text, const QString &name, int code) {
  QString why;
  if (code == BASS_ERROR_FILEOPEN)
    why = QStringLiteral("the CD image's CUE sheet or one of its data files (those it names, and the .bin "
                         "file of the sheet's own name) is missing or is not a regular file (a pipe, a device "
                         "or a socket)");
  else if (code == BASS_ERROR_CDTRACK)
    why = QStringLiteral("the track is not on the disc (its place lies outside the disc's data)");
  else if (code == BASS_ERROR_NOTAUDIO)
    why = QStringLiteral("the track is a data track, not an audio track");
  if (why.isEmpty()) return ReportMediaFailure(text, code);
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
  BASSAPI_Stop();
  Prompts().message(PromptKind::Error, "Error",
                    BassErrorMessageText(QStringLiteral("The CD track %1 was not played: %2.").arg(name, why), code));
  return true;
}

// The rate a CD track shows on the deck, digital or analog: the player's
// own figure for CD audio, as its users have always seen it.
constexpr int16_t CDTrackShownKbps = 128;

static bool OpenCDTrackDigital(const QString &name) {
  FreeChannelHandle(CDStreamHandle);
  if (const int code = ParseCurrentCDTrack(name)) return ReportMediaFailure("Can't create CD stream", code);
  const DWORD handle = BASS_CD_StreamCreate(CDDriveIndex, CDTrackIndex, StreamCreateFlags(0));
  if (!handle) return ReportCDTrackFailure("Can't create CD stream", name, BASS_ErrorGetCode());
  MediaLengthSeconds = ChannelLengthSeconds(handle);
  BitRateKbps = CDTrackShownKbps;
  return FinishChannelOpen(handle, CDStreamHandle, "Can't create CD stream");
}

// Bytes a second of CD audio (44.1 kHz, 16 bits, stereo).
constexpr double CDBytesPerSecond = 176400;

static bool OpenCDTrackAnalog(const QString &name) {
  FreeChannelHandle(CDStreamHandle);
  if (const int code = ParseCurrentCDTrack(name)) return ReportMediaFailure("Can't Create CD Track", code);
  if (!BASS_CD_IsReady(CDDriveIndex)) return ReportMediaFailure("Can't Create CD Track", BASS_ErrorGetCode());
  const DWORD tracks = BASS_CD_GetTracks(CDDriveIndex);
  const DWORD bytes = BASS_CD_GetTrackLength(CDDriveIndex, CDTrackIndex);
  if (tracks == 0 || tracks == DWORD(-1) || bytes == DWORD(-1))
    return ReportMediaFailure("Can't Create CD Track", BASS_ErrorGetCode());
  MediaLengthSeconds = std::max<int64_t>(RoundEven(bytes / CDBytesPerSecond), 1);
  CurrentChannelFormat.SampleRate = 44100;
  CurrentChannelFormat.Channels = 2;
  CurrentChannelFormat.BitsPerSample = 16;
  CurrentChannelFormat.BytesPerSample = 2;
  BitRateKbps = CDTrackShownKbps;
  CDAnalogPausePosition = 0;
  return true;
}

static bool OpenInternetStream(const QString &url) {
  ShoutcastConnectErrorCode = 0;
  WaitForShoutcastConnect();
  JoinAbandonedConnects(false);
  if (UrlStreamHandle) BASS_StreamFree(UrlStreamHandle.exchange(0));
  ShoutcastConnectCancelled = false;
  ShoutcastConnectState = ShoutcastConnecting;
  ShoutcastConnectThreadRunning = true;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(ShoutcastReportMutex);
    generation = ++ShoutcastConnectGeneration;
  }
  ShoutcastConnectEnded = std::make_shared<std::atomic<bool>>(false);
  try {
    ShoutcastConnectWorker = std::thread([url, generation, ended = ShoutcastConnectEnded] {
      NameOwnThread("vm5-connect");
      ConnectInternetStream(url, generation);
      *ended = true;
    });
  } catch (...) {
    ShoutcastConnectThreadRunning = false;
    ShoutcastConnectState = ShoutcastFailed;
  }
  // Every event keeps flowing: Stop, Next, Previous and a close end the
  // connect (CancelEngineConnect); other transport commands and a second
  // open are refused until the wait is over.
  InternetOpenWaiting = true;
  while (ShoutcastConnectState == ShoutcastConnecting) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  InternetOpenWaiting = false;
  if (ShoutcastConnectCancelled) {
    // The thread runs on until the library returns; nothing is reported.
    if (ShoutcastConnectWorker.joinable())
      AbandonedConnects.push_back({std::move(ShoutcastConnectWorker), ShoutcastConnectEnded});
    CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
    ShoutcastConnectState = ShoutcastIdle;
    ClearStationTexts();
    return false;
  }
  WaitForShoutcastConnect();
  // Anything but "connected" fails the open, also when the engine was shut
  // down meanwhile (state reset to idle, stream freed).
  if (ShoutcastConnectState != ShoutcastConnected || !UrlStreamHandle) {
    // The thread's own error code: the failure is never mistaken for success.
    const bool result = ReportMediaFailure("Can't create Internet stream", ShoutcastConnectErrorCode);
    ShoutcastConnectState = ShoutcastIdle;
    ClearStationTexts();
    return result;
  }
  GetChannelFormat(UrlStreamHandle, CurrentChannelFormat);
  ComputeFadePositions(UrlStreamHandle);
  return true;
}

// Type 5 opens through the video unit; a failure goes its own message way.
static bool OpenVideoMedia(const QString &name) {
  CloseVideo(VideoHandle);
  VideoHandle = OpenVideoFile(name);
  if (!VideoHandle) {
    CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
    return ShowVideoErrorMessage("Can't Create Video Stream");
  }
  MediaLengthSeconds = std::max<int64_t>(GetVideoLength(VideoHandle), 1);
  // The framework reports bits per second; the deck shows kbps.
  BitRateKbps = int16_t(std::clamp<int64_t>(RoundEven(double(GetVideoBitRate(VideoHandle)) / 1000), 0, 32767));
  // The deck's Hz shows the sound's own rate (0 for a picture without sound).
  CurrentChannelFormat.SampleRate = uint32_t(std::max(GetVideoSampleRate(VideoHandle), 0));
  CurrentChannelFormat.Channels = 2;
  CurrentChannelFormat.BitsPerSample = 16;
  CurrentChannelFormat.BytesPerSample = 2;
  return true;
}

// A local media file that is a pipe, a device or a socket is refused before
// any library opens it (the open could wait for ever), with a message
// whatever the halt option says: the playlist stops at it.
static bool RefuseIrregularMediaFile(const QString &name) {
  const QString refusal = NotRegularFileText(QStringLiteral("media file"), name);
  if (refusal.isEmpty()) return false;
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
  Prompts().message(PromptKind::Error, "Error", refusal);
  return true;
}

bool BASSAPI_OpenCurrentFile() {
  // A second open while a connect is under way is refused: the first open
  // is still waiting further down the stack.
  if (EngineConnectInProgress()) return true;
  // A cancel ends only the connect it cancelled: this open starts afresh.
  ShoutcastConnectCancelled = false;
  bool result = true;
  CurrentMediaType = MediaTypeOfCurrentFile(CurrentFileName);
  ClearOpenMediaValues();
  const VELMAP_AUDIOVIDEO_API_MediaFileType type = CurrentMediaType.load();
  if ((type == VELMAP_AUDIOVIDEO_API_mtStream || type == VELMAP_AUDIOVIDEO_API_mtMOD ||
       type == VELMAP_AUDIOVIDEO_API_mtVIDEOStream) &&
      RefuseIrregularMediaFile(CurrentFileName))
    return true;
  DecideTempoProcessing(CurrentFileName);
  const QByteArray name = CurrentFileName.toUtf8();
  switch (CurrentMediaType.load()) {
    case VELMAP_AUDIOVIDEO_API_mtStream: result = OpenStreamFile(name); break;
    case VELMAP_AUDIOVIDEO_API_mtShoutcastStream: result = OpenInternetStream(CurrentFileName); break;
    case VELMAP_AUDIOVIDEO_API_mtMOD: result = OpenModuleFile(name); break;
    case VELMAP_AUDIOVIDEO_API_mtCDTrack: result = OpenCDTrackDigital(CurrentFileName); break;
    case VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack: result = OpenCDTrackAnalog(CurrentFileName); break;
    case VELMAP_AUDIOVIDEO_API_mtVIDEOStream: result = OpenVideoMedia(CurrentFileName); break;
    default: break;  // types 6 to 9: nothing to open here
  }
  UpdateFadeSpeedRatio();
  return result;
}

// ---------------------------------------------------------------------------
// Internet-stream connect
// ---------------------------------------------------------------------------

void UrlDownloadProc(const void *buffer, DWORD length, void *) {
  if (length != 0 || !buffer) return;
  // The answer's headers: the status line stays out of the texts the deck
  // shows in the station's place ("Connecting to ..." stays until connected).
  const QString text = DownloadStatusText(static_cast<const char *>(buffer));
  if (!text.isEmpty()) SetShoutcastStatusText(text);
}

void ConnectInternetStream(const QString &url, uint64_t generation) {
  {
    std::lock_guard<std::mutex> report(ShoutcastReportMutex);
    if (generation != ShoutcastConnectGeneration) return;
    ShoutcastStationNameKnown = false;
    std::lock_guard<std::mutex> lock(ShoutcastMutex);
    ShoutcastStationName.Name.clear();
    // A station without titles must not show the previous station's song,
    // nor a file without tags the previous file's.
    ShoutcastMETA.StreamTitle.clear();
    InternetFileTags = TVELMAP_AUDIOVIDEO_API_AudioFileTags();
    ++InternetFileTagsGeneration;
    ShoutcastStatusText = "Connecting to " + url;
  }
  const DWORD flags = BASS_STREAM_STATUS | (FloatDSPEnabled ? BASS_SAMPLE_FLOAT : 0);
  const HSTREAM handle =
      BASS_StreamCreateURL(url.toUtf8().constData(), 0, flags, UrlDownloadProc, ConnectToken(generation));
  std::lock_guard<std::mutex> report(ShoutcastReportMutex);
  if (generation != ShoutcastConnectGeneration) {
    // Cancelled meanwhile: nobody waits for this stream.
    if (handle) BASS_StreamFree(handle);
    return;
  }
  if (!handle) {
    ShoutcastConnectErrorCode = BASS_ErrorGetCode();
    ShoutcastConnectThreadRunning = false;
    ShoutcastConnectState = ShoutcastFailed;
    return;
  }
  UrlStreamHandle = handle;
  {
    std::lock_guard<std::mutex> lock(ShoutcastMutex);
    ShoutcastStationName = ShoutcastStationNameType();
    ShoutcastStationName.URL = url;
    ShoutcastStatusText = url;
  }
  ParseIcyHeaders(BASS_ChannelGetTags(handle, BASS_TAG_ICY));
  ParseShoutcastMeta(BASS_ChannelGetTags(handle, BASS_TAG_META));
  BASS_ChannelSetSync(handle, BASS_SYNC_META, 0, MetaSyncProc, nullptr);
  ParseHttpHeaders(BASS_ChannelGetTags(handle, BASS_TAG_HTTP));
  ParseWmaTags(BASS_ChannelGetTags(handle, BASS_TAG_WMA));
  BASS_ChannelSetSync(handle, BASS_SYNC_WMA_META, 0, WmaMetaSyncProc, nullptr);
  ParseOggComments(BASS_ChannelGetTags(handle, BASS_TAG_OGG));
  BASS_ChannelSetSync(handle, BASS_SYNC_OGG_CHANGE, 0, OggChangeSyncProc, nullptr);
  // A file on a web server: the ID3v2 tag came with its first bytes, an
  // ID3v1 tag comes with its last (the sync first: a download that ends
  // meanwhile is read either here or by the sync).
  BASS_ChannelSetSync(handle, BASS_SYNC_DOWNLOAD, 0, DownloadSyncProc, nullptr);
  ReadInternetFileTags(handle);
  MediaLengthSeconds = InternetStreamLengthSeconds(handle);
  // A file on a web server (its size known, no station's rate in the
  // headers): the rate of its sound, as for a local file.
  if (MediaLengthSeconds > 0 && BitRateKbps == 0) {
    const QWORD start = BASS_StreamGetFilePosition(handle, BASS_FILEPOS_START);
    const QWORD end = BASS_StreamGetFilePosition(handle, BASS_FILEPOS_END);
    if (start != QWORD(-1) && end != QWORD(-1) && end > start)
      BitRateKbps = int16_t(std::clamp<int64_t>(
          RoundEven(double(end - start) * 8 / (double(MediaLengthSeconds) * 1000)), 0, 32767));
  }
  ShoutcastConnectThreadRunning = false;
  ShoutcastConnectState = ShoutcastConnected;
}

// ---------------------------------------------------------------------------
// Play, pause, resume, stop, close
// ---------------------------------------------------------------------------

static bool PlayChannel(DWORD handle, const QString &failureText) {
  if (BASS_ChannelPlay(handle, FALSE)) return true;
  ReportMediaFailure(failureText, BASS_ErrorGetCode());
  return false;
}

bool BASSAPI_Play() {
  if (ShoutcastConnectThreadRunning) return false;
  PlayState = 0;
  switch (CurrentMediaType.load()) {
    case VELMAP_AUDIOVIDEO_API_mtStream:
      // Nothing to play: the channel never starts, so the next poll finds
      // the end and the playlist moves on.
      if (SectionOutsideFile) return true;
      if (SectionIsSet() && SectionStartSeconds > 0) {
        const QWORD bytes = BASS_ChannelSeconds2Bytes(StreamHandle, SectionStartSeconds);
        FadeDSPByteCounter = int64_t(bytes);
        BASS_ChannelSetPosition(StreamHandle, bytes, BASS_POS_BYTE);
      }
      return PlayChannel(StreamHandle, "Can't play stream");
    case VELMAP_AUDIOVIDEO_API_mtShoutcastStream:
      return PlayChannel(UrlStreamHandle, "Can't play stream");
    case VELMAP_AUDIOVIDEO_API_mtMOD: return PlayChannel(MusicHandle, "Can't play music");
    case VELMAP_AUDIOVIDEO_API_mtCDTrack: return PlayChannel(CDStreamHandle, "Can't play CD stream");
    case VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack:
      // An image has no output of its own: the library refuses it here.
      if (!BASS_CD_Analog_Play(CDDriveIndex, CDTrackIndex, 0)) return ShowBassErrorMessage("Can't play CD Track");
      CDAnalogPlaying = true;
      return true;
    case VELMAP_AUDIOVIDEO_API_mtVIDEOStream:
      if (PlayVideo(VideoHandle)) return true;
      ShowVideoErrorMessage("Can't Play Video Stream");
      return false;
    case VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE:
      ShowBassErrorMessage("Unknown File Type");
      return false;
    default: return true;  // input plug-in types: nothing to play here
  }
}

void BASSAPI_Pause() {
  PlayState = 1;
  if (CDAnalogPlaying) {
    // The whole frame count: a 16-bit one would wrap after 14:33.
    const DWORD frame = BASS_CD_Analog_GetTrackFrame(CDDriveIndex);
    CDAnalogPausePosition = frame == DWORD(-1) ? 0 : frame;
    BASS_CD_Analog_Stop(CDDriveIndex);
  }
  BASS_Pause();
  if (VideoHandle) PauseVideo(VideoHandle);
}

void BASSAPI_Resume() {
  PlayState = 0;
  if (CDAnalogPlaying) {
    BASS_CD_Analog_Play(CDDriveIndex, CDTrackIndex, CDAnalogPausePosition);
    CDAnalogPausePosition = 0;
  }
  BASS_Start();
  if (VideoHandle) ResumeVideo(VideoHandle);
}

void BASSAPI_Stop() {
  PlayState = 2;
  switch (CurrentMediaType.load()) {
    case VELMAP_AUDIOVIDEO_API_mtStream:
    case VELMAP_AUDIOVIDEO_API_mtShoutcastStream:
    case VELMAP_AUDIOVIDEO_API_mtMOD:
    case VELMAP_AUDIOVIDEO_API_mtCDTrack: BASS_ChannelStop(CurrentChannelHandle()); break;
    case VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack: BASS_CD_Analog_Stop(CDDriveIndex); break;
    case VELMAP_AUDIOVIDEO_API_mtVIDEOStream: StopVideo(VideoHandle); break;
    default: break;
  }
  // A stopped analog track is over: a later Pause or Resume must not act on
  // the drive again.
  CDAnalogPlaying = false;
}

void BASSAPI_CloseCurrentFile() {
  FreeChannelHandle(StreamHandle);
  // The connect thread owns the Internet stream until it reports.
  if (!ShoutcastConnectThreadRunning) {
    if (UrlStreamHandle) BASS_StreamFree(UrlStreamHandle.exchange(0));
    ShoutcastConnectState = ShoutcastIdle;
  }
  FreeChannelHandle(MusicHandle);
  FreeChannelHandle(CDStreamHandle);
  if (CDAnalogPlaying) {
    BASS_CD_Analog_Stop(CDDriveIndex);
    CDAnalogPlaying = false;
  }
  CloseVideo(VideoHandle);
  VideoHandle = 0;
  ClearOpenMediaValues();
}

// ---------------------------------------------------------------------------
// Length, sliders, seek, position, end detection
// ---------------------------------------------------------------------------

// Seconds of a probe channel's length; the channel is freed. 0 for none.
static double ProbeLengthSeconds(DWORD handle) {
  if (!handle) return 0;
  const double seconds = BASS_ChannelBytes2Seconds(handle, BASS_ChannelGetLength(handle, BASS_POS_BYTE));
  std::atomic<DWORD> probe{handle};
  FreeChannelHandle(probe);
  return seconds;
}

// Drive and track of a CD track name that names a track of a drive.
static bool CDTrackOfName(const QString &fileName, int &drive, int &track) {
  return ParseCDTrackFileName(fileName, drive, track) && drive >= 0 && track >= 0;
}

int64_t BASSAPI_GetFileLength(const QString &fileName) {
  const QByteArray name = fileName.toUtf8();
  double seconds = 0;
  int drive = -1, track = -1;
  switch (MediaTypeOfCurrentFile(fileName)) {
    case VELMAP_AUDIOVIDEO_API_mtStream:
      // What the headers say, in a bounded read whatever the file's size:
      // a list's total counts every entry, and a scan of each file would
      // read the whole collection. The exact length comes when it plays.
      seconds = ProbeLengthSeconds(
          BASS_StreamCreateFile(FALSE, name.constData(), 0, 0, BASS_STREAM_HEADERLENGTH | BASS_UNICODE));
      break;
    case VELMAP_AUDIOVIDEO_API_mtMOD:
      seconds = ProbeLengthSeconds(
          BASS_MusicLoad(FALSE, name.constData(), 0, 0, BASS_MUSIC_PRESCAN | BASS_UNICODE, 0));
      break;
    case VELMAP_AUDIOVIDEO_API_mtCDTrack:
      if (CDTrackOfName(fileName, drive, track))
        seconds = ProbeLengthSeconds(BASS_CD_StreamCreate(DWORD(drive), DWORD(track), 0));
      break;
    case VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack: {
      if (!CDTrackOfName(fileName, drive, track) || !BASS_CD_IsReady(DWORD(drive))) break;
      const DWORD tracks = BASS_CD_GetTracks(DWORD(drive));
      const DWORD bytes = BASS_CD_GetTrackLength(DWORD(drive), DWORD(track));
      if (tracks != 0 && tracks != DWORD(-1) && bytes != DWORD(-1)) seconds = bytes / CDBytesPerSecond;
      break;
    }
    case VELMAP_AUDIOVIDEO_API_mtVIDEOStream:
      // The media framework would wait for good on a pipe: no length.
      if (!NotRegularFileText(QStringLiteral("media file"), fileName).isEmpty()) return 0;
      return GetVideoFileLength(fileName);
    default: break;  // Internet streams and the types of other units: 0
  }
  const int64_t whole = RoundEven(seconds);
  return whole < 1 ? 0 : whole;
}

// Applies an attribute to the current channel for types 0 to 3.
static void SetCurrentChannelAttribute(DWORD attribute, float value) {
  const DWORD handle = CurrentChannelHandle();
  if (handle) BASS_ChannelSetAttribute(handle, attribute, value);
}

void BASSAPI_SetVolume() {
  const float value = float(VolumeSetting) / 100;
  VolumeText = QString::number(RoundEven(value * 100)) + "%";
  SetCurrentChannelAttribute(BASS_ATTRIB_VOL, value);
  if (CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtVIDEOStream) SetVideoAudio(VideoHandle, 2, value);
}

void BASSAPI_SetPan() {
  const float value = float(PanSetting - 50) * 2 / 100;
  PanText = QString::number(RoundEven(value * 100)) + "%";
  SetCurrentChannelAttribute(BASS_ATTRIB_PAN, value);
  if (CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtVIDEOStream) SetVideoAudio(VideoHandle, 3, value);
}

void BASSAPI_SetPitch() {
  const float value = float(PitchSetting - 50) * 0.48f;
  PitchText = QString::number(RoundEven(value)) + " semitones";
  if (TempoProcessingEnabled) SetCurrentChannelAttribute(BASS_ATTRIB_TEMPO_PITCH, value);
}

void BASSAPI_SetTempo() {
  const float value = float(TempoSetting - 50) * 1.9f;
  TempoText = QString::number(RoundEven(value)) + "%";
  if (TempoProcessingEnabled) SetCurrentChannelAttribute(BASS_ATTRIB_TEMPO, value);
  UpdateFadeSpeedRatio();  // the fade counts source positions at the new speed
}

float RateSliderToSampleRate(int32_t value, uint32_t fileRate) {
  const double r = fileRate;
  if (value > 50) return float(double(int64_t(r) * value) / 50);
  if (value < 50) return float(double(int64_t(r) * (value + 50)) / 100);
  return float(r);
}

void BASSAPI_SetSampleRate() {
  const float value = RateSliderToSampleRate(RateSetting, CurrentChannelFormat.SampleRate);
  RateText = QString::number(RoundEven(value)) + "Hz";
  if (TempoProcessingEnabled) SetCurrentChannelAttribute(BASS_ATTRIB_TEMPO_FREQ, value);
  UpdateFadeSpeedRatio();
}

void BASSAPI_SetModulePanSeparation() {
  const DWORD handle = MusicHandle;
  if (!handle) return;
  // Under a tempo stream the attribute goes to the module it wraps.
  const DWORD source = TempoProcessingEnabled ? BASS_FX_TempoGetSource(handle) : 0;
  BASS_ChannelSetAttribute(source ? source : handle, BASS_ATTRIB_MUSIC_PANSEP,
                           float(ModulePanSeparationSetting));
}

void BASSAPI_Seek() {
  int64_t seconds = PercentToSeconds(SeekPercent, MediaLengthSeconds);
  const auto type = CurrentMediaType.load();
  if (type == VELMAP_AUDIOVIDEO_API_mtStream && SectionIsSet() && SectionStartSeconds > 0)
    seconds += SectionStartSeconds;
  if (type == VELMAP_AUDIOVIDEO_API_mtStream || type == VELMAP_AUDIOVIDEO_API_mtMOD ||
      type == VELMAP_AUDIOVIDEO_API_mtCDTrack) {
    const DWORD handle = CurrentChannelHandle();
    const QWORD bytes = BASS_ChannelSeconds2Bytes(handle, double(seconds));
    FadeDSPByteCounter = int64_t(bytes);
    BASS_ChannelSetPosition(handle, bytes, BASS_POS_BYTE);
  } else if (type == VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack && CDAnalogPlaying) {
    BASS_CD_Analog_Play(CDDriveIndex, CDTrackIndex, DWORD(RoundEven(double(seconds) * 75)));
  } else if (type == VELMAP_AUDIOVIDEO_API_mtVIDEOStream) {
    SeekVideo(VideoHandle, seconds);
  }
}

void BASSAPI_UpdatePosition() {
  double seconds = 0;
  const auto type = CurrentMediaType.load();
  if (type <= VELMAP_AUDIOVIDEO_API_mtCDTrack) {
    const DWORD handle = CurrentChannelHandle();
    const QWORD position = BASS_ChannelGetPosition(handle, BASS_POS_BYTE);
    if (handle && position != QWORD(-1)) seconds = BASS_ChannelBytes2Seconds(handle, position);
    if (seconds < 0) seconds = 0;
  } else if (type == VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack && CDAnalogPlaying) {
    const DWORD frame = BASS_CD_Analog_GetTrackFrame(CDDriveIndex);
    if (frame != DWORD(-1)) seconds = double(frame) / 75;
  } else if (type == VELMAP_AUDIOVIDEO_API_mtVIDEOStream) {
    seconds = double(std::max<int64_t>(GetVideoPosition(VideoHandle), 0));
  }
  if (type <= VELMAP_AUDIOVIDEO_API_mtVIDEOStream) {
    CurrentPositionSeconds = RoundEven(seconds);
    if (type == VELMAP_AUDIOVIDEO_API_mtStream && SectionIsSet() && SectionStartSeconds > 0)
      CurrentPositionSeconds = std::max<int64_t>(CurrentPositionSeconds - SectionStartSeconds, 0);
    SecondsToMinutesSeconds(CurrentPositionSeconds, PositionMinutesPart, PositionSecondsPart);
    // A percentage of the length, 0 to 100; media without a length (a live
    // stream, a video file whose length the framework cannot tell, which
    // counts 1 s) stays at 0.
    const bool lengthKnown = MediaLengthSeconds > 0 && !(type == VELMAP_AUDIOVIDEO_API_mtVIDEOStream &&
                                                         VideoLengthSeconds == 0 && !VideoIsDvd());
    PositionPercent = lengthKnown
                          ? std::clamp<int64_t>(SecondsToPercent(MediaLengthSeconds, CurrentPositionSeconds), 0, 100)
                          : 0;
  }
  SeekPercent = int32_t(PositionPercent);
}

static void MarkEnded() {
  PlayState = 3;
  EndOfMediaReached = true;
}

// A file on a web server that did not tell its size has no length at the
// connect: once it has played to the end of its download, what played is it.
// A station's stream (ICY headers) keeps none.
static void TakeLengthOfPlayedWebFile() {
  if (MediaLengthSeconds > 0 || BASS_ChannelGetTags(UrlStreamHandle, BASS_TAG_ICY) ||
      BASS_StreamGetFilePosition(UrlStreamHandle, BASS_FILEPOS_CONNECTED) != 0)
    return;
  const QWORD played = BASS_ChannelGetPosition(UrlStreamHandle, BASS_POS_BYTE);
  if (played == QWORD(-1)) return;
  MediaLengthSeconds = std::max<int64_t>(RoundEven(BASS_ChannelBytes2Seconds(UrlStreamHandle, played)), 1);
}

void BASSAPI_UpdatePlaybackState() {
  if (PlayState != 0) return;
  switch (CurrentMediaType.load()) {
    case VELMAP_AUDIOVIDEO_API_mtStream:
      if (BASS_ChannelIsActive(StreamHandle) == BASS_ACTIVE_STOPPED ||
          (SectionIsSet() && SectionEndSeconds != 0 &&
           CurrentPositionSeconds >= MediaLengthSeconds))
        MarkEnded();
      break;
    case VELMAP_AUDIOVIDEO_API_mtShoutcastStream:
      if (BASS_ChannelIsActive(UrlStreamHandle) == BASS_ACTIVE_STOPPED) {
        TakeLengthOfPlayedWebFile();
        MarkEnded();
      }
      break;
    case VELMAP_AUDIOVIDEO_API_mtMOD:
      if (BASS_ChannelIsActive(MusicHandle) == BASS_ACTIVE_STOPPED ||
          CurrentPositionSeconds > MediaLengthSeconds)
        MarkEnded();
      break;
    case VELMAP_AUDIOVIDEO_API_mtCDTrack:
      if (BASS_ChannelIsActive(CDStreamHandle) == BASS_ACTIVE_STOPPED) MarkEnded();
      break;
    case VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack:
      if (!CDAnalogPlaying || BASS_CD_Analog_IsActive(CDDriveIndex) == BASS_ACTIVE_STOPPED)
        MarkEnded();
      break;
    case VELMAP_AUDIOVIDEO_API_mtVIDEOStream:
      if (!IsVideoActive(VideoHandle)) MarkEnded();
      break;
    default: break;
  }
}

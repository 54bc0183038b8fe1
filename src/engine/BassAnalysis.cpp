/*
 * Reads analysis data from the playing channel, and texts from module files, stream files and
 * Internet streams. Three of the four buffer fetches share one path: AnalysedChannel picks the
 * handle, and FetchInto asks the library into a local buffer, then copies that buffer into the
 * engine's shared buffer under AnalysisDataMutex. The library call itself therefore runs outside
 * the lock. The visual wave fetch reuses the wave fetch and then derives its rows under the same
 * mutex. The module and file-tag readers open their own temporary handle and free it before
 * returning, while the sync procs read whatever UrlStreamHandle holds when they fire.
 */
#include "engine/BassAnalysis.h"

#include <cstring>

#include "engine/BassBackEnd.h"
#include "engine/StreamMetadata.h"

std::mutex AnalysisDataMutex;
std::mutex AnalysisFetchMutex;

namespace {

// The copy in FetchInto writes exactly this many bytes (512 floats) into each target buffer.
constexpr DWORD BufferBytes = 2048;
constexpr DWORD BufferFloats = BufferBytes / sizeof(float);
// Module instruments and samples are counted in the hundreds at most.
constexpr DWORD MaxModuleItems = 4096;

// The current channel when analysis may read it (media types 0 to 3, at most
// two channels, playing), else 0. Channels receives its channel count.
DWORD AnalysedChannel(DWORD &Channels) {
  // Cleared first so that callers see 0 channels on every early return.
  Channels = 0;
  DWORD handle = CurrentChannelHandle();
  // Only PlayState 0 is analysed; any other state gives a 0 handle and so zero-filled buffers.
  if (!handle || PlayState != 0) return 0;
  BASS_CHANNELINFO info{};
  // More than two channels is refused, since the per-channel FFT request below only splits 512
  // values evenly for one or two channels.
  if (!BASS_ChannelGetInfo(handle, &info) || info.chans < 1 || info.chans > 2) return 0;
  Channels = info.chans;
  return handle;
}

// Fetches one request into a 2048-byte buffer of the engine: what the library
// returned, zeros after it, and zeros throughout when there is no data.
void FetchInto(float *Target, DWORD Handle, DWORD Request, bool CountedInBytes) {
  // Zero-initialised, so a 0 handle yields a buffer of zeros without any library call.
  float data[BufferFloats] = {};
  if (Handle) {
    DWORD got = BASS_ChannelGetData(Handle, data, Request);
    // A return of -1 is the library's failure value; the whole buffer is cleared in that case.
    if (got == static_cast<DWORD>(-1)) {
      std::memset(data, 0, sizeof data);
    } else if (CountedInBytes && got < BufferBytes) {
      std::memset(reinterpret_cast<char *>(data) + got, 0, BufferBytes - got);
    }
  }
  // Only the copy is locked, so readers never see a half-written buffer and the library call above
  // does not hold the lock.
  std::lock_guard<std::mutex> lock(AnalysisDataMutex);
  std::memcpy(Target, data, BufferBytes);
}

QString TagText(DWORD Handle, DWORD Tag) {
  // A missing tag gives a null QString.
  const char *text = BASS_ChannelGetTags(Handle, Tag);
  return text ? QString::fromUtf8(text) : QString();
}

}  // namespace

void BASSAPI_GetFFTData() {
  DWORD channels = 0;
  DWORD handle = AnalysedChannel(channels);
  FetchInto(FFTBuffer, handle, BASS_DATA_FFT1024, false);
}

void BASSAPI_GetChannelFFTData() {
  DWORD channels = 0;
  DWORD handle = AnalysedChannel(channels);
  // 512 values either way: 512 bins of one channel, or 256 bins of two.
  DWORD request = channels == 1 ? (BASS_DATA_FFT1024 | BASS_DATA_FFT_INDIVIDUAL)
                                : (BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL);
  // With no analysable channel, channels is 0 and the FFT512 request is chosen, but the handle is
  // 0 so the buffer is zeros anyway.
  FetchInto(ChannelFFTBuffer, handle, request, false);
}

void BASSAPI_GetWaveData() {
  DWORD channels = 0;
  DWORD handle = AnalysedChannel(channels);
  // The buffer is read as floats, so ask for floats whatever the channel is.
  FetchInto(WaveBuffer, handle, BufferBytes | BASS_DATA_FLOAT, true);
}

void BASSAPI_GetVisualWaveData() {
  // WaveBuffer is refreshed first; the lock below is taken only after that call has released it.
  BASSAPI_GetWaveData();
  std::lock_guard<std::mutex> lock(AnalysisDataMutex);
  // Averages float pairs 0 to 511 into 256 rows. For a stereo channel each pair is one left/right
  // frame, e.g. 0.4 and -0.2 give 0.1 in both columns; for a mono channel two neighbouring samples
  // are averaged.
  for (int i = 0; i < 256; ++i) {
    float mean = (WaveBuffer[2 * i] + WaveBuffer[2 * i + 1]) * 0.5f;
    VisualWaveBuffer[i][0] = VisualWaveBuffer[i][1] = mean;
  }
}

void BASSAPI_GetLevel() {
  // Unlike the buffer fetches, this skips the PlayState and channel-count checks: any open handle
  // of the current type is asked.
  DWORD handle = CurrentChannelHandle();
  DWORD level = handle ? BASS_ChannelGetLevel(handle) : 0;
  // A failure return of -1 is reported as level 0.
  if (level == static_cast<DWORD>(-1)) level = 0;
  std::lock_guard<std::mutex> lock(AnalysisDataMutex);
  LevelValue = level;
}

// Written without AnalysisDataMutex, unlike the other results.
void BASSAPI_GetCPUUsage() { CPUUsage = BASS_GetCPU(); }

void BASSAPI_GetModuleInfo(const QString &FileName, QString &Name, QString &Message,
                           QStringList &Instruments, QStringList &Samples) {
  // Non-module files return before the outputs are touched.
  if (MediaFileTypeOfFile(FileName) != VELMAP_AUDIOVIDEO_API_mtMOD) return;
  QByteArray path = FileName.toUtf8();
  // A separate handle used only for reading texts and freed at the end, so MusicHandle is not
  // touched.
  HMUSIC music = BASS_MusicLoad(FALSE, path.constData(), 0, 0, BASS_UNICODE, 0);
  if (!music) return;
  Name = TagText(music, BASS_TAG_MUSIC_NAME);
  Message = TagText(music, BASS_TAG_MUSIC_MESSAGE);
  // Instruments are indexed from 0 but listed from 1, so index 0 named Bass becomes "1 Bass". The
  // first index with no tag ends the list, and MaxModuleItems caps it. Items are appended to
  // whatever the lists already hold.
  for (DWORD i = 0; i < MaxModuleItems; ++i) {
    const char *name = BASS_ChannelGetTags(music, BASS_TAG_MUSIC_INST + i);
    if (!name) break;
    Instruments.append(QString::number(i + 1) + " " + QString::fromUtf8(name));
  }
  // Uses the same numbering and stop rule as the instruments.
  for (DWORD i = 0; i < MaxModuleItems; ++i) {
    const char *name = BASS_ChannelGetTags(music, BASS_TAG_MUSIC_SAMPLE + i);
    if (!name) break;
    Samples.append(QString::number(i + 1) + " " + QString::fromUtf8(name));
  }
  BASS_MusicFree(music);
}

TVELMAP_AUDIOVIDEO_API_AudioFileTags ReadChannelTags(DWORD stream) {
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  // Set on every call, before any TAGS_Read, so the texts come back as UTF-8.
  TAGS_SetUTF8(TRUE);
  QString *fields[12] = {&tags.Title,   &tags.Artist,    &tags.Album,    &tags.Genre,
                         &tags.Year,    &tags.Comment,   &tags.Track,    &tags.Composer,
                         &tags.Copyright, &tags.Subtitle, &tags.AlbumArtist, &tags.Disc};
  // Paired with fields by position, so formats[i] fills *fields[i]; both arrays must keep the same
  // order and length.
  const char *formats[12] = {"%TITL", "%ARTI", "%ALBM", "%GNRE", "%YEAR", "%CMNT",
                             "%TRCK", "%COMP", "%COPY", "%SUBT", "%AART", "%DISC"};
  for (int i = 0; i < 12; ++i) {
    const char *text = TAGS_Read(stream, formats[i]);
    *fields[i] = text ? QString::fromUtf8(text) : QString();
  }
  return tags;
}

TVELMAP_AUDIOVIDEO_API_AudioFileTags BASSAPI_GetFileTags(const QString &FileName) {
  // Only stream files are read; other files give just the file name and empty tags.
  if (MediaFileTypeOfFile(FileName) != VELMAP_AUDIOVIDEO_API_mtStream) {
    TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
    tags.FileName = FileName;
    return tags;
  }
  QByteArray path = FileName.toUtf8();
  // The channel only names the file for the tag reader: its length is not
  // wanted, so no scan of the file's frames.
  HSTREAM stream = BASS_StreamCreateFile(FALSE, path.constData(), 0, 0,
                                         BASS_STREAM_DECODE | BASS_STREAM_HEADERLENGTH | BASS_UNICODE);
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  // A file the library can't open still returns its name with empty tags.
  if (stream) tags = ReadChannelTags(stream);
  tags.FileName = FileName;
  if (stream) BASS_StreamFree(stream);
  return tags;
}

void ReadInternetFileTags(DWORD handle) {
  const TVELMAP_AUDIOVIDEO_API_AudioFileTags tags = ReadChannelTags(handle);
  uint64_t generation = 0;
  const TVELMAP_AUDIOVIDEO_API_AudioFileTags before = InternetFileTagsSnapshot(generation);
  const auto fields = [](const TVELMAP_AUDIOVIDEO_API_AudioFileTags &t) {
    return QStringList{t.Title, t.Artist, t.Album, t.Genre, t.Year, t.Comment, t.Track,
                       t.Composer, t.Copyright, t.Subtitle, t.AlbumArtist, t.Disc};
  };
  // Compares the twelve tag texts only, not FileName. The shared tags are replaced only when one
  // of them differs, so a repeated sync with the same tags writes nothing.
  if (fields(tags) != fields(before)) SetInternetFileTags(tags);
}

// The sync procs ignore their arguments and read UrlStreamHandle at the moment they run.
void DownloadSyncProc(HSYNC, DWORD, DWORD, void *) { ReadInternetFileTags(UrlStreamHandle); }

void MetaSyncProc(HSYNC, DWORD, DWORD, void *) {
  ParseShoutcastMeta(BASS_ChannelGetTags(UrlStreamHandle, BASS_TAG_META));
}

void OggChangeSyncProc(HSYNC, DWORD, DWORD, void *) {
  ParseOggComments(BASS_ChannelGetTags(UrlStreamHandle, BASS_TAG_OGG));
}

void WmaMetaSyncProc(HSYNC, DWORD, DWORD, void *) {
  ParseWmaTags(BASS_ChannelGetTags(UrlStreamHandle, BASS_TAG_WMA));
}

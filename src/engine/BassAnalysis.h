#pragma once
// What the visuals and the tag dialog read from the engine: sample and
// spectrum data, level and processor load of the playing channel, module
// texts, file tags, and the metadata syncs of Internet streams.
//
// Threads: the analysis operations run on the main thread (equalizer timer)
// and on the visualisation thread. Each fetches into its own buffer and
// copies into the shared buffers under AnalysisDataMutex; readers on another
// thread than the main thread take it too.
#include <QString>
#include <QStringList>
#include <mutex>

#include "bass.h"
#include "engine/EngineApi.h"

extern std::mutex AnalysisDataMutex;
// Held across one fetch and the copy out of its shared buffer by every thread
// that fetches (the equalizer's analyser and the visualisation thread), so one
// never reads a buffer the other has just refilled with its own request.
extern std::mutex AnalysisFetchMutex;

void BASSAPI_GetFFTData();         // variable 20: FFTBuffer
void BASSAPI_GetChannelFFTData();  // variable 21: ChannelFFTBuffer
void BASSAPI_GetWaveData();        // variable 19: WaveBuffer
void BASSAPI_GetVisualWaveData();  // variable 18: VisualWaveBuffer
void BASSAPI_GetLevel();           // variable 22: LevelValue
void BASSAPI_GetCPUUsage();        // variable 23: CPUUsage

// Variable 45: name, message, instruments and samples of a module file; other
// files leave the outputs untouched.
void BASSAPI_GetModuleInfo(const QString &FileName, QString &Name, QString &Message,
                           QStringList &Instruments, QStringList &Samples);
// Variable 46: the twelve UTF-8 tags of a stream file; other files give the
// file name and empty tags.
TVELMAP_AUDIOVIDEO_API_AudioFileTags BASSAPI_GetFileTags(const QString &FileName);

// The twelve UTF-8 tags of an open channel (TAGS_Read; a URL stream's are
// the ID3 tags its download kept).
TVELMAP_AUDIOVIDEO_API_AudioFileTags ReadChannelTags(DWORD handle);
// The Internet stream's own ID3 tags into InternetFileTags, when they are
// new (connect thread, and the download's end on the sync thread).
void ReadInternetFileTags(DWORD handle);

// Syncs on the Internet stream: each re-reads UrlStreamHandle's tags.
void MetaSyncProc(HSYNC handle, DWORD channel, DWORD data, void *user);
void DownloadSyncProc(HSYNC handle, DWORD channel, DWORD data, void *user);
void OggChangeSyncProc(HSYNC handle, DWORD channel, DWORD data, void *user);
void WmaMetaSyncProc(HSYNC handle, DWORD channel, DWORD data, void *user);

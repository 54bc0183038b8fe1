#pragma once
// Transport operations of the back end: open, play, pause, resume, stop,
// close, seek, position and end polling, file length, sliders, and the
// Internet-stream connect. Files and modules of one or two channels and
// digital CD tracks play under a tempo stream (tempo, pitch and rate).
//
// Threads. Every operation runs on the main thread. The handles below are
// atomics because the analysis operations (visualisation thread), the
// metadata syncs and the DSP callbacks read them from other threads. The
// Internet-stream connect thread writes only UrlStreamHandle, MediaLengthSeconds,
// BitRateKbps, the Shoutcast texts (under ShoutcastMutex) and, last, ShoutcastConnectState;
// the main thread waits for that state before it reads the rest, processing
// events meanwhile. The person's Stop, Next, Previous or close cancels the
// connect (the thread then reports nothing and frees what it got).
#include <QString>
#include <atomic>
#include <cstdint>

#include "bass.h"
#include "engine/EngineApi.h"

// ---------------------------------------------------------------------------
// Transport state (one handle per media type, 0 when closed)
// ---------------------------------------------------------------------------

extern std::atomic<DWORD> StreamHandle;     // type 0
extern std::atomic<DWORD> UrlStreamHandle;  // type 1
extern std::atomic<DWORD> MusicHandle;      // type 2
extern std::atomic<DWORD> CDStreamHandle;   // type 3
extern std::atomic<bool> CDAnalogPlaying;   // type 4
extern DWORD CDDriveIndex, CDTrackIndex, CDAnalogPausePosition;
extern uint32_t VideoHandle;  // type 5
// True while the Internet-stream connect thread runs (at most one).
extern std::atomic<bool> ShoutcastConnectThreadRunning;

// The handle of CurrentMediaType for types 0..3, else 0.
DWORD CurrentChannelHandle();
// True while an Internet stream connects: transport commands, Next and the
// close query must wait or be refused meanwhile (the engine refuses a second
// open itself).
bool EngineConnectInProgress();

// Ends a connect under way at once (the person's Stop, Next, Previous or
// close): the open's wait returns False without a message, and the connect's
// thread frees whatever it gets later. Nothing when no connect waits.
void CancelEngineConnect();
// The last open was an Internet stream's, ended by CancelEngineConnect
// (every open clears it, so a cancel ends only the connect it cancelled).
bool EngineConnectCancelled();

// Waits until a running connect thread has finished (shut-down).
void WaitForShoutcastConnect();
// Cancels a connect under way and joins the threads of cancelled connects
// (shut-down: after BASS_Free has ended their downloads).
void FinishAbandonedConnects();
// Frees a stream, tempo stream or module handle and clears the variable.
void FreeChannelHandle(std::atomic<DWORD> &handle);

// Operations bound to the procedure variables.
bool BASSAPI_OpenCurrentFile();
bool BASSAPI_Play();
void BASSAPI_Pause();
void BASSAPI_Resume();
void BASSAPI_Stop();
void BASSAPI_CloseCurrentFile();
int64_t BASSAPI_GetFileLength(const QString &fileName);
void BASSAPI_SetVolume();
void BASSAPI_SetPan();
void BASSAPI_SetPitch();
void BASSAPI_SetTempo();
void BASSAPI_SetSampleRate();
void BASSAPI_SetModulePanSeparation();
void BASSAPI_Seek();
void BASSAPI_UpdatePosition();
void BASSAPI_UpdatePlaybackState();

// Support operations.
// The table's type of the file, but type 0 for an AIFF the sound library
// opens (the table gives AIFF to the media framework).
VELMAP_AUDIOVIDEO_API_MediaFileType MediaTypeOfCurrentFile(const QString &fileName);
DWORD StreamCreateFlags(DWORD flags);
DWORD ModuleLoadFlags();
void DecideTempoProcessing(const QString &fileName);
void GetChannelFormat(DWORD handle, TChannelFormat &format);
int64_t PercentToSeconds(int64_t percent, int64_t length);
int64_t SecondsToPercent(int64_t length, int64_t position);
// Wraps a decoding source in a tempo stream (freeing it frees the source). A
// failed wrap frees the source too, returns 0 and gives the wrap's error code.
DWORD WrapInTempoStream(DWORD source, int &errorCode);
// The sample rate the rate slider sends for a slider value and a file rate.
float RateSliderToSampleRate(int32_t value, uint32_t fileRate);

// The Internet-stream connect, run on its own thread by the open; it reports
// only while generation is the current connect's (not cancelled since).
void ConnectInternetStream(const QString &url, uint64_t generation);
void UrlDownloadProc(const void *buffer, DWORD length, void *user);

#pragma once
// The sound-library back end of the audio/video API: its registration, start,
// shut-down and error reporting (this file's .cpp), and the transport
// operations open, play, pause, resume, stop, close, seek, position, end
// detection and sliders (BASSAPI_Playback.cpp).
//
// Threads. Every operation runs on the main thread. The handles below are
// atomics because the analysis operations (visualisation thread), the
// metadata syncs and the DSP callbacks read them from other threads. The
// Internet-stream connect thread writes only UrlStreamHandle, the Shoutcast
// texts (under ShoutcastMutex) and ShoutcastConnectState, the last thing it
// writes; the main thread waits for that state before it reads the rest.
#include <QString>
#include <atomic>
#include <cstdint>

#include "bass.h"
#include "engine/VELMAP_AUDIOVIDEO_API.h"
#include "plugins/vpinput_plugins_Loader_API.h"

// ---------------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------------

extern DWORD BassVersion;
extern QString BassVersionText;  // "2.4.0.0"

// Texts of the error codes 0..46, indexed by the code.
constexpr int BassErrorTextCount = 47;
extern const char *const BassErrorTexts[BassErrorTextCount];

// Fills back-end row 1 of the registry and binds
// VELMAP_AUDIOVIDEO_API_AddPluginFileTypes. Called once at program start,
// before any window exists (safe to call again: the row is simply refilled).
void RegisterBassAudioApi();
void FinalizeBassAudioApi();
// Binds the procedure variables and starts the library; false when the
// library is not version 2.4 (the caller shows its version message; the
// engine runs anyway).
bool BindBassAudioApi();
bool StartBassAudio();
void CreateSilentStream();
void BASSAPI_AddPluginFileTypes();
void BASSAPI_Shutdown();
void BASSAPI_SetBufferLength();
void BASSAPI_GetSoundDeviceReport();
QString RecordingInputTypeName(int input);

// Builds SoundDeviceReport without showing it (the report operation shows it).
QString BuildSoundDeviceReport();

// Engine failures reach the user only through these. ShowBassErrorMessage
// reads the library's error code of the calling thread: code 0 shows nothing
// and returns true; with PlaylistHaltOnDefectiveFile off it shows nothing and
// returns false (the playlist moves on); otherwise it stops playback, shows
// Text with the code and returns true.
bool ShowBassErrorMessage(const QString &text);
// The same for a code the caller already holds (a failure seen on another
// thread, or one the library did not report). A code of 0 is never taken
// for success here: it is shown as -1.
bool ShowBassErrorMessageForCode(const QString &text, int code);
// The message text ShowBassErrorMessage shows for a code.
QString BassErrorMessageText(const QString &text, int code);
// Always shows Text and the current error code (recording).
void ShowBassErrorCodeMessage(const QString &text);

// Rows of one add-on's formats and one input plug-in's formats (steps of the
// table build; a format whose extension is already in the table adds nothing).
void AddAddonFileTypes(const QString &addonFileName, const BASS_PLUGININFO *info);
void AddInputPluginFileTypes(const QString &pluginFileName, const TInputPluginInfo &info);

// Add-ons ("bass*.so" in the program folder except "bass.so" and "basscd.so")
// and input plug-ins, as absolute paths sorted by name.
QStringList ListBassAddonFiles();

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

// Waits until a running connect thread has finished (shut-down).
void WaitForShoutcastConnect();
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
VELMAP_AUDIOVIDEO_API_MediaFileType MediaTypeOfCurrentFile(const QString &fileName);
DWORD StreamCreateFlags(DWORD flags);
DWORD ModuleLoadFlags();
void DecideTempoProcessing(const QString &fileName);
void GetChannelFormat(DWORD handle, TChannelFormat &format);
int64_t PercentToSeconds(int64_t percent, int64_t length);
int64_t SecondsToPercent(int64_t length, int64_t position);
// The sample rate the rate slider sends for a slider value and a file rate.
float RateSliderToSampleRate(int32_t value, uint32_t fileRate);

// The Internet-stream connect, run on its own thread by the open.
void ShoutcastConnectThread(QString url);
void UrlDownloadProc(const void *buffer, DWORD length, void *user);

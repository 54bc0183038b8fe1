#pragma once
// The sound-library back end of the audio/video API: its registration, start,
// shut-down and error reporting. The transport operations (open, play, seek,
// position, sliders) are in BassPlayback.h, included at the end.
//
// Threads. Everything here runs on the main thread.
#include <QString>
#include <atomic>
#include <cstdint>

#include "bass.h"
#include "engine/EngineApi.h"
#include "plugins/InputPluginHost.h"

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

#include "engine/BassPlayback.h"

#pragma once
// Sonique visualisation host: one module (sdk/sonique_vis.h) at a time, loaded
// from below "visplugins/", fed waveform and spectrum data of the playing
// channel by a render thread, its pictures handed to the main thread.
//
// Threads: every function here runs on the main thread. The render thread
// (idle priority, 4 MB stack) sleeps about 15 ms on a condition between
// frames, fetches and converts the engine's analysis data, calls the module's
// Render into the host's pixel buffer and, when a picture was drawn, posts the
// hand-over to the main thread and waits for it on the same condition. The
// main thread copies the buffer into the bitmap and gives it to the target;
// it changes the bitmap, the buffer and the render size only inside the
// hand-over or while the thread is stopped, so the two never overlap.
// Stopping sets a flag and wakes the condition: the thread ends within one
// frame (after a Render call that is under way has returned), and an
// unserved hand-over is dropped.
#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

#include "sonique_vis.h"

// "visplugins" under the program folder, without a trailing "/".
QString SoniqueVisPluginFolder();
// "vis.ini" in the program folder: the settings file all modules share.
QString SoniqueVisSettingsFile();

// Stops a running module, loads FileName (an absolute path below the
// visplugins folder with the extension ".svp"), initialises it and starts the
// render thread. A file that cannot be loaded or has no QueryModule leaves
// nothing loaded and nothing running; no message.
void StartSoniqueVisPlugin(const QString &FileName);
// Ends the render thread (when it runs) and unloads the module.
void StopSoniqueVisPlugin();
// Unloads a loaded library first; true when FileName was loaded and its
// QueryModule answered.
bool LoadSoniqueVisPlugin(const QString &FileName);
// OpenSettings(vis.ini) and Initialize, once, when the module has Initialize.
bool InitSoniqueVisPlugin();
// SaveSettings(vis.ini) when initialised, then releases the library.
void UnloadSoniqueVisPlugin();
// A press on the picture, forwarded when the module has Clicked and a
// non-zero Version. The visuals screen passes a left press as Buttons 1.
void SoniqueVisPluginClicked(int32_t X, int32_t Y, int32_t Buttons);

// Name, version and flags of a module, read by loading it only for the call
// to QueryModule (the preferences list). Empty and 0 when it has none.
struct TSoniqueVisPluginInfo {
  QString Name;
  uint32_t Version = 0;
  uint32_t Flags = 0;
};
extern TSoniqueVisPluginInfo SoniqueVisPluginQueryResult;
void QuerySoniqueVisPluginInfo(const QString &FileName);

// The loaded module's record (null when none) and its name.
const SoniqueVisModule *SoniqueVisModuleRecord();
QString SoniqueVisModuleName();
bool SoniqueVisPluginInitialised();
bool SoniqueVisThreadRunning();

// Where finished pictures go (the visuals screen's drawing area); called on
// the main thread with the whole bitmap.
void SetSoniqueVisTarget(std::function<void(const QImage &)> Target);
// Restarts the Milliseconds counter at 0 (a module that has just started).
void ResetSoniqueVisTime();
// The size the next picture should have; taken at the next hand-over.
void RequestSoniqueVisSize(int Width, int Height);
// The size of the bitmap pictures are drawn at now (or will be at the start).
QSize SoniqueVisBitmapSize();
// While the deck is hidden nothing is fetched or drawn; the visuals screen
// keeps this up to date.
extern std::atomic<bool> SoniqueVisMainWindowShown;
// Frames handed to the target since program start.
extern std::atomic<uint64_t> SoniqueVisFramesShown;

// The conversions of one frame (pure). Wave: 256 pairs of float samples
// (left, right) to 512 signed values per channel; Spectrum: 256 pairs of
// magnitudes to 256 values 0..127 per channel. Indices past the last pair
// read the last pair; values out of range saturate.
void ConvertWaveformData(const float Wave[512], double Step, SoniqueVisData &Data);
void ConvertSpectrumData(const float Spectrum[512], double Step, SoniqueVisData &Data);

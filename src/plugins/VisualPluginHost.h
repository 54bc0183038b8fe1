#pragma once
// Sonique visualisation host: one module (sdk/sonique_vis.h) at a time, loaded
// from below "visplugins/", fed waveform and spectrum data of the playing
// channel by a render thread, its pictures handed to the main thread.
//
// Threads: every function here runs on the main thread. The render thread
// (idle priority, 4 MB stack) waits on a condition between frames, at least
// one frame interval (15 ms, or the screen's refresh period when longer);
// it fetches and converts the engine's analysis data, calls the module's
// Render into the host's pixel buffer and, when the picture differs from the
// last one handed over, posts the hand-over to the main thread and waits for
// it on the same condition. The main thread copies the buffer into one of
// two pictures (the one the target no longer holds: one copy per frame) and
// gives it to the target; it changes the pictures, the buffer and the render
// size only inside the hand-over or while the thread is stopped, so the two
// never overlap. Stopping sets a flag and wakes the condition: the thread
// ends within one frame (after a Render call that is under way has
// returned), and an unserved hand-over is dropped.
//
// When it draws: only while the visuals window shows on the screen (not
// hidden, not minimised) and the deck shows. Then at every frame while
// something other than a video plays; while nothing plays only for a short
// while after a change (the stop itself, a click, a new size) until the
// picture stands still, and for its first few pictures after the module
// starts or the window is shown again. Otherwise the thread sleeps without a
// time-out: no frame and no wake-up until one of those changes.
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
// Modules read and rewrite vis.ini whole, so it is size-checked before each
// hand-over: one far larger than any module writes is moved aside by a rename
// (never copied) and told of. False when it is still there, too large: then
// it is not handed to the module at all.
bool SetAsideOversizedSoniqueVisSettingsFile();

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
// Whether the visuals window shows on the screen and whether the deck does;
// the visuals screen keeps both up to date (both true at program start).
// Wakes a sleeping render thread only when it has something to draw.
void SetSoniqueVisShowing(bool VisualsWindowOnScreen, bool DeckShown);
bool SoniqueVisDeckShown();
// Whether the render thread sleeps without a time-out (nothing to draw).
bool SoniqueVisRenderThreadSleeping();
// A few more frames although nothing plays (a click or a new size changes
// the picture of a stopped player).
void WakeSoniqueVisRendering();
// The shortest time between two frames (the screen's refresh period); never
// below 15 ms.
void SetSoniqueVisFrameInterval(int Milliseconds);
// Frames handed to the target, Render calls and render-thread wake-ups
// since program start.
extern std::atomic<uint64_t> SoniqueVisFramesShown;
extern std::atomic<uint64_t> SoniqueVisFramesRendered;
extern std::atomic<uint64_t> SoniqueVisThreadWakeups;

// The conversions of one frame (pure). Wave: 256 pairs of float samples
// (left, right) to 512 signed values per channel; Spectrum: 256 pairs of
// magnitudes to 256 values 0..127 per channel. Indices past the last pair
// read the last pair; values out of range saturate.
void ConvertWaveformData(const float Wave[512], double Step, SoniqueVisData &Data);
void ConvertSpectrumData(const float Spectrum[512], double Step, SoniqueVisData &Data);

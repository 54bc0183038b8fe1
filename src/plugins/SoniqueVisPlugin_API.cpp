/*
 * Loads a visualisation plug-in library from the visplugins folder and drives its Render entry on
 * its own thread, which wakes every FrameSleep. Each frame fills Data with a millisecond counter
 * and, as the module's flags ask, waveform and spectrum bytes, lets the module draw into Pixels,
 * then posts CopySoniqueVisFrame to the Qt main thread and blocks until that copy is done. The
 * main-thread copy moves the pixels into Bitmap, hands it to Target and applies any pending resize
 * while the render thread is held, all under HandOverMutex. StartSoniqueVisPlugin loads,
 * initialises, creates the bitmap and starts the thread in that order. StopSoniqueVisPlugin sets
 * TerminateRequested, which also releases a waiting hand-over, and joins the thread before the
 * bitmap is freed and the library closed.
 */
#include "plugins/SoniqueVisPlugin_API.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/ProgramPaths.h"
#include "engine/BASSAPI_Analysis.h"
#include "engine/VELMAP_AUDIOVIDEO_API.h"

// Reset to its default before every query, so a refused or failing file leaves it empty.
TSoniqueVisPluginInfo SoniqueVisPluginQueryResult;
// While false the render thread still advances the time counter but neither fetches analysis nor
// draws.
std::atomic<bool> SoniqueVisMainWindowShown{true};
std::atomic<uint64_t> SoniqueVisFramesShown{0};

namespace {

// The wait is on HandOverWake, so a terminate request cuts it short instead of waiting out the
// full interval.
constexpr std::chrono::milliseconds FrameSleep{15};
constexpr size_t ThreadStackBytes = 4194304;

// Library and module (main thread only, except Module, which the render
// thread reads while it runs; it changes only while the thread is stopped).
void *LibHandle = nullptr;
// Points into the loaded library, so it is invalid once dlclose runs; UnloadSoniqueVisPlugin nulls
// it in the same step.
SoniqueVisModule *Module = nullptr;
bool Initialised = false;
// Source pairs advanced per output index; 0.5 spreads 512 waveform bytes over the first 256 pairs,
// 1.0 spreads 256 spectrum bytes over them.
double WaveformStep = 0.5;
double SpectrumStep = 1.0;
std::function<void(const QImage &)> Target;

// The render thread and what it shares with the hand-over; see the header.
pthread_t RenderThread{};
bool RenderThreadStarted = false;  // main thread only
std::atomic<bool> ThreadRunning{false};
std::mutex HandOverMutex;
std::condition_variable HandOverWake;
bool TerminateRequested = false;  // under HandOverMutex
bool HandOverPending = false;     // under HandOverMutex
// A queued copy carries the serial it was posted with; one that arrives after its hand-over was
// dropped sees a mismatch or no pending hand-over and does nothing.
uint64_t HandOverSerial = 0;      // under HandOverMutex

// Bitmap, pixel buffer and sizes: touched by the render thread between
// hand-overs and by the main thread inside one (or while no thread runs).
QImage Bitmap;
std::vector<uint32_t> Pixels;
int RenderWidth = 0, RenderHeight = 0, RenderPitch = 0;
// FreeSoniqueVisBitmap stores the last size here, so a restart reuses it.
int BitmapWidth = 256, BitmapHeight = 256;
SoniqueVisData Data{};
// Milliseconds of audio: each frame adds 512000 / rate, about 11.61 at 44100 Hz.
double TimeAccumulator = 0;  // render thread
// The counter's restart, asked by the main thread and done by the render
// thread at its next frame.
std::atomic<bool> TimeResetRequested{false};

// Resize request: main thread only (written by the visuals screen, read by
// the hand-over).
int PendingWidth = 0, PendingHeight = 0;
bool ResizePending = false;

// Only C++ exceptions are caught; they are dropped so a plug-in's throw never reaches the render
// thread or the Qt event loop.
template <typename Call>
void Guarded(Call call) {
  try {
    call();
  } catch (...) {
  }
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The last pair when the position runs past the 256 pairs.
int PairIndex(double position) { return std::clamp(RoundHalfEven(position), 0, 255); }

// A sample of 1.0 gives 127; -1.01 gives -128.27, which rounds to -128 and stays within the clamp.
int8_t WaveByte(float sample) { return static_cast<int8_t>(std::clamp(RoundHalfEven(127.0 * sample), -128, 127)); }

uint8_t SpectrumByte(float magnitude) {
  // The square root lifts quiet bins: 0.25 gives 0.5, times 127 is 63.5, rounded to 64. Negative
  // input counts as 0.
  const double root = std::sqrt(std::max(0.0f, magnitude));
  return static_cast<uint8_t>(std::clamp(RoundHalfEven(root * 127), 0, 127));
}

bool InsideVisPluginFolder(const QString &FileName) {
  const QFileInfo file(FileName);
  // Needs an absolute path ending in .svp in any case.
  if (!file.isAbsolute() || file.suffix().compare(QStringLiteral("svp"), Qt::CaseInsensitive) != 0) return false;
  const QString folder = QFileInfo(SoniqueVisPluginFolder()).canonicalFilePath();
  const QString path = file.canonicalFilePath();
  // Both paths are canonical, so links are resolved and a missing file yields an empty path and is
  // refused; the added slash keeps a sibling folder sharing the prefix from matching.
  return !folder.isEmpty() && !path.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

// dlopen by absolute path below visplugins; null when refused or failing.
void *OpenLibrary(const QString &FileName) {
  if (!InsideVisPluginFolder(FileName)) return nullptr;
  // The canonical path that was checked is the one opened; RTLD_NOW makes an unresolved symbol
  // fail the open here rather than during a later call.
  return dlopen(QFile::encodeName(QFileInfo(FileName).canonicalFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
}

SoniqueVisModule *QueryModuleOf(void *Handle) {
  auto query = reinterpret_cast<SoniqueVisQueryModuleProc>(dlsym(Handle, SONIQUE_VIS_EXPORT_NAME));
  if (!query) return nullptr;
  SoniqueVisModule *module = nullptr;
  Guarded([&] { module = query(); });
  return module;
}

void CallSettings(SoniqueVisSettingsProc Entry) {
  if (!Entry) return;
  const QByteArray file = SoniqueVisSettingsFile().toUtf8();
  Guarded([&] { Entry(file.constData()); });
}

void SetSoniqueVisSize(int Width, int Height, int Pitch) {
  RenderWidth = Width;
  RenderHeight = Height;
  RenderPitch = Pitch;
}

void CreateSoniqueVisBitmap() {
  // At least 1 x 1. RGB32 is 4 bytes per pixel, matching the width x 4 row bytes the clear and
  // copy use, and the pitch equals the width in pixels.
  Bitmap = QImage(std::max(1, BitmapWidth), std::max(1, BitmapHeight), QImage::Format_RGB32);
  Bitmap.fill(0);
  Pixels.assign(static_cast<size_t>(Bitmap.width()) * Bitmap.height(), 0);
  SetSoniqueVisSize(Bitmap.width(), Bitmap.height(), Bitmap.width());
}

void FreeSoniqueVisBitmap() {
  if (!Bitmap.isNull()) {
    BitmapWidth = Bitmap.width();
    BitmapHeight = Bitmap.height();
  }
  Bitmap = QImage();
  Pixels.clear();
  Pixels.shrink_to_fit();
}

// The analysis data one flag asks for: fetched and copied out under the
// fetch lock, so the equalizer's analyser never fetches into the same
// buffer at the same time.
void FetchAnalysis(VELMAP_AUDIOVIDEO_API_Procedure Fetch, const float *Source, float (&Copy)[512]) {
  // The fetch lock is taken before the data lock and held through the copy, so the buffer copied
  // is the one just fetched.
  std::lock_guard<std::mutex> fetching(AnalysisFetchMutex);
  if (Fetch) Fetch();
  std::lock_guard<std::mutex> lock(AnalysisDataMutex);
  std::memcpy(Copy, Source, sizeof Copy);
}

void CopySoniqueVisFrame(uint64_t Serial);

// One frame on the render thread.
void RenderSoniqueVisFrame() {
  if (!Module || !ThreadRunning.load()) return;
  if (TimeResetRequested.exchange(false)) TimeAccumulator = 0;
  const uint32_t rate = CurrentChannelFormat.SampleRate;
  // A rate of 0 restarts the counter instead of dividing by zero.
  TimeAccumulator = rate > 0 ? TimeAccumulator + 512000.0 / rate : 0;
  Data.MillisSec = static_cast<uint32_t>(std::llround(TimeAccumulator));
  if (!SoniqueVisMainWindowShown.load()) return;
  float samples[512];
  if (Module->Flags & SONIQUE_VIS_WANTS_WAVEFORM) {
    FetchAnalysis(VELMAP_AUDIOVIDEO_API_GetWaveData, WaveBuffer, samples);
    ConvertWaveformData(samples, WaveformStep, Data);
  }
  if (Module->Flags & SONIQUE_VIS_WANTS_SPECTRUM) {
    FetchAnalysis(VELMAP_AUDIOVIDEO_API_GetChannelFFTData, ChannelFFTBuffer, samples);
    ConvertSpectrumData(samples, SpectrumStep, Data);
  }
  if (Module->Flags & SONIQUE_VIS_CLEAR_BUFFER) {
    // Rows are stepped by RenderPitch, and only the visible width of each row is cleared.
    for (int row = 0; row < RenderHeight; ++row)
      std::memset(Pixels.data() + static_cast<size_t>(row) * RenderPitch, 0, size_t(RenderWidth) * 4);
  }
  if (!Module->Render) return;
  // A false return means nothing new was drawn, so no hand-over is posted.
  if (!Module->Render(Pixels.data(), RenderWidth, RenderHeight, RenderPitch, &Data)) return;

  std::unique_lock<std::mutex> lock(HandOverMutex);
  if (TerminateRequested) return;
  HandOverPending = true;
  const uint64_t serial = ++HandOverSerial;
  QMetaObject::invokeMethod(qApp, [serial] { CopySoniqueVisFrame(serial); }, Qt::QueuedConnection);
  // The wait releases the mutex so CopySoniqueVisFrame can take it, and ends once the copy has run
  // or a stop is asked.
  HandOverWake.wait(lock, [] { return !HandOverPending || TerminateRequested; });
  // Clearing it here makes a copy still queued for this serial find nothing pending and return.
  HandOverPending = false;  // an unserved hand-over is dropped when stopping
}

void Execute() {
  std::unique_lock<std::mutex> lock(HandOverMutex);
  while (true) {
    // An uninitialised module is never drawn: the thread only waits to end.
    HandOverWake.wait_for(lock, FrameSleep, [] { return TerminateRequested; });
    if (TerminateRequested) break;
    if (!Initialised) continue;
    // RenderSoniqueVisFrame takes HandOverMutex itself, and std::mutex is not recursive, so it
    // must be released first.
    lock.unlock();
    // No frame is drawn while a video stream plays; the loop only waits.
    if (CurrentMediaType.load() != VELMAP_AUDIOVIDEO_API_mtVIDEOStream) Guarded(RenderSoniqueVisFrame);
    lock.lock();
  }
}

void *RenderThreadMain(void *) {
  pthread_setname_np(pthread_self(), "SoniqueVis");
  Execute();
  return nullptr;
}

// A thread of 4 MB stack at idle priority (plain priority where the system
// refuses idle scheduling).
bool StartRenderThread() {
  // The first pass asks for SCHED_IDLE, whose priority must be 0, as the zeroed parameter gives;
  // if creation fails, the second pass uses default attributes.
  for (bool idle : {true, false}) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, ThreadStackBytes);
    if (idle) {
      sched_param parameter{};
      pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
      pthread_attr_setschedpolicy(&attributes, SCHED_IDLE);
      pthread_attr_setschedparam(&attributes, &parameter);
    }
    const bool started = pthread_create(&RenderThread, &attributes, RenderThreadMain, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    if (started) return true;
  }
  return false;
}

// Main thread, while the render thread waits in the hand-over.
void CopySoniqueVisFrame(uint64_t Serial) {
  std::lock_guard<std::mutex> lock(HandOverMutex);
  if (!HandOverPending || Serial != HandOverSerial) return;
  // The copy stays inside both the drawn area and the bitmap.
  const int rows = std::min(RenderHeight, Bitmap.height());
  const size_t rowBytes = size_t(std::min(RenderWidth, Bitmap.width())) * 4;
  for (int row = 0; row < rows; ++row)
    std::memcpy(Bitmap.scanLine(row), Pixels.data() + static_cast<size_t>(row) * RenderPitch, rowBytes);
  // Target runs with HandOverMutex held, so it must not call SetSoniqueVisTarget, which takes the
  // same lock.
  if (Target) Guarded([] { Target(Bitmap); });
  ++SoniqueVisFramesShown;
  // Resizing happens here because the render thread is blocked in the hand-over and cannot touch
  // Pixels or the sizes.
  if (ResizePending) {
    FreeSoniqueVisBitmap();
    BitmapWidth = PendingWidth;
    BitmapHeight = PendingHeight;
    CreateSoniqueVisBitmap();
    ResizePending = false;
  }
  HandOverPending = false;
  HandOverWake.notify_all();
}

}  // namespace

QString SoniqueVisPluginFolder() { return ProgramFolderPath() + QStringLiteral("/visplugins"); }

QString SoniqueVisSettingsFile() { return ProgramFolderPath() + QStringLiteral("/vis.ini"); }

void ConvertWaveformData(const float Wave[512], double Step, SoniqueVisData &Out) {
  double x = 0;
  for (int i = 0; i < 512; ++i, x += Step) {
    const int pair = PairIndex(x);
    Out.Waveform[0][i] = WaveByte(Wave[2 * pair]);
    Out.Waveform[1][i] = WaveByte(Wave[2 * pair + 1]);
  }
}

void ConvertSpectrumData(const float Spectrum[512], double Step, SoniqueVisData &Out) {
  double x = 0;
  for (int i = 0; i < 256; ++i, x += Step) {
    const int pair = PairIndex(x);
    Out.Spectrum[0][i] = SpectrumByte(Spectrum[2 * pair]);
    Out.Spectrum[1][i] = SpectrumByte(Spectrum[2 * pair + 1]);
  }
}

bool LoadSoniqueVisPlugin(const QString &FileName) {
  // Closes any library already loaded, after its settings are saved; the caller must have stopped
  // the thread, as StartSoniqueVisPlugin does.
  UnloadSoniqueVisPlugin();
  LibHandle = OpenLibrary(FileName);
  Module = LibHandle ? QueryModuleOf(LibHandle) : nullptr;
  if (!Module) {
    if (LibHandle) dlclose(LibHandle);
    LibHandle = nullptr;
    Initialised = false;
    return false;
  }
  SpectrumStep = 1.0;
  WaveformStep = 0.5;
  return true;
}

bool InitSoniqueVisPlugin() {
  // Gives false when there is no Initialize entry, and true without calling again when already
  // initialised.
  if (Initialised || !Module || !Module->Initialize) return Initialised;
  CallSettings(Module->OpenSettings);
  Guarded([] { Module->Initialize(); });
  Initialised = true;
  return true;
}

void UnloadSoniqueVisPlugin() {
  if (!LibHandle) return;
  if (Initialised && Module) CallSettings(Module->SaveSettings);
  dlclose(LibHandle);
  LibHandle = nullptr;
  Module = nullptr;
  Initialised = false;
}

void StartSoniqueVisPlugin(const QString &FileName) {
  // The render thread reads Module, so it is stopped before the library changes.
  StopSoniqueVisPlugin();
  if (!LoadSoniqueVisPlugin(FileName)) return;
  InitSoniqueVisPlugin();
  CreateSoniqueVisBitmap();
  {
    std::lock_guard<std::mutex> lock(HandOverMutex);
    // Clears the flags a previous stop left set, before the new thread can read them.
    TerminateRequested = false;
    HandOverPending = false;
  }
  // Set before the thread starts because each frame checks it.
  ThreadRunning = true;
  RenderThreadStarted = StartRenderThread();
  // If no thread could be made, the bitmap and library are released again.
  if (!RenderThreadStarted) {
    ThreadRunning = false;
    FreeSoniqueVisBitmap();
    UnloadSoniqueVisPlugin();
  }
}

void StopSoniqueVisPlugin() {
  if (RenderThreadStarted) {
    {
      std::lock_guard<std::mutex> lock(HandOverMutex);
      // TerminateRequested is set under the lock, and the notification wakes both the frame wait
      // and a hand-over wait.
      TerminateRequested = true;
    }
    HandOverWake.notify_all();
    // The join must come before the bitmap is freed and the library unloaded, since the thread
    // touches both.
    pthread_join(RenderThread, nullptr);
    RenderThreadStarted = false;
    FreeSoniqueVisBitmap();
  }
  UnloadSoniqueVisPlugin();
  ThreadRunning = false;
}

void SoniqueVisPluginClicked(int32_t X, int32_t Y, int32_t Buttons) {
  // Modules reporting version 0 get no clicks.
  if (!LibHandle || !Module || !Module->Clicked || Module->Version == 0) return;
  Guarded([&] { Module->Clicked(X, Y, Buttons); });
}

void QuerySoniqueVisPluginInfo(const QString &FileName) {
  SoniqueVisPluginQueryResult = TSoniqueVisPluginInfo();
  void *handle = OpenLibrary(FileName);
  if (!handle) return;
  if (const SoniqueVisModule *module = QueryModuleOf(handle)) {
    SoniqueVisPluginQueryResult.Name = module->Name ? QString::fromUtf8(module->Name) : QString();
    SoniqueVisPluginQueryResult.Version = module->Version;
    SoniqueVisPluginQueryResult.Flags = module->Flags;
  }
  // The library is closed at once; only copied values are kept.
  dlclose(handle);
}

const SoniqueVisModule *SoniqueVisModuleRecord() { return Module; }

QString SoniqueVisModuleName() { return Module && Module->Name ? QString::fromUtf8(Module->Name) : QString(); }

bool SoniqueVisPluginInitialised() { return Initialised; }

bool SoniqueVisThreadRunning() { return ThreadRunning.load(); }

void SetSoniqueVisTarget(std::function<void(const QImage &)> NewTarget) {
  std::lock_guard<std::mutex> lock(HandOverMutex);
  Target = std::move(NewTarget);
}

void ResetSoniqueVisTime() { TimeResetRequested = true; }

// Non-positive sizes are ignored; otherwise the running thread applies the new size at its next
// hand-over.
void RequestSoniqueVisSize(int Width, int Height) {
  if (Width <= 0 || Height <= 0) return;
  PendingWidth = Width;
  PendingHeight = Height;
  ResizePending = true;
  // With no thread running the next start takes the size at once.
  if (!RenderThreadStarted) {
    BitmapWidth = Width;
    BitmapHeight = Height;
    ResizePending = false;
  }
}

QSize SoniqueVisBitmapSize() {
  // With no bitmap, this is the size the next start will use.
  return Bitmap.isNull() ? QSize(BitmapWidth, BitmapHeight) : Bitmap.size();
}

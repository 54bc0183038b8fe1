#include "plugins/VisualPluginHost.h"
#include "core/TestEventLog.h"
#include "core/OwnThreads.h"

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
#include <atomic>
#include <mutex>
#include <vector>

#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"
#include "engine/BassAnalysis.h"
#include "engine/EngineApi.h"

TSoniqueVisPluginInfo SoniqueVisPluginQueryResult;
std::atomic<uint64_t> SoniqueVisFramesShown{0};
std::atomic<uint64_t> SoniqueVisFramesRendered{0};
std::atomic<uint64_t> SoniqueVisThreadWakeups{0};

namespace {

constexpr int ShortestFrameMs = 15;
constexpr size_t ThreadStackBytes = 4194304;
// While nothing plays, a change is drawn for at most this long, and less
// when the picture stands still for a few frames (a fade to the end).
constexpr int RestingDrawMs = 1500;
constexpr int StillFramesBeforeRest = 4;
// A module started, or the window shown again, on a stopped player has
// nothing to follow: its first pictures fill the window, and the thread
// rests instead of animating silence for the whole resting while.
constexpr int FirstPicturesAtRest = StillFramesBeforeRest;

// Library and module (main thread only, except Module, which the render
// thread reads while it runs; it changes only while the thread is stopped).
void *LibHandle = nullptr;
SoniqueVisModule *Module = nullptr;
bool Initialised = false;
double WaveformStep = 0.5;
double SpectrumStep = 1.0;
std::function<void(const QImage &)> Target;

// The render thread and what it shares with the hand-over; see the header.
pthread_t RenderThread{};
bool RenderThreadStarted = false;  // main thread only
std::atomic<bool> ThreadRunning{false};
std::mutex HandOverMutex;
// Never destroyed: an exit that bypasses the stop (it should not) must not
// block in the destructor of a condition the thread still waits on.
std::condition_variable &HandOverWake = *new std::condition_variable;
bool TerminateRequested = false;  // under HandOverMutex
bool HandOverPending = false;     // under HandOverMutex
uint64_t HandOverSerial = 0;      // under HandOverMutex

// When the thread draws (see the header); under HandOverMutex.
bool WindowOnScreen = true;
bool DeckOnScreen = true;
int RestingFramesLeft = 0;  // frames still drawn while nothing plays
int StillFrames = 0;        // frames in a row without a new picture
bool ThreadSleeping = false;
std::atomic<int> FrameIntervalMs{ShortestFrameMs};

// Pictures, pixel buffer and sizes: touched by the render thread between
// hand-overs and by the main thread inside one (or while no thread runs).
// The pixel buffer keeps the module's last picture (it draws over it); a
// hand-over copies it into the picture the target does not hold, so the
// target's picture is never copied again when it is written. The render
// thread only reads the last picture handed over, to compare.
QImage Pictures[2];
int NextPicture = 0;
bool PictureHandedOver = false;
std::vector<uint32_t> Pixels;
int RenderWidth = 0, RenderHeight = 0, RenderPitch = 0;
int BitmapWidth = 256, BitmapHeight = 256;
SoniqueVisData Data{};
double TimeAccumulator = 0;  // render thread
// The counter's restart, asked by the main thread and done by the render
// thread at its next frame.
std::atomic<bool> TimeResetRequested{false};

// Resize request: written by the visuals screen, taken by the hand-over
// (main thread); the render thread only looks whether one waits.
int PendingWidth = 0, PendingHeight = 0;
std::atomic<bool> ResizePending{false};

template <typename Call>
void Guarded(Call call) {
  try {
    call();
  } catch (...) {
  }
}

int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The last pair when the position runs past the 256 pairs.
int PairIndex(double position) { return std::clamp(RoundHalfEven(position), 0, 255); }

int8_t WaveByte(float sample) { return static_cast<int8_t>(std::clamp(RoundHalfEven(127.0 * sample), -128, 127)); }

uint8_t SpectrumByte(float magnitude) {
  const double root = std::sqrt(std::max(0.0f, magnitude));
  return static_cast<uint8_t>(std::clamp(RoundHalfEven(root * 127), 0, 127));
}

bool InsideVisPluginFolder(const QString &FileName) {
  const QFileInfo file(FileName);
  if (!file.isAbsolute() || file.suffix().compare(QStringLiteral("svp"), Qt::CaseInsensitive) != 0) return false;
  const QString folder = QFileInfo(SoniqueVisPluginFolder()).canonicalFilePath();
  const QString path = file.canonicalFilePath();
  return !folder.isEmpty() && !path.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

// dlopen by absolute path below visplugins; null when refused or failing.
void *OpenLibrary(const QString &FileName) {
  if (!InsideVisPluginFolder(FileName)) return nullptr;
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
  if (!Entry || !SetAsideOversizedSoniqueVisSettingsFile()) return;
  const QByteArray file = SoniqueVisSettingsFile().toUtf8();
  Guarded([&] { Entry(file.constData()); });
}

void SetSoniqueVisSize(int Width, int Height, int Pitch) {
  RenderWidth = Width;
  RenderHeight = Height;
  RenderPitch = Pitch;
}

void CreateSoniqueVisBitmap() {
  for (QImage &picture : Pictures) {
    picture = QImage(std::max(1, BitmapWidth), std::max(1, BitmapHeight), QImage::Format_RGB32);
    picture.fill(0);
  }
  NextPicture = 0;
  PictureHandedOver = false;
  Pixels.assign(static_cast<size_t>(Pictures[0].width()) * Pictures[0].height(), 0);
  SetSoniqueVisSize(Pictures[0].width(), Pictures[0].height(), Pictures[0].width());
}

void FreeSoniqueVisBitmap() {
  if (!Pictures[0].isNull()) {
    BitmapWidth = Pictures[0].width();
    BitmapHeight = Pictures[0].height();
  }
  for (QImage &picture : Pictures) picture = QImage();
  PictureHandedOver = false;
  Pixels.clear();
  Pixels.shrink_to_fit();
}

// Whether the pixel buffer holds another picture than the last one handed
// over (render thread, between hand-overs).
bool PictureChanged() {
  if (!PictureHandedOver) return true;
  const QImage &last = Pictures[NextPicture ^ 1];
  if (last.width() < RenderWidth || last.height() < RenderHeight) return true;
  const size_t rowBytes = size_t(RenderWidth) * 4;
  for (int row = 0; row < RenderHeight; ++row)
    if (std::memcmp(last.constScanLine(row), Pixels.data() + static_cast<size_t>(row) * RenderPitch, rowBytes) != 0)
      return true;
  return false;
}

bool SomethingPlays() {
  return PlayState.load() == 0 && CurrentMediaType.load() != VELMAP_AUDIOVIDEO_API_mtVIDEOStream;
}

int RestingFrameBudget() { return std::max(1, RestingDrawMs / std::max(1, FrameIntervalMs.load())); }

// Under HandOverMutex.
bool MayDraw() {
  return Initialised && WindowOnScreen && DeckOnScreen && (SomethingPlays() || RestingFramesLeft > 0);
}

// Under HandOverMutex: a sleeping thread is woken only to draw.
void WakeIfItMayDraw() {
  if (ThreadSleeping && MayDraw()) HandOverWake.notify_all();
}

// The analysis data one flag asks for: fetched and copied out under the
// fetch lock, so the equalizer's analyser never fetches into the same
// buffer at the same time.
void FetchAnalysis(VELMAP_AUDIOVIDEO_API_Procedure Fetch, const float *Source, float (&Copy)[512]) {
  std::lock_guard<std::mutex> fetching(AnalysisFetchMutex);
  if (Fetch) Fetch();
  std::lock_guard<std::mutex> lock(AnalysisDataMutex);
  std::memcpy(Copy, Source, sizeof Copy);
}

void CopySoniqueVisFrame(uint64_t Serial);

// One frame on the render thread; true when a new picture was handed over.
bool RenderSoniqueVisFrame() {
  if (!Module || !ThreadRunning.load()) return false;
  if (TimeResetRequested.exchange(false)) TimeAccumulator = 0;
  const uint32_t rate = CurrentChannelFormat.SampleRate;
  TimeAccumulator = rate > 0 ? TimeAccumulator + 512000.0 / rate : 0;
  Data.MillisSec = static_cast<uint32_t>(std::llround(TimeAccumulator));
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
    for (int row = 0; row < RenderHeight; ++row)
      std::memset(Pixels.data() + static_cast<size_t>(row) * RenderPitch, 0, size_t(RenderWidth) * 4);
  }
  if (!Module->Render) return false;
  ++SoniqueVisFramesRendered;
  const bool drawn = Module->Render(Pixels.data(), RenderWidth, RenderHeight, RenderPitch, &Data);
  if (drawn) {
    static std::atomic<bool> firstDrawnLogged{false};
    if (!firstDrawnLogged.exchange(true)) TestEventLog("visual-drawn");
  }
  // The same picture again is not handed over, unless a new size waits for
  // the hand-over to take it.
  const bool changed = drawn && PictureChanged();
  if (!changed && !ResizePending.load()) return false;

  std::unique_lock<std::mutex> lock(HandOverMutex);
  if (TerminateRequested) return false;
  HandOverPending = true;
  const uint64_t serial = ++HandOverSerial;
  QMetaObject::invokeMethod(qApp, [serial] { CopySoniqueVisFrame(serial); }, Qt::QueuedConnection);
  HandOverWake.wait(lock, [] { return !HandOverPending || TerminateRequested; });
  HandOverPending = false;  // an unserved hand-over is dropped when stopping
  return changed;
}

void Execute() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(HandOverMutex);
  Clock::time_point due = Clock::now();
  while (!TerminateRequested) {
    // Nothing to draw (an uninitialised module never is): sleep until told.
    if (!MayDraw()) {
      ThreadSleeping = true;
      HandOverWake.wait(lock, [] { return TerminateRequested || MayDraw(); });
      ThreadSleeping = false;
      ++SoniqueVisThreadWakeups;
      continue;
    }
    if (Clock::now() < due) {
      HandOverWake.wait_until(lock, due, [] { return TerminateRequested; });
      ++SoniqueVisThreadWakeups;
      continue;
    }
    due = Clock::now() + std::chrono::milliseconds(FrameIntervalMs.load());
    const bool playing = SomethingPlays();
    if (playing) RestingFramesLeft = RestingFrameBudget();
    else --RestingFramesLeft;
    lock.unlock();
    bool changed = false;
    if (CurrentMediaType.load() != VELMAP_AUDIOVIDEO_API_mtVIDEOStream) Guarded([&] { changed = RenderSoniqueVisFrame(); });
    lock.lock();
    StillFrames = changed ? 0 : StillFrames + 1;
    if (!playing && StillFrames >= StillFramesBeforeRest) RestingFramesLeft = 0;
  }
}

void *RenderThreadMain(void *) {
  NameOwnThread("vm5-visrender");
  Execute();
  return nullptr;
}

// A thread of 4 MB stack at idle priority (plain priority where the system
// refuses idle scheduling).
bool StartRenderThread() {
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
  // The target let go of this picture when it took the last one, so
  // writing it copies nothing else.
  QImage &picture = Pictures[NextPicture];
  const int rows = std::min(RenderHeight, picture.height());
  const size_t rowBytes = size_t(std::min(RenderWidth, picture.width())) * 4;
  for (int row = 0; row < rows; ++row)
    std::memcpy(picture.scanLine(row), Pixels.data() + static_cast<size_t>(row) * RenderPitch, rowBytes);
  if (Target) Guarded([&] { Target(picture); });
  NextPicture ^= 1;
  PictureHandedOver = true;
  ++SoniqueVisFramesShown;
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

bool SetAsideOversizedSoniqueVisSettingsFile() {
  QString oversized, movedTo;
  if (!SetAsideOversizedOwnFile(SoniqueVisSettingsFile(), MaxOwnTextFileBytes,
                                QStringLiteral("visualisation settings"), oversized, &movedTo))
    return true;
  ShowStartUpMessage(oversized + (movedTo.isEmpty() ? QStringLiteral(" The module's settings are not read or saved.")
                                                    : QStringLiteral("\nThe module starts with its own defaults.")));
  return !movedTo.isEmpty();
}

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
  StopSoniqueVisPlugin();
  if (!LoadSoniqueVisPlugin(FileName)) return;
  InitSoniqueVisPlugin();
  CreateSoniqueVisBitmap();
  {
    std::lock_guard<std::mutex> lock(HandOverMutex);
    TerminateRequested = false;
    HandOverPending = false;
    ThreadSleeping = false;
    // A module just started draws its first pictures even on a stopped player.
    RestingFramesLeft = FirstPicturesAtRest;
    StillFrames = 0;
  }
  ThreadRunning = true;
  RenderThreadStarted = StartRenderThread();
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
      TerminateRequested = true;
    }
    HandOverWake.notify_all();
    pthread_join(RenderThread, nullptr);
    RenderThreadStarted = false;
    FreeSoniqueVisBitmap();
  }
  UnloadSoniqueVisPlugin();
  ThreadRunning = false;
}

void SoniqueVisPluginClicked(int32_t X, int32_t Y, int32_t Buttons) {
  if (!LibHandle || !Module || !Module->Clicked || Module->Version == 0) return;
  Guarded([&] { Module->Clicked(X, Y, Buttons); });
  // A stopped player draws what the click changed.
  WakeSoniqueVisRendering();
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

void RequestSoniqueVisSize(int Width, int Height) {
  if (Width <= 0 || Height <= 0) return;
  // With no thread running the next start takes the size at once.
  if (!RenderThreadStarted) {
    BitmapWidth = Width;
    BitmapHeight = Height;
    ResizePending = false;
    return;
  }
  if (Width == PendingWidth && Height == PendingHeight && Pictures[0].size() == QSize(Width, Height)) return;
  PendingWidth = Width;
  PendingHeight = Height;
  ResizePending = true;
  WakeSoniqueVisRendering();
}

QSize SoniqueVisBitmapSize() {
  return Pictures[0].isNull() ? QSize(BitmapWidth, BitmapHeight) : Pictures[0].size();
}

void SetSoniqueVisShowing(bool VisualsWindowOnScreen, bool DeckShown) {
  std::lock_guard<std::mutex> lock(HandOverMutex);
  const bool cameBack = VisualsWindowOnScreen && DeckShown && !(WindowOnScreen && DeckOnScreen);
  WindowOnScreen = VisualsWindowOnScreen;
  DeckOnScreen = DeckShown;
  // Shown again: the picture is drawn afresh although nothing plays.
  if (cameBack) {
    RestingFramesLeft = FirstPicturesAtRest;
    StillFrames = 0;
  }
  WakeIfItMayDraw();
}

bool SoniqueVisDeckShown() {
  std::lock_guard<std::mutex> lock(HandOverMutex);
  return DeckOnScreen;
}

bool SoniqueVisRenderThreadSleeping() {
  std::lock_guard<std::mutex> lock(HandOverMutex);
  return ThreadSleeping;
}

void WakeSoniqueVisRendering() {
  std::lock_guard<std::mutex> lock(HandOverMutex);
  RestingFramesLeft = RestingFrameBudget();
  StillFrames = 0;
  WakeIfItMayDraw();
}

void SetSoniqueVisFrameInterval(int Milliseconds) { FrameIntervalMs = std::max(ShortestFrameMs, Milliseconds); }

#include "engine/VideoPlayback.h"

#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "MediaGraph.h"
#include "bass.h"
#include "core/ReaderThread.h"
#include "core/UserPrompts.h"
#include "engine/SubRipSubtitles.h"
#include "engine/EngineApi.h"

using mediagraph::TDVDCommand;
using mediagraph::TMediaGraph;

int32_t VideoState = 0;
int64_t DVDTimeSeconds = 0;
int64_t VideoLengthSeconds = 0;
int32_t VideoAspectMode = 1;
QString VideoAudioSinkOverride;

namespace {

std::unique_ptr<TMediaGraph> VideoFilterGraph;
// The framework's message of the last failed open, for the error box.
QString LastFrameworkError;
QImage LastVideoFrame;
// A picture of this medium reached the drawing area.
bool PictureShown = false;
TVideoProgressWatch ProgressWatch;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t NsPerSecond = 1000000000;

QSize DrawingAreaSize() { return VideoDisplayControl ? VideoDisplayControl->size() : QSize(); }

void ShowFrame(const QImage &frame) {
  LastVideoFrame = frame;
  RedrawVideoPicture();
}

// The sound of the video path goes where the engine's goes: nowhere on the
// no-sound device (a sink that keeps time), else the system's output.
QString AudioSinkForEngine() {
  if (!VideoAudioSinkOverride.isEmpty()) return VideoAudioSinkOverride;
  return BASS_GetDevice() == 0 ? QStringLiteral("fakesink sync=true") : QString();
}

bool IsDvdName(const QString &FileName) { return QFileInfo(FileName).suffix().toUpper() == QStringLiteral("IFO"); }

bool DvdCommand(TDVDCommand command) {
  if (!VideoGraphActive() || !VideoFilterGraph->IsDvd()) return false;
  VideoFilterGraph->SendDVDCommand(command);
  return true;
}

QPointF PicturePoint(const QPoint &Point) {
  const QSize native = VideoFilterGraph->DisplaySize().isEmpty() ? VideoFilterGraph->VideoSize()
                                                                 : VideoFilterGraph->DisplaySize();
  const QPointF p = mediagraph::AreaPointToPicture(Point, native, QRect(QPoint(), DrawingAreaSize()), VideoAspectMode);
  // Back from the display shape to the coded pixels.
  const QSize coded = VideoFilterGraph->VideoSize();
  if (native.isEmpty() || coded.isEmpty()) return p;
  return QPointF(p.x() * coded.width() / native.width(), p.y() * coded.height() / native.height());
}

}  // namespace

TVideoPictureHooks &VideoPictureHooks() {
  static TVideoPictureHooks hooks;
  return hooks;
}

mediagraph::TMediaGraph *CurrentVideoGraph() { return VideoFilterGraph.get(); }

bool VideoGraphActive() { return VideoFilterGraph && VideoFilterGraph->IsOpen(); }

bool VideoIsDvd() { return VideoGraphActive() && VideoFilterGraph->IsDvd(); }

void RedrawVideoPicture() {
  auto &show = VideoPictureHooks().ShowPicture;
  if (!show || LastVideoFrame.isNull() || !VideoGraphActive()) return;
  const QSize area = DrawingAreaSize();
  if (area.isEmpty()) return;
  show(mediagraph::ComposePicture(LastVideoFrame, VideoFilterGraph->DisplaySize(), area, VideoAspectMode));
  PictureShown = true;
}

bool VideoProgressStalled(TVideoProgressWatch &Watch, int64_t PositionNs, int64_t NowMs) {
  if (Watch.LastPositionNs < 0 || PositionNs != Watch.LastPositionNs) {
    Watch.LastPositionNs = PositionNs;
    Watch.MovedAtMs = NowMs;
    return false;
  }
  return NowMs - Watch.MovedAtMs >= VideoStallMs;
}

uint32_t OpenVideoFile(const QString &FileName) {
  if (SubtitlePanelHooks().SetPanelsVisible) SubtitlePanelHooks().SetPanelsVisible(false);
  LastFrameworkError.clear();
  LastVideoFrame = QImage();
  try {
    if (!VideoFilterGraph) VideoFilterGraph = std::make_unique<TMediaGraph>();
    // The framework's waits on the medium (its preroll, a stop, a seek) run
    // on the reader thread; the main thread waits in its event loop, and a
    // road out ends the wait.
    VideoFilterGraph->WaitElsewhere = [](std::function<void()> Work) {
      return readerthread::RunAndWait(std::move(Work));
    };
    VideoFilterGraph->Cancelled = ReaderCancelled;
    VideoFilterGraph->FrameReady = ShowFrame;
    // The end of the medium: the engine's state poll then reports it.
    VideoFilterGraph->Finished = [] { VideoState = 0; };
    mediagraph::SetAudioSinkDescription(AudioSinkForEngine());
    const bool dvd = IsDvdName(FileName);
    DVDTimeSeconds = 0;
    VideoLengthSeconds = 0;
    ProgressWatch.Reset();
    QString error;
    // A first start of the framework takes seconds: made on the reader
    // thread while the main thread waits in its event loop. A wait ended by a
    // close opens nothing.
    if (!mediagraph::MediaFrameworkStarted() &&
        !ReadAndWait<bool>([] { return mediagraph::InitialiseMediaFramework(); })) {
      LastFrameworkError = QStringLiteral("The program is closing");
      return 0;
    }
    if (!VideoFilterGraph->Open(FileName, dvd, &error)) {
      LastFrameworkError = error;
      return 0;
    }
    // The paused picture may have come during the wait, before the graph was
    // this medium's.
    RedrawVideoPicture();
    if (!dvd && SubtitlesVisible) LoadSubtitles(FileName, true);
    return 1;
  } catch (...) {
    return 0;
  }
}

void CloseVideo(uint32_t) {
  if (VideoFilterGraph) VideoFilterGraph->Close();
  VideoState = 0;
  LastVideoFrame = QImage();
  // The film's last picture does not stay over what plays next.
  if (PictureShown && VideoPictureHooks().ClearPicture) VideoPictureHooks().ClearPicture();
  PictureShown = false;
  UnloadSubtitles();
}

bool PlayVideo(uint32_t) {
  VideoState = 1;
  ProgressWatch.Reset();
  if (!VideoGraphActive()) return false;
  const bool ok = VideoFilterGraph->Play();
  if (SubtitlePanelHooks().LayoutSubtitleLabels) SubtitlePanelHooks().LayoutSubtitleLabels();
  return ok;
}

bool PauseVideo(uint32_t) {
  VideoState = 3;
  return VideoGraphActive() && VideoFilterGraph->Pause();
}

bool ResumeVideo(uint32_t) {
  VideoState = 1;
  ProgressWatch.Reset();
  return VideoGraphActive() && VideoFilterGraph->Play();
}

bool StopVideo(uint32_t) {
  VideoState = 0;
  return VideoGraphActive() && VideoFilterGraph->Stop();
}

int32_t IsVideoActive(uint32_t Handle) {
  if (VideoGraphActive() && VideoFilterGraph->Ended()) VideoState = 0;
  // Without a length the end may never be told: a position that no longer
  // moves on while playing ends it instead.
  if (VideoState == 1 && VideoGraphActive() && !VideoFilterGraph->IsDvd() && VideoLengthSeconds == 0 &&
      VideoProgressStalled(ProgressWatch, std::max<int64_t>(VideoFilterGraph->PositionNs(), 0), SteadyMs()))
    StopVideo(Handle);
  return VideoState;
}

int64_t GetVideoLength(uint32_t) {
  if (!VideoGraphActive()) return 0;
  const int64_t ns = VideoFilterGraph->DurationNs();
  const int64_t seconds = ns > 0 ? ns / NsPerSecond : 0;
  if (!VideoFilterGraph->IsDvd()) VideoLengthSeconds = seconds;
  return seconds;
}

int64_t GetVideoPosition(uint32_t) {
  if (!VideoGraphActive()) return 0;
  const int64_t ns = std::max<int64_t>(VideoFilterGraph->PositionNs(), 0);
  DVDTimeSeconds = ns / NsPerSecond;
  if (VideoFilterGraph->IsDvd()) {
    // A new title or chapter may bring a new length.
    const int64_t length = GetVideoLength(0);
    if (length > 0) MediaLengthSeconds = std::max<int64_t>(length, 1);
  } else if (SubtitlesLoaded) {
    SelectSubtitleCue(ns / 100);
  }
  return DVDTimeSeconds;
}

bool SeekVideo(uint32_t, int64_t Seconds) {
  if (!VideoFilterGraph) return false;
  if (!VideoFilterGraph->IsOpen()) return true;
  if (VideoFilterGraph->IsDvd()) DVDTimeSeconds = Seconds;
  ProgressWatch.Reset();
  VideoFilterGraph->Seek(Seconds * NsPerSecond);
  return true;
}

int GetVideoSampleRate(uint32_t) { return VideoGraphActive() ? VideoFilterGraph->AudioSampleRate() : 0; }

int64_t GetVideoBitRate(uint32_t) {
  if (!VideoGraphActive()) return 0;
  int64_t rate = VideoFilterGraph->BitRate();
  if (rate == 0 && !VideoFilterGraph->IsDvd()) {
    // No stream told its rate: the file's bits over its length.
    const double seconds = double(VideoFilterGraph->DurationNs()) / NsPerSecond;
    if (seconds > 0) rate = int64_t(std::llround(double(QFileInfo(CurrentFileName).size()) * 8 / seconds));
  }
  return rate;
}

void SetVideoAudio(uint32_t, int32_t Kind, float Value) {
  if (!VideoFilterGraph) return;
  if (Kind == 2) VideoFilterGraph->SetVolume(Value);
  // The pan value as the sound library takes it: negative is left.
  if (Kind == 3) VideoFilterGraph->SetBalance(Value);
}

// The framework's probe reads the file (and, the first time, starts the
// framework): on the reader thread, the main thread waiting in its event loop.
static mediagraph::TMediaProbe ProbeOnReader(const QString &FileName) {
  // A road out of the program stops the probe: the reader is joined soon.
  return ReadAndWait<mediagraph::TMediaProbe>([FileName] { return mediagraph::ProbeMedia(FileName, 15000, ReaderCancelled); })
      .value_or(mediagraph::TMediaProbe());
}

bool FileHasVideoStream(const QString &FileName) { return ProbeOnReader(FileName).Opened; }

int64_t GetVideoFileLength(const QString &FileName) {
  const mediagraph::TMediaProbe probe = ProbeOnReader(FileName);
  return probe.Opened && probe.DurationNs > 0 ? probe.DurationNs / NsPerSecond : 0;
}

void StartMediaFrameworkAhead() {
  if (!mediagraph::MediaFrameworkStarted()) QueueRead([] { mediagraph::InitialiseMediaFramework(); }, nullptr);
}

bool FitVideoWindow(int &Width, int &Height, QRect &Rect) {
  Width = Height = 0;
  Rect = QRect();
  if (!VideoGraphActive()) return false;
  const QSize native = VideoFilterGraph->VideoSize();
  Width = native.width();
  Height = native.height();
  const QRect area(QPoint(), DrawingAreaSize());
  const QSize display = VideoFilterGraph->DisplaySize().isEmpty() ? native : VideoFilterGraph->DisplaySize();
  Rect = VideoAspectMode == 1 ? mediagraph::FitPicture(display, area, 1) : area;
  return true;
}

void SetVideoAspectMode(int32_t Mode) {
  VideoAspectMode = Mode;
  RedrawVideoPicture();
  if (SubtitlePanelHooks().LayoutSubtitleLabels) SubtitlePanelHooks().LayoutSubtitleLabels();
}

bool DVDNextChapter() { return DvdCommand(TDVDCommand::NextChapter); }
bool DVDPreviousChapter() { return DvdCommand(TDVDCommand::PreviousChapter); }
bool DVDNormalSpeed() { return DvdCommand(TDVDCommand::NormalSpeed); }
bool DVDFastForward() { return DvdCommand(TDVDCommand::FastForward); }
bool DVDRewind() { return DvdCommand(TDVDCommand::Rewind); }
bool DVDShowTitleMenu() { return DvdCommand(TDVDCommand::TitleMenu); }
bool DVDShowRootMenu() { return DvdCommand(TDVDCommand::RootMenu); }

bool DVDSelectButtonAtPoint(const QPoint &Point) {
  if (!VideoIsDvd()) return false;
  const QPointF p = PicturePoint(Point);
  VideoFilterGraph->SendPointerMove(p.x(), p.y());
  return true;
}

bool DVDActivateButtonAtPoint(const QPoint &Point) {
  if (!VideoIsDvd()) return false;
  const QPointF p = PicturePoint(Point);
  VideoFilterGraph->SendPointerRelease(p.x(), p.y());
  return true;
}

QString LastVideoOpenError() { return LastFrameworkError; }

bool ShowVideoErrorMessage(const QString &Text) {
  if (!PlaylistHaltOnDefectiveFile) return false;
  QString detail = LastFrameworkError;
  if (detail.isEmpty() && VideoFilterGraph) detail = VideoFilterGraph->ErrorText();
  const int code = VideoFilterGraph ? VideoFilterGraph->ErrorCode() : 0;
  if (VideoFilterGraph) {
    VideoFilterGraph->Stop();
    VideoFilterGraph->Close();
  }
  VideoState = 0;
  QString text = Text;
  if (!detail.isEmpty()) text += QStringLiteral("\r\n") + detail;
  text += QStringLiteral("\r\n(error code: %1)").arg(code);
  Prompts().message(PromptKind::Error, QStringLiteral("Error"), text);
  return true;
}

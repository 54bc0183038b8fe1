#pragma once
// The media framework of the video path, over GStreamer: one playbin per open
// medium (a file, or a DVD folder through rsndvdbin), its pictures through an
// appsink as QImages, its sound through the audio sink the player chose.
// A file is read through the sound library's bounded view of its metadata
// (MetadataBounds.h), never by name: an outsized title costs nothing.
//
// Threads: every call is made on the main thread, except
// InitialiseMediaFramework and ProbeMedia, which the player makes on its
// reader thread, and the waits of a graph's preroll, stop and seek, which
// run where its WaitElsewhere says (the player's reader thread, the main
// thread waiting in its event loop). GStreamer's streaming
// threads only touch the latest decoded picture (under frameMutex) and post
// one queued hand-over at a time to the main thread, where FrameReady runs.
// Bus messages (end, errors, tags) are read on the main thread: by a 50 ms
// timer and at the start of every query, so nothing depends on a running
// event loop to see the end or an error.
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstEvent GstEvent;
class QTimer;

namespace mediagraph {

// GStreamer initialised once; false (with the reason) when it cannot start.
// Any thread: the first start (on a new account, building the framework's
// plug-in registry: seconds) is made on the player's reader thread, ahead of
// need; a second caller waits for it.
bool InitialiseMediaFramework(QString *error = nullptr);
// Whether the first start has been made (it may have failed).
bool MediaFrameworkStarted();

// The audio sink of every graph opened after the call, as a GStreamer
// pipeline description ("autoaudiosink", "fakesink sync=true", ...). Empty
// gives the system's default output.
void SetAudioSinkDescription(const QString &description);
QString AudioSinkDescription();

// The General MIDI SoundFont MIDI files are played with: the first of the
// Debian SoundFont files present; empty when none is installed.
QString DefaultSoundFont();
// The synthesizer's gain for MIDI (its own default is 0.2): a tune comes out
// about as loud as other media at the same volume.
constexpr double MidiSynthGain = 1.6;

// What the framework finds in a file without playing it.
struct TMediaProbe {
  bool Opened = false;       // the framework recognised the file
  bool HasAudio = false, HasVideo = false;  // pictures alone (images) do not count as video
  int64_t DurationNs = -1;   // -1 when unknown
};
// A graph of the probe's own: the streams up to the decoders (none is
// decoded) and the length; no tag is kept or copied on. The time-out is
// generous: on a busy machine the framework's first look at a file (loading
// its plug-ins) can take seconds, and a wrong "not a media file" is worse
// than a slow answer. Damaged files fail at once anyway.
// Cancelled, when given, is asked every 50 ms: true ends the probe at once
// (nothing found). Neither that nor the time-out waits for the framework,
// whose demuxer may be deep in an outsized header: that graph is left
// to the process end (a few at most, opens' included; then probes find
// nothing and opens fail).
TMediaProbe ProbeMedia(const QString &fileName, int timeoutMs = 15000,
                       const std::function<bool()> &Cancelled = nullptr);

// DVD commands and what each becomes for the DVD source.
enum class TDVDCommand {
  NextChapter,
  PreviousChapter,
  NormalSpeed,
  FastForward,
  Rewind,
  TitleMenu,
  RootMenu,
};
struct TDVDCommandAction {
  enum Kind { ChapterStep, Rate, MenuCommand } kind;
  int chapterStep = 0;  // ChapterStep: +1 / -1
  double rate = 1.0;    // Rate: playback rate (negative plays backwards)
  int navigationCommand = 0;  // MenuCommand: a GstNavigationCommand
};
TDVDCommandAction DVDCommandAction(TDVDCommand command);
// The navigation event of a menu command (caller owns it); null for the
// other kinds.
GstEvent *DVDCommandEvent(TDVDCommand command);

// Fitting a picture of Native size into Area: 0 stretched (the whole area),
// 1 letter box (the largest rectangle of the picture's shape inside the
// area, centred), 2 cropped (the smallest rectangle of the picture's shape
// that covers the area, centred, so its sides fall outside).
QRect FitPicture(const QSize &Native, const QRect &Area, int AspectMode);
// The picture as shown in Area: black where the picture does not cover it.
QImage ComposePicture(const QImage &Frame, const QSize &DisplaySize, const QSize &Area, int AspectMode);
// A point of Area in the native picture's pixels (for DVD menu buttons).
QPointF AreaPointToPicture(const QPointF &Point, const QSize &Native, const QRect &Area, int AspectMode);

// How the main thread has a wait on the framework made: Work runs on a
// thread of the caller's while the main thread waits in its event loop.
// False when that wait ended first (a road out): Work may then still run, or
// never. Null: Work runs in place.
using TWaitElsewhere = std::function<bool(std::function<void()> Work)>;

class TMediaGraph : public QObject {
  Q_OBJECT
public:
  TMediaGraph();
  ~TMediaGraph() override;

  // Builds the graph for a file (or, with Dvd, for the DVD whose folder
  // holds the given .IFO) and waits until it is ready to play, at most
  // timeoutMs, through WaitElsewhere. False with the framework's message in
  // error on failure. A preroll given up on (time-out, Cancelled, the wait
  // ended) is left to the framework, as a probe's is.
  bool Open(const QString &fileName, bool Dvd, QString *error, int timeoutMs = 10000);
  void Close();
  bool IsOpen() const { return pipeline_ != nullptr; }
  bool IsDvd() const { return dvd_; }

  bool Play();
  bool Pause();
  // Back to the start, paused; waits for the pause (at most 2 s) through
  // WaitElsewhere.
  bool Stop();
  // Waits for the seek to complete (at most timeoutMs) through WaitElsewhere.
  bool Seek(int64_t positionNs, int timeoutMs = 5000);
  bool SetRate(double rate);
  bool StepChapter(int step);
  bool SendDVDCommand(TDVDCommand command);
  // Menu buttons: pointer moves select, a release activates (picture pixels).
  bool SendPointerMove(double x, double y);
  bool SendPointerRelease(double x, double y);

  int64_t DurationNs();
  int64_t PositionNs();
  int64_t BitRate();  // bits per second, 0 when unknown
  int AudioSampleRate();  // of the first sound stream as decoded, 0 when unknown
  void SetVolume(double linear);
  void SetBalance(double pan);  // -1 left .. 1 right
  bool HasVideo();
  QSize VideoSize();    // native picture size, empty without video
  QSize DisplaySize();  // the same with the pixel aspect applied
  bool Ended();         // end of the medium or an error while playing
  QString ErrorText() const { return errorText_; }
  int ErrorCode() const { return errorCode_; }  // the framework's code of the first error
  int FramesDelivered() const { return framesDelivered_; }
  QImage LastFrame() const;

  // Where the waits of Open, Stop and every seek (a demuxer that reads by
  // itself seeks on the caller's thread) are made (null: in place), and
  // whether the caller gives up (asked there every 50 ms; null: never).
  TWaitElsewhere WaitElsewhere;
  std::function<bool()> Cancelled;

  // Runs on the main thread with every new picture.
  std::function<void(const QImage &)> FrameReady;
  // Runs on the main thread when the end or an error is found.
  std::function<void()> Finished;

  // Reads the pending bus messages (end, errors, tags).
  void PollBus();

  // Called on a streaming thread by the appsink; Rendered is false for the
  // picture the sink holds while it pauses.
  void TakeSample(void *sample, bool Rendered);

private:
  void DeliverFrame();
  // Runs Work (given its own reference to the graph) through WaitElsewhere;
  // false when the wait ended first.
  bool RunWaiting(const std::function<bool(GstElement *pipeline)> &Work);
  void PauseAgain();
  void HandleMessage(void *message);

  GstElement *pipeline_ = nullptr;
  GstElement *panorama_ = nullptr;
  GstBus *bus_ = nullptr;
  QTimer *busTimer_ = nullptr;
  bool dvd_ = false;
  bool ended_ = false;
  QString errorText_;
  int errorCode_ = 0;
  int64_t bitRate_ = 0;
  int framesDelivered_ = 0;
  QString dvdFolder_;

  mutable std::mutex frameMutex_;
  QImage pendingFrame_;  // guarded
  bool deliveryPosted_ = false;  // guarded
  std::atomic<bool> pausePosted_{false};  // a second pause was asked since the last Pause
  QImage lastFrame_;
  QSize displaySize_;
};

}  // namespace mediagraph

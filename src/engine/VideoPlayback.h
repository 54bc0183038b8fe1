#pragma once
// Video and DVD playback: the thin layer the engine calls for media of type
// 5 (video files, DVDs given as their .IFO file, MIDI, AIFF and Sun audio),
// over the media framework of platform/mediagraph. One medium at a time; the
// operations take the engine's VideoHandle but work on the module state.
// Its pictures, fitted to the visuals window's drawing area in the chosen
// aspect mode, go to VideoPictureHooks().ShowPicture; the SubRip subtitles of
// a video are loaded with it and follow its position. Its sound plays through
// the framework's own sink (one that only keeps time on the no-sound device),
// so the effects of the sound library's channels do not reach it.
// Main thread only.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

namespace mediagraph {
class TMediaGraph;
}

// 0 stopped or finished, 1 playing, 3 paused.
extern int32_t VideoState;
// Position in seconds: in DVD mode kept by every position query and by
// seeking; in file mode written by every position query.
extern int64_t DVDTimeSeconds;
extern int64_t VideoLengthSeconds;  // stored by the length query in file mode
extern int32_t VideoAspectMode;     // 0 stretched, 1 letter box (at start), 2 cropped

uint32_t OpenVideoFile(const QString &FileName);  // 1 on success, 0 on failure
void CloseVideo(uint32_t Handle);
bool PlayVideo(uint32_t Handle);
bool PauseVideo(uint32_t Handle);
bool ResumeVideo(uint32_t Handle);
bool StopVideo(uint32_t Handle);
// VideoState. A file whose length the framework cannot tell (a raw H.264
// stream, a live or broken file) is stopped only when its position stands
// still while it plays (VideoProgressStalled), so it plays to its end.
int32_t IsVideoActive(uint32_t Handle);
int64_t GetVideoLength(uint32_t Handle);    // whole seconds
int64_t GetVideoPosition(uint32_t Handle);  // whole seconds
bool SeekVideo(uint32_t Handle, int64_t Seconds);
int64_t GetVideoBitRate(uint32_t Handle);   // bits per second
int GetVideoSampleRate(uint32_t Handle);    // of its sound, 0 when it has none or it is unknown
// Kind 2 volume (linear factor), 3 balance (-1 left .. 1 right).
void SetVideoAudio(uint32_t Handle, int32_t Kind, float Value);
// Bound as the API's VELMAP_AUDIOVIDEO_API_FileHasVideo: whether the media
// framework can play the file (sound or pictures; a still image does not count).
bool FileHasVideoStream(const QString &FileName);
int64_t GetVideoFileLength(const QString &FileName);
// Queues the media framework's first start (loading it and, on a new account,
// building its plug-in registry: seconds) on the reader thread, so that a
// first video or probe does not wait for it.
void StartMediaFrameworkAhead();
// The native picture size and the rectangle the picture fills in the
// drawing area (the letter-box fit in letter-box mode, else the whole area);
// all 0 and false while no medium is open.
bool FitVideoWindow(int &Width, int &Height, QRect &Rect);
void SetVideoAspectMode(int32_t Mode);
bool VideoGraphActive();
bool VideoIsDvd();

bool DVDNextChapter();
bool DVDPreviousChapter();
bool DVDNormalSpeed();
bool DVDFastForward();
bool DVDRewind();
bool DVDShowTitleMenu();
bool DVDShowRootMenu();
bool DVDSelectButtonAtPoint(const QPoint &Point);
bool DVDActivateButtonAtPoint(const QPoint &Point);

// With PlaylistHaltOnDefectiveFile on: stops and closes the medium, shows
// Text (and the framework's own message, when it gave one) with the error
// code, and answers true; with it off shows nothing and answers false.
bool ShowVideoErrorMessage(const QString &Text);
// The framework's own message of the last failed open (empty after a good one).
QString LastVideoOpenError();

// The audio sink of media opened from now on, as a framework pipeline
// description; empty: the engine's output (no sound on device 0).
extern QString VideoAudioSinkOverride;

// Whether a playing medium of unknown length has stalled: its position
// (nanoseconds, read at each state poll at NowMs on a steady clock) has not
// moved on for VideoStallMs. Watch.Reset() after an open, a seek or a pause.
constexpr int64_t VideoStallMs = 3000;
struct TVideoProgressWatch {
  int64_t LastPositionNs = -1;
  int64_t MovedAtMs = 0;
  void Reset() { LastPositionNs = -1; }
};
bool VideoProgressStalled(TVideoProgressWatch &Watch, int64_t PositionNs, int64_t NowMs);

// The drawing area's side: where pictures go, and a redraw of the last
// picture (after a resize or an aspect change). ClearPicture: the medium
// whose pictures were shown has closed, so its last one leaves the area.
struct TVideoPictureHooks {
  std::function<void(const QImage &)> ShowPicture;
  std::function<void()> ClearPicture;
};
TVideoPictureHooks &VideoPictureHooks();
void RedrawVideoPicture();
mediagraph::TMediaGraph *CurrentVideoGraph();

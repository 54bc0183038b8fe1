#pragma once
// SubRip subtitles of the video path: a ".srt" file beside the video (its
// name matched without regard to case), or one the user picks or drops on
// the visuals window, is decoded to text, parsed into cues with start and end
// in milliseconds, and every position query of the video selects the cue
// that covers the position; its first two lines go to SubtitleLine1 and
// SubtitleLine2, which the deck's display timer copies onto the visuals
// window's two subtitle panels. Main thread only.
#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

struct TSubtitleCue {
  int32_t Number = 0;  // from the line before the time line; 0 when that is no number
  int64_t StartMs = 0, EndMs = 0;
  QString Line1, Line2;  // empty when absent
};
using TSubtitleCueList = QList<TSubtitleCue>;

// ---- The reader (pure functions) ----

// hh:mm:ss,ms; each part a decimal number, 0 for a part that does not
// convert; computed in 32 bits (wrapping) and widened.
int64_t SubRipTimeToMilliseconds(const QString &Text);
// A file's bytes as text: a byte-order mark decides first, then valid UTF-8,
// then the encoding detector's guess converted with iconv, then Windows-1252.
QString DecodeSubtitleBytes(const QByteArray &Bytes);
// Lines of the text: CR LF, LF and a lone CR all end a line.
QStringList SplitSubtitleLines(const QString &Text);
// The cues of the lines in file order. False when a time line has no line
// before it (such a file is not loaded).
bool ParseSubRip(const QStringList &Lines, TSubtitleCueList &Cues);
// The first cue with Start <= TimeMs <= End (both ends inclusive); null when
// none covers the time.
const TSubtitleCue *FindSubtitleCue(const TSubtitleCueList &Cues, int64_t TimeMs);

// Placement of the two subtitle panels over the picture rectangle: the first
// at 80 % of the picture's height, the second right under it, each 1/14 of
// the picture's height less 2 pixels high, and never lower than
// MinimumSubtitleLineHeight. The visuals window fits its text, descenders
// and outline included, into that height.
constexpr int MinimumSubtitleLineHeight = 20;
struct TSubtitlePanelLayout {
  QRect Panel1, Panel2;
  int LineHeight = 0;  // of each panel
};
TSubtitlePanelLayout SubtitlePanelLayout(const QRect &Picture);

// ---- The loaded subtitles (module state) ----

bool IsSupportedSubtitleFile(const QString &FileName);
// Loads FileName (its extension replaced by ".srt" when AddExtension). A
// missing, unreadable or malformed file loads nothing, without a message; a
// pipe, a device or a socket, or a file over a few MB, loads nothing and says
// so. Cue lines are cut to a length a panel can show.
void LoadSubtitles(const QString &FileName, bool AddExtension);
void UnloadSubtitles();
// Position in 100-nanosecond units: the cue there fills SubtitleLine1/2.
void SelectSubtitleCue(int64_t Position);
extern QString CurrentSubtitlesFile, PreviousSubtitlesFile;
const TSubtitleCueList &LoadedSubtitleCues();

// The visuals window fills these: show or hide its two panels, and lay them
// out again over the picture.
struct TSubtitlePanelHooks {
  std::function<void(bool Visible)> SetPanelsVisible;
  std::function<void()> LayoutSubtitleLabels;
};
TSubtitlePanelHooks &SubtitlePanelHooks();

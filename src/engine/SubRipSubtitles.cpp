#include "engine/SubRipSubtitles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/CommonRoutines.h"
#include "core/ReaderThread.h"
#include "core/UserPrompts.h"
#include "engine/EngineApi.h"

QString CurrentSubtitlesFile, PreviousSubtitlesFile;

namespace {

TSubtitleCueList LoadedCues;
bool SubtitlesLoadedFlag = false;

// A film's subtitles are a few hundred KB; a file above this is refused
// rather than read, decoded and parsed on the main thread.
constexpr qint64 MaxSubtitleFileBytes = 4 << 20;
// The longest cue line kept: a line of many MB would be shaped whole by the
// panel that shows it.
constexpr qsizetype MaxSubtitleLineChars = 1024;

QString CutLine(const QString &Line) {
  if (Line.size() <= MaxSubtitleLineChars) return Line;
  qsizetype end = MaxSubtitleLineChars;
  if (Line[end - 1].isHighSurrogate()) --end;
  return Line.left(end);
}

// A part of a time text as a decimal number; 0 when it does not convert.
uint32_t TimePart(const QString &text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? uint32_t(value) : 0;
}

// Text of the bytes in the named encoding through iconv; false when iconv
// does not know the encoding or the bytes are not valid in it.
bool ConvertWithIconv(const QByteArray &bytes, const char *encoding, QString &text) {
  iconv_t cd = iconv_open("UTF-8", encoding);
  if (cd == iconv_t(-1)) return false;
  std::vector<char> out(size_t(bytes.size()) * 4 + 16);
  char *in = const_cast<char *>(bytes.constData());
  size_t inLeft = size_t(bytes.size());
  char *outPtr = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (done == size_t(-1) || inLeft != 0) return false;
  text = QString::fromUtf8(out.data(), qsizetype(out.size() - outLeft));
  return true;
}

QString DetectedEncodingText(const QByteArray &bytes, bool &converted) {
  converted = false;
  QString text;
  uchardet_t detector = uchardet_new();
  if (!detector) return text;
  if (uchardet_handle_data(detector, bytes.constData(), size_t(bytes.size())) == 0) {
    uchardet_data_end(detector);
    const char *charset = uchardet_get_charset(detector);
    if (charset && *charset) converted = ConvertWithIconv(bytes, charset, text);
  }
  uchardet_delete(detector);
  return text;
}

void PanelsFollow() {
  auto &hooks = SubtitlePanelHooks();
  if (hooks.SetPanelsVisible) hooks.SetPanelsVisible(SubtitlesLoadedFlag);
  if (hooks.LayoutSubtitleLabels) hooks.LayoutSubtitleLabels();
}

// The engine's copies: the loaded flag, and the last file for the visuals
// window's "Show Subtitles" toggle (the loaded one, else the one before).
void EngineCopiesFollow() {
  SubtitlesLoaded = SubtitlesLoadedFlag;
  SubtitleFileName = CurrentSubtitlesFile.isEmpty() ? PreviousSubtitlesFile : CurrentSubtitlesFile;
}

}  // namespace

int64_t SubRipTimeToMilliseconds(const QString &Text) {
  const qsizetype colon1 = Text.indexOf(QLatin1Char(':'));
  const qsizetype colon2 = colon1 < 0 ? -1 : Text.indexOf(QLatin1Char(':'), colon1 + 1);
  const QString hours = colon1 < 0 ? Text : Text.left(colon1);
  const QString minutes = colon1 < 0 ? QString() : Text.mid(colon1 + 1, colon2 < 0 ? -1 : colon2 - colon1 - 1);
  QString rest = colon2 < 0 ? QString() : Text.mid(colon2 + 1);
  const qsizetype comma = rest.indexOf(QLatin1Char(','));
  const QString seconds = comma < 0 ? rest : rest.left(comma);
  const QString millis = comma < 0 ? QString() : rest.mid(comma + 1);
  // 32-bit arithmetic as the file format's readers always did: it wraps.
  const uint32_t total = TimePart(hours) * 3600000u + TimePart(minutes) * 60000u + TimePart(seconds) * 1000u +
                         TimePart(millis);
  return int64_t(int32_t(total));
}

QString DecodeSubtitleBytes(const QByteArray &Bytes) {
  if (auto bom = QStringConverter::encodingForData(Bytes)) {
    QStringDecoder decoder(*bom, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(Bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
  }
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(Bytes);
  if (!utf8.hasError()) return text;
  bool converted = false;
  const QString detected = DetectedEncodingText(Bytes, converted);
  if (converted) return detected;
  QStringDecoder cp1252("windows-1252");
  return cp1252.isValid() ? QString(cp1252.decode(Bytes)) : QString::fromLatin1(Bytes);
}

QStringList SplitSubtitleLines(const QString &Text) {
  QString text = Text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  // A final line break ends the last line; it starts no empty one.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool ParseSubRip(const QStringList &Lines, TSubtitleCueList &Cues) {
  Cues.clear();
  const qsizetype last = Lines.size() - 1;
  for (qsizetype i = 0; i <= last; ++i) {
    const QString &line = Lines[i];
    const qsizetype arrow = line.indexOf(QStringLiteral("-->"));
    if (arrow < 0) continue;
    if (i == 0) {
      Cues.clear();
      return false;
    }
    TSubtitleCue cue;
    bool ok = false;
    cue.Number = Lines[i - 1].trimmed().toInt(&ok, 10);
    if (!ok) cue.Number = 0;
    cue.StartMs = SubRipTimeToMilliseconds(line.left(arrow).trimmed());
    cue.EndMs = SubRipTimeToMilliseconds(line.mid(arrow + 3).trimmed());
    if (i + 1 <= last && !Lines[i + 1].isEmpty()) {
      cue.Line1 = CutLine(Lines[++i]);
      if (i + 1 <= last && !Lines[i + 1].isEmpty()) cue.Line2 = CutLine(Lines[++i]);
    }
    Cues.append(cue);
  }
  return true;
}

const TSubtitleCue *FindSubtitleCue(const TSubtitleCueList &Cues, int64_t TimeMs) {
  for (const TSubtitleCue &cue : Cues)
    if (cue.StartMs <= TimeMs && TimeMs <= cue.EndMs) return &cue;
  return nullptr;
}

TSubtitlePanelLayout SubtitlePanelLayout(const QRect &Picture) {
  TSubtitlePanelLayout layout;
  const int left = Picture.left(), top = Picture.top();
  const int width = Picture.width(), height = Picture.height();
  // A small windowed picture would give lines a few pixels high: no line is
  // lower than can be read.
  const int lineHeight = std::max(height / 14 - 2, MinimumSubtitleLineHeight);
  layout.Panel1 = QRect(left, top + height * 80 / 100, width, lineHeight);
  layout.Panel2 = QRect(left, layout.Panel1.top() + lineHeight, width, lineHeight);
  layout.LineHeight = lineHeight;
  return layout;
}

bool IsSupportedSubtitleFile(const QString &FileName) {
  return QFileInfo(FileName).suffix().toUpper() == QStringLiteral("SRT");
}

void LoadSubtitles(const QString &FileName, bool AddExtension) {
  SubtitlesLoadedFlag = false;
  LoadedCues.clear();
  PreviousSubtitlesFile = CurrentSubtitlesFile;
  QString name = FileName;
  if (AddExtension) {
    const QFileInfo info(FileName);
    const QString suffix = info.suffix();
    name = suffix.isEmpty() ? FileName + QStringLiteral(".srt")
                            : FileName.left(FileName.size() - suffix.size()) + QStringLiteral("srt");
    // "film.SRT" beside "film.mkv" is the same name without regard to case.
    if (!QFileInfo(name).isFile()) {
      const QString onDisk = ExpandPathToRealNames(name);
      if (QFileInfo(onDisk).isFile()) name = onDisk;
    }
  }
  CurrentSubtitlesFile = name;
  // A pipe, a device or a socket in the subtitles' place is never opened (the
  // open would wait for a writer), and the person is told, as for media files.
  QString refusal = NotRegularFileText(QStringLiteral("subtitle file"), name);
  const QFileInfo info(name);
  // So is one too big to be a film's subtitles (it would be read whole here).
  const bool tooBig = info.isFile() && info.size() > MaxSubtitleFileBytes;
  if (tooBig)
    refusal = TooBigFileText(QStringLiteral("subtitle file"), name, info.size(), MaxSubtitleFileBytes,
                             QStringLiteral("a subtitle file"));
  if (!refusal.isEmpty()) Prompts().message(PromptKind::Error, QStringLiteral("Error"), refusal);
  // Read and parsed on the reader thread, the main thread waiting in its
  // event loop: nothing when the file cannot be read or parsed, or the wait
  // was ended.
  std::optional<std::optional<TSubtitleCueList>> read;
  if (info.isFile() && !tooBig)
    read = ReadAndWait<std::optional<TSubtitleCueList>>([name]() -> std::optional<TSubtitleCueList> {
      QFile file(name);
      TSubtitleCueList cues;
      if (!file.open(QIODevice::ReadOnly) ||
          !ParseSubRip(SplitSubtitleLines(DecodeSubtitleBytes(file.read(MaxSubtitleFileBytes))), cues))
        return std::nullopt;
      return cues;
    });
  if (read && *read) {
    LoadedCues = **read;
    SubtitlesLoadedFlag = true;
  } else {
    CurrentSubtitlesFile.clear();
  }
  EngineCopiesFollow();
  PanelsFollow();
}

void UnloadSubtitles() {
  LoadedCues.clear();
  SubtitlesLoadedFlag = false;
  PreviousSubtitlesFile = CurrentSubtitlesFile;
  CurrentSubtitlesFile.clear();
  SubtitleLine1.clear();
  SubtitleLine2.clear();
  EngineCopiesFollow();
  if (SubtitlePanelHooks().SetPanelsVisible) SubtitlePanelHooks().SetPanelsVisible(false);
}

void SelectSubtitleCue(int64_t Position) {
  QString line1, line2;
  if (SubtitlesLoadedFlag)
    if (const TSubtitleCue *cue = FindSubtitleCue(LoadedCues, Position / 10000)) {
      line1 = cue->Line1;
      line2 = cue->Line2;
    }
  SubtitleLine1 = line1;
  SubtitleLine2 = line2;
}

const TSubtitleCueList &LoadedSubtitleCues() { return LoadedCues; }

TSubtitlePanelHooks &SubtitlePanelHooks() {
  static TSubtitlePanelHooks hooks;
  return hooks;
}

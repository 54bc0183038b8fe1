// The SubRip reader: any bytes decode, split and parse without a fault; the
// cues keep to what the format allows, and the cue found for a time covers it.
#include "FuzzSupport.h"
#include "engine/SubRipSubtitles.h"

// The engine's copies of the loaded state; no engine runs here.
bool SubtitlesLoaded = false;
QString SubtitleLine1, SubtitleLine2, SubtitleFileName;

QList<QByteArray> FuzzSeeds() {
  return {QByteArray("1\n00:00:01,000 --> 00:00:02,500\nFirst line\nSecond line\n\n"
                     "2\r\n00:00:03,000 --> 00:00:04,000\r\nNext\r\n"),
          QByteArray("\xEF\xBB\xBF" "1\n0:0:1,5 --> 0:0:2,0\n\xC3\xA9t\xC3\xA9\n"),
          QByteArray("\xFF\xFE" "1\0\n\0" "0\0:\0" "1\0-\0-\0>\0" "2\0\n\0" "x\0", 24),
          QByteArray("x\n596:31:23,648 --> -1:-1:-1,-1\n\xE9t\xE9\nb\nc\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  const QStringList lines = SplitSubtitleLines(DecodeSubtitleBytes(bytes));
  qsizetype timeLines = 0;
  for (const QString &line : lines) {
    FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    if (line.contains(QStringLiteral("-->"))) ++timeLines;
  }
  TSubtitleCueList cues;
  const bool parsed = ParseSubRip(lines, cues);
  FUZZ_CHECK(parsed || cues.isEmpty());
  FUZZ_CHECK(cues.size() <= timeLines);
  for (const TSubtitleCue &cue : cues) {
    FUZZ_CHECK(cue.Line2.isEmpty() || !cue.Line1.isEmpty());
    for (const int64_t time : {cue.StartMs, cue.EndMs, (cue.StartMs + cue.EndMs) / 2}) {
      const TSubtitleCue *found = FindSubtitleCue(cues, time);
      FUZZ_CHECK(!found || (found->StartMs <= time && time <= found->EndMs));
    }
  }
  return 0;
}

// SubRip subtitles: time texts, encodings, line ends, cue parsing, the cue
// shown at a position, loading beside a video and the panel layout.
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/SubRipSubtitles.h"
#include "core/UserPrompts.h"
#include "engine/EngineApi.h"
#include "support/TestUtil.h"

#include <sys/stat.h>

namespace {

TEST(SubRipTime, PartsConvertAsDecimalNumbers) {
  // "1:2:3,4" is 3,600,000 + 120,000 + 3,000 + 4 = 3,723,004: a short milliseconds part counts as
  // that many, not tenths; 596:31:23,648 adds up to exactly 2^31 ms, which comes back as −2^31.
  const struct {
    const char *text;
    int64_t ms;
  } cases[] = {
      {"00:01:02,500", 62500},
      {"1:2:3,4", 3723004},
      {" 00 : 00 : 05 , 020 ", 5020},
      {"00:00:07", 7000},        // no milliseconds
      {"00:xx:07,100", 7100},    // a part that does not convert counts 0
      {"", 0},
      {"12", 43200000},          // hours alone
      {"596:31:23,648", 2147483648LL - 4294967296LL},  // wraps in 32 bits
  };
  // Each text is converted from UTF-8 before parsing, so the spaced and damaged forms reach the
  // parser as written.
  for (const auto &c : cases) EXPECT_EQ(SubRipTimeToMilliseconds(QString::fromUtf8(c.text)), c.ms) << c.text;
}

// Encodes text as windows-1252 bytes: no BOM, not valid UTF-8 where accented letters appear.
QByteArray Cp1252(const QString &text) {
  QStringEncoder encoder("windows-1252");
  return encoder.encode(text);
}

// UTF-16 little-endian with a byte order mark at the start.
QByteArray Utf16WithBom(const QString &text) {
  QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
  return encoder.encode(text);
}

// œ is in windows-1252 but not in ISO-8859-1, so the cp1252 case can only pass if the decode tells
// the two apart.
const QString French = QStringLiteral(
    "1\n00:00:01,000 --> 00:00:02,500\nÀ l'été, déjà très élevé\nça réchauffe les cœurs\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\nLe garçon était à côté de l'hôtel près de la forêt\n");

TEST(SubRipReader, FilesOfEveryKindGiveTheirCues) {
  const QString cue1 = QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\nFirst line\nSecond line\n\n");
  struct Case {
    const char *name;
    QByteArray bytes;
    bool loads;
    QList<TSubtitleCue> cues;
  };
  // Fields in order: number, start and end in ms, first and second line; {} is an empty second
  // line.
  const QList<TSubtitleCue> plain = {{1, 1000, 2500, "First line", "Second line"}};
  const QList<TSubtitleCue> french = {
      {1, 1000, 2500, QStringLiteral("À l'été, déjà très élevé"), QStringLiteral("ça réchauffe les cœurs")},
      {2, 3000, 4000, QStringLiteral("Le garçon était à côté de l'hôtel près de la forêt"), {}}};
  // From the damaged row: a number that does not convert gives 0, an unreadable time gives 0, a
  // "-->" line with no times still starts a cue, and "->" starts none; text after a blank line is
  // lost.
  const Case cases[] = {
      {"utf-8", French.toUtf8(), true, french},
      {"utf-8 with BOM", QByteArray("\xEF\xBB\xBF") + French.toUtf8(), true, french},
      {"cp1252", Cp1252(French), true, french},
      {"utf-16 with BOM", Utf16WithBom(French), true, french},
      {"crlf", cue1.toUtf8().replace("\n", "\r\n"), true, plain},
      {"stray carriage returns", QByteArray("1\r00:00:01,000 --> 00:00:02,500\rFirst line\r\nSecond line\n"), true,
       plain},
      {"no blank line at the end", QByteArray("1\n00:00:01,000 --> 00:00:02,500\nFirst line\nSecond line"), true,
       plain},
      {"three lines: the first two are kept",
       QByteArray("7\n00:00:01,000 --> 00:00:02,500\nFirst line\nSecond line\nThird line\n\n"
                  "8\n00:00:03,000 --> 00:00:04,000\nNext\n"),
       true, {{7, 1000, 2500, "First line", "Second line"}, {8, 3000, 4000, "Next", {}}}},
      {"empty line after the time line",
       QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\nLost text\n"), true, {{1, 1000, 2000, {}, {}}}},
      {"overlapping cues",
       QByteArray("1\n00:00:01,000 --> 00:00:05,000\nLong\n\n2\n00:00:02,000 --> 00:00:03,000\nShort\n"), true,
       {{1, 1000, 5000, "Long", {}}, {2, 2000, 3000, "Short", {}}}},
      {"damaged numbers and times",
       QByteArray("x1\n00:00:01,000 --> 00:00:02,000\nA\n\n\n00:00:03,000 --> garbage\nB\n\n"
                  "3\n-->\n\nstray text\n4\n00:00:09,000 -> 00:00:10,000\nNot a cue\n"),
       true, {{0, 1000, 2000, "A", {}}, {0, 3000, 0, "B", {}}, {3, 0, 0, {}, {}}}},
      {"time line first: nothing loads", QByteArray("00:00:01,000 --> 00:00:02,000\nA\n"), false, {}},
      {"empty file", QByteArray(), true, {}},
      {"binary noise", QByteArray("\x00\xff\n\x10-->\x00\n", 9), true, {{0, 0, 0, {}, {}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TSubtitleCueList cues;
    // The three steps run in order, bytes to text, text to lines, lines to cues; ParseSubRip
    // returns whether the file loads, and the cues are compared field by field.
    EXPECT_EQ(ParseSubRip(SplitSubtitleLines(DecodeSubtitleBytes(c.bytes)), cues), c.loads);
    ASSERT_EQ(cues.size(), c.cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(cues[i].Number, c.cues[i].Number);
      EXPECT_EQ(cues[i].StartMs, c.cues[i].StartMs);
      EXPECT_EQ(cues[i].EndMs, c.cues[i].EndMs);
      EXPECT_EQ(cues[i].Line1, c.cues[i].Line1);
      EXPECT_EQ(cues[i].Line2, c.cues[i].Line2);
    }
  }
}

// Loaded subtitles and the panel hooks are shared state: TearDown unloads and resets them so one
// test's file and its hook lambdas, which capture that test's locals by reference, do not reach
// the next.
class LoadedSubtitles : public ::testing::Test {
 protected:
  void TearDown() override {
    UnloadSubtitles();
    SubtitlePanelHooks() = {};
  }
  // Each test gets a fresh temporary folder, removed with the fixture.
  QTemporaryDir dir;
};

TEST_F(LoadedSubtitles, CueShownAtGivenPositions) {
  const QString video = dir.filePath("clip.mp4");
  // The .srt carries the video's name with its own extension, beside it.
  testutil::WriteFile(dir.filePath("clip.srt"),
                      "1\n00:00:01,000 --> 00:00:02,000\nOne\nOne more\n\n"
                      "2\n00:00:01,500 --> 00:00:03,000\nOverlap\n\n"
                      "3\n00:00:05,000 --> 00:00:06,000\nFive\n");
  int visibleCalls = 0;
  bool panelsVisible = false;
  // The hook counts its calls and keeps the last value, so both showing and hiding can be checked.
  SubtitlePanelHooks().SetPanelsVisible = [&](bool visible) {
    ++visibleCalls;
    panelsVisible = visible;
  };
  // With true the path is a video's and its .srt is looked for; with false, as later tests use it,
  // the path is the subtitle file itself.
  LoadSubtitles(video, true);
  ASSERT_TRUE(SubtitlesLoaded);
  EXPECT_TRUE(panelsVisible);
  EXPECT_EQ(CurrentSubtitlesFile, dir.filePath("clip.srt"));
  EXPECT_EQ(SubtitleFileName, CurrentSubtitlesFile);
  // Where cues overlap, cue 1 shows until its end is passed; end times are inclusive (2000 shows
  // cue 1, 3000 cue 2); the gap from 3001 to 4999 shows nothing.
  const struct {
    int64_t ms;
    const char *line1, *line2;
  } positions[] = {
      {0, "", ""},        {999, "", ""},        {1000, "One", "One more"}, {1700, "One", "One more"},
      {2000, "One", "One more"},  // the end time still shows the cue
      {2001, "Overlap", ""},  {3000, "Overlap", ""}, {4000, "", ""}, {5500, "Five", ""}, {6001, "", ""},
  };
  for (const auto &p : positions) {
    // Positions go in 100-nanosecond units: ms × 10,000, so 1,000 ms is 10,000,000.
    SelectSubtitleCue(p.ms * 10000);
    EXPECT_EQ(SubtitleLine1, QString::fromUtf8(p.line1)) << p.ms;
    EXPECT_EQ(SubtitleLine2, QString::fromUtf8(p.line2)) << p.ms;
  }
  // Unloading hides the panels and keeps the file as the previous one.
  UnloadSubtitles();
  EXPECT_FALSE(SubtitlesLoaded);
  EXPECT_FALSE(panelsVisible);
  EXPECT_TRUE(CurrentSubtitlesFile.isEmpty());
  EXPECT_EQ(PreviousSubtitlesFile, dir.filePath("clip.srt"));
  EXPECT_EQ(SubtitleFileName, PreviousSubtitlesFile) << "the toggle can load it again";
  // 15,000,000 units is 1.5 s, inside cue 1, yet nothing shows once unloaded.
  SelectSubtitleCue(15000000);
  EXPECT_TRUE(SubtitleLine1.isEmpty());
  // At least one show and one hide; extra calls are allowed.
  EXPECT_GE(visibleCalls, 2);
}

TEST_F(LoadedSubtitles, MissingOrDamagedFilesLoadNothing) {
  // No .srt lies beside none.mp4, so nothing loads and no file is named.
  LoadSubtitles(dir.filePath("none.mp4"), true);
  EXPECT_FALSE(SubtitlesLoaded);
  EXPECT_TRUE(CurrentSubtitlesFile.isEmpty());
  // A file that starts with a time line fails to parse, as in the reader test, and loads nothing.
  testutil::WriteFile(dir.filePath("bad.srt"), "00:00:01,000 --> 00:00:02,000\nA\n");
  LoadSubtitles(dir.filePath("bad.srt"), false);
  EXPECT_FALSE(SubtitlesLoaded);
  EXPECT_TRUE(CurrentSubtitlesFile.isEmpty());
  // The extension check ignores case; only .srt is accepted.
  EXPECT_TRUE(IsSupportedSubtitleFile("a/b.SRT"));
  EXPECT_FALSE(IsSupportedSubtitleFile("a/b.sub"));
}

// A pipe in the subtitles' place beside a video is never opened (the open
// would wait for a writer), and the person is told which and why.
TEST_F(LoadedSubtitles, APipeBesideAVideoIsRefusedWithTheReason) {
  // A recorder takes the prompts' place for this test; the one before is put back at the end.
  auto recorder = std::make_unique<RecordingPrompts>();
  RecordingPrompts *prompts = recorder.get();
  auto previous = SetPrompts(std::move(recorder));
  const QString pipe = dir.filePath("film.srt");
  // The pipe takes the name the video's .srt would have, readable and writable only by its owner.
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // The load must return at once: opening the pipe would block with no writer.
  LoadSubtitles(dir.filePath("film.mkv"), true);
  EXPECT_FALSE(SubtitlesLoaded);
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text,
            QStringLiteral("The subtitle file %1 is a named pipe, not a regular file: it was not opened.").arg(pipe));
  SetPrompts(std::move(previous));
}

// A subtitle file too big to be a film's is refused before it is read, with
// its size and the bound; a cue line of many KB reaches the panels cut.
TEST_F(LoadedSubtitles, AnOversizedFileIsRefusedAndLongLinesCut) {
  auto recorder = std::make_unique<RecordingPrompts>();
  RecordingPrompts *prompts = recorder.get();
  auto previous = SetPrompts(std::move(recorder));
  // Cues are added until the file passes 4 << 20 = 4,194,304 bytes, just over the bound.
  QByteArray cues;
  for (int i = 1; cues.size() <= (4 << 20); ++i)
    cues += QByteArray::number(i) + "\n00:00:01,000 --> 00:00:02,000\nA line of a film's subtitles\n\n";
  testutil::WriteFile(dir.filePath("big.srt"), cues);
  // Found beside big.mkv and refused by size before any byte is read.
  LoadSubtitles(dir.filePath("big.mkv"), true);
  EXPECT_FALSE(SubtitlesLoaded);
  EXPECT_TRUE(CurrentSubtitlesFile.isEmpty());
  // Exactly one prompt, naming the file, its byte count and the bound.
  ASSERT_EQ(prompts->shown.size(), 1);
  // Only just over the bound: the size in bytes, never "4.0 MB, larger than the 4 MB".
  EXPECT_EQ(prompts->shown[0].text, QStringLiteral("The subtitle file %1 was not read: it is %2 bytes, larger than the "
                                                   "4 MB a subtitle file may be.")
                                        .arg(dir.filePath("big.srt"))
                                        .arg(cues.size()));

  // Line one is 1 MiB of 'x'; line two starts with é, two bytes in UTF-8, then 2,000 'y'.
  testutil::WriteFile(dir.filePath("long.srt"), "1\n00:00:01,000 --> 00:00:02,000\n" + QByteArray(1 << 20, 'x') +
                                                    "\n\xc3\xa9" + QByteArray(2000, 'y') + "\n");
  LoadSubtitles(dir.filePath("long.srt"), false);
  ASSERT_TRUE(SubtitlesLoaded);
  // About 1 MiB is within the bound, so no further prompt is shown.
  EXPECT_EQ(prompts->shown.size(), 1);
  SelectSubtitleCue(1500 * 10000);
  // Each line is cut to 1,024 characters, counted as characters, not bytes: é counts one, leaving
  // 1,023 'y'.
  EXPECT_EQ(SubtitleLine1, QString(1024, QLatin1Char('x')));
  EXPECT_EQ(SubtitleLine2, QStringLiteral("\u00e9") + QString(1023, QLatin1Char('y')));
  SetPrompts(std::move(previous));
}

// The file beside a video is found whatever the case of its name; the exact
// spelling wins where both exist.
TEST_F(LoadedSubtitles, TheFileBesideAVideoIsFoundWithoutRegardToCase) {
  // %1 becomes the file's own name, so the line shown tells which file loaded.
  const char *cue = "1\n00:00:01,000 --> 00:00:02,000\n%1\n";
  const struct {
    const char *video;
    QStringList files;
    const char *found;
  } cases[] = {
      {"upper.mkv", {"upper.SRT"}, "upper.SRT"},
      {"Mixed.avi", {"mixed.Srt"}, "mixed.Srt"},
      {"both.mp4", {"both.SRT", "both.srt"}, "both.srt"},
  };
  // All cases share one folder; their names differ, so no earlier file is found by a later case.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.video);
    for (const QString &file : c.files) testutil::WriteFile(dir.filePath(file), QString::fromLatin1(cue).arg(file).toUtf8());
    // Mixed.avi finds mixed.Srt, so the video's name is matched without regard to case as well.
    LoadSubtitles(dir.filePath(QString::fromLatin1(c.video)), true);
    ASSERT_TRUE(SubtitlesLoaded);
    EXPECT_EQ(CurrentSubtitlesFile, dir.filePath(QString::fromLatin1(c.found)));
    SelectSubtitleCue(1500 * 10000);
    EXPECT_EQ(SubtitleLine1, QString::fromLatin1(c.found));
    UnloadSubtitles();
  }
}

// The formula gives the size; a small windowed picture still gets lines that
// can be read.
TEST(SubtitleLayout, PanelsSitOverTheLowerPartOfThePicture) {
  // A 560 × 420 picture at (10, 20): the lines are 28 high and panel 1 starts 336 = 420 × 80 / 100
  // below its top, panel 2 right under it, both as wide as the picture.
  const TSubtitlePanelLayout layout = SubtitlePanelLayout(QRect(10, 20, 560, 420));
  EXPECT_EQ(layout.Panel1, QRect(10, 20 + 336, 560, 28));
  EXPECT_EQ(layout.Panel2, QRect(10, 20 + 336 + 28, 560, 28));
  EXPECT_EQ(layout.LineHeight, 28);
  const struct {
    int height, line;
  } floors[] = {{1080, 75}, {308, 20}, {322, 21}, {120, 20}, {20, 20}};
  for (const auto &f : floors) {
    const TSubtitlePanelLayout small = SubtitlePanelLayout(QRect(0, 0, 160, f.height));
    EXPECT_EQ(small.LineHeight, f.line) << f.height;
    // Panel 1's top is height × 80 / 100 in whole numbers: 308 gives 24,640 / 100 = 246.
    EXPECT_EQ(small.Panel1, QRect(0, f.height * 80 / 100, 160, f.line)) << f.height;
    EXPECT_EQ(small.Panel2.top(), small.Panel1.top() + f.line) << f.height;
  }
}

}  // namespace

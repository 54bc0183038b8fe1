// Text animation, the time blink, glyph look-up and path shortening.
#include "SkinFixture.h"

#include "skin/SkinControlValues.h"
#include "skin/SkinTextWindows.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace skinfixture;

namespace {

// Places a text or time window on the deck.
StringIdentStructure &PlaceOnDeck(int id, int left, int top, int width, int height) {
  StringIdentStructure &w = SkinControls[id];
  w.Parent = DeckForm_MainImage;
  w.Left = left;
  w.Top = top;
  w.Width = width;
  w.Height = height;
  return w;
}

// Runs steps of one mode from counter 0 and returns the frames shown.
QStringList Frames(const QString &text, int mode, int f, int g, int steps) {
  QStringList frames;
  int counter = 0;
  for (int i = 0; i < steps; ++i) {
    const std::optional<QString> frame = AnimateTextFrame(text, mode, counter, f, g);
    frames << (frame ? *frame : QStringLiteral("<unchanged>"));
  }
  return frames;
}

TEST(SkinTextAnimation, FramesOfEveryMode) {
  struct Case {
    const char *what;
    QString text;
    int mode, f, g;
    QStringList expected;
  };
  const Case cases[] = {
      {"static", "ABC", TextAnimStatic, 5, 5, {"ABC", "ABC"}},
      {"scroll enters right, leaves left, cycle of 9",
       "ABC",
       TextAnimScroll,
       5,
       5,
       {"     ABC", "    ABC", "   ABC", "  ABC", " ABC", "ABC", "BC", "C", "", "     ABC"}},
      {"blink", "ABCD", TextAnimBlink, 4, 4, {"A C ", " B D", "ABCD", "", "A C "}},
      {"bounce short text, cycle of 6",
       "ABC",
       TextAnimBounce,
       6,
       6,
       {"ABC   ", " ABC  ", "  ABC ", "   ABC", "  ABC ", " ABC  ", "ABC   "}},
      {"bounce long text, cycle of 4",
       "ABCDE",
       TextAnimBounce,
       3,
       3,
       {"ABCDE", "BCDE", "CDE", "BCDE", "ABCDE", "BCDE"}},
      {"bounce text as long as the window stands still", "ABC", TextAnimBounce, 3, 3, {"ABC", "ABC", "ABC"}},
      {"unknown mode leaves the text", "ABC", 9, 3, 3, {"<unchanged>"}},
      // Non-ASCII letters are one character each, not two bytes.
      {"non-ASCII scroll", QString::fromUtf8("Ää€"), TextAnimScroll, 2, 2,
       {QString::fromUtf8("  Ää€"), QString::fromUtf8(" Ää€"), QString::fromUtf8("Ää€"), QString::fromUtf8("ä€"),
        QString::fromUtf8("€"), QString(), QString::fromUtf8("  Ää€")}},
      {"non-ASCII blink", QString::fromUtf8("ÄÖÜ"), TextAnimBlink, 3, 3,
       {QString::fromUtf8("Ä Ü"), QString::fromUtf8(" Ö ")}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Frames(c.text, c.mode, c.f, c.g, int(c.expected.size())), c.expected) << c.what;
}

TEST(SkinTextAnimation, TextChangedMidCycle) {
  // Bounce: counter 5 of "ABC" in 6 cells, then a 5-letter text: the swing
  // starts again instead of a negative count of spaces.
  int counter = 5;
  EXPECT_EQ(*AnimateTextFrame(QStringLiteral("ABCDE"), TextAnimBounce, counter, 6, 6), QStringLiteral("ABCDE "));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(*AnimateTextFrame(QStringLiteral("ABCDE"), TextAnimBounce, counter, 6, 6), QStringLiteral(" ABCDE"));
  EXPECT_EQ(counter, 0);
  // Scroll: a counter past the new, shorter text shows nothing, then restarts.
  counter = 12;
  EXPECT_EQ(*AnimateTextFrame(QStringLiteral("AB"), TextAnimScroll, counter, 5, 5), QString());
  EXPECT_EQ(counter, 0);
  // Long bounce: a counter beyond the shorter text's cycle restarts it.
  counter = 9;
  EXPECT_EQ(*AnimateTextFrame(QStringLiteral("ABCDE"), TextAnimBounce, counter, 3, 3), QStringLiteral("ABCDE"));
  EXPECT_EQ(counter, 1);
}

class SkinTextWindows : public ::testing::Test {
protected:
  void SetUp() override { LoadFixtureSkin(); }
  void TearDown() override { UnloadFixtureSkin(); }
};

TEST_F(SkinTextWindows, AnimatedWindowShowsAFrameOfItsHint) {
  BitmapFontEnabled = true;
  SetControlHint(DeckForm_SongTitleWindow, QStringLiteral("ABC"));
  SetControlText(DeckForm_SongTitleWindow, QStringLiteral("old"));
  int counter = 0;
  AnimateTextWindow(DeckForm_SongTitleWindow, counter, 5, TextAnimScroll, SkinTextSettings[DeckText_Title]);
  EXPECT_EQ(GetControlText(DeckForm_SongTitleWindow), QStringLiteral("     ABC"));
  EXPECT_EQ(GetControlHint(DeckForm_SongTitleWindow), QStringLiteral("ABC"));
  EXPECT_EQ(counter, 1);
}

TEST_F(SkinTextWindows, PausedTimeBlinks) {
  ResetDeckTextWindowState();
  SetControlHint(DeckForm_SongCurrectPlayingTimeWindow, QStringLiteral("01:23"));
  SetControlText(DeckForm_SongCurrectPlayingTimeWindow, QStringLiteral("01:23"));
  ToggleTimeWindowBlink();  // not paused: nothing
  EXPECT_EQ(GetControlText(DeckForm_SongCurrectPlayingTimeWindow), QStringLiteral("01:23"));
  DeckPaused = true;
  ToggleTimeWindowBlink();
  EXPECT_EQ(GetControlText(DeckForm_SongCurrectPlayingTimeWindow), QStringLiteral("  :  "));
  ToggleTimeWindowBlink();
  EXPECT_EQ(GetControlText(DeckForm_SongCurrectPlayingTimeWindow), QStringLiteral("01:23"));
  ResetDeckTextWindowState();
}

TEST(SkinGlyphs, PositionsInTheGlyphSheets) {
  const struct {
    char32_t c;
    int x, y;
    bool found;
  } small[] = {{U' ', 0, 0, true},    {U'@', 32 * 5, 0, true}, {U'A', 0, 6, true},   {U'Z', 25 * 5, 6, true},
               {U'[', 0, 12, true},   {U'a', 0, 18, true},     {U'~', 3 * 5, 24, true}, {U'\t', 0, 0, true},
               {U'\u00e9', 20, 24, false}, {U'\u20ac', 20, 24, false}};
  for (const auto &s : small) {
    const TGlyphPosition g = GetSmallFontGlyph(s.c, 5, 6);
    EXPECT_EQ(g.X, s.x) << int(s.c);
    EXPECT_EQ(g.Y, s.y) << int(s.c);
    EXPECT_EQ(g.Found, s.found) << int(s.c);
  }
  EXPECT_EQ(GetNumberGlyph(U'7', 9), 63);
  EXPECT_EQ(GetNumberGlyph(U':', 9), 13 * 9);
  EXPECT_EQ(GetNumberGlyph(U'*', 9), 15 * 9);
  EXPECT_EQ(GetNumberGlyph(U'x', 9), 0);
}

TEST_F(SkinTextWindows, GlyphWindowPadsAndTimeWindowRightAligns) {
  // A 5-cell glyph window: three glyphs, then two space glyphs.
  BitmapFontEnabled = true;
  SkinBitmaps[SkinBmp_Deck_FontSmall] = MakePicture(DeckA, 200, 40);
  SkinBitmaps[SkinBmp_Deck_Numbers] = MakePicture(DeckP2, 200, 20);
  // Room for 5 cells of 5 pixels, not 6.
  StringIdentStructure &w = PlaceOnDeck(DeckForm_KHzTextWindow, 10, 80, 27, 6);
  SkinParameters.DeckForm_KHzTextWindowMaxChars = 6;
  TSkinTextSettingsRecord cell;
  cell.CellWidth = 5;
  cell.CellHeight = 6;
  w.Text = QStringLiteral("abc");
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter p(&image);
    PaintDeckTextWindow(DeckForm_KHzTextWindow, 0, 0, p, 0, cell);
  }
  EXPECT_EQ(image.pixel(10, 80), Encode(DeckA, 0, 18));       // 'a' in row 3
  EXPECT_EQ(image.pixel(20, 80), Encode(DeckA, 10, 18));      // 'c'
  EXPECT_EQ(image.pixel(25, 80), Encode(DeckA, 0, 0));        // space glyph
  EXPECT_EQ(image.pixel(35, 80), qRgb(0, 0, 0));              // the sixth cell would cross the edge

  StringIdentStructure &t = PlaceOnDeck(DeckForm_SongTotalTimeWindow, 100, 80, 54, 6);
  t.Text = QStringLiteral("3:07");
  SkinParameters.DeckForm_SongTotalTimeWindowMaxChars = 6;
  cell.CellWidth = 9;
  {
    QPainter p(&image);
    PaintTimeWindow(DeckForm_SongTotalTimeWindow, 0, 0, p, 0, cell);
  }
  EXPECT_EQ(image.pixel(100, 80), Encode(DeckP2, 90, 0));       // space
  EXPECT_EQ(image.pixel(109, 80), Encode(DeckP2, 90, 0));       // space
  EXPECT_EQ(image.pixel(118, 80), Encode(DeckP2, 27, 0));       // '3'
  EXPECT_EQ(image.pixel(127, 80), Encode(DeckP2, 13 * 9, 0));   // ':'
}

TEST_F(SkinTextWindows, SystemFontTimeShowsNoGapAfterTheColon) {
  // A proportional font: the colon is narrower than a digit. The blank
  // columns after the colon's ink are no wider than those before it, and a
  // counting time keeps its digits in place.
  BitmapFontEnabled = false;
  SkinParameters.DeckForm_DeckFontTopOffset = 0;
  SkinParameters.DeckForm_SongCurrectPlayingTimeWindowMaxChars = 5;
  StringIdentStructure &t = PlaceOnDeck(DeckForm_SongCurrectPlayingTimeWindow, 10, 10, 120, 30);
  TSkinTextSettingsRecord record;
  record.FontName = QStringLiteral("DejaVu Sans");
  record.FontHeight = -24;
  record.Color = 0xFFFFFF;
  auto inkRuns = [&](const QString &text) {
    t.Text = text;
    QImage image(160, 50, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      QPainter p(&image);
      PaintTimeWindow(DeckForm_SongCurrectPlayingTimeWindow, 0, 0, p, 0, record);
    }
    // [first, last] columns of each run of columns with ink.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
      bool ink = false;
      for (int y = 0; y < image.height() && !ink; ++y) ink = qGray(image.pixel(x, y)) > 96;
      if (!ink) continue;
      if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
      else runs.push_back({x, x});
    }
    return runs;
  };
  const auto runs = inkRuns(QStringLiteral("00:14"));
  // 0, 0, the two dots of the colon (one column run), 1, 4.
  ASSERT_EQ(runs.size(), 5u);
  const int beforeColon = runs[2].first - runs[1].second;
  const int afterColon = runs[3].first - runs[2].second;
  EXPECT_LE(afterColon, beforeColon + 2) << "before " << beforeColon << ", after " << afterColon;
  // The digits stand where they stood: only the "4" turned into a "5".
  const auto later = inkRuns(QStringLiteral("00:15"));
  ASSERT_EQ(later.size(), 5u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(later[size_t(k)], runs[size_t(k)]) << k;
}

TEST_F(SkinTextWindows, SystemFontWindowsDrawTheirCurrentText) {
  // System-font windows keep their drawn text between repaints; every change
  // of what they show must be drawn, and drawn as the characters one by one.
  BitmapFontEnabled = false;
  SkinParameters.DeckForm_DeckFontTopOffset = 0;
  StringIdentStructure &w = PlaceOnDeck(DeckForm_SongArtistWindow, 10, 20, 120, 16);
  TSkinTextSettingsRecord record;
  record.FontName = QStringLiteral("DejaVu Sans");
  record.FontHeight = -12;
  record.Color = 0xFFFFFF;
  auto draw = [&](const QString &text, TSkinColor colour) {
    w.Text = text;
    record.Color = colour;
    QImage image(160, 50, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    PaintDeckTextWindow(DeckForm_SongArtistWindow, 0, 0, p, 0, record);
    return image;
  };
  const QImage abc = draw(QStringLiteral("ABC"), 0xFFFFFF);
  // The same characters drawn straight onto the window, one by one.
  QImage expected(160, 50, QImage::Format_RGB32);
  expected.fill(Qt::black);
  {
    QPainter p(&expected);
    const QFontMetrics metrics(SkinFont(record.FontName, record.FontHeight, record.FontStyle));
    int x = 0;
    for (const QChar ch : QStringLiteral("ABC")) {
      DrawSystemFontChar(p, 10 + x, 20, false, 0, record, ch.unicode());
      x += metrics.horizontalAdvance(ch);
    }
  }
  EXPECT_EQ(abc, expected);
  struct Case {
    const char *text;
    TSkinColor colour;
  };
  const Case changes[] = {{"XYZ", 0xFFFFFF}, {"ABC", 0x0000FF}, {"ABCD", 0xFFFFFF}};
  for (const Case &c : changes) {
    EXPECT_NE(draw(QString::fromLatin1(c.text), c.colour), abc) << c.text << " " << c.colour;
    EXPECT_EQ(draw(QStringLiteral("ABC"), 0xFFFFFF), abc) << "back from " << c.text;
  }
}

TEST_F(SkinTextWindows, SystemFontCounts) {
  TSkinTextSettingsRecord record;
  record.FontName = QStringLiteral("DejaVu Sans");
  record.FontHeight = -12;
  StringIdentStructure &w = SkinControls[DeckForm_SongArtistWindow];
  const QFontMetrics metrics(SkinFont(record.FontName, record.FontHeight, record.FontStyle));
  const int space = metrics.horizontalAdvance(QLatin1Char(' '));
  w.Width = metrics.horizontalAdvance(QStringLiteral("ABC")) + 4 * space;
  // A text that fits: its length plus the spaces that fill the rest.
  EXPECT_EQ(GetSystemFontSlotCount(DeckForm_SongArtistWindow, record, QStringLiteral("ABC")), 7);
  EXPECT_EQ(GetSystemFontVisibleLength(DeckForm_SongArtistWindow, record, QStringLiteral("ABC")), 7);
  // Too wide: every character counts; the visible tail is narrower than the window.
  const QString wide = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(GetSystemFontSlotCount(DeckForm_SongArtistWindow, record, wide), 26);
  const int tail = GetSystemFontVisibleLength(DeckForm_SongArtistWindow, record, wide);
  EXPECT_LT(metrics.horizontalAdvance(wide.right(tail)), w.Width);
  EXPECT_GE(metrics.horizontalAdvance(wide.right(tail + 1)), w.Width);
  // Not even one character fits.
  w.Width = 1;
  EXPECT_EQ(GetSystemFontVisibleLength(DeckForm_SongArtistWindow, record, QStringLiteral("WW")), 0);
}

TEST_F(SkinTextWindows, LongTextsAreCutBeforeTheyReachATextWindow) {
  StringIdentStructure &title = PlaceOnDeck(DeckForm_SongTitleWindow, 10, 20, 150, 16);
  title.Kind = SkinControlKind::TextWindow;
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // outside the 16-bit range
  struct Case {
    QString text;
    QString shown;  // what the window gets
  };
  const QString exact(TextWindowMaxCharacters, QLatin1Char('a'));
  const Case cases[] = {
      {exact, exact},
      {exact + QLatin1Char('b'), exact.left(TextWindowMaxCharacters - 3) + QStringLiteral("...")},
      {QString(32000, QLatin1Char('W')), QString(TextWindowMaxCharacters - 3, QLatin1Char('W')) + QStringLiteral("...")},
      // 300 characters in 600 UTF-16 units fit whole; 301 are cut between characters.
      {smile.repeated(TextWindowMaxCharacters), smile.repeated(TextWindowMaxCharacters)},
      {smile.repeated(TextWindowMaxCharacters + 1), smile.repeated(TextWindowMaxCharacters - 3) + QStringLiteral("...")},
  };
  for (const Case &c : cases) {
    SetControlHint(DeckForm_SongTitleWindow, c.text);
    EXPECT_EQ(GetControlHint(DeckForm_SongTitleWindow), c.shown) << c.text.size();
    SetControlText(DeckForm_SongTitleWindow, c.text);
    EXPECT_EQ(GetControlText(DeckForm_SongTitleWindow), c.shown) << c.text.size();
  }
  // Other controls keep their hints whole (they are tool tips).
  SkinControls[DeckForm_PlayButton].Kind = SkinControlKind::PushButton;
  SetControlHint(DeckForm_PlayButton, QString(400, QLatin1Char('h')));
  EXPECT_EQ(GetControlHint(DeckForm_PlayButton).size(), 400);
}

TEST_F(SkinTextWindows, AScrollingTitleIsMeasuredOnceNotAtEveryStep) {
  // Each step of a scroll shows a new frame of the same title: the first
  // step measures the title and the blank, the steps after it nothing.
  BitmapFontEnabled = false;
  StringIdentStructure &title = PlaceOnDeck(DeckForm_SongTitleWindow, 10, 20, 150, 16);
  title.Kind = SkinControlKind::TextWindow;
  TSkinTextSettingsRecord record;
  record.FontName = QStringLiteral("DejaVu Sans");
  record.FontHeight = -13;  // a font no other test measured
  record.Color = 0xFFFFFF;
  SetControlHint(DeckForm_SongTitleWindow, QStringLiteral("A scrolling title, longer than its window is wide"));
  QImage image(200, 50, QImage::Format_RGB32);
  int counter = 0;
  QStringList frames;
  auto steps = [&](int count) {
    for (int step = 0; step < count; ++step) {
      AnimateTextWindow(DeckForm_SongTitleWindow, counter, 0, TextAnimScroll, record);
      frames << title.Text;
      image.fill(Qt::black);
      QPainter p(&image);
      PaintDeckTextWindow(DeckForm_SongTitleWindow, 0, 0, p, 0, record);
    }
  };
  steps(1);
  const int afterFirst = SystemFontMeasureCount();
  steps(40);
  EXPECT_EQ(frames.removeDuplicates(), 0) << "every step showed a new frame";
  EXPECT_EQ(SystemFontMeasureCount(), afterFirst);
}

TEST_F(SkinTextWindows, ALongTitleIsMeasuredAFewTimesNotOncePerCharacter) {
  // A 32,000-character title in a system-font window animating by bounce:
  // found by halving, the visible tail costs a few measurements.
  BitmapFontEnabled = false;
  StringIdentStructure &title = PlaceOnDeck(DeckForm_SongTitleWindow, 10, 20, 150, 16);
  title.Kind = SkinControlKind::TextWindow;
  TSkinTextSettingsRecord record;
  record.FontName = QStringLiteral("DejaVu Sans");
  record.FontHeight = -12;
  QString text;
  for (int i = 0; i < 32000; ++i) text += QChar(u'a' + i % 26);
  const int before = SystemFontMeasureCount();
  const int tail = GetSystemFontVisibleLength(DeckForm_SongTitleWindow, record, text);
  EXPECT_LE(SystemFontMeasureCount() - before, 20);
  const QFontMetrics metrics(SkinFont(record.FontName, record.FontHeight, record.FontStyle));
  EXPECT_LT(metrics.horizontalAdvance(text.right(tail)), title.Width);
  EXPECT_GE(metrics.horizontalAdvance(text.right(tail + 1)), title.Width);

  // The same title given to the window: cut, animated and drawn.
  SetControlHint(DeckForm_SongTitleWindow, text);
  int counter = 0;
  AnimateTextWindow(DeckForm_SongTitleWindow, counter, 0, TextAnimBounce, record);
  EXPECT_TRUE(title.Text.startsWith(QStringLiteral("abc")));
  record.Color = 0xFFFFFF;
  QImage image(200, 50, QImage::Format_RGB32);
  image.fill(Qt::black);
  const QImage blank = image;
  QPainter p(&image);
  PaintDeckTextWindow(DeckForm_SongTitleWindow, 0, 0, p, 0, record);
  p.end();
  EXPECT_NE(image, blank) << "the title's first letters are drawn";

  // Every window width gives the longest tail that is narrower.
  const QString mixed = QStringLiteral("Wiiiii WWW lll MMm ... jjjJ");
  for (int width = 1; width < metrics.horizontalAdvance(mixed); width += 7) {
    title.Width = width;
    const int n = GetSystemFontVisibleLength(DeckForm_SongTitleWindow, record, mixed);
    EXPECT_LT(metrics.horizontalAdvance(mixed.right(n)), std::max(width, 1)) << width;
    if (n < mixed.size()) {
      EXPECT_GE(metrics.horizontalAdvance(mixed.right(n + 1)), width) << width;
    }
  }
}

TEST(SkinPaths, ShortenPathToWidth) {
  // One pixel per character keeps the expectations readable.
  const auto width = [](const QString &s) { return int(s.size()); };
  struct Case {
    const char *path;
    int max;
    const char *expected;
  };
  const Case cases[] = {
      {"/music/albums/rock/song.mp3", 100, "/music/albums/rock/song.mp3"},  // fits
      {"/music/albums/rock/song.mp3", 25, "/.../albums/rock/song.mp3"},
      {"/music/albums/rock/song.mp3", 24, "/.../rock/song.mp3"},
      {"/music/albums/rock/song.mp3", 19, "/.../rock/song.mp3"},
      {"/music/albums/rock/song.mp3", 13, "/.../song.mp3"},
      {"/music/albums/rock/song.mp3", 5, "song.mp3"},
      {"C:\\Music\\Albums\\Rock\\song.mp3", 27, "C:\\...\\Albums\\Rock\\song.mp3"},
      {"C:\\Music\\Albums\\Rock\\song.mp3", 15, "C:\\...\\song.mp3"},
      {"song-without-folder.mp3", 3, "song-without-folder.mp3"},
      {"http://radio.example/a/b/stream.mp3", 5, "http://radio.example/a/b/stream.mp3"},
      {"/song.mp3", 3, "song.mp3"},
      {"relative/a/b/c.mp3", 12, ".../b/c.mp3"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ShortenPathToWidth(QString::fromUtf8(c.path), width, c.max), QString::fromUtf8(c.expected))
        << c.path << " " << c.max;
}

}  // namespace

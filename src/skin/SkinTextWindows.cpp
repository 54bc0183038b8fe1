/*
 * Paints the skin's text and time windows from each control's Text field, and turns a control's
 * Hint into animated Text frames. With BitmapFontEnabled each character is copied as a cell from
 * the skin's small-font or number strips. Otherwise a system font is used: a window's whole text
 * is laid out once into a cached transparent picture per control id, and repaints only copy it.
 * Fonts, character widths and width measurements are memoised in static stores that live for the
 * whole program. AnimateTextWindow feeds AnimateTextFrame with a counter the caller keeps between
 * timer ticks, and PaintSkinTextWindow picks the painter by id. Helpers shorten numbers, times and
 * paths to fit a window.
 */
#include "skin/SkinTextWindows.h"

#include "skin/SkinControlValues.h"

#include <QHash>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

// DeckPaused gates ToggleTimeWindowBlink. BlankTimeText keeps the played-time text while the blank
// "  :  " frame is shown.
bool DeckPaused = false;
bool TimeBlinkPhase = false;
QString BlankTimeText = QStringLiteral("  :  ");
int ArtistScrollPosition = 0;
int TitleScrollPosition = 0;

// Puts every blink and scroll global back to the same values as its initialiser.
void ResetDeckTextWindowState() {
  DeckPaused = false;
  TimeBlinkPhase = false;
  BlankTimeText = QStringLiteral("  :  ");
  ArtistScrollPosition = 0;
  TitleScrollPosition = 0;
}

// Working in code points makes one character above the basic plane count as one slot, rather than
// as two UTF-16 units.
static std::u32string CodePoints(const QString &text) { return text.toStdU32String(); }
static QString FromCodePoints(const std::u32string &text) { return QString::fromStdU32String(text); }

// Non-positive MaxChars, digits that fit, and any value below 1000 (negatives included) come back
// unshortened. For example, 1411 at MaxChars 3 gives whole 1, then "1k" plus 411 / 100 = 4, so
// "1k4". The value 12345 gives "12k". The value 123456789 at MaxChars 2 tries "123456k" and
// "123M", then reaches whole 0 at G, so it returns "##".
QString NumberWindowText(int64_t Value, int MaxChars) {
  const QString digits = QString::number(Value);
  if (MaxChars <= 0 || digits.size() <= MaxChars || Value < 1000) return digits;
  int64_t scale = 1000;
  for (const char unit : {'k', 'M', 'G', 'T', 'P', 'E'}) {
    const int64_t whole = Value / scale;
    if (whole == 0) break;  // "0M2" would be another number again
    const QString shortened = QString::number(whole) + QLatin1Char(unit);
    if (whole < 10) {
      const QString withDecimal = shortened + QString::number(Value % scale / (scale / 10));
      if (withDecimal.size() <= MaxChars) return withDecimal;
    }
    if (shortened.size() <= MaxChars) return shortened;
    // Stops before scale times 1000 could pass the int64 range; at the E step the scale is already
    // 10^18.
    if (scale > std::numeric_limits<int64_t>::max() / 1000) break;
    scale *= 1000;
  }
  // Not even the shortest form fits: a row of "#" says so, never a shorter number.
  return QString(MaxChars, QLatin1Char('#'));
}

// Only shortens when too long: leading non-digits such as a sign or blanks are dropped, and what
// is left must fit. For example, "-123:45" at 6 gives "123:45". At 5 nothing fits, so the result
// is "**:**", with the colon three from the end as in mm:ss.
QString TimeWindowText(const QString &Text, int MaxChars) {
  if (MaxChars <= 0 || Text.size() <= MaxChars) return Text;
  qsizetype firstDigit = 0;
  while (firstDigit < Text.size() && !Text[firstDigit].isDigit()) ++firstDigit;
  const QString digits = Text.mid(firstDigit);
  if (!digits.isEmpty() && digits.size() <= MaxChars) return digits;
  QString stars(MaxChars, QLatin1Char('*'));
  if (MaxChars >= 4) stars[MaxChars - 3] = QLatin1Char(':');
  return stars;
}

// Ids that are not text windows get 0, which makes the bitmap paint loop draw nothing and turns
// off shortening in TimeWindowText.
int GetTextWindowMaxChars(int id) {
  const TSkinParameters &p = SkinParameters;
  switch (id) {
    case DeckForm_SongCurrectPlayingTimeWindow: return p.DeckForm_SongCurrectPlayingTimeWindowMaxChars;
    case DeckForm_SongTotalTimeWindow: return p.DeckForm_SongTotalTimeWindowMaxChars;
    case DeckForm_KbpsTextWindow: return p.DeckForm_KbpsTextWindowMaxChars;
    case DeckForm_KHzTextWindow: return p.DeckForm_KHzTextWindowMaxChars;
    case DeckForm_PlayerStatusWindow: return p.DeckForm_PlayerStatusWindowMaxChars;
    case DeckForm_SongArtistWindow: return p.DeckForm_SongArtistWindowMaxChars;
    case DeckForm_SongTitleWindow: return p.DeckForm_SongTitleWindowMaxChars;
    case DeckForm_mp3modCDVideoUrlTextWindow: return p.DeckForm_mp3modCDVideoUrlTextWindowMaxChars;
    case PlayListEditorForm_PLTextWindow1: return p.PlayListEditorForm_PLTextWindow1MaxChars;
    case PlayListEditorForm_PLTextWindow2: return p.PlayListEditorForm_PLTextWindow2MaxChars;
    case VisualsScreenForm_VisExTextWindow: return p.VisualsScreenForm_VisExTextWindowMaxChars;
    case CDDatabaseForm_DBTextWindow: return p.CDDatabaseForm_DBTextWindowMaxChars;
    default: return 0;
  }
}

// Mode 1 means transparent: bitmap glyphs are colour-keyed and plain windows skip erasing their
// rectangle. Any other value, including the 0 given to unknown ids, draws opaque.
uint8_t GetTextWindowDrawingMode(int id) {
  const TSkinParameters &p = SkinParameters;
  switch (id) {
    case DeckForm_SongCurrectPlayingTimeWindow: return p.SongCurrectPlayingTimeWindowDrawingMode;
    case DeckForm_SongTotalTimeWindow: return p.SongTotalTimeWindowDrawingMode;
    case DeckForm_KbpsTextWindow: return p.KbpsTextWindowDrawingMode;
    case DeckForm_KHzTextWindow: return p.KHzTextWindowDrawingMode;
    case DeckForm_mp3modCDVideoUrlTextWindow: return p.DeckForm_mp3modCDVideoUrlTextWindowDrawingMode;
    case DeckForm_SongArtistWindow: return p.SongArtistWindowDrawingMode;
    case DeckForm_SongTitleWindow: return p.SongTitleWindowDrawingMode;
    case DeckForm_PlayerStatusWindow: return p.PlayerStatusWindowDrawingMode;
    case PlayListEditorForm_PLTextWindow1: return p.PLTextWindow1DrawingMode;
    case PlayListEditorForm_PLTextWindow2: return p.PLTextWindow2DrawingMode;
    case VisualsScreenForm_VisExTextWindow: return p.VisExTextWindowDrawingMode;
    case CDDatabaseForm_DBTextWindow: return p.DBTextWindowDrawingMode;
    default: return 0;
  }
}

// The small font is a grid of cells: row 0 holds space to '@', row 1 'A'-'Z', row 2 '[' to '`',
// row 3 'a'-'z', and row 4 '{' to '~'. For example, 'B' (66) maps to (1*cw, ch). Control
// characters show the space cell. Anything above 126 is reported as not found, so the caller falls
// back to the system font.
TGlyphPosition GetSmallFontGlyph(char32_t c, int cw, int ch) {
  if (c < 32) return {0, 0, true};
  if (c <= 64) return {int(c - 32) * cw, 0, true};
  if (c <= 90) return {int(c - 65) * cw, ch, true};
  if (c <= 96) return {int(c - 91) * cw, 2 * ch, true};
  if (c <= 122) return {int(c - 97) * cw, 3 * ch, true};
  if (c <= 126) return {int(c - 123) * cw, 4 * ch, true};
  return {4 * cw, 4 * ch, false};
}

int GetNumberGlyph(char32_t c, int cw) {
  static const std::u32string others = U" -+:/*";
  if (c >= U'0' && c <= U'9') return int(c - U'0') * cw;
  const size_t i = others.find(c);
  return i == std::u32string::npos ? 0 : int(10 + i) * cw;
}

namespace {
// The font of a text settings record with its metrics, made once: making a
// font means a look-up in the font database, and measuring a text shapes it.
struct TRecordFont {
  // CharWidth measures each code point once and keeps the answer for the life of the font.
  explicit TRecordFont(const QFont &font) : Font(font), Metrics(font), Raw(QRawFont::fromFont(font)) {}
  QFont Font;
  QFontMetrics Metrics;
  QRawFont Raw;  // the glyphs of the font itself, for drawing a run at once
  QHash<char32_t, int> CharWidths;
  int CharWidth(char32_t c) {
    auto it = CharWidths.find(c);
    if (it == CharWidths.end()) it = CharWidths.insert(c, Metrics.horizontalAdvance(FromCodePoints(std::u32string(1, c))));
    return *it;
  }
};

// Colour is not part of the key, so records that differ only in colour share one font and width
// cache.
QString RecordFontKey(const TSkinTextSettingsRecord &r) {
  return r.FontName + QLatin1Char('\n') + QString::number(r.FontHeight) + QLatin1Char('\n') +
         QString::number(int(r.FontStyle));
}

TRecordFont &RecordFont(const TSkinTextSettingsRecord &r) {
  // The store is never erased, so a returned reference stays valid for the rest of the program.
  // operator[] inserts an empty pointer for a new key, which is filled on the spot.
  static std::map<QString, std::unique_ptr<TRecordFont>> fonts;
  std::unique_ptr<TRecordFont> &font = fonts[RecordFontKey(r)];
  if (!font) font = std::make_unique<TRecordFont>(SkinFont(r.FontName, r.FontHeight, r.FontStyle));
  return *font;
}

// Text windows drawn with a system font are laid out and drawn once per
// text into a transparent picture, which each repaint copies: the deck
// repaints with its analyser many times a second while its texts change
// about once a second. Key: everything the drawing depends on.
void PaintThroughTextRun(int id, const QString &key, QSize size, QPainter &canvas, QPoint at,
                         const std::function<void(QPainter &)> &draw) {
  struct TTextRun {
    QString Key;
    QImage Picture;
  };
  // One picture per control id holds only the latest text. A window that alternates between two
  // texts is therefore redrawn on each change, but a steady text is laid out once.
  static std::map<int, TTextRun> runs;
  TTextRun &run = runs[id];
  // A change of text, font, colour, offset or box size all land in either the key or the size, so
  // a stale picture is never copied.
  if (run.Key != key || run.Picture.size() != size) {
    run.Key = key;
    run.Picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
    run.Picture.fill(Qt::transparent);
    QPainter painter(&run.Picture);
    draw(painter);
  }
  canvas.drawImage(at, run.Picture);
}
}  // namespace

void DrawSystemFontChar(QPainter &canvas, int x, int y, bool useCell, int topOffset,
                        const TSkinTextSettingsRecord &fontRecord, char32_t character) {
  const QString text = FromCodePoints(std::u32string(1, character));
  TRecordFont &recordFont = RecordFont(fontRecord);
  const QFont &font = recordFont.Font;
  const QFontMetrics &metrics = recordFont.Metrics;
  // In cell mode the clip box is the bitmap-font cell, so a fallback glyph stays inside the grid.
  // Otherwise the box is the character's advance by the line height.
  const QRect box = useCell ? QRect(x, y, fontRecord.CellWidth, fontRecord.CellHeight)
                            : QRect(x, y, recordFont.CharWidth(character), metrics.height());
  canvas.save();
  canvas.setFont(font);
  canvas.setPen(SkinColorToQColor(fontRecord.Color));
  canvas.setClipRect(box, Qt::IntersectClip);
  // The text rectangle is at least the advance wide, so the glyph is neither wrapped nor elided,
  // and the clip still trims it to the box. topOffset moves the glyph down but not the clip.
  canvas.drawText(QRect(x, y + topOffset, std::max(box.width(), recordFont.CharWidth(character)),
                        metrics.height()),
                  Qt::AlignLeft | Qt::AlignTop, text);
  canvas.restore();
}

namespace {
// A run of characters of one window, each at its own x and clipped to its
// own box exactly as DrawSystemFontChar draws it, with one painter state and
// no shaping per character: the glyphs come from the font's own table.
// Characters the font has no glyph for (another font stands in for those)
// and characters that shape with their neighbours are drawn one by one.
void DrawSystemFontRun(QPainter &canvas, const std::u32string &chars, const std::vector<int> &xs, int y,
                       int topOffset, const TSkinTextSettingsRecord &fontRecord) {
  TRecordFont &recordFont = RecordFont(fontRecord);
  const QFontMetrics &metrics = recordFont.Metrics;
  canvas.save();
  canvas.setFont(recordFont.Font);
  canvas.setPen(SkinColorToQColor(fontRecord.Color));
  // The clip in force on entry is captured once. Each character's clip is then that region
  // intersected with its own box, rather than a region that narrows with every step.
  const QRegion outer = canvas.hasClipping() ? canvas.clipRegion() : QRegion();
  const bool clipped = canvas.hasClipping();
  const QString text = FromCodePoints(chars);
  const QList<quint32> glyphs = recordFont.Raw.isValid() ? recordFont.Raw.glyphIndexesForString(text) : QList<quint32>();
  // Glyph indexes can only be matched to characters when there is exactly one per code point.
  // Otherwise every character takes the drawText path.
  const bool oneGlyphEach = glyphs.size() == qsizetype(chars.size());
  // drawGlyphRun places the baseline at the given point, while drawText with AlignTop places the
  // top. Adding the ascent makes both paths put a glyph at the same height.
  const qreal ascent = QFontMetricsF(recordFont.Font).ascent();  // where a text laid out from its top has its baseline
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    const int w = recordFont.CharWidth(c);
    const QRect box(xs[i], y, w, metrics.height());
    if (clipped) canvas.setClipRegion(outer.intersected(box));
    else canvas.setClipRect(box);
    // Glyph 0 means the font has no glyph for the character. Code points from U+0300 on, where the
    // combining diacritical marks begin, also go to drawText. xs must hold one x for each
    // character.
    if (oneGlyphEach && glyphs[qsizetype(i)] != 0 && c < 0x300) {
      QGlyphRun run;
      run.setRawFont(recordFont.Raw);
      run.setGlyphIndexes({glyphs[qsizetype(i)]});
      run.setPositions({QPointF(0, 0)});
      canvas.drawGlyphRun(QPointF(xs[i], y + topOffset + ascent), run);
    } else {
      canvas.drawText(QRect(xs[i], y + topOffset, std::max(w, 1), metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                      FromCodePoints(std::u32string(1, c)));
    }
  }
  canvas.restore();
}
}  // namespace

void DrawSmallFontChar(char32_t character, int x, int y, int id, QPainter &canvas, uint8_t drawingMode,
                       const TSkinTextSettingsRecord &fontRecord) {
  const int cw = fontRecord.CellWidth, ch = fontRecord.CellHeight;
  const TGlyphPosition glyph = GetSmallFontGlyph(character, cw, ch);
  // Characters without a bitmap cell still use the system font in bitmap mode, clipped to the cell
  // because useCell is then true.
  if (BitmapFontEnabled && glyph.Found) {
    const QImage &font = SkinBitmaps[SkinBmp_Deck_FontSmall];
    if (drawingMode == 1)
      CopySkinBitmapRectTransparent(canvas, x, y, cw, ch, font, glyph.X, glyph.Y,
                                    SkinColorToRgb(SkinParameters.VELMAPSkin_FontSmallTransparentColor));
    else
      CopySkinBitmapRect(canvas, x, y, cw, ch, font, glyph.X, glyph.Y);
    return;
  }
  (void)id;
  DrawSystemFontChar(canvas, x, y, BitmapFontEnabled, SkinParameters.DeckForm_DeckFontTopOffset,
                     fontRecord, character);
}

// In bitmap mode there is no fallback: a character outside the number strip shows the '0' cell.
void DrawNumberChar(char32_t character, int x, int y, int id, QPainter &canvas, uint8_t drawingMode,
                    const TSkinTextSettingsRecord &fontRecord) {
  (void)id;
  if (!BitmapFontEnabled) {
    DrawSystemFontChar(canvas, x, y, false, SkinParameters.DeckForm_DeckFontTopOffset, fontRecord,
                       character);
    return;
  }
  const int cw = fontRecord.CellWidth, ch = fontRecord.CellHeight;
  const QImage &font = SkinBitmaps[SkinBmp_Deck_Numbers];
  const int gx = GetNumberGlyph(character, cw);
  if (drawingMode == 1)
    CopySkinBitmapRectTransparent(canvas, x, y, cw, ch, font, gx, 0,
                                  SkinColorToRgb(SkinParameters.VELMAPSkin_NumbersFontTransparentColor));
  else
    CopySkinBitmapRect(canvas, x, y, cw, ch, font, gx, 0);
}

// The animation and every repaint ask again for the same texts: answers are
// kept by font, width and text (a few per window; the store starts afresh
// when texts keep changing, as they do while a title scrolls).
static int RememberedAnswer(std::map<QString, int> &answers, int id, const TSkinTextSettingsRecord &fontRecord,
                            const QString &text, int (*measure)(int, const TSkinTextSettingsRecord &, const QString &)) {
  // The id enters the key only through its width, so windows with the same font, width and text
  // share one answer.
  const QString key = RecordFontKey(fontRecord) + QLatin1Char('\n') + QString::number(SkinControls[id].Width) +
                      QLatin1Char('\n') + text;
  if (const auto found = answers.find(key); found != answers.end()) return found->second;
  // Dropping everything at 256 entries bounds the store while a scrolling title keeps producing
  // new texts.
  if (answers.size() >= 256) answers.clear();
  const int answer = measure(id, fontRecord, text);
  answers.emplace(key, answer);
  return answer;
}

// Counts every width measurement, each halving probe included, and is read through
// SystemFontMeasureCount.
static int SystemFontMeasures = 0;

// A text that fits counts its characters plus the spaces that would fill the rest. For example,
// width 100, a 14 px text of 2 characters and a 4 px space give 2 + 86 / 4 = 23. Measuring " "
// this way gives how many spaces the window holds: 1 + 96 / 4 = 25.
static int MeasureSystemFontSlotCount(int id, const TSkinTextSettingsRecord &fontRecord, const QString &text) {
  const QFontMetrics &metrics = RecordFont(fontRecord).Metrics;
  const int width = SkinControls[id].Width;
  ++SystemFontMeasures;
  const int textWidth = metrics.horizontalAdvance(text);
  const int length = int(CodePoints(text).size());
  if (textWidth > width) return length;
  const int space = std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')));
  return length + (width - textWidth) / space;
}

int GetSystemFontSlotCount(int id, const TSkinTextSettingsRecord &fontRecord, const QString &text) {
  static std::map<QString, int> answers;
  return RememberedAnswer(answers, id, fontRecord, text, MeasureSystemFontSlotCount);
}

static int MeasureSystemFontVisibleLength(int id, const TSkinTextSettingsRecord &fontRecord, const QString &text);

int GetSystemFontVisibleLength(int id, const TSkinTextSettingsRecord &fontRecord, const QString &text) {
  static std::map<QString, int> answers;
  return RememberedAnswer(answers, id, fontRecord, text, MeasureSystemFontVisibleLength);
}

int SystemFontMeasureCount() { return SystemFontMeasures; }

// The fitting case matches the slot count. For a wider text the result is the number of trailing
// characters shown, which is never more than the text length.
static int MeasureSystemFontVisibleLength(int id, const TSkinTextSettingsRecord &fontRecord, const QString &text) {
  const QFontMetrics &metrics = RecordFont(fontRecord).Metrics;
  const int width = SkinControls[id].Width;
  ++SystemFontMeasures;
  const int textWidth = metrics.horizontalAdvance(text);
  const std::u32string codePoints = CodePoints(text);
  const int length = int(codePoints.size());
  if (textWidth <= width) {
    const int space = std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')));
    return length + (width - textWidth) / space;
  }
  // The longest tail narrower than the window (0 when not even the last
  // character fits), found by halving: a tail is wider the longer it is,
  // and a title of thousands of characters must not be measured once per
  // character.
  int fits = 0, tooWide = length;
  // Invariant: a tail of fits characters is narrower than the window (0 is trivially so), and a
  // tail of tooWide characters is not (the whole text is wider). A text of 10 characters needs
  // about four probes.
  while (tooWide - fits > 1) {
    const int middle = fits + (tooWide - fits) / 2;
    ++SystemFontMeasures;
    if (metrics.horizontalAdvance(FromCodePoints(codePoints.substr(length - middle))) < width)
      fits = middle;
    else
      tooWide = middle;
  }
  return fits;
}

void PaintDeckTextWindow(int id, int dx, int dy, QPainter &canvas, uint8_t drawingMode,
                         const TSkinTextSettingsRecord &fontRecord) {
  const StringIdentStructure &c = SkinControls[id];
  // Vertical text windows are not drawn here.
  if (!SkinLoaded || !c.Visible || c.Vertical) return;
  const std::u32string text = CodePoints(c.Text);
  const QRect r = SkinControlRect(id);
  if (BitmapFontEnabled) {
    const int n = GetTextWindowMaxChars(id);
    // Exactly MaxChars cells are drawn, padded with blanks past the text. A cell that would stick
    // out of the control is skipped. For example, with cell width 5 and Width 23, cells at 0, 5,
    // 10 and 15 are drawn, and the one at 20 (ending at 25) is not.
    for (int i = 0, x = 0; i < n; ++i, x += fontRecord.CellWidth) {
      const char32_t ch = i < int(text.size()) ? text[i] : U' ';
      if (x + fontRecord.CellWidth <= c.Width)
        DrawSmallFontChar(ch, r.left() + dx + x, r.top() + dy, id, canvas, drawingMode, fontRecord);
    }
    return;
  }
  // The text's own characters are all the picture shows: the blanks a slot
  // count would add after them draw nothing. A scrolling title is a new
  // text at every step, and measuring each would cost a layout per step.
  const int n = int(text.size());
  TRecordFont &font = RecordFont(fontRecord);
  const int topOffset = SkinParameters.DeckForm_DeckFontTopOffset;
  // The key holds everything the picture depends on except the box size, which PaintThroughTextRun
  // compares on its own.
  const QString key = c.Text + QLatin1Char('\n') + RecordFontKey(fontRecord) + QLatin1Char('\n') +
                      QString::number(fontRecord.Color) + QLatin1Char('\n') + QString::number(n) +
                      QLatin1Char('\n') + QString::number(topOffset);
  PaintThroughTextRun(id, key, QSize(std::max(c.Width, 1), std::max(font.Metrics.height(), 1)), canvas,
                      QPoint(r.left() + dx, r.top() + dy), [&](QPainter &run) {
                        std::u32string shown;
                        std::vector<int> xs;
                        int x = 0;
                        for (int i = 0; i < n; ++i) {
                          const char32_t ch = i < int(text.size()) ? text[i] : U' ';
                          const int w = font.CharWidth(ch);
                          // x only grows, so once one character crosses the right edge none after
                          // it is placed. The picture is exactly the control's width.
                          if (x + w <= c.Width) {
                            shown.push_back(ch);
                            xs.push_back(x);
                          }
                          x += w;
                        }
                        DrawSystemFontRun(run, shown, xs, 0, topOffset, fontRecord);
                      });
}

void PaintTimeWindow(int id, int dx, int dy, QPainter &canvas, uint8_t drawingMode,
                     const TSkinTextSettingsRecord &fontRecord) {
  const StringIdentStructure &c = SkinControls[id];
  if (!SkinLoaded || !c.Visible || c.Vertical) return;
  // Unlike the other deck windows, the time is placed at the control's own Left and Top plus the
  // offsets, not at SkinControlRect.
  const int n = GetTextWindowMaxChars(id);
  // Three-digit minutes and a sign are one character too many for the usual
  // six: the repaint of the window's own rectangle would cut the last digit.
  std::u32string text = CodePoints(TimeWindowText(c.Text, n));
  // For example, "3:07" in six cells becomes "  3:07". With MaxChars 0 the text is drawn as it is,
  // without padding.
  if (int(text.size()) < n) text.insert(0, n - text.size(), U' ');  // times are right-aligned
  if (BitmapFontEnabled) {
    int x = 0;
    // Every character is drawn, with no check against the control's width.
    for (char32_t ch : text) {
      // At the control's own position: time windows lie on the window root.
      DrawNumberChar(ch, c.Left + dx + x, c.Top + dy, id, canvas, drawingMode, fontRecord);
      x += fontRecord.CellWidth;
    }
    return;
  }
  TRecordFont &font = RecordFont(fontRecord);
  // Digits, and the blanks that stand for them, keep cells one digit wide, so
  // a counting time does not jiggle; the colon and a sign take their own
  // width, so no gap opens beside them ("00:14", never "00: 14").
  const int step = font.CharWidth(U'0');
  const int topOffset = SkinParameters.DeckForm_DeckFontTopOffset;
  std::vector<int> xs;
  int width = 1;
  for (int i = 0, x = 0; i < int(text.size()); ++i) {
    const char32_t ch = text[size_t(i)];
    xs.push_back(x);
    width = std::max(width, x + font.CharWidth(ch));
    x += (ch == U' ' || (ch >= U'0' && ch <= U'9')) ? step : font.CharWidth(ch);
  }
  // The x positions are not in the key, but they follow from the text and the font, which are.
  const QString key = FromCodePoints(text) + QLatin1Char('\n') + RecordFontKey(fontRecord) + QLatin1Char('\n') +
                      QString::number(fontRecord.Color) + QLatin1Char('\n') + QString::number(topOffset);
  PaintThroughTextRun(id, key, QSize(width, std::max(font.Metrics.height(), 1)), canvas,
                      QPoint(c.Left + dx, c.Top + dy),
                      [&](QPainter &run) { DrawSystemFontRun(run, text, xs, 0, topOffset, fontRecord); });
}

// Draws with the painter's current font, pen and background rather than a text settings record,
// and ignores Vertical.
void PaintPlainTextWindow(int id, QPainter &canvas, uint8_t drawingMode) {
  const StringIdentStructure &c = SkinControls[id];
  if (!SkinLoaded || !c.Visible) return;
  const QRect r = SkinControlRect(id);
  canvas.save();
  canvas.setClipRect(r, Qt::IntersectClip);
  // Opaque windows erase their rectangle with the window's colour first.
  if (drawingMode != 1) canvas.fillRect(r, canvas.background());
  // The rectangle is widened to the text's advance and line height so the text is never wrapped,
  // and the clip then trims it to the control.
  canvas.drawText(QRect(r.left(), r.top(), std::max(r.width(), canvas.fontMetrics().horizontalAdvance(c.Text)),
                        std::max(r.height(), canvas.fontMetrics().height())),
                  Qt::AlignLeft | Qt::AlignTop, c.Text);
  canvas.restore();
}

void PaintSkinTextWindow(int id, QPainter &canvas) {
  const uint8_t mode = GetTextWindowDrawingMode(id);
  // The two time windows and six deck windows have their own painters. Every other id, including
  // the playlist, visuals and database text windows, is drawn as plain text.
  switch (id) {
    case DeckForm_SongCurrectPlayingTimeWindow:
    case DeckForm_SongTotalTimeWindow:
      PaintTimeWindow(id, 0, 0, canvas, mode, SkinTextSettingsFor(static_cast<VELMAPSkinControls_IDs>(id)));
      break;
    case DeckForm_KbpsTextWindow:
    case DeckForm_KHzTextWindow:
    case DeckForm_PlayerStatusWindow:
    case DeckForm_SongArtistWindow:
    case DeckForm_SongTitleWindow:
    case DeckForm_mp3modCDVideoUrlTextWindow:
      PaintDeckTextWindow(id, 0, 0, canvas, mode, SkinTextSettingsFor(static_cast<VELMAPSkinControls_IDs>(id)));
      break;
    default:
      PaintPlainTextWindow(id, canvas, mode);
      break;
  }
}

std::optional<QString> AnimateTextFrame(const QString &fullText, int mode, int &counter, int f, int g) {
  const std::u32string text = CodePoints(fullText);
  const int len = int(text.size());
  // The counter belongs to the caller and persists between ticks; a negative one starts over.
  if (counter < 0) counter = 0;
  switch (mode) {
    // Static returns the full text and leaves the counter untouched.
    case TextAnimStatic:
      return fullText;
    case TextAnimScroll: {
      // For example, with f 3 and "ab", counters 0-5 show "   ab", "  ab", " ab", "ab", "b" and
      // "". The counter then passes f + len = 5 and starts over.
      std::u32string s = std::u32string(std::max(f, 0), U' ') + text;
      s.erase(0, std::min<size_t>(counter, s.size()));
      if (++counter > f + len) counter = 0;
      return FromCodePoints(s);
    }
    case TextAnimBlink: {
      std::optional<QString> frame;
      std::u32string s = text;
      // Counter 2 shows the full text and counter 3 an empty one. A counter above 3 on entry, for
      // instance left over from another mode, gives no frame and is reset.
      if (counter == 0 || counter == 1) {
        // Counter 0 blanks the 2nd, 4th... character, counter 1 the 1st, 3rd...
        for (size_t i = (counter == 0) ? 1 : 0; i < s.size(); i += 2) s[i] = U' ';
        frame = FromCodePoints(s);
      } else if (counter == 2) {
        frame = fullText;
      } else if (counter == 3) {
        frame = QString();
      }
      if (++counter > 3) counter = 0;
      return frame;
    }
    case TextAnimBounce: {
      std::u32string s;
      // A text longer than the window slides left and back. For example, len 7 and g 5 (over 2)
      // show offsets 0, 1, 2, 1, 0, 1, 2, 1, and so on; at counter 4 the full text is shown and
      // counting goes on from 1.
      if (len > g) {
        const int over = len - g;
        if (counter <= over) {
          s = text.substr(counter);
        } else if (counter < 2 * over) {
          s = text.substr(2 * over - counter);
        } else {
          counter = 0;
          s = text;
        }
        ++counter;
      } else {
        // A shorter text swings inside the window, padded to g. For example, len 3 and g 5 (room
        // 2) give lead spaces 0, 1, 2, 1, and then the counter restarts. With room 0 the offset
        // stays 0.
        const int room = g - len;
        int p = counter < room + 1 ? counter : 2 * room - counter;
        if (p < 0) {
          // The text grew since the last step: start the swing again.
          counter = 0;
          p = 0;
        }
        s = std::u32string(p, U' ') + text;
        if (int(s.size()) < g) s.append(g - s.size(), U' ');
        if (++counter > 2 * room - 1) counter = 0;
      }
      return FromCodePoints(s);
    }
    default:
      // An unknown mode yields no frame, so the window's text is left as it was.
      return std::nullopt;
  }
}

void AnimateTextWindow(int id, int &counter, int maxChars, int mode, const TSkinTextSettingsRecord &fontRecord) {
  if (id < 0 || id >= SkinControlCount) return;
  // The Hint is the source of every frame, and Text receives the result.
  const QString text = SkinControls[id].Hint;
  int f = maxChars, g = maxChars;
  // With the system font, g is the hint's visible length in the window, and f is how many spaces
  // the window holds, both measured in pixels. The bitmap font uses MaxChars for both.
  if (!BitmapFontEnabled) {
    g = GetSystemFontVisibleLength(id, fontRecord, text);
    f = GetSystemFontSlotCount(id, fontRecord, QStringLiteral(" "));
  }
  if (const std::optional<QString> frame = AnimateTextFrame(text, mode, counter, f, g))
    SkinControls[id].Text = *frame;
}

void ToggleTimeWindowBlink() {
  // Does nothing unless the deck is paused. Each call flips between saving whatever GetControlHint
  // returns for the played-time window and showing "  :  ", and restoring the saved text.
  if (!DeckPaused) return;
  TimeBlinkPhase = !TimeBlinkPhase;
  if (TimeBlinkPhase) {
    BlankTimeText = GetControlHint(DeckForm_SongCurrectPlayingTimeWindow);
    SetControlText(DeckForm_SongCurrectPlayingTimeWindow, QStringLiteral("  :  "));
  } else {
    SetControlText(DeckForm_SongCurrectPlayingTimeWindow, BlankTimeText);
  }
}

static bool IsPathSeparator(QChar c) { return c == u'/' || c == u'\\'; }

QString ShortenPathToWidth(const QString &path, const std::function<int(const QString &)> &textWidth,
                           int maxWidth) {
  // URLs, names without a separator, and paths that already fit come back unchanged.
  if (path.contains(QLatin1String("://"))) return path;  // URLs are shown as they are
  const qsizetype lastSep = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  if (lastSep < 0 || textWidth(path) <= maxWidth) return path;

  const QString name = path.mid(lastSep + 1);
  const QChar sep = path[lastSep];
  QString drive;
  // A drive such as "C:" and any separators after it are kept in front of the "...".
  if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) drive = path.left(2);
  QString rest = path.mid(drive.size(), lastSep + 1 - drive.size());
  while (!rest.isEmpty() && IsPathSeparator(rest[0])) {
    drive += rest[0];
    rest.remove(0, 1);
  }
  // When nothing but the drive and separators precedes the name, only the name is shown.
  if (rest.isEmpty()) return name;

  QString candidate;
  // For example, "C:\a\b\c\song.mp3" tries "C:\...\b\c\song.mp3", then "C:\...\c\song.mp3", then
  // "C:\...\song.mp3", and falls back to "song.mp3" if even that is too wide.
  do {
    // Drop the first folder; a rest without a separator goes at once.
    qsizetype cut = -1;
    for (qsizetype i = 0; i < rest.size(); ++i)
      if (IsPathSeparator(rest[i])) {
        cut = i;
        break;
      }
    rest = cut < 0 ? QString() : rest.mid(cut + 1);
    candidate = drive + QStringLiteral("...") + sep + rest + name;
  } while (!rest.isEmpty() && textWidth(candidate) > maxWidth);
  return textWidth(candidate) <= maxWidth ? candidate : name;
}

// Measures candidates with the given font metrics' horizontal advance.
QString ShortenPathToWidth(const QString &path, const QFontMetrics &metrics, int maxWidth) {
  return ShortenPathToWidth(path, [&](const QString &s) { return metrics.horizontalAdvance(s); }, maxWidth);
}

#pragma once
// Text and time windows of the skinned windows: drawing a window's Text with
// the skin's glyph fonts or a system font, the deck's text animation (static,
// scroll, blink, bounce), the blinking played time of a paused deck, and
// shortening a path to a pixel width for list display. Texts are handled by
// code points: a multi-byte character is one cell. A system-font text is laid
// out and drawn once per text into a transparent picture that each repaint
// copies: the analysers repaint many times a second, the texts change about
// once a second.
#include "skin/SkinFiles.h"

#include <QFontMetrics>
#include <QString>
#include <functional>
#include <optional>

class QPainter;

// Animation modes of the artist and title windows.
enum TTextAnimationMode : int { TextAnimStatic = 0, TextAnimScroll = 1, TextAnimBlink = 2, TextAnimBounce = 3 };

// State of the deck's time blink and animation counters (reset by every skin load).
extern bool DeckPaused;          // the deck is paused: the played time blinks
extern bool TimeBlinkPhase;
extern QString BlankTimeText;    // "  :  ", or the time saved by the blink
extern int ArtistScrollPosition;
extern int TitleScrollPosition;
// Back to the state after a skin load.
void ResetDeckTextWindowState();

int GetTextWindowMaxChars(int id);
// A number's text for a window of MaxChars characters (the kbps, kHz and
// playlist count windows): its decimal digits when they fit; else
// thousands, millions... as "1k4" (1,411: one decimal when the whole part is
// a single digit), "250k" or "2M", so a number never shows as the other
// number its cut would make. 0 or fewer MaxChars: the digits.
QString NumberWindowText(int64_t Value, int MaxChars);
// A time text ("+100:00") as a time window of MaxChars characters shows it:
// whole when it fits; else without its sign (the prefix before the first
// digit), the digits kept whole; else stars in the time's shape ("***:**"),
// never the cut digits of another time. 0 or fewer MaxChars: as it is.
QString TimeWindowText(const QString &Text, int MaxChars);
// Drawing mode of a text window (1 transparent, other values opaque).
uint8_t GetTextWindowDrawingMode(int id);

// Glyph positions in "Deck_FontSmall.bmp" and "Deck_Numbers.bmp".
struct TGlyphPosition {
  int X = 0;
  int Y = 0;
  bool Found = false;  // false for codes 127 and up: drawn with the system font
};
TGlyphPosition GetSmallFontGlyph(char32_t character, int cellWidth, int cellHeight);
int GetNumberGlyph(char32_t character, int cellWidth);

// Painters (canvas: a painter on the window).
void PaintDeckTextWindow(int id, int dx, int dy, QPainter &canvas, uint8_t drawingMode,
                         const TSkinTextSettingsRecord &fontRecord);
void PaintTimeWindow(int id, int dx, int dy, QPainter &canvas, uint8_t drawingMode,
                     const TSkinTextSettingsRecord &fontRecord);
// Text with the canvas's font and pen, clipped to the control.
void PaintPlainTextWindow(int id, QPainter &canvas, uint8_t drawingMode);
// Paints a text or time window of any id with its skin settings.
void PaintSkinTextWindow(int id, QPainter &canvas);

void DrawSmallFontChar(char32_t character, int x, int y, int id, QPainter &canvas, uint8_t drawingMode,
                       const TSkinTextSettingsRecord &fontRecord);
void DrawNumberChar(char32_t character, int x, int y, int id, QPainter &canvas, uint8_t drawingMode,
                    const TSkinTextSettingsRecord &fontRecord);
void DrawSystemFontChar(QPainter &canvas, int x, int y, bool useCell, int topOffset,
                        const TSkinTextSettingsRecord &fontRecord, char32_t character);

// Character counts for system-font windows (metrics of the record's font).
int GetSystemFontSlotCount(int id, const TSkinTextSettingsRecord &fontRecord, const QString &text);
int GetSystemFontVisibleLength(int id, const TSkinTextSettingsRecord &fontRecord, const QString &text);
// Texts measured for the visible length or the slot count so far (a long
// text costs a few).
int SystemFontMeasureCount();

// One animation step on a full text: f is the number of cells that fill the
// window (scroll), g the number of characters visible (bounce). Returns the
// frame to show, or nullopt when the mode leaves the shown text alone.
std::optional<QString> AnimateTextFrame(const QString &text, int mode, int &counter, int f, int g);
// One animation step of window id: its Hint is the full text, its Text the frame.
void AnimateTextWindow(int id, int &counter, int maxChars, int mode,
                       const TSkinTextSettingsRecord &fontRecord);
// One blink step of the played-time window while the deck is paused.
void ToggleTimeWindowBlink();

// Shortens a path to maxWidth pixels by replacing leading folders with "...":
// "/music/a/b/song.mp3" -> "/.../b/song.mp3", or the file name alone when
// nothing fits. Both "/" and "\" separate folders; URLs are returned as they
// are. Always ends: every step drops one folder.
QString ShortenPathToWidth(const QString &path, const std::function<int(const QString &)> &textWidth,
                           int maxWidth);
QString ShortenPathToWidth(const QString &path, const QFontMetrics &metrics, int maxWidth);

// Writes every file of the built-in default skin into a folder: the pixel
// pack of its bitmaps (with a header naming the pack's digest, so a compiler
// cache sees a changed pack), the position file, the three text-settings
// files, the readme, and a Qt resource list naming the text files. Run at build time; everything is
// drawn from code (vector shapes and a hand-made pixel font), so the output
// is the same on every machine.
#include "PixelFont.h"
#include "skin/BuiltInSkinPixels.h"
#include "skin/SkinState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using skingen::DrawPixelText;
using skingen::PixelTextWidth;

namespace {

// ---- Palette: graphite surfaces, one crimson accent, dark displays ----
const QColor BodyTop(0x24, 0x27, 0x2e);
// BodyTop and BodyBottom are the two ends of the gradient Body paints behind every window.
// SliderStrip, SpriteSheet and DrawTrackFrame also fill their backgrounds with BodyBottom, so the
// gaps between frames match the panel colour.
const QColor BodyBottom(0x16, 0x18, 0x1c);
const QColor TitleDark(0x12, 0x13, 0x17);
const QColor EdgeLight(0x3d, 0x42, 0x4c);
const QColor EdgeDark(0x08, 0x09, 0x0b);
const QColor ButtonTop(0x34, 0x38, 0x41);
const QColor ButtonBottom(0x24, 0x27, 0x2e);
const QColor ButtonDownTop(0x15, 0x16, 0x1a);
const QColor ButtonDownBottom(0x1d, 0x1f, 0x24);
// Lcd fills the displays and is the background of the glyph fonts, the player state, the level
// meters and the spectrum strip. LcdGhost draws unlit segments and bars, so a display shows its
// dark figure even when nothing is lit.
const QColor Lcd(0x0a, 0x0c, 0x0f);
const QColor LcdGhost(0x1a, 0x1d, 0x23);
const QColor LcdGrid(0x14, 0x17, 0x1c);
const QColor TextLight(0xc9, 0xce, 0xd6);
const QColor TextDim(0x6b, 0x71, 0x7c);
const QColor Accent(0xd6, 0x48, 0x5e);
const QColor AccentHi(0xff, 0x86, 0x98);
const QColor AccentDim(0x5a, 0x22, 0x2b);
// The lit colour of the seven-segment digits and the small-font glyphs.
const QColor GlyphColour(0xb9, 0xb7, 0xb8);

// The four pictures each background is drawn in; main pairs them with the file suffixes NOTActive,
// Pressed1, Pressed2 and Active. PushState turns only A into a pressed button, while ToggleState
// gives each look its own state.
enum class Look { N, P1, P2, A };
// Pressed and OnPressed both draw the sunken face. On and OnPressed draw the accent marker and
// icon colour.
enum class ButtonState { Normal, Pressed, On, OnPressed };

// ---- Geometry of the built-in skin: Parent, Visible, Vertical, FrameCount, Left, Top, Width, Height ----
struct Geo {
  // The fields are in the order PositionFile writes them. A root control such as 1 or 46 names
  // itself as its parent.
  int parent = 0;
  bool visible = true;
  bool vertical = false;
  // SliderStrip, LevelMeters and FFTVisuals draw this many frames. Frame f shows the level f /
  // (frames - 1).
  int frames = 1;
  int left = 0, top = 0, width = 0, height = 0;
  QRect rect() const { return QRect(left, top, width, height); }
};
// Indexed by control id and filled by DefineGeometry, which main must call before any drawing
// reads it. Ids that are never Set keep the defaults (parent 0, visible, one frame, empty
// rectangle), and every id passed to Set must be below SkinControlCount.
Geo G[SkinControlCount];

// Replaces the whole entry, so a later call for the same id overwrites an earlier one.
void Set(int id, int parent, bool visible, bool vertical, int frames, int left, int top, int width, int height) {
  G[id] = Geo{parent, visible, vertical, frames, left, top, width, height};
}

// The ids come in groups, one per window, and each root names itself as its parent. PositionFile
// puts a blank line before each group's first id.
void DefineGeometry() {
  // Deck.
  Set(1, 1, true, false, 1, 0, 0, 480, 200);
  // Id 2 is the title band TitleBar paints, and 3 to 5 are its buttons. DrawDeck paints these
  // children at their own left and top in picture coordinates, which works because 2 sits at 0,0.
  Set(2, 1, true, false, 2, 0, 0, 480, 15);
  Set(3, 2, true, false, 2, 4, 4, 10, 10);
  Set(4, 2, true, false, 2, 449, 4, 10, 10);
  Set(5, 2, true, false, 2, 466, 4, 10, 10);
  // Ids 6 to 10 are the transport buttons DrawDeck draws as previous (6), play (7, the round 66x66
  // one), pause (8), stop (9) and next (10). Each has four frames.
  Set(6, 1, true, false, 4, 113, 133, 40, 40);
  Set(7, 1, true, false, 4, 206, 120, 66, 66);
  Set(8, 1, true, false, 4, 160, 133, 40, 40);
  Set(9, 1, true, false, 4, 278, 133, 40, 40);
  Set(10, 1, true, false, 4, 325, 133, 40, 40);
  // Ids 11 to 14 become the eject, record, repeat and shuffle buttons, each 19x19.
  Set(11, 1, true, false, 4, 402, 166, 19, 19);
  Set(12, 1, true, false, 4, 444, 166, 19, 19);
  Set(13, 1, true, false, 4, 52, 166, 19, 19);
  Set(14, 1, true, false, 4, 18, 166, 19, 19);
  // Four toggles at y 48, 72, 96 and 120. DrawDeck labels them EQ, PL, VIS and LIB at x 53, just
  // right of the 19-pixel boxes that start at x 30.
  for (int i = 0; i < 4; ++i) Set(15 + i, 1, true, false, 4, 30, 48 + 24 * i, 19, 19);
  // Ids 19 and 20 are the boxes DrawDeck centres MONO and STEREO in.
  Set(19, 1, true, false, 2, 86, 76, 38, 10);
  Set(20, 1, true, false, 2, 124, 76, 38, 10);
  // Ids 21 to 25 are hidden and all share one rectangle.
  for (int id = 21; id <= 25; ++id) Set(id, 1, false, false, 2, 259, 75, 31, 11);
  Set(26, 1, true, false, 2, 94, 63, 4, 10);
  Set(27, 1, true, false, 4, 103, 63, 10, 10);
  Set(28, 29, true, false, 2, 1, 0, 18, 26);
  // A vertical track of 20 frames (21x130) with its thumb in id 28, the id just below it.
  // SliderStrip depends on that rule when main builds Deck_VolumeBar from id 29.
  Set(29, 1, true, true, 20, 422, 22, 21, 130);
  Set(30, 31, true, false, 2, 0, 0, 12, 17);
  // Ids 31 and 33 have parent 46. DrawEqualizer draws their grooves, labelling 33 as KEY, and main
  // also builds Deck_BalanceBar from 31 and Deck_PitchBar from 33.
  Set(31, 46, true, false, 20, 397, 183, 55, 17);
  Set(32, 33, true, false, 2, 1, 0, 18, 20);
  Set(33, 46, true, true, 20, 57, 95, 21, 88);
  Set(34, 35, true, false, 2, 0, 2, 42, 18);
  // A horizontal track of 20 frames, each 306x20, with its 42x18 thumb in id 34. main builds
  // Deck_PositionBar from it.
  Set(35, 1, true, false, 20, 84, 98, 306, 20);
  Set(36, 1, true, false, 0, 326, 42, 62, 18);
  Set(37, 1, true, false, 0, 343, 63, 30, 11);
  Set(38, 1, true, false, 0, 292, 75, 18, 11);
  Set(39, 1, true, false, 0, 341, 75, 34, 11);
  Set(40, 1, true, false, 0, 342, 25, 40, 13);
  Set(41, 1, true, false, 0, 132, 25, 190, 15);
  Set(42, 1, true, false, 0, 132, 41, 190, 24);
  Set(43, 1, false, false, 2, 92, 25, 35, 35);
  // The 16 frames of 8x13 in id 44 match the 16 cells NumbersFont lays out in its 128x13 strip.
  Set(44, 1, true, false, 16, 0, 0, 8, 13);
  Set(45, 1, true, false, 94, 0, 0, 8, 13);
  // DrawDeck fills id 172's 38x38 box with LcdGhost and draws the note sign inside it. Id 174 is a
  // zero-sized child of it.
  Set(172, 1, true, false, 1, 89, 22, 38, 38);
  Set(173, 1, true, false, 0, 258, 75, 33, 11);
  Set(174, 172, true, false, 1, 0, 0, 0, 0);
  // Equalizer.
  Set(46, 46, true, false, 0, 0, 0, 480, 200);
  Set(47, 46, true, false, 2, 0, 0, 480, 15);
  Set(48, 47, true, false, 2, 4, 4, 10, 10);
  Set(49, 47, true, false, 2, 466, 4, 10, 10);
  Set(50, 46, true, false, 4, 425, 38, 19, 16);
  Set(51, 46, true, false, 4, 27, 36, 28, 12);
  Set(52, 46, true, false, 4, 20, 58, 43, 13);
  // Sets a track and its thumb, keeping the thumb at track - 1 as SliderStrip expects. For
  // example, eqSlider(54, 5) makes id 53 an 18x20 thumb and id 54 a 21x88 vertical track at x 5.
  auto eqSlider = [](int track, int x) {
    Set(track - 1, track, true, false, 2, 1, 0, 18, 20);
    Set(track, 46, true, true, 20, x, 95, 21, 88);
  };
  eqSlider(54, 5);
  eqSlider(56, 31);
  eqSlider(58, 452);
  // Band tracks are the even ids 60 to 78, placed every 26 pixels from x 109 to x 343. Their
  // thumbs are 59 to 77, and DrawEqualizer labels band b under G[60 + 2 * b].
  for (int band = 1; band <= 10; ++band) eqSlider(58 + 2 * band, 109 + 26 * (band - 1));
  // Ids 79 and 80 are the two meters, each with 32 frames of 13x65. LevelMeters builds its strip
  // from 79's size alone.
  Set(79, 46, true, true, 32, 411, 110, 13, 65);
  Set(80, 46, true, true, 32, 427, 110, 13, 65);
  // Id 81 is the 303x68 canvas with children 82 to 86. FFTVisuals takes its bar size from 85
  // (30x68, 20 frames) and the length of its pre-amp line from 82.
  Set(81, 46, true, false, 2, 86, 19, 303, 68);
  Set(82, 81, true, false, 1, 0, 4, 303, 1);
  Set(83, 81, true, false, 1, 0, 0, 100, 68);
  Set(84, 81, true, false, 1, 203, 0, 100, 68);
  Set(85, 81, true, true, 20, 0, 0, 30, 68);
  Set(86, 81, true, true, 20, 0, 0, 303, 1);
  // The three resizable windows share the frame layout.
  auto frame = [](int root, int close, int menu) {
    Set(root, root, true, false, 2, 0, 0, 480, 200);
    const int tiles[9][2] = {{40, 30}, {40, 30}, {40, 30}, {160, 30}, {40, 40},
                             {40, 40}, {240, 50}, {200, 50}, {40, 50}};
    for (int i = 0; i < 9; ++i) Set(root + 1 + i, root, true, false, 1, 0, 0, tiles[i][0], tiles[i][1]);
    Set(close, root + 2, true, false, 2, 26, 4, 10, 10);
    Set(menu, root + 1, true, false, 2, 4, 4, 10, 10);
  };
  // The roots of the sheets main captions PLAYLIST (87, tiles 88 to 96), VISUALS (130, tiles 131
  // to 139) and LIBRARY (143, tiles 144 to 152).
  frame(87, 97, 98);
  frame(130, 140, 141);
  frame(143, 153, 154);
  // Id 100 is the playlist's scroll track and 99 its thumb. Ids 101 and 102 are the up and down
  // buttons SpriteSheet adds after close and menu.
  Set(99, 100, true, false, 2, 9, 0, 18, 26);
  Set(100, 89, true, true, 1, 0, 30, 40, 40);
  Set(101, 89, true, false, 2, 15, 20, 11, 7);
  Set(102, 95, true, false, 2, 175, 3, 11, 7);
  // Ids 103 + k are the playlist menu buttons on bl (94), 42 pixels apart. Ids 108 + k are
  // 120-pixel-tall holders above them, and 113 + 3k + b are panel buttons at y 80, 40 and 0 for b
  // = 0, 1, 2; for example k = 2, b = 1 gives id 120 at y 40. Ids 157 + k are the library's menu
  // buttons on its bl, 150.
  for (int k = 0; k < 5; ++k) {
    Set(103 + k, 94, true, false, 2, 1 + 42 * k, 8, 40, 40);
    Set(108 + k, 103 + k, true, false, 1, 0, -120, 40, 120);
    for (int b = 0; b < 3; ++b) Set(113 + 3 * k + b, 108 + k, true, false, 2, 0, 80 - 40 * b, 40, 40);
    Set(157 + k, 150, true, false, 2, 1 + 42 * k, 8, 40, 40);
  }
  // SpriteSheet draws a display well around 128, 129, 142 and 162 because their parents are each
  // window's br tile (95, 138, 151).
  Set(128, 95, true, false, 0, 8, 16, 46, 14);
  Set(129, 95, true, false, 0, 56, 16, 94, 14);
  Set(142, 138, true, false, 0, 10, 16, 140, 20);
  // The library's scroll thumb and track, with the track as SpriteSheet's s.track 156.
  Set(155, 156, true, false, 2, 9, 0, 18, 26);
  Set(156, 145, true, true, 1, 0, 30, 40, 40);
  Set(162, 151, true, false, 0, 10, 16, 140, 20);
  // Full-screen controls.
  Set(163, 163, true, false, 1, 0, 0, 484, 109);
  Set(164, 163, true, false, 2, 0, 0, 484, 0);
  Set(165, 163, true, false, 4, 115, 44, 40, 40);
  Set(166, 163, true, false, 4, 209, 33, 66, 66);
  Set(167, 163, true, false, 4, 162, 44, 40, 40);
  Set(168, 163, true, false, 4, 280, 44, 40, 40);
  Set(169, 163, true, false, 4, 327, 44, 40, 40);
  Set(170, 171, true, false, 2, 0, 3, 42, 18);
  Set(171, 163, true, false, 1, 2, 1, 482, 20);
}

// ---- Drawing helpers ----

QImage NewImage(int w, int h, const QColor &fill = Qt::black) {
  // RGB32 has no alpha channel, and pictures not given a fill start black.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

// The gradient runs from the rectangle's top edge to its bottom edge, so each row has one colour.
void VerticalGradient(QPainter &p, const QRect &r, const QColor &top, const QColor &bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(r, g);
}

// A 1-pixel bevel: light top-left and dark bottom-right when raised.
void Bevel(QPainter &p, const QRect &r, bool raised) {
  // A sunken bevel uses EdgeDark on top and left and a darkened EdgeLight on bottom and right.
  // QRect's bottom() and right() are the last rows inside the rectangle, so the bevel never spills
  // outside it.
  const QColor a = raised ? EdgeLight : EdgeDark;
  const QColor b = raised ? EdgeDark : EdgeLight.darker(140);
  p.fillRect(r.left(), r.top(), r.width(), 1, a);
  p.fillRect(r.left(), r.top(), 1, r.height(), a);
  p.fillRect(r.left(), r.bottom(), r.width(), 1, b);
  p.fillRect(r.right(), r.top(), 1, r.height(), b);
}

// A recessed display panel.
void LcdPanel(QPainter &p, const QRect &r) {
  // After the sunken bevel, a near-black line just inside the top edge deepens the recess.
  p.fillRect(r, Lcd);
  Bevel(p, r, false);
  p.fillRect(r.left() + 1, r.top() + 1, r.width() - 2, 1, QColor(0x05, 0x06, 0x08));
}

void CentredPixelText(QPainter &p, const QRect &r, const QString &text, const QColor &colour, int scale = 1) {
  // The +1 rounds odd gaps up. In a 38x10 box the 7-row text starts (10 - 7 + 1) / 2 = 2 rows
  // down.
  DrawPixelText(p, r.left() + (r.width() - PixelTextWidth(text, scale) + 1) / 2, r.top() + (r.height() - 7 * scale + 1) / 2,
                text, colour, scale);
}

using IconPainter = std::function<void(QPainter &, const QRectF &, const QColor &)>;

// Transport and small icons, drawn into a box.
void IconPlay(QPainter &p, const QRectF &r, const QColor &c) {
  // s is 0.42 of the box's shorter side. The triangle spans from -0.55s to +0.95s, so its weight
  // sits near the centre. In a 40x40 button s = 16.8 and the triangle is 33.6 pixels tall.
  QPainterPath path;
  const double s = std::min(r.width(), r.height()) * 0.42;
  const QPointF m = r.center();
  path.moveTo(m.x() - s * 0.55, m.y() - s);
  path.lineTo(m.x() + s * 0.95, m.y());
  path.lineTo(m.x() - s * 0.55, m.y() + s);
  path.closeSubpath();
  p.fillPath(path, c);
}
// Two bars, each 0.55s wide, sit symmetrically at -0.8s to -0.25s and 0.25s to 0.8s, leaving a
// 0.5s gap.
void IconPause(QPainter &p, const QRectF &r, const QColor &c) {
  const double s = std::min(r.width(), r.height()) * 0.36;
  const QPointF m = r.center();
  p.fillRect(QRectF(m.x() - s * 0.8, m.y() - s, s * 0.55, 2 * s), c);
  p.fillRect(QRectF(m.x() + s * 0.25, m.y() - s, s * 0.55, 2 * s), c);
}
// A square whose side is 0.64 of the shorter side.
void IconStop(QPainter &p, const QRectF &r, const QColor &c) {
  const double s = std::min(r.width(), r.height()) * 0.32;
  p.fillRect(QRectF(r.center().x() - s, r.center().y() - s, 2 * s, 2 * s), c);
}
// x is the left edge of the triangle's box, w its width and h its half height. right decides which
// way the point faces.
void Triangle(QPainter &p, double x, double cy, double w, double h, bool right, const QColor &c) {
  QPainterPath path;
  if (right) {
    path.moveTo(x, cy - h);
    path.lineTo(x + w, cy);
    path.lineTo(x, cy + h);
  } else {
    path.moveTo(x + w, cy - h);
    path.lineTo(x, cy);
    path.lineTo(x + w, cy + h);
  }
  path.closeSubpath();
  p.fillPath(path, c);
}
// A bar from -1.3s to -0.95s, then two left-pointing triangles touching end to end, from -0.95s to
// 0.1s and from 0.1s to 1.15s. IconNext is its mirror image.
void IconPrevious(QPainter &p, const QRectF &r, const QColor &c) {
  const double s = std::min(r.width(), r.height()) * 0.3;
  const QPointF m = r.center();
  p.fillRect(QRectF(m.x() - s * 1.3, m.y() - s, s * 0.35, 2 * s), c);
  Triangle(p, m.x() - s * 0.95, m.y(), s * 1.05, s, false, c);
  Triangle(p, m.x() + 0.1 * s, m.y(), s * 1.05, s, false, c);
}
void IconNext(QPainter &p, const QRectF &r, const QColor &c) {
  const double s = std::min(r.width(), r.height()) * 0.3;
  const QPointF m = r.center();
  Triangle(p, m.x() - s * 1.15, m.y(), s * 1.05, s, true, c);
  Triangle(p, m.x() - s * 0.1, m.y(), s * 1.05, s, true, c);
  p.fillRect(QRectF(m.x() + s * 0.95, m.y() - s, s * 0.35, 2 * s), c);
}
// A triangle point up over a base bar, with a 0.3s gap between them.
void IconEject(QPainter &p, const QRectF &r, const QColor &c) {
  const double s = std::min(r.width(), r.height()) * 0.3;
  const QPointF m = r.center();
  QPainterPath path;
  path.moveTo(m.x() - s, m.y() + s * 0.2);
  path.lineTo(m.x(), m.y() - s);
  path.lineTo(m.x() + s, m.y() + s * 0.2);
  path.closeSubpath();
  p.fillPath(path, c);
  p.fillRect(QRectF(m.x() - s, m.y() + s * 0.5, 2 * s, s * 0.45), c);
}
// Sets the painter's pen and brush. The brush is cleared afterwards but the pen stays NoPen, and
// Button's save and restore keep that from reaching other drawing.
void IconRecord(QPainter &p, const QRectF &r, const QColor &c) {
  const double s = std::min(r.width(), r.height()) * 0.26;
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(r.center(), s, s);
  p.setBrush(Qt::NoBrush);
}
// A loop outlined with a 1.4-pixel pen and an arrow head on its top edge. The pen is cleared so
// the head is filled without an outline.
void IconRepeat(QPainter &p, const QRectF &r, const QColor &c) {
  const double s = std::min(r.width(), r.height()) * 0.3;
  const QPointF m = r.center();
  p.setPen(QPen(c, 1.4));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(m.x() - s, m.y() - s * 0.7, 2 * s, 1.4 * s), s * 0.5, s * 0.5);
  p.setPen(Qt::NoPen);
  Triangle(p, m.x() + s * 0.1, m.y() - s * 0.7, s * 0.6, s * 0.45, true, c);
}
// Two crossing strokes that end at 0.5s, each with a right-pointing head at its end.
void IconShuffle(QPainter &p, const QRectF &r, const QColor &c) {
  const double s = std::min(r.width(), r.height()) * 0.32;
  const QPointF m = r.center();
  p.setPen(QPen(c, 1.4));
  p.drawLine(QPointF(m.x() - s, m.y() - s * 0.6), QPointF(m.x() + s * 0.5, m.y() + s * 0.6));
  p.drawLine(QPointF(m.x() - s, m.y() + s * 0.6), QPointF(m.x() + s * 0.5, m.y() - s * 0.6));
  p.setPen(Qt::NoPen);
  Triangle(p, m.x() + s * 0.4, m.y() + s * 0.6, s * 0.6, s * 0.4, true, c);
  Triangle(p, m.x() + s * 0.4, m.y() - s * 0.6, s * 0.6, s * 0.4, true, c);
}
// The cross stays 2.5 pixels inside the box, so in a 10x10 button it spans 5 pixels.
void IconClose(QPainter &p, const QRectF &r, const QColor &c) {
  p.setPen(QPen(c, 1.3));
  p.drawLine(r.topLeft() + QPointF(2.5, 2.5), r.bottomRight() - QPointF(2.5, 2.5));
  p.drawLine(QPointF(r.right() - 2.5, r.top() + 2.5), QPointF(r.left() + 2.5, r.bottom() - 2.5));
  p.setPen(Qt::NoPen);
}
void IconMinimise(QPainter &p, const QRectF &r, const QColor &c) {
  p.fillRect(QRectF(r.left() + 2.5, r.bottom() - 3.5, r.width() - 5, 1.5), c);
}
// Three one-pixel lines, two pixels apart, starting 2.5 pixels below the top.
void IconMenu(QPainter &p, const QRectF &r, const QColor &c) {
  for (int i = 0; i < 3; ++i) p.fillRect(QRectF(r.left() + 2.5, r.top() + 2.5 + 2 * i, r.width() - 5, 1), c);
}
// Fixed at 6 pixels wide whatever the box, and kept 1.5 pixels from its top and bottom. IconDown
// is the same shape pointing down.
void IconUp(QPainter &p, const QRectF &r, const QColor &c) {
  QPainterPath path;
  path.moveTo(r.center().x() - 3, r.bottom() - 1.5);
  path.lineTo(r.center().x(), r.top() + 1.5);
  path.lineTo(r.center().x() + 3, r.bottom() - 1.5);
  path.closeSubpath();
  p.fillPath(path, c);
}
void IconDown(QPainter &p, const QRectF &r, const QColor &c) {
  QPainterPath path;
  path.moveTo(r.center().x() - 3, r.top() + 1.5);
  path.lineTo(r.center().x(), r.bottom() - 1.5);
  path.lineTo(r.center().x() + 3, r.top() + 1.5);
  path.closeSubpath();
  p.fillPath(path, c);
}
// Captures the text by value, so the painter stays valid after the caller's string is gone.
IconPainter TextIcon(const QString &text) {
  return [text](QPainter &p, const QRectF &r, const QColor &c) { CentredPixelText(p, r.toRect(), text, c); };
}

// A skin button in one of its states.
void Button(QPainter &p, const QRect &r, ButtonState state, const IconPainter &icon, bool round = false) {
  // Round buttons are drawn as stacked ellipses: a dark ring, a gradient face, and an inner ring
  // in Accent when down. Square buttons are a dark frame around a gradient face with a raised
  // bevel unless down. The icon is drawn last, in AccentHi when down, Accent when on and TextLight
  // otherwise. save and restore keep the icon's pen and brush changes inside this call.
  const bool down = state == ButtonState::Pressed || state == ButtonState::OnPressed;
  const bool on = state == ButtonState::On || state == ButtonState::OnPressed;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  if (round) {
    // The half-pixel inset puts the antialiased outline on pixel centres inside r.
    const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(EdgeDark);
    p.drawEllipse(box);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, down ? ButtonDownTop : ButtonTop.lighter(112));
    g.setColorAt(1, down ? ButtonDownBottom : ButtonBottom);
    p.setBrush(g);
    p.drawEllipse(box.adjusted(2, 2, -2, -2));
    p.setPen(QPen(down ? Accent : EdgeLight, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(2.5, 2.5, -2.5, -2.5));
    p.setPen(Qt::NoPen);
  } else {
    p.fillRect(r, EdgeDark);
    const QRect inner = r.adjusted(1, 1, -1, -1);
    VerticalGradient(p, inner, down ? ButtonDownTop : ButtonTop, down ? ButtonDownBottom : ButtonBottom);
    Bevel(p, inner, !down);
    // Only square buttons get the accent line. A round button shows that it is on through its icon
    // colour alone.
    if (on) p.fillRect(inner.left() + 2, inner.bottom() - 1, inner.width() - 4, 1, Accent);
  }
  const QColor colour = down ? AccentHi : (on ? Accent : TextLight);
  QRectF iconBox = QRectF(r);
  // The icon moves 0.6 pixels down and right so a pressed face looks pushed in.
  if (down) iconBox.translate(0.6, 0.6);
  icon(p, iconBox, colour);
  p.restore();
}

ButtonState PushState(Look look) { return look == Look::A ? ButtonState::Pressed : ButtonState::Normal; }
ButtonState ToggleState(Look look) {
  switch (look) {
    case Look::N: return ButtonState::Normal;
    case Look::A: return ButtonState::On;
    case Look::P1: return ButtonState::Pressed;
    case Look::P2: return ButtonState::OnPressed;
  }
  // Reached only for a value outside the four enumerators.
  return ButtonState::Normal;
}

// A labelled toggle with a light inside (window toggles, EQ on/auto).
void LightToggle(QPainter &p, const QRect &r, Look look) {
  const ButtonState state = ToggleState(look);
  // The icon ignores the colour Button passes it and draws a 6x4 light. The light is dim red when
  // off, and when on it is Accent with an AccentHi core.
  Button(p, r, state, [state](QPainter &pp, const QRectF &box, const QColor &) {
    const bool on = state == ButtonState::On || state == ButtonState::OnPressed;
    const QRectF led(box.center().x() - 3, box.center().y() - 2, 6, 4);
    pp.fillRect(led, on ? Accent : QColor(0x2a, 0x14, 0x18));
    if (on) pp.fillRect(led.adjusted(1, 1, -1, -2), AccentHi);
  });
}

void TitleBar(QPainter &p, const QRect &r, bool active, const QString &caption) {
  VerticalGradient(p, r, active ? QColor(0x1d, 0x1f, 0x25) : TitleDark, TitleDark);
  p.fillRect(r.left(), r.bottom(), r.width(), 1, active ? Accent : EdgeDark);
  const int w = PixelTextWidth(caption);
  // The caption is centred. The grip lines run from 20 pixels inside the left end to 10 pixels
  // before the caption, and from 10 pixels after it to 20 pixels before the right end. Only the
  // active look lights the accent underline and brightens the text.
  const int x = r.left() + (r.width() - w) / 2;
  // Grip lines either side of the caption.
  for (int i = 0; i < 2; ++i) {
    const QColor grip = active ? EdgeLight : QColor(0x22, 0x24, 0x29);
    p.fillRect(r.left() + 20, r.top() + 5 + 3 * i, x - r.left() - 30, 1, grip);
    p.fillRect(x + w + 10, r.top() + 5 + 3 * i, r.right() - 20 - (x + w + 10), 1, grip);
  }
  DrawPixelText(p, x, r.top() + (r.height() - 7) / 2, caption, active ? TextLight : TextDim);
}

void Body(QPainter &p, const QRect &r) {
  // Lightens the top and left edges and darkens the bottom and right so the panel looks raised.
  VerticalGradient(p, r, BodyTop, BodyBottom);
  Bevel(p, r, true);
}

void Groove(QPainter &p, const QRect &r) {
  // A near-black recess with a sunken bevel, drawn one pixel larger than the slider track it
  // holds.
  p.fillRect(r, QColor(0x0c, 0x0d, 0x10));
  Bevel(p, r, false);
}

// ---- Deck ----

void DrawDeck(QImage &image, Look look) {
  // Every control is drawn at its G rectangle in picture coordinates. Push buttons change only in
  // the Active look, and toggles change in all four.
  QPainter p(&image);
  Body(p, QRect(0, 0, 480, 200));
  TitleBar(p, G[2].rect(), look == Look::A, QStringLiteral("VELMORA AUDIO PLAYER"));
  Button(p, G[3].rect(), PushState(look), IconMenu);
  Button(p, G[4].rect(), PushState(look), IconMinimise);
  Button(p, G[5].rect(), PushState(look), IconClose);

  // Brand mark: a stroked V in the accent colour beside the name.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Antialiasing is turned on only for the mark and the note sign, so the pixel text and bevels
  // stay crisp.
  p.drawPolyline(QPolygonF({QPointF(10, 23), QPointF(18, 38), QPointF(26, 23)}));
  p.setPen(Qt::NoPen);
  p.setRenderHint(QPainter::Antialiasing, false);
  DrawPixelText(p, 32, 24, QStringLiteral("VELMORA"), TextLight);
  p.fillRect(32, 34, 41, 1, AccentDim);
  DrawPixelText(p, 38, 37, QStringLiteral("AUDIO"), TextDim);

  // Window toggles with their names.
  const char *names[4] = {"EQ", "PL", "VIS", "LIB"};
  for (int i = 0; i < 4; ++i) {
    LightToggle(p, G[15 + i].rect(), look);
    // The label starts 6 rows down, (19 - 7) / 2, which centres the 7-row text against its
    // 19-pixel toggle.
    DrawPixelText(p, 53, G[15 + i].top + 6, QString::fromLatin1(names[i]), TextDim);
  }

  // The display.
  LcdPanel(p, QRect(84, 19, 309, 74));
  // The bevel sits one pixel outside id 172's box, so it frames the artwork area without covering
  // it.
  p.fillRect(G[172].rect(), LcdGhost);
  Bevel(p, G[172].rect().adjusted(-1, -1, 1, 1), false);
  // A note sign where no artwork is shown.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(QColor(0x2a, 0x2e, 0x36));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(103, 48), 4, 3);
  p.fillRect(QRectF(106, 29, 1.6, 19), QColor(0x2a, 0x2e, 0x36));
  p.fillRect(QRectF(106, 29, 7, 2.2), QColor(0x2a, 0x2e, 0x36));
  p.setRenderHint(QPainter::Antialiasing, false);
  // PlayerState draws the lit version of this light in a box of the same 4x10 size.
  p.fillRect(G[26].rect(), QColor(0x22, 0x12, 0x16));  // transmission light, off
  DrawPixelText(p, 312, 77, QStringLiteral("KBPS"), TextDim);
  DrawPixelText(p, 377, 77, QStringLiteral("HZ"), TextDim);
  // Only the Active look lights MONO and STEREO, and it lights both.
  const QColor mono = look == Look::A ? Accent : QColor(0x2c, 0x30, 0x38);
  CentredPixelText(p, G[19].rect(), QStringLiteral("MONO"), mono);
  CentredPixelText(p, G[20].rect(), QStringLiteral("STEREO"), mono);
  // A grid line along the last row of id 41's box, which covers rows 25 to 39.
  p.fillRect(132, 39, 190, 1, LcdGrid);

  // Position slider groove and labels.
  Groove(p, QRect(83, 97, 308, 22));
  Groove(p, QRect(421, 21, 23, 132));
  DrawPixelText(p, 424, 157, QStringLiteral("VOL"), TextDim);

  // Transport deck.
  p.fillRect(QRect(104, 124, 270, 58), QColor(0x14, 0x15, 0x19));
  Bevel(p, QRect(104, 124, 270, 58), false);
  Button(p, G[6].rect(), PushState(look), IconPrevious);
  Button(p, G[8].rect(), PushState(look), IconPause);
  Button(p, G[9].rect(), PushState(look), IconStop);
  Button(p, G[10].rect(), PushState(look), IconNext);
  // A 72x72 square of BodyBottom leaves a 3-pixel margin around the 66x66 round play button at
  // 206,120.
  p.fillRect(QRect(203, 117, 72, 72), BodyBottom);
  Button(p, G[7].rect(), PushState(look), IconPlay, true);
  Button(p, G[11].rect(), PushState(look), IconEject);
  Button(p, G[12].rect(), PushState(look), IconRecord);
  // Repeat and shuffle are toggles, so each of the four looks shows a different on and pressed
  // combination. The other deck buttons differ only in Active.
  Button(p, G[13].rect(), ToggleState(look), IconRepeat);
  Button(p, G[14].rect(), ToggleState(look), IconShuffle);
}

// ---- Equalizer ----

void DrawEqualizerCanvas(QPainter &p, Look look) {
  const QRect c = G[81].rect();
  // The panel is drawn 2 pixels outside the canvas, and the canvas is then refilled. Only that
  // 2-pixel margin keeps the bevel.
  LcdPanel(p, c.adjusted(-2, -2, 2, 2));
  p.fillRect(c, Lcd);
  switch (look) {
    case Look::N:  // curve backdrop: grid with the zero line
      // Columns every 33 pixels and rows every 11, plus a brighter centre line for zero gain.
      for (int x = c.left() + 33; x < c.right(); x += 33) p.fillRect(x, c.top() + 2, 1, c.height() - 4, LcdGrid);
      for (int y = c.top() + 11; y < c.bottom(); y += 11) p.fillRect(c.left() + 2, y, c.width() - 4, 1, LcdGrid);
      p.fillRect(c.left() + 2, c.center().y(), c.width() - 4, 1, LcdGhost);
      break;
    case Look::P1:  // spectrum backdrop: faint column guides
      // Columns 30 pixels apart, each filled 28 pixels wide, match id 85's 30-pixel spectrum bars.
      for (int x = c.left(); x < c.right(); x += 30) p.fillRect(x + 1, c.top(), 28, c.height(), QColor(0x0d, 0x0f, 0x13));
      break;
    case Look::P2:  // stereo backdrop: two channel areas
      for (int side = 0; side < 2; ++side) {
        // The L and R areas start at id 83's and id 84's left edges (0 and 203) and are 100x68
        // each. STEREO is centred in the 103 pixels between them.
        const QRect area(c.left() + (side ? G[84].left : G[83].left), c.top(), 100, 68);
        p.fillRect(area, QColor(0x0d, 0x0f, 0x13));
        DrawPixelText(p, area.left() + 3, area.top() + 3, side ? QStringLiteral("R") : QStringLiteral("L"), LcdGhost);
      }
      CentredPixelText(p, QRect(c.left() + 100, c.top(), 103, 68), QStringLiteral("STEREO"), LcdGhost);
      break;
    case Look::A:  // the canvas's own picture
      CentredPixelText(p, c, QStringLiteral("VELMORA"), AccentDim, 3);
      break;
  }
}

void DrawEqualizer(QImage &image, Look look) {
  QPainter p(&image);
  Body(p, QRect(0, 0, 480, 200));
  TitleBar(p, G[47].rect(), look == Look::A, QStringLiteral("EQUALIZER"));
  Button(p, G[48].rect(), PushState(look), IconMenu);
  Button(p, G[49].rect(), PushState(look), IconClose);
  DrawEqualizerCanvas(p, look);
  // AUTO is a toggle and follows all four looks. PRESETS is a push button and changes only in
  // Active.
  Button(p, G[51].rect(), ToggleState(look), TextIcon(QStringLiteral("AUTO")));
  Button(p, G[52].rect(), PushState(look), TextIcon(QStringLiteral("PRESETS")));
  LightToggle(p, G[50].rect(), look);
  // Id 50 ends at row 53 (38 + 16 - 1), so the ON label at row 57 sits just below it.
  DrawPixelText(p, 425, 57, QStringLiteral("ON"), TextDim);

  // Slider bay with a zero line across the bands.
  p.fillRect(QRect(100, 92, 272, 94), QColor(0x14, 0x15, 0x19));
  Bevel(p, QRect(100, 92, 272, 94), false);
  // The zero line lies at row 139, the middle of the band tracks (top 95 + 88 / 2).
  p.fillRect(103, 95 + 44, 266, 1, AccentDim);
  DrawPixelText(p, 92, 95, QStringLiteral("+"), TextDim);
  // The 0 starts at row 136, so its 7 rows centre on the zero line at 139.
  DrawPixelText(p, 92, 136, QStringLiteral("0"), TextDim);
  DrawPixelText(p, 92, 176, QStringLiteral("-"), TextDim);
  const char *bands[10] = {"31", "62", "125", "250", "500", "1K", "2K", "4K", "8K", "16K"};
  for (int band = 0; band < 10; ++band)
    CentredPixelText(p, QRect(G[60 + 2 * band].left - 3, 187, 27, 9), QString::fromLatin1(bands[band]), TextDim);
  const struct {
    int track;
    const char *name;
  } others[] = {{54, "TMP"}, {56, "RATE"}, {33, "KEY"}, {58, "PRE"}};
  for (const auto &o : others) {
    Groove(p, G[o.track].rect().adjusted(-1, -1, 1, 1));
    CentredPixelText(p, QRect(G[o.track].left - 3, 187, 27, 9), QString::fromLatin1(o.name), TextDim);
  }
  // Level meters in a display well.
  LcdPanel(p, QRect(408, 107, 35, 71));
  for (int id : {79, 80}) {
    const QRect m = G[id].rect();
    // Sixteen 3-row segments, 4 rows apart, counted up from the bottom. For id 79 the lowest
    // covers rows 171 to 173, the same rows LevelMeters lights, so the background looks like an
    // unlit meter.
    for (int s = 0; s < 16; ++s) p.fillRect(m.left() + 1, m.bottom() - 3 - 4 * s, m.width() - 2, 3, LcdGhost);
  }
  DrawPixelText(p, 415, 98, QStringLiteral("L"), TextDim);
  DrawPixelText(p, 431, 98, QStringLiteral("R"), TextDim);
  DrawPixelText(p, 374, 188, QStringLiteral("BAL"), TextDim);
  // Shrinking the bottom by one keeps the groove's last row at 198, above the picture's last row
  // 199, which balance track 31 reaches.
  Groove(p, G[31].rect().adjusted(-1, -1, 1, -1));
}

// ---- Full-screen bar ----

void DrawFullScreen(QImage &image, Look look) {
  QPainter p(&image);
  Body(p, QRect(0, 0, 484, 109));
  // The groove lies behind the full-screen position bar, id 171, and the transport well below
  // holds buttons 165 to 169 in their G places.
  Groove(p, QRect(1, 0, 484, 22));
  p.fillRect(QRect(100, 30, 284, 72), QColor(0x14, 0x15, 0x19));
  Bevel(p, QRect(100, 30, 284, 72), false);
  Button(p, G[165].rect(), PushState(look), IconPrevious);
  Button(p, G[167].rect(), PushState(look), IconPause);
  Button(p, G[168].rect(), PushState(look), IconStop);
  Button(p, G[169].rect(), PushState(look), IconNext);
  Button(p, G[166].rect(), PushState(look), IconPlay, true);
  // The name turns Accent only in the Active look.
  DrawPixelText(p, 14, 60, QStringLiteral("VELMORA"), look == Look::A ? Accent : TextDim);
}

// ---- Slider strips ----

// A strip of a slider: frames side by side (vertical) or stacked (horizontal),
// then the pressed and released thumb pictures after one blank pixel.
enum class Fill { FromStart, FromCentre };

void DrawTrackFrame(QPainter &p, const QRect &r, bool vertical, double level, Fill fill) {
  p.fillRect(r, BodyBottom);
  // The groove is 5 pixels wide, centred across the track, and ends 3 pixels short of each end.
  // The lit part is computed inside its 1-pixel border.
  const QRect groove = vertical ? QRect(r.center().x() - 2, r.top() + 3, 5, r.height() - 6)
                                : QRect(r.left() + 3, r.center().y() - 2, r.width() - 6, 5);
  Groove(p, groove);
  const QRect inner = groove.adjusted(1, 1, -1, -1);
  QRect lit;
  if (vertical) {
    const int h = int(std::lround(level * inner.height()));
    const int mid = inner.top() + inner.height() / 2;
    if (fill == Fill::FromStart) lit = QRect(inner.left(), inner.bottom() - h + 1, inner.width(), h);
    else {
      const int y = inner.bottom() - h + 1;
      lit = y < mid ? QRect(inner.left(), y, inner.width(), mid - y) : QRect(inner.left(), mid, inner.width(), y - mid);
    }
  } else {
    const int w = int(std::lround(level * inner.width()));
    const int mid = inner.left() + inner.width() / 2;
    if (fill == Fill::FromStart) lit = QRect(inner.left(), inner.top(), w, inner.height());
    else {
      const int x = inner.left() + w;
      lit = x > mid ? QRect(mid, inner.top(), x - mid, inner.height()) : QRect(x, inner.top(), mid - x, inner.height());
    }
  }
  // An empty lit rectangle is skipped, so the middle frame of a FromCentre strip shows only the
  // groove. The highlight is the second column of a vertical fill or the top row of a horizontal
  // one.
  if (lit.width() > 0 && lit.height() > 0) {
    p.fillRect(lit, Accent);
    p.fillRect(vertical ? QRect(lit.left() + 1, lit.top(), 1, lit.height()) : QRect(lit.left(), lit.top(), lit.width(), 1),
               AccentHi);
  }
}

void DrawThumb(QPainter &p, const QRect &r, bool pressed, bool vertical) {
  p.fillRect(r, BodyBottom);
  // The last row and column stay BodyBottom, and the dark outline shows only on the top and left,
  // because the gradient is inset only there.
  const QRect body = r.adjusted(0, 0, -1, -1);
  p.fillRect(body, EdgeDark);
  VerticalGradient(p, body.adjusted(1, 1, 0, 0), pressed ? ButtonDownTop.lighter(130) : ButtonTop.lighter(120),
                   pressed ? ButtonDownBottom : ButtonBottom);
  Bevel(p, body.adjusted(1, 1, 0, 0), !pressed);
  const QColor mark = pressed ? AccentHi : Accent;
  if (vertical) p.fillRect(body.left() + 3, body.center().y(), body.width() - 5, 2, mark);
  else p.fillRect(body.center().x(), body.top() + 3, 2, body.height() - 5, mark);
}

// The thumb is always G[trackId - 1]. Vertical tracks lay frames side by side and horizontal ones
// stack them, followed by the pressed and released thumbs. For id 29, 20 frames of 21 fill x 0 to
// 419, the pressed thumb starts at 421 and the released one at 440, ending at 457 in the 460-wide
// strip.
QImage SliderStrip(int width, int height, int trackId, Fill fill) {
  const Geo &t = G[trackId];
  const Geo &h = G[trackId - 1];
  QImage image = NewImage(width, height, BodyBottom);
  QPainter p(&image);
  for (int f = 0; f < t.frames; ++f) {
    // One-frame tracks get level 0, which avoids dividing by frames - 1 = 0.
    const double level = t.frames > 1 ? double(f) / (t.frames - 1) : 0.0;
    const QRect r = t.vertical ? QRect(f * t.width, 0, t.width, t.height) : QRect(0, f * t.height, t.width, t.height);
    DrawTrackFrame(p, r, t.vertical, level, fill);
  }
  // The pressed thumb takes slot 0, nearest the frames, and the released thumb takes slot 1.
  for (int pressed = 1; pressed >= 0; --pressed) {
    const int slot = pressed ? 0 : 1;
    const QRect r = t.vertical ? QRect(t.width * t.frames + 1 + slot * (h.width + 1), 0, h.width, h.height)
                               : QRect(0, t.height * t.frames + 1 + slot * (h.height + 1), h.width, h.height);
    DrawThumb(p, r, pressed, t.vertical);
  }
  return image;
}

// ---- Glyph fonts ----

void DrawSevenSegment(QPainter &p, int x, int y, int code) {
  // Segments a-g in a 6 x 11 box at (x + 1, y + 1).
  static const unsigned char digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  // The seven rectangles are, in order, the top, upper right, lower right, bottom, lower left,
  // upper left and middle bars. Bit s of lit chooses seg[s].
  const QRect seg[7] = {QRect(x + 2, y + 1, 4, 1), QRect(x + 6, y + 2, 1, 4),  QRect(x + 6, y + 7, 1, 4),
                        QRect(x + 2, y + 11, 4, 1), QRect(x + 1, y + 7, 1, 4), QRect(x + 1, y + 2, 1, 4),
                        QRect(x + 2, y + 6, 4, 1)};
  unsigned char lit = 0;
  if (code >= '0' && code <= '9') lit = digits[code - '0'];
  else if (code == '-') lit = 0x40;
  // Unlit segments are drawn in LcdGhost, so every cell shows the full dark figure and symbols sit
  // on top of it.
  for (int s = 0; s < 7; ++s) p.fillRect(seg[s], (lit >> s) & 1 ? GlyphColour : LcdGhost);
  if (code == '+') {
    p.fillRect(x + 2, y + 6, 4, 1, GlyphColour);
    p.fillRect(x + 4 - 0, y + 4, 1, 5, GlyphColour);
  } else if (code == ':') {
    p.fillRect(QRect(x + 3, y + 3, 2, 2), GlyphColour);
    p.fillRect(QRect(x + 3, y + 8, 2, 2), GlyphColour);
  } else if (code == '/') {
    // Nine single pixels step left from x + 6 to x + 1 as they go down, i * 5 / 8 columns at a
    // time.
    for (int i = 0; i < 9; ++i) p.fillRect(x + 6 - (i * 5) / 8, y + 2 + i, 1, 1, GlyphColour);
  } else if (code == '*') {
    DrawPixelText(p, x + 1, y + 3, QStringLiteral("*"), GlyphColour);
  }
}

QImage NumbersFont() {
  // 16 cells of 8x13 side by side in the order of the string below, cell i starting at x 8i. A
  // space is passed as 0 and lights no segment.
  QImage image = NewImage(128, 13, Lcd);
  QPainter p(&image);
  const char order[17] = "0123456789 -+:/*";
  for (int i = 0; i < 16; ++i) {
    if (order[i] == ' ' || order[i] == ':' || order[i] == '/' || order[i] == '*' || order[i] == '+') {
      // Unlit clock face behind the symbols, so blanks look like dark digits.
      p.fillRect(QRect(i * 8, 0, 8, 13), Lcd);
    }
    DrawSevenSegment(p, i * 8, 0, order[i] == ' ' ? 0 : order[i]);
  }
  return image;
}

QImage SmallFont() {
  // 33 columns by 5 rows of 8x13 cells: row 0 holds codes 32 to 64, row 1 the capitals, row 2
  // codes 91 to 96, row 3 the lower case and row 4 codes 123 to 126. A glyph sits 1 pixel in and 3
  // down, so 'a' (97) lands at column 0, row 3, x 1, y 42.
  QImage image = NewImage(264, 65, Lcd);
  QPainter p(&image);
  auto glyph = [&p](int code, int col, int row) {
    DrawPixelText(p, col * 8 + 1, row * 13 + 3, QString(QChar(code)), GlyphColour);
  };
  for (int code = 32; code <= 64; ++code) glyph(code, code - 32, 0);
  for (int code = 65; code <= 90; ++code) glyph(code, code - 65, 1);
  for (int code = 91; code <= 96; ++code) glyph(code, code - 91, 2);
  for (int code = 97; code <= 122; ++code) glyph(code, code - 97, 3);
  for (int code = 123; code <= 126; ++code) glyph(code, code - 123, 4);
  // The picture for characters without a glyph: a small hollow box.
  p.setPen(TextDim);
  // The box takes column 4 of row 4, right after '~'. A one-pixel pen draws it 6x7 pixels at x 33,
  // y 55.
  p.drawRect(4 * 8 + 1, 4 * 13 + 3, 5, 6);
  return image;
}

QImage PlayerState() {
  // Four 10x10 icons at x 0, 10, 20 and 30 (play in Accent, pause, stop, and a ghost stop), then
  // the lit 4x10 light at x 40.
  QImage image = NewImage(48, 10, Lcd);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  IconPlay(p, QRectF(0, 0, 10, 10), Accent);
  IconPause(p, QRectF(10, 0, 10, 10), TextLight);
  IconStop(p, QRectF(20, 0, 10, 10), TextDim);
  IconStop(p, QRectF(30, 0, 10, 10), LcdGhost);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(40, 0, 4, 10), Accent);  // transmission light, on
  p.fillRect(QRect(41, 1, 1, 8), AccentHi);
  return image;
}

QImage LevelMeters() {
  const Geo &m = G[79];
  QImage image = NewImage(m.width * m.frames, m.height, Lcd);
  QPainter p(&image);
  for (int f = 0; f < m.frames; ++f) {
    // 32 frames light round(f * 16 / 31) segments, so frame 15 lights 8 and frame 31 lights all
    // 16. The lowest nine lit segments use a darkened Accent, the next four Accent and the top
    // three AccentHi.
    const int lit = int(std::lround(f * 16.0 / (m.frames - 1)));
    for (int s = 0; s < 16; ++s) {
      QColor c = LcdGhost;
      if (s < lit) c = s >= 13 ? AccentHi : (s >= 9 ? Accent : Accent.darker(150));
      p.fillRect(f * m.width + 1, m.height - 4 - 4 * s, m.width - 2, 3, c);
    }
  }
  return image;
}

QColor Mix(const QColor &a, const QColor &b, double t) {
  // Blends each channel linearly in floating point: t = 0 gives a, and t = 1 gives b.
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

QImage FFTVisuals() {
  // 20 bars of 30 pixels fill x 0 to 599, with the ramps in columns 601 and 603 of the 606-wide
  // strip. Frame f lights round(f * 17 / 19) of 17 segments; frame 10 lights 9. The lowest segment
  // covers rows 64 to 66, and the highest rows 0 to 2.
  QImage image = NewImage(606, 70, Lcd);
  QPainter p(&image);
  const Geo &b = G[85];
  for (int f = 0; f < b.frames; ++f) {
    const int lit = int(std::lround(f * 17.0 / (b.frames - 1)));
    for (int s = 0; s < 17; ++s) {
      const QColor c = s < lit ? Mix(Accent.darker(160), AccentHi, s / 16.0) : QColor(0x0f, 0x11, 0x15);
      p.fillRect(f * b.width + 3, b.height - 4 - 4 * s, b.width - 6, 3, c);
    }
  }
  // The pre-amp line, in the row below the bar strip.
  for (int x = 0; x < G[82].width; ++x) p.fillRect(x, b.height + 1, 1, 1, (x / 3) % 2 ? Lcd : AccentDim.lighter(150));
  // Colour ramps: column 601 for the spectrum, 603 for the wave dots; row 67 is the bottom.
  for (int y = 0; y < b.height; ++y) {
    // t falls from 1 at row 0 to 0 at row 67, so the top of each ramp is the brightest.
    const double t = 1.0 - double(y) / (b.height - 1);
    p.fillRect(601, y, 1, 1, Mix(Accent.darker(170), AccentHi, t));
    p.fillRect(603, y, 1, 1, Mix(TextDim, TextLight, t));
  }
  return image;
}

// ---- Sprite sheets of the resizable windows ----

struct SheetIds {
  // The nine tile ids come in the frame lambda's order, followed by the close, menu, up and down
  // buttons and the scroll track. An up of 0 leaves out the scroll buttons, and a track of 0
  // leaves out the gutter and thumbs; the track's thumb is track - 1.
  int tl, tr, th, tm, vl, vr, bl, br, be, close, menu, up, down, track;
  int menuFirst;   // first menu button id, or 0
  int panelFirst;  // first panel button id, or 0
  const char *caption;
};

// Bands are stacked top to bottom: inactive and active title bands, the side band at 2 * hT + 2,
// the bottom band, then the menu and panel buttons. Each piece has a 1-pixel gap after it. For the
// playlist, with hT 30, the side band starts at 62, the bottom band at 103, the menu row at 154
// and the panel rows at 195, 236 and 277, ending at 316 inside 322.
QImage SpriteSheet(int width, int height, const SheetIds &s) {
  QImage image = NewImage(width, height, BodyBottom);
  QPainter p(&image);
  const int wTL = G[s.tl].width, wTM = G[s.tm].width, wTH = G[s.th].width, wTR = G[s.tr].width;
  const int hT = G[s.tl].height;
  // Title bands: inactive at y 0, active at y hT + 1.
  for (int active = 0; active < 2; ++active) {
    const int y = active ? hT + 1 : 0;
    const QColor top = active ? QColor(0x22, 0x25, 0x2c) : QColor(0x19, 0x1b, 0x20);
    const QColor line = active ? Accent : EdgeDark;
    auto band = [&](int x, int w) {
      VerticalGradient(p, QRect(x, y, w, hT), top, BodyBottom);
      p.fillRect(x, y, w, 1, EdgeLight);
      p.fillRect(x, y + hT - 1, w, 1, line);
    };
    band(0, wTL);                           // TL
    p.fillRect(0, y, 1, hT, EdgeLight);     // left edge
    band(wTL + 1, wTM);                     // TM with the caption
    CentredPixelText(p, QRect(wTL + 1, y, wTM, hT - 2), QString::fromLatin1(s.caption), active ? TextLight : TextDim);
    // TH gets no caption or grip, so copies of it placed side by side show no seams.
    band(wTL + 1 + wTM + 1, wTH);           // TH, a plain filler that tiles seamlessly
    const int xTR = wTL + 1 + wTM + 1 + wTH + 1;
    band(xTR, wTR);                         // TR
    p.fillRect(xTR + wTR - 1, y, 1, hT, EdgeDark);
    // Grip marks on TM's ends, so the title reads as one bar.
    for (int i = 0; i < 3; ++i) {
      // Three grip marks of 18 pixels stand 6 pixels inside each end of TM.
      p.fillRect(wTL + 1 + 6, y + 10 + 3 * i, 18, 1, active ? EdgeLight : QColor(0x24, 0x27, 0x2d));
      p.fillRect(wTL + 1 + wTM - 24, y + 10 + 3 * i, 18, 1, active ? EdgeLight : QColor(0x24, 0x27, 0x2d));
    }
  }
  // Small buttons in the title band's free space: released at y 0, pressed below.
  int x = wTL + 1 + wTM + 1 + wTH + 1 + wTR + 1;
  // Each button takes one column: released at y 0, pressed one row below its height, then x moves
  // past it and a 1-pixel gap.
  auto smallButton = [&](int id, const IconPainter &icon) {
    const Geo &g = G[id];
    Button(p, QRect(x, 0, g.width, g.height), ButtonState::Normal, icon);
    Button(p, QRect(x, g.height + 1, g.width, g.height), ButtonState::Pressed, icon);
    x += g.width + 1;
  };
  smallButton(s.close, IconClose);
  smallButton(s.menu, IconMenu);
  if (s.up) {
    smallButton(s.up, IconUp);
    smallButton(s.down, IconDown);
  }
  // Side band.
  const int ySide = 2 * hT + 2;
  const Geo &vl = G[s.vl];
  const Geo &vr = G[s.vr];
  VerticalGradient(p, QRect(0, ySide, vl.width, vl.height), BodyTop, BodyTop);
  p.fillRect(0, ySide, 1, vl.height, EdgeLight);
  p.fillRect(vl.width - 1, ySide, 1, vl.height, EdgeDark);
  // VR follows VL after a 1-pixel gap, in the same way the title tiles are packed.
  const int xVR = vl.width + 1;
  p.fillRect(xVR, ySide, vr.width, vr.height, BodyTop);
  p.fillRect(xVR, ySide, 1, vr.height, EdgeLight.darker(130));
  p.fillRect(xVR + vr.width - 1, ySide, 1, vr.height, EdgeDark);
  if (s.track) {
    // Scroll gutter under the thumb, then the thumb's pressed and released pictures.
    const Geo &thumb = G[s.track - 1];
    p.fillRect(xVR + thumb.left + 4, ySide, thumb.width - 8, vr.height, QColor(0x0c, 0x0d, 0x10));
    p.fillRect(xVR + thumb.left + 4, ySide, 1, vr.height, EdgeDark);
    p.fillRect(xVR + thumb.left + thumb.width - 5, ySide, 1, vr.height, EdgeLight.darker(160));
    // The thumbs come after VR's track frames. For the playlist (VL and VR 40 wide, one track
    // frame, thumb 18x26) the pressed thumb starts at x 82 and the released one at x 101.
    const int xThumb = xVR + vr.width * G[s.track].frames + 1;
    DrawThumb(p, QRect(xThumb, ySide, thumb.width, thumb.height), true, true);
    DrawThumb(p, QRect(xThumb + thumb.width + 1, ySide, thumb.width, thumb.height), false, true);
  }
  // Bottom band.
  const int yBottom = ySide + vl.height + 1;
  const Geo &bl = G[s.bl], &be = G[s.be], &br = G[s.br];
  auto bottomPiece = [&](int px, int w, int h) {
    VerticalGradient(p, QRect(px, yBottom, w, h), BodyTop, BodyBottom);
    p.fillRect(px, yBottom + h - 1, w, 1, EdgeDark);
  };
  bottomPiece(0, bl.width, bl.height);
  p.fillRect(0, yBottom, 1, bl.height, EdgeLight);
  bottomPiece(bl.width + 1, be.width, be.height);
  // xBR is found the same way as xVR, from the widths of BL and BE plus their gaps.
  const int xBR = bl.width + 1 + be.width + 1;
  bottomPiece(xBR, br.width, br.height);
  p.fillRect(xBR + br.width - 1, yBottom, 1, br.height, EdgeDark);
  // Display wells of the text windows and the resize grip on BR.
  for (int id = 0; id < SkinControlCount; ++id)
    if (G[id].parent == s.br && (id == 128 || id == 129 || id == 142 || id == 162))
      LcdPanel(p, QRect(xBR + G[id].left - 2, yBottom + G[id].top - 2, G[id].width + 4, G[id].height + 4));
  // A triangle of ten 2x2 dots in the bottom-right corner of BR. Row i holds i + 1 dots, 3 pixels
  // apart, so the lowest row is the longest.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j)
      p.fillRect(xBR + br.width - 5 - 3 * j, yBottom + br.height - 14 + 3 * i, 2, 2, EdgeLight);
  // BL starts at x 0, so a menu button's own left and top, which are relative to BL, place its
  // dark outline directly.
  if (s.menuFirst) {
    for (int k = 0; k < 5; ++k) {
      const Geo &m = G[s.menuFirst + k];
      p.fillRect(m.left - 1, yBottom + m.top - 1, m.width + 2, m.height + 2, EdgeDark);
    }
  }
  // Menu band and panel columns.
  if (s.menuFirst) {
    const char *menuNames[5] = {"ADD", "REM", "SEL", "MISC", "LIST"};
    // The library's buttons: search, sort, song information, (no command), list menu.
    const char *libraryNames[5] = {"FIND", "SORT", "INFO", "", "LIST"};
    // The menu row starts one pixel below BL. Each menu button takes a released and a pressed copy
    // side by side, and the same column holds its panel buttons.
    const int yMenu = yBottom + bl.height + 1;
    int mx = 0;
    for (int k = 0; k < 5; ++k) {
      const Geo &m = G[s.menuFirst + k];
      const QString name = QString::fromLatin1(s.panelFirst ? menuNames[k] : libraryNames[k]);
      // Only the library's fourth name is empty. Its slot still takes two widths, so the later
      // buttons keep their places.
      if (name.isEmpty()) {
        // A place without a command: an empty recessed slot, pressed or not,
        // not a button that lost its caption.
        for (const int x : {mx, mx + m.width + 1}) LcdPanel(p, QRect(x, yMenu, m.width, m.height));
        mx += 2 * (m.width + 1);
        continue;
      }
      Button(p, QRect(mx, yMenu, m.width, m.height), ButtonState::Normal, TextIcon(name));
      Button(p, QRect(mx + m.width + 1, yMenu, m.width, m.height), ButtonState::Pressed, TextIcon(name));
      if (s.panelFirst) {
        static const char *panelNames[15] = {"FILE", "DIR", "URL", "SEL", "CROP", "ALL", "ALL", "NONE",
                                             "INV",  "MISC", "INFO", "SORT", "LOAD", "SAVE", "NEW"};
        int y = yMenu + m.height + 1;
        // Holder 108 + k has panel button b at y 80 - 40b, so drawing b = 2 first puts the rows in
        // the holder's top-to-bottom order. For k = 1 the rows read SEL, CROP, ALL.
        for (int b = 2; b >= 0; --b) {  // third, second, first
          const Geo &g = G[s.panelFirst + 3 * k + b];
          const QString label = QString::fromLatin1(panelNames[3 * k + b]);
          Button(p, QRect(mx, y, g.width, g.height), ButtonState::Normal, TextIcon(label));
          Button(p, QRect(mx + g.width + 1, y, g.width, g.height), ButtonState::Pressed, TextIcon(label));
          y += g.height + 1;
        }
      }
      mx += 2 * (m.width + 1);
    }
  }
  return image;
}

QImage ListBoxImage() {
  // A 15-row gradient and a 1-pixel separator row, 16 rows in all. The base colour matches
  // NormalBG in PlaylistTextFile.
  QImage image = NewImage(100, 16, QColor(0x04, 0x04, 0x04));
  QPainter p(&image);
  VerticalGradient(p, QRect(0, 0, 100, 15), QColor(0x0c, 0x0d, 0x10), QColor(0x06, 0x06, 0x08));
  p.fillRect(0, 15, 100, 1, QColor(0x16, 0x18, 0x1c));
  return image;
}

// ---- Text files ----

QString PositionFile() {
  QString out;
  QTextStream s(&out);
  s << "; Velmora Audio Player built-in skin: Parent,Visible,Vertical,FrameCount,Left,Top,Width,Height\n";
  s << "[VelmoraAudioPlayerSkin]\n";
  // A blank line goes before each group's first id except id 1, so the file reads window by
  // window.
  const int groupStarts[] = {1, 46, 87, 130, 143, 163, 172};
  for (int id = 1; id <= Form_NullControl; ++id) {
    for (int start : groupStarts)
      if (id == start && id != 1) s << "\n";
    QString name = SkinControlName(id);
    // Keys are read without regard to case; this one is written as the
    // media-type window has always been spelled in skins.
    if (id == DeckForm_mp3modCDVideoUrlTextWindow) name = QStringLiteral("DeckForm_MP3MODCDVideoUrlTextWindow");
    const Geo &g = G[id];
    // Each line is name=parent,visible,vertical,frames,left,top,width,height. Id 2 gives
    // 1,True,False,2,0,0,480,15 after its name.
    s << name << "=" << g.parent << "," << (g.visible ? "True" : "False") << "," << (g.vertical ? "True" : "False")
      << "," << g.frames << "," << g.left << "," << g.top << "," << g.width << "," << g.height << "\n";
  }
  // A fixed list of parameter lines written in this order, one per line.
  s << "\n[velmapskinparameters]\n";
  const char *parameters[] = {
      "SongCurrectPlayingTimeWindowDrawingMode=0", "SongTotalTimeWindowDrawingMode=0", "KbpsTextWindowDrawingMode=0",
      "KHzTextWindowDrawingMode=0", "DeckForm_mp3modCDVideoUrlTextWindowDrawingMode=0", "SongArtistWindowDrawingMode=0",
      "SongTitleWindowDrawingMode=0", "PlayerStatusWindowDrawingMode=0", "PLTextWindow1DrawingMode=0",
      "PLTextWindow2DrawingMode=0", "VisExTextWindowDrawingMode=0", "DBTextWindowDrawingMode=0",
      "DeckForm_SongCurrectPlayingTimeWindowMaxChars=6", "DeckForm_SongTotalTimeWindowMaxChars=6",
      "DeckForm_KbpsTextWindowMaxChars=3", "DeckForm_KHzTextWindowMaxChars=5",
      "DeckForm_mp3modCDVideoUrlTextWindowMaxChars=5", "DeckForm_SongArtistWindowMaxChars=24",
      "DeckForm_SongTitleWindowMaxChars=24", "DeckForm_PlayerStatusWindowMaxChars=7",
      "PlayListEditorForm_PLTextWindow1MaxChars=5", "PlayListEditorForm_PLTextWindow2MaxChars=5",
      "VisualsScreenForm_VisExTextWindowMaxChars=12", "CDDatabaseForm_DBTextWindowMaxChars=12",
      "DeckForm_ResizingEnabled=0", "DeckForm_DeckFontTopOffset=-1", "EqualizerForm_ResizingEnabled=0",
      "PlaylistEditorForm_ResizingEnabled=1", "PlaylistEditorForm_PlayListBoxFontTopOffset1=0",
      "PlaylistEditorForm_PlayListBoxTopOffset=0", "VisualsScreenForm_ResizingEnabled=1",
      "CDDatabaseForm_ResizingEnabled=1", "FullScreenForm_FSResizingEnabled=0",
      "VELMAPSKIN_DisableSomeInternalVisualEffects=0", "DeckForm_SongArtistWindowFormattingString=%02",
      "DeckForm_SongTitleWindowFormattingString=%01", "DeckForm_CurrectPlayingTimeProsimoPlusString= ",
      "DeckForm_CurrectPlayingTimeProsimoMinusString=-", "PlayListEditorForm_PLTextWindowString1=",
      "PlayListEditorForm_PLTextWindowString2=/", "VELMAPSkin_UseMaskedSliderControls=0"};
  for (const char *line : parameters) s << line << "\n";
  return out;
}

QString DeckTextFile() {
  QString out;
  QTextStream s(&out);
  // A [TEXT] section of defaults comes first, then one section per text window with its own colour
  // and font height.
  s << "[TEXT]\nNormal=#9FB642\nFont=Tahoma\nFontHeight=14\nFontStyle=None\nBitmapFontEnabled=0\n";
  const struct {
    const char *section, *colour;
    int height;
  } windows[] = {{"ArtistText", "#924147", 12},      {"TitleText", "#b9b7b8", 18},
                 {"CurrentTimeText", "#b9b7b8", 18}, {"TotalTimeText", "#5d5d5d", 10},
                 {"KbpsText", "#5d5d5d", 10},        {"KHzText", "#5d5d5d", 10},
                 {"DeckForm_mp3modCDVideoUrlText", "#5d5d5d", 10}, {"PlayerStatusText", "#5d5d5d", 10}};
  for (const auto &w : windows)
    s << "\n[" << w.section << "]\nNormal=" << w.colour << "\nFont=Tahoma\nFontHeight=" << w.height
      << "\nFontStyle=None\n";
  return out;
}

QString PlaylistTextFile() {
  // main writes this same text as both Playlist_Text and DB_Text.
  return QStringLiteral(
      "[TEXT]\nNormal=#b9b7b8\nCurrent=#924147\nNormalBG=#040404\nSelectedBG=#323232\nFont=Tahoma\n"
      "FontHeight=14\nFontStyle=None\nItemHeight=20\nBitmapEnabled=0\n");
}

QString ReadmeFile() {
  return QStringLiteral(
      "Velmora Audio Player - Default skin\n"
      "\n"
      "The skin the player always carries: graphite panels, dark displays and one\n"
      "crimson accent. Every picture is drawn by the player's build from code.\n"
      "Use it as the starting point of your own skins: put a velmapskin.ini and\n"
      "the bitmaps you want to change in a folder; anything you leave out comes\n"
      "from this skin.\n");
}

bool WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  // Truncate keeps a shorter new file from leaving the old file's tail behind.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // Succeeds only when every byte is written, so a short write counts as failure.
  return file.write(bytes) == bytes.size();
}

bool WriteText(const QString &path, const QString &text) { return WriteBytes(path, text.toUtf8()); }

void PadTo(QByteArray &bytes, qsizetype alignment) {
  // Appends zeros up to the next multiple of alignment. With a size of 70 and an alignment of 16
  // it adds 10, making 80; a size of 64 gets nothing, because the outer % turns 16 into 0.
  bytes.append((alignment - bytes.size() % alignment) % alignment, '\0');
}

// The bitmaps as one pack of RGB32 rows (skin/BuiltInSkinPixels.h).
QByteArray PixelPack(const std::vector<std::pair<QString, QImage>> &pictures) {
  // The header is zero-initialised, as every entry in the table is, so unused bytes are written as
  // zeros.
  TPixelPackHeader header{};
  std::memcpy(header.Magic, PixelPackMagic, sizeof(header.Magic));
  header.Count = uint32_t(pictures.size());
  std::vector<TPixelPackEntry> entries(pictures.size());
  QByteArray data;
  // The first picture starts after the header and the table, rounded up to the alignment. That is
  // the same rounding PadTo gives the pack at the end, so the stored offsets match the final
  // layout.
  qsizetype offset = qsizetype(sizeof(header) + entries.size() * sizeof(TPixelPackEntry));
  offset += (PixelPackAlignment - offset % PixelPackAlignment) % PixelPackAlignment;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const QByteArray name = pictures[i].first.toLatin1();
    const QImage &image = pictures[i].second;
    // The name must be shorter than the field so a terminating zero remains. qFatal stops the
    // program otherwise.
    if (name.size() >= qsizetype(sizeof(entries[i].Name))) qFatal("name too long for the pixel pack: %s", name.constData());
    std::memcpy(entries[i].Name, name.constData(), size_t(name.size()));
    // Offsets are counted from the start of the whole pack, not from the start of the pixel data.
    entries[i].Offset = uint32_t(offset + data.size());
    entries[i].Width = uint32_t(image.width());
    entries[i].Height = uint32_t(image.height());
    // Each row copies width * 4 bytes, one 4-byte RGB32 pixel per column, top row first.
    for (int y = 0; y < image.height(); ++y)
      data.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    // Padding after each picture makes the next one start on an aligned offset too.
    PadTo(data, PixelPackAlignment);
  }
  // The header and table are copied byte for byte from their in-memory layout, ahead of the pixel
  // data.
  QByteArray pack(reinterpret_cast<const char *>(&header), sizeof(header));
  pack.append(reinterpret_cast<const char *>(entries.data()), qsizetype(entries.size() * sizeof(TPixelPackEntry)));
  PadTo(pack, PixelPackAlignment);
  return pack + data;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  // Set before QGuiApplication is built, so the generator draws without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  // Every drawing function reads G, so the geometry must be in place before the first picture.
  DefineGeometry();

  QStringList names;
  bool ok = true;
  std::vector<std::pair<QString, QImage>> pictures;
  // Pictures stay in the order they are saved, and that order becomes the order of the pack's
  // table.
  auto save = [&](const QString &name, const QImage &image) {
    // Through 24 bits, as skins are made: the pixels a skin file of the
    // picture would give.
    pictures.emplace_back(name, image.convertToFormat(QImage::Format_RGB888).convertToFormat(QImage::Format_RGB32));
  };
  auto text = [&](const QString &name, const QString &content) {
    // ok is combined after the write, so every file is still tried after a failure. names collects
    // the text files for the resource list.
    ok = WriteText(out + "/" + name, content) && ok;
    names << name;
  };

  const struct {
    Look look;
    const char *suffix;
  } looks[] = {{Look::N, "NOTActive"}, {Look::P1, "Pressed1"}, {Look::P2, "Pressed2"}, {Look::A, "Active"}};
  for (const auto &l : looks) {
    QImage deck = NewImage(480, 200);
    DrawDeck(deck, l.look);
    save(QStringLiteral("Deck_BackgroundImage") + l.suffix, deck);
    QImage eq = NewImage(480, 200);
    DrawEqualizer(eq, l.look);
    save(QStringLiteral("Equalizer_BackgroundImage") + l.suffix, eq);
    // The full-screen background exists only in the NOTActive and Active looks.
    if (l.look == Look::N || l.look == Look::A) {
      QImage fs = NewImage(484, 109);
      DrawFullScreen(fs, l.look);
      save(QStringLiteral("FullScreen_BackgroundImage") + l.suffix, fs);
    }
  }
  // Masks: the built-in windows stay rectangular, so these are plain white.
  for (const char *mask : {"Deck_BackgroundImageMask", "Equalizer_BackgroundImageMask", "Playlist_BackgroundImageMask",
                           "VisualsScreen_BackgroundImageMask", "DB_BackgroundImageMask"})
    save(QString::fromLatin1(mask), NewImage(300, 130, Qt::white));
  // The full-screen mask is 484x44, unlike the 300x130 of the other masks.
  save(QStringLiteral("FullScreen_BackgroundImageMask"), NewImage(484, 44, Qt::white));

  // Each strip size fits SliderStrip's layout. The volume strip is 460 wide because 20 frames of
  // 21, a gap, two 18-pixel thumbs and their gaps end at x 457. The balance strip is 377 tall: 340
  // rows of frames, then thumbs at 341 and 359.
  save(QStringLiteral("Deck_VolumeBar"), SliderStrip(460, 130, 29, Fill::FromStart));
  save(QStringLiteral("Deck_BalanceBar"), SliderStrip(55, 377, 31, Fill::FromCentre));
  save(QStringLiteral("Deck_PitchBar"), SliderStrip(459, 88, 33, Fill::FromCentre));
  // Built from band track 60 alone. Every band track eqSlider sets has the same 21x88 size and 20
  // frames.
  save(QStringLiteral("Equalizer_BandBar"), SliderStrip(459, 88, 60, Fill::FromCentre));
  save(QStringLiteral("Deck_PositionBar"), SliderStrip(306, 440, 35, Fill::FromStart));
  // Id 171 has one frame, so the strip holds one unlit frame and the two thumbs at rows 21 and 40.
  save(QStringLiteral("FullScreen_PositionBar"), SliderStrip(482, 58, 171, Fill::FromStart));
  save(QStringLiteral("Deck_PlayerState"), PlayerState());
  save(QStringLiteral("Deck_FontSmall"), SmallFont());
  save(QStringLiteral("Deck_Numbers"), NumbersFont());
  save(QStringLiteral("Equalizer_VolLevelVisuals"), LevelMeters());
  save(QStringLiteral("Equalizer_FFTVisuals"), FFTVisuals());
  save(QStringLiteral("Playlist_ListBoxImage"), ListBoxImage());
  // The fields follow SheetIds: nine tiles, close, menu, up, down, track, menuFirst, panelFirst
  // and caption. The visuals sheet passes zeros, so it gets no scroll parts and no menu band.
  save(QStringLiteral("Playlist_BackgroundImage"),
       SpriteSheet(486, 322, {88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 101, 102, 100, 103, 113, "PLAYLIST"}));
  save(QStringLiteral("VisualsScreen_BackgroundImage"),
       SpriteSheet(500, 200, {131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 0, 0, 0, 0, 0, "VISUALS"}));
  save(QStringLiteral("DB_BackgroundImage"),
       SpriteSheet(482, 194, {144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 0, 0, 156, 157, 0, "LIBRARY"}));

  // Text files have no extension here, and the same names go into the resource list.
  text(QStringLiteral("velmapskin"), PositionFile());
  text(QStringLiteral("Deck_Text"), DeckTextFile());
  text(QStringLiteral("Playlist_Text"), PlaylistTextFile());
  text(QStringLiteral("DB_Text"), PlaylistTextFile());
  text(QStringLiteral("readme"), ReadmeFile());

  const QByteArray pack = PixelPack(pictures);
  ok = WriteBytes(out + "/defaultskin.pixels", pack) && ok;
  // The header holds the SHA-256 of the exact pack bytes written, as hex. Any change to a picture
  // changes the header text.
  ok = WriteText(out + "/defaultskin_pixels.h",
                 QStringLiteral("// Generated: the digest of defaultskin.pixels.\n#define VELMORA_DEFAULT_SKIN_PIXELS_DIGEST \"") +
                     QString::fromLatin1(QCryptographicHash::hash(pack, QCryptographicHash::Sha256).toHex()) +
                     QStringLiteral("\"\n")) &&
       ok;

  QString qrc = QStringLiteral("<RCC>\n  <qresource prefix=\"/defaultskin\">\n");
  // Sorting makes the list the same whatever order the text files were written in.
  names.sort();
  for (const QString &name : names) qrc += QStringLiteral("    <file>") + name + QStringLiteral("</file>\n");
  qrc += QStringLiteral("  </qresource>\n</RCC>\n");
  ok = WriteText(out + "/defaultskin.qrc", qrc) && ok;
  // Exits with 1 if any file failed to write, after every write has been tried.
  if (!ok) {
    std::fprintf(stderr, "could not write the built-in skin into %s\n", argv[1]);
    return 1;
  }
  return 0;
}

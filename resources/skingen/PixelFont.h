#pragma once
// A hand-made 5 x 7 pixel font for the printable ASCII characters, used for
// every letter baked into the built-in skin's artwork (no system fonts, so the
// pictures come out the same on every machine).
#include <QColor>
#include <QString>

class QPainter;

namespace skingen {

// Row bits of a glyph, bit 4 = leftmost pixel; characters outside 32-126 are blank.
const unsigned char *PixelGlyph(int code);
// Draws text at (x, y) (top-left of the first glyph), each pixel scale x scale,
// glyphs 6 * scale apart. Returns the width drawn.
int DrawPixelText(QPainter &p, int x, int y, const QString &text, const QColor &colour, int scale = 1);
int PixelTextWidth(const QString &text, int scale = 1);

}  // namespace skingen

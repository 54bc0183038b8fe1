#pragma once
// Drawing of skin controls. A skinned window (or the part of it asked for)
// is drawn from the loaded skin's bitmaps, control by control in id order,
// each control taking the rectangle of a source bitmap that shows its
// current state. Painters draw on a QPainter over the window (its backing
// store, or a picture); the few that work pixel by pixel (masked fills,
// spectrum columns) go through a TSkinPixelSurface.
#include "skin/SkinFiles.h"

#include <QImage>
#include <QRegion>
#include <QSize>

class QPainter;

// The picture of a control in its current state: bitmap and source position.
struct TSkinControlSource {
  const QImage *Bitmap = nullptr;  // nullptr: the control has no look
  int X = 0;
  int Y = 0;
};
TSkinControlSource GetSkinControlSource(int id);

// The window (0 deck ... 5 full-screen controls, as SkinFormRootControls)
// whose bitmaps a control's look comes from; -1 for ids of no window.
int SkinWindowOfControl(int id);

// Repaints a whole skinned window of the given client size. With an area,
// only that part is being redrawn (the painter clips to it): text windows
// wholly outside it are not laid out at all.
void PaintSkinForm(const TSkinControlSet &controlSet, VELMAPSkinControls_IDs root, QPainter &canvas,
                   QSize clientSize, const QRegion *area = nullptr);

// Whether a control drawn after this one by PaintSkinForm may draw within
// its rectangle.
bool SkinControlsDrawnOver(const TSkinControlSet &controlSet, int id, QSize clientSize);

// Every pixel a control's painter can touch in a window of the given width
// (its rectangle at its parent's place and at its own, a slider's thumb
// wherever it may stand, the player state's light, both level meters, a
// time window's row, whose text is never cut). A window repaints this area
// of each control whose look changed, and nothing else.
QRect SkinControlPaintArea(int id, int windowWidth);

void PaintSkinControl(int id, QPainter &canvas);
void PaintControlAtOwnPosition(int id, QPainter &canvas);
void PaintControlAt(int id, QPainter &canvas);
void PaintArtwork(QPainter &canvas);
void PaintFrameByValue(int id, int dx, int dy, QPainter &canvas);
// The frame of a resizable window; re-anchors its right and bottom pieces
// and the list scroll track to the client size.
void PaintResizableFrame(QSize clientSize, int tl, int tr, int th, int tm, int vl, int vr, int bl, int br,
                         int be, int track, QPainter &canvas);
void PaintMenuPanel(int panelId, QPainter &canvas);
void PaintSliderTrack(int id, QPainter &canvas);
void PaintSlider(int id, QPainter &canvas);
void PaintMaskedSlider(int id, QPainter &canvas);
void PaintMaskedPositionSlider(int id, QPainter &canvas);
// Fills a masked bar: grey mask pixels below the level's threshold take the
// colour of full, the other grey pixels that of empty.
void PaintMaskedFill(QPainter &canvas, int x0, int y0, int width, int height, const QImage &mask,
                     const QImage &empty, const QImage &full, int level);
void PaintPlayerState(QPainter &canvas);

// Pixel work on any painter: pixels set in window coordinates land in a small
// transparent picture over area, which goes onto the canvas (through its clip
// and transform) when the surface ends. Over a picture of the window itself
// (an analyser frame drawn straight into the backing store), the pixels are
// set in it at once, within area.
// Pixels of the pictures the surfaces made so far (the work of a frame).
extern uint64_t SkinPixelSurfacePixels;

class TSkinPixelSurface {
public:
  // Only the part of area inside the painter's clip is kept: what lies
  // outside would be dropped when the picture is drawn.
  TSkinPixelSurface(QPainter &canvas, const QRect &area);
  // window: a 32-bit picture of the whole window, in window coordinates.
  TSkinPixelSurface(QImage &window, const QRect &area);
  ~TSkinPixelSurface();
  TSkinPixelSurface(const TSkinPixelSurface &) = delete;
  TSkinPixelSurface &operator=(const TSkinPixelSurface &) = delete;
  bool Valid(int x, int y) const { return area_.contains(x, y); }
  // The rows of column x the surface keeps (empty when none).
  int Left() const { return area_.left(); }
  int Right() const { return area_.right(); }
  int Top() const { return area_.top(); }
  int Bottom() const { return area_.bottom(); }
  void SetPixel(int x, int y, QRgb colour) {
    if (!Valid(x, y)) return;
    if (!bits_) MakePixels();
    bits_[(y - area_.top()) * stride_ + (x - area_.left())] = colour | 0xff000000u;
  }

private:
  void MakePixels();
  QPainter *canvas_ = nullptr;  // none: the pixels go straight into a window's picture
  QRect area_;
  QImage pixels_;  // made at the first pixel
  QRgb *bits_ = nullptr;
  qsizetype stride_ = 0;  // in pixels
};

// Indicator lights driven by the deck.
extern int32_t MediaIndicatorState;   // 0-9 idle animation, 10-14 one light
extern bool MediaIndicatorIdle;
extern uint8_t StereoIndicatorState;  // 0 mono, 1 stereo, 2 both, 3 none
void UpdateMediaTypeIndicators();
void UpdateMonoStereoIndicators();

// The playing entry's album picture, drawn on control 172 when not null.
extern QImage DeckArtworkBitmap;

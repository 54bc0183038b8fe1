/*
 * Paints the equalizer window's analyser effects and level meters, and works out which parts of
 * them changed so only those parts repaint. The effects are the pre-amp line with the band curve,
 * 10 bars, 128 columns, wave dots, and left and right channel columns or dots. The painters read
 * the global value arrays below. Each draws its canvas background first, then draws pixels through
 * a TSkinPixelSurface clipped to the canvas or channel area. CurrentAnalyserPicture copies those
 * arrays, the slider values and the meter values into a snapshot. VisualEffectChangedArea compares
 * two snapshots using the same column heights and frame numbers the painters use, so a value
 * change that draws identically causes no repaint. NextAvailableVisualEffect cycles the effect
 * numbers 0 to 7 and skips those the skin's controls do not offer.
 */
#include "skin/SkinVisualEffects.h"

#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <vector>

// Analyser values that the painters and CurrentAnalyserPicture read. ColumnHeight and FrameOfValue
// pass them through ClampPercent, so only 0 to 100 matters.
std::array<int32_t, 10> FFT10BandValues{};
std::array<int32_t, 128> FFT128BandValues{};
std::array<TChannelValuePair, 64> ChannelFFTValues{};
std::array<int32_t, 512> VisualWaveValues{};
std::array<TChannelValuePair, 256> ChannelWaveValues{};

// Callers pass a control id that is assumed valid. VisualEffectDrawsData and
// VisualEffectChangedArea range-check their canvas id themselves.
static StringIdentStructure &Row(int id) { return SkinControls[id]; }

// A painter's own control must be visible and a skin loaded.
static bool CanPaint(int id) { return SkinLoaded && Row(id).Visible; }

// The canvas rectangle in window coordinates (canvases lie on a window root).
static QRect CanvasRect(int canvasId) {
  const StringIdentStructure &k = Row(canvasId);
  return QRect(k.Left, k.Top, k.Width, k.Height);
}

// Sets the canvas's state and draws its background picture of that state.
static void PaintCanvasBackground(int canvasId, uint8_t mouseState, QPainter &canvas) {
  Row(canvasId).MouseState = mouseState;
  PaintControlAtOwnPosition(canvasId, canvas);
}

// Ramp 2 is used for dots and any other value gives ramp 1. The count is clamped to the array's
// capacity, and a count of 0 makes every pixel writer below draw nothing.
TColourRamp SpectrumRamp(int which) {
  const int count = std::clamp(SpectrumColourRampCount, 0, SpectrumColourRampCapacity);
  return {which == 2 ? SpectrumColourRamp2.data() : SpectrumColourRamp1.data(), count};
}

// A ramp entry past the last colour uses the last colour.
static void SetClippedPixel(TSkinPixelSurface &surface, const QRect &clip, int x, int y, const TColourRamp &ramp,
                            int entry) {
  if (ramp.Count <= 0 || !clip.contains(x, y)) return;
  surface.SetPixel(x, y, ramp.Colours[std::min(entry, ramp.Count - 1)]);
}

// The row of a column's top pixel above its bottom, from 0 to h-1. For v=50 and h=21: 50*20/100 =
// 10, so rows 0 to 10 are lit. v=0 still gives row 0, one pixel. When h is 0 or less the result is
// 0.
static int ColumnHeight(int v, int h) { return std::max(0, SkinRound(ClampPercent(v) * (h - 1) / 100.0)); }

// Lights rows 0..n upward from yBottom, and row i takes ramp colour i. first and last restrict the
// loop to rows inside both the clip and the surface. For yBottom=100, n=10 and top=95: last =
// min(10, 5) = 5, so only rows 100 to 95 are written.
void DrawSpectrumColumn(TSkinPixelSurface &surface, const QRect &clip, int v, int h, int x, int yBottom,
                        const TColourRamp &ramp) {
  if (ramp.Count <= 0 || x < clip.left() || x > clip.right() || x < surface.Left() || x > surface.Right()) return;
  const int n = ColumnHeight(v, h);
  // Only the rows inside the clip and the surface: pixel i lies at yBottom - i.
  const int top = std::max(clip.top(), surface.Top()), bottom = std::min(clip.bottom(), surface.Bottom());
  const int first = std::max(0, yBottom - bottom), last = std::min(n, yBottom - top);
  for (int i = first; i <= last; ++i) surface.SetPixel(x, yBottom - i, ramp.Colours[std::min(i, ramp.Count - 1)]);
}

// A single pixel at height n, coloured like the top pixel of the matching spectrum column.
void DrawWaveDot(TSkinPixelSurface &surface, const QRect &clip, int v, int h, int x, int yBottom,
                 const TColourRamp &ramp) {
  const int n = ColumnHeight(v, h);
  SetClippedPixel(surface, clip, x, yBottom - n, ramp, n);
}

// Maps column c of an area width wide to one of count values. With width 256 and count 128, column
// 10 shows value 5. A width of 0 or less maps every column to value 0.
int ColumnSourceIndex(int c, int width, int count) {
  if (width <= 0) return 0;
  return std::clamp(SkinRound(c * static_cast<double>(count) / width), 0, count - 1);
}

// ---- Effect 1: equalizer curve over the pre-amp line -------------------------------------------

void PaintEqualizerCurve(int canvasId, QPainter &canvas) {
  const StringIdentStructure &k = Row(canvasId);
  if (k.Vertical) return;  // no curve is defined on a vertical canvas
  QPolygon points;
  for (int i = 0; i < 10; ++i) {
    const int band = GetControlValue(EqualizerForm_EQBand1Image + 2 * i);
    points << QPoint(SkinRound(k.Left + i * k.Width / 9.0),
                     SkinRound(k.Top + k.Height - 1 - band * (k.Height - 1) / 100.0));
  }
  canvas.save();
  canvas.setClipRect(CanvasRect(canvasId), Qt::IntersectClip);
  QPen pen = canvas.pen();
  pen.setColor(QColor(255, 0, 0));
  canvas.setPen(pen);
  canvas.drawPolyline(points);
  canvas.restore();
}

// Draws the parent canvas in state 2, then the line picture, then the band curve. The line picture
// is taken from the FFT visuals bitmap one row below the height of the 10-bar picture. With h=50
// and a pre-amp value of 40: y = 50 - 20 = 30, so a value of 100 places the line at 0 and a value
// of 0 places it at h.
void PaintPreampLineEffect(QPainter &canvas) {
  const int lineId = EqualizerForm_EQDiagramPreAmpLine;
  if (!CanPaint(lineId)) return;
  const StringIdentStructure &l = Row(lineId);
  const int p = l.Parent;
  PaintCanvasBackground(p, 2, canvas);
  const int h = Row(p).Height - 2 * l.Top - 1;
  const int y = SkinRound(h - GetControlValue(EqualizerForm_EQPreAmpImage) * h / 100.0);
  if (!l.Vertical) {
    canvas.save();
    canvas.setClipRect(CanvasRect(p), Qt::IntersectClip);
    CopySkinBitmapRect(canvas, Row(p).Left + l.Left, Row(p).Top + l.Top + y, l.Width, l.Height,
                       SkinBitmaps[SkinBmp_Equalizer_FFTVisuals], 0, Row(EqualizerForm_EQFFT10VisualEffects).Height + 1);
    canvas.restore();
  }
  PaintEqualizerCurve(p, canvas);
}

// ---- Effects 2 to 6: spectra and waveforms ---------------------------------------------------------

void PaintFFT10Bars(QPainter &canvas) {
  const int barId = EqualizerForm_EQFFT10VisualEffects;
  if (!CanPaint(barId)) return;
  StringIdentStructure &b = Row(barId);
  const int p = b.Parent;
  PaintCanvasBackground(p, 0, canvas);
  canvas.save();
  canvas.setClipRect(CanvasRect(p), Qt::IntersectClip);
  for (int i = 0; i < 10; ++i) {
    b.Value = FFT10BandValues[i];
    PaintFrameByValue(barId, Row(p).Left + i * (b.Left + b.Width), Row(p).Top + b.Top, canvas);
  }
  canvas.restore();
}

// When set, the whole-canvas and channel painters stop after the background.
// PaintCanvasColumnsInto does not read it.
bool CanvasColumnsOmitted = false;

// Columns of a value array stretched over an area of the canvas.
template <typename ValueAt>
static void PaintColumns(TSkinPixelSurface &surface, const QRect &area, const QRect &clip, int count, bool dots,
                         ValueAt valueAt) {
  // area fixes where columns lie and how values map to them, while clip limits the pixels drawn.
  // from and to skip columns left or right of both the clip and the surface: with area left 10 and
  // clip left 30, the loop starts at column 20.
  const TColourRamp ramp = SpectrumRamp(dots ? 2 : 1);
  // Columns outside the surface (the painter's clip) draw nothing.
  const int from = std::max(0, std::max(clip.left(), surface.Left()) - area.left());
  const int to = std::min(area.width() - 1, std::min(clip.right(), surface.Right()) - area.left());
  for (int c = from; c <= to; ++c) {
    const int v = valueAt(ColumnSourceIndex(c, area.width(), count));
    const int x = area.left() + c, yBottom = area.top() + area.height() - 1;
    if (dots)
      DrawWaveDot(surface, clip, v, area.height(), x, yBottom, ramp);
    else
      DrawSpectrumColumn(surface, clip, v, area.height(), x, yBottom, ramp);
  }
}

// The columns (or dots) of effect 3 or 5 over their canvas, on a surface.
static void PaintCanvasColumns(TSkinPixelSurface &surface, const QRect &area, bool dots) {
  if (dots)
    PaintColumns(surface, area, area, 512, true, [](int k) { return VisualWaveValues[k]; });
  else
    PaintColumns(surface, area, area, 128, false, [](int k) { return FFT128BandValues[k]; });
}

// The background is drawn in state 0 before the columns. The columns fill the whole canvas of the
// 128-value source control.
static void PaintWholeCanvasColumns(QPainter &canvas, bool dots) {
  const int sourceId = EqualizerForm_EQFFT128VisualEffects;
  if (!CanPaint(sourceId)) return;
  const int p = Row(sourceId).Parent;
  PaintCanvasBackground(p, 0, canvas);
  if (CanvasColumnsOmitted) return;
  TSkinPixelSurface surface(canvas, CanvasRect(p));
  PaintCanvasColumns(surface, CanvasRect(p), dots);
}

void PaintFFT128Columns(QPainter &canvas) { PaintWholeCanvasColumns(canvas, false); }

// The span of the columns of an area whose value (by its index among
// count) moved: each value is compared once, and the columns are searched
// from either end only as far as the first moved one.
static QRect MovedColumnSpan(const QRect &area, int count, const std::vector<char> &moved) {
  const int width = area.width();
  // Which value each column shows, kept for the canvas's width and count.
  static thread_local std::vector<int> indexOf;
  static thread_local int indexWidth = -1, indexCount = -1;
  if (indexWidth != width || indexCount != count) {
    indexOf.resize(size_t(std::max(width, 0)));
    for (int c = 0; c < width; ++c) indexOf[size_t(c)] = ColumnSourceIndex(c, width, count);
    indexWidth = width;
    indexCount = count;
  }
  int first = 0;
  while (first < width && !moved[size_t(indexOf[size_t(first)])]) ++first;
  if (first == width) return {};
  int last = width - 1;
  while (last > first && !moved[size_t(indexOf[size_t(last)])]) --last;
  return QRect(area.left() + first, area.top(), last - first + 1, area.height());
}

// A value counts as moved only when its column height changes, so changes that round to the same
// height repaint nothing. The area is always the 128-value source's parent canvas.
QRect FFT128ChangedColumns(const std::array<int32_t, 128> &drawn, const std::array<int32_t, 128> &now) {
  const int sourceId = EqualizerForm_EQFFT128VisualEffects;
  if (!CanPaint(sourceId)) return {};
  const QRect area = CanvasRect(Row(sourceId).Parent);
  std::vector<char> moved(drawn.size());
  bool any = false;
  for (size_t k = 0; k < drawn.size(); ++k) {
    moved[k] = drawn[k] != now[k] && ColumnHeight(drawn[k], area.height()) != ColumnHeight(now[k], area.height());
    any = any || moved[k];
  }
  return any ? MovedColumnSpan(area, int(drawn.size()), moved) : QRect();
}
void PaintWaveDots(QPainter &canvas) { PaintWholeCanvasColumns(canvas, true); }

// A channel area's rectangle (window coordinates; it may stand out of its canvas).
static QRect ChannelArea(int areaId) {
  const StringIdentStructure &x = Row(areaId);
  const StringIdentStructure &p = Row(x.Parent);
  return QRect(p.Left + x.Left, p.Top + x.Top, x.Width, x.Height);
}

// The part of it inside its canvas, where its columns are drawn.
static QRect ChannelAreaRect(int areaId) {
  return ChannelArea(areaId).intersected(CanvasRect(Row(areaId).Parent));
}

// Its columns (or dots), drawn within its canvas, on a surface.
static void PaintChannelColumns(TSkinPixelSurface &surface, int areaId, bool dots) {
  // Columns are laid out over the full area, but pixels are drawn only inside the part within the
  // canvas.
  const QRect area = ChannelArea(areaId), clip = ChannelAreaRect(areaId);
  const bool left = areaId == EqualizerForm_EQGraphicsLeftCanvas;
  if (dots)
    PaintColumns(surface, area, clip, 256, true,
                 [left](int k) { return left ? ChannelWaveValues[k].Left : ChannelWaveValues[k].Right; });
  else
    PaintColumns(surface, area, clip, 64, false,
                 [left](int k) { return left ? ChannelFFTValues[k].Left : ChannelFFTValues[k].Right; });
}

// The parent is set to state 1, but only the left area paints it. When both areas share a parent,
// the background is then drawn once and does not cover columns the left area already drew.
static void PaintChannelArea(int areaId, QPainter &canvas, bool dots) {
  if (!CanPaint(areaId)) return;
  const int p = Row(areaId).Parent;
  Row(p).MouseState = 1;
  if (areaId == EqualizerForm_EQGraphicsLeftCanvas) PaintControlAtOwnPosition(p, canvas);
  if (CanvasColumnsOmitted) return;
  TSkinPixelSurface surface(canvas, ChannelAreaRect(areaId));
  PaintChannelColumns(surface, areaId, dots);
}

void PaintChannelFFTColumns(int areaId, QPainter &canvas) { PaintChannelArea(areaId, canvas, false); }
void PaintChannelWaveDots(int areaId, QPainter &canvas) { PaintChannelArea(areaId, canvas, true); }

// State 3 is the canvas picture shown for effect 7, with no analyser data drawn.
void PaintCanvasActive(int canvasId, QPainter &canvas) {
  if (!CanPaint(canvasId)) return;
  PaintCanvasBackground(canvasId, 3, canvas);
}

// ---- Choosing and painting an effect -----------------------------------------------------------------

static bool SourceOnCanvas(int sourceId, int canvasId) {
  return Row(sourceId).Parent == canvasId;
}

// Each effect draws only when its source control's parent is this canvas; otherwise nothing is
// painted, not even the background. Effect 0 and unknown numbers paint nothing.
void PaintVisualEffect(int canvasId, int effect, QPainter &canvas) {
  // A canvas the skin hides shows nothing, so it never needs the analyser.
  if (!SkinLoaded || !Row(canvasId).Visible) return;
  switch (effect) {
    case 1:
      if (SourceOnCanvas(EqualizerForm_EQDiagramPreAmpLine, canvasId)) PaintPreampLineEffect(canvas);
      break;
    case 2:
      if (SourceOnCanvas(EqualizerForm_EQFFT10VisualEffects, canvasId)) PaintFFT10Bars(canvas);
      break;
    case 3:
      if (SourceOnCanvas(EqualizerForm_EQFFT128VisualEffects, canvasId)) PaintFFT128Columns(canvas);
      break;
    case 5:
      if (SourceOnCanvas(EqualizerForm_EQFFT128VisualEffects, canvasId)) PaintWaveDots(canvas);
      break;
    case 4:
    case 6:
      // Only the left area's canvas is compared; the right one is drawn on its own parent.
      if (SourceOnCanvas(EqualizerForm_EQGraphicsLeftCanvas, canvasId)) {
        const bool dots = effect == 6;
        PaintChannelArea(EqualizerForm_EQGraphicsLeftCanvas, canvas, dots);
        PaintChannelArea(EqualizerForm_EQGraphicsRightCanvas, canvas, dots);
      }
      break;
    case 7:
      PaintCanvasActive(canvasId, canvas);
      break;
    default:
      break;
  }
}

// True only for the effects that show analyser values. Effect 1 depends on the sliders and 7 is
// fixed, so both give false here.
bool VisualEffectDrawsData(int canvasId, int effect) {
  if (!SkinLoaded || canvasId < 0 || canvasId >= SkinControlCount || !Row(canvasId).Visible) return false;
  auto drawn = [canvasId](int sourceId) { return SourceOnCanvas(sourceId, canvasId) && Row(sourceId).Visible; };
  switch (effect) {
    case 2: return drawn(EqualizerForm_EQFFT10VisualEffects);
    case 3:
    case 5: return drawn(EqualizerForm_EQFFT128VisualEffects);
    case 4:
    case 6:
      // As PaintVisualEffect: the left area's parent decides, each area draws when visible.
      return SourceOnCanvas(EqualizerForm_EQGraphicsLeftCanvas, canvasId) &&
             (Row(EqualizerForm_EQGraphicsLeftCanvas).Visible || Row(EqualizerForm_EQGraphicsRightCanvas).Visible);
    default: return false;
  }
}

// When the left channel area belongs to this canvas, the extent also takes in the visible part of
// the right area, which may sit on another canvas.
QRect VisualEffectExtent(int canvasId) {
  QRect extent = CanvasRect(canvasId);
  if (SourceOnCanvas(EqualizerForm_EQGraphicsLeftCanvas, canvasId))
    extent |= ChannelAreaRect(EqualizerForm_EQGraphicsRightCanvas);
  return extent;
}

// Sliders are the 11 values at every second id from EQPreAmpImage. The meters' toggle state is
// read from the left meter only.
TAnalyserPicture CurrentAnalyserPicture() {
  TAnalyserPicture p;
  p.FFT10 = FFT10BandValues;
  p.FFT128 = FFT128BandValues;
  p.ChannelFFT = ChannelFFTValues;
  p.VisualWave = VisualWaveValues;
  p.ChannelWave = ChannelWaveValues;
  for (int i = 0; i < 11; ++i) p.Sliders[i] = Row(EqualizerForm_EQPreAmpImage + 2 * i).Value;
  p.MeterValues = {Row(EqualizerForm_EQLeftVolLevelCanvas).Value, Row(EqualizerForm_EQRightVolLevelCanvas).Value};
  p.MetersToggleState = Row(EqualizerForm_EQLeftVolLevelCanvas).ToggleState;
  return p;
}

// The span of the columns of an area whose drawn height (or dot) differs.
template <typename Height>
static QRect ChangedColumnSpan(const QRect &area, const QRect &clip, int count, Height heightOf) {
  std::vector<char> moved(size_t(std::max(count, 0)));
  bool any = false;
  for (int k = 0; k < count; ++k) {
    moved[size_t(k)] = heightOf(k);
    any = any || moved[size_t(k)];
  }
  return any ? MovedColumnSpan(area, count, moved).intersected(clip) : QRect();
}

// A frame number from 0 to FrameCount-1. With FrameCount 11 and a value of 47, 4.7 rounds to frame
// 5. A FrameCount of 1 or less gives frame 0.
static int FrameOfValue(const StringIdentStructure &c, int value) {
  return std::max(0, SkinRound(ClampPercent(value) * (c.FrameCount - 1) / 100.0));
}

// The region to repaint so the canvas shows now instead of drawn. Effect 1 repaints the whole
// canvas when any slider differs. Effect 2 unions only the bars whose frame differs. Effects 3 and
// 5 give the moved column span. Effects 4 and 6 union the spans of each visible channel area,
// which can lie outside this canvas.
QRegion VisualEffectChangedArea(int canvasId, int effect, const TAnalyserPicture &drawn,
                                const TAnalyserPicture &now) {
  if (!SkinLoaded || canvasId < 0 || canvasId >= SkinControlCount || !Row(canvasId).Visible) return {};
  const QRect canvasRect = CanvasRect(canvasId);
  switch (effect) {
    case 1:
      if (!SourceOnCanvas(EqualizerForm_EQDiagramPreAmpLine, canvasId) || !Row(EqualizerForm_EQDiagramPreAmpLine).Visible)
        return {};
      return drawn.Sliders == now.Sliders ? QRegion() : QRegion(canvasRect);
    case 2: {
      if (!VisualEffectDrawsData(canvasId, effect)) return {};
      const StringIdentStructure &b = Row(EqualizerForm_EQFFT10VisualEffects);
      QRect bars;
      for (int i = 0; i < 10; ++i) {
        if (FrameOfValue(b, drawn.FFT10[i]) == FrameOfValue(b, now.FFT10[i])) continue;
        bars |= QRect(canvasRect.left() + b.Left + i * (b.Left + b.Width), canvasRect.top() + 2 * b.Top, b.Width,
                      b.Height);
      }
      return bars.intersected(canvasRect);
    }
    case 3:
    case 5: {
      if (!VisualEffectDrawsData(canvasId, effect)) return {};
      if (effect == 3) return FFT128ChangedColumns(drawn.FFT128, now.FFT128);
      const int h = canvasRect.height();
      return ChangedColumnSpan(canvasRect, canvasRect, 512, [&](int k) {
        return ColumnHeight(drawn.VisualWave[k], h) != ColumnHeight(now.VisualWave[k], h);
      });
    }
    case 4:
    case 6: {
      if (!VisualEffectDrawsData(canvasId, effect)) return {};
      QRegion changed;
      for (int areaId : {int(EqualizerForm_EQGraphicsLeftCanvas), int(EqualizerForm_EQGraphicsRightCanvas)}) {
        if (!Row(areaId).Visible) continue;
        const QRect area = ChannelArea(areaId);
        const bool left = areaId == EqualizerForm_EQGraphicsLeftCanvas;
        const int h = area.height();
        auto value = [left](const TChannelValuePair &pair) { return left ? pair.Left : pair.Right; };
        if (effect == 4)
          changed |= ChangedColumnSpan(area, ChannelAreaRect(areaId), 64, [&](int k) {
            return ColumnHeight(value(drawn.ChannelFFT[k]), h) != ColumnHeight(value(now.ChannelFFT[k]), h);
          });
        else
          changed |= ChangedColumnSpan(area, ChannelAreaRect(areaId), 256, [&](int k) {
            return ColumnHeight(value(drawn.ChannelWave[k]), h) != ColumnHeight(value(now.ChannelWave[k]), h);
          });
      }
      return changed;
    }
    default:
      return {};
  }
}

// Meters are placed at their own Left and Top, with no parent offset.
static QRect MeterRect(int id) {
  const StringIdentStructure &m = Row(id);
  return QRect(m.Left, m.Top, m.Width, m.Height);
}

QRegion LevelMetersArea() {
  return QRegion(MeterRect(EqualizerForm_EQLeftVolLevelCanvas)) | MeterRect(EqualizerForm_EQRightVolLevelCanvas);
}

// A toggle change repaints both meters. Meters that are not on never change. Otherwise a meter
// repaints only when its frame number differs.
QRegion LevelMetersChangedArea(const TAnalyserPicture &drawn, const TAnalyserPicture &now) {
  if (!SkinLoaded) return {};
  if (drawn.MetersToggleState != now.MetersToggleState) return LevelMetersArea();
  if (now.MetersToggleState != ToggleStateOn) return {};  // dark meters do not move
  QRegion changed;
  const int ids[2] = {EqualizerForm_EQLeftVolLevelCanvas, EqualizerForm_EQRightVolLevelCanvas};
  for (int i = 0; i < 2; ++i)
    if (FrameOfValue(Row(ids[i]), drawn.MeterValues[i]) != FrameOfValue(Row(ids[i]), now.MeterValues[i]))
      changed |= MeterRect(ids[i]);
  return changed;
}

// Effects 0 and 7 are always offered. Effects 4 and 6 also need the skin parameter to be 0.
static bool EffectAvailable(int canvasId, int effect) {
  auto offered = [canvasId](int sourceId) { return Row(sourceId).Visible && SourceOnCanvas(sourceId, canvasId); };
  switch (effect) {
    case 0:
    case 7: return true;
    case 1: return offered(EqualizerForm_EQDiagramPreAmpLine);
    case 2: return offered(EqualizerForm_EQFFT10VisualEffects);
    case 3:
    case 5: return offered(EqualizerForm_EQFFT128VisualEffects);
    case 4:
    case 6:
      return offered(EqualizerForm_EQGraphicsLeftCanvas) &&
             SkinParameters.VELMAPSKIN_DisableSomeInternalVisualEffects == 0;
    default: return false;
  }
}

// Effects 7 and out-of-range values wrap to 0, and the loop always ends because 0 is always
// offered. For example, starting at 2 on a canvas whose only source is the 128-value control gives
// 3.
int NextAvailableVisualEffect(int canvasId, int current) {
  int e = current;
  do {
    e = (e >= 7 || e < 0) ? 0 : e + 1;
  } while (!EffectAvailable(canvasId, e));
  return e;
}

// ---- Level meters --------------------------------------------------------------------------------------

void PaintLevelMeters(QPainter &canvas) {
  if (!SkinLoaded) return;
  const int left = EqualizerForm_EQLeftVolLevelCanvas, right = EqualizerForm_EQRightVolLevelCanvas;
  if (Row(left).ToggleState == ToggleStateOn) {
    PaintFrameByValue(left, 0, 0, canvas);
    PaintFrameByValue(right, 0, 0, canvas);
    return;
  }
  // Meters switched off show the dark meters of the inactive background.
  for (int id : {left, right}) {
    const StringIdentStructure &m = Row(id);
    CopySkinBitmapRect(canvas, m.Left, m.Top, m.Width, m.Height,
                       SkinBitmaps[SkinBmp_Equalizer_BackgroundImageNOTActive], m.Left, m.Top);
  }
}

// For the channel effects, this also requires the right area to share this canvas, so no column is
// drawn off it.
bool PaintsColumnsOverCanvas(int canvasId, int effect) {
  switch (effect) {
    case 3:
    case 5:
      return VisualEffectDrawsData(canvasId, effect);
    case 4:
    case 6:
      // Both channel areas on this canvas: nothing drawn outside it.
      return VisualEffectDrawsData(canvasId, effect) && SourceOnCanvas(EqualizerForm_EQGraphicsRightCanvas, canvasId);
    default:
      return false;
  }
}

// Draws only the columns, without any background, straight into a window image and limited to
// part. For channel effects, each area is clipped to its part inside the canvas.
void PaintCanvasColumnsInto(QImage &window, int canvasId, int effect, const QRect &part) {
  if (!PaintsColumnsOverCanvas(canvasId, effect)) return;
  if (effect == 3 || effect == 5) {
    TSkinPixelSurface surface(window, part & CanvasRect(canvasId));
    PaintCanvasColumns(surface, CanvasRect(canvasId), effect == 5);
    return;
  }
  for (int areaId : {int(EqualizerForm_EQGraphicsLeftCanvas), int(EqualizerForm_EQGraphicsRightCanvas)}) {
    if (!CanPaint(areaId)) continue;
    TSkinPixelSurface surface(window, part & ChannelAreaRect(areaId));
    PaintChannelColumns(surface, areaId, effect == 6);
  }
}

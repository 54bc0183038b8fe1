#pragma once
// Visual effects of the deck's and the equalizer's canvases (0 none,
// 1 equalizer curve, 2 10-band spectrum, 3 128-bar spectrum, 4 stereo
// spectrum, 5 waveform, 6 stereo waveform, 7 the canvas's own picture) and
// the equalizer's two level meters. The pictures are drawn from the analyser
// value arrays below, which the equalizer window's timer fills; everything
// drawn stays inside its canvas.
#include "skin/SkinFiles.h"

#include <QRect>
#include <QRegion>
#include <array>
#include <cstdint>

class QImage;
class QPainter;

// One left/right pair of the stereo arrays.
struct TChannelValuePair {
  int32_t Left = 0;
  int32_t Right = 0;
};

// Analyser value arrays: meant to lie in 0..100 (50 is silence for the two
// waveforms); clamped where they are drawn. Main thread only.
extern std::array<int32_t, 10> FFT10BandValues;
extern std::array<int32_t, 128> FFT128BandValues;
extern std::array<TChannelValuePair, 64> ChannelFFTValues;
extern std::array<int32_t, 512> VisualWaveValues;
extern std::array<TChannelValuePair, 256> ChannelWaveValues;

constexpr int VisualEffectCount = 8;

// Draws the effect on the canvas; a canvas the skin does not show (not
// Visible) draws nothing.
void PaintVisualEffect(int canvasId, int effect, QPainter &canvas);
// Whether the effect draws analyser data on the canvas: a skin is loaded, the
// canvas is shown, the effect is one of 2..6 and its source control lies on
// this canvas and is visible. Only then does the canvas need the analyser.
bool VisualEffectDrawsData(int canvasId, int effect);
// Every pixel the canvas's effects can touch (window coordinates): the
// canvas, and the right channel area where that one lies on another parent.
QRect VisualEffectExtent(int canvasId);
// The next effect after current (wrapping after 7) that the skin offers on
// the canvas; 0 and 7 are always offered.
int NextAvailableVisualEffect(int canvasId, int current);

void PaintPreampLineEffect(QPainter &canvas);
void PaintEqualizerCurve(int canvasId, QPainter &canvas);
void PaintFFT10Bars(QPainter &canvas);
void PaintFFT128Columns(QPainter &canvas);
// The part of the 128-bar spectrum's canvas (window coordinates) whose
// columns stand at other heights with now's values than with drawn's: from
// the first such column to the last, the canvas's height; empty when every
// column keeps its height or the spectrum has no visible canvas. The
// analyser repaints (and sends) only that much of it.
QRect FFT128ChangedColumns(const std::array<int32_t, 128> &drawn, const std::array<int32_t, 128> &now);
void PaintChannelFFTColumns(int areaId, QPainter &canvas);

// Everything the analyser's pictures are drawn from: the value arrays, the
// pre-amp and band sliders (the curve effect) and the level meters.
struct TAnalyserPicture {
  std::array<int32_t, 10> FFT10{};
  std::array<int32_t, 128> FFT128{};
  std::array<TChannelValuePair, 64> ChannelFFT{};
  std::array<int32_t, 512> VisualWave{};
  std::array<TChannelValuePair, 256> ChannelWave{};
  std::array<int32_t, 11> Sliders{};  // pre-amp, then the ten bands
  std::array<int32_t, 2> MeterValues{};
  uint8_t MetersToggleState = 0;
};
TAnalyserPicture CurrentAnalyserPicture();
// The parts of a canvas (window coordinates) that look different with now's
// values than with drawn's, for the effect shown there: the span of the
// columns, dots or bars that moved (one rectangle per channel area), the
// whole canvas for the curve when a slider moved; empty when nothing moved
// or the effect draws nothing there.
QRegion VisualEffectChangedArea(int canvasId, int effect, const TAnalyserPicture &drawn,
                                const TAnalyserPicture &now);
// The same for the level meters: each meter whose frame changed (both when
// they were switched on or off).
QRegion LevelMetersChangedArea(const TAnalyserPicture &drawn, const TAnalyserPicture &now);
// The meters' two rectangles.
QRegion LevelMetersArea();
void PaintWaveDots(QPainter &canvas);
void PaintChannelWaveDots(int areaId, QPainter &canvas);

// The columns of the 128-bar spectrum (3) and the waveform (5), and those of
// the two channel areas (4, 6) when both lie on the canvas: drawn over the
// canvas's own picture and nothing else, so a frame can put its moved
// columns straight over a copy of the canvas without them.
// Whether the effect draws such columns over this canvas now.
bool PaintsColumnsOverCanvas(int canvasId, int effect);
// While true, those effects draw only the canvas's picture (set for one
// drawing, under a QScopedValueRollback). Main thread only.
extern bool CanvasColumnsOmitted;
// Draws the columns inside part (window coordinates) into a 32-bit picture
// of the whole window, as PaintVisualEffect draws them.
void PaintCanvasColumnsInto(QImage &window, int canvasId, int effect, const QRect &part);
void PaintCanvasActive(int canvasId, QPainter &canvas);
void PaintLevelMeters(QPainter &canvas);

// A ramp of colours: entry 0 colours a column's bottom row. Only the first
// count entries are read; higher rows repeat the last one.
struct TColourRamp {
  const QRgb *Colours = nullptr;
  int Count = 0;
};
TColourRamp SpectrumRamp(int which);  // 1 columns, 2 wave dots

// Pixel painters, clipped to clip: a column of n + 1 ramp colours up from
// yBottom, n = round(v * (h - 1) / 100), or only its top dot.
class TSkinPixelSurface;
void DrawSpectrumColumn(TSkinPixelSurface &surface, const QRect &clip, int v, int h, int x, int yBottom,
                        const TColourRamp &ramp);
void DrawWaveDot(TSkinPixelSurface &surface, const QRect &clip, int v, int h, int x, int yBottom,
                 const TColourRamp &ramp);
// Index of the array entry shown in column c of width columns over count entries.
int ColumnSourceIndex(int c, int width, int count);

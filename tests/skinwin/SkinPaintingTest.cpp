// Drawing of skin controls and visual effects on the fixture skin: every
// fixture pixel names its picture and source position, so each check reads
// which rectangle a painter copied.
#include "SkinFixture.h"

#include "core/Settings.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"
#include "skin/SkinWindow.h"
#include "skin/SkinVisualEffects.h"

#include <QPaintEvent>
#include <QScreen>
#include <functional>
#include <QTest>
#include <gtest/gtest.h>

using namespace skinfixture;

namespace {

class SkinPaintingTest : public ::testing::Test {
protected:
  void SetUp() override {
    LoadFixtureSkin();
    Attach(deck_, DeckForm_MainImage, DeckForm_TitleBarImage);
    Attach(equalizer_, EqualizerForm_EQMainImage, EqualizerForm_EQTitleBarImage);
    Attach(playlist_, PlayListEditorForm_PLMainImage, PlayListEditorForm_PLTitleBarMainImage);
  }
  void TearDown() override { UnloadFixtureSkin(); }

  static void Attach(TSkinUnitTemplateForm &form, VELMAPSkinControls_IDs root, VELMAPSkinControls_IDs title) {
    form.ControlSet = SkinControlSetOf(root);
    form.RootControl = root;
    form.TitleBarControl = title;
    form.resize(SkinControls[root].Width, SkinControls[root].Height);
  }

  TSkinUnitTemplateForm deck_, equalizer_, playlist_;
};

TEST_F(SkinPaintingTest, LookOfEachControlPerState) {
  struct Case {
    const char *what;
    int id, mouseState, toggleState, x, y, picture;
  };
  const Case cases[] = {
      {"push released", 7, 1, 2, 12, 21, DeckN},    {"push pressed", 7, 0, 2, 12, 21, DeckA},
      {"push state 2", 7, 2, 2, 12, 21, DeckN},     {"push state 3", 7, 3, 2, 12, 21, DeckA},
      {"toggle pressed off", 13, 0, 2, 41, 21, DeckP1}, {"toggle pressed on", 13, 0, 3, 41, 21, DeckP2},
      {"toggle released off", 13, 1, 2, 41, 21, DeckN}, {"toggle released on", 13, 1, 3, 41, 21, DeckA},
      {"toggle state 2", 13, 2, 3, 41, 21, DeckN},  {"toggle state 3", 13, 3, 2, 41, 21, DeckA},
      {"title bar inactive", 2, 2, 2, 60, 5, DeckN}, {"title bar active", 2, 3, 2, 60, 5, DeckA},
      {"root where no control lies", 1, 1, 2, 5, 90, DeckN},
  };
  for (const Case &c : cases) {
    SkinControls[c.id].MouseState = uint8_t(c.mouseState);
    SkinControls[c.id].ToggleState = uint8_t(c.toggleState);
    const QImage image = deck_.RenderSkinForm();
    EXPECT_EQ(image.pixel(c.x, c.y), Encode(c.picture, c.x, c.y)) << c.what;
  }
}

TEST_F(SkinPaintingTest, PlayerStatePicturesAndLight) {
  for (int k = 0; k < 4; ++k) {
    SkinControls[DeckForm_PlayPauseStateImage].MouseState = uint8_t(k);
    const QImage image = deck_.RenderSkinForm();
    EXPECT_EQ(image.pixel(150, 20), Encode(PlayerState, k * 10, 0)) << k;
    EXPECT_EQ(image.pixel(165, 20), k == 0 ? Encode(PlayerState, 40, 0) : Encode(DeckN, 165, 20)) << k;
    EXPECT_EQ(SkinControls[DeckForm_PlayPauseStateImage].Value, k);
  }
}

TEST_F(SkinPaintingTest, PlainSliderFramesAndThumb) {
  SetControlValue(DeckForm_VolumeImage, 37);  // drag x 47: frame round(37 * 19 / 100) = 7
  QImage image = deck_.RenderSkinForm();
  EXPECT_EQ(image.pixel(10, 40), Encode(VolumeBar, 0, 7 * 10));
  // Thumb at 47 - 4; the strip holds 20 frames of 10 rows, then pressed and
  // released thumb pictures.
  EXPECT_EQ(image.pixel(43, 40), Encode(VolumeBar, 0, 201 + 11));
  SkinControls[DeckForm_VolumeImage].MouseState = MouseStatePressed;
  image = deck_.RenderSkinForm();
  EXPECT_EQ(image.pixel(43, 40), Encode(VolumeBar, 0, 201));
  SetControlValue(DeckForm_VolumeImage, 100);  // thumb stays inside the track
  image = deck_.RenderSkinForm();
  EXPECT_EQ(image.pixel(102, 40), Encode(VolumeBar, 0, 201));
  EXPECT_EQ(image.pixel(10, 40), Encode(VolumeBar, 0, 19 * 10));
  // A vertical band slider: frames side by side, 0 at the bottom.
  SetControlValue(EqualizerForm_EQBand1Image, 100);
  image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(20, 10 + 6), Encode(BandBar, 9 * 10, 6));
}

TEST_F(SkinPaintingTest, MaskedSlidersFrameByValueAndFillByMask) {
  SkinParameters.VELMAPSkin_UseMaskedSliderControls = 1;
  SkinBitmaps[SkinBmp_Deck_VolumeBarMask] = MakeSliderMask(10, 40, 100, 10, 40, 49);
  SkinBitmaps[SkinBmp_Deck_PositionBarMask] = MakeSliderMask(10, 60, 100, 10, 60, 69);
  SetControlValueRaw(DeckForm_VolumeImage, 37);  // frame 37 * 19 div 100 = 7, side by side
  SetControlValue(DeckForm_PosBarImage, 50);     // drag point on grey 128: level 51, threshold 131
  const QImage image = deck_.RenderSkinForm();
  EXPECT_EQ(image.pixel(10, 40), Encode(VolumeBar, 700, 0));
  EXPECT_EQ(image.pixel(60, 62), Encode(PositionBar, 60, 62));  // grey 128 < 131: full
  EXPECT_EQ(image.pixel(61, 62), Encode(DeckN, 61, 62));        // grey 131: empty
  EXPECT_EQ(image.pixel(10, 69), Encode(PositionBar, 10, 69));
}

TEST_F(SkinPaintingTest, ResizableWindowFollowsItsWidth) {
  // Sheet: TL 20, TM 30, TH 10, TR 25 wide: the close button's released
  // picture starts at 21 + 31 + 11 + 26 = 89.
  QImage image = playlist_.RenderSkinForm();
  EXPECT_EQ(image.pixel(85, 3), Encode(PlaylistSheet, 89, 0));
  EXPECT_EQ(SkinControlRect(PlayListEditorForm_PLCloseWindowButton).left(), 85);
  playlist_.resize(110, 60);  // one filler tile wider
  image = playlist_.RenderSkinForm();
  EXPECT_EQ(image.pixel(95, 3), Encode(PlaylistSheet, 89, 0));
  EXPECT_EQ(SkinControlRect(PlayListEditorForm_PLCloseWindowButton).left(), 95);
  // Pressed: the picture below the released one.
  SkinControls[PlayListEditorForm_PLCloseWindowButton].MouseState = MouseStatePressed;
  image = playlist_.RenderSkinForm();
  EXPECT_EQ(image.pixel(95, 3), Encode(PlaylistSheet, 89, 9));
  // Active title band: one title height plus one below the inactive band.
  SkinControls[PlayListEditorForm_PLTitleBarMainImage].MouseState = 3;
  image = playlist_.RenderSkinForm();
  EXPECT_EQ(image.pixel(20 + 10, 0), Encode(PlaylistSheet, 21, 16));
  // 7 pixels over whole tiles: the title row stays closed up to the right piece.
  playlist_.resize(107, 60);
  image = playlist_.RenderSkinForm();
  for (int x = 0; x < 107; ++x) EXPECT_EQ(qBlue(image.pixel(x, 1)) >> 4, PlaylistSheet) << x;
  // The bottom pieces follow the height.
  EXPECT_EQ(SkinControls[PlayListEditorForm_PLBottomRightImage].Top, 48);
}

TEST_F(SkinPaintingTest, LevelMetersByValueOrDark) {
  SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOn;
  SkinControls[EqualizerForm_EQRightVolLevelCanvas].ToggleState = ToggleStateOff;  // a click flipped it
  SetControlValueRaw(EqualizerForm_EQLeftVolLevelCanvas, 50);
  SetControlValueRaw(EqualizerForm_EQRightVolLevelCanvas, 100);
  QImage image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(150, 20), Encode(LevelVisuals, 2 * 10, 0));
  EXPECT_EQ(image.pixel(165, 20), Encode(LevelVisuals, 4 * 10, 0));
  SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOff;
  image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(150, 20), Encode(EqN, 150, 20));
  EXPECT_EQ(image.pixel(165, 20), Encode(EqN, 165, 20));
}

TEST_F(SkinPaintingTest, IndicatorStates) {
  for (int id = 19; id <= 25; ++id) SkinControls[id].Visible = true;
  MediaIndicatorIdle = true;
  MediaIndicatorState = 9;
  UpdateMediaTypeIndicators();
  for (int id = 21; id <= 25; ++id) EXPECT_EQ(SkinControls[id].MouseState, 3) << id;
  EXPECT_EQ(MediaIndicatorState, 0);
  MediaIndicatorIdle = false;
  MediaIndicatorState = 12;
  UpdateMediaTypeIndicators();
  EXPECT_EQ(SkinControls[23].MouseState, 3);
  EXPECT_EQ(SkinControls[21].MouseState, 2);
  EXPECT_EQ(GetControlText(DeckForm_mp3modCDVideoUrlTextWindow), QStringLiteral("CD"));
  EXPECT_EQ(MediaIndicatorState, 12);
  StereoIndicatorState = 1;
  UpdateMonoStereoIndicators();
  EXPECT_EQ(SkinControls[DeckForm_MonoButton].MouseState, 2);
  EXPECT_EQ(SkinControls[DeckForm_StereoButton].MouseState, 3);
}

// Stopping leaves a media state (10-14) behind with the idle flag set: the
// lights then run the idle phases 0-9 only, and the media-type text keeps the
// name of the stopped media instead of walking through the other types.
TEST_F(SkinPaintingTest, StoppedMediaRunsOnlyTheIdlePhases) {
  const char *const names[] = {"MP3", "MOD", "CD", "VIDEO", "URL"};
  for (int media = 10; media <= 14; ++media) {
    SCOPED_TRACE(media);
    MediaIndicatorIdle = false;
    MediaIndicatorState = media;
    UpdateMediaTypeIndicators();
    MediaIndicatorIdle = true;  // the Stop button
    for (int tick = 0; tick < 25; ++tick) {
      UpdateMediaTypeIndicators();
      EXPECT_GE(MediaIndicatorState, 0) << tick;
      EXPECT_LE(MediaIndicatorState, 9) << tick;
      EXPECT_EQ(GetControlText(DeckForm_mp3modCDVideoUrlTextWindow), QLatin1String(names[media - 10])) << tick;
    }
  }
  // Out-of-range states start the idle animation from its first phase.
  for (int state : {-4, 15, 1000}) {
    MediaIndicatorState = state;
    UpdateMediaTypeIndicators();
    EXPECT_EQ(MediaIndicatorState, 0) << state;
  }
  MediaIndicatorIdle = false;
}

// ---- Visual effects -------------------------------------------------------------------------

TEST_F(SkinPaintingTest, NextAvailableVisualEffect) {
  // 82-86 lie on the equalizer's canvas 81; the fixture's 86 is placed there too.
  struct Case {
    int canvas, current, disable, expected;
  };
  const Case cases[] = {{81, 0, 0, 1}, {81, 3, 0, 4}, {81, 6, 0, 7}, {81, 7, 0, 0}, {81, 3, 1, 5},
                        {81, 5, 1, 7}, {43, 0, 0, 7}, {43, 7, 0, 0}, {81, 42, 0, 0}, {81, -3, 0, 0}};
  for (const Case &c : cases) {
    SkinParameters.VELMAPSKIN_DisableSomeInternalVisualEffects = uint8_t(c.disable);
    EXPECT_EQ(NextAvailableVisualEffect(c.canvas, c.current), c.expected) << c.canvas << " " << c.current;
  }
  EXPECT_EQ(ColumnSourceIndex(0, 303, 128), 0);
  EXPECT_EQ(ColumnSourceIndex(1, 303, 128), 0);
  EXPECT_EQ(ColumnSourceIndex(2, 303, 128), 1);
  EXPECT_EQ(ColumnSourceIndex(302, 303, 128), 127);
}

TEST_F(SkinPaintingTest, OnlyTheSpectrumColumnsThatMovedAreRedrawn) {
  // Canvas 81: 40,20 100x50; column c shows band round(c * 1.28).
  Options_EQCurrentVisualEffect.Value = 3;
  std::array<int32_t, 128> drawn{};
  drawn.fill(0);
  drawn[20] = 50;
  struct Case {
    const char *what;
    std::function<void(std::array<int32_t, 128> &)> change;
    QRect expected;
  };
  const Case cases[] = {
      {"nothing moved", [](auto &) {}, QRect()},
      {"a value at the same height", [](auto &v) { v[0] = 1; }, QRect()},
      {"one band", [](auto &v) { v[10] = 60; }, QRect(48, 20, 1, 50)},
      {"a band falling", [](auto &v) { v[20] = 0; }, QRect(56, 20, 1, 50)},
      {"the first and the last band", [](auto &v) { v[0] = 100, v[127] = 30; }, QRect(40, 20, 100, 50)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::array<int32_t, 128> now = drawn;
    c.change(now);
    const QRect moved = FFT128ChangedColumns(drawn, now);
    EXPECT_EQ(moved, c.expected);
    // Redrawing only that part gives what a whole drawing gives.
    FFT128BandValues = drawn;
    equalizer_.RenderSkinForm();
    FFT128BandValues = now;
    SkinPixelSurfacePixels = 0;
    const QImage part = equalizer_.RenderSkinForm(QRegion(moved)).copy();
    // The columns' picture covers the moved ones, not the canvas.
    EXPECT_LE(SkinPixelSurfacePixels, uint64_t(moved.width()) * uint64_t(moved.height()));
    EXPECT_EQ(part, equalizer_.RenderSkinForm());
  }
  std::array<int32_t, 128> now = drawn;
  now[10] = 60;
  SkinControls[EqualizerForm_EQFFT128VisualEffects].Visible = false;
  EXPECT_TRUE(FFT128ChangedColumns(drawn, now).isEmpty()) << "no spectrum drawn";
}

// Each effect's frame repaints only the part of its canvas that moved (the
// meters only the meter whose frame moved), and that part alone redrawn
// gives what a whole drawing gives.
TEST_F(SkinPaintingTest, EachEffectRepaintsOnlyWhatMovedOnItsCanvas) {
  // Canvas 81: 40,20 100x50; areas 83 and 84 its halves; meters 150,20 and 165,20 10x40.
  SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOn;
  struct Case {
    const char *what;
    int effect;
    std::function<void()> change;
    QRect bounds;  // empty: nothing to repaint
  };
  const QRect canvas(40, 20, 100, 50);
  const Case cases[] = {
      {"a bar's frame", 2, [] { FFT10BandValues[3] = 100; }, QRect(72, 28, 8, 40)},
      {"a bar within its frame", 2, [] { FFT10BandValues[3] = 1; }, QRect()},
      {"one spectrum band", 3, [] { FFT128BandValues[10] = 60; }, QRect(48, 20, 1, 50)},
      {"a left channel column", 4, [] { ChannelFFTValues[0].Left = 90; }, QRect(40, 20, 1, 50)},
      {"both channels", 4, [] { ChannelFFTValues[63].Left = 90, ChannelFFTValues[0].Right = 90; },
       QRect(89, 20, 2, 50)},
      {"a right channel value at the same height", 4, [] { ChannelFFTValues[5].Right = 1; }, QRect()},
      {"a wave dot", 5, [] { VisualWaveValues[507] = 90; }, QRect(139, 20, 1, 50)},
      {"a right wave dot", 6, [] { ChannelWaveValues[128].Right = 0; }, QRect(115, 20, 1, 50)},
      {"the pre-amp under the curve", 1, [] { SetControlValueRaw(EqualizerForm_EQPreAmpImage, 90); }, canvas},
      {"a meter's frame", 7, [] { SetControlValueRaw(EqualizerForm_EQRightVolLevelCanvas, 100); },
       QRect(165, 20, 10, 40)},
      {"a meter within its frame", 7, [] { SetControlValueRaw(EqualizerForm_EQLeftVolLevelCanvas, 2); }, QRect()},
      {"the meters switched off", 7,
       [] { SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOff; },
       QRect(150, 20, 25, 40)},
      {"a spectrum band under the curve", 1, [] { FFT128BandValues[10] = 60; }, QRect()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Options_EQCurrentVisualEffect.Value = c.effect;
    FFT10BandValues.fill(0);
    FFT128BandValues.fill(0);
    ChannelFFTValues.fill({0, 0});
    VisualWaveValues.fill(50);
    ChannelWaveValues.fill({50, 50});
    SetControlValueRaw(EqualizerForm_EQPreAmpImage, 50);
    SetControlValueRaw(EqualizerForm_EQLeftVolLevelCanvas, 0);
    SetControlValueRaw(EqualizerForm_EQRightVolLevelCanvas, 0);
    SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOn;
    const TAnalyserPicture drawn = CurrentAnalyserPicture();
    equalizer_.RenderSkinForm();
    c.change();
    const TAnalyserPicture now = CurrentAnalyserPicture();
    const QRegion moved = VisualEffectChangedArea(EqualizerForm_EQGraphicsEffectsCanvas, c.effect, drawn, now) |
                          LevelMetersChangedArea(drawn, now);
    EXPECT_EQ(moved.boundingRect(), c.bounds);
    const QImage part = equalizer_.RenderSkinForm(moved).copy();
    EXPECT_EQ(part, equalizer_.RenderSkinForm());
  }
  // Nothing is drawn from the data on a canvas the skin hides, nor on the deck's.
  Options_EQCurrentVisualEffect.Value = 3;
  const TAnalyserPicture drawn = CurrentAnalyserPicture();
  FFT128BandValues[10] = 90;
  const TAnalyserPicture now = CurrentAnalyserPicture();
  EXPECT_TRUE(VisualEffectChangedArea(DeckForm_GraphicsEffectsCanvas, 3, drawn, now).isEmpty());
  EXPECT_FALSE(VisualEffectDrawsData(DeckForm_GraphicsEffectsCanvas, 3));
  EXPECT_TRUE(VisualEffectDrawsData(EqualizerForm_EQGraphicsEffectsCanvas, 3));
  SkinControls[EqualizerForm_EQGraphicsEffectsCanvas].Visible = false;
  EXPECT_FALSE(VisualEffectDrawsData(EqualizerForm_EQGraphicsEffectsCanvas, 3));
  EXPECT_TRUE(VisualEffectChangedArea(EqualizerForm_EQGraphicsEffectsCanvas, 3, drawn, now).isEmpty());
  EXPECT_EQ(equalizer_.RenderSkinForm().pixel(48, 20), Encode(EqN, 48, 20)) << "a hidden canvas shows the root";
  Options_EQCurrentVisualEffect.Value = 0;
}

TEST_F(SkinPaintingTest, SpectrumColumnsStayInsideTheCanvas) {
  // Canvas 81: 40,20 100x50.
  Options_EQCurrentVisualEffect.Value = 3;
  FFT128BandValues.fill(0);
  FFT128BandValues[0] = 100;
  FFT128BandValues[127] = 250;  // clamped to 100
  QImage image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(40, 69), qRgb(0, 0, 200));   // ramp entry 0 at the bottom
  EXPECT_EQ(image.pixel(40, 20), qRgb(15, 0, 200));  // higher rows repeat the last filled entry
  EXPECT_EQ(image.pixel(60, 69), qRgb(0, 0, 200));   // value 0 still colours the bottom pixel
  EXPECT_EQ(image.pixel(60, 68), Encode(EqP1, 60, 68));
  EXPECT_EQ(image.pixel(139, 20), qRgb(15, 0, 200));
  EXPECT_EQ(image.pixel(40, 19), Encode(EqN, 40, 19));

  // Effect 4 with the right channel area running past the canvas's right edge.
  SkinControls[EqualizerForm_EQGraphicsRightCanvas].Width = 80;
  Options_EQCurrentVisualEffect.Value = 4;
  for (auto &pair : ChannelFFTValues) pair = {100, 100};
  image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(139, 69), qRgb(0, 0, 200));
  EXPECT_EQ(image.pixel(140, 69), Encode(EqN, 140, 69));
  EXPECT_EQ(image.pixel(160, 30), Encode(EqN, 160, 30));

  // Waveform dots: only the dot at the value's height.
  Options_EQCurrentVisualEffect.Value = 5;
  VisualWaveValues.fill(50);
  image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(40, 69 - 24), qRgb(15, 100, 0));  // round(50 * 49 / 100) = 24 (half to even)
  EXPECT_EQ(image.pixel(40, 69), Encode(EqP1, 40, 69));
}

TEST_F(SkinPaintingTest, AnalyserFramesRedrawOnlyTheirAreasAndMatchAWholeDrawing) {
  // The analyser's frames repaint the canvas and meter areas alone: drawn
  // that way, the window must look as if it had been drawn whole.
  const QRegion areas = QRegion(SkinControlRect(EqualizerForm_EQGraphicsEffectsCanvas)) +
                        SkinControlRect(EqualizerForm_EQLeftVolLevelCanvas) +
                        SkinControlRect(EqualizerForm_EQRightVolLevelCanvas);
  SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState = ToggleStateOn;
  Options_EQCurrentVisualEffect.Value = 3;
  FFT128BandValues.fill(10);
  SetControlValueRaw(EqualizerForm_EQLeftVolLevelCanvas, 10);
  equalizer_.RenderSkinForm();
  struct Frame {
    int band, left, right;
  };
  const Frame frames[] = {{90, 50, 100}, {0, 0, 0}, {55, 100, 20}};
  for (const Frame &f : frames) {
    FFT128BandValues.fill(f.band);
    SetControlValueRaw(EqualizerForm_EQLeftVolLevelCanvas, f.left);
    SetControlValueRaw(EqualizerForm_EQRightVolLevelCanvas, f.right);
    const QImage part = equalizer_.RenderSkinForm(areas);
    TSkinUnitTemplateForm whole;
    Attach(whole, EqualizerForm_EQMainImage, EqualizerForm_EQTitleBarImage);
    EXPECT_EQ(part, whole.RenderSkinForm()) << f.band << " " << f.left << " " << f.right;
  }
  // A change outside the areas (band slider 60 at 20,10 10x80) waits for a
  // whole drawing.
  const QRect band(20, 10, 10, 80);
  SetControlValue(60, 0);
  const QImage before = equalizer_.RenderSkinForm().copy(band);
  SetControlValue(60, 100);
  EXPECT_EQ(equalizer_.RenderSkinForm(areas).copy(band), before);
  EXPECT_NE(equalizer_.RenderSkinForm().copy(band), before);
}

TEST_F(SkinPaintingTest, EffectBackgroundsBarsAndForeignCanvases) {
  // Effect 7: the canvas's own active picture.
  Options_EQCurrentVisualEffect.Value = 7;
  QImage image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(70, 40), Encode(EqA, 70, 40));
  // Effect 2: ten bars of the strip of 85 (2,4 8x40, 5 frames side by side),
  // bar i at 40 + 2 + 10 i, every top at 20 + 2 * 4.
  Options_EQCurrentVisualEffect.Value = 2;
  FFT10BandValues.fill(0);
  FFT10BandValues[0] = 100;
  FFT10BandValues[9] = -40;  // clamped to 0
  image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(42, 28), Encode(FFTVisuals, 4 * 8, 0));
  EXPECT_EQ(image.pixel(52, 28), Encode(FFTVisuals, 0, 0));
  EXPECT_EQ(image.pixel(132, 28), Encode(FFTVisuals, 0, 0));
  EXPECT_EQ(image.pixel(41, 28), Encode(EqP1, 41, 28));
  EXPECT_EQ(GetControlValue(EqualizerForm_EQFFT10VisualEffects), -40);  // holds the tenth band
  // Effect 6: two waveforms, each in its own half.
  Options_EQCurrentVisualEffect.Value = 6;
  for (auto &pair : ChannelWaveValues) pair = {0, 100};
  image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(45, 69), qRgb(0, 100, 0));    // left at 0: bottom dot
  EXPECT_EQ(image.pixel(95, 20), qRgb(15, 100, 0));   // right at 100: top dot
  EXPECT_EQ(image.pixel(95, 69), Encode(EqP2, 95, 69));
  // The equalizer's effects are not offered on the deck's canvas: it keeps the root's picture.
  Options_DeckCurrentVisualEffect.Value = 3;
  image = deck_.RenderSkinForm();
  EXPECT_EQ(image.pixel(130, 50), Encode(DeckN, 130, 50));
  Options_DeckCurrentVisualEffect.Value = 0;
  Options_EQCurrentVisualEffect.Value = 0;
}

TEST_F(SkinPaintingTest, PreampLineAndCurveAreClipped) {
  Options_EQCurrentVisualEffect.Value = 1;
  SetControlValueRaw(EqualizerForm_EQPreAmpImage, 100);
  for (int i = 0; i < 10; ++i) SetControlValueRaw(EqualizerForm_EQBand1Image + 2 * i, 250);  // far above the canvas
  QImage image = equalizer_.RenderSkinForm();
  // h = 50 - 2 * 5 - 1 = 39; pre-amp 100 puts the line at the band's top.
  EXPECT_EQ(image.pixel(41, 25), Encode(FFTVisuals, 1, 40 + 1));
  for (int x = 30; x < 150; ++x) EXPECT_EQ(image.pixel(x, 19), Encode(EqN, x, 19)) << x;
  // Bands at 100: the red curve runs along the canvas's top row.
  for (int i = 0; i < 10; ++i) SetControlValueRaw(EqualizerForm_EQBand1Image + 2 * i, 100);
  SetControlValueRaw(EqualizerForm_EQPreAmpImage, 0);
  image = equalizer_.RenderSkinForm();
  EXPECT_EQ(image.pixel(90, 20), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(41, 25 + 39), Encode(FFTVisuals, 1, 41));
  Options_EQCurrentVisualEffect.Value = 0;
}

// A window redraws only the rectangles that changed, one by one; the result
// is the same picture a whole drawing gives.
TEST_F(SkinPaintingTest, APartDrawnRectangleByRectangleMatchesTheWholeDrawing) {
  deck_.RenderSkinForm();
  SetControlValue(DeckForm_VolumeImage, 80);
  SkinControls[7].MouseState = 0;
  const QRegion changed = QRegion(SkinControlRect(DeckForm_VolumeImage)) + QRegion(SkinControlRect(7));
  ASSERT_GT(changed.rectCount(), 1);
  const QImage part = deck_.RenderSkinForm(changed).copy();
  const QImage whole = deck_.RenderSkinForm();
  EXPECT_EQ(part, whole);
  EXPECT_EQ(part.pixel(12, 21), Encode(DeckA, 12, 21)) << "the pressed button";
}

// On screen the window draws into Qt's backing store alone: pixel work
// (masked fills) lands there too, and a repaint of a few rectangles leaves
// the rest as the last drawing left it.
TEST_F(SkinPaintingTest, OnScreenAPartRepaintKeepsTheRestOfTheWindow) {
  SkinParameters.VELMAPSkin_UseMaskedSliderControls = 1;
  SkinBitmaps[SkinBmp_Deck_PositionBarMask] = MakeSliderMask(10, 60, 100, 10, 60, 69);
  SetControlValue(DeckForm_PosBarImage, 50);
  deck_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&deck_));
  auto onScreen = [&] {
    QCoreApplication::processEvents();
    return deck_.screen()->grabWindow(deck_.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  EXPECT_EQ(onScreen(), deck_.RenderSkinForm());
  EXPECT_EQ(onScreen().pixel(60, 62), Encode(PositionBar, 60, 62)) << "the masked fill";
  SetControlValue(DeckForm_VolumeImage, 80);
  SkinControls[7].MouseState = 0;
  // Outside the repainted part (a control the skin places: one with no size
  // has nothing to draw).
  SetControlValue(DeckForm_PosBarImage, 20);
  deck_.update(QRegion(SkinControlRect(DeckForm_VolumeImage)) + QRegion(SkinControlRect(7)));
  QImage shown = onScreen();
  EXPECT_EQ(shown.pixel(12, 21), Encode(DeckA, 12, 21)) << "the pressed button";
  EXPECT_EQ(shown.pixel(5, 90), Encode(DeckN, 5, 90)) << "the root, drawn before";
  // The position slider is not drawn yet, so the window still counts as changed.
  EXPECT_TRUE(deck_.InvalidateSkinFormIfChanged());
  shown = onScreen();
  EXPECT_EQ(shown, deck_.RenderSkinForm());
  EXPECT_FALSE(deck_.InvalidateSkinFormIfChanged());
}

// Records the region of every paint event of a window.
class PaintRegions : public QObject {
public:
  QRegion painted;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) painted |= static_cast<QPaintEvent *>(event)->region();
    return false;
  }
};

TEST_F(SkinPaintingTest, AChangedControlRepaintsOnlyWhatItCanTouch) {
  // A timer that changes one control (a pressed button, a slider's value)
  // repaints and sends that control's area, not the whole window, and the
  // window still shows exactly what a whole drawing gives.
  deck_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&deck_));
  QCoreApplication::processEvents();
  EXPECT_FALSE(deck_.InvalidateSkinFormIfChanged()) << "drawn whole once";
  PaintRegions spy;
  deck_.installEventFilter(&spy);
  auto onScreen = [&] {
    QCoreApplication::processEvents();
    return deck_.screen()->grabWindow(deck_.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  struct Change {
    const char *what;
    std::function<void()> apply;
    int control;
  };
  const Change changes[] = {
      {"a pressed button", [] { SkinControls[7].MouseState = 0; }, 7},
      {"the volume slider", [] { SetControlValue(DeckForm_VolumeImage, 80); }, DeckForm_VolumeImage},
      {"the position slider", [] { SetControlValue(DeckForm_PosBarImage, 30); }, DeckForm_PosBarImage},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    spy.painted = QRegion();
    c.apply();
    EXPECT_TRUE(deck_.InvalidateSkinFormIfChanged());
    const QImage shown = onScreen();
    EXPECT_FALSE(spy.painted.isEmpty());
    EXPECT_TRUE((spy.painted - SkinControlPaintArea(c.control, deck_.width())).isEmpty())
        << "painted " << spy.painted.boundingRect().width() << "x" << spy.painted.boundingRect().height();
    EXPECT_FALSE(deck_.InvalidateSkinFormIfChanged()) << "nothing left to draw";
    EXPECT_EQ(shown, deck_.RenderSkinForm());
  }
  deck_.removeEventFilter(&spy);
}

TEST_F(SkinPaintingTest, NothingIsDrawnWithoutASkin) {
  SkinLoaded = false;
  const QImage image = deck_.RenderSkinForm();
  EXPECT_EQ(image.pixel(12, 21), qRgb(0, 0, 0));
}

}  // namespace

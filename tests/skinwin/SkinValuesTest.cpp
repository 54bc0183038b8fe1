// Hit testing, slider maths and the control accessors, on the fixture skin.
#include "SkinFixture.h"

#include "skin/SkinControlValues.h"

#include <gtest/gtest.h>

using namespace skinfixture;

namespace {

class SkinValues : public ::testing::Test {
protected:
  void SetUp() override { LoadFixtureSkin(); }
  void TearDown() override { UnloadFixtureSkin(); }
};

TEST(SkinSliderMaths, RoundsHalvesToEven) {
  EXPECT_EQ(SkinRound(2.5), 2);
  EXPECT_EQ(SkinRound(3.5), 4);
  EXPECT_EQ(SkinRound(127.5), 128);
  EXPECT_EQ(SkinRound(-0.5), 0);
}

TEST(SkinSliderMaths, PointsValuesFramesAndMaskLevels) {
  struct Case {
    const char *what;
    int p, lo, size;
    bool vertical;
    int value;
  };
  // A 100-pixel track from window x 20: the two pixels at each end snap.
  const Case reads[] = {
      {"left end snaps", 21, 20, 100, false, 0},      {"right end snaps", 119, 20, 100, false, 100},
      {"middle", 70, 20, 100, false, 50},             {"before the track", 5, 20, 100, false, 0},
      {"past the track", 300, 20, 100, false, 100},   {"half to even", 21, 20, 8, false, 0},
      {"vertical top is 100", 10, 10, 80, true, 100}, {"vertical bottom is 0", 89, 10, 80, true, 0},
      {"vertical middle", 50, 10, 80, true, 50},      {"exact half rounds even", 25, 20, 8, false, 62},
  };
  for (const Case &c : reads)
    EXPECT_EQ(SliderValueFromPoint(c.p, c.lo, c.size, c.vertical).value(), c.value) << c.what;
  EXPECT_FALSE(SliderValueFromPoint(10, 0, 0, false).has_value());

  EXPECT_EQ(SliderPointFromValue(37, 10, 100, false), 47);
  EXPECT_EQ(SliderPointFromValue(0, 10, 80, true), 90);
  EXPECT_EQ(SliderPointFromValue(100, 10, 80, true), 10);
  // round(25 * 10 / 100) = round(2.5) = 2, not 3.
  EXPECT_EQ(SliderPointFromValue(25, 0, 10, false), 2);

  // 20 frames over 100 pixels, drag 37 pixels in: round(37 * 19 / 100) = 7.
  EXPECT_EQ(SliderFrameFromPoint(47, 10, 100, 20, false), 7);
  EXPECT_EQ(SliderFrameFromPoint(10, 10, 80, 10, true), 9);  // top of a vertical strip: last frame
  EXPECT_EQ(SliderFrameFromPoint(10, 10, 100, 0, false), 0);  // no frames: no division by zero

  EXPECT_EQ(MaskLevelToValue(0), 0);
  EXPECT_EQ(MaskLevelToValue(255), 101);
  EXPECT_EQ(ValueToMaskLevel(0), 0);
  EXPECT_EQ(ValueToMaskLevel(100), 256);
  EXPECT_EQ(ValueToMaskLevel(50), 129);  // round(127.5) = 128, + 1
}

TEST_F(SkinValues, SetSliderValueClampsAndPlacesTheThumb) {
  const struct {
    int set, stored, dragX;
  } cases[] = {{150, 100, 110}, {-5, 0, 10}, {37, 37, 47}, {50, 50, 60}};
  for (const auto &c : cases) {
    SetControlValue(DeckForm_VolumeImage, c.set);
    EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), c.stored) << c.set;
    EXPECT_EQ(SkinControls[DeckForm_VolumeImage].DragX, c.dragX) << c.set;
    EXPECT_EQ(GetSliderValueFromThumb(DeckForm_VolumeImage), c.stored) << c.set;
  }
  // Vertical band slider: 0 is at the bottom.
  SetControlValue(EqualizerForm_EQBand1Image, 0);
  EXPECT_EQ(SkinControls[EqualizerForm_EQBand1Image].DragY, 90);
  // Without a skin the setters leave the drag point alone.
  SkinLoaded = false;
  SetControlValue(DeckForm_VolumeImage, 80);
  EXPECT_EQ(SkinControls[DeckForm_VolumeImage].DragX, 60);
  EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), 80);
}

TEST_F(SkinValues, HitTestTable) {
  // Panel buttons lie at the panel's own Left and Top (0, -30) plus theirs.
  SkinControls[DeckForm_PlayButton].Visible = true;
  struct Case {
    const char *what;
    int root, x, y, expected;
  };
  const Case cases[] = {
      {"push button", 1, 12, 22, DeckForm_PlayButton},
      {"overlap: the higher id wins", 1, 27, 22, DeckForm_PauseButton},
      {"toggle on the title bar", 1, 105, 5, DeckForm_ShuffleButton},
      {"title bar alone is the root", 1, 60, 5, DeckForm_MainImage},
      {"invisible control", 1, 62, 22, DeckForm_MainImage},
      {"thumb over its track hits the track", 1, 12, 42, DeckForm_VolumeImage},
      {"bottom edge is outside", 1, 12, 30, DeckForm_MainImage},
      {"nothing", 1, 5, 90, DeckForm_MainImage},
      {"panel child through the window", 87, 2, -28, PlayListEditorForm_PLMainImage},
  };
  for (const Case &c : cases) {
    const auto root = static_cast<VELMAPSkinControls_IDs>(c.root);
    EXPECT_EQ(HitTestSkinControl(SkinControlSetOf(root), root, c.x, c.y), c.expected) << c.what;
  }
  // The panel's own hit test reaches its children.
  EXPECT_EQ(HitTestSkinControl(SkinControlSetOf(PlayListEditorForm_PLPanel1), PlayListEditorForm_PLPanel1, 2,
                               -30 + 10),
            PlayListEditorForm_PLAddDirButton);
  EXPECT_EQ(HitTestSkinControl(SkinControlSetOf(PlayListEditorForm_PLPanel1), PlayListEditorForm_PLPanel1, 2,
                               -30 + 8),
            PlayListEditorForm_PLPanel1);
}

TEST_F(SkinValues, MaskedSlidersHitAndReadOnlyGreyPixels) {
  SkinParameters.VELMAPSkin_UseMaskedSliderControls = 1;
  // Grey only on rows 42..47 of the volume slider's rectangle (10,40 100x10).
  SkinBitmaps[SkinBmp_Deck_VolumeBarMask] = MakeSliderMask(10, 40, 100, 10, 42, 47);
  const auto deck = SkinControlSetOf(DeckForm_MainImage);
  EXPECT_EQ(HitTestSkinControl(deck, DeckForm_MainImage, 50, 44), DeckForm_VolumeImage);
  EXPECT_EQ(HitTestSkinControl(deck, DeckForm_MainImage, 50, 40), DeckForm_MainImage);  // red pixel
  EXPECT_EQ(HitTestSkinControl(deck, DeckForm_MainImage, 115, 44), DeckForm_MainImage);  // outside

  // The setter picks the last pixel of the highest level at or below the target.
  SetControlValue(DeckForm_VolumeImage, 50);
  const StringIdentStructure &v = SkinControls[DeckForm_VolumeImage];
  EXPECT_EQ(v.Value, 50);
  EXPECT_EQ(v.DragY, 47);
  const int g = (v.DragX - 10) * 255 / 99;
  EXPECT_LE(g, 129);
  EXPECT_GT((v.DragX + 1 - 10) * 255 / 99, 129);
  // Read back: may come out one or two higher.
  const int back = GetSliderValueFromThumb(DeckForm_VolumeImage);
  EXPECT_GE(back, 50);
  EXPECT_LE(back, 52);
  // A drag point on a red pixel keeps the stored value; one off the bitmap too.
  SetControlDragPoint(DeckForm_VolumeImage, 50, 40);
  EXPECT_EQ(GetSliderValueFromThumb(DeckForm_VolumeImage), 50);
  SetControlDragPoint(DeckForm_VolumeImage, 5000, -3);
  EXPECT_EQ(GetSliderValueFromThumb(DeckForm_VolumeImage), 50);
  // No pixel at or below the target (a mask without level 0): the point still
  // lies on the slider.
  QImage mask = MakeSliderMask(10, 40, 100, 10, 42, 47);
  for (int y = 42; y <= 47; ++y) mask.setPixel(10, y, qRgb(255, 0, 0));
  SkinBitmaps[SkinBmp_Deck_VolumeBarMask] = mask;
  SetControlValue(DeckForm_VolumeImage, 0);
  EXPECT_GE(SkinGreyLevelAt(mask, v.DragX, v.DragY), 0);
}

TEST_F(SkinValues, StepControlValueAlwaysRunsTheHandler) {
  int calls = 0;
  SetSkinControlClickHandler(DeckForm_VolumeImage, [&] { ++calls; });
  const struct {
    int start, min, max, step, expected;
  } cases[] = {{98, 0, 100, 5, 100}, {100, 0, 100, 5, 100}, {3, 0, 100, -5, 0}, {120, 0, 100, 5, 120}};
  for (const auto &c : cases) {
    SetControlValueRaw(DeckForm_VolumeImage, c.start);
    StepControlValue(DeckForm_VolumeImage, c.min, c.max, c.step);
    // A value already outside the range is not corrected (the setter clamps to 100).
    EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), std::min(c.expected, 100)) << c.start;
  }
  EXPECT_EQ(calls, 4);
  StepControlValue(DeckForm_VolumeImage, 0, 100, 0);
  EXPECT_EQ(calls, 4);
  SetSkinControlClickHandler(DeckForm_VolumeImage, nullptr);
}

TEST_F(SkinValues, ReleaseFlipsToggleStateOfEveryControl) {
  SetControlChecked(DeckForm_PlayButton, false);
  const bool expected[] = {true, false, true};
  for (bool e : expected) {
    SetControlMouseState(DeckForm_PlayButton, MouseStatePressed);
    SetControlMouseState(DeckForm_PlayButton, MouseStateReleased);
    EXPECT_EQ(GetControlChecked(DeckForm_PlayButton), e);
  }
  SetControlToggleState(DeckForm_PlayButton, 7);
  SetControlMouseState(DeckForm_PlayButton, MouseStateReleased);
  EXPECT_EQ(GetControlToggleState(DeckForm_PlayButton), ToggleStateOff);
}

TEST(SkinTags, PlaceholdersAreReplacedInOnePass) {
  TPlayListBoxItem item;
  item.PlaylistItemTitle = QStringLiteral("Song %02 of 100%");
  item.PlaylistItemArtist = QStringLiteral("Band");
  item.PlaylistItemAlbum = QStringLiteral("Album");
  item.PlaylistItemYear = QStringLiteral("1999");
  item.PlaylistItemGenre = QStringLiteral("Rock");
  item.PlaylistItemFileName = QStringLiteral("/music/a/track.one.mp3");
  item.PlaylistItemTrack = 4;
  const struct {
    const char *format, *expected;
  } hints[] = {
      {"%02 - %01", "Band - Song %02 of 100%"},
      {"%03 (%04) [%05]", "Album (1999) [Rock]"},
      {"%06|%07|%08|%09", "track.one.mp3|/music/a/track.one.mp3|12|4"},
      {"no placeholders %10 %0", "no placeholders %10 %0"},
      {"%%01%", "%Song %02 of 100%%"},
  };
  for (const auto &h : hints) {
    SetControlHintFromTags(DeckForm_SongTitleWindow, item, QString::fromUtf8(h.format), 12);
    EXPECT_EQ(GetControlHint(DeckForm_SongTitleWindow), QString::fromUtf8(h.expected)) << h.format;
  }
  // Encoder names: %06 without extension, %07 and %08 kept, %09 the CD track.
  EXPECT_EQ(FormatTagText(item, QStringLiteral("%06 %07 %08")), QStringLiteral("track.one %07 %08"));
  item.PlaylistItemFileName = QStringLiteral("/dev/cdrom/Track10.cda");
  EXPECT_EQ(FormatTagText(item, QStringLiteral("%09 %02")), QStringLiteral("10 Band"));
  item.PlaylistItemFileName = QStringLiteral("/dev/cdrom/Track03.cda");
  EXPECT_EQ(FormatTagText(item, QStringLiteral("%09")), QStringLiteral("03"));
  // Not a CD track: no number, and no failure.
  item.PlaylistItemFileName = QStringLiteral("/music/song.mp3");
  EXPECT_EQ(FormatTagText(item, QStringLiteral("[%09]")), QStringLiteral("[]"));
  EXPECT_EQ(GetCDTrackNumberFromFileName(QStringLiteral("Track01.cda")).value(), 0);
}

TEST_F(SkinValues, ValueTextsOfHeldSliders) {
  EXPECT_EQ(GetControlValueText(DeckForm_PosBarImage, 42), QStringLiteral("42%"));
  EXPECT_EQ(GetControlValueText(PlayListEditorForm_PLScrollImage, 7), QStringLiteral("PL File: 7%"));
  EXPECT_EQ(GetControlValueText(CDDatabaseForm_DBScrollButton, 9), QStringLiteral("DB File: 9%"));
  EXPECT_EQ(GetControlValueText(DeckForm_PlayButton, 9), QString());
}

}  // namespace

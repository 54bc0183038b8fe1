/*
 * Builds a small fixed skin straight into the engine's globals, with no skin files involved.
 * Encode and MakePicture fill bitmaps whose pixels tell which picture and position they came from.
 * MakeSliderMask draws a grey ramp over a slider's rectangle. Place writes one control table
 * entry. LoadFixtureSkin first clears every control, then places the deck, equalizer and playlist
 * controls. Only after that does it build the control sets, install bitmaps, parameters and ramps,
 * and set SkinLoaded. UnloadFixtureSkin clears the bitmaps and parameters again.
 */
#include "SkinFixture.h"

#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"
#include "skin/SkinTextWindows.h"

namespace skinfixture {

// For picture 4, x 300, y 20 this gives red 44, green 20, blue 16*4+8+1 = 73. Blue stays within
// 16p+8..16p+15, so widths up to 2047 remain readable. The largest picture, 14, reaches 239.
QRgb Encode(int picture, int x, int y) { return qRgb(x & 255, y & 255, 16 * picture + 8 + ((x >> 8) & 7)); }

QImage MakePicture(int picture, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, Encode(picture, x, y));
  return image;
}

// The mask is always 200 x 100, whatever the rectangle. For x0 10 and width 100, x 10 gets 0, x 59
// gets 49*255/99 = 126, and x 109 gets 255.
QImage MakeSliderMask(int x0, int y0, int width, int height, int greyTop, int greyBottom) {
  QImage mask(200, 100, QImage::Format_RGB32);
  mask.fill(qRgb(255, 0, 0));
  // Only the rows shared by the rectangle and the grey band get grey. For the rectangle's rows
  // 40..49 and the band 42..47, that is rows 42..47.
  for (int y = std::max(y0, greyTop); y <= std::min(y0 + height - 1, greyBottom); ++y)
    for (int x = x0; x < x0 + width; ++x) {
      const int g = (x - x0) * 255 / (width - 1);
      mask.setPixel(x, y, qRgb(g, g, g));
    }
  return mask;
}

static void Place(int id, int parent, int left, int top, int width, int height, int frameCount = 1,
                  bool vertical = false, bool visible = true) {
  StringIdentStructure &c = SkinControls[id];
  c.Parent = static_cast<VELMAPSkinControls_IDs>(parent);
  c.Left = left;
  c.Top = top;
  c.Width = width;
  c.Height = height;
  c.FrameCount = frameCount;
  c.Vertical = vertical;
  c.Visible = visible;
}

void LoadFixtureSkin() {
  InitialiseSkinEngine();  // the constant sets of hit testing
  RegisterDefaultSkinControls();
  // Every control the fixture does not place belongs to no window.
  for (int id = 1; id <= Form_NullControl; ++id) Place(id, 0, 0, 0, 0, 0, 0, false, true);

  // Deck.
  Place(1, 1, 0, 0, 200, 100);
  Place(2, 1, 0, 0, 200, 14);
  Place(5, 1, 185, 2, 10, 10);
  Place(7, 1, 10, 20, 20, 10);
  Place(8, 1, 25, 20, 20, 10);
  Place(9, 1, 60, 20, 10, 10, 1, false, false);
  Place(13, 1, 40, 20, 20, 10);
  Place(14, 1, 100, 2, 20, 10);
  Place(29, 1, 10, 40, 100, 10, 20);
  Place(28, 29, 0, 0, 8, 10, 2);
  Place(35, 1, 10, 60, 100, 10, 20);
  Place(34, 35, 0, 0, 8, 10, 2);
  Place(27, 1, 150, 20, 10, 10);
  Place(26, 1, 165, 20, 5, 5);
  Place(43, 1, 120, 40, 60, 30);  // the deck's visual canvas

  // Equalizer.
  Place(46, 46, 0, 0, 200, 100);
  Place(47, 46, 0, 0, 200, 14);
  Place(60, 46, 20, 10, 10, 80, 10, true);
  Place(59, 60, 0, 0, 10, 6, 2);
  Place(81, 46, 40, 20, 100, 50);   // visual canvas
  Place(82, 81, 0, 5, 100, 3);      // pre-amp line (5 px margin)
  Place(85, 81, 2, 4, 8, 40, 5, true);
  Place(86, 81, 0, 0, 0, 0);
  Place(83, 81, 0, 0, 50, 50);
  Place(84, 81, 50, 0, 50, 50);
  Place(79, 46, 150, 20, 10, 40, 5, true);
  Place(80, 46, 165, 20, 10, 40, 5, true);

  // Playlist editor (sprite sheet, resizable).
  Place(87, 87, 0, 0, 100, 60);
  Place(88, 87, 0, 0, 20, 15);     // TL
  Place(91, 87, 20, 0, 30, 15);    // TM
  Place(90, 87, 0, 0, 10, 15);     // TH
  Place(89, 87, 75, 0, 25, 15);    // TR
  Place(92, 87, 0, 15, 5, 10);     // VL
  Place(93, 87, 94, 15, 6, 10);    // VR
  Place(94, 87, 0, 48, 20, 12);    // BL
  Place(95, 87, 80, 48, 20, 12);   // BR
  Place(96, 87, 20, 48, 10, 12);   // BE
  Place(97, 89, 10, 3, 8, 8);      // close button on the right title piece
  Place(98, 89, 0, 3, 8, 8);       // main menu button
  Place(103, 94, 2, 2, 10, 8);     // menu button 1, opens panel 108
  Place(108, 94, 0, -30, 20, 28);  // panel 1 above its button
  Place(113, 108, 0, 0, 20, 8);
  Place(114, 108, 0, 9, 20, 8);
  Place(115, 108, 0, 18, 20, 8);
  // Comes after the last Place call, so the sets are built from the finished table.
  BuildSkinFormControlSets();

  SkinParameters = TSkinParameters();
  // Every bitmap not assigned below stays null, so nothing from an earlier load remains.
  for (QImage &b : SkinBitmaps) b = QImage();
  SkinBitmaps[SkinBmp_Deck_BackgroundImageNOTActive] = MakePicture(DeckN, 200, 100);
  SkinBitmaps[SkinBmp_Deck_BackgroundImagePressed1] = MakePicture(DeckP1, 200, 100);
  SkinBitmaps[SkinBmp_Deck_BackgroundImagePressed2] = MakePicture(DeckP2, 200, 100);
  SkinBitmaps[SkinBmp_Deck_BackgroundImageActive] = MakePicture(DeckA, 200, 100);
  // Wider than 255, so the blue channel's x >> 8 part changes across this picture.
  SkinBitmaps[SkinBmp_Deck_VolumeBar] = MakePicture(VolumeBar, 2000, 240);
  SkinBitmaps[SkinBmp_Deck_PositionBar] = MakePicture(PositionBar, 2000, 240);
  SkinBitmaps[SkinBmp_Deck_PlayerState] = MakePicture(PlayerState, 60, 10);
  SkinBitmaps[SkinBmp_Equalizer_BackgroundImageNOTActive] = MakePicture(EqN, 200, 100);
  SkinBitmaps[SkinBmp_Equalizer_BackgroundImagePressed1] = MakePicture(EqP1, 200, 100);
  SkinBitmaps[SkinBmp_Equalizer_BackgroundImagePressed2] = MakePicture(EqP2, 200, 100);
  SkinBitmaps[SkinBmp_Equalizer_BackgroundImageActive] = MakePicture(EqA, 200, 100);
  SkinBitmaps[SkinBmp_Equalizer_BandBar] = MakePicture(BandBar, 300, 100);
  SkinBitmaps[SkinBmp_Equalizer_FFTVisuals] = MakePicture(FFTVisuals, 300, 100);
  SkinBitmaps[SkinBmp_Equalizer_VolLevelVisuals] = MakePicture(LevelVisuals, 100, 60);
  SkinBitmaps[SkinBmp_Playlist_BackgroundImage] = MakePicture(PlaylistSheet, 400, 200);
  // Ramps: entry k is (k, 0, 200).
  SpectrumColourRampCount = 16;
  for (int k = 0; k < SpectrumColourRampCapacity; ++k) {
    SpectrumColourRamp1[k] = qRgb(k, 0, 200);
    SpectrumColourRamp2[k] = qRgb(k, 100, 0);
  }

  PressedSkinControl = Form_NullControl;
  // Set last, once every global above is in place.
  SkinLoaded = true;
}

void UnloadFixtureSkin() {
  // The control table, sets and ramps are left as they are; the next LoadFixtureSkin rewrites
  // them.
  SkinLoaded = false;
  for (QImage &b : SkinBitmaps) b = QImage();
  SkinParameters = TSkinParameters();
  PressedSkinControl = Form_NullControl;
}

}  // namespace skinfixture

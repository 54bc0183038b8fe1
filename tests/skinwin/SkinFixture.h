#pragma once
// A small generated skin for the window tests. Every pixel of every fixture
// bitmap encodes its own position and its picture, so a test reads back
// which source rectangle a painter copied:
//   red = x & 255, green = y & 255, blue = 16 * picture + 8 + (x >> 8).
#include "skin/SkinFiles.h"

#include <QImage>
#include <QRgb>

namespace skinfixture {

// Picture numbers (the blue channel) of the fixture bitmaps.
enum Picture {
  DeckN = 0, DeckP1, DeckP2, DeckA, VolumeBar, PositionBar, PlayerState, BandBar, PlaylistSheet, FFTVisuals,
  EqN, EqP1, EqP2, EqA, LevelVisuals
};

QRgb Encode(int picture, int x, int y);
// A bitmap of the given size whose pixels encode their position.
QImage MakePicture(int picture, int width, int height);

// Loads the fixture into the engine's globals (table, sets, bitmaps,
// parameters) and sets SkinLoaded. The deck is 200 x 100:
//   2 title bar 0,0 200x14;  5 close 185,2 10x10;  7 play 10,20 20x10;
//   8 pause 25,20 20x10 (overlaps play);  9 stop 60,20 (invisible);
//   13 repeat toggle 40,20 20x10;  14 shuffle toggle 100,2 20x10 on the title bar;
//   29 volume 10,40 100x10, 20 frames, thumb 28 8x10 with 2 frames;
//   35 position 10,60 100x10, 20 frames, thumb 34 8x10;
//   27 player state 150,20 10x10, light 26 165,20 5x5.
// The equalizer is 200 x 100 with band slider 60 at 20,10 10x80 (vertical).
// The playlist editor is a resizable 100 x 60 window over a sprite sheet.
void LoadFixtureSkin();
// Resets the engine's globals to no skin.
void UnloadFixtureSkin();

// A grey-level mask of the deck's size: the slider rectangle r gets levels
// rising from 0 at its left to 255 at its right, on rows greyTop..greyBottom
// only; every other pixel is red.
QImage MakeSliderMask(int x, int y, int width, int height, int greyTop, int greyBottom);

}  // namespace skinfixture

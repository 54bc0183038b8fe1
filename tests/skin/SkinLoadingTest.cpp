// Skin loading: the built-in skin, folder skins, validation, window layout,
// stored window states, paths and shapes.
#include "SkinTestSupport.h"
#include "support/TestUtil.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinPainting.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Encodes the image as a BMP file held in memory, so tests can pass skin pictures to
// WriteFolderSkin as raw file bytes. Converting to RGB888 first means the BMP writer gets the same
// pixel format whatever the source image's format was.
QByteArray BmpBytes(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
  return bytes;
}

// Checks that each listed built-in bitmap decodes at its expected size and in RGB32. It then
// checks that the parsed built-in data passes validation and the lint with no messages. Finally it
// checks sampled positions, control sets, the ramp and text parameters against the built-in files.
TEST(SkinLoading, BuiltInSkinDecodesValidatesAndLints) {
  SkinTestEnvironment environment;
  // Pairs each bitmap id with the width and height its built-in file must decode to. The file name
  // is streamed into every failure message, so a mismatch names the file.
  const struct {
    TSkinBitmapId id;
    int w, h;
  } sizes[] = {{SkinBmp_Deck_BackgroundImageNOTActive, 480, 200},
               {SkinBmp_Deck_BackgroundImagePressed1, 480, 200},
               {SkinBmp_Deck_BackgroundImagePressed2, 480, 200},
               {SkinBmp_Deck_BackgroundImageActive, 480, 200},
               {SkinBmp_Deck_VolumeBar, 460, 130},
               {SkinBmp_Deck_BalanceBar, 55, 377},
               {SkinBmp_Deck_PitchBar, 459, 88},
               {SkinBmp_Equalizer_BandBar, 459, 88},
               {SkinBmp_Deck_PositionBar, 306, 440},
               {SkinBmp_Deck_PlayerState, 48, 10},
               {SkinBmp_Deck_FontSmall, 264, 65},
               {SkinBmp_Deck_Numbers, 128, 13},
               {SkinBmp_Equalizer_BackgroundImageNOTActive, 480, 200},
               {SkinBmp_Equalizer_BackgroundImagePressed1, 480, 200},
               {SkinBmp_Equalizer_BackgroundImagePressed2, 480, 200},
               {SkinBmp_Equalizer_BackgroundImageActive, 480, 200},
               {SkinBmp_Equalizer_VolLevelVisuals, 416, 65},
               {SkinBmp_Equalizer_FFTVisuals, 606, 70},
               {SkinBmp_Playlist_BackgroundImage, 486, 322},
               {SkinBmp_Playlist_ListBoxImage, 100, 16},
               {SkinBmp_VisualsScreen_BackgroundImage, 500, 200},
               {SkinBmp_DB_BackgroundImage, 482, 194},
               {SkinBmp_FullScreen_BackgroundImageActive, 484, 109},
               {SkinBmp_FullScreen_BackgroundImageNOTActive, 484, 109},
               {SkinBmp_FullScreen_PositionBar, 482, 58},
               {SkinBmp_Deck_BackgroundImageMask, 300, 130},
               {SkinBmp_Equalizer_BackgroundImageMask, 300, 130},
               {SkinBmp_Playlist_BackgroundImageMask, 300, 130},
               {SkinBmp_VisualsScreen_BackgroundImageMask, 300, 130},
               {SkinBmp_DB_BackgroundImageMask, 300, 130},
               {SkinBmp_FullScreen_BackgroundImageMask, 484, 44}};
  for (const auto &s : sizes) {
    QImage image;
    // The ASSERT stops the test at the first picture that fails to load, because the size and
    // format checks on an empty image would only add noise.
    ASSERT_TRUE(LoadSkinBitmap(image, "Default", SkinBitmapFileName(s.id), false)) << SkinBitmapFileName(s.id).toStdString();
    EXPECT_EQ(image.size(), QSize(s.w, s.h)) << SkinBitmapFileName(s.id).toStdString();
    // The format is checked as well as the size, so a load path that keeps the file's own colour
    // depth fails here even when the dimensions are right.
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
  }

  TSkinData data;
  // ReadSkinData throws SkinLoadError on a skin it refuses (the validation test below catches it),
  // so ASSERT_NO_THROW guards everything after it. The lint messages are joined one per line into
  // the failure output, so a failing run shows all of them.
  ASSERT_NO_THROW(ReadSkinData("Default", false, 0, data));
  EXPECT_TRUE(ValidateSkinData(data).isEmpty());
  const QStringList lint = LintSkinData(data);
  EXPECT_TRUE(lint.isEmpty()) << lint.join('\n').toStdString();
  // Every control key is in the built-in position file (173 written partly in capitals).
  QByteArray positions;
  // The raw position file is lower-cased together with each control name, so the key check ignores
  // case. The "=" appended to the name makes it match a whole key and not the prefix of a longer
  // key.
  ReadBuiltInSkinFile("velmapskin", positions);
  for (int id = 1; id <= 174; ++id)
    EXPECT_TRUE(positions.toLower().contains(SkinControlName(id).toLower().toLatin1() + "=")) << id;
  // Checks the exact text of one entry, not the parsed value. Its last two fields give the main
  // deck image as 480 by 200, the size of the deck backgrounds in the table above.
  EXPECT_TRUE(positions.contains("DeckForm_MainImage=1,True,False,1,0,0,480,200"));
  EXPECT_EQ(data.Controls[DeckForm_mp3modCDVideoUrlTextWindow].Width, 33);
  // In the built-in data, Form_NullControl hangs under the artwork canvas and still belongs to the
  // deck's control set.
  EXPECT_EQ(data.Controls[Form_NullControl].Parent, DeckForm_ArtworkCanvas);
  EXPECT_TRUE(data.ControlSets[int(SkinFormSetIndex::Deck)].Contains(Form_NullControl));
  // Control sets do not follow name prefixes. The equalizer set holds DeckForm_BalanceImage, while
  // the deck set does not hold DeckForm_PitchImage.
  EXPECT_TRUE(data.ControlSets[int(SkinFormSetIndex::Equalizer)].Contains(DeckForm_BalanceImage));
  EXPECT_FALSE(data.ControlSets[int(SkinFormSetIndex::Deck)].Contains(DeckForm_PitchImage));
  // There are 68 ramp entries, indices 0 to 67. Comparing the first with the last rules out a ramp
  // filled with a single value.
  EXPECT_EQ(data.RampCount, 68);
  EXPECT_NE(data.Ramp1[0], data.Ramp1[67]);  // a real ramp, bottom to top
  EXPECT_FALSE(data.Readme.isEmpty());
  // Glyph fonts are off in the built-in text settings: the widths come from the cell.
  EXPECT_FALSE(data.BitmapFontEnabled);
  // 190 is the built-in character limit. The folder-skin test below shows the same field dropping
  // to 23 once glyph fonts are on.
  EXPECT_EQ(data.Parameters.DeckForm_SongArtistWindowMaxChars, 190);
}

// Writes the preview PNGs of the built-in backgrounds into the build folder.
QImage AssembleResizable(const TSkinData &data, int root, TSkinBitmapId sheet, QSize size, bool active) {
  // Builds a window image of any size from a resizable form's tile sheet. It is used for the
  // playlist and library previews. The tiles are controls root + 1 to root + 9, drawn at the
  // corners, along the title row, down both sides and along the bottom. Each tile's place in the
  // sheet is derived from the sizes of the tiles before it, with one separator pixel between
  // neighbours.
  const auto &c = data.Controls;
  const int tl = root + 1, tr = root + 2, th = root + 3, tm = root + 4, vl = root + 5, vr = root + 6, bl = root + 7,
            br = root + 8, be = root + 9;
  const QImage &s = data.Bitmaps[sheet];
  QImage out(size, QImage::Format_RGB32);
  // Areas that no whole tile reaches keep this dark fill. The repeating loops below never draw a
  // tile that would cross the next fixed piece.
  out.fill(QColor(4, 4, 4));
  QPainter p(&out);
  // Inactive title tiles are read from the sheet's top row. When active is set, the row starts one
  // title height plus one separator pixel lower. For example, with a 20-pixel-high tile the source
  // y is 21.
  const int band = active ? c[tl].Height + 1 : 0;
  // The four title tiles sit side by side in the sheet, each one starting one pixel after the
  // previous tile ends: first the left corner at x 0, then the middle piece, then the repeating
  // piece, then the right corner.
  const int xTM = c[tl].Width + 1, xTH = xTM + c[tm].Width + 1, xTR = xTH + c[th].Width + 1;
  // The side tiles lie below both title rows (two title heights plus two separator pixels), and
  // the bottom tiles lie below the side tiles plus one more separator.
  const int side = 2 * c[tl].Height + 2, bottom = side + c[vl].Height + 1;
  const int cw = size.width(), ch = size.height();
  // Counts how many repeating title tiles fit between the fixed pieces, rounded down. Take, say,
  // widths 20 (left), 100 (middle), 20 (right) and 10 (repeating) at width 480: (480 - 100 - 20 -
  // 20) / 10 = 34. Then 17 tiles go before the middle piece and 18 after it (17 + 0 + 1).
  const int nTitle = (cw - c[tm].Width - c[tl].Width - c[tr].Width) / c[th].Width;
  int x = 0;
  CopySkinBitmapRect(p, x, 0, c[tl].Width, c[tl].Height, s, 0, band);
  x += c[tl].Width;
  for (int i = 0; i < nTitle / 2; ++i, x += c[th].Width) CopySkinBitmapRect(p, x, 0, c[th].Width, c[th].Height, s, xTH, band);
  CopySkinBitmapRect(p, x, 0, c[tm].Width, c[tm].Height, s, xTM, band);
  x += c[tm].Width;
  // The extra tile after the middle piece keeps the title row free of a gap. The right corner is
  // drawn next at its fixed place, cw minus its width, so it covers any overhang.
  for (int i = 0; i < nTitle / 2 + nTitle % 2 + 1; ++i, x += c[th].Width)
    CopySkinBitmapRect(p, x, 0, c[th].Width, c[th].Height, s, xTH, band);
  CopySkinBitmapRect(p, cw - c[tr].Width, 0, c[tr].Width, c[tr].Height, s, xTR, band);
  // Side tiles repeat downward from below the title row while a whole tile still ends above the
  // bottom row. The right-hand side tile is read from the sheet just past the left one and its
  // separator.
  for (int y = c[tl].Height; y + c[vl].Height <= ch - c[bl].Height; y += c[vl].Height) {
    CopySkinBitmapRect(p, 0, y, c[vl].Width, c[vl].Height, s, 0, side);
    CopySkinBitmapRect(p, cw - c[vr].Width, y, c[vr].Width, c[vr].Height, s, c[vl].Width + 1, side);
  }
  CopySkinBitmapRect(p, 0, ch - c[bl].Height, c[bl].Width, c[bl].Height, s, 0, bottom);
  // Bottom edge tiles repeat between the two bottom corners, whole tiles only. Their source lies
  // right of the bottom-left tile, and the bottom-right tile follows one separator pixel further
  // on.
  for (int bx = c[bl].Width; bx + c[be].Width <= cw - c[br].Width; bx += c[be].Width)
    CopySkinBitmapRect(p, bx, ch - c[be].Height, c[be].Width, c[be].Height, s, c[bl].Width + 1, bottom);
  CopySkinBitmapRect(p, cw - c[br].Width, ch - c[br].Height, c[br].Width, c[br].Height, s,
                     c[bl].Width + 1 + c[be].Width + 1, bottom);
  // The buttons on the re-anchored tiles, released.
  auto tileOrigin = [&](int tile) {
    // Gives the place in the output where a parent tile was drawn, so a button set relative to a
    // right or bottom corner follows that corner as the window grows. Any other parent is treated
    // as the window origin.
    if (tile == tr) return QPoint(cw - c[tr].Width, 0);
    if (tile == bl) return QPoint(0, ch - c[bl].Height);
    if (tile == br) return QPoint(cw - c[br].Width, ch - c[br].Height);
    return QPoint(0, 0);
  };
  // The two button pictures (root + 10 and root + 11) are read from the sheet's top row, starting
  // one pixel right of the title-right tile. Each following picture starts after the previous
  // width plus a separator.
  int bx = xTR + c[tr].Width + 1;
  for (int id : {root + 10, root + 11}) {  // close and menu buttons
    const QPoint o = tileOrigin(c[id].Parent);
    CopySkinBitmapRect(p, o.x() + c[id].Left, o.y() + c[id].Top, c[id].Width, c[id].Height, s, bx, 0);
    bx += c[id].Width + 1;
  }
  int mx = 0;
  // Scans the controls in id order for visible menu buttons whose parent is the bottom-left tile.
  // Their pictures sit in a row under the bottom tiles. mx steps over two cells per button, so
  // only the first of each pair of pictures is used.
  for (int id = 0; id < SkinControlCount; ++id) {
    if (c[id].Kind != SkinControlKind::MenuButton || c[id].Parent != bl || !c[id].Visible) continue;
    const QPoint o = tileOrigin(bl);
    CopySkinBitmapRect(p, o.x() + c[id].Left, o.y() + c[id].Top, c[id].Width, c[id].Height, s, mx, bottom + c[bl].Height + 1);
    mx += 2 * (c[id].Width + 1);
  }
  return out;
}

// The deck as it looks in use: active title, a few lights on, sliders placed.
QImage ComposeDeck(const TSkinData &data) {
  // Paints the deck in use on top of the inactive background. The chosen controls are copied from
  // the active background at their own coordinates, because both backgrounds share one layout.
  // After that come the state lights, the two sliders, a time and a line of glyph text.
  const auto &c = data.Controls;
  // copy() gives the painter its own image, so painting here leaves the bitmap in data unchanged.
  QImage out = data.Bitmaps[SkinBmp_Deck_BackgroundImageNOTActive].copy();
  QPainter p(&out);
  const QImage &active = data.Bitmaps[SkinBmp_Deck_BackgroundImageActive];
  for (int id : {int(DeckForm_TitleBarImage), int(DeckForm_EQButton), int(DeckForm_PLButton), int(DeckForm_StereoButton),
                 int(DeckForm_RepeatButton)})
    CopySkinBitmapRect(p, c[id].Left, c[id].Top, c[id].Width, c[id].Height, active, c[id].Left, c[id].Top);
  // Controls 26 and 27 get fixed cells of the 48-pixel-wide player-state strip, taken from source
  // x 40 and x 0.
  CopySkinBitmapRect(p, c[26].Left, c[26].Top, c[26].Width, c[26].Height, data.Bitmaps[SkinBmp_Deck_PlayerState], 40, 0);
  CopySkinBitmapRect(p, c[27].Left, c[27].Top, c[27].Width, c[27].Height, data.Bitmaps[SkinBmp_Deck_PlayerState], 0, 0);
  // Volume at 70 (vertical), position at 35 (horizontal), thumbs released.
  const StringIdentStructure &vol = c[DeckForm_VolumeImage], &volThumb = c[DeckForm_VolumeButton];
  // A slider frame is the value's share of the last frame index, using integer division. With,
  // say, 20 frames at 70 this is 70 * 19 / 100 = 13, so the picture is read 13 track widths into
  // the strip, with the frames side by side.
  const int vf = 70 * (vol.FrameCount - 1) / 100;
  CopySkinBitmapRect(p, vol.Left, vol.Top, vol.Width, vol.Height, data.Bitmaps[SkinBmp_Deck_VolumeBar], vf * vol.Width, 0);
  // The thumb sits lower as the value falls. At 70 its top is 30 percent of the free travel (track
  // height minus thumb height) below the track's top. Its picture lies past all the frames,
  // skipping one separator pixel plus one thumb width and another separator.
  CopySkinBitmapRect(p, vol.Left + volThumb.Left, vol.Top + (100 - 70) * (vol.Height - volThumb.Height) / 100,
                     volThumb.Width, volThumb.Height, data.Bitmaps[SkinBmp_Deck_VolumeBar],
                     vol.Width * vol.FrameCount + 1 + volThumb.Width + 1, 0);
  const StringIdentStructure &pos = c[DeckForm_PosBarImage], &posThumb = c[DeckForm_PosBarButton];
  // The position bar's frames are stacked downward, so the frame index multiplies the bar's height
  // instead of its width. With, say, 11 frames at 35 this gives 35 * 10 / 100 = 3.
  const int pf = 35 * (pos.FrameCount - 1) / 100;
  CopySkinBitmapRect(p, pos.Left, pos.Top, pos.Width, pos.Height, data.Bitmaps[SkinBmp_Deck_PositionBar], 0, pf * pos.Height);
  // The thumb moves right with the value, to 35 percent of the free width. Its picture lies below
  // the stacked frames, offset by one thumb height and two separator pixels.
  CopySkinBitmapRect(p, pos.Left + 35 * (pos.Width - posThumb.Width) / 100, pos.Top + posThumb.Top, posThumb.Width,
                     posThumb.Height, data.Bitmaps[SkinBmp_Deck_PositionBar], 0,
                     pos.Height * pos.FrameCount + 1 + posThumb.Height + 1);
  // A time in the digit font.
  const QString time = "-03:27";
  // Digit cells are 8 by 13 in this order along the 128-pixel Numbers strip (16 cells). The index
  // from strchr picks the cell, so '-' is cell 11 and ':' is cell 13. A character missing from
  // this string would make strchr return null, so the time may only use these characters.
  const char *order = "0123456789 -+:/*";
  for (int i = 0; i < time.size(); ++i) {
    const int glyph = int(std::strchr(order, time[i].toLatin1()) - order);
    CopySkinBitmapRect(p, c[36].Left + i * 8, c[36].Top + 2, 8, 13, data.Bitmaps[SkinBmp_Deck_Numbers], glyph * 8, 0);
  }
  const QString title = "Glyph font: Abc 123";
  for (int i = 0; i < title.size(); ++i) {
    const int code = title[i].unicode();
    // The small font picture has rows of 8 by 13 glyphs. Row 0 starts at code 32, row 1 at 65, row
    // 2 at 91 and row 3 at 97. For example, 'b' (98) is row 3, column 1, and is read at x 8, y 39.
    const int row = code >= 97 ? 3 : code >= 91 ? 2 : code >= 65 ? 1 : 0;
    const int base = row == 3 ? 97 : row == 2 ? 91 : row == 1 ? 65 : 32;
    CopySkinBitmapRect(p, c[41].Left + i * 8, c[41].Top + 1, 8, 13, data.Bitmaps[SkinBmp_Deck_FontSmall],
                       (code - base) * 8, row * 13);
  }
  return out;
}

// The equalizer in use: sliders at a curve, meters lit.
QImage ComposeEqualizer(const TSkinData &data) {
  // Paints the equalizer in use on the inactive background. It draws fourteen sliders set from a
  // table of values, the balance slider at a fixed frame, two level meters at fixed frames, and
  // ten spectrum bars over a patch of a pressed background.
  const auto &c = data.Controls;
  QImage out = data.Bitmaps[SkinBmp_Equalizer_BackgroundImageNOTActive].copy();
  QPainter p(&out);
  const int values[] = {50, 50, 50, 62, 80, 70, 55, 40, 35, 45, 60, 72, 66, 58};
  // Track control ids, one per value. Each thumb is the control one id before its track. Id 33
  // takes its pictures from the deck pitch strip, and the others from the band strip.
  const int tracks[] = {54, 56, 33, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78};
  for (int i = 0; i < 14; ++i) {
    const StringIdentStructure &t = c[tracks[i]], &h = c[tracks[i] - 1];
    const QImage &strip = data.Bitmaps[tracks[i] == 33 ? SkinBmp_Deck_PitchBar : SkinBmp_Equalizer_BandBar];
    // Uses the same frame and thumb arithmetic as the deck's volume slider: frames side by side,
    // and a higher value puts the thumb nearer the top.
    const int frame = values[i] * (t.FrameCount - 1) / 100;
    CopySkinBitmapRect(p, t.Left, t.Top, t.Width, t.Height, strip, frame * t.Width, 0);
    CopySkinBitmapRect(p, t.Left + h.Left, t.Top + (100 - values[i]) * (t.Height - h.Height) / 100, h.Width, h.Height,
                       strip, t.Width * t.FrameCount + 1 + h.Width + 1, 0);
  }
  const StringIdentStructure &bal = c[DeckForm_BalanceImage], &balThumb = c[DeckForm_BalanceButton];
  // The balance strip stacks its frames downward. Frame 12 is read 12 bar heights down, and the
  // thumb is placed at 60 percent of the free width.
  CopySkinBitmapRect(p, bal.Left, bal.Top, bal.Width, bal.Height, data.Bitmaps[SkinBmp_Deck_BalanceBar], 0,
                     12 * bal.Height);
  CopySkinBitmapRect(p, bal.Left + 60 * (bal.Width - balThumb.Width) / 100, bal.Top, balThumb.Width, balThumb.Height,
                     data.Bitmaps[SkinBmp_Deck_BalanceBar], 0, bal.Height * bal.FrameCount + 1 + balThumb.Height + 1);
  for (int id : {79, 80}) {
    // The two meters show fixed frames, 24 and 19 widths into the level strip.
    const int frame = id == 79 ? 24 : 19;
    CopySkinBitmapRect(p, c[id].Left, c[id].Top, c[id].Width, c[id].Height, data.Bitmaps[SkinBmp_Equalizer_VolLevelVisuals],
                       frame * c[id].Width, 0);
  }
  // The ten-band effect on its backdrop.
  const StringIdentStructure &canvas = c[81], &bars = c[85];
  // The backdrop under the bars is copied from the first pressed background at the canvas's own
  // coordinates.
  CopySkinBitmapRect(p, canvas.Left, canvas.Top, canvas.Width, canvas.Height,
                     data.Bitmaps[SkinBmp_Equalizer_BackgroundImagePressed1], canvas.Left, canvas.Top);
  // The bars step right by the bar control's Left plus Width, so its Left works as the gap between
  // bars. The frame (39 - 2i) % 20 runs 19, 17, ... 1 for i from 0 to 9.
  for (int i = 0; i < 10; ++i)
    CopySkinBitmapRect(p, canvas.Left + i * (bars.Left + bars.Width), canvas.Top + bars.Top, bars.Width, bars.Height,
                       data.Bitmaps[SkinBmp_Equalizer_FFTVisuals], ((19 - i * 2 + 20) % 20) * bars.Width, 0);
  return out;
}

// Saves PNG previews into the build folder. These are five backgrounds as loaded, the playlist
// (root 87, active title) and library (root 143, inactive) assembled at two sizes each, the raw
// playlist sheet, and the composed deck and equalizer. The checks only assert that each file was
// saved.
TEST(SkinLoading, WritesPreviewsOfTheBuiltInBackgrounds) {
  SkinTestEnvironment environment;
  TSkinData data;
  ReadSkinData("Default", false, 0, data);
  // VELMORA_BINARY_DIR is spliced into a string literal, so it must expand to a quoted path.
  // mkpath also creates any missing parent folders.
  const QString folder = QStringLiteral(VELMORA_BINARY_DIR) + "/skin-previews/";
  QDir().mkpath(folder);
  const struct {
    TSkinBitmapId id;
    const char *name;
  } backgrounds[] = {{SkinBmp_Deck_BackgroundImageNOTActive, "deck-N"},
                     {SkinBmp_Deck_BackgroundImageActive, "deck-A"},
                     {SkinBmp_Equalizer_BackgroundImageNOTActive, "equalizer-N"},
                     {SkinBmp_Equalizer_BackgroundImageActive, "equalizer-A"},
                     {SkinBmp_FullScreen_BackgroundImageActive, "fullscreen-A"}};
  for (const auto &b : backgrounds)
    EXPECT_TRUE(data.Bitmaps[b.id].save(folder + b.name + ".png")) << b.name;
  for (QSize size : {QSize(480, 200), QSize(640, 360)}) {
    const QString suffix = QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());
    EXPECT_TRUE(AssembleResizable(data, 87, SkinBmp_Playlist_BackgroundImage, size, true).save(folder + "playlist" + suffix));
    EXPECT_TRUE(AssembleResizable(data, 143, SkinBmp_DB_BackgroundImage, size, false).save(folder + "library" + suffix));
  }
  EXPECT_TRUE(data.Bitmaps[SkinBmp_Playlist_BackgroundImage].save(folder + "playlist-sheet.png"));
  EXPECT_TRUE(ComposeDeck(data).save(folder + "deck-in-use.png"));
  EXPECT_TRUE(ComposeEqualizer(data).save(folder + "equalizer-in-use.png"));
}

// A folder skin overrides only the keys and files it holds. A picture is found under a name in a
// different case, and missing pictures and text files come from the built-in skin. The lint
// accepts the mix. An empty Deck_Text.ini then switches to table defaults, and a moved button is
// reported by the lint.
TEST(SkinLoading, FolderSkinFindsFilesAndFallsBack) {
  SkinTestEnvironment environment;
  const QString folder = environment.ProgramFolder() + "skins/Blue/";
  QImage state(48, 10, QImage::Format_RGB32);
  state.fill(qRgb(0, 0, 200));
  // The player-state picture is stored as "deck_playerstate.BMP", in a different case from
  // built-in names such as "Deck_VolumeBar.bmp". A solid blue fill makes the source of pixel (0,
  // 0) unambiguous.
  WriteFolderSkin(folder, {{"DeckForm_PlayButton", "1,True,False,4,10,20,30,40"}},
                  {{"deck_playerstate.BMP", BmpBytes(state)}, {"playlist_text.ini", "[TEXT]\nItemHeight=18\n"}});
  TSkinData data;
  ASSERT_NO_THROW(ReadSkinData(folder, true, 0, data));
  // Position values are parent, two flags, frame count, then Left, Top, Width and Height, so the
  // fifth field, 10, is Left. The same order is visible in the built-in "0,0,480,200" entry.
  EXPECT_EQ(data.Controls[DeckForm_PlayButton].Left, 10);
  EXPECT_EQ(data.Bitmaps[SkinBmp_Deck_PlayerState].pixel(0, 0), qRgb(0, 0, 200));  // lower-case name found
  QImage builtIn;
  LoadSkinBitmap(builtIn, "Default", "Deck_VolumeBar.bmp", false);
  // QImage equality compares size, format and pixels, so this proves the missing picture was
  // filled from the built-in file.
  EXPECT_EQ(data.Bitmaps[SkinBmp_Deck_VolumeBar], builtIn);  // missing: the built-in picture
  EXPECT_EQ(data.PlaylistText.ItemHeight, 18);
  // No Deck_Text.ini or DB_Text.ini in the folder: the built-in files, as
  // for the pictures.
  TSkinData builtInData;
  ASSERT_NO_THROW(ReadSkinData("Default", false, 0, builtInData));
  EXPECT_EQ(data.BitmapFontEnabled, builtInData.BitmapFontEnabled);
  // Each deck text record is compared field by field, along with the glyph flag, the artist limit
  // and the database text, all against a fresh load of the built-in skin.
  for (int i = 0; i < DeckTextRecordCount; ++i) {
    EXPECT_EQ(data.DeckText[i].Color, builtInData.DeckText[i].Color) << i;
    EXPECT_EQ(data.DeckText[i].FontName, builtInData.DeckText[i].FontName) << i;
    EXPECT_EQ(data.DeckText[i].CellWidth, builtInData.DeckText[i].CellWidth) << i;
  }
  EXPECT_EQ(data.Parameters.DeckForm_SongArtistWindowMaxChars, builtInData.Parameters.DeckForm_SongArtistWindowMaxChars);
  EXPECT_EQ(data.DatabaseText.NormalBG, builtInData.DatabaseText.NormalBG);
  EXPECT_EQ(data.DatabaseText.RowHeight, builtInData.DatabaseText.RowHeight);
  EXPECT_TRUE(LintSkinData(data).isEmpty()) << LintSkinData(data).join('\n').toStdString();

  // A Deck_Text.ini without keys: the table defaults, glyph fonts on; cells
  // from the glyph controls, 190 / 8 characters.
  WriteFolderSkin(folder, {{"DeckForm_PlayButton", "1,True,False,4,10,20,30,40"}}, {{"Deck_Text.ini", "[TEXT]\n"}});
  TSkinData glyphs;
  ASSERT_NO_THROW(ReadSkinData(folder, true, 0, glyphs));
  EXPECT_TRUE(glyphs.BitmapFontEnabled);
  EXPECT_EQ(glyphs.DeckText[DeckText_Defaults].Color, SkinTextColorToColor("#0000FF"));
  EXPECT_EQ(glyphs.DeckText[DeckText_Defaults].FontName, "Arial");
  EXPECT_EQ(glyphs.DeckText[DeckText_Artist].CellWidth, 8);
  // With 8-pixel glyph cells the limit becomes 190 / 8 = 23.75, truncated to 23.
  EXPECT_EQ(glyphs.Parameters.DeckForm_SongArtistWindowMaxChars, 23);

  // The lint reports a picture cut outside its bitmap.
  TSkinData moved;
  // Left 450 and Top 180 with a 66 by 66 size reach x 516 and y 246, beyond the 480 by 200 deck
  // pictures. The load itself must not throw here (an exception would fail the test), so only the
  // lint reports it, naming the control at the start of its first message.
  WriteFolderSkin(folder, {{"DeckForm_PlayButton", "1,True,False,4,450,180,66,66"}});
  ReadSkinData(folder, true, 0, moved);
  const QStringList lint = LintSkinData(moved);
  ASSERT_FALSE(lint.isEmpty());
  EXPECT_TRUE(lint.first().startsWith("DeckForm_PlayButton"));
}

// Each case writes one or two bad keys into a folder skin and expects ReadSkinData to throw
// SkinLoadError whose message contains the given word. A final load with the same masks and
// default positions shows the masks alone are accepted.
TEST(SkinLoading, ValidationRejectsUnusableSkins) {
  SkinTestEnvironment environment;
  const QString folder = environment.ProgramFolder() + "skins/Bad/";
  const struct {
    const char *what;
    QList<QPair<QString, QString>> changes;
    const char *fault;
  } cases[] = {
      {"loop", {{"DeckForm_StopButton", "9,True,False,4,0,0,40,40"}}, "loop"},
      {"parent outside", {{"DeckForm_StopButton", "200,True,False,4,0,0,40,40"}}, "outside"},
      {"zero tile step", {{"PlayListEditorForm_PLBottomExtraImage1", "87,True,False,1,0,0,0,50"}}, "tile width"},
      {"zero slider", {{"DeckForm_VolumeImage", "1,True,True,20,422,22,0,130"}}, "slider size"},
      {"no frames", {{"DeckForm_PosBarImage", "1,True,False,0,84,98,306,20"}}, "frame count"},
      {"zero glyph", {{"DeckForm_FontSmall", "1,True,False,94,0,0,0,13"}}, "glyph size"},
      {"masks missing", {{"VELMAPSkin_UseMaskedSliderControls", "1"}}, "mask"},
      // A Left near INT_MAX must not wrap round when added to the width.
      {"slider beyond its mask",
       {{"VELMAPSkin_UseMaskedSliderControls", "1"}, {"DeckForm_VolumeImage", "1,True,True,20,2147483600,0,20,20"}},
       "mask"},
      {"slider before its mask",
       {{"VELMAPSkin_UseMaskedSliderControls", "1"}, {"DeckForm_PitchImage", "1,True,True,20,-30,0,20,20"}},
       "mask"},
  };
  // Masks large enough for every slider of the built-in skin.
  QImage mask(480, 200, QImage::Format_RGB32);
  // A white 480 by 200 mask covers the full deck area. This keeps the two slider cases about
  // placement, not mask size.
  mask.fill(Qt::white);
  const QList<QPair<QString, QByteArray>> masks = {{"Deck_VolumeBarMask.bmp", BmpBytes(mask)},
                                                   {"Deck_PitchBarMask.bmp", BmpBytes(mask)},
                                                   {"Deck_PositionBarMask.bmp", BmpBytes(mask)}};
  // The skin draws its deck texts with its glyph pictures, so their sizes count.
  WriteFolderSkin(folder, {}, {{"Deck_Text.ini", "[TEXT]\nBitmapFontEnabled=1\n"}});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Only cases named "slider ..." also get the three mask files, so they fail on placement. The
    // "masks missing" case gets none.
    WriteFolderSkin(folder, c.changes, QString(c.what).startsWith("slider ") ? masks : QList<QPair<QString, QByteArray>>{});
    TSkinData data;
    // A load that returns is a failure. Only SkinLoadError is caught, so any other exception type
    // fails the test through gtest.
    try {
      ReadSkinData(folder, true, 0, data);
      ADD_FAILURE() << "accepted";
    } catch (const SkinLoadError &error) {
      EXPECT_TRUE(error.Message().contains(c.fault)) << error.Message().toStdString();
    }
  }
  // The same masks pass with the sliders where the skin puts them.
  WriteFolderSkin(folder, {{"VELMAPSkin_UseMaskedSliderControls", "1"}}, masks);
  TSkinData data;
  EXPECT_NO_THROW(ReadSkinData(folder, true, 0, data));
}

// "Default" in any case and a folder's ini file are kind 0, a .VSK file is kind 1 and a .zip is
// kind 2. Paths inside the program folder become relative, paths outside stay absolute,
// backslashes become slashes, and "DEFAULT" is normalised to "Default" in both directions.
TEST(SkinLoading, PathsAndSourceKinds) {
  SkinTestEnvironment environment;
  const QString program = environment.ProgramFolder();
  const struct {
    QString path;
    int kind;
  } kinds[] = {{"Default", 0}, {"default", 0}, {program + "skins/Blue/velmapskin.ini", 0}, {program + "a.VSK", 1},
               {"/tmp/skin.zip", 2}};
  for (const auto &k : kinds) EXPECT_EQ(GetSkinSourceKind(k.path), k.kind) << k.path.toStdString();
  EXPECT_EQ(MakeSkinPathRelative(program + "skins/Blue/velmapskin.ini"), "skins/Blue/velmapskin.ini");
  EXPECT_EQ(MakeSkinPathRelative("/elsewhere/skins/x/velmapskin.ini"), "/elsewhere/skins/x/velmapskin.ini");
  EXPECT_EQ(MakeSkinPathRelative("DEFAULT"), "Default");
  EXPECT_EQ(MakeSkinPathAbsolute("skins/Blue/velmapskin.ini"), program + "skins/Blue/velmapskin.ini");
  EXPECT_EQ(MakeSkinPathAbsolute("skins\\Blue\\velmapskin.ini"), program + "skins/Blue/velmapskin.ini");
  EXPECT_EQ(MakeSkinPathAbsolute("Default"), "Default");
  // The subfolder helpers do the same for other program folders: strip the subfolder prefix, or
  // join a bare name under it.
  EXPECT_EQ(MakePathRelativeToProgramSubfolder(program + "visplugins/x/vis.svp", "visplugins"), "x/vis.svp");
  EXPECT_EQ(MakePathInProgramSubfolder("vis.svp", "visplugins"), program + "visplugins/vis.svp");
}

TEST(SkinLoading, SnappingAndShapes) {
  TSkinResizeRules rules;
  rules.ResizeMinWidth = 480;
  rules.ResizeMinHeight = 200;
  rules.ResizeXStep = 40;
  rules.ResizeYStep = 40;
  // Each side is snapped to a whole number of steps, then held at the minimum. 530 / 40 = 13.25
  // rounds to 13, giving 520. 190 / 40 = 4.75 rounds to 5, giving 200, which is also the minimum.
  EXPECT_EQ(SnappedSkinFormSize(rules, 530, 190), QSize(520, 200));
  EXPECT_EQ(SnappedSkinFormSize(rules, 540, 260), QSize(560, 240));  // halves to even: 13.5 -> 14, 6.5 -> 6
  rules.ResizeXStep = 0;
  // A zero step throws SkinLoadError instead of dividing by zero.
  EXPECT_THROW(SnappedSkinFormSize(rules, 530, 190), SkinLoadError);

  QImage mask(4, 2, QImage::Format_RGB32);
  mask.fill(Qt::white);
  mask.setPixel(0, 0, qRgb(16, 16, 16));
  mask.setPixel(1, 0, qRgb(17, 0, 0));
  mask.setPixel(2, 1, qRgb(0, 0, 0));
  // The shape is an indexed image with 0 outside and 1 inside. Grey (16,16,16) and black come out
  // as 0. A pixel with red 17 and white come out as 1.
  const QImage shape = SkinMaskShape(mask, 4, 2);
  ASSERT_FALSE(shape.isNull());
  EXPECT_EQ(shape.pixelIndex(0, 0), 0);
  EXPECT_EQ(shape.pixelIndex(1, 0), 1);
  EXPECT_EQ(shape.pixelIndex(2, 1), 0);
  EXPECT_EQ(shape.pixelIndex(3, 1), 1);
  // A mask whose size differs from the size requested yields a null image instead of a stretched
  // shape.
  EXPECT_TRUE(SkinMaskShape(mask, 5, 2).isNull());
}

TEST(SkinLoading, LoadsDefaultAndLaysOutWindows) {
  SkinTestEnvironment environment;
  TestSkinWindows windows;
  const TSkinForms forms = windows.Forms();
  // LoadSkin returns the stored form of the path, here "Default". An empty prompt list means no
  // message was shown.
  EXPECT_EQ(LoadSkin("Default", forms), "Default");
  EXPECT_TRUE(SkinLoaded);
  EXPECT_TRUE(environment.Prompts().shown.isEmpty());
  EXPECT_EQ(windows.deck.size(), QSize(480, 200));
  EXPECT_EQ(windows.fullScreen.size(), QSize(484, 109));
  EXPECT_EQ(windows.playlist.ResizeRules.ResizeXStep, 40);
  EXPECT_EQ(windows.playlist.ResizeRules.ResizeYStep, 40);
  EXPECT_TRUE(windows.playlist.ResizeRules.ResizeEnabled);
  EXPECT_FALSE(windows.deck.ResizeRules.ResizeEnabled);
  EXPECT_EQ(windows.equalizer.RootControl, EqualizerForm_EQMainImage);
  EXPECT_EQ(windows.visuals.TitleBarControl, VisualsScreenForm_VisExTitleBarMainImage);
  EXPECT_TRUE(windows.deck.ControlSet.Contains(DeckForm_PlayButton));
  EXPECT_TRUE(windows.deck.isVisible());
  // The built-in masks are 300 by 130 (see the size table) and the deck is 480 by 200, so no mask
  // is applied.
  EXPECT_TRUE(windows.deck.mask().isEmpty());  // built-in masks do not match: rectangular
  EXPECT_FALSE(SkinBitmaps[SkinBmp_Deck_BackgroundImageActive].isNull());
  // 78 comes from the settings defaults, since this environment starts without stored values.
  EXPECT_EQ(SkinControls[DeckForm_VolumeImage].Value, 78);  // restored from the settings' default
}

// Whatever the indicator's state beforehand, each load resets it to phase 0 and idle. The first
// update then sets MouseState to 2 for each light from DeckForm_MP3Button to DeckForm_URLButton
// and advances to phase 1.
TEST(SkinLoading, EveryLoadRestartsTheIdleIndicatorAnimation) {
  SkinTestEnvironment environment;
  TestSkinWindows windows;
  const TSkinForms forms = windows.Forms();
  // As at program start (nothing stopped yet), and with a type lit by a played entry.
  const struct {
    const char *name;
    int32_t state;
    bool idle;
  } before[] = {{"first load", 0, false}, {"type lit", 12, false}, {"mid-animation", 6, true}};
  for (const auto &b : before) {
    SCOPED_TRACE(b.name);
    MediaIndicatorState = b.state;
    MediaIndicatorIdle = b.idle;
    LoadSkin("Default", forms);
    EXPECT_EQ(MediaIndicatorState, 0);
    EXPECT_TRUE(MediaIndicatorIdle);
    UpdateMediaTypeIndicators();  // phase 0: every light off, then the next phase
    for (int id = DeckForm_MP3Button; id <= DeckForm_URLButton; ++id) EXPECT_EQ(SkinControls[id].MouseState, 2) << id;
    EXPECT_EQ(MediaIndicatorState, 1);
  }
  // These are globals, so they are put back to the program-start values for the tests that follow.
  MediaIndicatorState = 0;
  MediaIndicatorIdle = false;
}

// Changing skins writes window and control states to the settings file on unload and reads them
// back on load. The playlist's size and place and the changed slider and toggle values all
// survive.
TEST(SkinLoading, WindowStatesSurviveASkinChange) {
  SkinTestEnvironment environment;
  TestSkinWindows windows;
  const TSkinForms forms = windows.Forms();
  LoadSkin("Default", forms);
  SkinControls[DeckForm_VolumeImage].Value = 33;
  SkinControls[DeckForm_RepeatButton].ToggleState = ToggleStateOn;
  SkinControls[EqualizerForm_EQBand3Image].Value = 71;
  windows.playlist.move(40, 50);
  windows.playlist.resize(600, 320);

  const QString folder = environment.ProgramFolder() + "skins/Blue/";
  WriteFolderSkin(folder, {});
  // The result is the path relative to the program folder, in the case the caller passed.
  EXPECT_EQ(LoadSkin(folder + "VelmapSkin.ini", forms), "skins/Blue/VelmapSkin.ini");
  // The unload wrote the states to the settings file; the load read them back.
  TIniFile settings(SettingsFileName());
  ASSERT_TRUE(settings.Load());
  EXPECT_EQ(settings.ReadInteger("Settings", "Options_VolumeButtonCurrValue", 0), 33);
  EXPECT_EQ(settings.ReadInteger("Settings", "Options_PLWidth", 0), 600);
  EXPECT_EQ(SkinControls[DeckForm_VolumeImage].Value, 33);
  EXPECT_EQ(SkinControls[DeckForm_RepeatButton].ToggleState, ToggleStateOn);
  EXPECT_EQ(SkinControls[EqualizerForm_EQBand3Image].Value, 71);
  EXPECT_EQ(windows.playlist.size(), QSize(600, 320));
  EXPECT_EQ(windows.playlist.pos(), QPoint(40, 50));
}

// A zero-size volume slider makes the load throw before anything is unloaded. The old skin keeps
// its 480-pixel main image and the in-memory volume 12.
TEST(SkinLoading, FailedLoadKeepsSkinAndSettings) {
  SkinTestEnvironment environment;
  TestSkinWindows windows;
  const TSkinForms forms = windows.Forms();
  LoadSkin("Default", forms);
  SkinControls[DeckForm_VolumeImage].Value = 12;
  const QString folder = environment.ProgramFolder() + "skins/Broken/";
  WriteFolderSkin(folder, {{"DeckForm_VolumeImage", "1,True,True,20,422,22,0,0"},
                           {"DeckForm_MainImage", "1,True,False,1,0,0,10,10"}});
  EXPECT_THROW(LoadSkin(folder + "velmapskin.ini", forms), SkinLoadError);
  EXPECT_TRUE(SkinLoaded);  // the old skin stays in force
  EXPECT_EQ(SkinControls[DeckForm_MainImage].Width, 480);
  EXPECT_EQ(SkinControls[DeckForm_VolumeImage].Value, 12);

  // The fallback to Default stores the states of the skin that was in force.
  EXPECT_EQ(LoadSkinOrDefault(folder + "velmapskin.ini", forms), "Default");
  ASSERT_EQ(environment.Prompts().shown.size(), 1);
  EXPECT_EQ(SkinControls[DeckForm_VolumeImage].Value, 12);
  TIniFile settings(SettingsFileName());
  ASSERT_TRUE(settings.Load());
  EXPECT_EQ(settings.ReadInteger("Settings", "Options_VolumeButtonCurrValue", 0), 12);
}

// A skin without its position file, or an archive that cannot be unpacked,
// is refused before anything is unloaded, in one message saying which skin
// and why; only the fallback then loads the built-in skin.
TEST(SkinLoading, MissingPositionFileOrArchiveIsRefusedThenTheBuiltInSkinLoads) {
  // A folder without velmapskin.ini is refused while no skin is loaded yet, so SkinLoaded stays
  // false. The fallback's single message names the folder without its trailing slash.
  SkinTestEnvironment environment;
  TestSkinWindows windows;
  const TSkinForms forms = windows.Forms();
  const QString folder = environment.ProgramFolder() + "skins/Empty/";
  QDir().mkpath(folder);
  EXPECT_THROW(LoadSkin(folder + "velmapskin.ini", forms), SkinLoadError);
  EXPECT_FALSE(SkinLoaded);
  EXPECT_EQ(LoadSkinOrDefault(folder + "velmapskin.ini", forms), "Default");
  ASSERT_EQ(environment.Prompts().shown.size(), 1);
  EXPECT_EQ(environment.Prompts().shown[0].text,
            QStringLiteral("The selected skin %1 is CORRUPTED: it holds no velmapskin.ini.")
                .arg(environment.ProgramFolder() + "skins/Empty"));

  // With no archive plug-in loaded a compressed skin cannot be extracted: it
  // is refused in one message saying which skin and why, then the fallback
  // loads the built-in skin.
  environment.Prompts().shown.clear();
  // A .VSK file holding plain text cannot be unpacked. The message names the full archive path,
  // and the fallback leaves a skin loaded.
  const QString night = environment.ProgramFolder() + "skins/Night.VSK";
  testutil::WriteFile(night, "not an archive");
  EXPECT_THROW(LoadSkin(night, forms), SkinLoadError);
  EXPECT_EQ(LoadSkinOrDefault(night, forms), "Default");
  ASSERT_EQ(environment.Prompts().shown.size(), 1);
  EXPECT_EQ(environment.Prompts().shown[0].text,
            QStringLiteral("The compressed skin %1 was not loaded: it is damaged, or not an archive of a kind the "
                           "player reads.")
                .arg(night));
  EXPECT_TRUE(SkinLoaded);
}

// The playlist root's second field, False, keeps the playlist hidden even though the stored
// visible setting is true. The deck's playlist toggle is forced off. With resizing off, the window
// takes the root's 480 by 200 size.
TEST(SkinLoading, HiddenRootKeepsWindowHidden) {
  SkinTestEnvironment environment;
  TestSkinWindows windows;
  const TSkinForms forms = windows.Forms();
  Options_PLVisibleState.Value = true;
  const QString folder = environment.ProgramFolder() + "skins/NoList/";
  WriteFolderSkin(folder, {{"PlayListEditorForm_PLMainImage", "87,False,False,2,0,0,480,200"},
                           {"PlaylistEditorForm_ResizingEnabled", "0"}});
  LoadSkin(folder + "velmapskin.ini", forms);
  EXPECT_FALSE(windows.playlist.isVisible());
  EXPECT_EQ(SkinControls[DeckForm_PLButton].ToggleState, ToggleStateOff);
  EXPECT_EQ(windows.playlist.size(), QSize(480, 200));
}

}  // namespace

namespace {

// A deck mask matching the window size shapes the deck. The dark 10 by 10 corner at (16,12,0)
// falls outside and the white rest falls inside. Another load clears the shape again.
TEST(SkinLoading, MaskOfTheWindowSizeShapesTheWindow) {
  SkinTestEnvironment environment;
  TestSkinWindows windows;
  const TSkinForms forms = windows.Forms();
  QImage mask(480, 200, QImage::Format_RGB32);
  mask.fill(Qt::white);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) mask.setPixel(x, y, qRgb(16, 12, 0));  // dark enough to lie outside
  const QString folder = environment.ProgramFolder() + "skins/Round/";
  WriteFolderSkin(folder, {}, {{"Deck_BackgroundImageMask.bmp", BmpBytes(mask)}});
  LoadSkin(folder + "velmapskin.ini", forms);
  const QRegion shape = windows.deck.mask();
  ASSERT_FALSE(shape.isEmpty());
  EXPECT_FALSE(shape.contains(QPoint(3, 3)));
  EXPECT_TRUE(shape.contains(QPoint(10, 3)));
  EXPECT_TRUE(shape.contains(QPoint(200, 100)));
  // The equalizer keeps the built-in 300 by 130 mask, which does not match its 480 by 200 window,
  // so it stays rectangular.
  EXPECT_TRUE(windows.equalizer.mask().isEmpty());  // the built-in mask does not fit

  // The next load resets the shape before applying the new skin's.
  LoadSkin("Default", forms);
  EXPECT_TRUE(windows.deck.mask().isEmpty());
}

}  // namespace

namespace {

// The first start's places of deck, equalizer, playlist, visuals, library:
// a table of screens, each result checked for what a user needs (every
// window whole on the screen; edge to edge without overlap when they fit).
TEST(SkinLoading, FirstStartLayoutPlacesTheWindowsFromTheirSizes) {
  // Sizes are given in the order deck, equalizer, playlist, visuals, library. The visuals window
  // is 500 wide, so the right column reaches 480 + 500 = 980 pixels past the deck's left edge.
  const TSkinFormRects sizes = {QRect(0, 0, 480, 200), QRect(0, 0, 480, 200), QRect(0, 0, 480, 200),
                                QRect(0, 0, 500, 200), QRect(0, 0, 480, 200)};
  const struct {
    const char *name;
    QRect available;
    QPoint deck;  // where the deck ends up
    bool fits;
  } cases[] = {
      {"roomy screen: the deck keeps its place", QRect(0, 0, 1920, 1080), QPoint(100, 170), true},
      {"1024 x 768: moved up and left just enough", QRect(0, 0, 1024, 768), QPoint(44, 168), true},
      {"a panel at the top: the group stays below it", QRect(0, 40, 1024, 728), QPoint(44, 168), true},
      {"an area beside a left panel", QRect(300, 0, 1400, 900), QPoint(300, 170), true},
      {"800 x 600: too small", QRect(0, 0, 800, 600), QPoint(0, 0), false},
  };
  // On 1024 by 768 the group is 980 wide and 600 high (three 200-pixel windows down the left), so
  // the deck moves to 1024 - 980 = 44 and 768 - 600 = 168. Next to a left panel only x changes, to
  // 300. At 800 wide the group cannot fit and the deck goes to the area's corner.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const TSkinFormRects placed = FirstStartWindowLayout(QPoint(100, 170), sizes, c.available);
    EXPECT_EQ(placed[0].topLeft(), c.deck);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(placed[i].size(), sizes[i].size()) << i;
      EXPECT_TRUE(c.available.contains(placed[i])) << i;
    }
    if (!c.fits) continue;
    for (int i = 0; i < 5; ++i)
      for (int j = i + 1; j < 5; ++j) EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " " << j;
    // Edge to edge: equalizer right of the deck, playlist under it, visuals
    // under the equalizer, library under the playlist.
    EXPECT_EQ(placed[1].topLeft(), placed[0].topRight() + QPoint(1, 0));
    EXPECT_EQ(placed[2].topLeft(), placed[0].bottomLeft() + QPoint(0, 1));
    EXPECT_EQ(placed[3].topLeft(), placed[1].bottomLeft() + QPoint(0, 1));
    EXPECT_EQ(placed[4].topLeft(), placed[2].bottomLeft() + QPoint(0, 1));
  }

  // A library wider than the deck (its stored size is larger) still fits
  // under the playlist on 1024 x 768; a taller visuals screen pushes the
  // second column clear of it.
  TSkinFormRects wideLibrary = sizes;
  wideLibrary[4] = QRect(0, 0, 600, 260);
  TSkinFormRects placed = FirstStartWindowLayout(QPoint(100, 170), wideLibrary, QRect(0, 0, 1024, 768));
  // The 600 by 260 library makes the left column 660 high, so the deck rises to 768 - 660 = 108.
  EXPECT_EQ(placed[0].topLeft(), QPoint(44, 108));
  wideLibrary[3] = QRect(0, 0, 300, 400);
  placed = FirstStartWindowLayout(QPoint(100, 170), wideLibrary, QRect(0, 0, 1920, 1080));
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " " << j;
  // The 400-pixel-high visuals window would reach down beside the 600-wide library, so the right
  // column starts at the library's right edge, 600 past the deck.
  EXPECT_EQ(placed[3].x(), placed[0].x() + 600);
}

// Screens too small for the group, with the built-in skin's sizes (the
// library as its default settings make it): the deck is whole and nothing
// covers it; every window is on the screen, and of each the windows placed
// after it (shown over it) leave part of its title bar free.
TEST(SkinLoading, FirstStartLayoutOnASmallScreenLeavesTheDeckUncovered) {
  // Same five windows, with the library at its default settings size. On each screen the deck must
  // be whole and uncovered and every window must be on the screen. Each title bar must keep a free
  // run of at least 100 pixels, judged against windows placed later. On 1000 by 700 the group fits
  // (960 wide, 680 high), so no two windows may overlap.
  const TSkinFormRects sizes = {QRect(0, 0, 480, 200), QRect(0, 0, 480, 200), QRect(0, 0, 480, 200),
                                QRect(0, 0, 480, 200), QRect(0, 0, 600, 280)};
  const struct {
    QRect available;
    bool overlapFree;  // room for every window side by side
  } screens[] = {{QRect(0, 0, 1024, 600), false}, {QRect(0, 0, 800, 600), false}, {QRect(0, 24, 1024, 576), false},
                 {QRect(0, 0, 1000, 700), true}};
  for (const auto &screen : screens) {
    const QRect area = screen.available;
    SCOPED_TRACE(QStringLiteral("%1x%2+%3").arg(area.width()).arg(area.height()).arg(area.top()).toStdString());
    const TSkinFormRects placed = FirstStartWindowLayout(QPoint(100, 170), sizes, area);
    QString where;
    for (const QRect &r : placed) where += QStringLiteral(" %1,%2").arg(r.x()).arg(r.y());
    SCOPED_TRACE(where.toStdString());
    EXPECT_TRUE(area.contains(placed[0]));
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(placed[i].size(), sizes[i].size()) << i;
      EXPECT_TRUE(area.contains(placed[i])) << i;
      if (i > 0) {
        EXPECT_FALSE(placed[i].intersects(placed[0])) << i << " covers the deck";
      }
      // The title bar (30 pixels, the tallest) keeps at least 100 pixels free
      // of the windows over it.
      const QRect bar(placed[i].topLeft(), QSize(placed[i].width(), 30));
      // Subtracting each later window from the 30-pixel strip leaves the uncovered parts of that
      // title bar.
      QRegion free(bar);
      for (int j = i + 1; j < 5; ++j) free -= placed[j];
      int widest = 0;
      // Iterating a QRegion yields its rectangles. The widest single rectangle is taken as the
      // longest free run.
      for (const QRect &part : free) widest = std::max(widest, part.width());
      EXPECT_GE(widest, 100) << i << "'s title bar is covered";
      if (screen.overlapFree) {
        for (int j = i + 1; j < 5; ++j) EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " " << j;
      }
    }
  }
}

// Only a first start places the windows anew, inside the screen, and keeps
// the places in the settings; a later load uses the stored positions as they are.
TEST(SkinLoading, FirstStartLayoutOnlyWhenNoSettingsFileWasFound) {
  SkinTestEnvironment environment;
  TestSkinWindows windows;
  const TSkinForms forms = windows.Forms();
  // The pending flag stands for a start without a settings file. The load clears it, fits every
  // window inside the deck's screen, and writes the new places into the settings records.
  FirstStartWindowLayoutPending = true;
  LoadSkin(QStringLiteral("Default"), forms);
  EXPECT_FALSE(FirstStartWindowLayoutPending);
  const QRect screen = windows.deck.screen()->availableGeometry();
  const struct {
    QWidget *window;
    const SettingsVariableIntegerRecord &left, &top;
  } placed[] = {{&windows.deck, Options_DeckLeft, Options_DeckTop},
                {&windows.equalizer, Options_EQLeft, Options_EQTop},
                {&windows.playlist, Options_PLLeft, Options_PLTop},
                {&windows.visuals, Options_VisExLeft, Options_VisExTop},
                {&windows.library, Options_DBLeft, Options_DBTop}};
  for (const auto &p : placed) {
    EXPECT_TRUE(screen.contains(p.window->geometry())) << p.window->geometry().x() << "," << p.window->geometry().y();
    EXPECT_EQ(QPoint(p.left.Value, p.top.Value), p.window->pos());
  }

  Options_PLLeft.Value = 5;
  Options_PLTop.Value = 7;
  // With the flag cleared, restoring uses the stored playlist position 5, 7 exactly as given.
  RestoreSkinFormStates(forms);
  EXPECT_EQ(windows.playlist.pos(), QPoint(5, 7));
}

}  // namespace

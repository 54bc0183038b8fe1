// The skin lint: for every visible control, every picture the painters can cut
// for it (each state, frame and thumb) must lie inside its bitmap. A picture
// outside its bitmap draws nothing, which a skin author wants to hear about.
#include "skin/SkinLoading.h"

namespace {

// Gathers every fault found while one skin's data is checked; each lint pass below writes into the
// same list through Check.
struct LintContext {
  const TSkinData &data;
  QStringList faults;

  const StringIdentStructure &C(int id) const { return data.Controls[id]; }

  // Compares only against the image's size. A null image has size 0 x 0, so any non-empty picture
  // cut from a missing bitmap is reported. Example: for a 100 x 50 image, a 20 x 10 picture at
  // 90,0 reaches x 109 and is reported.
  void Check(int id, TSkinBitmapId bitmap, const QRect &source, const QString &what) {
    // A picture with no width or no height cuts nothing, so there is nothing to check.
    if (source.width() <= 0 || source.height() <= 0) return;
    const QImage &image = data.Bitmaps[bitmap];
    // The whole source rectangle must lie inside; touching the last row or column is still inside.
    if (!QRect(QPoint(0, 0), image.size()).contains(source))
      faults << QStringLiteral("%1 (%2): %3 %4,%5 %6x%7 lies outside %8 (%9x%10)")
                    .arg(SkinControlName(id), what)
                    .arg(QStringLiteral("picture at"))
                    .arg(source.x())
                    .arg(source.y())
                    .arg(source.width())
                    .arg(source.height())
                    .arg(SkinBitmapFileName(bitmap))
                    .arg(image.width())
                    .arg(image.height());
  }
};

// The four looks of a fixed-size window; the full-screen bar has only N and A.
struct Looks {
  // n is the normal look, p1 and p2 the two pressed looks, and a the active look; each is a
  // whole-window background from which a control's pictures are cut at the control's own place.
  TSkinBitmapId n, p1, p2, a;
  // When false, the pressed looks are not checked.
  bool pressedLooks;
};

const Looks DeckLooks{SkinBmp_Deck_BackgroundImageNOTActive, SkinBmp_Deck_BackgroundImagePressed1,
                      SkinBmp_Deck_BackgroundImagePressed2, SkinBmp_Deck_BackgroundImageActive, true};
const Looks EqualizerLooks{SkinBmp_Equalizer_BackgroundImageNOTActive, SkinBmp_Equalizer_BackgroundImagePressed1,
                           SkinBmp_Equalizer_BackgroundImagePressed2, SkinBmp_Equalizer_BackgroundImageActive, true};
// The full-screen bar fills p1 and p2 with its normal look and turns pressedLooks off, so those
// checks are skipped.
const Looks FullScreenLooks{SkinBmp_FullScreen_BackgroundImageNOTActive, SkinBmp_FullScreen_BackgroundImageNOTActive,
                            SkinBmp_FullScreen_BackgroundImageNOTActive, SkinBmp_FullScreen_BackgroundImageActive,
                            false};

// Frames of a picture strip and, for sliders, the two thumb pictures.
void CheckStrip(LintContext &lint, int id, TSkinBitmapId bitmap, int sx, int sy, int thumbId) {
  const StringIdentStructure &t = lint.C(id);
  // At least one frame is checked, even when FrameCount is zero or negative.
  for (int f = 0; f < std::max(1, t.FrameCount); ++f) {
    // With Vertical set, frames advance along x. Example: width 10, three frames, sx 0 gives
    // frames at x 0, 10 and 20.
    const QRect frame = t.Vertical ? QRect(sx + f * t.Width, sy, t.Width, t.Height)
                                   : QRect(sx, sy + f * t.Height, t.Width, t.Height);
    lint.Check(id, bitmap, frame, QStringLiteral("frame %1").arg(f));
  }
  // A thumb id of -1, one outside the table or an invisible thumb means there are no thumb
  // pictures to check.
  if (thumbId < 0 || thumbId >= SkinControlCount || !lint.C(thumbId).Visible) return;
  const StringIdentStructure &h = lint.C(thumbId);
  // Two thumb pictures (pressed, then released) exist only when the thumb has at least two frames.
  const int thumbSlots = h.FrameCount >= 2 ? 2 : 1;
  for (int slot = 0; slot < thumbSlots; ++slot) {
    // The thumbs follow the last frame after a one-pixel gap, with one pixel between them.
    // Example: a track 10 wide with three frames and a thumb 6 wide puts slot 0 at x 31 and slot 1
    // at x 38.
    const QRect thumb = t.Vertical ? QRect(sx + t.Width * t.FrameCount + 1 + slot * (h.Width + 1), sy, h.Width, h.Height)
                                   : QRect(sx, sy + t.Height * t.FrameCount + 1 + slot * (h.Height + 1), h.Width, h.Height);
    lint.Check(thumbId, bitmap, thumb, slot ? QStringLiteral("released thumb") : QStringLiteral("pressed thumb"));
  }
}

// Any slider not listed here is taken to be an equalizer band.
TSkinBitmapId SliderBitmap(int id) {
  switch (id) {
    case DeckForm_VolumeImage: return SkinBmp_Deck_VolumeBar;
    case DeckForm_BalanceImage: return SkinBmp_Deck_BalanceBar;
    case DeckForm_PitchImage: return SkinBmp_Deck_PitchBar;
    case DeckForm_PosBarImage: return SkinBmp_Deck_PositionBar;
    case FullScreenForm_FSPosBarImage: return SkinBmp_FullScreen_PositionBar;
    default: return SkinBmp_Equalizer_BandBar;
  }
}

void LintFixedWindow(LintContext &lint, int form, const Looks &looks) {
  const TSkinControlSet &set = lint.data.ControlSets[form];
  // Only visible controls in this window's set are checked.
  for (int id = 1; id <= Form_NullControl; ++id) {
    if (!set.Contains(id) || !lint.C(id).Visible) continue;
    const StringIdentStructure &c = lint.C(id);
    // The control's place in its window, which is also where its pictures are cut from the
    // window-sized looks.
    const QRect own(c.Left, c.Top, c.Width, c.Height);
    switch (c.Kind) {
      case SkinControlKind::MainImage:
        lint.Check(id, looks.n, own, QStringLiteral("background"));
        break;
      case SkinControlKind::TitleBar:
      case SkinControlKind::WindowButton:
      case SkinControlKind::PushButton:
      case SkinControlKind::Indicator:
        lint.Check(id, looks.n, own, QStringLiteral("released"));
        lint.Check(id, looks.a, own, QStringLiteral("pressed or on"));
        break;
      case SkinControlKind::ToggleButton:
        lint.Check(id, looks.n, own, QStringLiteral("off"));
        lint.Check(id, looks.a, own, QStringLiteral("on"));
        if (looks.pressedLooks) {
          lint.Check(id, looks.p1, own, QStringLiteral("pressed off"));
          lint.Check(id, looks.p2, own, QStringLiteral("pressed on"));
        }
        break;
      case SkinControlKind::SliderTrack:
        // A slider's strip starts at the top-left of its own bitmap, and its thumb is its
        // LinkedControl.
        CheckStrip(lint, id, SliderBitmap(id), 0, 0, c.LinkedControl);
        break;
      case SkinControlKind::PlayPauseState:
        // The four play/pause states lie side by side, each as wide as the control.
        for (int k = 0; k < 4; ++k)
          lint.Check(id, SkinBmp_Deck_PlayerState, QRect(k * c.Width, 0, c.Width, c.Height),
                     QStringLiteral("state %1").arg(k));
        break;
      case SkinControlKind::TransmissionImage:
        // The transmission picture follows the four play/pause states, so its x is four times the
        // play/pause control's width, not its own.
        lint.Check(id, SkinBmp_Deck_PlayerState,
                   QRect(4 * lint.C(DeckForm_PlayPauseStateImage).Width, 0, c.Width, c.Height), QStringLiteral("on"));
        lint.Check(id, looks.n, own, QStringLiteral("off"));
        break;
      case SkinControlKind::Canvas:
        // The level meters cut their frames from their own bitmap and have no thumb; their off
        // look comes from the window background.
        if (id == EqualizerForm_EQLeftVolLevelCanvas || id == EqualizerForm_EQRightVolLevelCanvas) {
          CheckStrip(lint, id, SkinBmp_Equalizer_VolLevelVisuals, 0, 0, -1);
          lint.Check(id, looks.n, own, QStringLiteral("meters off"));
        } else if (id != DeckForm_ArtworkCanvas) {
          for (TSkinBitmapId look : {looks.n, looks.p1, looks.p2, looks.a})
            lint.Check(id, look, own, QStringLiteral("canvas background"));
        }
        break;
      default:
        break;
    }
  }
}

void LintGraphicSources(LintContext &lint) {
  const StringIdentStructure &numbers = lint.C(DeckForm_NumbersFont);
  const StringIdentStructure &small = lint.C(DeckForm_FontSmall);
  // Glyphs are checked only when the bitmap font is used. Example: digit glyphs 9 wide need a
  // numbers bitmap at least 144 wide.
  if (lint.data.BitmapFontEnabled) {
    lint.Check(DeckForm_NumbersFont, SkinBmp_Deck_Numbers, QRect(0, 0, 16 * numbers.Width, numbers.Height),
               QStringLiteral("16 digit glyphs"));
    lint.Check(DeckForm_FontSmall, SkinBmp_Deck_FontSmall, QRect(0, 0, 33 * small.Width, 5 * small.Height),
               QStringLiteral("glyph rows"));
  }
  const StringIdentStructure &bars = lint.C(EqualizerForm_EQFFT10VisualEffects);
  // The spectrum bars sit at the top of the spectrum bitmap, and the pre-amp line is cut one pixel
  // below the bars' height.
  if (bars.Visible) CheckStrip(lint, EqualizerForm_EQFFT10VisualEffects, SkinBmp_Equalizer_FFTVisuals, 0, 0, -1);
  const StringIdentStructure &line = lint.C(EqualizerForm_EQDiagramPreAmpLine);
  if (line.Visible && !line.Vertical)
    lint.Check(EqualizerForm_EQDiagramPreAmpLine, SkinBmp_Equalizer_FFTVisuals,
               QRect(0, bars.Height + 1, line.Width, line.Height), QStringLiteral("line"));
}

struct SheetIds {
  int form;
  TSkinBitmapId sheet;
  int firstTile, close, menu, up, down, track, firstMenu, firstPanelButton;
};

void LintSheet(LintContext &lint, const SheetIds &s) {
  const int root = SkinFormRootControls[s.form];
  // A window whose root is invisible is not checked at all.
  if (!lint.C(root).Visible) return;
  auto W = [&lint](int id) { return lint.C(id).Width; };
  auto H = [&lint](int id) { return lint.C(id).Height; };
  // The frame tiles have consecutive ids starting at the title-left tile.
  const int tl = s.firstTile, tr = tl + 1, th = tl + 2, tm = tl + 3, vl = tl + 4, vr = tl + 5, bl = tl + 6,
            br = tl + 7, be = tl + 8;
  // Band 0 (inactive) is at y 0, and band 1 (active) starts one pixel below the title-left tile's
  // height.
  for (int band = 0; band < 2; ++band) {
    const int y = band ? H(tl) + 1 : 0;
    const QString state = band ? QStringLiteral("active") : QStringLiteral("inactive");
    lint.Check(tl, s.sheet, QRect(lint.C(tm).Left, y, W(tl), H(tl)), state);
    // Title tiles are laid out left to right with one-pixel gaps. Example: widths 25, 100 and 25
    // put the middle tile at x 26, the third at 127 and the right tile at 153.
    lint.Check(tm, s.sheet, QRect(W(tl) + 1, y, W(tm), H(tm)), state);
    lint.Check(th, s.sheet, QRect(W(tl) + 1 + W(tm) + 1, y, W(th), H(th)), state);
    lint.Check(tr, s.sheet, QRect(W(tl) + 1 + W(tm) + 1 + W(th) + 1, y, W(tr), H(tr)), state);
  }
  // The window buttons follow the title tiles, each with its released picture on top and its
  // pressed picture one pixel below it.
  int x = W(tl) + 1 + W(tm) + 1 + W(th) + 1 + W(tr) + 1;
  for (int id : {s.close, s.menu, s.up, s.down}) {
    // A zero id means the window has no such button, and it takes no room. An invisible button
    // still moves x on.
    if (!id) continue;
    if (lint.C(id).Visible) {
      lint.Check(id, s.sheet, QRect(x, 0, W(id), H(id)), QStringLiteral("released"));
      lint.Check(id, s.sheet, QRect(x, H(id) + 1, W(id), H(id)), QStringLiteral("pressed"));
    }
    x += W(id) + 1;
  }
  // The side tiles start below both title bands. Example: a title height of 20 gives y 42.
  const int side = 2 * H(tl) + 2;
  lint.Check(vl, s.sheet, QRect(0, side, W(vl), H(vl)), QStringLiteral("tile"));
  lint.Check(vr, s.sheet, QRect(W(vl) + 1, side, W(vr), H(vr)), QStringLiteral("tile"));
  // The track tile is cut where the right side tile starts, at the size of its SizeReference
  // control. A null or out-of-range reference is not checked.
  if (s.track && lint.C(s.track).Visible) {
    const int reference = lint.C(s.track).SizeReference;
    if (reference < SkinControlCount && reference != Form_NullControl)
      lint.Check(s.track, s.sheet, QRect(W(vl) + 1, side, W(reference), H(reference)), QStringLiteral("track tile"));
    const StringIdentStructure &t = lint.C(s.track);
    const int thumb = t.LinkedControl;
    // The thumb pictures follow the track frames as in CheckStrip, shifted into the side band.
    if (thumb < SkinControlCount && lint.C(thumb).Visible)
      for (int slot = 0; slot < (lint.C(thumb).FrameCount >= 2 ? 2 : 1); ++slot)
        lint.Check(thumb, s.sheet,
                   t.Vertical ? QRect(W(vl) + 1 + t.Width * t.FrameCount + 1 + slot * (W(thumb) + 1), side, W(thumb), H(thumb))
                              : QRect(W(vl) + 1, side + t.Height * t.FrameCount + 1 + slot * (H(thumb) + 1), W(thumb), H(thumb)),
                   slot ? QStringLiteral("released thumb") : QStringLiteral("pressed thumb"));
  }
  const int bottom = side + H(vl) + 1;
  lint.Check(bl, s.sheet, QRect(0, bottom, W(bl), H(bl)), QStringLiteral("tile"));
  lint.Check(be, s.sheet, QRect(W(bl) + 1, bottom, W(be), H(be)), QStringLiteral("tile"));
  lint.Check(br, s.sheet, QRect(W(bl) + 1 + W(be) + 1, bottom, W(br), H(br)), QStringLiteral("tile"));
  if (!s.firstMenu) return;
  // The menu band lies under the bottom tiles. Each menu button holds its released and pressed
  // pictures side by side, so x advances by two widths plus gaps.
  const int menuBand = bottom + H(bl) + 1;
  int mx = 0;
  int column[3] = {0, 0, 0};  // x of each place in a panel's group
  for (int k = 0; k < 5; ++k) {
    const int id = s.firstMenu + k;
    if (lint.C(id).Visible) {
      lint.Check(id, s.sheet, QRect(mx, menuBand, W(id), H(id)), QStringLiteral("released"));
      lint.Check(id, s.sheet, QRect(mx + W(id) + 1, menuBand, W(id), H(id)), QStringLiteral("pressed"));
    }
    mx += 2 * (W(id) + 1);
    // Each menu has three panel buttons at firstPanelButton + 3k + b. column[b] keeps a running x
    // for each place, so the pictures for the same place under successive menus lie side by side.
    if (!s.firstPanelButton) continue;
    // The panel's buttons: third, second, first going down.
    int y = menuBand + H(id) + 1;
    for (int b = 2; b >= 0; --b) {
      const int button = s.firstPanelButton + 3 * k + b;
      if (lint.C(button).Visible) {
        lint.Check(button, s.sheet, QRect(column[b], y, W(button), H(button)), QStringLiteral("released"));
        lint.Check(button, s.sheet, QRect(column[b] + W(button) + 1, y, W(button), H(button)), QStringLiteral("pressed"));
      }
      y += H(button) + 1;
      column[b] += 2 * (W(button) + 1);
    }
  }
}

}  // namespace

QStringList LintSkinData(const TSkinData &data) {
  LintContext lint{data, {}};
  LintFixedWindow(lint, static_cast<int>(SkinFormSetIndex::Deck), DeckLooks);
  LintFixedWindow(lint, static_cast<int>(SkinFormSetIndex::Equalizer), EqualizerLooks);
  LintFixedWindow(lint, static_cast<int>(SkinFormSetIndex::FullScreen), FullScreenLooks);
  LintGraphicSources(lint);
  // Form indices 2, 3 and 4 are the playlist editor, the visuals screen and the library. A zero id
  // means the window lacks that control or row, and LintSheet skips it.
  LintSheet(lint, {2, SkinBmp_Playlist_BackgroundImage, PlayListEditorForm_PLTitleBarLeftImage,
                   PlayListEditorForm_PLCloseWindowButton, PlayListEditorForm_PLMainMenuButton,
                   PlayListEditorForm_PLListScrollUpButton, PlayListEditorForm_PLListScrollDownButton,
                   PlayListEditorForm_PLScrollImage, PlayListEditorForm_PLMenu1Buttons,
                   PlayListEditorForm_PLAddFilesButton});
  LintSheet(lint, {3, SkinBmp_VisualsScreen_BackgroundImage, VisualsScreenForm_VisExTitleBarLeftImage,
                   VisualsScreenForm_VisExCloseWindowButton, VisualsScreenForm_VisExMainMenuButton, 0, 0, 0, 0, 0});
  LintSheet(lint, {4, SkinBmp_DB_BackgroundImage, CDDatabaseForm_DBTitleBarLeftImage, CDDatabaseForm_DBCloseWindowButton,
                   CDDatabaseForm_DBMainMenuButton, 0, 0, CDDatabaseForm_DBScrollImage, CDDatabaseForm_DBMenu1Buttons, 0});
  // The same message can repeat. For example, a full-screen canvas is checked three times against
  // one identical normal look, and each check gives the same text.
  lint.faults.removeDuplicates();
  return lint.faults;
}

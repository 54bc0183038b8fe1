/*
 * Draws skinned windows by finding, for each control id, a source rectangle in the loaded skin
 * bitmaps that shows its current state, then copying it onto a QPainter. Fixed-size windows (deck,
 * equalizer, full-screen bar) take each control's picture from one of four full-window background
 * pictures at the control's own position. Resizable windows (playlist, visuals, library) take it
 * from a sprite sheet whose pieces are packed side by side with one-pixel gaps. PaintSkinForm
 * walks the control table in id order, so later ids cover earlier ones, and skips controls whose
 * drawn extent misses the requested area. Several painters also write back into the shared
 * SkinControls table (piece positions, track height, light states, Value), so later hit tests and
 * paints see those changes.
 */
#include "skin/SkinPainting.h"

#include "core/Settings.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinVisualEffects.h"

#include <QPainter>
#include <algorithm>

// Read by UpdateMediaTypeIndicators: 0-5 light that many media lights, 6 and 8 none, 7 and 9 all,
// 10-14 exactly one; stepped each update while MediaIndicatorIdle is set.
int32_t MediaIndicatorState = 0;
bool MediaIndicatorIdle = false;
// Starts at 3, which UpdateMonoStereoIndicators shows as neither light lit.
uint8_t StereoIndicatorState = 3;
QImage DeckArtworkBitmap;

static bool ValidId(int id) { return id >= 0 && id < SkinControlCount; }
// No bounds check; every caller validates the id first or passes a fixed id.
static const StringIdentStructure &Row(int id) { return SkinControls[id]; }
// A writable row; an id outside the table gets the null control's row.
static StringIdentStructure &MutableRow(int id) { return SkinControls[ValidId(id) ? id : int(Form_NullControl)]; }
// Zero for an id outside the table, so sums of piece sizes in SheetSource and tile counts in
// PaintResizableFrame stay defined for a missing piece.
static int W(int id) { return ValidId(id) ? Row(id).Width : 0; }
static int H(int id) { return ValidId(id) ? Row(id).Height : 0; }

// An area wholly outside the clip becomes empty, so SetPixel rejects every pixel, no picture is
// ever made and the destructor draws nothing.
TSkinPixelSurface::TSkinPixelSurface(QPainter &canvas, const QRect &area) : canvas_(&canvas), area_(area) {
  if (canvas.hasClipping()) area_ &= canvas.clipBoundingRect().toAlignedRect();
}

TSkinPixelSurface::TSkinPixelSurface(QImage &window, const QRect &area) : area_(area & window.rect()) {
  if (area_.isEmpty()) return;
  // The area was intersected with the image first, so this row and column lie inside it; writes
  // then go straight into the window's picture.
  bits_ = reinterpret_cast<QRgb *>(window.scanLine(area_.top())) + area_.left();
  stride_ = window.bytesPerLine() / qsizetype(sizeof(QRgb));
}

// Draws only for a painter-backed surface that received at least one pixel, since the picture is
// made lazily by the first SetPixel.
TSkinPixelSurface::~TSkinPixelSurface() {
  if (canvas_ && !pixels_.isNull()) canvas_->drawImage(area_.topLeft(), pixels_);
}

uint64_t SkinPixelSurfacePixels = 0;

// Only reached for painter-backed surfaces or an empty window area. The transparent fill leaves
// unset pixels unchanged on the canvas, and SetPixel forces alpha to 0xff, so premultiplied values
// stay valid. A 20 by 10 area adds 200 to the counter.
void TSkinPixelSurface::MakePixels() {
  SkinPixelSurfacePixels += uint64_t(area_.width()) * uint64_t(area_.height());
  pixels_ = QImage(area_.size(), QImage::Format_ARGB32_Premultiplied);
  pixels_.fill(Qt::transparent);
  bits_ = reinterpret_cast<QRgb *>(pixels_.bits());
  stride_ = pixels_.bytesPerLine() / qsizetype(sizeof(QRgb));
}

// Fixed id ranges: for example, id 100 gives 2 and id 172 gives 0 (deck), while id 0 and any id
// above 173 give -1.
int SkinWindowOfControl(int id) {
  if ((id >= 1 && id <= 45) || id == 172 || id == 173) return 0;
  if (id >= 46 && id <= 86) return 1;
  if (id >= 87 && id <= 129) return 2;
  if (id >= 130 && id <= 142) return 3;
  if (id >= 143 && id <= 162) return 4;
  if (id >= 163 && id <= 171) return 5;
  return -1;
}

// ---- Looks of fixed-size windows -------------------------------------------------

// The four full-window pictures of a fixed-size window.
enum TBackgroundLook { LookN, LookP1, LookP2, LookA };

// The arrays are indexed by the enum order N, P1, P2, A; windows 2-4 have no full-window pictures
// and get nullptr.
static const QImage *Background(int window, TBackgroundLook look) {
  static const TSkinBitmapId deck[4] = {SkinBmp_Deck_BackgroundImageNOTActive, SkinBmp_Deck_BackgroundImagePressed1,
                                        SkinBmp_Deck_BackgroundImagePressed2, SkinBmp_Deck_BackgroundImageActive};
  static const TSkinBitmapId eq[4] = {
      SkinBmp_Equalizer_BackgroundImageNOTActive, SkinBmp_Equalizer_BackgroundImagePressed1,
      SkinBmp_Equalizer_BackgroundImagePressed2, SkinBmp_Equalizer_BackgroundImageActive};
  switch (window) {
    case 0: return &SkinBitmaps[deck[look]];
    case 1: return &SkinBitmaps[eq[look]];
    // Press looks (P1, P2) and N all fall back to the inactive picture here.
    case 5:
      // The full-screen bar has only the inactive and active looks.
      return &SkinBitmaps[look == LookA ? SkinBmp_FullScreen_BackgroundImageActive
                                        : SkinBmp_FullScreen_BackgroundImageNOTActive];
    default: return nullptr;
  }
}

// Mouse states 0 and 3 take the active picture; every other state takes the inactive one.
static TBackgroundLook PressLook(uint8_t mouseState) {
  return (mouseState == 0 || mouseState == 3) ? LookA : LookN;
}

// State 0 picks a pressed picture by toggle (on gives P2, off gives P1), state 1 shows on as
// active and off as inactive, state 3 is always active, and anything else is inactive.
static TBackgroundLook ToggleLook(uint8_t mouseState, uint8_t toggleState) {
  switch (mouseState) {
    case 0: return toggleState == ToggleStateOn ? LookP2 : LookP1;
    case 1: return toggleState == ToggleStateOn ? LookA : LookN;
    case 3: return LookA;
    default: return LookN;
  }
}

// Table lookup: 0 gives P1, 1 gives P2, 2 gives N, 3 gives A; larger states fall back to N.
static TBackgroundLook CanvasLook(uint8_t mouseState) {
  static const TBackgroundLook looks[4] = {LookP1, LookP2, LookN, LookA};
  return mouseState < 4 ? looks[mouseState] : LookN;
}

// The default source is the inactive background at the control's own position. Slider bars instead
// take their whole strip from its origin, and PaintSlider then adds the frame and thumb offsets to
// that origin.
static TSkinControlSource FixedWindowSource(int id) {
  const StringIdentStructure &c = Row(id);
  const int window = SkinWindowOfControl(id);
  TSkinControlSource s{Background(window, LookN), c.Left, c.Top};
  auto whole = [&](TSkinBitmapId bitmap) { return TSkinControlSource{&SkinBitmaps[bitmap], 0, 0}; };
  switch (id) {
    case 28: case 29: return whole(SkinBmp_Deck_VolumeBar);
    case 30: case 31: return whole(SkinBmp_Deck_BalanceBar);
    case 32: case 33: return whole(SkinBmp_Deck_PitchBar);
    case 34: case 35: return whole(SkinBmp_Deck_PositionBar);
    case 170: case 171: return whole(SkinBmp_FullScreen_PositionBar);
    case 27: s.Bitmap = &SkinBitmaps[SkinBmp_Deck_PlayerState]; return s;
    // Only mouse state 0 shows the player-state sheet; otherwise the inactive background under the
    // control shows.
    case 26:
      if (c.MouseState == 0) s.Bitmap = &SkinBitmaps[SkinBmp_Deck_PlayerState];
      return s;
    case 79: case 80:
      // With the toggle off the meter shows the inactive background; PaintFrameByValue ignores
      // this and always uses the strip.
      if (c.ToggleState == ToggleStateOn) s.Bitmap = &SkinBitmaps[SkinBmp_Equalizer_VolLevelVisuals];
      return s;
    case 82: case 85: case 86: s.Bitmap = &SkinBitmaps[SkinBmp_Equalizer_FFTVisuals]; return s;
    case 36: case 37: case 44: s.Bitmap = &SkinBitmaps[SkinBmp_Deck_Numbers]; return s;
    case 38: case 39: case 40: case 41: case 42: case 45: case 173:
      s.Bitmap = &SkinBitmaps[SkinBmp_Deck_FontSmall];
      return s;
    case 172: s.Bitmap = &DeckArtworkBitmap; return s;
    case 43: case 81: case 83: case 84:
      s.Bitmap = Background(window, CanvasLook(c.MouseState));
      return s;
    default: break;
  }
  // Checked after the switch: the 10-band bars 53-78 share one strip from its origin.
  if (id >= 53 && id <= 78) return whole(SkinBmp_Equalizer_BandBar);
  if ((id >= 13 && id <= 18) || id == 50 || id == 51) {
    s.Bitmap = Background(window, ToggleLook(c.MouseState, c.ToggleState));
  } else if (id >= 19 && id <= 25) {
    s.Bitmap = Background(window, c.MouseState == 3 ? LookA : LookN);
  } else if ((id >= 2 && id <= 12) || (id >= 47 && id <= 49) || id == 52 || (id >= 164 && id <= 169)) {
    s.Bitmap = Background(window, PressLook(c.MouseState));
  }
  // Any other id of a fixed window shows the inactive background under it.
  return s;
}

// ---- Looks of resizable windows (sprite sheets) ------------------------------------

struct TSheetLayout {
  // Each field is a control id of the window's frame; the pieces' widths and heights fix where
  // their pictures sit in the sheet.
  TSkinBitmapId Sheet;
  // Same order as PaintResizableFrame's parameters.
  int Root, TL, TR, TH, TM, VL, VR, BL, BR, BE;
  int Close, Menu, Track;
  int ScrollUp, ScrollDown;   // Form_NullControl when the window has none
  int FirstMenuButton;        // Form_NullControl when none
};

// Only windows 2-4 are laid out as sheets. The initializers follow the field order, so playlist
// Close is 97, Track 100, ScrollUp 101, ScrollDown 102, and its menu buttons start at 103.
static const TSheetLayout *SheetLayoutOf(int window) {
  static const TSheetLayout playlist{SkinBmp_Playlist_BackgroundImage, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96,
                                     97, 98, 100, 101, 102, 103};
  static const TSheetLayout visuals{SkinBmp_VisualsScreen_BackgroundImage, 130, 131, 132, 133, 134, 135, 136, 137,
                                    138, 139, 140, 141, Form_NullControl, Form_NullControl, Form_NullControl,
                                    Form_NullControl};
  static const TSheetLayout library{SkinBmp_DB_BackgroundImage, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152,
                                    153, 154, 156, Form_NullControl, Form_NullControl, 157};
  switch (window) {
    case 2: return &playlist;
    case 3: return &visuals;
    case 4: return &library;
    default: return nullptr;
  }
}

// The sheet holds the title pictures in a row (TL, TM, TH, TR), then close, menu and scroll
// buttons, each one pixel after the previous. With W(TL)=10, W(TM)=40, W(TH)=5 and W(TR)=10, this
// gives tmX=11, thX=52, trX=58 and closeX=69.
static TSkinControlSource SheetSource(int id, const TSheetLayout &L) {
  const StringIdentStructure &c = Row(id);
  TSkinControlSource s{&SkinBitmaps[L.Sheet], c.Left, c.Top};
  const bool pressed = c.MouseState == MouseStatePressed;
  const int tmState = Row(L.TM).MouseState;
  // Every title piece follows TM's mouse state, so the title bar changes as a whole: state 2 uses
  // the top row, state 3 the row below it, and anything else TM's own Top.
  const int titleY = tmState == 2 ? 0 : tmState == 3 ? H(L.TL) + 1 : Row(L.TM).Top;
  const int tmX = W(L.TL) + 1;
  const int thX = tmX + W(L.TM) + 1;
  const int trX = thX + W(L.TH) + 1;
  const int closeX = trX + W(L.TR) + 1;
  const int menuX = closeX + W(L.Close) + 1;
  const int upX = menuX + W(L.Menu) + 1;
  const int downX = upX + W(L.ScrollUp) + 1;
  // Below the two title rows: with H(TL)=14 the side pieces start at y 30.
  const int sideY = 2 * H(L.TL) + 2;
  const int bottomY = sideY + H(L.VL) + 1;
  const int menuBandY = bottomY + H(L.BL) + 1;
  const int down = pressed ? c.Height + 1 : 0;    // pressed pictures lie below ...
  const int across = pressed ? c.Width + 1 : 0;   // ... or beside the released ones

  if (id == L.TL) return {s.Bitmap, Row(L.TM).Left, titleY};
  if (id == L.TM) return {s.Bitmap, tmX, titleY};
  if (id == L.TH) return {s.Bitmap, thX, titleY};
  if (id == L.TR) return {s.Bitmap, trX, titleY};
  if (id == L.Close) return {s.Bitmap, closeX, down};
  if (id == L.Menu) return {s.Bitmap, menuX, down};
  if (id == L.ScrollUp) return {s.Bitmap, upX, down};
  if (id == L.ScrollDown) return {s.Bitmap, downX, down};
  if (id == L.VL) return {s.Bitmap, 0, sideY};
  // The scroll track shares the right side piece's picture.
  if (id == L.VR || id == L.Track) return {s.Bitmap, W(L.VL) + 1, sideY};
  if (id == L.BL) return {s.Bitmap, 0, bottomY};
  if (id == L.BE) return {s.Bitmap, W(L.BL) + 1, bottomY};
  if (id == L.BR) return {s.Bitmap, W(L.BL) + 1 + W(L.BE) + 1, bottomY};
  // Five menu buttons follow in the menu band, each with released and pressed pictures side by
  // side. Each earlier button therefore moves x by twice its width plus gaps: with widths 20 and
  // 25, the third button starts at 42+52=94.
  if (L.FirstMenuButton != Form_NullControl && id >= L.FirstMenuButton && id < L.FirstMenuButton + 5) {
    int x = 0;
    for (int b = L.FirstMenuButton; b < id; ++b) x += 2 * (W(b) + 1);
    return {s.Bitmap, x + across, menuBandY};
  }
  if (L.Sheet == SkinBmp_Playlist_BackgroundImage && id >= 113 && id <= 127) {
    // Panel k's three buttons stand in column k below the menu band, the
    // third at the top, then the second, then the first.
    const int group = (id - 113) / 3;
    const int place = (id - 113) % 3;
    const int first = 113 + 3 * group;
    int x = 0;
    for (int g = 0; g < group; ++g) x += 2 * (W(113 + 3 * g + place) + 1);
    // Panel columns start below the menu band by the height of menu button 103+group. For id 118:
    // group 1, place 2, x = 2*(W(115)+1), y = menuBandY+H(104)+1, and adding nothing more puts it
    // at the top of its column.
    int y = menuBandY + H(103 + group) + 1;
    if (place <= 1) y += H(first + 2) + 1;
    if (place == 0) y += H(first + 1) + 1;
    return {s.Bitmap, x + across, y};
  }
  return s;
}

// Order matters: invalid ids and the menu panels 108-112 give an empty source before the sheet
// lookup, and windowless ids give one after it.
TSkinControlSource GetSkinControlSource(int id) {
  if (!ValidId(id)) return {};
  const int window = SkinWindowOfControl(id);
  if (id >= 108 && id <= 112) return {};  // menu panels are never drawn
  if (const TSheetLayout *layout = SheetLayoutOf(window)) return SheetSource(id, *layout);
  if (window < 0) return {};
  return FixedWindowSource(id);
}

// ---- Generic painters ---------------------------------------------------------------

static void CopyLook(QPainter &canvas, int x, int y, int width, int height, const TSkinControlSource &s) {
  // A control without a look (null bitmap) leaves the canvas untouched.
  if (s.Bitmap) CopySkinBitmapRect(canvas, x, y, width, height, *s.Bitmap, s.X, s.Y);
}

// Children of a menu panel are skipped here; PaintMenuPanel draws them through PaintControlAt.
void PaintSkinControl(int id, QPainter &canvas) {
  if (!SkinLoaded || !ValidId(id) || !Row(id).Visible) return;
  const StringIdentStructure *parent = SkinParentRow(id);
  if (parent && parent->Kind == SkinControlKind::MenuPanel) return;
  const QRect r = SkinControlRect(id);
  CopyLook(canvas, r.left(), r.top(), r.width(), r.height(), GetSkinControlSource(id));
}

// Takes the source at the control's own Left/Top, so a main image copies the matching spot of its
// chosen background picture. It does not check Visible.
void PaintControlAtOwnPosition(int id, QPainter &canvas) {
  if (!SkinLoaded || !ValidId(id)) return;
  const StringIdentStructure &c = Row(id);
  TSkinControlSource s = GetSkinControlSource(id);
  s.X = c.Left;
  s.Y = c.Top;
  CopyLook(canvas, c.Left, c.Top, c.Width, c.Height, s);
}

// Draws at the control's own position using the source offset, and leaves the Visible check to the
// caller.
void PaintControlAt(int id, QPainter &canvas) {
  if (!SkinLoaded || !ValidId(id)) return;
  const StringIdentStructure &c = Row(id);
  CopyLook(canvas, c.Left, c.Top, c.Width, c.Height, GetSkinControlSource(id));
}

// Copies from the picture's top-left corner, using the canvas control's width and height.
void PaintArtwork(QPainter &canvas) {
  const StringIdentStructure &c = Row(DeckForm_ArtworkCanvas);
  if (!SkinLoaded || DeckArtworkBitmap.isNull() || !c.Visible) return;
  CopySkinBitmapRect(canvas, c.Left, c.Top, c.Width, c.Height, DeckArtworkBitmap, 0, 0);
}

// Picks a frame from Value as a percentage: with FrameCount 11 and Value 37, 37*10/100=3.7 is
// passed to SkinRound. Vertical controls have frames side by side across x, others stacked down y;
// dx and dy shift only the destination.
void PaintFrameByValue(int id, int dx, int dy, QPainter &canvas) {
  if (!SkinLoaded || !ValidId(id)) return;
  const StringIdentStructure &c = Row(id);
  // The level meters always show their strip, whatever a click did to the
  // right meter's toggle state.
  const bool meter = id == EqualizerForm_EQLeftVolLevelCanvas || id == EqualizerForm_EQRightVolLevelCanvas;
  const TSkinControlSource s =
      meter ? TSkinControlSource{&SkinBitmaps[SkinBmp_Equalizer_VolLevelVisuals], 0, 0} : GetSkinControlSource(id);
  if (!s.Bitmap) return;
  // FrameCount 0 would make the product negative, so the frame is held at 0.
  const int frame = std::max(0, SkinRound(ClampPercent(c.Value) * (c.FrameCount - 1) / 100.0));
  const int sx = c.Vertical ? frame * c.Width : 0;
  const int sy = c.Vertical ? 0 : frame * c.Height;
  CopySkinBitmapRect(canvas, c.Left + dx, c.Top + dy, c.Width, c.Height, *s.Bitmap, sx, sy);
}

// Any invalid piece id makes the call draw and move nothing.
void PaintResizableFrame(QSize clientSize, int tl, int tr, int th, int tm, int vl, int vr, int bl, int br,
                         int be, int track, QPainter &canvas) {
  for (int id : {tl, tr, th, tm, vl, vr, bl, br, be})
    if (!ValidId(id)) return;
  if (!SkinLoaded) return;
  const int cw = clientSize.width(), ch = clientSize.height();
  // A window smaller than its fixed pieces gives a negative remainder and so no fillers; a
  // zero-sized filler gives 0 instead of a division by zero.
  auto div = [](int a, int b) { return b > 0 ? std::max(a, 0) / b : 0; };
  // Example: cw=300, W(tm)=100, W(tl)=W(tr)=20, W(th)=16 gives nTitle=160/16=10, so five fillers
  // go before TM and six after it.
  const int nTitle = div(cw - W(tm) - W(tl) - W(tr), W(th));
  const int nBottom = div(cw - W(bl) - W(br), W(be));
  const int nLeft = div(ch - H(tl) - H(bl), H(vl));
  const int nRight = div(ch - H(tr) - H(br), H(vr));
  auto draw = [&](int id, int x, int y) {
    const TSkinControlSource s = GetSkinControlSource(id);
    CopyLook(canvas, x, y, W(id), H(id), s);
  };
  // Title row: one filler copy more than needed so the row always reaches the
  // right piece, which is drawn last over the surplus.
  int x = 0;
  draw(tl, x, 0);
  x += W(tl);
  for (int i = 0; i < nTitle / 2; ++i, x += W(th)) draw(th, x, 0);
  draw(tm, x, 0);
  x += W(tm);
  for (int i = 0; i < nTitle / 2 + nTitle % 2 + 1; ++i, x += W(th)) draw(th, x, 0);
  draw(tr, cw - W(tr), 0);
  // Side tiles start under their top corner piece and only whole tiles are drawn.
  for (int i = 0; i < nLeft; ++i) draw(vl, 0, H(tl) + i * H(vl));
  for (int i = 0; i < nRight; ++i) draw(vr, cw - W(vr), H(tr) + i * H(vr));
  draw(bl, 0, ch - H(bl));
  // Bottom fillers are aligned to the bottom edge by their own height, which can differ from BL's.
  for (int i = 0; i < nBottom; ++i) draw(be, W(bl) + i * W(be), ch - H(be));
  draw(br, cw - W(br), ch - H(br));

  // The right and bottom pieces follow the size, and with them every control
  // placed on them.
  StringIdentStructure &right = MutableRow(tr), &bottomLeft = MutableRow(bl), &bottomRight = MutableRow(br);
  // These writes change the shared table, so later hit tests and paints see the pieces at their
  // new places. Every id was validated above, so no write falls to the null control's row.
  right.Left = cw - W(tr);
  right.Top = 0;
  bottomLeft.Left = 0;
  bottomLeft.Top = ch - H(bl);
  bottomRight.Left = cw - W(br);
  bottomRight.Top = ch - H(br);
  // The track's height becomes the whole run of right-side tiles: 12 tiles of an 8-pixel reference
  // give 96.
  if (ValidId(track) && track != Form_NullControl) MutableRow(track).Height = H(Row(track).SizeReference) * nRight;
}

// Scans the entire table in id order and draws each visible member of the panel's set at its own
// position.
void PaintMenuPanel(int panelId, QPainter &canvas) {
  if (!SkinLoaded || !ValidId(panelId) || Row(panelId).Kind != SkinControlKind::MenuPanel) return;
  const TSkinControlSet &set = SkinControlSetOf(static_cast<VELMAPSkinControls_IDs>(panelId));
  for (int id = 0; id < SkinControlCount; ++id)
    if (set.Contains(id) && Row(id).Visible) PaintControlAt(id, canvas);
}

// ---- Sliders --------------------------------------------------------------------------

// While a slider is held its value shows in the deck's artist window.
static void ShowHeldSliderValue(int track) {
  if (Row(track).MouseState == MouseStatePressed)
    SetControlText(DeckForm_SongArtistWindow, GetControlValueText(track, Row(track).Value));
}

// With masked sliders on, volume and pitch draw value frames with a transparent colour and the
// position bar draws a grey-mask fill; everything else uses PaintSlider.
void PaintSliderTrack(int id, QPainter &canvas) {
  if (SkinMaskedSlidersOn() && (id == DeckForm_VolumeImage || id == DeckForm_PitchImage))
    PaintMaskedSlider(id, canvas);
  else if (SkinMaskedSlidersOn() && id == DeckForm_PosBarImage)
    PaintMaskedPositionSlider(id, canvas);
  else
    PaintSlider(id, canvas);
}

// Track frames are stacked in the strip, down for a horizontal slider and across for a vertical
// one. The thumb pictures follow one pixel after the last frame, and the thumb is centred on the
// snapped drag point and kept inside the track.
void PaintSlider(int id, QPainter &canvas) {
  if (!SkinLoaded || !ValidId(id) || !Row(id).Visible) return;
  const StringIdentStructure &t = Row(id);
  const int thumbId = t.LinkedControl;
  // A missing or invalid thumb link falls back to the null control's row, and that row's Visible
  // decides whether a thumb is drawn.
  const StringIdentStructure &h = Row(ValidId(thumbId) ? thumbId : Form_NullControl);
  const QRect r = SkinControlRect(id);
  const TSkinControlSource s = GetSkinControlSource(id);
  if (!s.Bitmap) return;
  const bool pressed = t.MouseState == MouseStatePressed;
  // With a size reference, the track is a repeated tile with no frames, such as a track whose
  // Height PaintResizableFrame set as a multiple of its reference.
  const bool tiled = ValidId(t.SizeReference) && t.SizeReference != Form_NullControl;

  if (!t.Vertical) {
    const int lo = r.left();
    const int x = SnapSliderPoint(t.DragX, lo, t.Width);
    if (tiled) {
      const int tw = W(t.SizeReference);
      // tw > 0 is tested first, so the division never sees zero; a remainder shorter than one tile
      // stays undrawn.
      for (int i = 0; tw > 0 && i < t.Width / tw; ++i)
        CopySkinBitmapRect(canvas, lo + i * tw, r.top(), tw, H(t.SizeReference), *s.Bitmap, s.X, s.Y);
    } else {
      const int frame = std::max(0, SliderFrameFromPoint(x, lo, t.Width, t.FrameCount, false));
      CopySkinBitmapRect(canvas, lo, r.top(), t.Width, t.Height, *s.Bitmap, s.X, s.Y + frame * t.Height);
    }
    if (h.Visible) {
      // Only a pressed thumb with at least two frames takes the first slot; a released thumb, or
      // one with fewer frames, takes the slot below it.
      int sy = s.Y + t.Height * t.FrameCount + 1;
      if (!(pressed && h.FrameCount >= 2)) sy += h.Height + 1;  // pressed picture first
      // Example: lo=10, track width 100, thumb 12, x=105 gives 99, which is held at the right
      // limit 98; std::max keeps the limit at or above lo when the thumb is wider than the track.
      const int hx = std::clamp(x - h.Width / 2, lo, std::max(lo, lo + t.Width - h.Width));
      CopySkinBitmapRect(canvas, hx, r.top() + h.Top, h.Width, h.Height, *s.Bitmap, s.X, sy);
    }
  } else {
    const int lo = r.top();
    const int y = SnapSliderPoint(t.DragY, lo, t.Height);
    if (tiled) {
      const int th = H(t.SizeReference);
      for (int i = 0; th > 0 && i < t.Height / th; ++i)
        CopySkinBitmapRect(canvas, r.left(), lo + i * th, W(t.SizeReference), th, *s.Bitmap, s.X, s.Y);
    } else {
      const int frame = std::max(0, SliderFrameFromPoint(y, lo, t.Height, t.FrameCount, true));
      CopySkinBitmapRect(canvas, r.left(), lo, t.Width, t.Height, *s.Bitmap, s.X + frame * t.Width, s.Y);
    }
    if (h.Visible) {
      int sx = s.X + t.Width * t.FrameCount + 1;
      // Vertical thumbs choose their slot by the pressed state alone, whatever their FrameCount.
      if (!pressed) sx += h.Width + 1;
      const int hy = std::clamp(y - h.Height / 2, lo, std::max(lo, lo + t.Height - h.Height));
      CopySkinBitmapRect(canvas, r.left() + h.Left, hy, h.Width, h.Height, *s.Bitmap, sx, s.Y);
    }
  }
  ShowHeldSliderValue(id);
}

// Integer frame choice: Value 50 with 21 frames gives 50*20/100=10, taken at x=10*Width, y=0. The
// sliders' transparent colour is passed with the copy.
void PaintMaskedSlider(int id, QPainter &canvas) {
  if (!SkinLoaded || !ValidId(id) || !Row(id).Visible) return;
  const StringIdentStructure &c = Row(id);
  const TSkinControlSource s = GetSkinControlSource(id);
  if (!s.Bitmap) return;
  const int frame = std::max(0, c.Value * (c.FrameCount - 1) / 100);
  CopySkinBitmapRectTransparent(canvas, c.Left, c.Top, c.Width, c.Height, *s.Bitmap, frame * c.Width, 0,
                                SkinColorToRgb(SkinParameters.VELMAPSkin_Sliders_TransparentColor));
  ShowHeldSliderValue(id);
}

// The fill's empty colours come from the inactive deck background and its full colours from the
// position bar, both read at window coordinates.
void PaintMaskedPositionSlider(int id, QPainter &canvas) {
  if (!SkinLoaded || !ValidId(id) || !Row(id).Visible) return;
  const StringIdentStructure &c = Row(id);
  const QImage *mask = GetSliderMaskBitmap(id);
  if (!mask) return;
  // The level at the drag point; the stored value when the point lies off
  // the slider's grey pixels.
  int level = ClampPercent(c.Value);
  const QRect own(c.Left, c.Top, c.Width, c.Height);
  // The drag point overrides the stored value only when it lands inside the control on a pixel
  // with a grey level; elsewhere the clamped Value stands.
  if (own.contains(c.DragX, c.DragY)) {
    const int g = SkinGreyLevelAt(*mask, c.DragX, c.DragY);
    if (g >= 0) level = MaskLevelToValue(g);
  }
  PaintMaskedFill(canvas, c.Left, c.Top, c.Width, c.Height, *mask, SkinBitmaps[SkinBmp_Deck_BackgroundImageNOTActive],
                  SkinBitmaps[SkinBmp_Deck_PositionBar], level);
  ShowHeldSliderValue(id);
}

// Mask, empty and full are read at the same window coordinates as the destination. Pixels reach
// the canvas when the surface is destroyed on return.
void PaintMaskedFill(QPainter &canvas, int x0, int y0, int width, int height, const QImage &mask,
                     const QImage &empty, const QImage &full, int level) {
  TSkinPixelSurface surface(canvas, QRect(x0, y0, width, height));
  const int threshold = ValueToMaskLevel(level);
  // Rows outside the mask's height or above y 0 are skipped; columns rely on SkinGreyLevelAt
  // returning below 0 for pixels without a grey level.
  const int bottom = std::min(y0 + height, mask.height());
  for (int y = std::max(y0, 0); y < bottom; ++y) {
    for (int x = x0; x < x0 + width; ++x) {
      const int g = SkinGreyLevelAt(mask, x, y);
      // If the threshold were 128, grey 100 would take full's colour and grey 200 empty's.
      if (g < 0) continue;
      QRgb colour;
      // A pixel ReadSkinPixel cannot supply stays transparent in the surface and leaves the canvas
      // unchanged.
      if (ReadSkinPixel(g < threshold ? full : empty, x, y, colour)) surface.SetPixel(x, y, colour);
    }
  }
}

// The state sheet holds frames of the state control's width side by side, with frame k at x =
// k*Width. The light copies the state's mouse state and uses frame 4 only in state 0; otherwise
// the background under it is restored.
void PaintPlayerState(QPainter &canvas) {
  StringIdentStructure &state = SkinControls[DeckForm_PlayPauseStateImage];
  StringIdentStructure &light = SkinControls[DeckForm_TransmissionImage];
  if (!SkinLoaded || !state.Visible) return;
  light.MouseState = state.MouseState;
  const int k = state.MouseState;
  const QImage &sheet = SkinBitmaps[SkinBmp_Deck_PlayerState];
  CopySkinBitmapRect(canvas, state.Left, state.Top, state.Width, state.Height, sheet, k * state.Width, 0);
  if (k == 0)
    CopySkinBitmapRect(canvas, light.Left, light.Top, light.Width, light.Height, sheet, 4 * state.Width, 0);
  else
    CopySkinBitmapRect(canvas, light.Left, light.Top, light.Width, light.Height,
                       SkinBitmaps[SkinBmp_Deck_BackgroundImageNOTActive], light.Left, light.Top);
  // Records the frame last shown in Value; this is one reason PaintSkinForm never skips this
  // control.
  state.Value = k;
}

// ---- The whole window ----------------------------------------------------------------------

QRect SkinControlPaintArea(int id, int windowWidth) {
  // The union of the control's rectangle at its parent's place and at its own; an id outside the
  // table gives an empty rectangle.
  if (id < 0 || id >= SkinControlCount) return {};
  const StringIdentStructure &c = SkinControls[id];
  QRect area = SkinControlRect(id) | QRect(c.Left, c.Top, c.Width, c.Height);
  switch (c.Kind) {
    case SkinControlKind::SliderTrack: {
      const QRect track = SkinControlRect(id);
      const int thumbId = c.LinkedControl;
      // The thumb's band covers the whole track length at the thumb's own offset across the track.
      if (thumbId > 0 && thumbId < SkinControlCount) {
        const StringIdentStructure &h = SkinControls[thumbId];
        // The thumb runs along the whole track at its own offset across it.
        if (c.Vertical) area |= QRect(track.left() + h.Left, track.top(), h.Width, track.height());
        else area |= QRect(track.left(), track.top() + h.Top, track.width(), h.Height);
      }
      break;
    }
    case SkinControlKind::PlayPauseState:
      area |= SkinControlPaintArea(DeckForm_TransmissionImage, windowWidth);
      break;
    case SkinControlKind::TimeWindow:
      // Held at least one pixel wide, because a zero-width QRect is empty and would add nothing to
      // the union.
      area |= QRect(0, c.Top, std::max(windowWidth, 1), c.Height);
      break;
    case SkinControlKind::GraphicSource:
      // Never drawn itself: its pictures appear on a canvas, whose effect
      // repaints what it changes (the 10-band bars leave their last band's
      // value in it at every frame).
      return {};
    default:
      break;
  }
  // Either meter's area covers both, since PaintSkinForm draws both meters through the left
  // meter's id alone.
  if (id == EqualizerForm_EQLeftVolLevelCanvas || id == EqualizerForm_EQRightVolLevelCanvas) {
    for (int meter : {int(EqualizerForm_EQLeftVolLevelCanvas), int(EqualizerForm_EQRightVolLevelCanvas)}) {
      const StringIdentStructure &m = SkinControls[meter];
      area |= SkinControlRect(meter) | QRect(m.Left, m.Top, m.Width, m.Height);
    }
  }
  return area;
}

// Every pixel a canvas's painter can touch.
static QRect CanvasPaintExtent(int id, int windowWidth) {
  // Effect canvases report the extent their current effect can draw.
  if (id == DeckForm_GraphicsEffectsCanvas || id == EqualizerForm_EQGraphicsEffectsCanvas)
    return VisualEffectExtent(id);
  return SkinControlPaintArea(id, windowWidth);
}

// Every pixel PaintSkinForm may draw for a control of its loop: a button's
// or slider's paint area (a slider draws within its track and its thumb's
// travel), a text window's rectangle (it draws inside it and changes nothing
// while drawn), a canvas's extent, a whole window for a resizable frame;
// empty for a control it never draws.
static QRect DrawnExtent(int id, QSize clientSize) {
  // Only the left level meter has an extent, since it draws both meters; the right meter draws
  // nothing itself.
  switch (Row(id).Kind) {
    case SkinControlKind::ResizableMainImage:
      return QRect(QPoint(0, 0), clientSize);
    case SkinControlKind::TitleBar:
    case SkinControlKind::WindowButton:
    case SkinControlKind::PushButton:
    case SkinControlKind::ToggleButton:
    case SkinControlKind::Indicator:
    case SkinControlKind::MenuButton:
    case SkinControlKind::SliderTrack:
    case SkinControlKind::PlayPauseState:
      return SkinControlPaintArea(id, clientSize.width());
    case SkinControlKind::TextWindow:
    case SkinControlKind::TimeWindow:
      return SkinControlRect(id);
    case SkinControlKind::Canvas:
      if (id == DeckForm_GraphicsEffectsCanvas || id == EqualizerForm_EQGraphicsEffectsCanvas ||
          id == EqualizerForm_EQLeftVolLevelCanvas || id == DeckForm_ArtworkCanvas)
        return CanvasPaintExtent(id, clientSize.width());
      return {};
    default:
      return {};
  }
}

// Looks at every later member up to and including Form_NullControl, in paint order, but compares
// their extents with this control's plain rectangle only.
bool SkinControlsDrawnOver(const TSkinControlSet &controlSet, int id, QSize clientSize) {
  const QRect area = SkinControlRect(id);
  for (int later = id + 1; later <= Form_NullControl; ++later)
    if (controlSet.Contains(later) && DrawnExtent(later, clientSize).intersects(area)) return true;
  return false;
}

// The root main image is drawn first with mouse state 2 at its own position. In the loop its kind
// falls to default, so it is not drawn twice.
void PaintSkinForm(const TSkinControlSet &controlSet, VELMAPSkinControls_IDs root, QPainter &canvas,
                   QSize clientSize, const QRegion *area) {
  if (!SkinLoaded) return;
  if (controlSet.Contains(root) && Row(root).Kind == SkinControlKind::MainImage) {
    SkinControls[root].MouseState = 2;
    PaintControlAtOwnPosition(root, canvas);
  }
  // Id order is paint order: a later id covers an earlier one, which SkinControlsDrawnOver relies
  // on.
  for (int id = 1; id <= Form_NullControl; ++id) {
    if (!controlSet.Contains(id)) continue;
    // A control that draws nothing inside the area is left out: a frame of
    // an analyser's canvas draws little beside it. The player state's light
    // is always drawn, as drawing settles its state.
    if (area && Row(id).Kind != SkinControlKind::PlayPauseState && !area->intersects(DrawnExtent(id, clientSize)))
      continue;
    switch (Row(id).Kind) {
      case SkinControlKind::ResizableMainImage:
        // The literal ids match the sheet layouts' TL through BE and scroll track for each window.
        if (id == PlayListEditorForm_PLMainImage)
          PaintResizableFrame(clientSize, 88, 89, 90, 91, 92, 93, 94, 95, 96, 100, canvas);
        else if (id == VisualsScreenForm_VisExMainImage)
          PaintResizableFrame(clientSize, 131, 132, 133, 134, 135, 136, 137, 138, 139, Form_NullControl, canvas);
        else if (id == CDDatabaseForm_DBMainImage)
          PaintResizableFrame(clientSize, 144, 145, 146, 147, 148, 149, 150, 151, 152, 156, canvas);
        break;
      case SkinControlKind::TitleBar:
      case SkinControlKind::WindowButton:
      case SkinControlKind::PushButton:
      case SkinControlKind::ToggleButton:
      case SkinControlKind::Indicator:
      case SkinControlKind::MenuButton:
        PaintSkinControl(id, canvas);
        break;
      case SkinControlKind::SliderTrack:
        PaintSliderTrack(id, canvas);
        break;
      case SkinControlKind::PlayPauseState:
        PaintPlayerState(canvas);
        break;
      case SkinControlKind::TextWindow:
      case SkinControlKind::TimeWindow:
        PaintSkinTextWindow(id, canvas);
        break;
      case SkinControlKind::Canvas:
        // The right meter has no branch here; PaintLevelMeters draws both meters.
        if (id == DeckForm_GraphicsEffectsCanvas)
          PaintVisualEffect(id, Options_DeckCurrentVisualEffect.Value, canvas);
        else if (id == EqualizerForm_EQGraphicsEffectsCanvas)
          PaintVisualEffect(id, Options_EQCurrentVisualEffect.Value, canvas);
        else if (id == EqualizerForm_EQLeftVolLevelCanvas)
          PaintLevelMeters(canvas);
        else if (id == DeckForm_ArtworkCanvas)
          PaintArtwork(canvas);
        break;
      default:
        break;  // drawn by their owners, or never
    }
  }
}

// ---- Indicators ------------------------------------------------------------------------------

void UpdateMediaTypeIndicators() {
  // Lights 21 MP3, 22 MOD, 23 CD, 24 VIDEO, 25 URL: how many are lit in the
  // idle animation, or which single one with its text.
  static const char *const names[5] = {"MP3", "MOD", "CD", "VIDEO", "URL"};
  // Takes the state before the idle step below changes it, so this call shows the current phase.
  const int state = MediaIndicatorState;
  auto setLights = [](auto lit) {
    // State 3 lights a lamp and state 2 darkens it, matching the fixed-window looks for ids 19-25.
    for (int i = 0; i < 5; ++i) SkinControls[21 + i].MouseState = lit(i) ? 3 : 2;
  };
  // State 3 lights MP3, MOD and CD; state 0 lights none.
  if (state >= 0 && state <= 5) {
    setLights([state](int i) { return i < state; });
  } else if (state == 6 || state == 8) {
    setLights([](int) { return false; });
  } else if (state == 7 || state == 9) {
    setLights([](int) { return true; });
  } else if (state >= 10 && state <= 14) {
    // State 12 lights only light 23 and sets both the hint and the text of the media text window
    // to "CD".
    setLights([state](int i) { return i == state - 10; });
    SetControlHint(DeckForm_mp3modCDVideoUrlTextWindow, QLatin1String(names[state - 10]));
    SetControlText(DeckForm_mp3modCDVideoUrlTextWindow, QLatin1String(names[state - 10]));
  }
  // The idle animation runs through phases 0 to 9 only: a media state (10-14)
  // left on when the player stops starts it from its first phase, rather
  // than stepping through the other media types' lights and names.
  if (MediaIndicatorIdle)
    MediaIndicatorState = (MediaIndicatorState >= 0 && MediaIndicatorState < 9) ? MediaIndicatorState + 1 : 0;
}

// An out-of-range state leaves both lights as they were.
void UpdateMonoStereoIndicators() {
  auto set = [](bool mono, bool stereo) {
    SkinControls[DeckForm_MonoButton].MouseState = mono ? 3 : 2;
    SkinControls[DeckForm_StereoButton].MouseState = stereo ? 3 : 2;
  };
  switch (StereoIndicatorState) {
    case 0: set(true, false); break;
    case 1: set(false, true); break;
    case 2: set(true, true); break;
    case 3: set(false, false); break;
    default: break;
  }
}

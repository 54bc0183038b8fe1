/*
 * Works on the global SkinControls table through id-checked accessors: an id outside the table
 * reads as 0 or an empty text, and writes to it are ignored. A slider's value of 0..100 and its
 * thumb's drag point follow each other in one of two ways. One is plain geometry along the
 * control's rectangle. The other is a grey-level mask bitmap, in which a grey pixel's level
 * encodes a value; it is used for the masked sliders when the skin turns masks on. Setters and
 * getters choose between the two with the same test, so a value written is read back the same way.
 * Geometry and thumbs are touched only while SkinLoaded is set.
 */
#include "skin/SkinControlValues.h"

#include "engine/EngineApi.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

// std::nearbyint rounds in the current floating-point mode, so under the default mode 2.5 gives 2
// and 3.5 gives 4.
int SkinRound(double value) { return static_cast<int>(std::nearbyint(value)); }

// ---- Plain slider maths --------------------------------------------------------

int ClampPercent(int v) { return std::clamp(v, 0, 100); }

// A vertical slider counts from its bottom. With lo 100 and size 80, value 25 gives 100 + round(80
// * 75 / 100) = 160 on a vertical slider and 120 on a horizontal one. Values are not clamped here.
int SliderPointFromValue(int v, int lo, int size, bool vertical) {
  if (vertical) return lo + SkinRound(size * (100 - v) / 100.0);
  return lo + SkinRound(v * size / 100.0);
}

// With lo 100 and size 80, every point below 102 snaps to 100 and every point above 178 snaps to
// 180, so the result always lies in lo..lo+size.
int SnapSliderPoint(int p, int lo, int size) {
  // The outermost pixels are hard to hit exactly: they count as the ends.
  if (p < lo + 2) return lo;
  if (p > lo + size - 2) return lo + size;
  return p;
}

std::optional<int> SliderValueFromPoint(int p, int lo, int size, bool vertical) {
  if (size <= 0) return std::nullopt;
  p = SnapSliderPoint(p, lo, size);
  // On the same slider, point 140 gives round(40 * 100 / 80) = 50 either way. Point 120 gives 25,
  // or 75 on a vertical slider. After snapping, the result always lies in 0..100.
  const int along = SkinRound((p - lo) * 100.0 / size);
  return vertical ? 100 - along : along;
}

int SliderFrameFromPoint(int p, int lo, int size, int frameCount, bool vertical) {
  // A single frame or an empty slider always shows frame 0.
  if (size <= 0 || frameCount <= 1) return 0;
  p = SnapSliderPoint(p, lo, size);
  // After snapping, p - lo is at most size, so the frame stays in 0..frameCount-1. With 11 frames
  // and size 80, point 140 gives round(40 * 10 / 80) = 5. A vertical strip counts its frames from
  // the bottom.
  const int frame = SkinRound((p - lo) * (frameCount - 1) / static_cast<double>(size));
  return vertical ? (frameCount - 1) - frame : frame;
}

int MaskLevelToValue(int greyLevel) {
  if (greyLevel <= 0) return 0;
  // Level 128 gives round(50.2) + 1 = 51, and level 255 gives 101. Negative levels read as 0.
  return SkinRound(greyLevel * 100 / 255.0) + 1;
}

int ValueToMaskLevel(int v) {
  if (v <= 0) return 0;
  // Value 50 gives round(127.5) + 1 = 129 under halves-to-even rounding. Value 100 gives 256,
  // above any 8-bit level, so FindMaskPointForValue then takes the brightest grey.
  return SkinRound(v * 255 / 100.0) + 1;
}

bool ReadSkinPixel(const QImage &bitmap, int x, int y, QRgb &pixel) {
  // A null image or a point outside it is reported rather than read, so callers may probe any
  // coordinate.
  if (bitmap.isNull() || !bitmap.valid(x, y)) return false;
  pixel = bitmap.pixel(x, y);
  return true;
}

int SkinGreyLevelAt(const QImage &bitmap, int x, int y) {
  QRgb pixel;
  if (!ReadSkinPixel(bitmap, x, y, pixel)) return -1;
  const int r = qRed(pixel);
  // Only pixels whose red, green and blue are equal count as mask pixels.
  if (r != qGreen(pixel) || r != qBlue(pixel)) return -1;
  return r;
}

// Scans the rectangle row by row for the highest grey level not above the target. Because of the
// >= test, the last pixel scanned wins among equal levels. Example: v 50 gives target 129, and
// among levels 100, 128 and 130 the pixel of level 128 is chosen. Rows are limited to the mask's
// height; columns outside the mask read as -1 and are skipped.
QPoint FindMaskPointForValue(const QImage &mask, const QRect &rect, int v) {
  const int target = ValueToMaskLevel(ClampPercent(v));
  int best = 0;
  std::optional<QPoint> found;
  // The lowest grey level of the rectangle, used when no level lies at or
  // below the target, so the point always stays on the slider.
  int lowest = 256;
  std::optional<QPoint> lowestPoint;
  const int bottom = std::min(rect.top() + rect.height(), mask.height());
  for (int y = std::max(rect.top(), 0); y < bottom; ++y) {
    for (int x = rect.left(); x < rect.left() + rect.width(); ++x) {
      const int g = SkinGreyLevelAt(mask, x, y);
      if (g < 0) continue;
      // best starts at 0, so a black pixel qualifies for any target. The lowest-level fallback is
      // reached only when every grey pixel lies above the target, for example v 0 on a mask with
      // no black pixel.
      if (g <= target && g >= best) {
        best = g;
        found = QPoint(x, y);
      }
      if (g < lowest) {
        lowest = g;
        lowestPoint = QPoint(x, y);
      }
    }
  }
  if (found) return *found;
  if (lowestPoint) return *lowestPoint;
  // The rectangle holds no grey pixel at all, so its corner is used.
  return rect.topLeft();
}

// ---- Geometry of table rows ------------------------------------------------------

static bool ValidId(int id) { return id >= 0 && id < SkinControlCount; }

// Also nullptr when the row's own Parent field is not a valid id.
const StringIdentStructure *SkinParentRow(int id) {
  if (!ValidId(id)) return nullptr;
  const int parent = SkinControls[id].Parent;
  return ValidId(parent) ? &SkinControls[parent] : nullptr;
}

QRect SkinControlRect(int id) {
  if (!ValidId(id)) return {};
  const StringIdentStructure &c = SkinControls[id];
  const StringIdentStructure *p = SkinParentRow(id);
  const int px = p ? p->Left : 0;
  const int py = p ? p->Top : 0;
  // Only one level of parent is added. A parent at (10, 20) and a row at (5, 6) of size 30 x 8
  // give (15, 26, 30, 8); the parent's own parent adds nothing.
  return QRect(px + c.Left, py + c.Top, c.Width, c.Height);
}

// ---- Hit testing -------------------------------------------------------------------

bool PointInSkinControl(int id, int x, int y) {
  // An invisible control is never hit, whatever its rectangle.
  if (!ValidId(id) || !SkinControls[id].Visible) return false;
  const QRect r = SkinControlRect(id);
  // The test is half-open on the right and bottom: a 30-pixel-wide control at x 15 covers x 15 to
  // 44.
  return x >= r.left() && x < r.left() + r.width() && y >= r.top() && y < r.top() + r.height();
}

// A masked slider is hit only on a grey pixel of its mask that lies inside its rectangle; without
// a mask it is never hit.
bool PointOnMaskedSlider(int id, int x, int y) {
  if (!PointInSkinControl(id, x, y)) return false;
  const QImage *mask = GetSliderMaskBitmap(id);
  return mask && SkinGreyLevelAt(*mask, x, y) >= 0;
}

// Starts from root, and root is never taken as a hit of its own. A point on no other member of the
// set therefore reports root.
VELMAPSkinControls_IDs HitTestSkinControl(const TSkinControlSet &controlSet,
                                          VELMAPSkinControls_IDs root, int x, int y) {
  VELMAPSkinControls_IDs result = root;
  const bool masked = SkinMaskedSlidersOn();
  // Later ids win: overlapping controls resolve to the higher id.
  for (int i = 1; i <= Form_NullControl; ++i) {
    if (!controlSet.Contains(i)) continue;
    const auto id = static_cast<VELMAPSkinControls_IDs>(i);
    // With masks on, these sliders are judged by the mask test alone; the excluded-kind check and
    // the panel rule below do not apply to them.
    if (masked && MaskedSliderControls.Contains(i)) {
      if (PointOnMaskedSlider(i, x, y) && id != root) result = id;
      continue;
    }
    if (!PointInSkinControl(i, x, y)) continue;
    if (HitTestExcludedKinds.Contains(SkinControls[i].Kind)) continue;
    const StringIdentStructure *parent = SkinParentRow(i);
    // A control inside a menu panel counts only when the hit test is rooted at that panel, so it
    // never wins in the window that holds the panel.
    if (parent && parent->Kind == SkinControlKind::MenuPanel) {
      // Panel buttons are hit only by the panel's own hit test.
      if (SkinControls[i].Parent == root && id != root) result = id;
    } else if (id != root) {
      result = id;
    }
  }
  return result;
}

// ---- Values ----------------------------------------------------------------------

int GetControlValue(int id) { return ValidId(id) ? SkinControls[id].Value : 0; }

void SetControlValueRaw(int id, int v) {
  if (ValidId(id)) SkinControls[id].Value = v;
}

// Uses the same test as GetSliderValueFromThumb, so a value set here is read back through the same
// model.
void SetControlValue(int id, int v) {
  if (SkinMaskedSlidersOn() && MaskedSliderControls.Contains(id))
    SetMaskedSliderValue(id, v);
  else
    SetSliderValue(id, v);
}

// The value is clamped to 0..100 first. The drag point moves only with a loaded skin, and
// SetControlDragPoint also skips hidden controls. Value itself is stored only for SliderTrack
// rows; other kinds keep theirs.
void SetSliderValue(int id, int v) {
  if (!ValidId(id)) return;
  v = ClampPercent(v);
  StringIdentStructure &c = SkinControls[id];
  if (SkinLoaded) {
    const QRect r = SkinControlRect(id);
    if (c.Vertical)
      SetControlDragPoint(id, c.Width / 2, SliderPointFromValue(v, r.top(), c.Height, true));
    else
      SetControlDragPoint(id, SliderPointFromValue(v, r.left(), c.Width, false), c.Top / 2);
  }
  if (c.Kind == SkinControlKind::SliderTrack) c.Value = v;
}

void SetMaskedSliderValue(int id, int v) {
  if (!ValidId(id)) return;
  v = ClampPercent(v);
  // Without a loaded skin this returns before Value is stored, unlike SetSliderValue.
  if (!SkinLoaded) return;
  StringIdentStructure &c = SkinControls[id];
  const QImage *mask = GetSliderMaskBitmap(id);
  // The mask is of the window's size: the control's own Left and Top are
  // window coordinates here.
  const QRect rect(c.Left, c.Top, c.Width, c.Height);
  // A missing mask puts the drag point at the rectangle's top-left corner.
  const QPoint p = mask ? FindMaskPointForValue(*mask, rect, v) : rect.topLeft();
  SetControlDragPoint(id, p.x(), p.y());
  if (c.Kind == SkinControlKind::SliderTrack) c.Value = v;
}

int GetSliderValueFromThumb(int id) {
  if (SkinMaskedSlidersOn() && MaskedSliderControls.Contains(id)) return GetSliderValueFromMask(id);
  return GetSliderValueFromPoint(id);
}

QPoint HeldSliderDragPoint(int id, int x, int y) {
  const QRect r = SkinControlRect(id);
  // An empty rectangle, from an unknown id or a zero size, leaves the pointer as it is.
  if (r.isEmpty()) return QPoint(x, y);
  // right() and bottom() are the last pixels inside, so the held point always lies on the
  // rectangle. With the rectangle at x 15 and width 30, a pointer at x 100 is held to 44.
  const QPoint held(std::clamp(x, r.left(), r.right()), std::clamp(y, r.top(), r.bottom()));
  if (!SkinMaskedSlidersOn() || !MaskedSliderControls.Contains(id)) return held;
  const QImage *mask = GetSliderMaskBitmap(id);
  // A held point that already lies on a grey pixel is used as it is, and without a mask there is
  // nothing to search.
  if (!mask || SkinGreyLevelAt(*mask, held.x(), held.y()) >= 0) return held;
  // A mask's slider may be any shape: the nearest of its grey pixels. The
  // rectangle is a slider's, a few thousand pixels at most.
  QPoint best = held;
  // The value -1 means no grey pixel has been found yet. If none exists, the held point is
  // returned unchanged.
  int64_t bestDistance = -1;
  for (int py = r.top(); py <= r.bottom(); ++py)
    for (int px = r.left(); px <= r.right(); ++px) {
      if (SkinGreyLevelAt(*mask, px, py) < 0) continue;
      const int64_t dx = px - held.x(), dy = py - held.y();
      // Squared distances in 64 bits compare without a square root and cannot overflow.
      const int64_t distance = dx * dx + dy * dy;
      // The strict < keeps the first nearest pixel in row order when two are equally near.
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = QPoint(px, py);
      }
    }
  return best;
}

int GetSliderValueFromPoint(int id) {
  if (!ValidId(id)) return 0;
  const StringIdentStructure &c = SkinControls[id];
  // Without a skin, or for a hidden control, the stored Value is returned instead of a reading of
  // the thumb.
  if (!SkinLoaded || !c.Visible) return c.Value;
  const QRect r = SkinControlRect(id);
  const std::optional<int> v =
      c.Vertical ? SliderValueFromPoint(c.DragY, r.top(), c.Height, true)
                 : SliderValueFromPoint(c.DragX, r.left(), c.Width, false);
  // A slider of non-positive size also gives the stored Value.
  return v ? *v : c.Value;
}

int GetSliderValueFromMask(int id) {
  if (!ValidId(id)) return 0;
  const StringIdentStructure &c = SkinControls[id];
  if (!SkinLoaded || !c.Visible) return c.Value;
  const QImage *mask = GetSliderMaskBitmap(id);
  const int g = mask ? SkinGreyLevelAt(*mask, c.DragX, c.DragY) : -1;
  // The stored Value is returned when there is no mask or the drag point is on a non-grey pixel.
  if (g < 0) return c.Value;
  return MaskLevelToValue(g);
}

void CallSkinControlHandler(int id) {
  if (!ValidId(id)) return;
  // A copy: the handler may replace itself while it runs.
  const TSkinControlClickHandler handler = SkinControls[id].ClickHandler;
  if (handler) handler();
}

// With min 0 and max 100, value 95 and step 10 give 100. Value 100 and step 10 stay 100, yet the
// value is set again and the handler still runs. A value already past the bound in the step's
// direction is kept as it is.
void StepControlValue(int id, int min, int max, int step) {
  int v = GetControlValue(id);
  if (step > 0 && v < max) v = std::min(v + step, max);
  if (step < 0 && v > min) v = std::max(v + step, min);
  // v is left unchanged when step is 0, and this returns before any set or handler call.
  if (step == 0) return;
  SetControlValue(id, v);
  CallSkinControlHandler(id);
}

void SetControlValueInRange(int id, int min, int max, int v) {
  // std::max keeps the range valid when max < min: min 10, max 5 and v 7 give 10. The handler runs
  // even when the value did not change.
  SetControlValue(id, std::clamp(v, min, std::max(min, max)));
  CallSkinControlHandler(id);
}

// ---- Texts and hints --------------------------------------------------------------

QString CapTextWindowText(const QString &s) {
  // Cheap test first: UTF-16 units are never fewer than characters.
  if (s.size() <= TextWindowMaxCharacters) return s;
  const QString dots = QStringLiteral("...");
  const int keep = TextWindowMaxCharacters - int(dots.size());
  qsizetype units = 0;  // where the kept head ends, never inside a surrogate pair
  int characters = 0;
  // Counts characters, a surrogate pair as one. units records the UTF-16 index where character
  // keep + 1 begins, so the head holds exactly keep characters. With the limit of 300, keep is
  // 297, and the result is 297 characters plus "...", 300 in all.
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()) continue;
    if (++characters == keep + 1) units = i;
  }
  // A text longer than the limit in UTF-16 units may still be short enough once each pair counts
  // as one character; it is then kept whole.
  if (characters <= TextWindowMaxCharacters) return s;
  return s.left(units) + dots;
}

static bool IsTextOrTimeWindow(int id) {
  return SkinControls[id].Kind == SkinControlKind::TextWindow || SkinControls[id].Kind == SkinControlKind::TimeWindow;
}

void SetControlText(int id, const QString &s) {
  // Only text and time windows are capped; other kinds store the text unchanged.
  if (ValidId(id)) SkinControls[id].Text = IsTextOrTimeWindow(id) ? CapTextWindowText(s) : s;
}
QString GetControlText(int id) { return ValidId(id) ? SkinControls[id].Text : QString(); }
void SetControlHint(int id, const QString &s) {
  // A text window's hint is the text it animates.
  if (ValidId(id)) SkinControls[id].Hint = IsTextOrTimeWindow(id) ? CapTextWindowText(s) : s;
}
QString GetControlHint(int id) { return ValidId(id) ? SkinControls[id].Hint : QString(); }
// The hint was already capped when it was set, so the text receives no new cap.
void CopyControlHintToText(int id) {
  if (ValidId(id)) SkinControls[id].Text = SkinControls[id].Hint;
}

// For the fixed sliders, v is ignored and a stored text is returned. Only the position bar and the
// two scroll bars build their text from v.
QString GetControlValueText(int id, int v) {
  // ControlValueTexts: volume, pan, pitch, seek position, tempo, rate, preamp,
  // then the ten bands.
  switch (id) {
    case DeckForm_VolumeButton: case DeckForm_VolumeImage: return ControlValueTexts[0];
    case DeckForm_BalanceButton: case DeckForm_BalanceImage: return ControlValueTexts[1];
    case DeckForm_PitchButton: case DeckForm_PitchImage: return ControlValueTexts[2];
    case EqualizerForm_EQTempoButton: case EqualizerForm_EQTempoImage: return ControlValueTexts[4];
    case EqualizerForm_EQSampleRateButton: case EqualizerForm_EQSampleRateImage: return ControlValueTexts[5];
    case EqualizerForm_EQPreAmpButton: case EqualizerForm_EQPreAmpImage: return ControlValueTexts[6];
    case DeckForm_PosBarButton:
    case DeckForm_PosBarImage:
      // Index 3 is rewritten on every call: v 42 stores and returns "42%".
      ControlValueTexts[3] = QString::number(v) + QLatin1Char('%');
      return ControlValueTexts[3];
    case PlayListEditorForm_PLScrollButton:
    case PlayListEditorForm_PLScrollImage: return QStringLiteral("PL File: ") + QString::number(v) + QLatin1Char('%');
    case CDDatabaseForm_DBScrollButton:
    case CDDatabaseForm_DBScrollImage: return QStringLiteral("DB File: ") + QString::number(v) + QLatin1Char('%');
    default: break;
  }
  // Two consecutive ids share one text: EqualizerForm_EQBand1Button and the id after it read index
  // 7, and the next two ids read index 8.
  if (id >= EqualizerForm_EQBand1Button && id <= EqualizerForm_EQBand10Image)
    return ControlValueTexts[7 + (id - EqualizerForm_EQBand1Button) / 2];
  return QString();
}

QString ReplaceTagPlaceholders(const QString &format,
                               const std::array<std::optional<QString>, 9> &values) {
  QString out;
  out.reserve(format.size());
  for (qsizetype i = 0; i < format.size(); ++i) {
    // A placeholder needs '%', '0' and a digit from 1 to 9, all present. Texts such as "%10",
    // "%00" or "%0" at the end are copied one character at a time.
    if (format[i] == u'%' && i + 2 < format.size() && format[i + 1] == u'0' &&
        format[i + 2] >= u'1' && format[i + 2] <= u'9') {
      // "%05" reads values[4]. On a match, i skips the two characters that follow the '%'.
      const auto &value = values[format[i + 2].unicode() - u'1'];
      if (value) {
        out += *value;
        i += 2;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

void SetControlHintFromTags(int id, const TPlayListBoxItem &item, const QString &format, int index) {
  // Every entry is set, so every placeholder is replaced. %06 is the file name with its extension,
  // %07 the full path, %08 the index, and %09 the track number without padding.
  const std::array<std::optional<QString>, 9> values = {
      item.PlaylistItemTitle, item.PlaylistItemArtist, item.PlaylistItemAlbum, item.PlaylistItemYear,
      item.PlaylistItemGenre, QFileInfo(item.PlaylistItemFileName).fileName(), item.PlaylistItemFileName,
      QString::number(index), QString::number(item.PlaylistItemTrack)};
  SetControlHint(id, ReplaceTagPlaceholders(format, values));
}

std::optional<int> GetCDTrackNumberFromFileName(const QString &fileName) {
  // "Track07.cda": drop the extension and the five letters of "Track".
  const QString base = QFileInfo(fileName).completeBaseName();
  bool ok = false;
  // mid(5) drops the first five characters, whatever they are. "Track07.cda" gives "07" and then
  // 7; "Song.mp3" leaves nothing, so toInt fails.
  const int number = base.mid(5).trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  // The result is zero-based: "Track07" gives 6, and "Track00" gives -1.
  return number - 1;
}

QString FormatTagText(const TPlayListBoxItem &item, const QString &format) {
  std::optional<QString> track;
  if (format.contains(QLatin1String("%09"))) {
    // A file that is not a CD track has no number: the placeholder becomes empty.
    const std::optional<int> t = GetCDTrackNumberFromFileName(item.PlaylistItemFileName);
    // Adds the one back and pads to two digits: "Track3.cda" gives "03". Without %09 in format,
    // track stays nullopt, and no placeholder reads it.
    track = t ? QStringLiteral("%1").arg(*t + 1, 2, 10, QLatin1Char('0')) : QString();
  }
  // Unlike SetControlHintFromTags, %06 here is the name without its extension, and %07 and %08 are
  // nullopt, so they stay in the text literally.
  const std::array<std::optional<QString>, 9> values = {
      item.PlaylistItemTitle, item.PlaylistItemArtist, item.PlaylistItemAlbum, item.PlaylistItemYear,
      item.PlaylistItemGenre, QFileInfo(item.PlaylistItemFileName).completeBaseName(), std::nullopt,
      std::nullopt, track};
  return ReplaceTagPlaceholders(format, values);
}

// ---- States ------------------------------------------------------------------------

void SetControlMouseState(int id, uint8_t state) {
  if (!ValidId(id)) return;
  StringIdentStructure &c = SkinControls[id];
  c.MouseState = state;
  // Only a release flips the toggle; any other state only records MouseState.
  if (state == MouseStateReleased)
    c.ToggleState = (c.ToggleState == ToggleStateOff) ? ToggleStateOn : ToggleStateOff;
}

void SetControlToggleState(int id, uint8_t t) {
  if (ValidId(id)) SkinControls[id].ToggleState = t;
}
uint8_t GetControlToggleState(int id) { return ValidId(id) ? SkinControls[id].ToggleState : 0; }
void SetControlChecked(int id, bool checked) {
  SetControlToggleState(id, checked ? ToggleStateOn : ToggleStateOff);
}
bool GetControlChecked(int id) { return GetControlToggleState(id) == ToggleStateOn; }

void SetControlDragPoint(int id, int x, int y) {
  // A hidden control keeps its last drag point. This is why both slider setters leave a hidden
  // slider's thumb where it was.
  if (!ValidId(id) || !SkinControls[id].Visible) return;
  SkinControls[id].DragX = x;
  SkinControls[id].DragY = y;
}

// ---- The loaded skin's masks ---------------------------------------------------------

bool SkinMaskedSlidersOn() { return SkinParameters.VELMAPSkin_UseMaskedSliderControls != 0; }

// The button and the image of each of the three masked sliders share one mask bitmap.
const QImage *GetSliderMaskBitmap(int id) {
  TSkinBitmapId bitmap;
  switch (id) {
    case DeckForm_VolumeButton:
    case DeckForm_VolumeImage: bitmap = SkinBmp_Deck_VolumeBarMask; break;
    case DeckForm_PitchButton:
    case DeckForm_PitchImage: bitmap = SkinBmp_Deck_PitchBarMask; break;
    case DeckForm_PosBarButton:
    case DeckForm_PosBarImage: bitmap = SkinBmp_Deck_PositionBarMask; break;
    default: return nullptr;
  }
  const QImage &mask = SkinBitmaps[bitmap];
  // A bitmap slot that is empty gives nullptr, which callers treat as having no mask.
  return mask.isNull() ? nullptr : &mask;
}

// ---- What a window shows ---------------------------------------------------------------

std::vector<TSkinControlLook> TakeSkinControlLooks(const TSkinControlSet &controlSet) {
  // Geometry is the row's own Left and Top, not the parent-offset rectangle from SkinControlRect.
  // Ids outside the set are skipped.
  std::vector<TSkinControlLook> looks;
  looks.reserve(size_t(controlSet.Count()));
  for (int id = 0; id < SkinControlCount; ++id) {
    if (!controlSet.Contains(id)) continue;
    const StringIdentStructure &c = SkinControls[id];
    looks.push_back({id, c.Visible, c.Vertical, c.FrameCount, QRect(c.Left, c.Top, c.Width, c.Height), c.Value,
                     c.ToggleState, c.MouseState, c.DragX, c.DragY, c.Text});
  }
  return looks;
}

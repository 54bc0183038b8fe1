#pragma once
// The accessor layer of the skin control table: which control lies under a
// window point, how a slider's value and its thumb position follow each other
// (plain geometry or a grey-level mask), and the small operations through
// which the player windows read and write a control's value, text, hint,
// toggle state and press state. Nothing here draws.
#include "plugins/PlaylistEntry.h"
#include "skin/SkinFiles.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// Every rounding of a real to an integer in the skin engine: nearest, halves
// to the even neighbour (the default floating-point rounding mode).
int SkinRound(double value);

// ---- Plain slider maths (no table involved) --------------------------------

int ClampPercent(int v);
// A drag coordinate within two pixels of a slider's end counts as that end.
int SnapSliderPoint(int p, int lo, int size);
// Window coordinate of the drag point for value v on a slider starting at lo
// with size pixels (0 at the left, or at the bottom of a vertical slider).
int SliderPointFromValue(int v, int lo, int size, bool vertical);
// Value read at window coordinate p; the two pixels at each end snap to the
// end. Returns nullopt when size is not positive.
std::optional<int> SliderValueFromPoint(int p, int lo, int size, bool vertical);
// Frame of a picture strip with frameCount frames for drag coordinate p.
int SliderFrameFromPoint(int p, int lo, int size, int frameCount, bool vertical);
// Mask grey level <-> value: level 0 is value 0; otherwise the other is
// round(x * ratio) + 1, so both may reach one above their range.
int MaskLevelToValue(int greyLevel);
int ValueToMaskLevel(int v);

// Reads a pixel of a skin bitmap; false when (x, y) lies outside it.
bool ReadSkinPixel(const QImage &bitmap, int x, int y, QRgb &pixel);
// Grey level of a pixel whose red, green and blue are equal; -1 otherwise or
// when (x, y) lies outside the bitmap.
int SkinGreyLevelAt(const QImage &bitmap, int x, int y);
// The pixel of a mask rectangle that encodes value v (see SetMaskedSliderValue).
QPoint FindMaskPointForValue(const QImage &mask, const QRect &rect, int v);

// ---- Geometry of table rows --------------------------------------------------

// A control's rectangle in window coordinates: its own position plus the
// position of its immediate parent (a parent id outside the table adds nothing).
QRect SkinControlRect(int id);
// The row of a control's parent, or nullptr for an id outside the table.
const StringIdentStructure *SkinParentRow(int id);

// ---- Hit testing -------------------------------------------------------------

VELMAPSkinControls_IDs HitTestSkinControl(const TSkinControlSet &controlSet,
                                          VELMAPSkinControls_IDs root, int x, int y);
bool PointInSkinControl(int id, int x, int y);
bool PointOnMaskedSlider(int id, int x, int y);

// True when the loaded skin uses mask bitmaps for the sliders 29, 33 and 35.
bool SkinMaskedSlidersOn();
// The mask of 28/29, 32/33 or 34/35; nullptr for other ids or a missing mask.
const QImage *GetSliderMaskBitmap(int id);

// ---- Values --------------------------------------------------------------------

int GetControlValue(int id);
void SetControlValueRaw(int id, int v);
// Positions the thumb (mask or geometry); no handler, no repaint.
void SetControlValue(int id, int v);
void SetSliderValue(int id, int v);
void SetMaskedSliderValue(int id, int v);
int GetSliderValueFromThumb(int id);
// The drag point of a held slider for a pointer anywhere on its window: the
// pointer's place along the slider, held within the slider's rectangle, so a
// pointer past an end (or beside the track) gives that end. On a masked
// slider it is the grey pixel nearest to that place.
QPoint HeldSliderDragPoint(int id, int x, int y);
int GetSliderValueFromPoint(int id);
int GetSliderValueFromMask(int id);
// Steps a value within min..max and runs the handler whenever step is not 0.
void StepControlValue(int id, int min, int max, int step);
void SetControlValueInRange(int id, int min, int max, int v);
// Runs a control's action when it has one.
void CallSkinControlHandler(int id);

// ---- Texts and hints -----------------------------------------------------------

// A text or time window gets at most TextWindowMaxCharacters characters of
// a text (a longer one keeps its head and ends in "..."): an outside title
// of any length then costs a bounded amount of measuring and drawing.
constexpr int TextWindowMaxCharacters = 300;
QString CapTextWindowText(const QString &s);
void SetControlText(int id, const QString &s);
QString GetControlText(int id);
void SetControlHint(int id, const QString &s);
QString GetControlHint(int id);
void CopyControlHintToText(int id);
// The text a held slider shows in the deck's artist window.
QString GetControlValueText(int id, int v);

// Replaces the placeholders "%01" to "%09" of format in a single left-to-right
// pass: values[0] for "%01" ... values[8] for "%09". A value is inserted as
// it is and never scanned again, so a title holding "%02" stays as it is.
// A placeholder whose value is nullopt is kept literally.
QString ReplaceTagPlaceholders(const QString &format, const std::array<std::optional<QString>, 9> &values);

// Hint of id := format with all nine placeholders of the entry and its index.
void SetControlHintFromTags(int id, const TPlayListBoxItem &item, const QString &format, int index);
// The text for encoder file names: %09 CD track (two digits), %01-%05, %06
// the file name without extension; %07 and %08 stay as they are.
QString FormatTagText(const TPlayListBoxItem &item, const QString &format);
// Zero-based track of a CD track file name such as "Track07.cda"; nullopt
// when the name holds no number there.
std::optional<int> GetCDTrackNumberFromFileName(const QString &fileName);

// ---- States --------------------------------------------------------------------

// MouseState := state; a release (1) flips ToggleState 2 <-> 3 (other -> 2).
void SetControlMouseState(int id, uint8_t state);
void SetControlToggleState(int id, uint8_t t);
uint8_t GetControlToggleState(int id);
void SetControlChecked(int id, bool checked);
bool GetControlChecked(int id);
void SetControlDragPoint(int id, int x, int y);

// ---- What a window shows --------------------------------------------------------

// The fields of a control row that its drawing reads. A window compares the
// looks of its controls with those it last drew, so a timer that sets the
// same values again costs no repaint.
struct TSkinControlLook {
  int Id = 0;
  bool Visible = false;
  bool Vertical = false;
  int32_t FrameCount = 0;
  QRect Geometry;
  int32_t Value = 0;
  uint8_t ToggleState = 0;
  uint8_t MouseState = 0;
  int32_t DragX = 0;
  int32_t DragY = 0;
  QString Text;
  bool operator==(const TSkinControlLook &) const = default;
};
// The looks of the controls of a set, in id order.
std::vector<TSkinControlLook> TakeSkinControlLooks(const TSkinControlSet &controlSet);

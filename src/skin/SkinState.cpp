/*
 * Holds the one shared table of skin controls and the per-window control sets derived from it,
 * plus the drawing helpers that copy and scale skin pictures. RegisterDefaultSkinControls fills
 * all 176 rows from the id tables in the anonymous namespace: name, kind, links, size reference,
 * starting states and hint. Loading a skin then sets geometry and Parent fields.
 * BuildSkinFormControlSets walks each row's Parent chain to sort the ids into window, null and
 * playlist-panel sets, so it has to run after the parents are final. SkinControlSetOf reads those
 * sets.
 */
#include "skin/SkinState.h"

#include <QPainter>
#include <cmath>
#include <utility>

MultimediaSkinStructure SkinControls;
TSkinFormControlSets SkinFormControlSets;
TSkinControlKindSet HitTestExcludedKinds;
TSkinControlSet MaskedSliderControls;
// Form_NullControl here means no control is currently held under the left button.
VELMAPSkinControls_IDs PressedSkinControl = Form_NullControl;
// Stays false until a skin has been loaded, so painting and hit testing can bail out early.
bool SkinLoaded = false;

// The order matches SkinFormSetIndex Deck to FullScreen. BuildSkinFormControlSets and
// SkinControlSetOf rely on this, using a root's position in this array directly as its set index.
const std::array<VELMAPSkinControls_IDs, SkinFormCount> SkinFormRootControls = {
    DeckForm_MainImage,           EqualizerForm_EQMainImage,  PlayListEditorForm_PLMainImage,
    VisualsScreenForm_VisExMainImage, CDDatabaseForm_DBMainImage, FullScreenForm_FSMainImage};
// For the three resizable windows the title bar listed is the main title-bar tile, not the left,
// right or horizontal tiles.
const std::array<VELMAPSkinControls_IDs, SkinFormCount> SkinFormTitleBarControls = {
    DeckForm_TitleBarImage,                  EqualizerForm_EQTitleBarImage,
    PlayListEditorForm_PLTitleBarMainImage,  VisualsScreenForm_VisExTitleBarMainImage,
    CDDatabaseForm_DBTitleBarMainImage,      FullScreenForm_FSTitleBarImage};

namespace {


using K = SkinControlKind;

// The kind of every id, from the table of kinds.
SkinControlKind DefaultKind(int id) {
  // The tests run in order and the first match wins, so an id listed in two tests takes the
  // earlier kind. Within 59-78 the odd ids are thumbs and the even ids are tracks: for example 59
  // EQBand1Button is a thumb and 60 EQBand1Image is a track.
  if (id == 0 || id == 175) return K::Marker;
  if (id == 174) return K::Null;
  if (id == 1 || id == 46 || id == 163) return K::MainImage;
  if (id == 87 || id == 130 || id == 143) return K::ResizableMainImage;
  if (id == 2 || id == 47 || id == 164) return K::TitleBar;
  if ((id >= 88 && id <= 96) || (id >= 131 && id <= 139) || (id >= 144 && id <= 152)) return K::FrameTile;
  if ((id >= 3 && id <= 5) || id == 48 || id == 49 || id == 97 || id == 98 || id == 140 || id == 141 ||
      id == 153 || id == 154)
    return K::WindowButton;
  if ((id >= 6 && id <= 12) || id == 52 || id == 101 || id == 102 || (id >= 165 && id <= 169))
    return K::PushButton;
  if ((id >= 13 && id <= 18) || id == 50 || id == 51) return K::ToggleButton;
  if (id == 29 || id == 31 || id == 33 || id == 35 || id == 54 || id == 56 || id == 58 ||
      (id >= 60 && id <= 78 && id % 2 == 0) || id == 100 || id == 156 || id == 171)
    return K::SliderTrack;
  if (id == 28 || id == 30 || id == 32 || id == 34 || id == 53 || id == 55 || id == 57 ||
      (id >= 59 && id <= 77 && id % 2 == 1) || id == 99 || id == 155 || id == 170)
    return K::SliderThumb;
  if (id >= 19 && id <= 25) return K::Indicator;
  if (id == 27) return K::PlayPauseState;
  if ((id >= 38 && id <= 42) || id == 128 || id == 129 || id == 142 || id == 162 || id == 173)
    return K::TextWindow;
  if (id == 36 || id == 37) return K::TimeWindow;
  if (id == 43 || (id >= 79 && id <= 81) || id == 172) return K::Canvas;
  if (id == 26) return K::TransmissionImage;
  if (id == 44 || id == 45 || (id >= 82 && id <= 86)) return K::GraphicSource;
  if (id >= 108 && id <= 112) return K::MenuPanel;
  return K::MenuButton;  // 103-107, 113-127, 157-161
}

// Casts without a range check; every caller here passes ids within 0-175.
VELMAPSkinControls_IDs Id(int id) { return static_cast<VELMAPSkinControls_IDs>(id); }

// Markers and the null id link nowhere, and the play/pause state links to the transmission image.
// A track links to its thumb, for example 29 VolumeImage to 28 VolumeButton. Both the deck canvas
// (43) and the EQ effects canvas (81) link to 86. Menu buttons 103-107 link to panels 108-112 (103
// + 5 = 108). Every other id links to itself.
VELMAPSkinControls_IDs DefaultLinkedControl(int id) {
  if (id == 0 || id == 174 || id == 175) return Form_NullControl;
  if (id == 27) return DeckForm_TransmissionImage;
  if (DefaultKind(id) == K::SliderTrack) return Id(id - 1);  // every track's thumb is the id before it
  if (id == 43 || id == 81) return EqualizerForm_EQFFT128VisualEffects;
  if (id >= 103 && id <= 107) return Id(id + 5);
  return Id(id);
}

// Only the two scroll-bar tracks get a size reference, which is the right-hand frame tile of their
// own window. Every other id gets Form_NullControl.
VELMAPSkinControls_IDs DefaultSizeReference(int id) {
  if (id == 100) return PlayListEditorForm_PLVerticalRightImage;
  if (id == 156) return CDDatabaseForm_DBVerticalRightImage;
  return Form_NullControl;
}

// An inclusive id range that shares one hint, such as a slider's thumb and track (28-29).
struct HintRange {
  int first;
  int last;
  const char *hint;
};

// Searched from the front, so if ranges overlapped the first listed would win. Ids that are in no
// range get an empty hint.
const HintRange DefaultHints[] = {
    {2, 2, "Deck Title Bar"}, {3, 3, "Open Preferences Dialog"}, {4, 4, "Minimize"}, {5, 5, "Close"},
    {6, 6, "Previous File"}, {165, 165, "Previous File"}, {7, 7, "Play Current File"},
    {166, 166, "Play Current File"}, {8, 8, "Pause"}, {167, 167, "Pause"}, {9, 9, "Stop"},
    {168, 168, "Stop"}, {10, 10, "Next File"}, {169, 169, "Next File"}, {11, 11, "Add Files"},
    {113, 113, "Add Files"}, {12, 12, "Record"}, {13, 13, "Repeat"}, {14, 14, "Shuffle"},
    {15, 15, "EQ Window"}, {16, 16, "PL Window"}, {17, 17, "Visuals Window"},
    {18, 18, "CD Database Window"}, {19, 19, "Mono Output"}, {20, 20, "Stereo Output"},
    {21, 21, "Stream File Type"}, {22, 22, "Module File Type"}, {23, 23, "CD Track"},
    {24, 24, "Video File Type"}, {25, 25, "URL Stream"}, {28, 29, "Volume Control"},
    {30, 31, "Balance Control"}, {32, 33, "Pitch Control"}, {34, 35, "Position Control"},
    {170, 171, "Position Control"}, {36, 36, "Played Time"}, {37, 37, "Total Time"}, {38, 38, "000"},
    {39, 39, "44100"}, {40, 40, "Player Status"}, {43, 43, "Visuals"}, {47, 47, "EQ Title Bar"},
    {48, 48, "DSP Plugins"}, {49, 49, "Close Window"}, {97, 97, "Close Window"},
    {140, 140, "Close Window"}, {153, 153, "Close Window"}, {50, 50, "Enable/Disable EQ"},
    {51, 51, "Auto Amp Control"}, {52, 52, "EQ Presets"}, {53, 54, "Tempo Control"},
    {55, 55, "Samplerate Control "}, {56, 56, "Samplerate Control"}, {57, 58, "EQ PreAmp"},
    {59, 60, "EQ Band 31 Hz"}, {61, 62, "EQ Band 62 Hz"}, {63, 64, "EQ Band 125 Hz"},
    {65, 66, "EQ Band 250 Hz"}, {67, 68, "EQ Band 500 Hz"}, {69, 70, "EQ Band 1000 Hz"},
    {71, 72, "EQ Band 2000 Hz"}, {73, 74, "EQ Band 4000 Hz"}, {75, 76, "EQ Band 8000 Hz"},
    {77, 78, "EQ Band 16000 Hz"}, {79, 79, "Left Volume Level"}, {80, 80, "Right Volume Level"},
    {81, 81, "Click To Change Visual Effect"}, {82, 82, "PreAmp Line"}, {83, 83, "Left Channel"},
    {84, 84, "Right Channel"}, {85, 85, "FFT 10 Band Visuals"}, {86, 86, "FFT 128 Band Visuals"},
    {88, 91, "PL Title Bar"}, {98, 98, "Preferences Dialog"}, {154, 154, "Preferences Dialog"},
    {99, 100, "Scroll Playlist"}, {101, 101, "Select Previous File"}, {102, 102, "Select Next File"},
    {103, 103, "Add Files To Playlist"}, {104, 104, "Remove Files From Playlist"},
    {105, 105, "Select Files Of Playlist"}, {106, 106, "Playlist Options"},
    {107, 107, "Playlists Handling"}, {114, 114, "Add Dir"}, {115, 115, "Add URL"},
    {116, 116, "Remove Selected Files"}, {117, 117, "Crop Selected Files"},
    {118, 118, "Remove All Files"}, {119, 119, "Select All Files"}, {120, 120, "Unselect All files"},
    {121, 121, "Inverse Selected Files"}, {122, 122, "Misc Options"}, {123, 123, "File Information"},
    {124, 124, "Sort Playlist"}, {125, 125, "Load Playlist"}, {126, 126, "Save Playlist"},
    {127, 127, "New Playlist"}, {128, 128, "Total Playlist Files"}, {129, 129, "Total Playlist Time"},
    {131, 134, "Visuals Title Bar"}, {141, 141, "Visualization Plugins"}, {142, 142, "Currect Visual"},
    {144, 147, "CD Database Title Bar"}, {155, 156, "Scroll CD Database"}, {162, 162, "Total Songs"},
    {164, 164, "Fullscreen Title Bar"}, {172, 172, "Album Artwork"}, {173, 173, "lalala"}};

QString DefaultHint(int id) {
  if (id == DeckForm_SongArtistWindow) return SkinWelcomeText();
  if (id == DeckForm_SongTitleWindow) return SkinCopyrightText();
  for (const HintRange &range : DefaultHints)
    if (id >= range.first && id <= range.last) return QString::fromLatin1(range.hint);
  return QString();
}

}  // namespace


// Takes an int so that Parent-chain values up to 255 can be tested. Anything that is not one of
// the six roots gives false.
bool IsSkinFormRoot(int id) {
  for (VELMAPSkinControls_IDs root : SkinFormRootControls)
    if (root == id) return true;
  return false;
}

// Touches neither DragX, DragY, Text nor ClickHandler, so re-registering a row keeps those fields,
// which is how click handlers survive a skin load.
static void FillSkinControlRow(StringIdentStructure &row, const QString &name, bool visible, bool vertical,
                         int32_t frameCount, int32_t left, int32_t top, int32_t width, int32_t height,
                         VELMAPSkinControls_IDs parent, VELMAPSkinControls_IDs linkedControl,
                         VELMAPSkinControls_IDs sizeReference, int32_t value, const QString &hint,
                         uint8_t toggleState, uint8_t mouseState, SkinControlKind kind) {
  row.Name = name;
  row.Visible = visible;
  row.Vertical = vertical;
  row.FrameCount = frameCount;
  row.Left = left;
  row.Top = top;
  row.Width = width;
  row.Height = height;
  row.Parent = parent;
  row.LinkedControl = linkedControl;
  row.SizeReference = sizeReference;
  row.Value = value;
  row.Hint = hint;
  row.ToggleState = toggleState;
  row.MouseState = mouseState;
  row.Kind = kind;
}

void RegisterSkinControl(VELMAPSkinControls_IDs id, const QString &name, bool visible, bool vertical,
                         int32_t frameCount, int32_t left, int32_t top, int32_t width, int32_t height,
                         VELMAPSkinControls_IDs parent, VELMAPSkinControls_IDs linkedControl,
                         VELMAPSkinControls_IDs sizeReference, int32_t value, const QString &hint,
                         uint8_t toggleState, uint8_t mouseState, SkinControlKind kind) {
  // Writes the row of the global table in place.
  FillSkinControlRow(SkinControls[id], name, visible, vertical, frameCount, left, top, width, height, parent,
                      linkedControl, sizeReference, value, hint, toggleState, mouseState, kind);
}

void RegisterDefaultSkinControls(MultimediaSkinStructure &table) {
  // Covers every row including the markers 0 and 175. Every row starts visible, horizontal, one
  // frame, zero geometry and value 0.
  for (int id = 0; id < SkinControlCount; ++id) {
    // The geometry written here is replaced by the position file for ids
    // 1-174; only the markers keep it.
    const bool marker = id == 0 || id == 175;
    // The EQ level canvases 79 and 80 start On; every other row starts Off.
    const uint8_t toggle = (id == 79 || id == 80) ? ToggleStateOn : ToggleStateOff;
    // The play/pause state image (27) starts with MouseState 3; every other row starts Released.
    const uint8_t mouse = id == 27 ? 3 : MouseStateReleased;
    // Non-marker rows get parent 0 until the position file sets one. Their chain then ends at
    // Form_NullControl, since row 0's parent is the null id, so before a skin load they all fall
    // into the null set.
    FillSkinControlRow(table[id], SkinControlName(id), true, false, 1, 0, 0, 0, 0,
                        marker ? Form_NullControl : VelmoraAudioPlayerControls_START, DefaultLinkedControl(id),
                        DefaultSizeReference(id), 0, DefaultHint(id), toggle, mouse, DefaultKind(id));
  }
}

void RegisterDefaultSkinControls() { RegisterDefaultSkinControls(SkinControls); }

// Because registration never writes ClickHandler, a handler set once stays through every later
// RegisterSkinControl and default registration.
void SetSkinControlClickHandler(VELMAPSkinControls_IDs id, TSkinControlClickHandler handler) {
  SkinControls[id].ClickHandler = std::move(handler);
}

// Only the ancestors are tested, never the starting id itself. A chain that has not ended after
// SkinControlCount + 1 hops must have revisited an id, so it is treated as a loop. Ids 176-255,
// which the byte-sized Parent can hold, end the walk with -1 before they would index the table.
int SkinParentChainEnd(const MultimediaSkinStructure &table, int id) {
  int current = table[id].Parent;
  for (int steps = 0; steps <= SkinControlCount; ++steps) {
    if (current >= SkinControlCount) return -1;
    if (IsSkinFormRoot(current) || current == Form_NullControl) return current;
    current = table[current].Parent;
  }
  return -1;  // a loop
}

void BuildSkinFormControlSets(const MultimediaSkinStructure &table, TSkinFormControlSets &sets) {
  // All twelve sets are cleared first, so ids that left a window in the new skin do not linger.
  for (TSkinControlSet &set : sets) set.Clear();
  for (int id = 0; id < SkinControlCount; ++id) {
    // A chain that loops or leaves the table belongs to no window.
    const int end = SkinParentChainEnd(table, id);
    // A chain end of -1, Form_NullControl or any non-root id leaves the id in NullSet, index 6.
    // Each id lands in exactly one of the first seven sets.
    int setIndex = static_cast<int>(SkinFormSetIndex::NullSet);
    for (int form = 0; form < SkinFormCount; ++form)
      if (end == SkinFormRootControls[form]) setIndex = form;
    sets[setIndex].Include(id);
  }
  // The second pass adds panel membership on top of window membership. Only direct children of a
  // panel count: parent 110 gives 7 + 110 - 108 = set 9 (Panel3), while grandchildren are not
  // added.
  for (int id = 0; id < SkinControlCount; ++id) {
    const int parent = table[id].Parent;
    if (parent >= PlayListEditorForm_PLPanel1 && parent <= PlayListEditorForm_PLPanel5)
      sets[static_cast<int>(SkinFormSetIndex::Panel1) + parent - PlayListEditorForm_PLPanel1].Include(id);
  }
}

// Must be rerun after every skin load, since the sets are only a snapshot of the Parent fields.
void BuildSkinFormControlSets() { BuildSkinFormControlSets(SkinControls, SkinFormControlSets); }

// Returns a reference into the global sets, which the next BuildSkinFormControlSets rewrites in
// place. Ids that are neither roots nor panels all share the null set.
const TSkinControlSet &SkinControlSetOf(VELMAPSkinControls_IDs rootOrPanel) {
  for (int form = 0; form < SkinFormCount; ++form)
    if (rootOrPanel == SkinFormRootControls[form]) return SkinFormControlSets[form];
  if (rootOrPanel >= PlayListEditorForm_PLPanel1 && rootOrPanel <= PlayListEditorForm_PLPanel5)
    return SkinFormControlSets[static_cast<int>(SkinFormSetIndex::Panel1) + rootOrPanel -
                               PlayListEditorForm_PLPanel1];
  return SkinFormControlSets[static_cast<int>(SkinFormSetIndex::NullSet)];
}

void CopySkinBitmapRect(QPainter &canvas, int x, int y, int width, int height, const QImage &bitmap,
                        int sourceX, int sourceY) {
  // Empty rectangles and null bitmaps draw nothing. Source and target have the same size, so
  // nothing is scaled.
  if (width <= 0 || height <= 0 || bitmap.isNull()) return;
  canvas.drawImage(QRect(x, y, width, height), bitmap, QRect(sourceX, sourceY, width, height));
}

void CopySkinBitmapRectTransparent(QPainter &canvas, int x, int y, int width, int height,
                                   const QImage &bitmap, int sourceX, int sourceY, QRgb transparentColour) {
  if (width <= 0 || height <= 0 || bitmap.isNull()) return;
  // Cut the rectangle out and clear its transparent pixels, then blend it.
  QImage piece = bitmap.copy(sourceX, sourceY, width, height).convertToFormat(QImage::Format_ARGB32);
  // The alpha byte is masked off on both sides, so a pixel matches on RGB alone whatever alpha the
  // bitmap or the given colour carries.
  const QRgb key = transparentColour & 0x00FFFFFF;
  for (int row = 0; row < piece.height(); ++row) {
    QRgb *line = reinterpret_cast<QRgb *>(piece.scanLine(row));
    for (int col = 0; col < piece.width(); ++col)
      if ((line[col] & 0x00FFFFFF) == key) line[col] = 0;
  }
  // Keyed pixels are now fully transparent, so under the painter's usual source-over mode they
  // leave the canvas unchanged.
  canvas.drawImage(x, y, piece);
}

QRect StretchKeepingAspectRect(int x, int y, int width, int height, int pictureWidth, int pictureHeight) {
  // A picture with no positive size cannot be scaled, so the whole box is returned.
  if (pictureWidth <= 0 || pictureHeight <= 0) return QRect(x, y, width, height);
  const double rx = double(width) / pictureWidth;
  const double ry = double(height) / pictureHeight;
  double scale;
  int leftOffset = 0;
  int topOffset = 0;
  // std::nearbyint rounds halves to the even neighbour under the default mode.
  if (rx > ry) {
    scale = ry;
    const int drawnWidth = static_cast<int>(std::nearbyint(pictureWidth * ry));
    leftOffset = (width - drawnWidth) / 2;
  } else {
    scale = rx;
    const int drawnHeight = static_cast<int>(std::nearbyint(pictureHeight * rx));
    topOffset = (height - drawnHeight) / 2;
  }
  return QRect(x + leftOffset, y + topOffset, static_cast<int>(std::nearbyint(pictureWidth * scale)),
               static_cast<int>(std::nearbyint(pictureHeight * scale)));
}

void StretchDrawKeepingAspect(QPainter &canvas, int x, int y, int width, int height, const QImage &picture) {
  // A null picture draws nothing; otherwise drawImage scales the picture into the computed
  // rectangle.
  if (picture.isNull()) return;
  canvas.drawImage(StretchKeepingAspectRect(x, y, width, height, picture.width(), picture.height()), picture);
}

#pragma once
// The skin control table: every picture, button, slider, text window and
// canvas of the six skinned windows is one row of the global SkinControls,
// indexed by a fixed control id. Loading a skin fills the rows' geometry;
// hit testing, painting and the player commands read and write the rows.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

class QPainter;

// Control ids, one byte each. Unscoped so the names read like the rows they
// stand for (SkinControls[DeckForm_PlayButton]).
enum VELMAPSkinControls_IDs : uint8_t {
  VelmoraAudioPlayerControls_START = 0,
  DeckForm_MainImage,
  DeckForm_TitleBarImage,
  DeckForm_MainMenuButton,
  DeckForm_MinimizeWindowButton,
  DeckForm_CloseWindowButton,
  DeckForm_BackwardButton,
  DeckForm_PlayButton,
  DeckForm_PauseButton,
  DeckForm_StopButton,
  DeckForm_ForwardButton,  // 10
  DeckForm_EjectButton,
  DeckForm_RecordButton,
  DeckForm_RepeatButton,
  DeckForm_ShuffleButton,
  DeckForm_EQButton,
  DeckForm_PLButton,
  DeckForm_VisExButton,
  DeckForm_DBButton,
  DeckForm_MonoButton,
  DeckForm_StereoButton,  // 20
  DeckForm_MP3Button,
  DeckForm_MODButton,
  DeckForm_CDButton,
  DeckForm_VIDEOButton,
  DeckForm_URLButton,
  DeckForm_TransmissionImage,
  DeckForm_PlayPauseStateImage,
  DeckForm_VolumeButton,
  DeckForm_VolumeImage,
  DeckForm_BalanceButton,  // 30
  DeckForm_BalanceImage,
  DeckForm_PitchButton,
  DeckForm_PitchImage,
  DeckForm_PosBarButton,
  DeckForm_PosBarImage,
  DeckForm_SongCurrectPlayingTimeWindow,
  DeckForm_SongTotalTimeWindow,
  DeckForm_KbpsTextWindow,
  DeckForm_KHzTextWindow,
  DeckForm_PlayerStatusWindow,  // 40
  DeckForm_SongArtistWindow,
  DeckForm_SongTitleWindow,
  DeckForm_GraphicsEffectsCanvas,
  DeckForm_NumbersFont,
  DeckForm_FontSmall,
  EqualizerForm_EQMainImage,
  EqualizerForm_EQTitleBarImage,
  EqualizerForm_EQMainMenuButton,
  EqualizerForm_EQCloseWindowButton,
  EqualizerForm_EQOnButton,  // 50
  EqualizerForm_EQAutoButton,
  EqualizerForm_EQPresetsButton,
  EqualizerForm_EQTempoButton,
  EqualizerForm_EQTempoImage,
  EqualizerForm_EQSampleRateButton,
  EqualizerForm_EQSampleRateImage,
  EqualizerForm_EQPreAmpButton,
  EqualizerForm_EQPreAmpImage,
  EqualizerForm_EQBand1Button,
  EqualizerForm_EQBand1Image,  // 60
  EqualizerForm_EQBand2Button,
  EqualizerForm_EQBand2Image,
  EqualizerForm_EQBand3Button,
  EqualizerForm_EQBand3Image,
  EqualizerForm_EQBand4Button,
  EqualizerForm_EQBand4Image,
  EqualizerForm_EQBand5Button,
  EqualizerForm_EQBand5Image,
  EqualizerForm_EQBand6Button,
  EqualizerForm_EQBand6Image,  // 70
  EqualizerForm_EQBand7Button,
  EqualizerForm_EQBand7Image,
  EqualizerForm_EQBand8Button,
  EqualizerForm_EQBand8Image,
  EqualizerForm_EQBand9Button,
  EqualizerForm_EQBand9Image,
  EqualizerForm_EQBand10Button,
  EqualizerForm_EQBand10Image,
  EqualizerForm_EQLeftVolLevelCanvas,
  EqualizerForm_EQRightVolLevelCanvas,  // 80
  EqualizerForm_EQGraphicsEffectsCanvas,
  EqualizerForm_EQDiagramPreAmpLine,
  EqualizerForm_EQGraphicsLeftCanvas,
  EqualizerForm_EQGraphicsRightCanvas,
  EqualizerForm_EQFFT10VisualEffects,
  EqualizerForm_EQFFT128VisualEffects,
  PlayListEditorForm_PLMainImage,
  PlayListEditorForm_PLTitleBarLeftImage,
  PlayListEditorForm_PLTitleBarRightImage,
  PlayListEditorForm_PLTitleBarHorizontalImage,  // 90
  PlayListEditorForm_PLTitleBarMainImage,
  PlayListEditorForm_PLVerticalLeftImage,
  PlayListEditorForm_PLVerticalRightImage,
  PlayListEditorForm_PLBottomLeftImage,
  PlayListEditorForm_PLBottomRightImage,
  PlayListEditorForm_PLBottomExtraImage1,
  PlayListEditorForm_PLCloseWindowButton,
  PlayListEditorForm_PLMainMenuButton,
  PlayListEditorForm_PLScrollButton,
  PlayListEditorForm_PLScrollImage,  // 100
  PlayListEditorForm_PLListScrollUpButton,
  PlayListEditorForm_PLListScrollDownButton,
  PlayListEditorForm_PLMenu1Buttons,
  PlayListEditorForm_PLMenu2Buttons,
  PlayListEditorForm_PLMenu3Buttons,
  PlayListEditorForm_PLMenu4Buttons,
  PlayListEditorForm_PLMenu5Buttons,
  PlayListEditorForm_PLPanel1,
  PlayListEditorForm_PLPanel2,
  PlayListEditorForm_PLPanel3,  // 110
  PlayListEditorForm_PLPanel4,
  PlayListEditorForm_PLPanel5,
  PlayListEditorForm_PLAddFilesButton,
  PlayListEditorForm_PLAddDirButton,
  PlayListEditorForm_PLAddUrlButton,
  PlayListEditorForm_PLRemSelectedFilesButton,
  PlayListEditorForm_PLCropFilesButton,
  PlayListEditorForm_PLRemAllFilesButton,
  PlayListEditorForm_PLSelectAllFilesButton,
  PlayListEditorForm_PLSelectNoneFilesButton,  // 120
  PlayListEditorForm_PLInverseSelectedFilesButton,
  PlayListEditorForm_PLMiscOptionsButton,
  PlayListEditorForm_PLFileInfoButton,
  PlayListEditorForm_PLSortListButton,
  PlayListEditorForm_PLLoadListButton,
  PlayListEditorForm_PLSaveListButton,
  PlayListEditorForm_PLNewListButton,
  PlayListEditorForm_PLTextWindow1,
  PlayListEditorForm_PLTextWindow2,
  VisualsScreenForm_VisExMainImage,  // 130
  VisualsScreenForm_VisExTitleBarLeftImage,
  VisualsScreenForm_VisExTitleBarRightImage,
  VisualsScreenForm_VisExTitleBarHorizontalImage,
  VisualsScreenForm_VisExTitleBarMainImage,
  VisualsScreenForm_VisExVerticalLeftImage,
  VisualsScreenForm_VisExVerticalRightImage,
  VisualsScreenForm_VisExBottomLeftImage,
  VisualsScreenForm_VisExBottomRightImage,
  VisualsScreenForm_VisExBottomExtraImage1,
  VisualsScreenForm_VisExCloseWindowButton,  // 140
  VisualsScreenForm_VisExMainMenuButton,
  VisualsScreenForm_VisExTextWindow,
  CDDatabaseForm_DBMainImage,
  CDDatabaseForm_DBTitleBarLeftImage,
  CDDatabaseForm_DBTitleBarRightImage,
  CDDatabaseForm_DBTitleBarHorizontalImage,
  CDDatabaseForm_DBTitleBarMainImage,
  CDDatabaseForm_DBVerticalLeftImage,
  CDDatabaseForm_DBVerticalRightImage,
  CDDatabaseForm_DBBottomLeftImage,  // 150
  CDDatabaseForm_DBBottomRightImage,
  CDDatabaseForm_DBBottomExtraImage1,
  CDDatabaseForm_DBCloseWindowButton,
  CDDatabaseForm_DBMainMenuButton,
  CDDatabaseForm_DBScrollButton,
  CDDatabaseForm_DBScrollImage,
  CDDatabaseForm_DBMenu1Buttons,
  CDDatabaseForm_DBMenu2Buttons,
  CDDatabaseForm_DBMenu3Buttons,
  CDDatabaseForm_DBMenu4Buttons,  // 160
  CDDatabaseForm_DBMenu5Buttons,
  CDDatabaseForm_DBTextWindow,
  FullScreenForm_FSMainImage,
  FullScreenForm_FSTitleBarImage,
  FullScreenForm_FSBackwardButton,
  FullScreenForm_FSPlayButton,
  FullScreenForm_FSPauseButton,
  FullScreenForm_FSStopButton,
  FullScreenForm_FSForwardButton,
  FullScreenForm_FSPosBarButton,  // 170
  FullScreenForm_FSPosBarImage,
  DeckForm_ArtworkCanvas,
  DeckForm_mp3modCDVideoUrlTextWindow,
  Form_NullControl,  // 174: "no control"
  VelmoraAudioPlayerControls_END
};

constexpr int SkinControlCount = 176;
static_assert(Form_NullControl == 174 && VelmoraAudioPlayerControls_END == 175);

// How a control is drawn and whether it takes the mouse (20 kinds).
enum class SkinControlKind : uint8_t {
  MainImage = 0,           // root of a fixed-size window
  ResizableMainImage = 1,  // root of a resizable window (its size is the minimum)
  TitleBar = 2,            // MouseState 2 inactive, 3 active
  FrameTile = 3,           // the nine frame tiles of a resizable window
  WindowButton = 4,        // menu, minimise, close on a title bar
  PushButton = 5,
  ToggleButton = 6,        // ToggleState 2 off, 3 on
  SliderTrack = 7,         // Value 0-100; LinkedControl is its thumb
  SliderThumb = 8,         // Parent is its track
  Indicator = 9,
  PlayPauseState = 10,     // MouseState: 0 playing, 1 paused, 2 stopped
  TextWindow = 11,
  TimeWindow = 12,
  Canvas = 13,
  TransmissionImage = 14,
  GraphicSource = 15,      // picture strip other controls draw from
  MenuPanel = 16,
  MenuButton = 17,
  Marker = 18,
  Null = 19
};
constexpr int SkinControlKindCount = 20;

// Toggle and mouse states kept in the rows.
constexpr uint8_t ToggleStateOff = 2;
constexpr uint8_t ToggleStateOn = 3;
constexpr uint8_t MouseStatePressed = 0;
constexpr uint8_t MouseStateReleased = 1;

using TSkinControlClickHandler = std::function<void()>;

// One row of the table. Positions are relative to the immediate parent only.
struct StringIdentStructure {
  QString Name;  // enumeration name; key in the position file
  bool Visible = false;
  bool Vertical = false;
  int32_t FrameCount = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  VELMAPSkinControls_IDs Parent = VelmoraAudioPlayerControls_START;
  VELMAPSkinControls_IDs LinkedControl = VelmoraAudioPlayerControls_START;
  VELMAPSkinControls_IDs SizeReference = VelmoraAudioPlayerControls_START;
  int32_t Value = 0;
  QString Hint;
  uint8_t ToggleState = 0;
  uint8_t MouseState = 0;
  int32_t DragX = 0;
  int32_t DragY = 0;
  QString Text;
  TSkinControlClickHandler ClickHandler;
  SkinControlKind Kind = SkinControlKind::MainImage;
};

using MultimediaSkinStructure = std::array<StringIdentStructure, SkinControlCount>;

// The one control table shared by every skinned window.
extern MultimediaSkinStructure SkinControls;

// A set of control ids, one bit per id.
class TSkinControlSet {
public:
  bool Contains(int id) const { return id >= 0 && id < SkinControlCount && bits_.test(id); }
  void Include(int id) {
    if (id >= 0 && id < SkinControlCount) bits_.set(id);
  }
  void Exclude(int id) {
    if (id >= 0 && id < SkinControlCount) bits_.reset(id);
  }
  void Clear() { bits_.reset(); }
  bool IsEmpty() const { return bits_.none(); }
  int Count() const { return static_cast<int>(bits_.count()); }
  bool operator==(const TSkinControlSet &other) const { return bits_ == other.bits_; }

private:
  std::bitset<SkinControlCount> bits_;
};

// A set of control kinds.
class TSkinControlKindSet {
public:
  bool Contains(SkinControlKind kind) const { return (bits_ >> static_cast<int>(kind)) & 1u; }
  void Include(SkinControlKind kind) { bits_ |= 1u << static_cast<int>(kind); }
  void Clear() { bits_ = 0; }

private:
  uint32_t bits_ = 0;
};

// The twelve control sets rebuilt by BuildSkinFormControlSets.
enum class SkinFormSetIndex : int {
  Deck = 0,
  Equalizer,
  PlaylistEditor,
  VisualsScreen,
  Library,
  FullScreen,
  NullSet,
  Panel1,  // controls on PlayListEditorForm_PLPanel1 ... Panel5
  Panel2,
  Panel3,
  Panel4,
  Panel5
};
constexpr int SkinFormSetCount = 12;
using TSkinFormControlSets = std::array<TSkinControlSet, SkinFormSetCount>;

// The sets of the loaded table (rebuilt at every skin load).
extern TSkinFormControlSets SkinFormControlSets;
// The set of a window root (1, 46, 87, 130, 143, 163) or a panel (108-112);
// the null set for any other id.
const TSkinControlSet &SkinControlSetOf(VELMAPSkinControls_IDs rootOrPanel);

// Roots and title bars of the six windows, in the order deck, equalizer,
// playlist editor, visuals screen, media library, full-screen controls.
constexpr int SkinFormCount = 6;
extern const std::array<VELMAPSkinControls_IDs, SkinFormCount> SkinFormRootControls;
extern const std::array<VELMAPSkinControls_IDs, SkinFormCount> SkinFormTitleBarControls;
bool IsSkinFormRoot(int id);

// Constant sets (set by the skin engine's start-up).
extern TSkinControlKindSet HitTestExcludedKinds;   // {2, 3, 8, 15, 16, 18, 19}
extern TSkinControlSet MaskedSliderControls;       // {29, 33, 35}

// The control under the pressed left button; Form_NullControl when none.
extern VELMAPSkinControls_IDs PressedSkinControl;

// A skin is loaded: painting, hit testing and the window timers do nothing
// while this is false (during an unload or load and before the first load).
extern bool SkinLoaded;

// Hints of the artist and title windows and the deck's idle texts:
// "Welcome to <product> v<version>" and the copyright of the version record.
QString SkinWelcomeText();
QString SkinCopyrightText();

// The enumeration name of an id ("" for numbers above 175).
QString SkinControlName(int id);

// Writes every field of row id except DragX, DragY, Text and ClickHandler.
void RegisterSkinControl(VELMAPSkinControls_IDs id, const QString &name, bool visible, bool vertical,
                         int32_t frameCount, int32_t left, int32_t top, int32_t width, int32_t height,
                         VELMAPSkinControls_IDs parent, VELMAPSkinControls_IDs linkedControl,
                         VELMAPSkinControls_IDs sizeReference, int32_t value, const QString &hint,
                         uint8_t toggleState, uint8_t mouseState, SkinControlKind kind);

// Registers all 176 rows of a table with the built-in defaults (kinds, links,
// size references, starting states, hints). The global form works on SkinControls.
void RegisterDefaultSkinControls();
void RegisterDefaultSkinControls(MultimediaSkinStructure &table);

// Stores the action of a control; handlers survive later skin loads.
void SetSkinControlClickHandler(VELMAPSkinControls_IDs id, TSkinControlClickHandler handler);

// Where a control's Parent chain ends: a window root, Form_NullControl, or
// -1 when the chain loops or leads to a number above 175.
int SkinParentChainEnd(const MultimediaSkinStructure &table, int id);

// Rebuilds the twelve control sets from the Parent fields. A Parent chain that
// loops or leaves the table puts the control into the null set.
void BuildSkinFormControlSets();
void BuildSkinFormControlSets(const MultimediaSkinStructure &table, TSkinFormControlSets &sets);

// Copies a rectangle of a skin bitmap onto a canvas at (x, y).
void CopySkinBitmapRect(QPainter &canvas, int x, int y, int width, int height, const QImage &bitmap,
                        int sourceX, int sourceY);
// The same, leaving the canvas as it was where the bitmap has transparentColour.
void CopySkinBitmapRectTransparent(QPainter &canvas, int x, int y, int width, int height,
                                   const QImage &bitmap, int sourceX, int sourceY,
                                   QRgb transparentColour);
// Draws a picture into a box, scaled with its aspect ratio kept and centred.
void StretchDrawKeepingAspect(QPainter &canvas, int x, int y, int width, int height, const QImage &picture);
// The rectangle StretchDrawKeepingAspect draws into (testable without a canvas).
QRect StretchKeepingAspectRect(int x, int y, int width, int height, int pictureWidth, int pictureHeight);

#pragma once
// The files of a skin: the position file "velmapskin.ini" (control geometry
// and skin parameters), the three text-settings files, the bitmaps and the
// readme. Each file is found in the skin folder without regard to letter case
// or, failing that, among the built-in files of the default skin.
#include "skin/SkinState.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

class TIniFile;
class QWidget;

// Raised when a skin file cannot be read or converted; ends the skin load.
class SkinLoadError : public std::runtime_error {
public:
  explicit SkinLoadError(const QString &message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};

// ---- Skin parameters (section "velmapskinparameters" of the position file) ----
struct TSkinParameters {
  // Drawing modes of the text windows: 1 transparent, any other value opaque.
  uint8_t SongCurrectPlayingTimeWindowDrawingMode = 0;
  uint8_t SongTotalTimeWindowDrawingMode = 0;
  uint8_t KbpsTextWindowDrawingMode = 0;
  uint8_t KHzTextWindowDrawingMode = 0;
  uint8_t DeckForm_mp3modCDVideoUrlTextWindowDrawingMode = 0;
  uint8_t SongArtistWindowDrawingMode = 0;
  uint8_t SongTitleWindowDrawingMode = 0;
  uint8_t PlayerStatusWindowDrawingMode = 0;
  uint8_t PLTextWindow1DrawingMode = 0;
  uint8_t PLTextWindow2DrawingMode = 0;
  uint8_t VisExTextWindowDrawingMode = 0;
  uint8_t DBTextWindowDrawingMode = 0;
  // Most characters shown by each text window.
  int32_t DeckForm_SongCurrectPlayingTimeWindowMaxChars = 6;
  int32_t DeckForm_SongTotalTimeWindowMaxChars = 6;
  int32_t DeckForm_KbpsTextWindowMaxChars = 3;
  int32_t DeckForm_KHzTextWindowMaxChars = 5;
  int32_t DeckForm_mp3modCDVideoUrlTextWindowMaxChars = 5;
  int32_t DeckForm_SongArtistWindowMaxChars = 24;  // recomputed from the width at every load
  int32_t DeckForm_SongTitleWindowMaxChars = 24;   // likewise
  int32_t DeckForm_PlayerStatusWindowMaxChars = 7;
  int32_t PlayListEditorForm_PLTextWindow1MaxChars = 5;
  int32_t PlayListEditorForm_PLTextWindow2MaxChars = 5;
  int32_t VisualsScreenForm_VisExTextWindowMaxChars = 12;
  int32_t CDDatabaseForm_DBTextWindowMaxChars = 12;
  uint8_t DeckForm_ResizingEnabled = 0;
  int32_t DeckForm_DeckFontTopOffset = -1;
  uint8_t EqualizerForm_ResizingEnabled = 0;
  uint8_t PlaylistEditorForm_ResizingEnabled = 1;
  int32_t PlaylistEditorForm_PlayListBoxFontTopOffset1 = 0;
  int32_t PlaylistEditorForm_PlayListBoxTopOffset = 0;
  uint8_t VisualsScreenForm_ResizingEnabled = 1;
  uint8_t CDDatabaseForm_ResizingEnabled = 1;
  uint8_t FullScreenForm_FSResizingEnabled = 0;
  uint8_t VELMAPSKIN_DisableSomeInternalVisualEffects = 0;
  QString DeckForm_SongArtistWindowFormattingString = "%02";
  QString DeckForm_SongTitleWindowFormattingString = "%01";
  QString DeckForm_CurrectPlayingTimeProsimoPlusString = " ";
  QString DeckForm_CurrectPlayingTimeProsimoMinusString = "-";
  QString PlayListEditorForm_PLTextWindowString1;
  QString PlayListEditorForm_PLTextWindowString2 = "/";
  uint8_t VELMAPSkin_UseMaskedSliderControls = 0;
  // Colour values ($BBGGRR as in TSkinColor below).
  int32_t VELMAPSkin_Sliders_TransparentColor = 0;
  int32_t VELMAPSkin_FontSmallTransparentColor = 0;
  int32_t VELMAPSkin_NumbersFontTransparentColor = 0;
};
extern TSkinParameters SkinParameters;

// A colour value as the skin files store it: red in bits 0-7, green in 8-15,
// blue in 16-23.
using TSkinColor = int32_t;
QColor SkinColorToQColor(TSkinColor colour);
QRgb SkinColorToRgb(TSkinColor colour);

// Font styles (a set of flags).
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// ---- Text settings ----
struct TSkinTextSettingsRecord {
  TSkinColor Color = 0;
  QString FontName;
  int32_t FontHeight = 0;  // negative: the character height in pixels negated
  int32_t CellWidth = 0;   // pixels per character (measured, or the glyph size)
  int32_t CellHeight = 0;
  TFontStyles FontStyle = 0;
};

// The nine deck text records: the TEXT defaults and one per text window.
enum TDeckTextIndex : int {
  DeckText_Defaults = 0,
  DeckText_Artist,        // 41
  DeckText_Title,         // 42
  DeckText_PlayerStatus,  // 40
  DeckText_CurrentTime,   // 36
  DeckText_TotalTime,     // 37
  DeckText_Kbps,          // 38
  DeckText_KHz,           // 39
  DeckText_MediaType      // 173
};
constexpr int DeckTextRecordCount = 9;
using TDeckTextSettings = std::array<TSkinTextSettingsRecord, DeckTextRecordCount>;
extern TDeckTextSettings SkinTextSettings;
// The record of a deck text window (36-42, 173); the defaults record otherwise.
TSkinTextSettingsRecord &SkinTextSettingsFor(VELMAPSkinControls_IDs id);

// The deck's text windows are drawn with the skin's glyph fonts.
extern bool BitmapFontEnabled;

struct TPlaylistTextSettings {
  TSkinColor Normal = 0;
  TSkinColor Current = 0;
  TSkinColor NormalBG = 0;
  TSkinColor SelectedBG = 0;
  QString FontName;
  int32_t FontHeight = 0;  // negated
  TFontStyles FontStyle = 0;
  int32_t ItemHeight = 16;
  bool BitmapEnabled = false;
};
extern TPlaylistTextSettings PlaylistTextSettings;

struct TDatabaseTextSettings {
  TSkinColor Normal = 0;
  TSkinColor Current = 0;
  TSkinColor NormalBG = 0;
  TSkinColor SelectedBG = 0;
  TSkinColor Headers = 0;
  QString FontName;
  int32_t FontHeight = 0;  // negated
  int32_t RowHeight = 16;
};
extern TDatabaseTextSettings DatabaseTextSettings;

// A QFont for a text record (pixel size = -FontHeight, styles applied).
QFont SkinFont(const QString &name, int32_t fontHeight, TFontStyles styles);

// Largest font height, in pixels, a skin text file may ask for; larger ones
// (and INT_MIN, whose negation overflows) are clamped to it.
constexpr int32_t MaxSkinFontHeight = 500;
// A text file's FontHeight value as the record stores it (negated, clamped).
int32_t SkinFontHeightFromText(const QString &text);
// Row heights of the playlist and library lists, in pixels: a text file's
// ItemHeight is kept within 1 and this, so no row is empty or absurdly tall
// and row arithmetic stays far from overflow.
constexpr int32_t MaxSkinItemHeight = 500;
int32_t SkinItemHeightFromText(const QString &text);

// ---- Bitmaps (in load order) ----
enum TSkinBitmapId : int {
  SkinBmp_Deck_BackgroundImageNOTActive = 0,
  SkinBmp_Deck_BackgroundImagePressed1,
  SkinBmp_Deck_BackgroundImagePressed2,
  SkinBmp_Deck_BackgroundImageActive,
  SkinBmp_Deck_BackgroundImageMask,
  SkinBmp_Deck_VolumeBar,
  SkinBmp_Deck_VolumeBarMask,
  SkinBmp_Deck_BalanceBar,
  SkinBmp_Deck_PitchBar,
  SkinBmp_Deck_PitchBarMask,
  SkinBmp_Deck_PositionBar,
  SkinBmp_Deck_PositionBarMask,
  SkinBmp_Deck_PlayerState,
  SkinBmp_Deck_FontSmall,
  SkinBmp_Deck_Numbers,
  SkinBmp_Equalizer_BackgroundImageNOTActive,
  SkinBmp_Equalizer_BackgroundImagePressed1,
  SkinBmp_Equalizer_BackgroundImagePressed2,
  SkinBmp_Equalizer_BackgroundImageActive,
  SkinBmp_Equalizer_BackgroundImageMask,
  SkinBmp_Equalizer_BandBar,
  SkinBmp_Equalizer_VolLevelVisuals,
  SkinBmp_Equalizer_FFTVisuals,
  SkinBmp_Playlist_ListBoxImage,
  SkinBmp_Playlist_BackgroundImage,
  SkinBmp_Playlist_BackgroundImageMask,
  SkinBmp_VisualsScreen_BackgroundImage,
  SkinBmp_VisualsScreen_BackgroundImageMask,
  SkinBmp_DB_BackgroundImage,
  SkinBmp_DB_BackgroundImageMask,
  SkinBmp_FullScreen_BackgroundImageNOTActive,
  SkinBmp_FullScreen_BackgroundImageActive,
  SkinBmp_FullScreen_BackgroundImageMask,
  SkinBmp_FullScreen_PositionBar
};
constexpr int SkinBitmapCount = 34;
// The file name of a bitmap ("Deck_VolumeBar.bmp").
QString SkinBitmapFileName(TSkinBitmapId id);
// The three slider masks are not built in and load only when masks are on.
bool IsSkinSliderMask(TSkinBitmapId id);

// The bitmaps of the loaded skin, RGB32 (an empty image where none loaded).
using TSkinBitmaps = std::array<QImage, SkinBitmapCount>;
extern TSkinBitmaps SkinBitmaps;

// Mask-loaded flags, one per window: deck, equalizer, playlist editor,
// visuals screen, media library, full-screen controls.
extern std::array<bool, SkinFormCount> SkinMaskLoaded;
// The mask bitmap of each window, in the same order.
extern const std::array<TSkinBitmapId, SkinFormCount> SkinFormMaskBitmaps;

// The skin's readme text.
extern QStringList SkinReadme;

// Spectrum colour ramps: entry 0 is a column's bottom row. At most 256
// entries each; SpectrumColourRampCount are filled.
constexpr int SpectrumColourRampCapacity = 256;
extern std::array<QRgb, SpectrumColourRampCapacity> SpectrumColourRamp1;
extern std::array<QRgb, SpectrumColourRampCapacity> SpectrumColourRamp2;
extern int SpectrumColourRampCount;

// ---- File look-up ----
// The file of a folder whose name equals fileName without regard to case;
// "" when there is none.
QString FindSkinFile(const QString &folder, const QString &fileName);

// Fills bitmap (RGB32, exact file values) from the folder or the built-in
// skin; false (and an empty bitmap) when neither has it.
bool LoadSkinBitmap(QImage &bitmap, const QString &folder, const QString &fileName, bool fromFolder);
// An INI object for folder + fileName: the folder file as it is, or the
// built-in text for the built-in skin and for a file the folder leaves out.
// Raises SkinLoadError "Resource<name>is missing" when the built-in skin
// lacks the name.
std::unique_ptr<TIniFile> LoadSkinIniFile(const QString &folder, const QString &fileName, bool fromFolder);
// Fills lines from the folder file; true when it came from the folder.
bool LoadSkinTextFile(QStringList &lines, const QString &folder, const QString &fileName, bool fromFolder);

// ---- Readers ----
// Converts one field of the position file (decimal or $hex, leading blanks
// allowed) or raises SkinLoadError.
int32_t SkinStrToInt(const QString &text);
// "True"/"False" in any case, or a number. Raises SkinLoadError.
bool SkinStrToBool(const QString &text);
// "#RRGGBB" -> colour value. Raises SkinLoadError.
TSkinColor SkinTextColorToColor(const QString &text);
// "fsBold, fsItalic" -> {bold, italic}; "None" -> {}.
TFontStyles StrToFontStyles(const QString &text);

// Registers the defaults, reads every control's geometry and the parameters
// into the given table and parameters (the global forms below use the globals).
void ReadSkinControlPositions(const TIniFile &ini, MultimediaSkinStructure &table, TSkinParameters &parameters);
void ReadSkinControlPositions(const TIniFile &ini);
void ReadSkinPositionFile(const QString &folder, const QString &fileName, bool fromFolder, int sourceKind);

void ReadDeckTextSettings(const QString &folder, const QString &fileName, bool fromFolder,
                          TDeckTextSettings &records, bool &bitmapFontEnabled);
void ReadDeckTextSettings(const QString &folder, const QString &fileName, bool fromFolder);
void ReadPlaylistTextSettings(const QString &folder, const QString &fileName, bool fromFolder,
                              TPlaylistTextSettings &settings);
void ReadPlaylistTextSettings(const QString &folder, const QString &fileName, bool fromFolder);
void ReadDatabaseTextSettings(const QString &folder, const QString &fileName, bool fromFolder,
                              TDatabaseTextSettings &settings);
void ReadDatabaseTextSettings(const QString &folder, const QString &fileName, bool fromFolder);

// Sets a record's cell: 8 x 13, then height from the font (of "0" for digits,
// else of "Wq") and width 1. Used by the text loading and the text windows.
void MeasureSkinFontCell(TSkinTextSettingsRecord &record, bool digits);

// Put the text settings into the list controls and their windows (palette
// and font); either widget may be null.
void ApplyPlaylistTextSettings(QWidget *listBox, QWidget *playlistWindow);
void ApplyDatabaseTextSettings(QWidget *grid, QWidget *libraryWindow);

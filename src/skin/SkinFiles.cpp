/*
 * Loads a skin's files into the skin engine's global state: the control table and parameters from
 * the position file, and the deck, playlist and database text settings. It also loads the skin's
 * bitmaps. Each file is looked up in the skin folder with letter case ignored, and one the folder
 * lacks comes from the built-in skin; if that is absent too, the load ends with SkinLoadError.
 * Number, boolean and colour texts go through SkinStrToInt and its wrappers, which throw
 * SkinLoadError on bad input. The readers without an output parameter parse into locals and assign
 * the globals only once the whole read has succeeded, so a failing skin leaves the loaded one in
 * place.
 */
#include "skin/SkinFiles.h"

#include "core/CommonRoutines.h"
#include "core/IniFile.h"
#include "skin/DefaultSkin.h"

#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QColorSpace>
#include <QImageReader>
#include <QPalette>
#include <QWidget>

TSkinParameters SkinParameters;
TDeckTextSettings SkinTextSettings;
bool BitmapFontEnabled = true;
TPlaylistTextSettings PlaylistTextSettings;
TDatabaseTextSettings DatabaseTextSettings;
TSkinBitmaps SkinBitmaps;
std::array<bool, SkinFormCount> SkinMaskLoaded{};
QStringList SkinReadme;
std::array<QRgb, SpectrumColourRampCapacity> SpectrumColourRamp1{};
std::array<QRgb, SpectrumColourRampCapacity> SpectrumColourRamp2{};
int SpectrumColourRampCount = 0;

// Entry i names the background mask bitmap of skin form i.
const std::array<TSkinBitmapId, SkinFormCount> SkinFormMaskBitmaps = {
    SkinBmp_Deck_BackgroundImageMask,          SkinBmp_Equalizer_BackgroundImageMask,
    SkinBmp_Playlist_BackgroundImageMask,      SkinBmp_VisualsScreen_BackgroundImageMask,
    SkinBmp_DB_BackgroundImageMask,            SkinBmp_FullScreen_BackgroundImageMask};

namespace {

// Position i holds the file of bitmap id i, since SkinBitmapFileName indexes this array directly,
// so the list must keep the order of TSkinBitmapId.
const char *const BitmapFileNames[SkinBitmapCount] = {
    "Deck_BackgroundImageNOTActive.bmp",      "Deck_BackgroundImagePressed1.bmp",
    "Deck_BackgroundImagePressed2.bmp",       "Deck_BackgroundImageActive.bmp",
    "Deck_BackgroundImageMask.bmp",           "Deck_VolumeBar.bmp",
    "Deck_VolumeBarMask.bmp",                 "Deck_BalanceBar.bmp",
    "Deck_PitchBar.bmp",                      "Deck_PitchBarMask.bmp",
    "Deck_PositionBar.bmp",                   "Deck_PositionBarMask.bmp",
    "Deck_PlayerState.bmp",                   "Deck_FontSmall.bmp",
    "Deck_Numbers.bmp",                       "Equalizer_BackgroundImageNOTActive.bmp",
    "Equalizer_BackgroundImagePressed1.bmp",  "Equalizer_BackgroundImagePressed2.bmp",
    "Equalizer_BackgroundImageActive.bmp",    "Equalizer_BackgroundImageMask.bmp",
    "Equalizer_BandBar.bmp",                  "Equalizer_VolLevelVisuals.bmp",
    "Equalizer_FFTVisuals.bmp",               "Playlist_ListBoxImage.bmp",
    "Playlist_BackgroundImage.bmp",           "Playlist_BackgroundImageMask.bmp",
    "VisualsScreen_BackgroundImage.bmp",      "VisualsScreen_BackgroundImageMask.bmp",
    "DB_BackgroundImage.bmp",                 "DB_BackgroundImageMask.bmp",
    "FullScreen_BackgroundImageNOTActive.bmp", "FullScreen_BackgroundImageActive.bmp",
    "FullScreen_BackgroundImageMask.bmp",     "FullScreen_PositionBar.bmp"};

// Section of the position file with one row per control, keyed by the control's name.
const char *const PositionSection = "VelmoraAudioPlayerSkin";
// Section of the same file that holds the named skin parameters.
const char *const ParameterSection = "velmapskinparameters";
// Section of the text-settings files that holds the default text look.
const char *const TextSection = "TEXT";

// Keeps everything before the last dot: "Deck_FontSmall.bmp" gives "Deck_FontSmall", the name
// passed to the built-in skin's loaders.
QString BaseName(const QString &fileName) { return QFileInfo(fileName).completeBaseName(); }

// Adds a slash only when needed. "skins/blue" and "x.bmp" give "skins/blue/x.bmp", as does
// "skins/blue/"; an empty folder leaves the bare file name.
QString JoinPath(const QString &folder, const QString &fileName) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + fileName;
  return folder + QLatin1Char('/') + fileName;
}

// Every conversion failure in this file ends here, so a bad number, boolean or colour aborts the
// whole read.
[[noreturn]] void RaiseConversionError(const QString &text, const char *what) {
  throw SkinLoadError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

[[noreturn]] void RaiseMissingResource(const QString &baseName) {
  throw SkinLoadError(QStringLiteral("Resource") + baseName + QStringLiteral("is missing"));
}

// Parameters that are numbers take their default when the text is no number.
int32_t ReadParameterInteger(const TIniFile &ini, const char *key, int32_t defaultValue) {
  QString text;
  // ReadRaw tells an absent key apart from a present one. An absent key gives the default at once;
  // an empty or non-numeric value reaches SkinStrToInt, throws, and also gives the default.
  if (!ini.ReadRaw(QLatin1String(ParameterSection), QLatin1String(key), text)) return defaultValue;
  try {
    return SkinStrToInt(text.trimmed());
  } catch (const SkinLoadError &) {
    return defaultValue;
  }
}

uint8_t ReadParameterByte(const TIniFile &ini, const char *key, uint8_t defaultValue) {
  // Keeps the low eight bits: 300 becomes 44, and -1 becomes 255.
  return static_cast<uint8_t>(ReadParameterInteger(ini, key, defaultValue) & 0xFF);
}

QString ReadParameterString(const TIniFile &ini, const char *key, const QString &defaultValue) {
  return ini.ReadString(QLatin1String(ParameterSection), QLatin1String(key), defaultValue);
}

// A key of the TEXT section of a text-settings file.
QString ReadTextKey(const TIniFile &ini, const char *key, const char *defaultValue) {
  return ini.ReadString(QLatin1String(TextSection), QLatin1String(key), QLatin1String(defaultValue));
}

// A colour parameter: "$BBGGRR" or decimal; a text that is no number ends the load.
int32_t ReadParameterColour(const TIniFile &ini, const char *key) {
  // An absent key reads as "0", which is black. Unlike the other parameters, a value that is no
  // number throws instead of falling back.
  return SkinStrToInt(ReadParameterString(ini, key, QStringLiteral("0")).trimmed());
}

}  // namespace

QColor SkinColorToQColor(TSkinColor colour) { return QColor(SkinColorToRgb(colour)); }

// TSkinColor holds red in its low byte, then green, then blue: 0x336699 gives red 0x99, green 0x66
// and blue 0x33. The bits above 24 are ignored.
QRgb SkinColorToRgb(TSkinColor colour) {
  const uint32_t value = static_cast<uint32_t>(colour);
  return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Text "12" gives -12, and "-12" gives 12. The sign is flipped after clamping to plus or minus
// MaxSkinFontHeight, in 64 bits. SkinFont takes the absolute value, so either sign sets the same
// pixel size.
int32_t SkinFontHeightFromText(const QString &text) {
  const int64_t height = SkinStrToInt(text.trimmed());
  return static_cast<int32_t>(-std::clamp<int64_t>(height, -MaxSkinFontHeight, MaxSkinFontHeight));
}

// Clamped to 1..MaxSkinItemHeight, so "0" or a negative text gives 1; a non-number throws.
int32_t SkinItemHeightFromText(const QString &text) {
  return std::clamp<int32_t>(SkinStrToInt(text.trimmed()), 1, MaxSkinItemHeight);
}

QFont SkinFont(const QString &name, int32_t fontHeight, TFontStyles styles) {
  QFont font(name);
  const int64_t pixels = std::min<int64_t>(std::abs(int64_t(fontHeight)), MaxSkinFontHeight);
  // A height of 0 sets no pixel size, and the font keeps its default size; ApplyTextLook then uses
  // 12 pixels for its window.
  if (pixels != 0) font.setPixelSize(static_cast<int>(pixels));
  font.setBold(styles & fsBold);
  font.setItalic(styles & fsItalic);
  font.setUnderline(styles & fsUnderline);
  font.setStrikeOut(styles & fsStrikeOut);
  return font;
}

// Windows without a record of their own, and any id not listed, share the defaults record. The
// returned reference lets callers change that record in place.
TSkinTextSettingsRecord &SkinTextSettingsFor(VELMAPSkinControls_IDs id) {
  switch (id) {
    case DeckForm_SongArtistWindow: return SkinTextSettings[DeckText_Artist];
    case DeckForm_SongTitleWindow: return SkinTextSettings[DeckText_Title];
    case DeckForm_PlayerStatusWindow: return SkinTextSettings[DeckText_PlayerStatus];
    case DeckForm_SongCurrectPlayingTimeWindow: return SkinTextSettings[DeckText_CurrentTime];
    case DeckForm_SongTotalTimeWindow: return SkinTextSettings[DeckText_TotalTime];
    case DeckForm_KbpsTextWindow: return SkinTextSettings[DeckText_Kbps];
    case DeckForm_KHzTextWindow: return SkinTextSettings[DeckText_KHz];
    case DeckForm_mp3modCDVideoUrlTextWindow: return SkinTextSettings[DeckText_MediaType];
    default: return SkinTextSettings[DeckText_Defaults];
  }
}

QString SkinBitmapFileName(TSkinBitmapId id) {
  // An id outside the table gives an empty name.
  if (id < 0 || id >= SkinBitmapCount) return QString();
  return QString::fromLatin1(BitmapFileNames[id]);
}

// These three are the masks that GetSliderMaskBitmap hands out for the masked sliders.
bool IsSkinSliderMask(TSkinBitmapId id) {
  return id == SkinBmp_Deck_VolumeBarMask || id == SkinBmp_Deck_PitchBarMask || id == SkinBmp_Deck_PositionBarMask;
}

// ---- File look-up ----

QString FindSkinFile(const QString &folder, const QString &fileName) {
  // The exact name is tried first, so a file whose name matches in case needs no folder listing.
  const QString direct = JoinPath(folder, fileName);
  if (QFileInfo(direct).isFile()) return direct;
  // Skins made on systems that ignore letter case name their files freely.
  const QDir dir(folder);
  // Hidden files are included. A folder that does not exist lists nothing, which gives the empty
  // result.
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString &entry : entries)
    if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  // The empty path means the file is absent, and callers then fall back to the built-in skin.
  return QString();
}

bool LoadSkinBitmap(QImage &bitmap, const QString &folder, const QString &fileName, bool fromFolder) {
  // The image is cleared first, so it is null when the load throws.
  bitmap = QImage();
  if (fromFolder) {
    const QString path = FindSkinFile(folder, fileName);
    if (!path.isEmpty()) {
      QImageReader reader(path);
      // Orientation metadata is ignored, so each pixel stays at the place the skin's coordinates
      // refer to.
      reader.setAutoTransform(false);
      QImage image = reader.read();
      // A picture the skin brings that does not decode makes the skin
      // unusable (SkinLoadError): the built-in picture in its place would
      // let a broken skin pass as a loaded one.
      if (image.isNull())
        throw SkinLoadError(QStringLiteral("The skin's picture %1 cannot be read: %2.")
                                .arg(QFileInfo(path).fileName(), reader.errorString()));
      // Exact pixel values: no colour space conversion, just 32-bit RGB.
      image.setColorSpace(QColorSpace());
      // RGB32 gives each pixel separate red, green and blue values, which SkinGreyLevelAt compares
      // channel by channel.
      bitmap = image.convertToFormat(QImage::Format_RGB32);
      return true;
    }
  }
  // Reached when fromFolder is false or the folder lacks the file; the result is whatever the
  // built-in loader reports.
  return LoadBuiltInSkinBitmap(BaseName(fileName), bitmap);
}

std::unique_ptr<TIniFile> LoadSkinIniFile(const QString &folder, const QString &fileName, bool fromFolder) {
  const QString found = fromFolder ? FindSkinFile(folder, fileName) : QString();
  if (!found.isEmpty()) {
    auto ini = std::make_unique<TIniFile>(found);
    // A file the folder holds but cannot load ends the skin load; it is not replaced by the
    // built-in file.
    if (!ini->Load()) throw SkinLoadError(QStringLiteral("Cannot read ") + ini->FileName());
    return ini;
  }
  // A file the skin leaves out is the built-in skin's, as its pictures are.
  auto ini = std::make_unique<TIniFile>(JoinPath(folder, fileName));
  QByteArray text;
  // With no built-in file of that base name either, SkinLoadError is thrown.
  if (!ReadBuiltInSkinFile(BaseName(fileName), text)) RaiseMissingResource(BaseName(fileName));
  ini->LoadFromText(text);
  return ini;
}

namespace {
// Splits on LF and drops a CR before it, so CRLF and LF files give the same lines. A final newline
// leaves no empty last line: "a", CRLF, "b", CRLF gives the two lines "a" and "b", and an empty
// text gives no lines.
QStringList TextLines(const QString &text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString &line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}
}  // namespace

// Returns true when the lines came from the skin folder, and false when they came from the
// built-in skin.
bool LoadSkinTextFile(QStringList &lines, const QString &folder, const QString &fileName, bool fromFolder) {
  lines.clear();
  if (fromFolder) {
    QFile file(FindSkinFile(folder, fileName));
    // A file that is absent or cannot be opened falls back to the built-in text instead of
    // failing.
    if (!file.fileName().isEmpty() && file.open(QIODevice::ReadOnly)) {
      // Folder files are decoded with DecodeFileText, while built-in text is always read as UTF-8.
      lines = TextLines(DecodeFileText(file.readAll()));
      return true;
    }
  }
  QByteArray text;
  if (!ReadBuiltInSkinFile(BaseName(fileName), text)) RaiseMissingResource(BaseName(fileName));
  lines = TextLines(QString::fromUtf8(text));
  return false;
}

// ---- Conversions ----

int32_t SkinStrToInt(const QString &text) {
  // Accepts leading white space, one sign, an optional '$' for hexadecimal, and then digits only.
  // Trailing spaces throw, so callers trim first.
  int pos = 0;
  while (pos < text.size() && text.at(pos).isSpace()) ++pos;
  bool negative = false;
  if (pos < text.size() && (text.at(pos) == QLatin1Char('-') || text.at(pos) == QLatin1Char('+'))) {
    negative = text.at(pos) == QLatin1Char('-');
    ++pos;
  }
  int base = 10;
  if (pos < text.size() && text.at(pos) == QLatin1Char('$')) {
    base = 16;
    ++pos;
  }
  // A text that is empty, or only a sign and '$', has no digits and throws.
  if (pos >= text.size()) RaiseConversionError(text, "integer value");
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    // Non-ASCII characters become '?', which is no digit, so they throw.
    const char ch = text.at(pos).unicode() < 128 ? static_cast<char>(text.at(pos).unicode()) : '?';
    int digit = -1;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (base == 16 && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (base == 16 && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    if (digit < 0) RaiseConversionError(text, "integer value");
    value = value * base + static_cast<uint64_t>(digit);
    // Checked after every digit, so the value never exceeds 32 bits before the next multiply and
    // the 64-bit accumulator cannot overflow.
    if (value > 0xFFFFFFFFull) RaiseConversionError(text, "integer value");
  }
  // Hexadecimal texts cover the whole 32 bits (colours); decimals must fit.
  if (base == 10 && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) RaiseConversionError(text, "integer value");
  // Hex reinterprets the 32 bits as signed: "$FFFFFFFF" gives -1, and "-$10" gives -16. Decimals
  // were bounded above, so "-2147483648" negates in 64 bits and still fits int32, while
  // "2147483648" has already thrown.
  const int64_t signedValue = base == 16 ? static_cast<int32_t>(static_cast<uint32_t>(value)) : static_cast<int64_t>(value);
  return static_cast<int32_t>(negative ? -signedValue : signedValue);
}

// Takes "true" and "false" in any case; otherwise a non-zero integer means true, so "1" and "$10"
// are true and "0" is false. The text is not trimmed, so a trailing space throws.
bool SkinStrToBool(const QString &text) {
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  // An integer failure is thrown again with the wording for a boolean value.
  try {
    return SkinStrToInt(text) != 0;
  } catch (const SkinLoadError &) {
    RaiseConversionError(text, "Boolean value");
  }
}

// The text is RRGGBB, with one '#' anywhere dropped, while TSkinColor holds BBGGRR. "#FF8000"
// becomes "$0080FF", which SkinColorToRgb reads as red FF, green 80 and blue 00. Characters after
// the first six are ignored.
TSkinColor SkinTextColorToColor(const QString &text) {
  QString body = text;
  const int hash = body.indexOf(QLatin1Char('#'));
  if (hash >= 0) body.remove(hash, 1);
  // Fewer than six characters left after the '#' is dropped throws.
  if (body.size() < 6) RaiseConversionError(text, "colour");
  const QString reordered = body.mid(4, 2) + body.mid(2, 2) + body.mid(0, 2);
  try {
    return SkinStrToInt(QStringLiteral("$") + reordered.trimmed());
  } catch (const SkinLoadError &) {
    RaiseConversionError(text, "colour");
  }
}

// Style names match as substrings with case ignored: "fsBold, fsItalic" sets both, and "None" or
// an unknown word sets nothing.
TFontStyles StrToFontStyles(const QString &text) {
  TFontStyles styles = 0;
  if (text.contains(QLatin1String("fsBold"), Qt::CaseInsensitive)) styles |= fsBold;
  if (text.contains(QLatin1String("fsItalic"), Qt::CaseInsensitive)) styles |= fsItalic;
  if (text.contains(QLatin1String("fsUnderline"), Qt::CaseInsensitive)) styles |= fsUnderline;
  if (text.contains(QLatin1String("fsStrikeOut"), Qt::CaseInsensitive)) styles |= fsStrikeOut;
  return styles;
}

// ---- Position file ----

void ReadSkinControlPositions(const TIniFile &ini, MultimediaSkinStructure &table, TSkinParameters &p) {
  // Row 0 is never read. Every row from 1 to Form_NullControl inclusive is overwritten, keyed by
  // SkinControlName.
  for (int id = 1; id <= Form_NullControl; ++id) {
    StringIdentStructure &row = table[id];
    // An absent key gives a visible, horizontal row of zero size at (0, 0) with parent 0.
    const QString value = ini.ReadString(QLatin1String(PositionSection), SkinControlName(id),
                                         QStringLiteral("0,True,False,0,0,0,0,0"));
    // The appended comma and the field lambda give an empty string for each missing field, and an
    // empty number throws. A row with fewer than eight fields therefore ends the load, and fields
    // after the eighth are ignored.
    const QStringList fields = (value + QLatin1Char(',')).split(QLatin1Char(','));
    auto field = [&fields](int index) { return index < fields.size() ? fields.at(index) : QString(); };
    // Only the low byte of the parent field is kept: 257 becomes parent 1.
    row.Parent = static_cast<VELMAPSkinControls_IDs>(SkinStrToInt(field(0)) & 0xFF);
    // The two boolean fields are not trimmed. A leading space before a number is accepted, but "
    // True" or any trailing space throws.
    row.Visible = SkinStrToBool(field(1));
    row.Vertical = SkinStrToBool(field(2));
    row.FrameCount = SkinStrToInt(field(3).trimmed());
    row.Left = SkinStrToInt(field(4).trimmed());
    row.Top = SkinStrToInt(field(5).trimmed());
    row.Width = SkinStrToInt(field(6).trimmed());
    row.Height = SkinStrToInt(field(7).trimmed());
  }

  // Absent or non-numeric parameters fall back to these default-constructed values, not to the
  // current skin's values.
  const TSkinParameters d;  // the defaults
// #name makes the field's name the key: VELMORA_INT(DeckForm_DeckFontTopOffset) reads the key
// DeckForm_DeckFontTopOffset.
#define VELMORA_BYTE(name) p.name = ReadParameterByte(ini, #name, d.name)
#define VELMORA_INT(name) p.name = ReadParameterInteger(ini, #name, d.name)
#define VELMORA_STR(name) p.name = ReadParameterString(ini, #name, d.name)
  VELMORA_BYTE(SongCurrectPlayingTimeWindowDrawingMode);
  VELMORA_BYTE(SongTotalTimeWindowDrawingMode);
  VELMORA_BYTE(KbpsTextWindowDrawingMode);
  VELMORA_BYTE(KHzTextWindowDrawingMode);
  VELMORA_BYTE(DeckForm_mp3modCDVideoUrlTextWindowDrawingMode);
  VELMORA_BYTE(SongArtistWindowDrawingMode);
  VELMORA_BYTE(SongTitleWindowDrawingMode);
  VELMORA_BYTE(PlayerStatusWindowDrawingMode);
  VELMORA_BYTE(PLTextWindow1DrawingMode);
  VELMORA_BYTE(PLTextWindow2DrawingMode);
  VELMORA_BYTE(VisExTextWindowDrawingMode);
  VELMORA_BYTE(DBTextWindowDrawingMode);
  VELMORA_INT(DeckForm_SongCurrectPlayingTimeWindowMaxChars);
  VELMORA_INT(DeckForm_SongTotalTimeWindowMaxChars);
  VELMORA_INT(DeckForm_KbpsTextWindowMaxChars);
  VELMORA_INT(DeckForm_KHzTextWindowMaxChars);
  VELMORA_INT(DeckForm_mp3modCDVideoUrlTextWindowMaxChars);
  VELMORA_INT(DeckForm_SongArtistWindowMaxChars);
  VELMORA_INT(DeckForm_SongTitleWindowMaxChars);
  VELMORA_INT(DeckForm_PlayerStatusWindowMaxChars);
  VELMORA_INT(PlayListEditorForm_PLTextWindow1MaxChars);
  VELMORA_INT(PlayListEditorForm_PLTextWindow2MaxChars);
  VELMORA_INT(VisualsScreenForm_VisExTextWindowMaxChars);
  VELMORA_INT(CDDatabaseForm_DBTextWindowMaxChars);
  VELMORA_BYTE(DeckForm_ResizingEnabled);
  VELMORA_INT(DeckForm_DeckFontTopOffset);
  VELMORA_BYTE(EqualizerForm_ResizingEnabled);
  VELMORA_BYTE(PlaylistEditorForm_ResizingEnabled);
  VELMORA_INT(PlaylistEditorForm_PlayListBoxFontTopOffset1);
  VELMORA_INT(PlaylistEditorForm_PlayListBoxTopOffset);
  VELMORA_BYTE(VisualsScreenForm_ResizingEnabled);
  VELMORA_BYTE(CDDatabaseForm_ResizingEnabled);
  VELMORA_BYTE(FullScreenForm_FSResizingEnabled);
  VELMORA_BYTE(VELMAPSKIN_DisableSomeInternalVisualEffects);
  VELMORA_STR(DeckForm_SongArtistWindowFormattingString);
  VELMORA_STR(DeckForm_SongTitleWindowFormattingString);
  VELMORA_STR(DeckForm_CurrectPlayingTimeProsimoPlusString);
  VELMORA_STR(DeckForm_CurrectPlayingTimeProsimoMinusString);
  VELMORA_STR(PlayListEditorForm_PLTextWindowString1);
  VELMORA_STR(PlayListEditorForm_PLTextWindowString2);
  VELMORA_BYTE(VELMAPSkin_UseMaskedSliderControls);
#undef VELMORA_BYTE
#undef VELMORA_INT
#undef VELMORA_STR
  // These three colours have no default fallback: a value that is no number throws through
  // ReadParameterColour.
  p.VELMAPSkin_Sliders_TransparentColor = ReadParameterColour(ini, "VELMAPSkin_Sliders_TransparentColor");
  p.VELMAPSkin_FontSmallTransparentColor = ReadParameterColour(ini, "VELMAPSkin_FontSmallTransparentColor");
  p.VELMAPSkin_NumbersFontTransparentColor = ReadParameterColour(ini, "VELMAPSkin_NumbersFontTransparentColor");
}

void ReadSkinControlPositions(const TIniFile &ini) {
  // Read into copies so a conversion error leaves the loaded skin as it was.
  MultimediaSkinStructure table = SkinControls;
  TSkinParameters parameters;
  // The default rows are registered into the copy first, and the file's rows are then read over
  // them.
  RegisterDefaultSkinControls(table);
  ReadSkinControlPositions(ini, table, parameters);
  // Both globals are replaced only here, after every row and parameter has converted without
  // throwing.
  SkinControls = table;
  SkinParameters = parameters;
}

void ReadSkinPositionFile(const QString &folder, const QString &fileName, bool fromFolder, int sourceKind) {
  (void)sourceKind;  // every source kind registers the defaults first
  const std::unique_ptr<TIniFile> ini = LoadSkinIniFile(folder, fileName, fromFolder);
  ReadSkinControlPositions(*ini);
  // Runs only once the new table is in place; a failed read throws before it is reached.
  BuildSkinFormControlSets();
}

// ---- Text settings ----

void MeasureSkinFontCell(TSkinTextSettingsRecord &record, bool digits) {
  record.CellWidth = 8;
  record.CellHeight = 13;
  const QFontMetrics metrics(SkinFont(record.FontName, record.FontHeight, record.FontStyle));
  // The cell height is the larger of two: the bounding box of "0" for digit windows or "Wq" for
  // the others, and the font's line height.
  record.CellHeight = metrics.boundingRect(digits ? QStringLiteral("0") : QStringLiteral("Wq")).height();
  if (record.CellHeight < metrics.height()) record.CellHeight = metrics.height();
  record.CellWidth = 1;
}

void ReadDeckTextSettings(const QString &folder, const QString &fileName, bool fromFolder,
                          TDeckTextSettings &records, bool &bitmapFontEnabled) {
  const std::unique_ptr<TIniFile> ini = LoadSkinIniFile(folder, fileName, fromFolder);
  const QString text = QLatin1String(TextSection);
  TSkinTextSettingsRecord &defaults = records[DeckText_Defaults];
  // The TEXT section forms the defaults record, and the default texts given here apply when the
  // section lacks a key.
  defaults.Color = SkinTextColorToColor(ini->ReadString(text, QStringLiteral("Normal"), QStringLiteral("#0000FF")));
  defaults.FontName = ini->ReadString(text, QStringLiteral("Font"), QStringLiteral("Arial"));
  defaults.FontHeight = SkinFontHeightFromText(ini->ReadString(text, QStringLiteral("FontHeight"), QStringLiteral("12")));
  defaults.FontStyle = StrToFontStyles(ini->ReadString(text, QStringLiteral("FontStyle"), QStringLiteral("None")));
  MeasureSkinFontCell(defaults, false);
  // An absent key means the bitmap font is on ("1"). The words true and false and integers are all
  // accepted.
  bitmapFontEnabled =
      SkinStrToBool(ini->ReadString(text, QStringLiteral("BitmapFontEnabled"), QStringLiteral("1")).trimmed());

  struct WindowSection {
    TDeckTextIndex index;
    const char *section;
    bool digits;
  };
  static const WindowSection sections[] = {
      {DeckText_Artist, "ArtistText", false},          {DeckText_Title, "TitleText", false},
      {DeckText_CurrentTime, "CurrentTimeText", true}, {DeckText_TotalTime, "TotalTimeText", true},
      {DeckText_Kbps, "KbpsText", true},               {DeckText_KHz, "KHzText", true},
      {DeckText_MediaType, "DeckForm_mp3modCDVideoUrlText", true},
      {DeckText_PlayerStatus, "PlayerStatusText", false}};
  // Every record from index 1 starts as a copy of the defaults, so a window section that sets only
  // a colour keeps the default font.
  for (int i = 1; i < DeckTextRecordCount; ++i) records[i] = defaults;
  for (const WindowSection &window : sections) {
    TSkinTextSettingsRecord &record = records[window.index];
    const QString section = QLatin1String(window.section);
    // An empty or absent key leaves the copied value. Only non-empty values are converted, and a
    // bad one throws.
    const QString colour = ini->ReadString(section, QStringLiteral("Normal"), QString());
    const QString font = ini->ReadString(section, QStringLiteral("Font"), QString());
    const QString height = ini->ReadString(section, QStringLiteral("FontHeight"), QString());
    const QString style = ini->ReadString(section, QStringLiteral("FontStyle"), QString());
    if (!colour.isEmpty()) record.Color = SkinTextColorToColor(colour);
    if (!font.isEmpty()) record.FontName = font;
    if (!height.isEmpty()) record.FontHeight = SkinFontHeightFromText(height);
    if (!style.isEmpty()) record.FontStyle = StrToFontStyles(style);
    // Each record is measured after its own values are applied, so its cell follows its own font.
    MeasureSkinFontCell(record, window.digits);
  }
}

// Parses into locals, so a throw keeps both the current deck text settings and BitmapFontEnabled.
void ReadDeckTextSettings(const QString &folder, const QString &fileName, bool fromFolder) {
  TDeckTextSettings records;
  bool bitmapFont = true;
  ReadDeckTextSettings(folder, fileName, fromFolder, records, bitmapFont);
  SkinTextSettings = records;
  BitmapFontEnabled = bitmapFont;
}

void ReadPlaylistTextSettings(const QString &folder, const QString &fileName, bool fromFolder,
                              TPlaylistTextSettings &s) {
  const std::unique_ptr<TIniFile> ini = LoadSkinIniFile(folder, fileName, fromFolder);
  // Every key is read from the file's TEXT section, each with its own default.
  auto read = [&ini](const char *key, const char *defaultValue) { return ReadTextKey(*ini, key, defaultValue); };
  s.Normal = SkinTextColorToColor(read("Normal", "#0000FF"));
  s.Current = SkinTextColorToColor(read("Current", "#CDECFE"));
  s.NormalBG = SkinTextColorToColor(read("NormalBG", "#4AA5FF"));
  s.SelectedBG = SkinTextColorToColor(read("SelectedBG", "#2992E7"));
  s.FontName = read("Font", "Arial");
  s.FontHeight = SkinFontHeightFromText(read("FontHeight", "12"));
  s.FontStyle = StrToFontStyles(read("FontStyle", "None"));
  s.ItemHeight = SkinItemHeightFromText(read("ItemHeight", "16"));
  // Trimmed, unlike the position file's booleans; an absent key means off.
  s.BitmapEnabled = SkinStrToBool(read("BitmapEnabled", "0").trimmed());
}

void ReadPlaylistTextSettings(const QString &folder, const QString &fileName, bool fromFolder) {
  TPlaylistTextSettings settings;
  ReadPlaylistTextSettings(folder, fileName, fromFolder, settings);
  PlaylistTextSettings = settings;
}

void ReadDatabaseTextSettings(const QString &folder, const QString &fileName, bool fromFolder,
                              TDatabaseTextSettings &s) {
  const std::unique_ptr<TIniFile> ini = LoadSkinIniFile(folder, fileName, fromFolder);
  auto read = [&ini](const char *key, const char *defaultValue) { return ReadTextKey(*ini, key, defaultValue); };
  const QString selected = read("SelectedBG", "#2992E7");
  // After each '#' is turned into '$', both "#000000" and "$000000" count as black. The replace
  // works on a copy, so headers keeps its text when it is not black.
  QString headers = read("Headers", "#000000");
  // Black headers stand for the selection colour.
  if (QString(headers).replace(QLatin1Char('#'), QLatin1Char('$')) == QLatin1String("$000000")) headers = selected;
  s.Normal = SkinTextColorToColor(read("Normal", "#0000FF"));
  s.Current = SkinTextColorToColor(read("Current", "#CDECFE"));
  s.NormalBG = SkinTextColorToColor(read("NormalBG", "#4AA5FF"));
  s.SelectedBG = SkinTextColorToColor(selected);
  s.Headers = SkinTextColorToColor(headers);
  s.FontName = read("Font", "Arial");
  s.FontHeight = SkinFontHeightFromText(read("FontHeight", "12"));
  // No FontStyle key is read here, and ApplyDatabaseTextSettings passes style 0.
  s.RowHeight = SkinItemHeightFromText(read("ItemHeight", "16"));
}

void ReadDatabaseTextSettings(const QString &folder, const QString &fileName, bool fromFolder) {
  TDatabaseTextSettings settings;
  ReadDatabaseTextSettings(folder, fileName, fromFolder, settings);
  DatabaseTextSettings = settings;
}

namespace {
// A null widget is skipped. The list gets the text colour for Text and WindowText, the background
// for Base and Window, and the whole font with its style.
void ApplyTextLook(QWidget *list, QWidget *window, const QFont &font, TSkinColor text, TSkinColor background) {
  if (list) {
    QPalette palette = list->palette();
    palette.setColor(QPalette::Text, SkinColorToQColor(text));
    palette.setColor(QPalette::WindowText, SkinColorToQColor(text));
    palette.setColor(QPalette::Base, SkinColorToQColor(background));
    palette.setColor(QPalette::Window, SkinColorToQColor(background));
    list->setPalette(palette);
    list->setFont(font);
  }
  // The window takes only the font's family and pixel size and keeps its own style.
  if (window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::WindowText, SkinColorToQColor(text));
    palette.setColor(QPalette::Window, SkinColorToQColor(background));
    window->setPalette(palette);
    QFont windowFont = window->font();
    windowFont.setFamily(font.family());
    // pixelSize() is -1 when SkinFont set no pixel size (a height of 0), so 12 pixels are used
    // then.
    windowFont.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() : 12);
    window->setFont(windowFont);
  }
}
}  // namespace

// The item and row heights stay in PlaylistTextSettings / DatabaseTextSettings,
// from where the list controls read them when they lay out their rows.
void ApplyPlaylistTextSettings(QWidget *listBox, QWidget *playlistWindow) {
  const TPlaylistTextSettings &s = PlaylistTextSettings;
  // Only Normal on NormalBG is applied here; Current and SelectedBG are left to the code that
  // reads PlaylistTextSettings.
  ApplyTextLook(listBox, playlistWindow, SkinFont(s.FontName, s.FontHeight, s.FontStyle), s.Normal, s.NormalBG);
}

void ApplyDatabaseTextSettings(QWidget *grid, QWidget *libraryWindow) {
  const TDatabaseTextSettings &s = DatabaseTextSettings;
  // Style 0 makes the database font always plain.
  ApplyTextLook(grid, libraryWindow, SkinFont(s.FontName, s.FontHeight, 0), s.Normal, s.NormalBG);
}

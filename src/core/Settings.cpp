/*
 * Holds every setting of the program as a global record, and binds each one to its INI key and
 * default through a constexpr table. InitSettingsTable fills the records from that table.
 * LoadSettingsFromIniFile then reads them in table order, repairing some values as it goes, and
 * SaveSettingsToIniFile writes them back into the loaded file so that other sections survive. Both
 * first inspect the file's bytes: a damaged file is moved or copied to a backup, and a save is
 * refused when the bytes could not be kept. SettingsFingerprint packs the current values so that a
 * change can be noticed cheaply.
 */
#include "core/Settings.h"

#include "core/CommonRoutines.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"

#include <QFile>
#include <QHash>

// Until InitSettingsTable runs, these records hold no section, key or default, so reads and writes
// through them find nothing useful.
SettingsVariableStringRecord Options_SkinToBeLoaded;
SettingsVariableStringRecord Options_SongsDir;
SettingsVariableBooleanRecord Options_MinimizeToTrayState;
SettingsVariableBooleanRecord Options_StayOnTopState;
SettingsVariableBooleanRecord Options_PlaylistAddSubDirectories;
SettingsVariableBooleanRecord Options_ApplicationTitleScrolling;
SettingsVariableBooleanRecord Options_PlaylistHaltOnDefectiveFile;
SettingsVariableBooleanRecord Options_PlaylistAdvancedMode;
SettingsVariableBooleanRecord Options_ShowSplashScreen;
SettingsVariableBooleanRecord Options_EnableWideHotkeysSupport;
SettingsVariableBooleanRecord Options_ScreenSaverState;
SettingsVariableBooleanRecord Options_UsefreedbSupportState;
SettingsVariableStringRecord Options_freedbUserEmail;
SettingsVariableIntegerRecord Options_freedbLastUsedServer;
SettingsVariableIntegerRecord Options_LastUsedEncoder;
SettingsVariableStringRecord Options_EncoderOutputFile;
SettingsVariableStringRecord Options_RecordingOutputDir;
SettingsVariableStringRecord Options_CDTracksFormatting;
SettingsVariableBooleanRecord Options_EncoderConvertUseOutputDir;
SettingsVariableIntegerRecord Options_RecordingSourceInput;
SettingsVariableIntegerRecord Options_RecordingSamplingRate;
SettingsVariableIntegerRecord Options_RecordingChannels;
SettingsVariableIntegerRecord Options_DeckLeft;
SettingsVariableIntegerRecord Options_DeckTop;
SettingsVariableIntegerRecord Options_BalanceButtonCurrValue;
SettingsVariableIntegerRecord Options_PitchButtonCurrValue;
SettingsVariableIntegerRecord Options_VolumeButtonCurrValue;
SettingsVariableBooleanRecord Options_NonInterpolatedMixingState;
SettingsVariableIntegerRecord Options_DSPSamplingRate;
SettingsVariableIntegerRecord Options_CDPlaybackMethod;
SettingsVariableIntegerRecord Options_BufferLength;
SettingsVariableIntegerRecord Options_FadeIn_Out_Msecs;
SettingsVariableIntegerRecord Options_RampingMode;
SettingsVariableIntegerRecord Options_SurroundMode;
SettingsVariableIntegerRecord Options_MODPlaybackMode;
SettingsVariableIntegerRecord Options_MODPanSeperationLevel;
SettingsVariableBooleanRecord Options_RepeatButtonState;
SettingsVariableBooleanRecord Options_ShuffleButtonState;
SettingsVariableIntegerRecord Options_ShowTimeMode;
SettingsVariableIntegerRecord Options_SongArtistWindowTextEffect;
SettingsVariableIntegerRecord Options_SongTitleWindowTextEffect;
SettingsVariableIntegerRecord Options_DeckCurrentVisualEffect;
SettingsVariableBooleanRecord Options_EQVisibleState;
SettingsVariableIntegerRecord Options_EQLeft;
SettingsVariableIntegerRecord Options_EQTop;
SettingsVariableIntegerRecord Options_EQTempoButton;
SettingsVariableIntegerRecord Options_EQSampleRateButton;
SettingsVariableIntegerRecord Options_EQPreAmpButtonCurrValue;
SettingsVariableIntegerRecord Options_EQBandButton1CurrValue;
SettingsVariableIntegerRecord Options_EQBandButton2CurrValue;
SettingsVariableIntegerRecord Options_EQBandButton3CurrValue;
SettingsVariableIntegerRecord Options_EQBandButton4CurrValue;
SettingsVariableIntegerRecord Options_EQBandButton5CurrValue;
SettingsVariableIntegerRecord Options_EQBandButton6CurrValue;
SettingsVariableIntegerRecord Options_EQBandButton7CurrValue;
SettingsVariableIntegerRecord Options_EQBandButton8CurrValue;
SettingsVariableIntegerRecord Options_EQBandButton9CurrValue;
SettingsVariableIntegerRecord Options_EQBandButton10CurrValue;
SettingsVariableIntegerRecord Options_EQCurrentVisualEffect;
SettingsVariableBooleanRecord Options_EQVisualEffectsVolLevelState;
SettingsVariableBooleanRecord Options_EQOnButtonState;
SettingsVariableBooleanRecord Options_EQAutoButtonState;
SettingsVariableBooleanRecord Options_PLVisibleState;
SettingsVariableIntegerRecord Options_PLLeft;
SettingsVariableIntegerRecord Options_PLTop;
SettingsVariableIntegerRecord Options_PLWidth;
SettingsVariableIntegerRecord Options_PLHeight;
SettingsVariableIntegerRecord Options_PlayListBoxDrawMethod;
SettingsVariableBooleanRecord Options_PlayListBoxShowCounter;
SettingsVariableIntegerRecord Options_PlayListBoxCurrentSongIndex;
SettingsVariableBooleanRecord Options_VisExVisibleState;
SettingsVariableIntegerRecord Options_VisExLeft;
SettingsVariableIntegerRecord Options_VisExTop;
SettingsVariableIntegerRecord Options_VisExWidth;
SettingsVariableIntegerRecord Options_VisExHeight;
SettingsVariableBooleanRecord Options_DBVisibleState;
SettingsVariableIntegerRecord Options_DBLeft;
SettingsVariableIntegerRecord Options_DBTop;
SettingsVariableIntegerRecord Options_DBWidth;
SettingsVariableIntegerRecord Options_DBHeight;
SettingsVariableStringRecord Options_VisExCurrentPluginName;
SettingsVariableStringRecord Options_VPDSPCurrentPluginName;
SettingsVariableBooleanRecord Options_LastVPDSPState;
SettingsVariableStringRecord Options_Lib_ColumnsOrderString;
SettingsVariableIntegerRecord Options_Lib_IndexColRecWidth;
SettingsVariableIntegerRecord Options_Lib_ArtistNameColRecWidth;
SettingsVariableIntegerRecord Options_Lib_AlbumNameColRecWidth;
SettingsVariableIntegerRecord Options_Lib_TitleNameColRecWidth;
SettingsVariableIntegerRecord Options_Lib_TitleAlbumGenreColRecWidth;
SettingsVariableIntegerRecord Options_Lib_TitleAlbumYearColRecWidth;
SettingsVariableIntegerRecord Options_Lib_TitleCDIndexColRecWidth;
SettingsVariableIntegerRecord Options_Lib_FilenameColRecWidth;
SettingsVariableIntegerRecord Options_Lib_FileExtensionColRecWidth;
SettingsVariableIntegerRecord Options_Lib_FilePlaybackLengthColRecWidth;
SettingsVariableIntegerRecord Options_Lib_FileSizeColRecWidth;
SettingsVariableIntegerRecord Options_Lib_FileDateColRecWidth;
SettingsVariableIntegerRecord Options_Lib_TitleRatingColRecWidth;
SettingsVariableIntegerRecord Options_Lib_CDDB_IDColRecWidth;
SettingsVariableIntegerRecord Options_Lib_DisplayArtWorkColRecWidth;
SettingsVariableIntegerRecord Options_Lib_FullPathAndFilenameColRecWidth;

namespace {

// Sent to freedb when the user has not entered an address of their own.
constexpr const char *DefaultFreedbUserEmail = "velmap5user@example.org";

// One row of the settings table: exactly one of the three records is set.
struct SettingsTableRow {
  // Only the one pointer that is set is acted on: ReadRow, WriteRow, InitSettingsTable and
  // SettingsFingerprint each test all three in turn.
  SettingsVariableStringRecord *String;
  SettingsVariableIntegerRecord *Integer;
  SettingsVariableBooleanRecord *Boolean;
  const char *Key;
  // Used only by string rows; InitSettingsTable converts it with fromUtf8.
  const char *StringDefault;
  int32_t NumberDefault;  // integers, and booleans as 0 or 1
};

// Taking the address of a global is a constant expression, so these builders let SettingsTable be
// constexpr.
constexpr SettingsTableRow StringRow(SettingsVariableStringRecord &record, const char *key, const char *def) {
  return {&record, nullptr, nullptr, key, def, 0};
}
constexpr SettingsTableRow IntegerRow(SettingsVariableIntegerRecord &record, const char *key, int32_t def) {
  return {nullptr, &record, nullptr, key, nullptr, def};
}
constexpr SettingsTableRow BooleanRow(SettingsVariableBooleanRecord &record, const char *key, bool def) {
  return {nullptr, nullptr, &record, key, nullptr, def ? 1 : 0};
}

// The key of every setting is the name of its global.
#define STRING_SETTING(name, def) StringRow(name, #name, def)
// Stringising makes the key: INTEGER_SETTING(Options_DeckLeft, 100) gives key "Options_DeckLeft"
// with default 100, so renaming a global also renames its key in the file, and a value stored
// under the old name is no longer found.
#define INTEGER_SETTING(name, def) IntegerRow(name, #name, def)
#define BOOLEAN_SETTING(name, def) BooleanRow(name, #name, def)

// The settings in table order: the order of building, reading and writing.
constexpr SettingsTableRow SettingsTable[SettingsCount] = {
    STRING_SETTING(Options_SkinToBeLoaded, "Default"),
    STRING_SETTING(Options_SongsDir, ""),
    BOOLEAN_SETTING(Options_MinimizeToTrayState, false),
    BOOLEAN_SETTING(Options_StayOnTopState, false),
    BOOLEAN_SETTING(Options_PlaylistAddSubDirectories, true),
    BOOLEAN_SETTING(Options_ApplicationTitleScrolling, false),
    BOOLEAN_SETTING(Options_PlaylistHaltOnDefectiveFile, true),
    BOOLEAN_SETTING(Options_PlaylistAdvancedMode, false),
    BOOLEAN_SETTING(Options_ShowSplashScreen, true),
    BOOLEAN_SETTING(Options_EnableWideHotkeysSupport, false),
    BOOLEAN_SETTING(Options_ScreenSaverState, true),
    BOOLEAN_SETTING(Options_UsefreedbSupportState, true),
    STRING_SETTING(Options_freedbUserEmail, DefaultFreedbUserEmail),
    INTEGER_SETTING(Options_freedbLastUsedServer, 0),
    INTEGER_SETTING(Options_LastUsedEncoder, 0),
    STRING_SETTING(Options_EncoderOutputFile, "recordedfile"),
    STRING_SETTING(Options_RecordingOutputDir, ""),
    STRING_SETTING(Options_CDTracksFormatting, "%02 - %03\\%09 - %02 - %01"),
    BOOLEAN_SETTING(Options_EncoderConvertUseOutputDir, true),
    INTEGER_SETTING(Options_RecordingSourceInput, 0),
    INTEGER_SETTING(Options_RecordingSamplingRate, 44100),
    INTEGER_SETTING(Options_RecordingChannels, 2),
    INTEGER_SETTING(Options_DeckLeft, 100),
    INTEGER_SETTING(Options_DeckTop, 170),
    INTEGER_SETTING(Options_BalanceButtonCurrValue, 50),
    INTEGER_SETTING(Options_PitchButtonCurrValue, 50),
    INTEGER_SETTING(Options_VolumeButtonCurrValue, 78),
    BOOLEAN_SETTING(Options_NonInterpolatedMixingState, false),
    INTEGER_SETTING(Options_DSPSamplingRate, 48000),
    INTEGER_SETTING(Options_CDPlaybackMethod, 0),
    INTEGER_SETTING(Options_BufferLength, 500),
    INTEGER_SETTING(Options_FadeIn_Out_Msecs, 0),
    INTEGER_SETTING(Options_RampingMode, 1),
    INTEGER_SETTING(Options_SurroundMode, 0),
    INTEGER_SETTING(Options_MODPlaybackMode, 0),
    INTEGER_SETTING(Options_MODPanSeperationLevel, 50),
    BOOLEAN_SETTING(Options_RepeatButtonState, false),
    BOOLEAN_SETTING(Options_ShuffleButtonState, false),
    INTEGER_SETTING(Options_ShowTimeMode, 0),
    INTEGER_SETTING(Options_SongArtistWindowTextEffect, 1),
    INTEGER_SETTING(Options_SongTitleWindowTextEffect, 1),
    INTEGER_SETTING(Options_DeckCurrentVisualEffect, 7),
    BOOLEAN_SETTING(Options_EQVisibleState, true),
    INTEGER_SETTING(Options_EQLeft, 400),
    INTEGER_SETTING(Options_EQTop, 170),
    INTEGER_SETTING(Options_EQTempoButton, 50),
    INTEGER_SETTING(Options_EQSampleRateButton, 50),
    INTEGER_SETTING(Options_EQPreAmpButtonCurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton1CurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton2CurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton3CurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton4CurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton5CurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton6CurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton7CurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton8CurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton9CurrValue, 50),
    INTEGER_SETTING(Options_EQBandButton10CurrValue, 50),
    INTEGER_SETTING(Options_EQCurrentVisualEffect, 7),
    BOOLEAN_SETTING(Options_EQVisualEffectsVolLevelState, true),
    BOOLEAN_SETTING(Options_EQOnButtonState, false),
    BOOLEAN_SETTING(Options_EQAutoButtonState, false),
    BOOLEAN_SETTING(Options_PLVisibleState, true),
    INTEGER_SETTING(Options_PLLeft, 100),
    INTEGER_SETTING(Options_PLTop, 300),
    INTEGER_SETTING(Options_PLWidth, 300),
    INTEGER_SETTING(Options_PLHeight, 130),
    INTEGER_SETTING(Options_PlayListBoxDrawMethod, 2),
    BOOLEAN_SETTING(Options_PlayListBoxShowCounter, true),
    INTEGER_SETTING(Options_PlayListBoxCurrentSongIndex, 0),
    BOOLEAN_SETTING(Options_VisExVisibleState, true),
    INTEGER_SETTING(Options_VisExLeft, 400),
    INTEGER_SETTING(Options_VisExTop, 300),
    INTEGER_SETTING(Options_VisExWidth, 300),
    INTEGER_SETTING(Options_VisExHeight, 130),
    BOOLEAN_SETTING(Options_DBVisibleState, true),
    INTEGER_SETTING(Options_DBLeft, 100),
    INTEGER_SETTING(Options_DBTop, 430),
    INTEGER_SETTING(Options_DBWidth, 600),
    INTEGER_SETTING(Options_DBHeight, 260),
    STRING_SETTING(Options_VisExCurrentPluginName, "default\\SoniqueVisTemplates.svp"),
    STRING_SETTING(Options_VPDSPCurrentPluginName, "None"),
    BOOLEAN_SETTING(Options_LastVPDSPState, false),
    STRING_SETTING(Options_Lib_ColumnsOrderString, "14,1,2,3,9,4,5,6,7,8,10,11,12,13,15,"),
    INTEGER_SETTING(Options_Lib_IndexColRecWidth, 48),
    INTEGER_SETTING(Options_Lib_ArtistNameColRecWidth, 98),
    INTEGER_SETTING(Options_Lib_AlbumNameColRecWidth, 95),
    INTEGER_SETTING(Options_Lib_TitleNameColRecWidth, 140),
    INTEGER_SETTING(Options_Lib_TitleAlbumGenreColRecWidth, 0),
    INTEGER_SETTING(Options_Lib_TitleAlbumYearColRecWidth, 0),
    INTEGER_SETTING(Options_Lib_TitleCDIndexColRecWidth, 0),
    INTEGER_SETTING(Options_Lib_FilenameColRecWidth, 0),
    INTEGER_SETTING(Options_Lib_FileExtensionColRecWidth, 0),
    INTEGER_SETTING(Options_Lib_FilePlaybackLengthColRecWidth, 43),
    INTEGER_SETTING(Options_Lib_FileSizeColRecWidth, 0),
    INTEGER_SETTING(Options_Lib_FileDateColRecWidth, 0),
    INTEGER_SETTING(Options_Lib_TitleRatingColRecWidth, 0),
    INTEGER_SETTING(Options_Lib_CDDB_IDColRecWidth, 0),
    INTEGER_SETTING(Options_Lib_DisplayArtWorkColRecWidth, 119),
    INTEGER_SETTING(Options_Lib_FullPathAndFilenameColRecWidth, 0)};

#undef STRING_SETTING
#undef INTEGER_SETTING
#undef BOOLEAN_SETTING

// The visuals window is shown by default when a canvas hands its visual to it.
bool VisualsWindowWanted(const SettingsVariableIntegerRecord &canvasEffect) {
  // Only effect number 7 counts. The deck and EQ effects both default to 7, so with default
  // settings the window is wanted.
  return canvasEffect.Value == 7;
}

// Reads through the record's own Section, Key and Default, so InitSettingsTable must have run
// first.
void ReadRow(TIniFile *Ini, const SettingsTableRow &row) {
  if (row.String) ReadSettingsString(Ini, *row.String);
  if (row.Integer) ReadSettingsInteger(Ini, *row.Integer);
  if (row.Boolean) ReadSettingsBoolean(Ini, *row.Boolean);
}

void WriteRow(TIniFile *Ini, const SettingsTableRow &row) {
  if (row.String) WriteSettingsString(Ini, *row.String);
  if (row.Integer) WriteSettingsInteger(Ini, *row.Integer);
  if (row.Boolean) WriteSettingsBoolean(Ini, *row.Boolean);
}

// Reads the visuals window's visibility: a missing key means visible when
// either canvas shows its visual in that window; a stored "0" stays false.
void ReadVisualsWindowVisibility(TIniFile *Ini) {
  // Both effects come earlier in the table, so their stored values are already read here. Deck 3,
  // EQ 7, key missing: the first read gives false and the second gives true. Key stored as 1: the
  // first read gives true. Key stored as 0: both reads give false.
  Options_VisExVisibleState.Default = VisualsWindowWanted(Options_DeckCurrentVisualEffect);
  ReadSettingsBoolean(Ini, Options_VisExVisibleState);
  if (!Options_VisExVisibleState.Value) {
    Options_VisExVisibleState.Default = VisualsWindowWanted(Options_EQCurrentVisualEffect);
    ReadSettingsBoolean(Ini, Options_VisExVisibleState);
  }
}

// Repairs of values the engine and recorder cannot work with, applied right
// after the setting has been read (later reads may depend on them).
void RepairAfterRead(const SettingsTableRow &row) {
  // Rows are matched by the address of their record. An empty folder becomes the program folder
  // plus "/recordedfiles".
  if (row.String == &Options_RecordingOutputDir && Options_RecordingOutputDir.Value.isEmpty())
    Options_RecordingOutputDir.Value = ProgramFolderPath() + QStringLiteral("/recordedfiles");
  // Zero or negative rates and channel counts go back to their table defaults of 44100 and 2.
  if (row.Integer == &Options_RecordingSamplingRate && Options_RecordingSamplingRate.Value <= 0)
    Options_RecordingSamplingRate.Value = 44100;
  if (row.Integer == &Options_RecordingChannels && Options_RecordingChannels.Value <= 0)
    Options_RecordingChannels.Value = 2;
  if (row.Integer == &Options_DSPSamplingRate && Options_DSPSamplingRate.Value <= 0)
    Options_DSPSamplingRate.Value = 48000;
  // A stored 200 becomes 500; 500 is both the floor and the default.
  if (row.Integer == &Options_BufferLength && Options_BufferLength.Value < 500)
    Options_BufferLength.Value = 500;
}

}  // namespace

// Must run before any load, save or fingerprint. Every setting shares the one section named by
// SettingsSectionName.
void InitSettingsTable() {
  const QString section = QString::fromLatin1(SettingsSectionName);
  for (const SettingsTableRow &row : SettingsTable) {
    const QString key = QString::fromLatin1(row.Key);
    if (row.String) {
      *row.String = {section, key, QString::fromUtf8(row.StringDefault), QString()};
      row.String->Value = row.String->Default;
    }
    // Value starts equal to Default; a boolean default stored as 0 or 1 becomes false or true.
    if (row.Integer) *row.Integer = {section, key, row.NumberDefault, row.NumberDefault};
    if (row.Boolean) *row.Boolean = {section, key, row.NumberDefault != 0, row.NumberDefault != 0};
  }
  // Computed from the deck's visual, which comes earlier in the table.
  Options_VisExVisibleState.Default = VisualsWindowWanted(Options_DeckCurrentVisualEffect);
  // The deck's effect defaults to 7, so the visuals window starts out visible.
  Options_VisExVisibleState.Value = Options_VisExVisibleState.Default;
}

QString SettingsFileName() { return ProgramFileWithExtension(QStringLiteral(".ini")); }

void LoadSettings() { LoadSettingsFromIniFile(SettingsFileName()); }

void SaveSettings() { SaveSettingsToIniFile(SettingsFileName()); }

// Two fingerprints are equal only if every value is equal. The bytes include raw integers and
// string lengths, so they depend on the platform's integer size and byte order and are meant only
// for comparison within one run.
QByteArray SettingsFingerprint() {
  // The deck's tick builds it every 400 ms: the values' own bytes, each
  // string after its length, in one buffer, with no conversion or number
  // text per row.
  static qsizetype lastSize = 0;
  QByteArray text;
  // Reserving the previous size means the buffer usually grows only once per call.
  text.reserve(lastSize);
  auto append = [&text](const auto &value) { text.append(reinterpret_cast<const char *>(&value), sizeof value); };
  for (const SettingsTableRow &row : SettingsTable) {
    if (row.String) {
      const QString &value = row.String->Value;
      // The length goes before the characters, so "ab" followed by "c" and "a" followed by "bc"
      // give different bytes.
      append(value.size());
      text.append(reinterpret_cast<const char *>(value.constData()), value.size() * qsizetype(sizeof(QChar)));
    }
    if (row.Integer) append(row.Integer->Value);
    // One character per boolean, not its in-memory bytes.
    if (row.Boolean) text.append(row.Boolean->Value ? '1' : '0');
  }
  lastSize = text.size();
  return text;
}

namespace {

// Bytes no settings file holds: the program writes text without control
// characters (a value that has them is written escaped), so a NUL or another
// control character means the file was damaged, and the INI reader would
// quietly take what it could and drop the rest at the next save.
bool IsUnreadableSettingsText(const QByteArray &bytes) {
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // Tab, CR and LF pass; a NUL or 0x1B is taken as damage. Bytes at 0x80 and above pass, so
    // UTF-8 text is not rejected.
    if (u < 0x20 && c != '\t' && c != '\r' && c != '\n') return true;
  }
  return false;
}

// Lines the INI reader passes over (neither blank, a comment, a section nor
// a key with "="), which the next save would drop; Readable tells whether
// any line is a section or a key.
bool HasLinesTheReaderDrops(const QByteArray &bytes, bool &Readable) {
  bool drops = false;
  Readable = false;
  QByteArray text = bytes;
  // A UTF-8 byte order mark is removed first, so it does not make the first line look like
  // garbage.
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  for (const QByteArray &raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    // "[Sec]" is a section, "a=1" is a key, while "foo", "[Sec" and "=x" are dropped: a key needs
    // "=" after at least one character.
    const bool section = line.startsWith('[') && line.contains(']');
    const bool key = !line.startsWith('[') && line.indexOf('=') > 0;
    if (section || key) Readable = true;
    else drops = true;
  }
  return drops;
}

// A settings file that cannot be read goes to its backup name before anything
// writes a new one in its place; the settings are then the defaults. One
// with lines the reader passes over (printable garbage) is copied to its
// backup, once, before a save drops them. False when the bytes could not be
// kept: then nothing may write over the file.
bool SetAsideUnreadableSettingsFile(const QString &fileName) {
  // A file that could not be kept is told of once, not at every save.
  static QHash<QString, QByteArray> toldNotKept;
  // One far too large is moved aside unread (its reading would hold the start).
  QString oversized, movedTo;
  if (SetAsideOversizedOwnFile(fileName, MaxOwnTextFileBytes, QStringLiteral("settings"), oversized, &movedTo)) {
    ShowStartUpMessage(oversized + (movedTo.isEmpty() ? QStringLiteral(" The settings are not saved to it.")
                                                      : QStringLiteral("\nThe default settings are used.")));
    // True only when the file really was moved aside; otherwise saving must not write over it.
    return !movedTo.isEmpty();
  }
  QFile file(fileName);
  // A file that cannot be opened for reading holds nothing here to protect.
  if (!file.open(QIODevice::ReadOnly)) return true;  // missing, or told by the open below
  const QByteArray bytes = file.readAll();
  file.close();
  const auto tellOnce = [&](const QString &text) {
    const auto told = toldNotKept.constFind(fileName);
    // Same file and same bytes as last reported: nothing is shown again.
    if (told != toldNotKept.constEnd() && *told == bytes) return;
    toldNotKept.insert(fileName, bytes);
    ShowStartUpMessage(text);
  };
  QString backup;
  if (IsUnreadableSettingsText(bytes)) {
    // The same bytes set aside before are not kept twice.
    backup = BackupHoldingSameBytes(fileName);
    // When a backup already holds these bytes, the damaged file is just removed; otherwise it is
    // renamed to an unused backup name, and the assignment inside the ternary records that name
    // for the message.
    const bool moved = backup.isEmpty() ? QFile::rename(fileName, backup = UnusedBackupFileName(fileName))
                                        : QFile::remove(fileName);
    const QString text =
        QStringLiteral("The settings file %1 cannot be read; the default settings are used.\n").arg(fileName);
    if (moved) {
      // Clearing the entry means a later failure with the same bytes is reported again.
      toldNotKept.remove(fileName);
      ShowStartUpMessage(text + QStringLiteral("The file as it was is saved as %1.").arg(backup));
    } else {
      tellOnce(text + QStringLiteral("It could not be moved to %1, so it is left as it is and the settings are "
                                     "not saved to it.")
                          .arg(backup));
    }
    return moved;
  }
  bool readable = false;
  // Every line is blank, a comment, a section or a key: nothing would be lost.
  if (!HasLinesTheReaderDrops(bytes, readable)) return true;
  bool alreadyKept = false;
  // The original is copied, not moved, so the reader still takes its good lines; a copy that
  // already exists has been reported before.
  const bool kept = KeepDamagedFileCopy(fileName, backup, &alreadyKept);
  if (alreadyKept) return true;  // told when it was copied
  // With no section or key line at all, nothing can be read, so the message says the defaults are
  // used.
  const QString text =
      (readable ? QStringLiteral("Some lines of the settings file %1 cannot be read; they are left out when it is "
                                 "saved.\n")
                : QStringLiteral("The settings file %1 cannot be read; the default settings are used.\n"))
          .arg(fileName);
  if (kept) {
    toldNotKept.remove(fileName);
    ShowStartUpMessage(text + QStringLiteral("The file as it was is saved as %1.").arg(backup));
  } else {
    tellOnce(text + QStringLiteral("It could not be copied to %1, so it is left as it is and the settings are not "
                                   "saved to it.")
                        .arg(backup));
  }
  return kept;
}

}  // namespace

bool LoadSettingsFromIniFile(const QString &fileName) {
  // The result is ignored here: loading goes on even when the bytes could not be kept. Only saving
  // refuses in that case.
  SetAsideUnreadableSettingsFile(fileName);
  TIniFile *Ini = nullptr;
  // After a failed open every value stays as it was: one report, no reads.
  if (!OpenSettingsIniFile(Ini, fileName)) return false;
  for (const SettingsTableRow &row : SettingsTable) {
    // The visuals window's visibility gets its own read because its default depends on the two
    // effects read earlier.
    if (row.Boolean == &Options_VisExVisibleState)
      ReadVisualsWindowVisibility(Ini);
    else
      ReadRow(Ini, row);
    // A repair runs right after its own read, before any later row that may depend on the value.
    RepairAfterRead(row);
  }
  // Writes the file back only if the reader reports it as modified.
  CloseSettingsIniFile(Ini);
  return true;
}

bool SaveSettingsToIniFile(const QString &fileName) {
  // A damaged file whose bytes could not be moved or copied is never overwritten.
  if (!SetAsideUnreadableSettingsFile(fileName)) return false;
  TIniFile *Ini = nullptr;
  // The file is read first so the sections of other windows survive the save;
  // when it cannot be read it is not overwritten either.
  if (!OpenSettingsIniFile(Ini, fileName)) return false;
  // Writes into the loaded file, so keys and sections outside the table stay as they were.
  for (const SettingsTableRow &row : SettingsTable) WriteRow(Ini, row);
  const bool saved = Ini->Save();
  if (!saved) ShowError(QStringLiteral("Saving ") + fileName + QStringLiteral(" Failed..."));
  // Nothing is left to write: a failed save is reported once, not again on close.
  delete Ini;
  Ini = nullptr;
  return saved;
}

// On true the caller owns Ini and releases it with CloseSettingsIniFile or delete; on false Ini is
// null and the error has already been shown.
bool OpenSettingsIniFile(TIniFile *&Ini, const QString &fileName) {
  Ini = new TIniFile(fileName);
  if (Ini->Load()) return true;
  delete Ini;
  Ini = nullptr;
  ShowError(QStringLiteral("Open_File Error: ") + fileName);
  return false;
}

// A null Ini does nothing. Otherwise Ini is always deleted and set to null, even when the save
// fails.
void CloseSettingsIniFile(TIniFile *&Ini) {
  if (!Ini) return;
  if (Ini->Modified() && !Ini->Save())
    ShowError(QStringLiteral("Close_File Error: ") + Ini->FileName());
  delete Ini;
  Ini = nullptr;
}

void ReadSettingsString(TIniFile *Ini, SettingsVariableStringRecord &Record) {
  // A null Ini leaves Value unchanged; a missing key gives the record's Default.
  if (Ini) Record.Value = Ini->ReadString(Record.Section, Record.Key, Record.Default);
}

void ReadSettingsInteger(TIniFile *Ini, SettingsVariableIntegerRecord &Record) {
  if (Ini) Record.Value = Ini->ReadInteger(Record.Section, Record.Key, Record.Default);
}

void ReadSettingsBoolean(TIniFile *Ini, SettingsVariableBooleanRecord &Record) {
  if (Ini) Record.Value = Ini->ReadBool(Record.Section, Record.Key, Record.Default);
}

void WriteSettingsString(TIniFile *Ini, const SettingsVariableStringRecord &Record) {
  // Writes the current Value; Default is never written.
  if (Ini) Ini->WriteString(Record.Section, Record.Key, Record.Value);
}

void WriteSettingsInteger(TIniFile *Ini, const SettingsVariableIntegerRecord &Record) {
  if (Ini) Ini->WriteInteger(Record.Section, Record.Key, Record.Value);
}

void WriteSettingsBoolean(TIniFile *Ini, const SettingsVariableBooleanRecord &Record) {
  if (Ini) Ini->WriteBool(Record.Section, Record.Key, Record.Value);
}

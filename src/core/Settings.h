#pragma once
// Every user setting of the player: one global record per setting, named
// after its key in the settings file (the program's path with ".ini", section
// "Settings"). Other units read and write the Value fields directly.
#include <QByteArray>
#include <QString>
#include <cstdint>

class TIniFile;

struct SettingsVariableStringRecord {
  QString Section;
  QString Key;
  QString Default;
  QString Value;
};

struct SettingsVariableIntegerRecord {
  QString Section;
  QString Key;
  int32_t Default = 0;
  int32_t Value = 0;
};

struct SettingsVariableBooleanRecord {
  QString Section;
  QString Key;
  bool Default = false;
  bool Value = false;
};

// The 16 media library columns, in the order of the width settings
// Options_Lib_IndexColRecWidth .. Options_Lib_FullPathAndFilenameColRecWidth.
enum ID_Lib_Order_Indexes {
  idLib_Index,
  idLib_ArtistName,
  idLib_AlbumName,
  idLib_TitleName,
  idLib_TitleAlbumGenre,
  idLib_TitleAlbumYear,
  idLib_TitleCDIndex,
  idLib_Filename,
  idLib_FileExtension,
  idLib_FilePlaybackLength,
  idLib_FileSize,
  idLib_FileDate,
  idLib_TitleRating,
  idLib_CDDB_ID,
  idLib_DisplayArtWork,
  idLib_FullPathAndFilename
};

// One media library column: its title and width (0 hides it).
struct Lib_ColumnRecord {
  QString Title;
  int32_t Width = 0;
};

// Number of settings in the table.
constexpr int SettingsCount = 100;

// The section every setting lives in.
inline constexpr const char *SettingsSectionName = "Settings";

// The 100 settings, in table order (the order of reading and writing).
extern SettingsVariableStringRecord Options_SkinToBeLoaded;
extern SettingsVariableStringRecord Options_SongsDir;
extern SettingsVariableBooleanRecord Options_MinimizeToTrayState;
extern SettingsVariableBooleanRecord Options_StayOnTopState;
extern SettingsVariableBooleanRecord Options_PlaylistAddSubDirectories;
extern SettingsVariableBooleanRecord Options_ApplicationTitleScrolling;
extern SettingsVariableBooleanRecord Options_PlaylistHaltOnDefectiveFile;
extern SettingsVariableBooleanRecord Options_PlaylistAdvancedMode;
extern SettingsVariableBooleanRecord Options_ShowSplashScreen;
extern SettingsVariableBooleanRecord Options_EnableWideHotkeysSupport;
extern SettingsVariableBooleanRecord Options_ScreenSaverState;
extern SettingsVariableBooleanRecord Options_UsefreedbSupportState;
extern SettingsVariableStringRecord Options_freedbUserEmail;
extern SettingsVariableIntegerRecord Options_freedbLastUsedServer;
extern SettingsVariableIntegerRecord Options_LastUsedEncoder;
extern SettingsVariableStringRecord Options_EncoderOutputFile;
extern SettingsVariableStringRecord Options_RecordingOutputDir;
extern SettingsVariableStringRecord Options_CDTracksFormatting;
extern SettingsVariableBooleanRecord Options_EncoderConvertUseOutputDir;
extern SettingsVariableIntegerRecord Options_RecordingSourceInput;
extern SettingsVariableIntegerRecord Options_RecordingSamplingRate;
extern SettingsVariableIntegerRecord Options_RecordingChannels;
extern SettingsVariableIntegerRecord Options_DeckLeft;
extern SettingsVariableIntegerRecord Options_DeckTop;
extern SettingsVariableIntegerRecord Options_BalanceButtonCurrValue;
extern SettingsVariableIntegerRecord Options_PitchButtonCurrValue;
extern SettingsVariableIntegerRecord Options_VolumeButtonCurrValue;
extern SettingsVariableBooleanRecord Options_NonInterpolatedMixingState;
extern SettingsVariableIntegerRecord Options_DSPSamplingRate;
extern SettingsVariableIntegerRecord Options_CDPlaybackMethod;
extern SettingsVariableIntegerRecord Options_BufferLength;
extern SettingsVariableIntegerRecord Options_FadeIn_Out_Msecs;
extern SettingsVariableIntegerRecord Options_RampingMode;
extern SettingsVariableIntegerRecord Options_SurroundMode;
extern SettingsVariableIntegerRecord Options_MODPlaybackMode;
extern SettingsVariableIntegerRecord Options_MODPanSeperationLevel;
extern SettingsVariableBooleanRecord Options_RepeatButtonState;
extern SettingsVariableBooleanRecord Options_ShuffleButtonState;
extern SettingsVariableIntegerRecord Options_ShowTimeMode;
extern SettingsVariableIntegerRecord Options_SongArtistWindowTextEffect;
extern SettingsVariableIntegerRecord Options_SongTitleWindowTextEffect;
extern SettingsVariableIntegerRecord Options_DeckCurrentVisualEffect;
extern SettingsVariableBooleanRecord Options_EQVisibleState;
extern SettingsVariableIntegerRecord Options_EQLeft;
extern SettingsVariableIntegerRecord Options_EQTop;
extern SettingsVariableIntegerRecord Options_EQTempoButton;
extern SettingsVariableIntegerRecord Options_EQSampleRateButton;
extern SettingsVariableIntegerRecord Options_EQPreAmpButtonCurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton1CurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton2CurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton3CurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton4CurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton5CurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton6CurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton7CurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton8CurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton9CurrValue;
extern SettingsVariableIntegerRecord Options_EQBandButton10CurrValue;
extern SettingsVariableIntegerRecord Options_EQCurrentVisualEffect;
extern SettingsVariableBooleanRecord Options_EQVisualEffectsVolLevelState;
extern SettingsVariableBooleanRecord Options_EQOnButtonState;
extern SettingsVariableBooleanRecord Options_EQAutoButtonState;
extern SettingsVariableBooleanRecord Options_PLVisibleState;
extern SettingsVariableIntegerRecord Options_PLLeft;
extern SettingsVariableIntegerRecord Options_PLTop;
extern SettingsVariableIntegerRecord Options_PLWidth;
extern SettingsVariableIntegerRecord Options_PLHeight;
extern SettingsVariableIntegerRecord Options_PlayListBoxDrawMethod;
extern SettingsVariableBooleanRecord Options_PlayListBoxShowCounter;
extern SettingsVariableIntegerRecord Options_PlayListBoxCurrentSongIndex;
extern SettingsVariableBooleanRecord Options_VisExVisibleState;
extern SettingsVariableIntegerRecord Options_VisExLeft;
extern SettingsVariableIntegerRecord Options_VisExTop;
extern SettingsVariableIntegerRecord Options_VisExWidth;
extern SettingsVariableIntegerRecord Options_VisExHeight;
extern SettingsVariableBooleanRecord Options_DBVisibleState;
extern SettingsVariableIntegerRecord Options_DBLeft;
extern SettingsVariableIntegerRecord Options_DBTop;
extern SettingsVariableIntegerRecord Options_DBWidth;
extern SettingsVariableIntegerRecord Options_DBHeight;
extern SettingsVariableStringRecord Options_VisExCurrentPluginName;
extern SettingsVariableStringRecord Options_VPDSPCurrentPluginName;
extern SettingsVariableBooleanRecord Options_LastVPDSPState;
extern SettingsVariableStringRecord Options_Lib_ColumnsOrderString;
extern SettingsVariableIntegerRecord Options_Lib_IndexColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_ArtistNameColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_AlbumNameColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_TitleNameColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_TitleAlbumGenreColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_TitleAlbumYearColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_TitleCDIndexColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_FilenameColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_FileExtensionColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_FilePlaybackLengthColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_FileSizeColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_FileDateColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_TitleRatingColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_CDDB_IDColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_DisplayArtWorkColRecWidth;
extern SettingsVariableIntegerRecord Options_Lib_FullPathAndFilenameColRecWidth;

// Sets Section, Key and Default of every record and Value := Default. Reads no file.
void InitSettingsTable();
// The settings file: the program's path with its extension changed to ".ini".
QString SettingsFileName();
// LoadSettingsFromIniFile / SaveSettingsToIniFile on SettingsFileName().
void LoadSettings();
void SaveSettings();
// The values of all 100 settings in one block of bytes: equal blocks, equal
// settings.
// The settings file is written again when it changes (no setter tells).
QByteArray SettingsFingerprint();
// Reads all 100 records in table order, with the load repairs. A missing file
// gives every default; a file that cannot be opened is reported once and
// every value stays as it was (result false). A file of bytes no settings
// file holds (control characters) is moved to its backup name (".bak",
// ".bak2"...) and told, and read as a missing one; the save does the same
// before it writes.
bool LoadSettingsFromIniFile(const QString &fileName);
// Writes all 100 records in table order; other sections of the file are kept.
// A failure is reported once and the old file stays as it was (result false).
bool SaveSettingsToIniFile(const QString &fileName);

// The INI object of the settings file. Open reads the file (Ini is null and
// the failure reported when it cannot be read); Close writes what was changed
// and frees the object.
bool OpenSettingsIniFile(TIniFile *&Ini, const QString &fileName);
void CloseSettingsIniFile(TIniFile *&Ini);

// Value := the stored value, or Default when the key is missing (integers: or
// not a number; booleans: or empty; true only for a leading "1").
// With no INI object (a failed open) the record is left untouched.
void ReadSettingsString(TIniFile *Ini, SettingsVariableStringRecord &Record);
void ReadSettingsInteger(TIniFile *Ini, SettingsVariableIntegerRecord &Record);
void ReadSettingsBoolean(TIniFile *Ini, SettingsVariableBooleanRecord &Record);
// Writes Value under Section/Key (booleans as "1" or "0").
void WriteSettingsString(TIniFile *Ini, const SettingsVariableStringRecord &Record);
void WriteSettingsInteger(TIniFile *Ini, const SettingsVariableIntegerRecord &Record);
void WriteSettingsBoolean(TIniFile *Ini, const SettingsVariableBooleanRecord &Record);

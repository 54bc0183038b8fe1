/*
 * Exercises the settings table and its ini file in the folder of the fixture inherited from
 * ProgramFolderTest. The table is reset with InitSettingsTable before each case, and the file is
 * written by hand or by SaveSettings. LoadSettings then reads it back. The tests check the record
 * values, the exact bytes on disk and the messages the prompts recorder took. Together they cover
 * the defaults, the repairs a load makes, the change fingerprint and the round trip that keeps
 * other sections. They also cover the backup made of a file the reader cannot use, and the single
 * report given when the folder or file refuses access.
 */
#include "CoreTestSupport.h"
#include "support/TestUtil.h"

#include "core/IniFile.h"
#include "core/Settings.h"

#include <QDir>
#include <functional>
#include <QFile>

namespace {

// The settings file as the built-in defaults write it, in table order.
const char *const DefaultSettingsText =
    "[Settings]\n"
    "Options_SkinToBeLoaded=Default\n"
    "Options_SongsDir=\n"
    "Options_MinimizeToTrayState=0\n"
    "Options_StayOnTopState=0\n"
    "Options_PlaylistAddSubDirectories=1\n"
    "Options_ApplicationTitleScrolling=0\n"
    "Options_PlaylistHaltOnDefectiveFile=1\n"
    "Options_PlaylistAdvancedMode=0\n"
    "Options_ShowSplashScreen=1\n"
    "Options_EnableWideHotkeysSupport=0\n"
    "Options_ScreenSaverState=1\n"
    "Options_UsefreedbSupportState=1\n"
    "Options_freedbUserEmail=velmap5user@example.org\n"
    "Options_freedbLastUsedServer=0\n"
    "Options_LastUsedEncoder=0\n"
    "Options_EncoderOutputFile=recordedfile\n"
    "Options_RecordingOutputDir=\n"
    "Options_CDTracksFormatting=%02 - %03\\%09 - %02 - %01\n"
    "Options_EncoderConvertUseOutputDir=1\n"
    "Options_RecordingSourceInput=0\n"
    "Options_RecordingSamplingRate=44100\n"
    "Options_RecordingChannels=2\n"
    "Options_DeckLeft=100\n"
    "Options_DeckTop=170\n"
    "Options_BalanceButtonCurrValue=50\n"
    "Options_PitchButtonCurrValue=50\n"
    "Options_VolumeButtonCurrValue=78\n"
    "Options_NonInterpolatedMixingState=0\n"
    "Options_DSPSamplingRate=48000\n"
    "Options_CDPlaybackMethod=0\n"
    "Options_BufferLength=500\n"
    "Options_FadeIn_Out_Msecs=0\n"
    "Options_RampingMode=1\n"
    "Options_SurroundMode=0\n"
    "Options_MODPlaybackMode=0\n"
    "Options_MODPanSeperationLevel=50\n"
    "Options_RepeatButtonState=0\n"
    "Options_ShuffleButtonState=0\n"
    "Options_ShowTimeMode=0\n"
    "Options_SongArtistWindowTextEffect=1\n"
    "Options_SongTitleWindowTextEffect=1\n"
    "Options_DeckCurrentVisualEffect=7\n"
    "Options_EQVisibleState=1\n"
    "Options_EQLeft=400\n"
    "Options_EQTop=170\n"
    "Options_EQTempoButton=50\n"
    "Options_EQSampleRateButton=50\n"
    "Options_EQPreAmpButtonCurrValue=50\n"
    "Options_EQBandButton1CurrValue=50\n"
    "Options_EQBandButton2CurrValue=50\n"
    "Options_EQBandButton3CurrValue=50\n"
    "Options_EQBandButton4CurrValue=50\n"
    "Options_EQBandButton5CurrValue=50\n"
    "Options_EQBandButton6CurrValue=50\n"
    "Options_EQBandButton7CurrValue=50\n"
    "Options_EQBandButton8CurrValue=50\n"
    "Options_EQBandButton9CurrValue=50\n"
    "Options_EQBandButton10CurrValue=50\n"
    "Options_EQCurrentVisualEffect=7\n"
    "Options_EQVisualEffectsVolLevelState=1\n"
    "Options_EQOnButtonState=0\n"
    "Options_EQAutoButtonState=0\n"
    "Options_PLVisibleState=1\n"
    "Options_PLLeft=100\n"
    "Options_PLTop=300\n"
    "Options_PLWidth=300\n"
    "Options_PLHeight=130\n"
    "Options_PlayListBoxDrawMethod=2\n"
    "Options_PlayListBoxShowCounter=1\n"
    "Options_PlayListBoxCurrentSongIndex=0\n"
    "Options_VisExVisibleState=1\n"
    "Options_VisExLeft=400\n"
    "Options_VisExTop=300\n"
    "Options_VisExWidth=300\n"
    "Options_VisExHeight=130\n"
    "Options_DBVisibleState=1\n"
    "Options_DBLeft=100\n"
    "Options_DBTop=430\n"
    "Options_DBWidth=600\n"
    "Options_DBHeight=260\n"
    "Options_VisExCurrentPluginName=default\\SoniqueVisTemplates.svp\n"
    "Options_VPDSPCurrentPluginName=None\n"
    "Options_LastVPDSPState=0\n"
    "Options_Lib_ColumnsOrderString=14,1,2,3,9,4,5,6,7,8,10,11,12,13,15,\n"
    "Options_Lib_IndexColRecWidth=48\n"
    "Options_Lib_ArtistNameColRecWidth=98\n"
    "Options_Lib_AlbumNameColRecWidth=95\n"
    "Options_Lib_TitleNameColRecWidth=140\n"
    "Options_Lib_TitleAlbumGenreColRecWidth=0\n"
    "Options_Lib_TitleAlbumYearColRecWidth=0\n"
    "Options_Lib_TitleCDIndexColRecWidth=0\n"
    "Options_Lib_FilenameColRecWidth=0\n"
    "Options_Lib_FileExtensionColRecWidth=0\n"
    "Options_Lib_FilePlaybackLengthColRecWidth=43\n"
    "Options_Lib_FileSizeColRecWidth=0\n"
    "Options_Lib_FileDateColRecWidth=0\n"
    "Options_Lib_TitleRatingColRecWidth=0\n"
    "Options_Lib_CDDB_IDColRecWidth=0\n"
    "Options_Lib_DisplayArtWorkColRecWidth=119\n"
    "Options_Lib_FullPathAndFilenameColRecWidth=0\n";

// Fixture whose setup runs the base setup first, so the program folder and the prompts recorder
// exist before the table is reset to its built-in defaults.
class SettingsTest : public ProgramFolderTest {
protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    // Resets every record's Value, and computed Defaults such as the visuals window's, so no case
    // inherits state from an earlier test.
    InitSettingsTable();
  }
  // SettingsFileName must equal this path (see the test below), so every load and save here acts
  // on this file.
  QString IniPath() const { return InFolder(QStringLiteral("velmap5.ini")); }
  // Prepends the section header so the given lines land in [Settings]; an empty argument leaves a
  // file holding only the header, which the boolean cases use for a missing key.
  void WriteSettingsLines(const QByteArray &lines) {
    testutil::WriteFile(IniPath(), QByteArray("[Settings]\n") + lines);
  }
  // Saves and returns the raw bytes, so comparisons are exact down to key order and the final
  // newline.
  QByteArray SavedText() {
    SaveSettings();
    return testutil::ReadFile(IniPath());
  }
};

// The autosave's fingerprint stays while nothing changes and tells every
// change of a value, also text moved from one string setting to the next.
TEST_F(SettingsTest, FingerprintTellsEveryChangeOfAValue) {
  // The fingerprint of the freshly reset table is the baseline; taking it twice shows that reading
  // it changes nothing.
  const QByteArray defaults = SettingsFingerprint();
  EXPECT_EQ(SettingsFingerprint(), defaults);
  const struct {
    const char *what;
    std::function<void()> change;
  } cases[] = {
      {"an integer", [] { Options_DeckLeft.Value += 1; }},
      {"a boolean", [] { Options_StayOnTopState.Value = !Options_StayOnTopState.Value; }},
      {"a string", [] { Options_SongsDir.Value = QStringLiteral("/music"); }},
      {"a string's last character moved to the next one", [] {
         // "Defaul" plus "t" concatenates to the same text as "Default" plus an empty SongsDir, so
         // a fingerprint built by joining the strings alone would miss this change; the test
         // requires the border between values to count.
         Options_SkinToBeLoaded.Value = QStringLiteral("Defaul");
         Options_SongsDir.Value = QStringLiteral("t");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Resetting before and after each change shows the fingerprint depends only on current values:
    // one change makes it differ, and restoring the defaults brings back the baseline.
    InitSettingsTable();
    c.change();
    EXPECT_NE(SettingsFingerprint(), defaults);
    InitSettingsTable();
    EXPECT_EQ(SettingsFingerprint(), defaults);
  }
}

TEST_F(SettingsTest, FileNameIsTheProgramPathWithIni) {
  EXPECT_EQ(SettingsFileName(), IniPath());
}

TEST_F(SettingsTest, DefaultsAreWrittenAsAllHundredKeysInTableOrder) {
  // With no file present, a save writes the whole built-in table in order, and no message is
  // shown.
  EXPECT_EQ(QString::fromUtf8(SavedText()), QString::fromUtf8(DefaultSettingsText));
  EXPECT_TRUE(prompts->shown.isEmpty());
}

// A load with no file keeps the defaults but fills the empty recording folder with "recordedfiles"
// under the program folder. Clearing it again makes the saved text equal the defaults, so that
// repair is the only change the load made.
TEST_F(SettingsTest, MissingFileLoadsDefaultsWithRepairedRecordingFolder) {
  LoadSettings();
  EXPECT_EQ(Options_RecordingOutputDir.Value, InFolder(QStringLiteral("recordedfiles")));
  EXPECT_TRUE(Options_VisExVisibleState.Value);
  Options_RecordingOutputDir.Value.clear();
  EXPECT_EQ(QString::fromUtf8(SavedText()), QString::fromUtf8(DefaultSettingsText));
  EXPECT_TRUE(prompts->shown.isEmpty());
}

// One integer case: the stored line, the record it feeds, and the value expected after a load.
struct IntegerCase {
  const char *stored;
  SettingsVariableIntegerRecord *record;
  int32_t expected;
};

// Load keeps BufferLength at 500 or more (499 and -20 become 500, 501 stays). Zero or negative
// sampling rates and channel counts fall back to their defaults. Text, a numeric prefix, an empty
// value and a number beyond 32 bits all give DeckLeft's default of 100, while -40 stays because
// DeckLeft has no repair. A lowercase key still matches.
TEST_F(SettingsTest, IntegerReadsAndLoadRepairs) {
  const IntegerCase cases[] = {
      {"Options_BufferLength=499", &Options_BufferLength, 500},
      {"Options_BufferLength=500", &Options_BufferLength, 500},
      {"Options_BufferLength=501", &Options_BufferLength, 501},
      {"Options_BufferLength=-20", &Options_BufferLength, 500},
      {"Options_DSPSamplingRate=0", &Options_DSPSamplingRate, 48000},
      {"Options_DSPSamplingRate=-1", &Options_DSPSamplingRate, 48000},
      {"Options_DSPSamplingRate=44100", &Options_DSPSamplingRate, 44100},
      {"Options_RecordingChannels=0", &Options_RecordingChannels, 2},
      {"Options_RecordingChannels=1", &Options_RecordingChannels, 1},
      {"Options_RecordingSamplingRate=-5", &Options_RecordingSamplingRate, 44100},
      {"Options_RecordingSamplingRate=0", &Options_RecordingSamplingRate, 44100},
      {"Options_DeckLeft=abc", &Options_DeckLeft, 100},
      {"Options_DeckLeft=12abc", &Options_DeckLeft, 100},
      {"Options_DeckLeft=", &Options_DeckLeft, 100},
      {"Options_DeckLeft=99999999999", &Options_DeckLeft, 100},
      {"Options_DeckLeft=-40", &Options_DeckLeft, -40},
      {"options_deckleft=7", &Options_DeckLeft, 7},  // keys without regard to case
  };
  for (const IntegerCase &c : cases) {
    SCOPED_TRACE(c.stored);
    InitSettingsTable();
    // Only one key is stored, so every other record takes its default during this load.
    WriteSettingsLines(QByteArray(c.stored) + "\n");
    LoadSettings();
    EXPECT_EQ(c.record->Value, c.expected);
  }
}

struct BooleanCase {
  // A null pointer means the key line is left out of the file entirely.
  const char *stored;  // nullptr: key missing
  bool defaultValue;
  bool expected;
};

// A value is true only when its stored text starts with '1', so "10" and "1abc" read true while
// "true", "yes" and "0" read false. An empty value or a missing key keeps the default, which is
// why both defaults are tried.
TEST_F(SettingsTest, BooleansAreTrueOnlyForALeadingOne) {
  const BooleanCase cases[] = {
      {"1", false, true},   {"0", true, false},    {"true", true, false},
      {"10", false, true},  {"1abc", false, true}, {"yes", true, false},
      {"", true, true},     {"", false, false},    {nullptr, true, true},
      {nullptr, false, false},
  };
  for (const BooleanCase &c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    InitSettingsTable();
    // Changing the record's Default sets what an empty or missing value falls back to; the next
    // iteration's reset restores it.
    Options_ShowSplashScreen.Default = c.defaultValue;
    WriteSettingsLines(c.stored ? QByteArray("Options_ShowSplashScreen=") + c.stored + "\n" : "");
    TIniFile *ini = nullptr;
    // The file is opened directly, so ReadSettingsBoolean is tested alone, without the repairs
    // LoadSettings applies afterwards.
    ASSERT_TRUE(OpenSettingsIniFile(ini, IniPath()));
    ReadSettingsBoolean(ini, Options_ShowSplashScreen);
    CloseSettingsIniFile(ini);
    EXPECT_EQ(Options_ShowSplashScreen.Value, c.expected);
    // CloseSettingsIniFile takes the pointer by reference and leaves it null after closing.
    EXPECT_EQ(ini, nullptr);
  }
}

struct VisualsCase {
  const char *lines;
  bool expected;
};

// With no stored VisExVisibleState, the window is visible when the deck or the EQ visual effect is
// 7. Deck 3 with EQ 7 gives true, and deck 3 with EQ 2 gives false. An empty file gives true,
// because both defaults are 7. A stored value overrides this either way: 0 hides the window even
// with both at 7, and 1 shows it with neither.
TEST_F(SettingsTest, VisualsWindowVisibilityFollowsTheCanvasEffects) {
  const VisualsCase cases[] = {
      {"", true},
      {"Options_DeckCurrentVisualEffect=3\nOptions_EQCurrentVisualEffect=7\n", true},
      {"Options_DeckCurrentVisualEffect=7\nOptions_EQCurrentVisualEffect=2\n", true},
      {"Options_DeckCurrentVisualEffect=3\nOptions_EQCurrentVisualEffect=2\n", false},
      {"Options_DeckCurrentVisualEffect=7\nOptions_EQCurrentVisualEffect=7\n"
       "Options_VisExVisibleState=0\n",
       false},
      {"Options_DeckCurrentVisualEffect=3\nOptions_EQCurrentVisualEffect=2\n"
       "Options_VisExVisibleState=1\n",
       true},
  };
  for (const VisualsCase &c : cases) {
    SCOPED_TRACE(c.lines);
    InitSettingsTable();
    WriteSettingsLines(c.lines);
    LoadSettings();
    EXPECT_EQ(Options_VisExVisibleState.Value, c.expected);
  }
  // The built-in default is computed from the deck's visual.
  InitSettingsTable();
  // The deck's default effect is 7, so the computed Default after a reset is true.
  EXPECT_TRUE(Options_VisExVisibleState.Default);
}

// A load assigns every record: keys absent from the file revert to their defaults (volume 12
// becomes 78, the skin "Blue" becomes "Default"), not to whatever memory held, while the one
// stored key is read.
TEST_F(SettingsTest, MissingKeyRevertsAnInMemoryChangeToTheDefault) {
  Options_VolumeButtonCurrValue.Value = 12;
  Options_SkinToBeLoaded.Value = QStringLiteral("Blue");
  WriteSettingsLines("Options_PLWidth=333\n");
  LoadSettings();
  EXPECT_EQ(Options_VolumeButtonCurrValue.Value, 78);
  EXPECT_EQ(Options_SkinToBeLoaded.Value, QStringLiteral("Default"));
  EXPECT_EQ(Options_PLWidth.Value, 333);
}

TEST_F(SettingsTest, RoundTripKeepsValuesAndForeignSectionsByteForByte) {
  // The other sections hold commas, percent signs, equals signs, semicolons, quotes, a comment, a
  // blank line and multibyte UTF-8, all of which a save must leave byte for byte.
  const QByteArray foreign =
      "[PLSearchHistory]\n"
      "H0=abba %01, x=y\n"
      "H1=C:\\music\\b\xc3\xa4nd\n"
      "\n"
      "[CDDBSearchHistory]\n"
      "; newest first\n"
      "H0=one;two\n"
      "H1=\"quoted\"\n";
  testutil::WriteFile(IniPath(), QByteArray("[Settings]\nOptions_DeckLeft=5\n\n") + foreign);
  LoadSettings();

  // Backslashes, a percent sign, a comma, an equals sign and a non-ASCII character are put in the
  // values, since these are the characters an escaping scheme is most likely to alter.
  const QString songsDir = QStringLiteral("C:\\songs\\100% done, a=b");
  const QString skin = QStringLiteral("Sk\u00efn=1,2");
  const QString pattern = QStringLiteral("%01\\%02=%03,");
  Options_SongsDir.Value = songsDir;
  Options_SkinToBeLoaded.Value = skin;
  Options_CDTracksFormatting.Value = pattern;
  // 250 is below the buffer minimum; a save writes it as is, and only the next load raises it.
  Options_BufferLength.Value = 250;  // repaired at the next load, not now
  Options_DeckTop.Value = -12;
  Options_EQOnButtonState.Value = true;
  Options_ShowSplashScreen.Value = false;
  SaveSettings();
  const QByteArray saved = testutil::ReadFile(IniPath());
  EXPECT_TRUE(saved.contains(foreign)) << saved.constData();
  EXPECT_TRUE(saved.contains("Options_BufferLength=250\n"));
  EXPECT_TRUE(prompts->shown.isEmpty());

  // The table is reset before loading, so the compared values can only come from the file.
  InitSettingsTable();
  LoadSettings();
  EXPECT_EQ(Options_SongsDir.Value, songsDir);
  EXPECT_EQ(Options_SkinToBeLoaded.Value, skin);
  EXPECT_EQ(Options_CDTracksFormatting.Value, pattern);
  // The saved 250 is raised to 500 by this load.
  EXPECT_EQ(Options_BufferLength.Value, 500);
  EXPECT_EQ(Options_DeckLeft.Value, 5);
  EXPECT_EQ(Options_DeckTop.Value, -12);
  EXPECT_TRUE(Options_EQOnButtonState.Value);
  EXPECT_FALSE(Options_ShowSplashScreen.Value);

  // Saving the loaded values reproduces the file exactly, except for the
  // repair that now reaches it.
  SaveSettings();
  // The second save may differ from the first only on the buffer line the load repaired.
  QByteArray expected = saved;
  expected.replace("Options_BufferLength=250\n", "Options_BufferLength=500\n");
  EXPECT_EQ(testutil::ReadFile(IniPath()), expected);
}

// Whatever a path holds (a folder may be named with any control character,
// line breaks included, or begin and end with blanks) is read back as it
// was, forges no key and never makes the program judge its own file damaged.
TEST_F(SettingsTest, ControlCharactersInAValueAreReadBackAsTheyWere) {
  // Every control character from 0x01 to 0x1F is placed between ordinary text; NUL is not
  // included.
  QString every = QStringLiteral("/music/0");
  for (char16_t c = 0x01; c < 0x20; ++c) every += QChar(c);
  every += QStringLiteral("odd");
  // The second value holds a line break, a section header and a key line; written raw it would set
  // the skin to "Evil", which the skin check after the load rules out.
  const QString values[] = {
      every,
      QStringLiteral("a\n[Settings]\nOptions_SkinToBeLoaded=Evil"),
      QStringLiteral(" blanks at both ends "),
      QStringLiteral("%%01 looks escaped"),
      QStringLiteral("%%%0A"),
  };
  for (const QString &value : values) {
    SCOPED_TRACE(value.toStdString());
    Options_SongsDir.Value = value;
    SaveSettings();
    // The second save reads the file the first one wrote, so it must neither judge that file
    // damaged nor alter the value.
    SaveSettings();
    InitSettingsTable();
    LoadSettings();
    EXPECT_EQ(Options_SongsDir.Value, value);
    EXPECT_EQ(Options_SkinToBeLoaded.Value, QStringLiteral("Default"));
  }
  EXPECT_TRUE(prompts->shown.isEmpty()) << PromptTexts().join(QLatin1Char('|')).toStdString();
  // The only file in the folder afterwards is the ini: no backup and no temporary file is left.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("velmap5.ini")});

  // Values written as they are by hand or by older versions read as they
  // did, even those that look escaped, and are kept so through a save.
  WriteSettingsLines("Options_SongsDir=%%zz\nOptions_EncoderOutputFile=%%41\n"
                     "Options_CDTracksFormatting=%%%01 - %02\n");
  // The second round loads a file the program itself saved, so hand-written values that look
  // escaped must come back unchanged both from the hand-made file and after a save.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    LoadSettings();
    EXPECT_EQ(Options_SongsDir.Value, QStringLiteral("%%zz"));
    EXPECT_EQ(Options_EncoderOutputFile.Value, QStringLiteral("%%41"));
    EXPECT_EQ(Options_CDTracksFormatting.Value, QStringLiteral("%%%01 - %02"));
    SaveSettings();
  }
}

// A file of printable text the reader cannot use is kept, once, with a
// message, before a save writes over it.
TEST_F(SettingsTest, PrintableGarbageIsKeptInABackupWithAMessage) {
  // Printable lines without any section header or key, so the reader cannot use them.
  const QByteArray garbage = "Lorem ipsum dolor sit amet\nconsectetur adipiscing elit\n";
  testutil::WriteFile(IniPath(), garbage);
  Options_DeckLeft.Value = 77;
  LoadSettings();
  // The load falls back to the default, overwriting the 77 set just before it.
  EXPECT_EQ(Options_DeckLeft.Value, Options_DeckLeft.Default);
  Options_DeckLeft.Value = 77;
  SaveSettings();
  // The second save must not make a second backup or a second message, as the .bak2 and
  // prompt-count checks confirm.
  SaveSettings();
  const QString backup = IniPath() + QStringLiteral(".bak");
  EXPECT_EQ(testutil::ReadFile(backup), garbage);
  ASSERT_EQ(PromptTexts().size(), 1);
  EXPECT_TRUE(PromptTexts()[0].contains(backup)) << PromptTexts()[0].toStdString();
  EXPECT_TRUE(testutil::ReadFile(IniPath()).contains("Options_DeckLeft=77\n"));
  EXPECT_FALSE(QFile::exists(IniPath() + QStringLiteral(".bak2")));
}

TEST_F(SettingsTest, OlderEightBitFileIsReadAsWindows1252) {
  // The bytes 0xFC and 0x80 are not valid UTF-8; the expected string shows the file is read
  // through Windows-1252 instead.
  WriteSettingsLines("Options_SongsDir=C:\\M\xfcsik\x80\n");
  LoadSettings();
  EXPECT_EQ(Options_SongsDir.Value, QStringLiteral("C:\\M\u00fcsik\u20ac"));
}

TEST_F(SettingsTest, ReadOnlyFolderIsReportedOnceAndNothingChanges) {
  FilePermissionsEnforced enforced;
  WriteSettingsLines("Options_DeckLeft=5\n");
  LoadSettings();
  const QByteArray before = testutil::ReadFile(IniPath());
  ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));

  Options_DeckLeft.Value = 77;
  Options_SongsDir.Value = QStringLiteral("/new");
  SaveSettings();
  // A save into a read-only folder reports exactly one message with this text and keeps the
  // in-memory values.
  EXPECT_EQ(PromptTexts(),
            QStringList{QStringLiteral("Saving ") + IniPath() + QStringLiteral(" Failed...")});
  EXPECT_EQ(Options_DeckLeft.Value, 77);
  EXPECT_EQ(Options_SongsDir.Value, QStringLiteral("/new"));
  // The file on disk is unchanged, and the listing below shows no temporary file was left behind.
  EXPECT_EQ(testutil::ReadFile(IniPath()), before);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("velmap5.ini")});

  // Reading still works in a read-only folder.
  LoadSettings();
  // The load restores the file's 5 and adds no further message.
  EXPECT_EQ(Options_DeckLeft.Value, 5);
  EXPECT_EQ(prompts->shown.size(), 1);

  // Write permission is restored so the folder can be written and removed again.
  QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SettingsTest, UnreadableFileIsReportedOnceAndValuesStay) {
  FilePermissionsEnforced enforced;
  WriteSettingsLines("Options_DeckLeft=5\n");
  // Clearing every permission makes the file unopenable for reading.
  ASSERT_TRUE(QFile::setPermissions(IniPath(), QFileDevice::Permissions()));
  Options_DeckLeft.Value = 77;
  // 10 is below the buffer minimum, so a load that read anything would raise it.
  Options_BufferLength.Value = 10;  // no repair either
  Options_RecordingOutputDir.Value.clear();

  LoadSettings();
  // The load reports once and leaves memory untouched: no defaults, no buffer repair, and no
  // recording-folder repair.
  EXPECT_EQ(PromptTexts(), QStringList{QStringLiteral("Open_File Error: ") + IniPath()});
  EXPECT_EQ(Options_DeckLeft.Value, 77);
  EXPECT_EQ(Options_BufferLength.Value, 10);
  EXPECT_TRUE(Options_RecordingOutputDir.Value.isEmpty());

  // Nor is it overwritten, which would lose the sections of other windows.
  SaveSettings();
  // The save also refuses and reports a second time; read permission is then restored so the file
  // can be checked as unchanged.
  EXPECT_EQ(prompts->shown.size(), 2);
  QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(testutil::ReadFile(IniPath()), QByteArray("[Settings]\nOptions_DeckLeft=5\n"));
}

// Bytes no settings file holds (here binary garbage) are kept beside it,
// byte for byte, before a clean file takes its place, whether the start reads
// them or a save finds them; the message names the backup, the settings are
// the defaults, and no later save makes a second backup.
TEST_F(SettingsTest, AnUnreadableFileIsKeptInABackupBeforeACleanOneReplacesIt) {
  QByteArray garbage;
  // 4096 bytes from a fixed formula, so the backup can be compared byte for byte.
  for (int i = 0; i < 4096; ++i) garbage += char((i * 7919 + 13) & 0xff);
  // Two roads to the same result: a load that finds the bytes first and resets to defaults, or a
  // save that finds them with no load before it.
  for (const bool readFirst : {true, false}) {
    SCOPED_TRACE(readFirst ? "read at the start" : "found by a save");
    // Each pass starts without a backup and without recorded messages, so the counts below cover
    // this pass alone.
    QFile::remove(IniPath() + QStringLiteral(".bak"));
    prompts->shown.clear();
    testutil::WriteFile(IniPath(), garbage);
    Options_DeckLeft.Value = 77;
    if (readFirst) {
      LoadSettings();
      EXPECT_EQ(Options_DeckLeft.Value, Options_DeckLeft.Default);
      Options_DeckLeft.Value = 77;
    }
    SaveSettings();
    const QString backup = IniPath() + QStringLiteral(".bak");
    EXPECT_EQ(testutil::ReadFile(backup), garbage);
    ASSERT_EQ(PromptTexts().size(), 1);
    EXPECT_TRUE(PromptTexts()[0].contains(backup)) << PromptTexts()[0].toStdString();
    const QByteArray written = testutil::ReadFile(IniPath());
    EXPECT_TRUE(written.startsWith("[Settings]\n"));
    EXPECT_TRUE(written.contains("Options_DeckLeft=77\n"));
    // A further save and load read back the 77 from the clean file and add no backup and no
    // message.
    SaveSettings();
    LoadSettings();
    EXPECT_EQ(Options_DeckLeft.Value, 77);
    EXPECT_FALSE(QFile::exists(IniPath() + QStringLiteral(".bak2")));
    EXPECT_EQ(PromptTexts().size(), 1);
  }
}

TEST_F(SettingsTest, SettingsPathThatIsAFolderCannotBeOpened) {
  // A folder at the settings path makes both the load and the save report Open_File Error, and the
  // value in memory stays.
  ASSERT_TRUE(QDir().mkpath(IniPath()));
  Options_DeckLeft.Value = 77;
  LoadSettings();
  SaveSettings();
  const QString report = QStringLiteral("Open_File Error: ") + IniPath();
  EXPECT_EQ(PromptTexts(), (QStringList{report, report}));
  EXPECT_EQ(Options_DeckLeft.Value, 77);
}

TEST_F(SettingsTest, CloseWritesWhatTheWritersChanged) {
  // Starts from the fixture's folder with no settings file in it.
  TIniFile *ini = nullptr;
  ASSERT_TRUE(OpenSettingsIniFile(ini, IniPath()));
  Options_PLHeight.Value = 222;
  WriteSettingsInteger(ini, Options_PLHeight);
  CloseSettingsIniFile(ini);
  // The writer sets only the key it was given, and closing the file writes that change out with
  // nothing else.
  EXPECT_EQ(testutil::ReadFile(IniPath()), QByteArray("[Settings]\nOptions_PLHeight=222\n"));
}

}  // namespace

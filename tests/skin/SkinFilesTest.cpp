// Skin files: conversions, the position file, text settings and look-up.
#include "SkinTestSupport.h"
#include "support/TestUtil.h"
#include "core/IniFile.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Leading blanks pass and a trailing blank fails; a $ prefix reads hex as 32 bits, so $FFFFFFFF is
// −1, while a decimal beyond the int32 range, an exponent, a lone $ or empty text throws
// SkinLoadError.
TEST(SkinFiles, IntegerFields) {
  const struct {
    const char *text;
    bool ok;
    int32_t value;
  } cases[] = {{"480", true, 480},   {"  12", true, 12},  {"-120", true, -120}, {"$FF", true, 255},
               {"$FF8000", true, 0xFF8000}, {"$FFFFFFFF", true, -1}, {"12 ", false, 0}, {"", false, 0},
               {"1e3", false, 0},   {"$", false, 0},     {"99999999999", false, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) EXPECT_EQ(SkinStrToInt(QString::fromLatin1(c.text)), c.value);
    else EXPECT_THROW(SkinStrToInt(QString::fromLatin1(c.text)), SkinLoadError);
  }
}

// Words match whatever their case, any number other than 0 is true, and a leading blank, another
// word or empty text throws.
TEST(SkinFiles, BooleanFields) {
  const struct {
    const char *text;
    int result;  // -1: conversion error
  } cases[] = {{"True", 1}, {"false", 0}, {"TRUE", 1}, {"0", 0}, {"7", 1}, {" True", -1}, {"yes", -1}, {"", -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    if (c.result < 0) EXPECT_THROW(SkinStrToBool(QString::fromLatin1(c.text)), SkinLoadError);
    else EXPECT_EQ(SkinStrToBool(QString::fromLatin1(c.text)), c.result == 1);
  }
}

TEST(SkinFiles, ColoursAndStyles) {
  // The six hex digits are stored in reverse byte order, so #FF8000 becomes 0x0080FF; the # is
  // optional, while three digits or a non-hex digit throw.
  EXPECT_EQ(SkinTextColorToColor("#FF8000"), 0x0080FF);
  EXPECT_EQ(SkinTextColorToColor("#924147"), 0x474192);
  EXPECT_EQ(SkinTextColorToColor("0000FF"), 0xFF0000);
  EXPECT_THROW(SkinTextColorToColor("#FFF"), SkinLoadError);
  EXPECT_THROW(SkinTextColorToColor("#GG0000"), SkinLoadError);
  // The reverse order is read back: 0x0080FF gives red 255, green 128, blue 0.
  EXPECT_EQ(SkinColorToQColor(0x0080FF), QColor(255, 128, 0));

  // Style names match whatever their case and may be split by commas with or without blanks and
  // wrapped in brackets; None and an unknown word such as bold both give no style.
  const struct {
    const char *text;
    TFontStyles styles;
  } styles[] = {{"None", 0},
                {"fsBold, fsItalic", fsBold | fsItalic},
                {"FSUNDERLINE", fsUnderline},
                {"[fsStrikeOut,fsBold]", fsStrikeOut | fsBold},
                {"bold", 0}};
  for (const auto &s : styles) EXPECT_EQ(StrToFontStyles(QString::fromLatin1(s.text)), s.styles) << s.text;
}

// Reads a position file text into a fresh table.
void ReadPositions(const QByteArray &text, MultimediaSkinStructure &table, TSkinParameters &parameters) {
  // The ini is loaded from memory; the table gets its default records before the position keys are
  // read.
  TIniFile ini(QStringLiteral("velmapskin.ini"));
  ini.LoadFromText(text);
  RegisterDefaultSkinControls(table);
  ReadSkinControlPositions(ini, table, parameters);
}

TEST(SkinFiles, PositionFields) {
  MultimediaSkinStructure table;
  TSkinParameters parameters;
  // A position value holds parent, visible, vertical and frame count, then four numbers of which
  // the seventh field is the width; keys and section names match whatever their case, and blanks
  // around a number are accepted.
  ReadPositions("[VelmoraAudioPlayerSkin]\n"
                "DeckForm_MainImage=1,True,False,1,0,0,480,200\n"
                "deckform_playbutton=257,false,TRUE, 4 , 206,120,66,66\n"
                "[velmapskinparameters]\n"
                "DeckForm_SongArtistWindowMaxChars=abc\n"
                "VELMAPSkin_FontSmallTransparentColor=$FF00FF\n"
                "PlayListEditorForm_PLTextWindowString2=of\n",
                table, parameters);
  EXPECT_EQ(table[1].Width, 480);
  EXPECT_EQ(table[7].Parent, 1);  // low eight bits of 257
  EXPECT_FALSE(table[7].Visible);
  EXPECT_TRUE(table[7].Vertical);
  EXPECT_EQ(table[7].FrameCount, 4);
  // A control without a key: Parent 0, visible, no size.
  EXPECT_EQ(table[8].Parent, 0);
  EXPECT_TRUE(table[8].Visible);
  EXPECT_EQ(table[8].Width, 0);
  // A skin parameter that is not a number keeps its default where a position field would throw, a
  // $ value reads as hex, and a parameter left out keeps its default 1.
  EXPECT_EQ(parameters.DeckForm_SongArtistWindowMaxChars, 24);  // not a number: the default
  EXPECT_EQ(parameters.VELMAPSkin_FontSmallTransparentColor, 0xFF00FF);
  EXPECT_EQ(parameters.PlayListEditorForm_PLTextWindowString2, "of");
  EXPECT_EQ(parameters.PlaylistEditorForm_ResizingEnabled, 1);

  // A blank before a boolean fails although numbers may carry blanks, as the frame count above
  // does; six fields are too few, and a non-number parent throws.
  const char *bad[] = {"DeckForm_PlayButton=1, True,False,4,206,120,66,66",  // blank before True
                       "DeckForm_PlayButton=1,True,False,4,206,120",         // six fields
                       "DeckForm_PlayButton=x,True,False,4,206,120,66,66"};
  for (const char *line : bad) {
    MultimediaSkinStructure t;
    TSkinParameters p;
    EXPECT_THROW(ReadPositions(QByteArray("[VelmoraAudioPlayerSkin]\n") + line + "\n", t, p), SkinLoadError) << line;
  }
}

TEST(SkinFiles, BuiltInFilesAndMissingNames) {
  // Each of these names has non-empty built-in bytes, and the database and playlist text files are
  // byte for byte the same.
  for (const char *name : {"velmapskin", "readme", "Deck_Text", "Playlist_Text", "DB_Text"}) {
    QByteArray bytes;
    EXPECT_TRUE(ReadBuiltInSkinFile(QString::fromLatin1(name), bytes)) << name;
    EXPECT_FALSE(bytes.isEmpty()) << name;
  }
  QByteArray dbText, playlistText;
  ReadBuiltInSkinFile("DB_Text", dbText);
  ReadBuiltInSkinFile("Playlist_Text", playlistText);
  EXPECT_EQ(dbText, playlistText);
  QImage mask;
  // The volume bar mask has no built-in picture, so loading fails and leaves the image null.
  EXPECT_FALSE(LoadSkinBitmap(mask, "Default", "Deck_VolumeBarMask.bmp", false));
  EXPECT_TRUE(mask.isNull());
  try {
    LoadSkinIniFile("Default", "Nothing.ini", false);
    FAIL() << "no error";
  } catch (const SkinLoadError &error) {
    // The message is matched exactly, spacing included, with the name shown without its extension.
    EXPECT_EQ(error.Message(), "ResourceNothingis missing");
  }
  QByteArray unused;
  // A name that climbs out with ../ is not served.
  EXPECT_FALSE(ReadBuiltInSkinFile("../velmapskin", unused));
}

// The built-in pictures are used where they lie in the program: every one
// the skin names is there in RGB32, and changing a loaded picture changes a
// copy, never what the next load gets.
TEST(SkinFiles, BuiltInPicturesAreWholeAndReadOnly) {
  // Every bitmap id except the slider masks loads; each loaded file name, cut at its first dot,
  // must be a built-in name, and the picture must be RGB32 and not empty.
  const QStringList names = BuiltInSkinFileNames();
  EXPECT_TRUE(names.contains("velmapskin"));
  for (int i = 0; i < SkinBitmapCount; ++i) {
    const TSkinBitmapId id = TSkinBitmapId(i);
    QImage picture;
    const bool loaded = LoadSkinBitmap(picture, "Default", SkinBitmapFileName(id), false);
    EXPECT_EQ(loaded, !IsSkinSliderMask(id)) << qPrintable(SkinBitmapFileName(id));
    if (!loaded) continue;
    EXPECT_TRUE(names.contains(SkinBitmapFileName(id).section('.', 0, 0))) << qPrintable(SkinBitmapFileName(id));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    EXPECT_GT(picture.width() * picture.height(), 0);
  }
  QImage first, second;
  ASSERT_TRUE(LoadBuiltInSkinBitmap("Deck_BackgroundImageActive", first));
  const QRgb before = first.pixel(5, 5);
  // The new value differs from the old one whatever it was, so the inequality below cannot fail by
  // chance.
  first.setPixel(5, 5, qRgb(1, 2, 3) == before ? qRgb(4, 5, 6) : qRgb(1, 2, 3));
  // A second load still shows the old pixel, so the change stayed in the first picture.
  ASSERT_TRUE(LoadBuiltInSkinBitmap("Deck_BackgroundImageActive", second));
  EXPECT_EQ(second.pixel(5, 5), before);
  EXPECT_NE(first.pixel(5, 5), before);
  // Rejected: an empty name, a path, a name with its extension, the built-in velmapskin file that
  // is no picture, and an unknown name.
  for (const char *bad : {"", "../Deck_Numbers", "Deck_Numbers.bmp", "velmapskin", "Nothing"})
    EXPECT_FALSE(LoadBuiltInSkinBitmap(QString::fromLatin1(bad), first)) << bad;
}

TEST(SkinFiles, TextSettingsFromFolderAndDefaults) {
  SkinTestEnvironment environment;
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  // Lower-case file names are found; a file the skin leaves out is the
  // built-in skin's, not a set of bare defaults (bright blue lists).
  testutil::WriteFile(folder + "deck_text.ini",
                      "[TEXT]\nNormal=#FF8000\nFont=Mono\nFontHeight= 11 \nBitmapFontEnabled=0\n"
                      "[TitleText]\nNormal=#00FF00\nFontStyle=fsBold\n[KbpsText]\nFontHeight=\n");
  testutil::WriteFile(folder + "DB_TEXT.INI", "[TEXT]\nHeaders=#000000\nSelectedBG=#102030\nItemHeight=22\n");
  TDeckTextSettings deck;
  bool bitmapFont = true;
  // Asked for Deck_Text.ini, it reads the lower-case deck_text.ini; the padded FontHeight 11 is
  // stored negated as −11, and TitleText keeps TEXT's font name Mono while setting its own colour
  // and style.
  ReadDeckTextSettings(folder, "Deck_Text.ini", true, deck, bitmapFont);
  EXPECT_FALSE(bitmapFont);
  EXPECT_EQ(deck[DeckText_Defaults].Color, 0x0080FF);
  EXPECT_EQ(deck[DeckText_Defaults].FontHeight, -11);
  EXPECT_EQ(deck[DeckText_Title].Color, 0x00FF00);
  EXPECT_EQ(deck[DeckText_Title].FontStyle, fsBold);
  EXPECT_EQ(deck[DeckText_Title].FontName, "Mono");
  EXPECT_EQ(deck[DeckText_Kbps].FontHeight, -11);  // an empty key keeps the TEXT value
  EXPECT_EQ(deck[DeckText_Kbps].CellWidth, 1);
  EXPECT_GT(deck[DeckText_Kbps].CellHeight, 0);

  TPlaylistTextSettings playlist;
  // The folder has no such file, so the built-in skin's file is read, as the comparisons with a
  // direct read of Default show; the bright blue #4AA5FF must not appear as background.
  ReadPlaylistTextSettings(folder, "Playlist_Text.ini", true, playlist);  // left out: built-in
  TPlaylistTextSettings builtInPlaylist;
  ReadPlaylistTextSettings("Default", "Playlist_Text.ini", false, builtInPlaylist);
  EXPECT_EQ(playlist.Normal, builtInPlaylist.Normal);
  EXPECT_EQ(playlist.NormalBG, builtInPlaylist.NormalBG);
  EXPECT_NE(playlist.NormalBG, SkinTextColorToColor("#4AA5FF"));
  EXPECT_EQ(playlist.ItemHeight, builtInPlaylist.ItemHeight);
  EXPECT_EQ(playlist.FontHeight, builtInPlaylist.FontHeight);
  EXPECT_EQ(playlist.FontName, builtInPlaylist.FontName);
  EXPECT_FALSE(playlist.BitmapEnabled);

  TDatabaseTextSettings database;
  ReadDatabaseTextSettings(folder, "DB_Text.ini", true, database);
  // The expected Headers is #102030, the file's SelectedBG value, not its own Headers #000000;
  // ItemHeight becomes RowHeight.
  EXPECT_EQ(database.Headers, SkinTextColorToColor("#102030"));
  EXPECT_EQ(database.RowHeight, 22);

  TDatabaseTextSettings builtInDatabase, leftOut;
  ReadDatabaseTextSettings("Default", "DB_Text.ini", false, builtInDatabase);
  ReadDatabaseTextSettings(folder + "none/", "DB_Text.ini", true, leftOut);
  EXPECT_EQ(leftOut.NormalBG, builtInDatabase.NormalBG);
  EXPECT_EQ(leftOut.Headers, builtInDatabase.Headers);
  EXPECT_EQ(leftOut.RowHeight, builtInDatabase.RowHeight);

  TDeckTextSettings builtInDeck;
  bool builtInBitmapFont = true;
  ReadDeckTextSettings("Default", "Deck_Text.ini", false, builtInDeck, builtInBitmapFont);
  // Read into the deck record already filled from the folder: every record ends equal to the
  // built-in one, so nothing of the earlier read remains.
  ReadDeckTextSettings(folder + "none/", "Deck_Text.ini", true, deck, bitmapFont);
  EXPECT_EQ(bitmapFont, builtInBitmapFont);
  for (int i = 0; i < DeckTextRecordCount; ++i) {
    EXPECT_EQ(deck[i].FontName, builtInDeck[i].FontName) << i;
    EXPECT_EQ(deck[i].FontHeight, builtInDeck[i].FontHeight) << i;
    EXPECT_EQ(deck[i].Color, builtInDeck[i].Color) << i;
  }

  // A non-number row height throws, unlike the skin parameter that fell back to its default.
  testutil::WriteFile(folder + "Playlist_Text.ini", "[TEXT]\nItemHeight=tall\n");
  EXPECT_THROW(ReadPlaylistTextSettings(folder, "Playlist_Text.ini", true, playlist), SkinLoadError);
}

// Font heights from every text file are clamped, so the extremes neither
// overflow on negation nor ask for absurd fonts; row heights of both lists
// stay between one pixel and their limit, so a row is never empty and row
// positions cannot overflow.
TEST(SkinFiles, HeightsAreClamped) {
  SkinTestEnvironment environment;
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  // Font heights are stored negated and kept within ±MaxSkinFontHeight: −2147483648 and $80000000,
  // both INT32_MIN, give +MaxSkinFontHeight instead of overflowing when negated; row heights stay
  // from 1 to MaxSkinItemHeight, so −7 and 0 give 1.
  const struct {
    const char *text;
    int32_t font;  // as stored: negated
    int32_t rows;
  } cases[] = {{"-2147483648", MaxSkinFontHeight, 1},
               {"2147483647", -MaxSkinFontHeight, MaxSkinItemHeight},
               {"$80000000", MaxSkinFontHeight, 1},
               {"12", -12, 12},
               {"-7", 7, 1},
               {"0", 0, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const QByteArray height = QByteArray("FontHeight=") + c.text + "\n";
    const QByteArray rows = QByteArray("ItemHeight=") + c.text + "\n";
    // The same height goes into the TEXT section and the KHzText record, so both the section value
    // and a per-record override are clamped.
    testutil::WriteFile(folder + "Deck_Text.ini", "[TEXT]\n" + height + "[KHzText]\n" + height);
    testutil::WriteFile(folder + "Playlist_Text.ini", "[TEXT]\n" + height + rows);
    testutil::WriteFile(folder + "DB_Text.ini", "[TEXT]\n" + height + rows);
    TDeckTextSettings deck;
    bool bitmapFont = true;
    ReadDeckTextSettings(folder, "Deck_Text.ini", true, deck, bitmapFont);
    EXPECT_EQ(deck[DeckText_Defaults].FontHeight, c.font);
    EXPECT_EQ(deck[DeckText_KHz].FontHeight, c.font);
    TPlaylistTextSettings playlist;
    ReadPlaylistTextSettings(folder, "Playlist_Text.ini", true, playlist);
    EXPECT_EQ(playlist.FontHeight, c.font);
    EXPECT_EQ(playlist.ItemHeight, c.rows);
    TDatabaseTextSettings database;
    ReadDatabaseTextSettings(folder, "DB_Text.ini", true, database);
    EXPECT_EQ(database.FontHeight, c.font);
    EXPECT_EQ(database.RowHeight, c.rows);
  }
  // Records filled elsewhere reach the font through the same limit.
  EXPECT_EQ(SkinFont("Mono", INT32_MIN, 0).pixelSize(), MaxSkinFontHeight);
  EXPECT_EQ(SkinFont("Mono", -9, 0).pixelSize(), 9);
}

TEST(SkinFiles, BuiltInTextSettings) {
  SkinTestEnvironment environment;
  TDeckTextSettings deck;
  bool bitmapFont = true;
  ReadDeckTextSettings("Default", "Deck_Text.ini", false, deck, bitmapFont);
  EXPECT_FALSE(bitmapFont);
  EXPECT_EQ(deck[DeckText_Defaults].Color, SkinTextColorToColor("#9FB642"));
  EXPECT_EQ(deck[DeckText_Artist].Color, SkinTextColorToColor("#924147"));
  EXPECT_EQ(deck[DeckText_Title].FontHeight, -18);
  EXPECT_EQ(deck[DeckText_PlayerStatus].FontHeight, -10);
  TDatabaseTextSettings database;
  ReadDatabaseTextSettings("Default", "DB_Text.ini", false, database);
  // In the built-in skin too, Headers equals SelectedBG.
  EXPECT_EQ(database.Headers, database.SelectedBG);
  EXPECT_EQ(database.RowHeight, 20);
}

}  // namespace

// The playlist search and its history; the URL favourites file and grid.
#include "core/IniFile.h"
#include "core/Settings.h"
#include "playlist/OpenURLDialog.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistFindDialog.h"
#include "support/TestUtil.h"
#include "tests/playlist/PleditTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Four lines, in order: ABBA/Waterloo/Gold, Queen/Bohemian Rhapsody/Opera,
// Queen/Innuendo/Innuendo, Blur/Song 2/Blur, each with the file name /music/<title>.mp3.
class PlaylistSearch : public PleditTest {
protected:
  void SetUp() override {
    PleditTest::SetUp();
    const char *const entries[][3] = {{"ABBA", "Waterloo", "Gold"},
                                      {"Queen", "Bohemian Rhapsody", "Opera"},
                                      {"Queen", "Innuendo", "Innuendo"},
                                      {"Blur", "Song 2", "Blur"}};
    for (const auto &e : entries) {
      TPlayListBoxItem item = NewPlayListBoxItem(QStringLiteral("/music/") + QLatin1String(e[1]) + ".mp3");
      item.PlaylistItemArtist = QLatin1String(e[0]);
      item.PlaylistItemTitle = QLatin1String(e[1]);
      item.PlaylistItemAlbum = QLatin1String(e[2]);
      AddPlaylistEntry(PlayListBox, item);
    }
  }
};

TEST_F(PlaylistSearch, FindsByFieldFromStartOrAfterTheFocusedLine) {
  const struct {
    const char *name;
    int focused;
    int field;
    const char *text;
    int mode;
    int found;
  } cases[] = {
      {"artist, case-insensitive", -1, 0, "abba", 0, 0},
      {"title", -1, 1, "rhaps", 0, 1},
      {"album", -1, 2, "INNU", 0, 2},
      {"file name", -1, 3, "song 2.MP3", 0, 3},
      {"after the focused line", 1, 0, "queen", 1, 2},
      {"from current on the last line starts at 0", 3, 0, "abba", 1, 0},
      {"no focused line counts as the last", -1, 0, "abba", 1, 0},
      {"only above the current line: not found", 2, 0, "abba", 1, -1},
      {"never wraps", 2, 1, "Bohemian", 1, -1},
      {"empty text never matches", -1, 0, "", 0, -1},
      {"nowhere", -1, 0, "Kraftwerk", 0, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a clean selection so the check below sees only what the search
    // selected.
    SelectNoPlaylistEntries(PlayListBox);
    PlayListBox.ItemIndex = c.focused;
    if (c.focused >= 0) PlayListBox.SetSelected(c.focused, true);
    // Cleared per case so a miss counts exactly its own message.
    prompts->shown.clear();
    EXPECT_EQ(SearchPlaylist(PlayListBox, c.field, QLatin1String(c.text), c.mode), c.found);
    if (c.found >= 0) {
      EXPECT_EQ(PlayListBox.ItemIndex, c.found);
      // Only the match is selected: line 0 is not selected behind the user's back.
      for (int i = 0; i < PlayListBox.Count(); ++i) EXPECT_EQ(PlayListBox.Selected(i), i == c.found) << i;
      EXPECT_TRUE(prompts->shown.isEmpty());
    } else {
      // A miss is reported with one Information prompt quoting the searched text.
      ASSERT_EQ(prompts->shown.size(), 1);
      EXPECT_EQ(prompts->shown[0].caption, QStringLiteral("Information"));
      EXPECT_EQ(prompts->shown[0].text, QStringLiteral("Search String '%1' NOT Found").arg(QLatin1String(c.text)));
    }
  }
}

TEST_F(PlaylistSearch, DialogSearchesAndKeepsItsHistoryInTheSettingsFile) {
  CreatePlaylistFindDialogForm();
  TPlaylistFindDialogForm &dialog = *PlaylistFindDialogForm;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Search Playlist"));
  dialog.show();
  dialog.FieldButtons[1]->setChecked(true);
  dialog.ComboBoxWithMemory->setCurrentText(QStringLiteral("innuendo"));
  dialog.ExecuteButtonClick();
  EXPECT_EQ(PlayListBox.ItemIndex, 2);
  dialog.hide();
  // The search text reaches the settings file as the only history entry.
  EXPECT_EQ(LoadComboBoxRecent(SettingsFileName()), QStringList{QStringLiteral("innuendo")});
  // Freed and the global reset so a later test creates the dialog afresh.
  delete PlaylistFindDialogForm;
  PlaylistFindDialogForm = nullptr;
}

TEST(PlaylistSearchHistory, KeepsTenNewestOnceEachAndLeavesOtherSections) {
  QStringList history;
  // Eleven texts, "text 0" to "text 10", then "text 10" again: the list stays at ten, the repeat
  // is not added twice, and "text 0" is the one dropped.
  for (int i = 0; i < 11; ++i) AddToSearchHistory(history, QStringLiteral("text %1").arg(i));
  AddToSearchHistory(history, QStringLiteral("text 10"));
  ASSERT_EQ(history.size(), 10);
  EXPECT_EQ(history.first(), QStringLiteral("text 10"));
  EXPECT_EQ(history.last(), QStringLiteral("text 1"));

  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("velmap5.ini"));
  // An unrelated section sits beside the history so the save can be seen to leave it alone.
  testutil::WriteFile(ini, "[Options]\nVolume=77\n[PLSearchHistory]\nH0=old\n");
  EXPECT_EQ(LoadComboBoxRecent(ini), QStringList{QStringLiteral("old")});
  SaveComboBoxRecent(ini, history);
  EXPECT_EQ(LoadComboBoxRecent(ini), history);
  TIniFile file(ini);
  ASSERT_TRUE(file.Load());
  EXPECT_EQ(file.ReadString(QStringLiteral("Options"), QStringLiteral("Volume"), QString()), QStringLiteral("77"));
  EXPECT_TRUE(LoadComboBoxRecent(dir.filePath(QStringLiteral("missing.ini"))).isEmpty());
}

TEST(URLFavourites, FileRoundTripKeepsSemicolonsAndReadsCRLF) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("velmap5urlfavourites.ini"));
  URLFavouritesStructure table;
  // Arguments are column then 1-based row: column 1 holds the URL, column 2 the description, and
  // Entries is indexed from 1.
  SetURLFavouriteCell(table, 1, 1, QStringLiteral("http://host:8000/;"));
  SetURLFavouriteCell(table, 2, 1, QStringLiteral("Radio; the best"));
  SetURLFavouriteCell(table, 1, 2, QStringLiteral("HTTP://other/listen.pls"));
  ASSERT_EQ(table.Count, 2);
  ASSERT_TRUE(WriteURLFavouritesFile(file, table));
  // Each line is URLLink=value;URLDescription=value; and the semicolons inside values stay as they
  // are.
  EXPECT_EQ(testutil::ReadFile(file),
            QByteArray("URLLink=http://host:8000/;;URLDescription=Radio; the best;\n"
                       "URLLink=HTTP://other/listen.pls;URLDescription=;\n"));
  URLFavouritesStructure read;
  ASSERT_TRUE(ReadURLFavouritesFile(file, read));
  ASSERT_EQ(read.Count, 2);
  EXPECT_EQ(read.Entries[1].URL, QStringLiteral("http://host:8000/;"));
  EXPECT_EQ(read.Entries[1].Description, QStringLiteral("Radio; the best"));
  EXPECT_EQ(read.Entries[2].URL, QStringLiteral("HTTP://other/listen.pls"));

  // Lines of an older file: CRLF, keys in any case, a line without a link.
  testutil::WriteFile(file, "urllink=http://a/;URLDescription=A;\r\nURLDescription=only text;\r\nURLLink=http://c/\r\n");
  ASSERT_TRUE(ReadURLFavouritesFile(file, read));
  ASSERT_EQ(read.Count, 3);
  EXPECT_EQ(read.Entries[1].URL, QStringLiteral("http://a/"));
  EXPECT_EQ(read.Entries[1].Description, QStringLiteral("A"));
  EXPECT_EQ(read.Entries[2].URL, QString());
  EXPECT_EQ(read.Entries[2].Description, QStringLiteral("only text"));
  EXPECT_EQ(read.Entries[3].URL, QString());  // no terminator: no value

  // A missing file is an empty list; one that is there but cannot be read is not.
  EXPECT_TRUE(ReadURLFavouritesFile(dir.filePath(QStringLiteral("missing.ini")), read));
  EXPECT_EQ(read.Count, 0);
  // Reading a good file first makes Count non-zero, so the failed read below shows that it empties
  // the list.
  ASSERT_TRUE(ReadURLFavouritesFile(file, read));
  // A folder under the file's name exists but cannot be read as a file.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("unreadable.ini")));
  EXPECT_FALSE(ReadURLFavouritesFile(dir.filePath(QStringLiteral("unreadable.ini")), read));
  EXPECT_EQ(read.Count, 0);
}

// A file that holds no favourite (binary or other text) is damaged: its bytes
// are kept once, however often the dialog reads it, before a hide writes
// the empty list over it.
TEST(URLFavourites, AFileWithoutFavouritesIsKeptOnceBeforeItIsWrittenOver) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("velmap5urlfavourites.ini"));
  // The second case gives its length because it holds a zero byte that would otherwise end the
  // literal.
  const QByteArray cases[] = {"Lorem ipsum dolor\nsit amet\n", QByteArray("URLLink=x;\0\x01", 12)};
  for (const QByteArray &bytes : cases) {
    SCOPED_TRACE(bytes.toStdString());
    // Every file, the .bak included, is removed so each case starts with no backup.
    for (const QString &old : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(dir.filePath(old));
    testutil::WriteFile(file, bytes);
    URLFavouritesStructure read;
    EXPECT_FALSE(ReadURLFavouritesFile(file, read));
    EXPECT_FALSE(ReadURLFavouritesFile(file, read));
    EXPECT_EQ(read.Count, 0);
    // The backup sits beside the file under the same name plus .bak.
    EXPECT_EQ(testutil::ReadFile(file + QStringLiteral(".bak")), bytes);
    ASSERT_TRUE(WriteURLFavouritesFile(file, read));
    // After the write only the file and its one backup are left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("velmap5urlfavourites.ini"), QStringLiteral("velmap5urlfavourites.ini.bak")}));
  }
}

TEST(URLFavourites, TableHoldsNinetyNineAndEditsRowsSafely) {
  QStringList lines;
  // 150 valid lines; the table keeps only the first 99.
  for (int i = 1; i <= 150; ++i) lines.append(QStringLiteral("URLLink=http://s%1/;URLDescription=d%1;").arg(i));
  URLFavouritesStructure table;
  FillURLFavouritesTable(lines, table);
  EXPECT_EQ(table.Count, 99);
  EXPECT_EQ(table.Entries[99].URL, QStringLiteral("http://s99/"));
  // Row 100 is past the 99-entry limit, so the edit is dropped.
  SetURLFavouriteCell(table, 1, 100, QStringLiteral("http://ignored/"));
  EXPECT_EQ(table.Count, 99);

  // Refilled with three entries, so row 4 is the empty editing row (Count + 1).
  FillURLFavouritesTable(lines.mid(0, 3), table);
  RemoveURLFavourite(table, 4);  // the empty editing row: nothing goes
  EXPECT_EQ(table.Count, 3);
  EXPECT_EQ(table.Entries[3].URL, QStringLiteral("http://s3/"));
  RemoveURLFavourite(table, 1);
  EXPECT_EQ(table.Count, 2);
  EXPECT_EQ(table.Entries[1].URL, QStringLiteral("http://s2/"));
  // With Count 2, row 3 is now the editing row, so writing into it adds an entry.
  SetURLFavouriteCell(table, 1, 3, QStringLiteral("http://new/"));
  EXPECT_EQ(table.Count, 3);
  SetURLFavouriteCell(table, 1, 5, QStringLiteral("http://gap/"));  // beyond the editing row
  EXPECT_EQ(table.Count, 3);
}

TEST_F(PlaylistSearch, OpenURLDialogSavesFavouritesAndAddsAddresses) {
  CreateOpenURLDialogForm();
  TOpenURLDialogForm &dialog = *OpenURLDialogForm;
  // The first opening: no file yet, an empty list and no message.
  ASSERT_FALSE(QFileInfo::exists(URLFavouritesFileName()));
  dialog.LoadURLFavourites();
  EXPECT_TRUE(prompts->shown.isEmpty());
  EXPECT_EQ(URLFavourites.Count, 0);
  // With no favourites the grid holds only the empty editing row.
  EXPECT_EQ(dialog.FavouriteURLsStringGrid->rowCount(), 1);
  dialog.AddFavourite(QStringLiteral("http://127.0.0.1:9/;"), QStringLiteral("Local"));
  // Typing into the empty last row of the grid makes a new favourite and a new empty row.
  dialog.FavouriteURLsStringGrid->item(1, 1)->setText(QStringLiteral("http://typed/"));
  // Lets any queued handling of the cell edit run before the counts are checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(URLFavourites.Count, 2);
  EXPECT_EQ(dialog.FavouriteURLsStringGrid->rowCount(), 3);
  // Grid row 1 (0-based) shows the 1-based entry number 2 in column 0.
  EXPECT_EQ(dialog.FavouriteURLsStringGrid->item(1, 0)->text(), QStringLiteral("2"));
  dialog.SaveURLFavourites();
  EXPECT_TRUE(testutil::ReadFile(URLFavouritesFileName()).startsWith("URLLink=http://127.0.0.1:9/;;"));

  // Emptied so the name list below holds only the address added through the dialog.
  RemoveAllPlaylistEntries(PlayListBox);
  dialog.ADDNewURLtoPLLabeledEdit->setText(QStringLiteral("radio station"));
  dialog.ADDNEWURLTOPlaylistButtonClick();
  // Text that is not a URL adds nothing and is answered with a prompt naming it.
  EXPECT_EQ(prompts->shown.last().text, QStringLiteral("radio station is not a valid URL"));
  dialog.ADDNewURLtoPLLabeledEdit->setText(QStringLiteral("http://127.0.0.1:9/stream"));
  dialog.ADDNEWURLTOPlaylistButtonClick();
  EXPECT_EQ(PlaylistNames(), QStringList{QStringLiteral("http://127.0.0.1:9/stream")});
  delete OpenURLDialogForm;
  OpenURLDialogForm = nullptr;
}

TEST_F(PlaylistSearch, OpenURLDialogReportsAnUnreadableFavouritesFile) {
  ASSERT_TRUE(QDir().mkpath(URLFavouritesFileName()));  // a folder where the file should be
  CreateOpenURLDialogForm();
  OpenURLDialogForm->LoadURLFavourites();
  // Exactly one prompt names the file as damaged, and the list is left empty.
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, QStringLiteral("File with URL Favourites (velmap5urlfavourites.ini) is damaged"));
  EXPECT_EQ(URLFavourites.Count, 0);
  delete OpenURLDialogForm;
  OpenURLDialogForm = nullptr;
}

TEST_F(PlaylistSearch, OpenURLDialogShowsWholeColumnHeaders) {
  CreateOpenURLDialogForm();
  TOpenURLDialogForm &dialog = *OpenURLDialogForm;
  dialog.show();  // laid out at its own size
  QHeaderView *header = dialog.FavouriteURLsStringGrid->horizontalHeader();
  const QFontMetrics metrics(header->font());
  // The header's text margin on both sides of a section, added to the text width for the minimum
  // size.
  const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (int column = 0; column < 3; ++column) {
    const QString text = dialog.FavouriteURLsStringGrid->horizontalHeaderItem(column)->text();
    SCOPED_TRACE(text.toStdString());
    // Each of the three sections is at least as wide as its title plus margins, so no header is
    // cut.
    EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text) + margins);
  }
  // All three columns lie inside the grid's view at the dialog's size.
  EXPECT_LE(header->sectionViewportPosition(2) + header->sectionSize(2),
            dialog.FavouriteURLsStringGrid->viewport()->width());
  // A picture of the dialog to look at.
  const QString folder = QStringLiteral(VELMORA_BINARY_DIR) + "/dialog-previews/";
  // Pictures go to a folder under the build tree, made here if missing; a failed save fails the
  // test.
  QDir().mkpath(folder);
  EXPECT_TRUE(dialog.grab().save(folder + "open-url.png"));
  dialog.hide();
  delete OpenURLDialogForm;
  OpenURLDialogForm = nullptr;
}

}  // namespace

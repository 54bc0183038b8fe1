// The library window offscreen: the file read at show and written back at
// hide, sorting by header clicks and the sort dialog, the status text,
// right-click removal, searching, column visibility and order kept in the
// settings, albums to the playlist, the artwork panel and the tag dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <functional>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <sys/stat.h>

#include "core/ProgramPaths.h"
#include "core/ReaderThread.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "core/CommonRoutines.h"
#include "core/SearchHistory.h"
#include "engine/EngineApi.h"
#include "library/LibraryDialogs.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistEditor.h"
#include "deck/PlayerCommands.h"
#include "library/TagDialog.h"
#include "library/LibraryWindow.h"
#include "deck/DeckWindow.h"
#include "skin/SkinControlValues.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinFiles.h"
#include "skin/SkinLoading.h"
#include "skin/SkinWindow.h"
#include "skin/SkinState.h"
#include "support/TestUtil.h"

namespace {

class LibraryWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    SetProgramExecutablePath(Folder.filePath(QStringLiteral("velmap5")));
    InitSettingsTable();
    Previous = SetPrompts(std::make_unique<RecordingPrompts>());
  }
  void TearDown() override {
    SetPrompts(std::move(Previous));
    SetProgramExecutablePath(QString());
  }
  // The built-in skin on the library window alone.
  static void LoadBuiltInSkinOn(TVELMAP_DatabaseForm &Form) {
    InitialiseSkinEngine();
    FirstSkinUnload = true;
    TSkinForms Forms;
    Forms.Library = &Form;
    Forms.LibraryScrollBox = Form.DBScrollBox;
    Forms.LibraryGrid = Form.CDDatabaseStringGrid;
    Forms.LibraryArtworkPanel = Form.AlbumArtworkPanel;
    LoadSkin(QStringLiteral("Default"), Forms);
  }
  // Entries of artist, album and title, written as the library file.
  struct Song {
    const char *Artist, *Album, *Title;
  };
  static QByteArray FileOfSongs(std::initializer_list<Song> Songs) {
    QByteArray Bytes;
    int n = 0;
    for (const Song &S : Songs) {
      TLibraryForSongsItem Item;
      Item.ArtistName = QString::fromUtf8(S.Artist);
      Item.AlbumName = QString::fromUtf8(S.Album);
      Item.TitleName = QString::fromUtf8(S.Title);
      Item.TitleCDIndex = 10 - n;
      Item.FilePlaybackLength = 30 * (n % 4) + 5;
      Item.FileSize = 1000 * (n * 7 % 5);
      Item.FileDate = n % 2 ? 0 : 0x5a2b1c3d + n;
      Item.TitleRating = uint8_t(n % 3);
      Item.TitleAlbumYear = QString::number(1990 + n * 3 % 7);
      Item.TitleAlbumGenre = n % 2 ? QStringLiteral("Rock") : QStringLiteral("jazz");
      Item.FullPathAndFilename = QStringLiteral("/m/%1/%2.%3").arg(Item.ArtistName, Item.TitleName, n % 2 ? "ogg" : "mp3");
      AppendLibraryForSongsItem(Bytes, Item);
      ++n;
    }
    return Bytes;
  }
  // Shows the window with its grid laid out as a skin load would.
  void ShowForm(TVELMAP_DatabaseForm &Form) {
    Form.resize(620, 300);
    Form.show();
    Form.DBScrollBox->setGeometry(0, 0, 600, 280);
    Form.CDDatabaseStringGrid->setGeometry(0, 0, 620, 280);
  }
  static QStringList ColumnTexts(TVELMAP_DatabaseForm &Form, int Id) {
    TLibraryTableModel *Model = Form.Model();
    QStringList Out;
    for (int r = 0; r < Model->rowCount(); ++r) Out << Model->data(Model->index(r, Model->GridColumnOf(Id))).toString();
    return Out;
  }
  static QAction *Action(QMenu *Menu, const QString &Text) {
    for (QAction *A : Menu->actions())
      if (A->text() == Text) return A;
    return nullptr;
  }
  RecordingPrompts &Shown() { return static_cast<RecordingPrompts &>(Prompts()); }
  static QByteArray FileOf(std::initializer_list<const char *> Artists) {
    QByteArray Bytes;
    for (const char *Artist : Artists) {
      TLibraryForSongsItem Item;
      Item.ArtistName = QString::fromUtf8(Artist);
      Item.FullPathAndFilename = QStringLiteral("/m/%1.mp3").arg(Item.ArtistName);
      AppendLibraryForSongsItem(Bytes, Item);
    }
    return Bytes;
  }
  QTemporaryDir Folder;
  std::unique_ptr<UserPrompts> Previous;
};

TEST_F(LibraryWindowTest, ShowReadsHideWritesAndHeaderClicksSortBothWays) {
  const QByteArray Bytes = FileOf({"b", "c", "a"});
  testutil::WriteFile(LibraryFileName(), Bytes);
  TVELMAP_DatabaseForm Form;
  Form.resize(500, 300);
  Form.show();
  ASSERT_TRUE(Form.LibraryItems);
  ASSERT_EQ(Form.LibraryItems->Count(), 3);
  TLibraryTableModel *Model = Form.Model();
  const int Artist = Model->GridColumnOf(idLib_ArtistName);
  auto Artists = [&] {
    QStringList Out;
    for (int r = 0; r < Model->rowCount(); ++r) Out << Model->data(Model->index(r, Artist)).toString();
    return Out;
  };
  Form.CDDatabaseStringGrid->horizontalHeader()->sectionClicked(Artist);
  EXPECT_EQ(Artists(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(Form.SortColumn, Artist);
  Form.CDDatabaseStringGridHeaderClick(Artist);
  EXPECT_EQ(Artists(), (QStringList{"c", "b", "a"}));

  Form.Timer1Timer();
  EXPECT_EQ(GetControlText(CDDatabaseForm_DBTextWindow), QStringLiteral("Total Songs: 3"));

  ASSERT_TRUE(Model->DeleteRow(0));  // "c"
  Form.hide();
  EXPECT_FALSE(Form.LibraryItems);
  // The hide handed the list to the writer's thread; the end waits for it.
  Form.FinishLibraryFile();
  // Sorting never reorders the file: insertion order stays.
  EXPECT_EQ(testutil::ReadFile(LibraryFileName()), FileOf({"b", "a"}));
  EXPECT_EQ(Form.Model()->rowCount(), 1);  // the blank row of an empty grid
}

// The hide writes the list back only where that changes what the file
// holds: a long library's write would hold the hide (and the close) for
// nothing. A sort never reorders the list; a duplicate the file held and a
// damaged file's entries are written.
TEST_F(LibraryWindowTest, TheHideWritesTheFileOnlyWhereTheListDiffersFromIt) {
  const QByteArray Three = FileOf({"a", "b", "c"});
  const struct {
    const char *Name;
    QByteArray File;
    std::function<void(TVELMAP_DatabaseForm &)> Use;
    QByteArray Written;  // empty: the file is left as it was, never replaced
  } Cases[] = {
      {"shown and sorted only", Three,
       [](TVELMAP_DatabaseForm &F) { F.SortByGridColumn(F.Model()->GridColumnOf(idLib_ArtistName)); }, {}},
      {"a row removed", Three, [](TVELMAP_DatabaseForm &F) { ASSERT_TRUE(F.Model()->DeleteRow(0)); }, FileOf({"b", "c"})},
      {"a duplicate in the file", Three + FileOf({"b"}), [](TVELMAP_DatabaseForm &) {}, Three},
      {"a damaged file", Three + QByteArray::fromHex("ffffffff"), [](TVELMAP_DatabaseForm &) {}, Three},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    testutil::WriteFile(LibraryFileName(), C.File);
    struct stat Before {};
    ASSERT_EQ(::stat(QFile::encodeName(LibraryFileName()).constData(), &Before), 0);
    TVELMAP_DatabaseForm Form;
    ShowForm(Form);
    ASSERT_TRUE(Form.LibraryItems);
    C.Use(Form);
    Form.hide();
    Form.FinishLibraryFile();
    struct stat After {};
    ASSERT_EQ(::stat(QFile::encodeName(LibraryFileName()).constData(), &After), 0);
    if (C.Written.isEmpty()) {
      EXPECT_EQ(After.st_ino, Before.st_ino);
      EXPECT_EQ(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
      EXPECT_EQ(testutil::ReadFile(LibraryFileName()), C.File);
    } else {
      EXPECT_EQ(testutil::ReadFile(LibraryFileName()), C.Written);
    }
  }
}

// The show reads the file on a thread of ours while its wait processes
// events. Hidden and shown again meanwhile, the window starts no second read;
// hidden once the read ends, it takes no list and writes nothing back. The
// file is 20 MB of empty entries (a hole) ending in a damaged one, whose
// message each read shows.
TEST_F(LibraryWindowTest, AHideWhileTheShowReadsTheFileLeavesNoListAndWritesNothing) {
  ASSERT_TRUE(testutil::WriteSparseFile(LibraryFileName(), qint64(20) << 20, QByteArray::fromHex("ffffffff")));
  struct stat Before {};
  ASSERT_EQ(::stat(QFile::encodeName(LibraryFileName()).constData(), &Before), 0);
  TVELMAP_DatabaseForm Form;
  // From inside the show's wait, before the read can have ended.
  QTimer::singleShot(0, &Form, [&Form] {
    Form.hide();
    Form.show();
    Form.hide();
  });
  ShowForm(Form);
  EXPECT_FALSE(Form.isVisible());
  EXPECT_FALSE(Form.LibraryItems);
  int Told = 0;
  for (const auto &Prompt : Shown().shown) Told += Prompt.text.startsWith(QStringLiteral("Loading CDDatabase Failed...")) ? 1 : 0;
  EXPECT_EQ(Told, 1);
  struct stat After {};
  ASSERT_EQ(::stat(QFile::encodeName(LibraryFileName()).constData(), &After), 0);
  EXPECT_EQ(After.st_ino, Before.st_ino);
  EXPECT_EQ(After.st_size, Before.st_size);
  EXPECT_EQ(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
  // Shown again afterwards, it reads the file and holds its list.
  ShowForm(Form);
  ASSERT_TRUE(Form.LibraryItems);
  EXPECT_EQ(Form.LibraryItems->Count(), 1);
  Form.hide();
}

// While the window shows, a change of the list reaches the file a moment
// later, before any hide: a crash meanwhile keeps it.
TEST_F(LibraryWindowTest, ARemovedRowReachesTheFileWhileTheWindowShows) {
  testutil::WriteFile(LibraryFileName(), FileOf({"a", "b", "c"}));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  ASSERT_TRUE(Form.Model()->DeleteRow(1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return testutil::ReadFile(LibraryFileName()) == FileOf({"a", "c"}); }, 10000));
  EXPECT_TRUE(Form.isVisible());
  Form.hide();
}

// The program ends with the window shown (its display went away) or right
// after its hide (a close): the change is in the file, and the writer's
// thread has ended and been joined, before the process goes on to its end.
// Handing the list to the writer alone lost the change whenever the exit
// came first.
TEST_F(LibraryWindowTest, TheEndWritesTheLastChangeAndJoinsTheWriter) {
  for (const bool Hidden : {false, true}) {
    SCOPED_TRACE(Hidden ? "right after the hide" : "without a hide");
    testutil::WriteFile(LibraryFileName(), FileOf({"a", "b", "c"}));
    TVELMAP_DatabaseForm Form;
    ShowForm(Form);
    ASSERT_TRUE(Form.Model()->DeleteRow(1));
    if (Hidden) Form.hide();
    Form.FinishLibraryFile();
    EXPECT_EQ(testutil::ReadFile(LibraryFileName()), FileOf({"a", "c"}));
    EXPECT_EQ(Form.isVisible(), !Hidden);
    Form.hide();
  }
}

// The hide leaves the write of a long list to the writer's thread: shown
// again at once, the window reads the file once that write is done, never
// the file as it was before it.
TEST_F(LibraryWindowTest, AShowRightAfterAHideReadsWhatTheHideWrote) {
  constexpr int Count = 30000;
  QByteArray First, Rest;  // the first entry's bytes, the others'
  for (int i = 0; i < Count; ++i) {
    TLibraryForSongsItem Item;
    Item.TitleName = QStringLiteral("Title %1").arg(i);
    Item.FullPathAndFilename = QStringLiteral("/m/%1.mp3").arg(i);
    AppendLibraryForSongsItem(i ? Rest : First, Item);
  }
  testutil::WriteFile(LibraryFileName(), First + Rest);
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  ASSERT_TRUE(Form.Model()->DeleteRow(0));
  Form.hide();
  ShowForm(Form);
  ASSERT_TRUE(Form.LibraryItems);
  EXPECT_EQ(Form.LibraryItems->Count(), Count - 1);
  EXPECT_EQ(Form.LibraryItems->Item(0).FullPathAndFilename, QStringLiteral("/m/1.mp3"));
  Form.hide();
  Form.FinishLibraryFile();
  EXPECT_EQ(testutil::ReadFile(LibraryFileName()), Rest);
}

// A hide whose write fails (a folder where the file should be) tells it
// once, on the main thread, even when the program's end comes before the
// loop runs again; what was there stays.
TEST_F(LibraryWindowTest, AFailedWriteOfTheHideIsToldOnceByTheEndAtTheLatest) {
  testutil::WriteFile(LibraryFileName() + QStringLiteral("/inside"), QByteArray("old"));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);  // the folder cannot be read: told
  ASSERT_TRUE(Form.LibraryItems);
  TLibraryForSongsItem Item;
  Item.FullPathAndFilename = QStringLiteral("/m/new.mp3");
  ASSERT_TRUE(Form.Model()->AddSong(Item));
  Form.hide();
  Form.FinishLibraryFile();
  const auto Told = [this](const char *Text) {
    int Count = 0;
    for (const auto &Prompt : Shown().shown) Count += Prompt.text == QLatin1String(Text) ? 1 : 0;
    return Count;
  };
  EXPECT_EQ(Told("Loading CDDatabase Failed..."), 1);
  EXPECT_EQ(Told("Saving CDDatabase Failed..."), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(Told("Saving CDDatabase Failed..."), 1);
  EXPECT_EQ(testutil::ReadFile(LibraryFileName() + QStringLiteral("/inside")), QByteArray("old"));
}

// The timer rests after a tick that leaves "Total Songs: N" as it was; every
// change of the list wakes it, and its next tick shows the new count.
TEST_F(LibraryWindowTest, TimerRestsWhileTheCountStandsAndEveryChangeWakesIt) {
  testutil::WriteFile(LibraryFileName(), FileOf({"a", "b", "c"}));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  Form.Timer1Rest.Switch(true);
  Form.Timer1Timer();
  Form.Timer1Timer();
  EXPECT_FALSE(Form.Timer1->isActive());
  EXPECT_EQ(GetControlText(CDDatabaseForm_DBTextWindow), QStringLiteral("Total Songs: 3"));
  auto Add = [&Form](const char *Path) {
    ASSERT_TRUE(Form.AddPlaylistItem(NewPlayListBoxItem(QString::fromLatin1(Path))));
  };
  const struct {
    const char *Change;
    std::function<void()> Apply;
    int Count;
  } Changes[] = {
      {"a playlist entry added", [&] { Add("/m/new.mp3"); }, 4},
      {"a row removed", [&] { ASSERT_TRUE(Form.Model()->DeleteRow(0)); }, 3},
      {"all removed", [&] { Form.RemoveAllItemsClick(); }, 0},
      {"the first entry of an empty list", [&] { Add("/m/first.mp3"); }, 1},
      {"the last entry removed", [&] { ASSERT_TRUE(Form.Model()->DeleteRow(0)); }, 0},
      {"the window hidden and shown again", [&] { Add("/m/kept.mp3"); Form.hide(); Form.show(); }, 1},
  };
  for (const auto &C : Changes) {
    C.Apply();
    EXPECT_TRUE(Form.Timer1->isActive()) << C.Change;
    Form.Timer1Timer();
    EXPECT_EQ(GetControlText(CDDatabaseForm_DBTextWindow), QStringLiteral("Total Songs: %1").arg(C.Count)) << C.Change;
    Form.Timer1Timer();
    EXPECT_FALSE(Form.Timer1->isActive()) << C.Change;
  }
  Form.hide();
}

// "Remove Selected" of 46,000 rows of 50,000 in a sorted grid: one pass over
// the list, one renumbering, one reset of the view (a pass per row would
// reset or remove rows once each); the time it takes is in the library
// benchmark.
TEST_F(LibraryWindowTest, RemovingMostOfALargeLibraryIsOnePass) {
  constexpr int Count = 50000, First = 2000, Removed = 46000;
  QByteArray Bytes;
  for (int i = 0; i < Count; ++i) {
    TLibraryForSongsItem Item;
    Item.ArtistName = QStringLiteral("Artist %1").arg((i * 7919) % Count);
    Item.FullPathAndFilename = QStringLiteral("/m/%1.mp3").arg(i);
    AppendLibraryForSongsItem(Bytes, Item);
  }
  testutil::WriteFile(LibraryFileName(), Bytes);
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  ASSERT_EQ(Form.LibraryItems->Count(), Count);
  TLibraryTableModel *Model = Form.Model();
  // Sorted, so the rows name entries all over the list.
  Form.CDDatabaseStringGridHeaderClick(Model->GridColumnOf(idLib_ArtistName));
  QStringList Kept = ColumnTexts(Form, idLib_FullPathAndFilename);
  Kept.erase(Kept.begin() + First, Kept.begin() + First + Removed);

  Form.SelectionTop = First;
  Form.SelectionBottom = First + Removed - 1;
  QSignalSpy Resets(Model, &QAbstractItemModel::modelReset);
  QSignalSpy RowRemovals(Model, &QAbstractItemModel::rowsRemoved);
  Form.Remove1Click();
  EXPECT_EQ(Resets.count(), 1);
  EXPECT_EQ(RowRemovals.count(), 0);

  ASSERT_EQ(Form.LibraryItems->Count(), Count - Removed);
  EXPECT_EQ(ColumnTexts(Form, idLib_FullPathAndFilename), Kept);
  // Every index cell names the entry its row shows, each entry once.
  std::vector<bool> Named(size_t(Count - Removed), false);
  for (int r = 0; r < Model->rowCount(); ++r) {
    const int Index = Model->data(Model->index(r, 0)).toInt();
    ASSERT_GE(Index, 0);
    ASSERT_LT(Index, Count - Removed);
    EXPECT_FALSE(Named[size_t(Index)]);
    Named[size_t(Index)] = true;
    EXPECT_EQ(Form.LibraryItems->Item(Index).FullPathAndFilename, Kept[r]);
  }
  Form.hide();
  Form.FinishLibraryFile();
  TLibraryItems Saved;
  LoadLibraryFromFile(Saved, LibraryFileName());
  EXPECT_EQ(Saved.Count(), Count - Removed);
}

// The sort marker stays on the column it sorted, wherever a header is
// dragged: also in front of Index (the column lands behind it) and Index
// itself (it goes back first).
TEST_F(LibraryWindowTest, TheSortMarkerFollowsItsColumnWhenHeadersMove) {
  testutil::WriteFile(LibraryFileName(), FileOf({"b", "c", "a"}));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  TLibraryTableModel *Model = Form.Model();
  Form.CDDatabaseStringGridHeaderClick(Model->GridColumnOf(idLib_ArtistName));
  const struct {
    const char *What;
    int Column, To;
  } Moves[] = {
      {"another column in front of Index", idLib_TitleName, 0},
      {"the sorted column in front of Index", idLib_ArtistName, 0},
      {"Index away", idLib_Index, 3},
      {"another column across the sorted one", idLib_AlbumName, 5},
      {"the sorted column to the right", idLib_ArtistName, 5},
      {"another column from the right to the front", idLib_FilePlaybackLength, 1},
  };
  for (const auto &M : Moves) {
    Form.GridHeader->moveSection(Form.GridHeader->visualIndex(Model->GridColumnOf(M.Column)), M.To);
    QCoreApplication::processEvents();  // the move is applied once the header has finished it
    const int Sorted = Model->GridColumnOf(idLib_ArtistName);
    EXPECT_EQ(Form.SortColumn, Sorted) << M.What;
    EXPECT_EQ(Form.GridHeader->SortColumn, Sorted) << M.What;
    EXPECT_EQ(Model->ColumnId(0), idLib_Index) << M.What;
  }
  // The next click on the marked column reverses the sort it shows.
  Form.CDDatabaseStringGridHeaderClick(Model->GridColumnOf(idLib_ArtistName));
  EXPECT_EQ(ColumnTexts(Form, idLib_ArtistName), (QStringList{"c", "b", "a"}));
  Form.hide();
}

TEST_F(LibraryWindowTest, AnIncompleteColumnOrderFallsBackToTheDefault) {
  testutil::WriteFile(LibraryFileName(), QByteArray());
  Options_Lib_ColumnsOrderString.Value = QStringLiteral("1,2,");
  TVELMAP_DatabaseForm Form;
  Form.show();
  EXPECT_EQ(Options_Lib_ColumnsOrderString.Value, QString::fromLatin1(DefaultLibraryColumnsOrder));
  EXPECT_EQ(Form.Model()->columnCount(), 16);
  Form.hide();
}

TEST_F(LibraryWindowTest, RightClickRemovesTheRowUnderThePointer) {
  testutil::WriteFile(LibraryFileName(), FileOf({"a", "b", "c", "d"}));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  QTableView *Grid = Form.CDDatabaseStringGrid;
  auto Centre = [&](int Row) { return Grid->visualRect(Form.Model()->index(Row, 2)).center(); };
  // The user had selected the first row; the right click lands on the third.
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Centre(0));
  ASSERT_TRUE(Grid->selectionModel()->isRowSelected(0, {}));
  QTest::mousePress(Grid->viewport(), Qt::RightButton, {}, Centre(2));
  QTest::mouseRelease(Grid->viewport(), Qt::RightButton, {}, Centre(2));
  EXPECT_TRUE(Form.PopupMenu1->isVisible());
  Form.PopupMenu1->hide();
  Action(Form.PopupMenu1, QStringLiteral("Remove Selected"))->trigger();
  EXPECT_EQ(ColumnTexts(Form, idLib_ArtistName), (QStringList{"a", "b", "d"}));

  // A right click inside a selection of several rows keeps them all.
  Grid->selectionModel()->select(QItemSelection(Form.Model()->index(0, 0), Form.Model()->index(1, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::mousePress(Grid->viewport(), Qt::RightButton, {}, Centre(1));
  QTest::mouseRelease(Grid->viewport(), Qt::RightButton, {}, Centre(1));
  Form.PopupMenu1->hide();
  Form.Remove1Click();
  EXPECT_EQ(ColumnTexts(Form, idLib_ArtistName), (QStringList{"d"}));
  Form.hide();
  Form.FinishLibraryFile();
  EXPECT_EQ(testutil::ReadFile(LibraryFileName()), FileOf({"d"}));
}

TEST_F(LibraryWindowTest, EveryColumnSortsBothWaysAndTheDialogSortsToo) {
  testutil::WriteFile(LibraryFileName(),
                      FileOfSongs({{"Beta", "Two", "x"}, {"alpha", "One", "y"}, {"Gamma", "One", "b"},
                                   {"beta", "Three", "a"}, {"Delta", "Four", "q"}, {"alpha", "Zero", "k"}}));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  TLibraryTableModel *Model = Form.Model();
  // Every header click reverses the direction and moves the marker; the
  // descending order is the ascending one reversed.
  for (int Column = 0; Column < Model->columnCount(); ++Column) {
    SCOPED_TRACE(LibraryColumnTitle(Model->ColumnId(Column)).toStdString());
    Form.CDDatabaseStringGridHeaderClick(Column);
    if (!Form.SortAscending) Form.CDDatabaseStringGridHeaderClick(Column);
    ASSERT_TRUE(Form.SortAscending);
    EXPECT_EQ(Form.SortColumn, Column);
    EXPECT_EQ(Form.GridHeader->SortColumn, Column);
    QStringList Indexes = ColumnTexts(Form, idLib_Index);
    Form.CDDatabaseStringGridHeaderClick(Column);
    EXPECT_FALSE(Form.SortAscending);
    std::reverse(Indexes.begin(), Indexes.end());
    EXPECT_EQ(ColumnTexts(Form, idLib_Index), Indexes);
  }
  // The order each column gives (with the next column's text behind it), as
  // titles of the songs: letter case aside, numbers as text.
  const struct {
    int Id;
    QStringList Titles;
  } Orders[] = {
      {idLib_ArtistName, {"y", "k", "a", "x", "q", "b"}},  // alpha One, alpha Zero, beta Three, Beta Two...
      {idLib_AlbumName, {"q", "b", "y", "a", "x", "k"}},   // Four, One b, One y, Three, Two, Zero
      {idLib_TitleName, {"a", "b", "k", "q", "x", "y"}},
      {idLib_TitleAlbumGenre, {"x", "q", "b", "k", "a", "y"}},  // jazz 1990, 1995, 1996, Rock 1991...
      {idLib_TitleAlbumYear, {"x", "k", "a", "y", "q", "b"}},   // "199010" before "19915"
      {idLib_TitleCDIndex, {"x", "k", "q", "a", "b", "y"}},     // "10" before "5"
  };
  for (const auto &O : Orders) {
    SCOPED_TRACE(LibraryColumnTitle(O.Id).toStdString());
    const int Column = Model->GridColumnOf(O.Id);
    Form.CDDatabaseStringGridHeaderClick(Column);
    if (!Form.SortAscending) Form.CDDatabaseStringGridHeaderClick(Column);
    EXPECT_EQ(ColumnTexts(Form, idLib_TitleName), O.Titles);
    Form.CDDatabaseStringGridHeaderClick(Column);
    QStringList Descending = O.Titles;
    std::reverse(Descending.begin(), Descending.end());
    EXPECT_EQ(ColumnTexts(Form, idLib_TitleName), Descending);
  }

  TSortDialogForm Dialog(Form.CDDatabaseStringGrid);
  SortDialogForm = &Dialog;
  const auto SavedRunner = LibraryDialogRunner();
  LibraryDialogRunner() = [](QDialog &Shown) {
    auto &Sort = static_cast<TSortDialogForm &>(Shown);
    Sort.show();
    Sort.ChooseGridColumn(3);  // Album in the default order
    Sort.OKBtn->click();
    return Sort.result();
  };
  const bool Before = Form.SortAscending;
  Form.Sort1Click();
  LibraryDialogRunner() = SavedRunner;
  SortDialogForm = nullptr;
  EXPECT_EQ(Form.SortColumn, 3);
  EXPECT_EQ(Form.SortAscending, !Before);
  const QStringList Albums = ColumnTexts(Form, idLib_AlbumName);
  EXPECT_EQ(Albums.first(), Form.SortAscending ? QStringLiteral("Four") : QStringLiteral("Zero"));
  Form.hide();
}

TEST_F(LibraryWindowTest, SearchStepsDownThroughTheMatchesAndRemembersTheText) {
  testutil::WriteFile(LibraryFileName(), FileOf({"The Beatles", "Abba", "Beat Happening", "Queen"}));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  TFindDialogForm1 Find(Form.CDDatabaseStringGrid);
  Find.show();
  // Nothing was current: the dialog searches the artists.
  Find.ComboBoxWithMemory->setEditText(QStringLiteral("abb"));
  Find.ExecuteButton->click();
  EXPECT_EQ(Form.CurrentRow(), 1);
  // Choosing the column again starts on the first row.
  Find.ChooseGridColumn(Form.Model()->GridColumnOf(idLib_ArtistName));
  Find.ComboBoxWithMemory->setEditText(QStringLiteral("beat"));
  Find.ExecuteButton->click();
  EXPECT_EQ(Form.CurrentRow(), 0);
  Find.ExecuteButton->click();
  EXPECT_EQ(Form.CurrentRow(), 2);
  Find.ExecuteButton->click();
  EXPECT_EQ(Form.CurrentRow(), 2);
  ASSERT_FALSE(Shown().shown.isEmpty());
  EXPECT_EQ(Shown().shown.last().text, QStringLiteral("Search String 'beat' NOT Found"));
  Find.hide();
  EXPECT_EQ(LoadSearchHistory(SettingsFileName(), QStringLiteral("CDDBSearchHistory"), 10), (QStringList{"beat", "abb"}));
  // A tall dialog lies whole on the screen, in its middle, from its first show.
  TFindDialogForm1 Fresh(Form.CDDatabaseStringGrid);
  Fresh.show();
  const QRect Screen = Fresh.screen()->availableGeometry();
  const QRect Placed = Fresh.geometry();
  EXPECT_GT(Placed.height(), 15 * 18);
  EXPECT_TRUE(Screen.contains(Placed)) << Placed.height();
  EXPECT_LE(std::abs(Placed.center().y() - Screen.center().y()), 2);
  Fresh.hide();
  Form.hide();
}

// Enter in the search text is exactly one click on "Find": each press steps
// to the next match, none is skipped.
TEST_F(LibraryWindowTest, EnterInTheSearchTextIsOneFindClick) {
  testutil::WriteFile(LibraryFileName(), FileOf({"Beat One", "Beat Two", "Abba", "Beat Three"}));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  TFindDialogForm1 Find(Form.CDDatabaseStringGrid);
  EXPECT_EQ(Find.windowTitle(), QStringLiteral("Search Library"));
  Find.show();
  Find.ChooseGridColumn(Form.Model()->GridColumnOf(idLib_ArtistName));
  Find.ComboBoxWithMemory->setEditText(QStringLiteral("beat"));
  int Clicks = 0;
  QObject::connect(Find.ExecuteButton, &QPushButton::clicked, [&Clicks] { ++Clicks; });
  for (int Expected : {0, 1, 3}) {
    QTest::keyClick(Find.ComboBoxWithMemory->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form.CurrentRow(), Expected);
  }
  EXPECT_EQ(Clicks, 3);
  QTest::keyClick(Find.ComboBoxWithMemory->lineEdit(), Qt::Key_Enter);
  EXPECT_EQ(Clicks, 4);
  EXPECT_EQ(Form.CurrentRow(), 3);  // nothing below the last match
  EXPECT_TRUE(Find.isVisible());
  Find.hide();
  Form.hide();
}

// At its default width the Length column shows a whole time in the grid's
// font, whatever size the skin gives it; a hidden one stays hidden.
TEST_F(LibraryWindowTest, TheLengthColumnHoldsAWholeTime) {
  testutil::WriteFile(LibraryFileName(), FileOf({"a"}));
  TVELMAP_DatabaseForm Form;
  for (int Height : {-11, -12, -13, -15, -18}) {
    Form.CDDatabaseStringGrid->setFont(SkinFont(QStringLiteral("Tahoma"), Height, 0));
    ShowForm(Form);
    const int Width = LibraryGridColumnWidth(*Form.CDDatabaseStringGrid, idLib_FilePlaybackLength);
    const QRect Cell = Form.CDDatabaseStringGrid->visualRect(
        Form.Model()->index(0, Form.Model()->GridColumnOf(idLib_FilePlaybackLength)));
    const QFontMetrics Metrics(Form.CDDatabaseStringGrid->font());
    EXPECT_EQ(Metrics.elidedText(QStringLiteral("00:00"), Qt::ElideRight, Cell.width() - 4), QStringLiteral("00:00"))
        << Height << " " << Width;
    Form.hide();
  }
  Options_Lib_FilePlaybackLengthColRecWidth.Value = 0;
  ShowForm(Form);
  EXPECT_EQ(LibraryGridColumnWidth(*Form.CDDatabaseStringGrid, idLib_FilePlaybackLength), 0);
  Form.hide();
}

// Discs of the local CD database: Count discs of Tracks titles in each
// category folder named.
void WriteLocalDiscs(const QStringList &Categories, int Count, int Tracks) {
  int Id = 0x10000000;
  for (const QString &Category : Categories)
    for (int d = 0; d < Count; ++d, ++Id) {
      QByteArray Text = "# xmcd\n#\nDISCID=" + QByteArray::number(Id, 16) + "\nDTITLE=Band " +
                        QByteArray::number(Id) + " / Album\nDYEAR=2001\nDGENRE=Pop\n";
      for (int t = 0; t < Tracks; ++t) Text += "TTITLE" + QByteArray::number(t) + "=Song " + QByteArray::number(t) + "\n";
      testutil::WriteFile(ProgramFolderPath() + QStringLiteral("/localcddatabase/") + Category + QLatin1Char('/') +
                              QString::number(Id, 16),
                          Text);
    }
}

// The window hidden while "Import Local CDDB" lets events run (its close
// button, the deck's toggle, the shut-down's skin unload): the import stops at
// its next disc and the list and model it works on go only once it has
// returned. Shown again before that, the window keeps them. A second import
// asked for inside the first does not start. The CI runs this under
// AddressSanitizer.
TEST_F(LibraryWindowTest, AHideDuringTheLocalCDImportWaitsForTheImport) {
  WriteLocalDiscs({QStringLiteral("blues"), QStringLiteral("folk"), QStringLiteral("rock")}, 40, 5);
  constexpr int AllEntries = 1 + 3 * 40 * 5;
  for (const bool ShownAgain : {false, true}) {
    SCOPED_TRACE(ShownAgain ? "shown again" : "hidden");
    testutil::WriteFile(LibraryFileName(), FileOf({"kept"}));
    TVELMAP_DatabaseForm Form;
    ShowForm(Form);
    bool SecondImportRefused = false;
    // Queued once some discs are in: delivered by the import's own event pumping.
    QObject::connect(Form.Model(), &QAbstractItemModel::rowsInserted, &Form, [&] {
      if (Form.LibraryItems->Count() != 11) return;
      QMetaObject::invokeMethod(&Form, [&] {
        Form.hide();
        if (ShownAgain) ShowForm(Form);
        const int Before = Form.LibraryItems ? Form.LibraryItems->Count() : -1;
        Form.ImportLocalCDDBFilesClick();
        SecondImportRefused = Form.LongCommandRunning() && Form.LibraryItems &&
                              Form.LibraryItems->Count() == Before;
      }, Qt::QueuedConnection);
    });
    Form.ImportLocalCDDBFilesClick();
    EXPECT_TRUE(SecondImportRefused);
    EXPECT_FALSE(Form.LongCommandRunning());
    EXPECT_EQ(Form.isVisible(), ShownAgain);
    EXPECT_EQ(bool(Form.LibraryItems), ShownAgain);
    if (ShownAgain) {
      // The import stopped: the list holds what it had added, shown in the grid.
      EXPECT_GT(Form.LibraryItems->Count(), 11);
      EXPECT_LT(Form.LibraryItems->Count(), AllEntries);
      EXPECT_EQ(Form.Model()->rowCount(), Form.LibraryItems->Count());
      Form.hide();
    }
    Form.FinishLibraryFile();
    TLibraryItems Written;
    LoadLibraryFromFile(Written, LibraryFileName());
    EXPECT_GT(Written.Count(), 11);
    EXPECT_LT(Written.Count(), AllEntries);
    EXPECT_EQ(Written.Item(0).ArtistName, QStringLiteral("kept"));
    // Whole discs only: the stop comes between two discs.
    EXPECT_EQ((Written.Count() - 1) % 5, 0) << Written.Count();
  }
}

// A window minimised by the window manager keeps its list and its sort, and
// "Add Selected Files To Library" still lands there; only the program's own
// hide writes the file and frees the list.
TEST_F(LibraryWindowTest, AMinimisedWindowKeepsItsListAndTakesAdds) {
  testutil::WriteFile(LibraryFileName(), FileOf({"b", "c", "a"}));
  CreateDatabaseForm();
  ASSERT_TRUE(LibraryForm);
  TVELMAP_DatabaseForm &Form = *LibraryForm;
  ShowForm(Form);
  Form.CDDatabaseStringGridHeaderClick(Form.Model()->GridColumnOf(idLib_ArtistName));
  ASSERT_EQ(ColumnTexts(Form, idLib_ArtistName), (QStringList{"a", "b", "c"}));
  Form.showMinimized();
  EXPECT_TRUE(Form.isMinimized());
  ASSERT_TRUE(Form.LibraryItems);
  EXPECT_EQ(ColumnTexts(Form, idLib_ArtistName), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(Form.SortColumn, Form.Model()->GridColumnOf(idLib_ArtistName));
  PlaylistEditorHooks().ShowLibraryWindow();
  PlaylistEditorHooks().AddSongToLibrary(NewPlayListBoxItem(QStringLiteral("/m/added.mp3")));
  ASSERT_TRUE(Form.LibraryItems);
  EXPECT_EQ(Form.LibraryItems->Count(), 4);
  // Brought back, it shows the same list, not the file read again.
  Form.showNormal();
  EXPECT_EQ(Form.LibraryItems->Count(), 4);
  EXPECT_TRUE(Form.GridHeader->SortColumn >= 0);
  Form.hide();
  EXPECT_FALSE(Form.LibraryItems);
  Form.FinishLibraryFile();
  TLibraryItems Written;
  LoadLibraryFromFile(Written, LibraryFileName());
  ASSERT_EQ(Written.Count(), 4);
  EXPECT_EQ(Written.Item(3).FullPathAndFilename, QStringLiteral("/m/added.mp3"));
  delete LibraryForm;
}

// "Open Containing Folder" on a machine with no program that opens folders
// tells the user, naming the folder.
TEST_F(LibraryWindowTest, AFolderThatCannotBeOpenedIsTold) {
  testutil::WriteFile(LibraryFileName(), FileOf({"a"}));
  const QByteArray SavedPath = qgetenv("PATH");
  QTemporaryDir Empty;
  qputenv("PATH", Empty.path().toLocal8Bit());
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  Form.CDDatabaseStringGrid->setCurrentIndex(Form.Model()->index(0, 2));
  Shown().shown.clear();
  Form.OpenContainingFolder1Click();
  qputenv("PATH", SavedPath);
  ASSERT_EQ(Shown().shown.size(), 1);
  EXPECT_EQ(Shown().shown[0].text, QStringLiteral("The folder \"/m/\" could not be opened: no program that opens "
                                                  "folders (such as xdg-open) was found on this computer."));
  Form.hide();
}

// No library file is a first start and says nothing, and so is a settings
// file the program never wrote; once the program has saved its settings here
// (and so the library with them), a library file that has vanished is told,
// once: the hide writes it again.
TEST_F(LibraryWindowTest, AVanishedLibraryFileIsToldAndAFirstStartIsNot) {
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  Form.hide();
  Form.FinishLibraryFile();
  EXPECT_TRUE(Shown().shown.isEmpty());
  ASSERT_TRUE(QFileInfo::exists(LibraryFileName()));
  testutil::WriteFile(SettingsFileName(), "[Options]\n");
  ASSERT_TRUE(QFile::remove(LibraryFileName()));
  ShowForm(Form);
  Form.hide();
  EXPECT_TRUE(Shown().shown.isEmpty());
  SaveSettings();
  ShowForm(Form);
  Form.hide();
  EXPECT_TRUE(Shown().shown.isEmpty());
  ASSERT_TRUE(QFile::remove(LibraryFileName()));
  ShowForm(Form);
  ASSERT_EQ(Shown().shown.size(), 1);
  EXPECT_EQ(Shown().shown[0].text, QStringLiteral("Loading CDDatabase Failed..."));
  Form.hide();
  ShowForm(Form);
  EXPECT_EQ(Shown().shown.size(), 1);
  Form.hide();
}

TEST_F(LibraryWindowTest, HiddenColumnsAndTheirOrderComeBackFromTheSettings) {
  testutil::WriteFile(LibraryFileName(), FileOf({"a", "b"}));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  QTableView &Grid = *Form.CDDatabaseStringGrid;
  EXPECT_EQ(LibraryGridColumnWidth(Grid, idLib_ArtistName), 98);
  EXPECT_EQ(LibraryGridColumnWidth(Grid, idLib_TitleAlbumGenre), 0);

  TLibraryDisplayItemsForm Chooser(&Grid);
  Chooser.show();
  EXPECT_TRUE(Chooser.CheckBoxOf(idLib_ArtistName)->isChecked());
  EXPECT_FALSE(Chooser.CheckBoxOf(idLib_TitleAlbumGenre)->isChecked());
  Chooser.CheckBoxOf(idLib_ArtistName)->setChecked(false);
  Chooser.CheckBoxOf(idLib_TitleAlbumGenre)->setChecked(true);
  Chooser.hide();
  EXPECT_EQ(Options_Lib_ArtistNameColRecWidth.Value, 0);
  EXPECT_EQ(Options_Lib_TitleAlbumGenreColRecWidth.Value, 64);

  // The album column dragged behind the title; the sort marker follows it.
  Form.CDDatabaseStringGridHeaderClick(3);
  ASSERT_EQ(Form.Model()->ColumnId(3), idLib_AlbumName);
  Form.GridHeader->moveSection(3, 5);
  QApplication::processEvents();
  EXPECT_EQ(Form.Model()->ColumnId(5), idLib_AlbumName);
  EXPECT_EQ(Form.SortColumn, 5);
  EXPECT_EQ(Form.GridHeader->SortColumn, 5);
  EXPECT_EQ(Options_Lib_ColumnsOrderString.Value, QStringLiteral("14,1,3,9,2,4,5,6,7,8,10,11,12,13,15,"));

  Form.hide();
  Form.show();
  EXPECT_EQ(LibraryGridColumnWidth(Grid, idLib_ArtistName), 0);
  EXPECT_EQ(LibraryGridColumnWidth(Grid, idLib_TitleAlbumGenre), 64);
  EXPECT_EQ(Form.Model()->ColumnId(5), idLib_AlbumName);
  EXPECT_EQ(LibraryGridColumnWidth(Grid, idLib_AlbumName), 95);
  // Shown again, the artist column gets its last width back.
  Chooser.show();
  Chooser.CheckBoxOf(idLib_ArtistName)->setChecked(true);
  Chooser.hide();
  EXPECT_EQ(LibraryGridColumnWidth(Grid, idLib_ArtistName), 98);
  Form.hide();
}

TEST_F(LibraryWindowTest, DoubleClickAddsTheWholeAlbumAndThePlaylistAddsToTheLibrary) {
  AddSupportedFileType(QStringLiteral(".MP3"), VELMAP_AUDIOVIDEO_API_mtStream, QString(), QString(), QString());
  AddSupportedFileType(QStringLiteral(".OGG"), VELMAP_AUDIOVIDEO_API_mtStream, QString(), QString(), QString());
  testutil::WriteFile(LibraryFileName(), FileOfSongs({{"A", "X", "1"}, {"B", "X", "2"}, {"a", "x", "3"}, {"A", "Y", "4"}}));
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  Form.CDDatabaseStringGridHeaderClick(Form.Model()->GridColumnOf(idLib_TitleName));
  Form.CDDatabaseStringGridHeaderClick(Form.Model()->GridColumnOf(idLib_TitleName));  // descending: 4 3 2 1
  RemoveAllPlaylistEntries(PlayListBox);
  Form.GridDoubleClick(1);  // "3", album a / x
  EXPECT_EQ(PlayListBox.Count(), 2);
  EXPECT_EQ(PlayListBox.Text(0), QStringLiteral("/m/A/1.mp3"));
  EXPECT_EQ(PlayListBox.Text(1), QStringLiteral("/m/a/3.mp3"));

  // A playlist entry of a 3 GiB file goes in whole, once.
  TPlayListBoxItem Entry = NewPlayListBoxItem(QStringLiteral("/m/new.flac"));
  Entry.PlaylistItemArtist = QStringLiteral("New");
  Entry.PlaylistItemFileSize = int64_t(3) << 30;
  EXPECT_TRUE(Form.AddPlaylistItem(Entry));
  EXPECT_FALSE(Form.AddPlaylistItem(Entry));
  EXPECT_EQ(Form.Model()->rowCount(), 5);
  Form.hide();
  Form.FinishLibraryFile();
  TLibraryItems Reread;
  LoadLibraryFromFile(Reread, LibraryFileName());
  ASSERT_EQ(Reread.Count(), 5);
  EXPECT_EQ(Reread.Item(4).FileSize, int64_t(3) << 30);
  EXPECT_FALSE(Form.AddPlaylistItem(Entry));  // no library while hidden
  RemoveAllPlaylistEntries(PlayListBox);
  ClearSupportedFileTypes();
}

bool PictureLoader(const QString &FileName, QImage &Picture) { return Picture.load(FileName); }

TEST_F(LibraryWindowTest, ArtworkPanelCoversTheArtworkCellOfTheCurrentRow) {
  SetArtworkPictureLoader(PictureLoader);
  const QString Song = Folder.filePath(QStringLiteral("A/song.mp3"));
  testutil::WriteFile(Song, "x");
  QImage Red(8, 8, QImage::Format_RGB32);
  Red.fill(Qt::red);
  ASSERT_TRUE(Red.save(Folder.filePath(QStringLiteral("A/Art - Alb.png"))));
  TLibraryForSongsItem Item;
  Item.ArtistName = QStringLiteral("Art");
  Item.AlbumName = QStringLiteral("Alb");
  Item.FullPathAndFilename = Song;
  QByteArray Bytes;
  AppendLibraryForSongsItem(Bytes, Item);
  testutil::WriteFile(LibraryFileName(), Bytes);
  TVELMAP_DatabaseForm Form;
  ShowForm(Form);
  Form.CDDatabaseStringGrid->setCurrentIndex(Form.Model()->index(0, 2));
  ASSERT_TRUE(Form.AlbumArtworkPanel->isVisible());
  const QRect Cell = Form.CDDatabaseStringGrid->visualRect(Form.Model()->index(0, Form.Model()->GridColumnOf(idLib_DisplayArtWork)));
  EXPECT_EQ(Form.AlbumArtworkPanel->geometry(), QRect(Cell.left(), Cell.top(), Cell.width(), Cell.width()));
  EXPECT_EQ(Form.AlbumImage->pixmap().toImage().pixelColor(2, 2), QColor(Qt::red));
  // Hiding the ArtWork column hides the panel.
  SetLibraryGridColumnWidth(*Form.CDDatabaseStringGrid, idLib_DisplayArtWork, 0);
  Form.ShowLibraryItemArtwork(0);
  EXPECT_FALSE(Form.AlbumArtworkPanel->isVisible());
  Form.hide();
  SetArtworkPictureLoader(nullptr);
}

// A stand-in tag reader and module reader, keyed by file extension.
TVELMAP_AUDIOVIDEO_API_AudioFileTags FakeTags(const QString &FileName) {
  TVELMAP_AUDIOVIDEO_API_AudioFileTags Tags;
  Tags.Title = QStringLiteral("Title of ") + ExtractFileExtension(FileName);
  Tags.Artist = FileName.endsWith(QLatin1String(".ogg")) ? QStringLiteral("../../x") : QStringLiteral("Artist");
  Tags.Album = QStringLiteral("Album");
  Tags.Track = QStringLiteral("3/12");
  Tags.Composer = QStringLiteral("Composer");
  return Tags;
}
void FakeModuleInfo(const QString &, QString &Name, QString &Message, QStringList &Instruments, QStringList &Samples) {
  Name = QStringLiteral("Tracker Tune");
  Message = QStringLiteral("Greetings");
  Instruments = {QStringLiteral("Bass"), QStringLiteral("Lead")};
  Samples = {QStringLiteral("kick")};
}

TEST_F(LibraryWindowTest, TagDialogShowsFilesModulesAndTheConnectedStation) {
  VELMAP_AUDIOVIDEO_API_GetFileTags = FakeTags;
  VELMAP_AUDIOVIDEO_API_GetModuleInfo = FakeModuleInfo;
  SetArtworkPictureLoader(PictureLoader);
  const QString Mp3 = Folder.filePath(QStringLiteral("a.mp3")), Ogg = Folder.filePath(QStringLiteral("b.ogg")),
                Module = Folder.filePath(QStringLiteral("c.XM"));
  for (const QString &File : {Mp3, Ogg, Module}) testutil::WriteFile(File, "x");
  const QString Station = QStringLiteral("http://127.0.0.1:9/stream");
  {
    std::lock_guard<std::mutex> Lock(ShoutcastMutex);
    ShoutcastStationName = ShoutcastStationNameType();
    ShoutcastStationName.URL = Station;
    ShoutcastStationName.Name = QStringLiteral("Test Radio");
    ShoutcastStationName.BitRate = QStringLiteral("128");
  }
  TTAGDialogForm Dialog;
  auto ShowFor = [&](const QString &File) {
    Dialog.Fields = {File, File, nullptr};
    Dialog.show();
    // Tags and module texts come from the reader thread.
    EXPECT_TRUE(WaitForQueuedReads());
    Dialog.hide();
  };
  ShowFor(Mp3);
  EXPECT_EQ(Dialog.PageControl1->currentWidget(), Dialog.ID3TagTabSheet);
  EXPECT_EQ(Dialog.FilenameLabeledEdit->text(), Mp3);
  EXPECT_EQ(Dialog.TitleLabeledEdit->text(), QStringLiteral("Title of .mp3"));
  EXPECT_EQ(Dialog.TrackLabeledEdit->text(), QStringLiteral("3/12"));
  EXPECT_EQ(Dialog.ComposerLabeledEdit->text(), QStringLiteral("Composer"));
  EXPECT_TRUE(Dialog.TitleLabeledEdit->isReadOnly());
  ShowFor(Ogg);
  EXPECT_EQ(Dialog.ArtistLabeledEdit->text(), QStringLiteral("../../x"));
  ShowFor(Module);
  EXPECT_EQ(Dialog.PageControl1->currentWidget(), Dialog.InputMusicTabSheet);
  EXPECT_TRUE(Dialog.TitleLabeledEdit->text().isEmpty());
  EXPECT_EQ(Dialog.MusicLabeledEdit->text(), QStringLiteral("Tracker Tune"));
  EXPECT_EQ(Dialog.MusicInstrumentsListBox->count(), 2);
  EXPECT_EQ(Dialog.MusicSamplesListBox->count(), 1);
  ShowFor(QStringLiteral("http://127.0.0.1:9/STREAM"));
  EXPECT_EQ(Dialog.PageControl1->currentWidget(), Dialog.InputURLTabSheet);
  EXPECT_EQ(Dialog.ServerNameLabeledEdit->text(), QStringLiteral("Test Radio"));
  EXPECT_EQ(Dialog.ServerBitrateLabeledEdit->text(), QStringLiteral("128"));
  ShowFor(QStringLiteral("http://127.0.0.1:9/other"));
  EXPECT_TRUE(Dialog.ServerNameLabeledEdit->text().isEmpty());
  EXPECT_TRUE(Dialog.MusicLabeledEdit->text().isEmpty());

  // Artwork installed for the hostile artist stays beside the song.
  QImage Blue(8, 8, QImage::Format_RGB32);
  Blue.fill(Qt::blue);
  const QString Chosen = Folder.filePath(QStringLiteral("cover.png"));
  ASSERT_TRUE(Blue.save(Chosen));
  const auto SavedChooser = ArtworkFileChooser();
  ArtworkFileChooser() = [&](const QString &) { return Chosen; };
  Dialog.Fields = {Ogg, Ogg, nullptr};
  Dialog.show();
  Dialog.LoadArtworkButton->click();
  Dialog.hide();
  ArtworkFileChooser() = SavedChooser;
  const QStringList Pictures = QDir(Folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden);
  EXPECT_EQ(Pictures.size(), 2) << Pictures.join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(QFileInfo::exists(Folder.filePath(QStringLiteral("../x - Album.png"))));
  ASSERT_FALSE(Dialog.TagDialogAlbumArtworkImage->pixmap().isNull());
  EXPECT_EQ(Dialog.TagDialogAlbumArtworkImage->pixmap().toImage().pixelColor(100, 100), QColor(Qt::blue));

  {
    std::lock_guard<std::mutex> Lock(ShoutcastMutex);
    ShoutcastStationName = ShoutcastStationNameType();
  }
  SetArtworkPictureLoader(nullptr);
  VELMAP_AUDIOVIDEO_API_GetFileTags = nullptr;
  VELMAP_AUDIOVIDEO_API_GetModuleInfo = nullptr;
}

TEST_F(LibraryWindowTest, PictureWithTheBuiltInSkinAndGeneratedEntries) {
  QByteArray Bytes;
  const char *const Artists[] = {"Morning Tide", "Copper Lanes", "Glass Harbour", "Velvet Static"};
  for (int n = 0; n < 300; ++n) {
    TLibraryForSongsItem Item;
    Item.ArtistName = QString::fromLatin1(Artists[n % 4]);
    Item.AlbumName = QStringLiteral("Album %1").arg(n / 12 + 1);
    Item.TitleName = QStringLiteral("Song %1").arg(n + 1, 3, 10, QLatin1Char('0'));
    Item.FilePlaybackLength = 120 + n % 180;
    Item.FullPathAndFilename = QStringLiteral("/music/%1/%2.mp3").arg(Item.AlbumName, Item.TitleName);
    AppendLibraryForSongsItem(Bytes, Item);
  }
  testutil::WriteFile(LibraryFileName(), Bytes);
  TVELMAP_DatabaseForm Form;
  LoadBuiltInSkinOn(Form);
  ASSERT_TRUE(SkinLoaded);
  Form.show();
  Form.FormResize();
  Form.CDDatabaseStringGridHeaderClick(Form.Model()->GridColumnOf(idLib_ArtistName));
  Form.CDDatabaseStringGrid->selectRow(2);
  Form.Timer1Timer();
  EXPECT_EQ(GetControlText(CDDatabaseForm_DBTextWindow), QStringLiteral("Total Songs: 300"));
  const QImage Image = Form.grab().toImage();
  EXPECT_TRUE(Image.save(QStringLiteral(VELMORA_BINARY_DIR "/library-window.png")));
  // Cells and headers take the skin's library colours.
  QTableView *Grid = Form.CDDatabaseStringGrid;
  const QPoint Cell = Grid->viewport()->mapTo(&Form, Grid->visualRect(Form.Model()->index(5, 4)).topLeft() + QPoint(1, 1));
  EXPECT_EQ(Image.pixelColor(Cell), SkinColorToQColor(DatabaseTextSettings.NormalBG));
  const QPoint Selected = Grid->viewport()->mapTo(&Form, Grid->visualRect(Form.Model()->index(2, 4)).topLeft() + QPoint(1, 1));
  EXPECT_EQ(Image.pixelColor(Selected), SkinColorToQColor(DatabaseTextSettings.SelectedBG));
  const QPoint Header = Form.GridHeader->mapTo(&Form, QPoint(Form.GridHeader->sectionPosition(4) + 1, 1));
  EXPECT_EQ(Image.pixelColor(Header), SkinColorToQColor(DatabaseTextSettings.Headers));
  Form.hide();
  SkinLoaded = false;
}

// The keyboard moves the grid: the skin's slider follows it, and given back
// to the grid it shows the same first row. Shift+Ctrl+End selects from the
// clicked row to the last, Shift+Ctrl+Home back up to the first, and neither
// scrolls the grid sideways off its Index column.
TEST_F(LibraryWindowTest, TheSliderFollowsTheKeysAndShiftCtrlEndSelectsToTheLastRow) {
  QByteArray Bytes;
  for (int n = 0; n < 300; ++n) {
    TLibraryForSongsItem Item;
    Item.ArtistName = QStringLiteral("Artist %1").arg(n);
    Item.FullPathAndFilename = QStringLiteral("/music/%1.mp3").arg(n);
    AppendLibraryForSongsItem(Bytes, Item);
  }
  testutil::WriteFile(LibraryFileName(), Bytes);
  TVELMAP_DatabaseForm Form;
  LoadBuiltInSkinOn(Form);
  ASSERT_TRUE(SkinLoaded);
  SetSkinControlClickHandler(CDDatabaseForm_DBScrollImage, CDDatabaseForm_DBScrollImageChange);
  CommandHooks().ScrollLibraryGridToSlider = [&Form] { Form.ScrollGridToSlider(); };
  Form.show();
  Form.FormResize();
  QCoreApplication::processEvents();
  QTableView *Grid = Form.CDDatabaseStringGrid;
  ASSERT_EQ(Form.Model()->rowCount(), 300);
  ASSERT_GT(Grid->horizontalHeader()->length(), Grid->viewport()->width()) << "the columns are wider than the grid";
  const int Index = Form.Model()->GridColumnOf(idLib_Index);
  const int Artist = Form.Model()->GridColumnOf(idLib_ArtistName);
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->visualRect(Form.Model()->index(2, Artist)).center());
  ASSERT_EQ(Grid->currentIndex().row(), 2);
  EXPECT_EQ(GetControlValue(CDDatabaseForm_DBScrollImage), 100);

  auto SelectedRows = [Grid] {
    QList<int> Rows;
    for (const QModelIndex &Row : Grid->selectionModel()->selectedRows()) Rows << Row.row();
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  };
  auto IndexColumnShows = [&] { return Grid->columnViewportPosition(Index) == 0; };
  for (int Page = 1; Page <= 3; ++Page) {
    QTest::keyClick(Grid, Qt::Key_PageDown);
    const int Top = Grid->rowAt(0);
    const int Value = GetControlValue(CDDatabaseForm_DBScrollImage);
    EXPECT_LT(Value, 100) << Page;
    // The slider's value, given back, shows that row at the top (of 300
    // rows, the slider's 101 places reach every third).
    CallSkinControlHandler(CDDatabaseForm_DBScrollImage);
    EXPECT_GE(Grid->rowAt(0), Top) << Page;
    EXPECT_LT(Grid->rowAt(0), Top + 3) << Page;
    EXPECT_EQ(GetControlValue(CDDatabaseForm_DBScrollImage), Value) << Page;
  }

  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->visualRect(Form.Model()->index(Grid->rowAt(0) + 1, Artist)).center());
  const int Anchor = Grid->currentIndex().row();
  QTest::keyClick(Grid, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
  QList<int> Expected;
  for (int r = Anchor; r < 300; ++r) Expected << r;
  EXPECT_EQ(SelectedRows(), Expected);
  EXPECT_EQ(Grid->currentIndex().row(), 299);
  EXPECT_EQ(GetControlValue(CDDatabaseForm_DBScrollImage), 0) << "the last page shows";
  EXPECT_TRUE(IndexColumnShows()) << "scrolled sideways";

  QTest::keyClick(Grid, Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
  Expected.clear();
  for (int r = 0; r <= Anchor; ++r) Expected << r;
  EXPECT_EQ(SelectedRows(), Expected);
  EXPECT_EQ(GetControlValue(CDDatabaseForm_DBScrollImage), 100);
  EXPECT_TRUE(IndexColumnShows()) << "scrolled sideways";

  // Ctrl+End alone moves there and selects that row only.
  QTest::keyClick(Grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(SelectedRows(), QList<int>{299});
  EXPECT_TRUE(IndexColumnShows()) << "scrolled sideways";
  Form.hide();
  CommandHooks().ScrollLibraryGridToSlider = nullptr;
  SkinLoaded = false;
}

TEST_F(LibraryWindowTest, TheListButtonsMenuOpensClearOfThePointer) {
  testutil::WriteFile(LibraryFileName(), FileOf({"a"}));
  CreateDatabaseForm();
  ASSERT_TRUE(LibraryForm);
  const QPoint Button(300, 500);
  CommandHooks().PopupLibraryListMenu(Button);
  QMenu *Menu = LibraryForm->ListButtonPopupMenu;
  EXPECT_TRUE(Menu->isVisible());
  EXPECT_FALSE(Menu->geometry().contains(Button + QPoint(8, 8)));
  Menu->hide();
  delete LibraryForm;
  EXPECT_EQ(LibraryForm, nullptr);
  CommandHooks().PopupLibraryListMenu(Button);  // no window: nothing happens
}

}  // namespace

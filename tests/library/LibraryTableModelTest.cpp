// The library grid's model under a real view, checked by Qt's model tester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTableView>

#include "library/LibraryTableModel.h"

namespace {

TLibraryForSongsItem Song(int i) {
  TLibraryForSongsItem Item;
  Item.ArtistName = QStringLiteral("Artist %1").arg((i * 7919) % 997);
  Item.AlbumName = QStringLiteral("Album %1").arg(i % 13);
  Item.FilePlaybackLength = 125;
  Item.FullPathAndFilename = QStringLiteral("/m/%1.mp3").arg(i);
  return Item;
}

// Members are built in declaration order, so List and Rows exist before the model that is given
// them. The tester is built last and destroyed first, and its Fatal mode aborts the test on any
// breach of Qt's model rules.
struct ModelFixture {
  TLibraryItems List;
  TLibraryGridRows Rows;
  TLibraryTableModel Model{List, Rows};
  QAbstractItemModelTester Tester{&Model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  // The column id is mapped through GridColumnOf, so a cell is found wherever the current order
  // puts its column.
  QString Cell(int Row, int Id) const {
    return Model.data(Model.index(Row, Model.GridColumnOf(Id))).toString();
  }
};

TEST(LibraryTableModel, ColumnsFollowTheOrderSetting) {
  ModelFixture F;
  ASSERT_EQ(F.Model.columnCount(), 16);
  QStringList Titles;
  for (int c = 0; c < 4; ++c) Titles << F.Model.headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(Titles, (QStringList{"Index", "ArtWork", "Artist", "Album"}));
  // The rejected string leaves the default order, so grid column 1 still holds ArtWork.
  EXPECT_FALSE(F.Model.SetColumnsOrder(QStringLiteral("1,2,")));  // incomplete: default kept
  EXPECT_EQ(F.Model.ColumnId(1), int(idLib_DisplayArtWork));
  // Once this full order is accepted, grid column 1 holds Artist instead.
  EXPECT_TRUE(F.Model.SetColumnsOrder(QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,")));
  EXPECT_EQ(F.Model.ColumnId(1), int(idLib_ArtistName));
}

TEST(LibraryTableModel, AddSortDeleteKeepTheRowsTrue) {
  ModelFixture F;
  // An empty model still reports one row, and its cells read as empty strings.
  EXPECT_EQ(F.Model.rowCount(), 1);  // one blank row with no entries
  EXPECT_EQ(F.Cell(0, idLib_ArtistName), QString());
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(F.Model.AddSong(Song(i)));
  // This duplicate is refused, so the row count stays at 50.
  EXPECT_FALSE(F.Model.AddSong(Song(3)));
  ASSERT_EQ(F.Model.rowCount(), 50);
  EXPECT_EQ(F.Cell(0, idLib_FilePlaybackLength), QStringLiteral("02:05"));

  // Artist and the album beside it form one key.
  F.Model.SortByGridColumn(F.Model.GridColumnOf(idLib_ArtistName), true);
  // Rows are compared case-insensitively on artist followed by album, and each key must not sort
  // before the one above it.
  auto Key = [&F](int r) { return F.Cell(r, idLib_ArtistName) + F.Cell(r, idLib_AlbumName); };
  for (int r = 1; r < 50; ++r) EXPECT_LE(QString::compare(Key(r - 1), Key(r), Qt::CaseInsensitive), 0) << r;
  // The path is read before the delete, because row 10 shows another entry afterwards.
  const QString Removed = F.Cell(10, idLib_FullPathAndFilename);
  ASSERT_TRUE(F.Model.DeleteRow(10));
  EXPECT_FALSE(F.List.Exists(Removed, QString()));
  // Every row's index cell still names the entry it shows.
  for (int r = 0; r < F.Model.rowCount(); ++r) {
    // The index cell holds a position in List. After the delete, later entries shift down, so this
    // checks that every row was renumbered.
    const int Index = F.Cell(r, idLib_Index).toInt();
    EXPECT_EQ(F.List.Item(Index).FullPathAndFilename, F.Cell(r, idLib_FullPathAndFilename));
  }
  while (F.Rows.Count() > 0) ASSERT_TRUE(F.Model.DeleteRow(0));
  EXPECT_EQ(F.Model.rowCount(), 1);
  EXPECT_FALSE(F.Model.DeleteRow(0));
}

// Removing a range of a sorted grid in one pass leaves the same list and
// rows as removing its rows one at a time, bottom first.
TEST(LibraryTableModel, RemovingARangeEqualsRemovingItsRowsOneByOne) {
  // Out-of-range bounds are clipped to rows 0..39, so "past the end" removes rows 30..39 and
  // "nothing" removes none.
  struct Case {
    const char *What;
    int First, Last;
  } const Cases[] = {
      {"the middle", 5, 30}, {"one row", 7, 7},     {"the first rows", 0, 9}, {"the last rows", 35, 39},
      {"all rows", 0, 39},   {"past the end", 30, 99}, {"before the start", -5, 2}, {"nothing", 50, 60},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    ModelFixture One, Many;
    for (ModelFixture *F : {&One, &Many}) {
      for (int i = 0; i < 40; ++i) ASSERT_TRUE(F->Model.AddSong(Song(i)));
      F->Model.SortByGridColumn(F->Model.GridColumnOf(idLib_ArtistName), false);
    }
    int Expected = 0;
    // The reference deletes from the bottom up, so the row numbers still to be deleted do not
    // shift.
    for (int Row = std::min(C.Last, 39); Row >= std::max(C.First, 0); --Row)
      Expected += DeleteLibraryRow(One.List, One.Rows, Row) ? 1 : 0;
    EXPECT_EQ(Many.Model.DeleteRows(C.First, C.Last), Expected);
    ASSERT_EQ(Many.List.Count(), One.List.Count());
    for (int i = 0; i < One.List.Count(); ++i)
      EXPECT_EQ(Many.List.Item(i).FullPathAndFilename, One.List.Item(i).FullPathAndFilename) << i;
    ASSERT_EQ(Many.Rows.Count(), One.Rows.Count());
    for (int r = 0; r < One.Rows.Count(); ++r) EXPECT_EQ(Many.Rows.IndexOfRow(r), One.Rows.IndexOfRow(r)) << r;
    // The removed keys are gone: they can be added again.
    EXPECT_EQ(Many.Model.AddSong(Song(0)), !One.List.Exists(Song(0).FullPathAndFilename, QString()));
  }
}

TEST(LibraryTableModel, AViewOfAHundredThousandEntriesStaysUsable) {
  ModelFixture F;
  // Entries are added to List directly, bypassing the model, so Rows must be reset and the model
  // reloaded before the view uses them.
  for (int i = 0; i < 100000; ++i) F.List.Add(Song(i));
  F.Rows.Reset(F.List.Count());
  F.Model.Reload();
  QTableView View;
  // A fixed row height lets the view place 100,000 rows without measuring each one.
  View.verticalHeader()->setDefaultSectionSize(18);
  View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  View.setModel(&F.Model);
  View.resize(600, 400);
  View.show();
  View.scrollToBottom();
  const QImage Shot = View.grab().toImage();
  EXPECT_FALSE(Shot.isNull());
  EXPECT_EQ(View.model()->rowCount(), 100000);
  // After a descending sort, the first row's artist+album key must not sort before the last row's.
  F.Model.SortByGridColumn(F.Model.GridColumnOf(idLib_ArtistName), false);
  EXPECT_GE(QString::compare(F.Cell(0, idLib_ArtistName) + F.Cell(0, idLib_AlbumName),
                             F.Cell(99999, idLib_ArtistName) + F.Cell(99999, idLib_AlbumName), Qt::CaseInsensitive),
            0);
}

}  // namespace

// The library grid as data: rows naming entries, deletion with renumbering,
// sorting, cell texts and the column order setting.
#include <gtest/gtest.h>

#include <QCollator>
#include <QDateTime>
#include <QLocale>

#include "library/LibraryGrid.h"

namespace {

// Builds a song whose path is made from artist, album and track, so two calls with the same
// arguments give equal items and differing tracks give differing paths.
TLibraryForSongsItem Song(const QString &Artist, const QString &Album, int Track = 0) {
  TLibraryForSongsItem Item;
  Item.ArtistName = Artist;
  Item.AlbumName = Album;
  Item.TitleCDIndex = Track;
  Item.FullPathAndFilename = QStringLiteral("/m/%1/%2/%3.mp3").arg(Artist, Album).arg(Track);
  return Item;
}

// Lists, in row order, the list index that each grid row names.
std::vector<int> RowIndexes(const TLibraryGridRows &Rows) {
  std::vector<int> Out;
  for (int r = 0; r < Rows.Count(); ++r) Out.push_back(Rows.IndexOfRow(r));
  return Out;
}

// Passes each row's list index as the index argument, which is the value the idLib_Index column
// shows.
std::vector<QString> Column(const TLibraryItems &List, const TLibraryGridRows &Rows, int Col) {
  std::vector<QString> Out;
  for (int r = 0; r < Rows.Count(); ++r)
    Out.push_back(LibraryCellText(List.Entry(Rows.IndexOfRow(r)), Rows.IndexOfRow(r), Col));
  return Out;
}

// Adds the items one by one in the given order, so before any sort row r names list index r.
struct Filled {
  TLibraryItems List;
  TLibraryGridRows Rows;
  explicit Filled(const std::vector<TLibraryForSongsItem> &Items) {
    for (const auto &Item : Items) AddSongToLibrary(List, Rows, Item);
  }
};

// Deleting row 2 removes "c"; the rows that named indexes 3 and 4 drop to 2 and 3, so "d" now sits
// at list index 2.
TEST(LibraryGridRows, DeletingRenumbersTheRowsAboveTheRemovedIndex) {
  Filled F({Song("a", "x"), Song("b", "x"), Song("c", "x"), Song("d", "x"), Song("e", "x")});
  ASSERT_TRUE(DeleteLibraryRow(F.List, F.Rows, 2));
  EXPECT_EQ(RowIndexes(F.Rows), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(F.List.Item(2).ArtistName, QStringLiteral("d"));
  // Rows that name no entry are left alone.
  EXPECT_FALSE(DeleteLibraryRow(F.List, F.Rows, 4));
  EXPECT_FALSE(DeleteLibraryRow(F.List, F.Rows, -1));
  EXPECT_EQ(F.List.Count(), 4);
}

TEST(LibraryGridRows, DeletingASortedRowRemovesThatRowsEntry) {
  // The list indexes are c=0, a=1, d=2, b=3; sorting by artist alone shows the rows as a, b, c, d.
  Filled F({Song("c", "x"), Song("a", "x"), Song("d", "x"), Song("b", "x")});
  F.Rows.Sort(F.List, idLib_ArtistName, -1, true);
  ASSERT_EQ(Column(F.List, F.Rows, idLib_ArtistName), (std::vector<QString>{"a", "b", "c", "d"}));
  ASSERT_TRUE(DeleteLibraryRow(F.List, F.Rows, 1));  // "b", list index 3
  EXPECT_EQ(Column(F.List, F.Rows, idLib_ArtistName), (std::vector<QString>{"a", "c", "d"}));
  // Every row still shows its own entry after the renumbering.
  EXPECT_EQ(Column(F.List, F.Rows, idLib_Index), (std::vector<QString>{"1", "0", "2"}));
  // Clearing must empty both the rows and the list together.
  ClearLibraryItems(F.List, F.Rows);
  EXPECT_EQ(F.Rows.Count(), 0);
  EXPECT_TRUE(F.List.IsEmpty());
}

TEST(LibraryGridRows, DuplicatesGetNoRow) {
  Filled F({Song("a", "x"), Song("a", "x")});
  EXPECT_EQ(F.Rows.Count(), 1);
}

// The list indexes are Beta/b=0, alpha/z=1, Alpha/a=2 and beta/a=3. Artists tie regardless of
// case, so the album breaks each tie: 2, 1, 3, 0. That order gives the album column a, z, a, b.
TEST(LibraryGridRows, SortingUsesTheNextColumnAndReversesExactly) {
  Filled F({Song("Beta", "b"), Song("alpha", "z"), Song("Alpha", "a"), Song("beta", "a")});
  F.Rows.Sort(F.List, idLib_ArtistName, idLib_AlbumName, true);
  EXPECT_EQ(Column(F.List, F.Rows, idLib_AlbumName), (std::vector<QString>{"a", "z", "a", "b"}));
  const std::vector<int> Ascending = RowIndexes(F.Rows);
  // Descending must give exactly 0, 3, 1, 2, with the tied rows also swapped.
  F.Rows.Sort(F.List, idLib_ArtistName, idLib_AlbumName, false);
  std::vector<int> Descending = RowIndexes(F.Rows);
  std::reverse(Descending.begin(), Descending.end());
  EXPECT_EQ(Descending, Ascending);
}

// The grid sorts in the locale's collation, letter case aside: not in the
// order of code points, which puts every accented letter after "z".
TEST(LibraryGridRows, SortingFollowsTheLocalesCollation) {
  struct Case {
    QLocale Locale;
    std::vector<QString> Ascending;
  };
  const Case Cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates),
       {"abba", "\u00c5se", "eagles", "\u00c9mile", "\u00d6lander", "Zappa"}},
      // Swedish keeps its three letters after "z".
      {QLocale(QLocale::Swedish, QLocale::Sweden),
       {"abba", "eagles", "\u00c9mile", "Zappa", "\u00c5se", "\u00d6lander"}},
      // The C locale has no collation of its own: the language-neutral one.
      {QLocale::c(), {"abba", "\u00c5se", "eagles", "\u00c9mile", "\u00d6lander", "Zappa"}},
  };
  // Holds the default locale so that the cases that set their own default leave no trace on later
  // tests.
  const QLocale Saved;
  for (const Case &C : Cases) {
    // Sets the default before filling and sorting, because the sort takes its collation from it.
    QLocale::setDefault(C.Locale);
    Filled F({Song("Zappa", ""), Song("\u00d6lander", ""), Song("abba", ""), Song("\u00c9mile", ""),
              Song("eagles", ""), Song("\u00c5se", "")});
    F.Rows.Sort(F.List, idLib_ArtistName, -1, true);
    EXPECT_EQ(Column(F.List, F.Rows, idLib_ArtistName), C.Ascending) << C.Locale.name().toStdString();
  }
  QLocale::setDefault(Saved);
}

// A grid large enough to make its keys on several threads sorts as a small
// one does: in the locale's order of the two columns, ties in row order,
// every entry once; descending the exact reverse.
TEST(LibraryGridRows, ALargeGridSortsAsASmallOneDoes) {
  const QLocale Saved;
  QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
  // "z" and "Z" differ only in case, so many keys compare equal and exercise tie order.
  const QString Letters[] = {"a", "\u00c5", "e", "\u00c9", "o", "\u00d6", "z", "Z"};
  std::vector<TLibraryForSongsItem> Items;
  for (int i = 0; i < 30000; ++i) {
    TLibraryForSongsItem Item = Song(Letters[(i * 7) % 8] + Letters[(i / 8 * 3) % 8], QString::number(i % 5), i);
    Items.push_back(Item);
  }
  Filled F(Items);
  F.Rows.Sort(F.List, idLib_ArtistName, idLib_AlbumName, true);
  // An independent reference: the same locale and case rule, comparing artist and album joined
  // into one string.
  QCollator Collator(QLocale(QLocale::Swedish, QLocale::Sweden));
  Collator.setCaseSensitivity(Qt::CaseInsensitive);
  const std::vector<int> Ascending = RowIndexes(F.Rows);
  // Marks each list index as it is met, so any index that appears twice fails the test.
  std::vector<bool> Seen(Items.size(), false);
  for (size_t r = 0; r < Ascending.size(); ++r) {
    ASSERT_FALSE(Seen[size_t(Ascending[r])]);
    Seen[size_t(Ascending[r])] = true;
    if (r == 0) continue;
    const TLibraryForSongsItem &A = Items[size_t(Ascending[r - 1])], &B = Items[size_t(Ascending[r])];
    const int Order = Collator.compare(A.ArtistName + A.AlbumName, B.ArtistName + B.AlbumName);
    ASSERT_LE(Order, 0) << r;
    // Equal keys come from list indexes in rising order, because the rows start in list order.
    if (Order == 0) ASSERT_LT(Ascending[r - 1], Ascending[r]) << "ties keep their row order, row " << r;
  }
  // A fresh grid is sorted straight to descending, so the reversal check does not depend on a
  // prior ascending sort.
  Filled G(Items);
  G.Rows.Sort(G.List, idLib_ArtistName, idLib_AlbumName, false);
  EXPECT_EQ(RowIndexes(G.Rows), std::vector<int>(Ascending.rbegin(), Ascending.rend()));
  QLocale::setDefault(Saved);
}

// The cells "9", "10" and "1" compare as text, so "10" comes before "9".
TEST(LibraryGridRows, NumbersSortAsText) {
  Filled F({Song("a", "x", 9), Song("a", "x", 10), Song("a", "x", 1)});
  F.Rows.Sort(F.List, idLib_TitleCDIndex, -1, true);
  EXPECT_EQ(Column(F.List, F.Rows, idLib_TitleCDIndex), (std::vector<QString>{"1", "10", "9"}));
}

TEST(LibraryGridRows, CellTextThatLooksLikeASortKeyMovesNoRow) {
  // A row number was once read back out of the joined key text; a cell
  // holding the separator text must not send a row elsewhere.
  Filled F({Song("b;freedb_SORTING_ID=0", "x"), Song("a;freedb_SORTING_ID=1", "x"), Song("c", "x")});
  // Both odd artists must land by their plain text, "a;..." before "b;...", whatever numbers they
  // contain.
  F.Rows.Sort(F.List, idLib_ArtistName, idLib_AlbumName, true);
  EXPECT_EQ(Column(F.List, F.Rows, idLib_ArtistName),
            (std::vector<QString>{"a;freedb_SORTING_ID=1", "b;freedb_SORTING_ID=0", "c"}));
}

TEST(LibraryCells, TextOfEachColumn) {
  TLibraryForSongsItem Item = Song("Art", "Alb", 3);
  Item.FullPathAndFilename = QStringLiteral("/m/Dir.x/Song.Name.OGG");
  // Three GiB plus 1023 bytes. The cell shows 3221226495 / 1024 = 3145728 KB, with the leftover
  // 1023 bytes dropped.
  Item.FileSize = (int64_t(3) << 30) + 1023;
  Item.FilePlaybackLength = 125;
  Item.TitleRating = 200;
  Item.CDDB_ID = QStringLiteral("0a0b0c0d");
  const struct {
    int Column;
    const char *Text;
  } Cases[] = {
      {idLib_Index, "7"},
      {idLib_ArtistName, "Art"},
      {idLib_TitleCDIndex, "3"},
      {idLib_Filename, "Song.Name.OGG"},
      {idLib_FileExtension, ".OGG"},
      {idLib_FilePlaybackLength, "125"},
      {idLib_FileSize, "3145728"},
      {idLib_FileDate, "Unknown"},
      {idLib_TitleRating, "200"},
      {idLib_CDDB_ID, "0a0b0c0d"},
      {idLib_DisplayArtWork, ""},
      {idLib_FullPathAndFilename, "/m/Dir.x/Song.Name.OGG"},
  };
  // The index argument 7 shows as the Index cell. The filename and extension are cut at the last
  // slash and the last dot, so the dot in "Dir.x" is ignored. This item sets no file date, and
  // that cell reads "Unknown".
  for (const auto &Case : Cases)
    EXPECT_EQ(LibraryCellText(TLibraryEntry(Item), 7, Case.Column), QString::fromUtf8(Case.Text)) << Case.Column;
  // 125 seconds is 2 minutes and 5 seconds, each padded to two digits.
  EXPECT_EQ(LibraryLengthText(125), QStringLiteral("02:05"));
  EXPECT_EQ(LibraryLengthText(0), QStringLiteral("00:00"));
  // 2026-12-14 13:45:30 packed.
  const int32_t Packed = int32_t((46u << 25) | (12u << 21) | (14u << 16) | (13u << 11) | (45u << 5) | 15u);
  EXPECT_EQ(LibraryFileDateText(Packed),
            QLocale().toString(QDateTime(QDate(2026, 12, 14), QTime(13, 45, 30)), QLocale::ShortFormat));
  // A negative packed value has no date and gives "Unknown".
  EXPECT_EQ(LibraryFileDateText(-5), QStringLiteral("Unknown"));
}

TEST(LibraryColumns, TitlesAndTheOrderSetting) {
  EXPECT_EQ(LibraryColumnOfTitle(QStringLiteral("file size (KB)")), int(idLib_FileSize));
  // A title that matches no column gives -1.
  EXPECT_EQ(LibraryColumnOfTitle(QStringLiteral("Nope")), -1);

  // The default setting lists each of columns 1 to 15 once, each followed by a comma; writing it
  // back must give the same text.
  const TLibraryColumnsOrder Default = ParseLibraryColumnsOrder(QStringLiteral("14,1,2,3,9,4,5,6,7,8,10,11,12,13,15,"));
  EXPECT_TRUE(Default.Complete);
  EXPECT_EQ(LibraryColumnsOrderText(Default.Columns), QStringLiteral("14,1,2,3,9,4,5,6,7,8,10,11,12,13,15,"));

  // A value counts only when a comma follows it. Spaces around a number are accepted, while 0, 16,
  // -1 and non-numbers are skipped. With seventeen values only the first sixteen are kept and the
  // order counts as complete, but two valid values do not.
  const struct {
    const char *Setting;
    std::vector<int> Columns;
    bool Complete;
  } Cases[] = {
      {"", {}, false},
      {"1,2,3", {1, 2}, false},                    // the last value has no comma
      {" 3 , x,0,16,-1,2,", {3, 2}, false},        // out of range and non-numbers skipped
      {"1,1,", {1, 1}, false},                     // twice listed: two columns
      {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,1,2,", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1}, true},
  };
  // Each failure prints the setting that produced it.
  for (const auto &Case : Cases) {
    const TLibraryColumnsOrder Order = ParseLibraryColumnsOrder(QString::fromUtf8(Case.Setting));
    EXPECT_EQ(Order.Columns, Case.Columns) << Case.Setting;
    EXPECT_EQ(Order.Complete, Case.Complete) << Case.Setting;
  }
}

}  // namespace

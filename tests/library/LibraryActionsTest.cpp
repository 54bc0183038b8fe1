// What the library window's commands do without the window: album and row
// paths for the playlist, entries from playlist entries, the sort column
// after a column move, and the import of the local CD database.
#include <gtest/gtest.h>

#include <optional>

#include "library/LibraryActions.h"
#include "LibraryTestSupport.h"
#include "support/TestUtil.h"

namespace {

TLibraryForSongsItem Song(const QString &Artist, const QString &Album, const QString &Path) {
  TLibraryForSongsItem Item;
  Item.ArtistName = Artist;
  Item.AlbumName = Album;
  Item.FullPathAndFilename = Path;
  return Item;
}

class LibraryActionsTest : public LibraryPromptsFixture {
protected:
  void Fill(const std::vector<TLibraryForSongsItem> &Items) {
    for (const auto &Item : Items) AddSongToLibrary(List, Rows, Item);
  }
  TLibraryItems List;
  TLibraryGridRows Rows;
};

TEST_F(LibraryActionsTest, AnAlbumGoesToThePlaylistInListOrderWhateverTheSort) {
  Fill({Song("A", "X", "/m/1.mp3"), Song("B", "X", "/m/2.mp3"), Song("a", "x", "/m/3.mp3"),
        Song("A", "X", "Track01.cda"), Song("A", "Y", "/m/4.mp3"), Song("A", "X", "/m/5.mp3")});
  Rows.Sort(List, idLib_FullPathAndFilename, -1, false);
  // Row 0 shows the last path after the descending sort: "/m/5.mp3".
  ASSERT_EQ(Rows.IndexOfRow(1), 5);
  EXPECT_EQ(LibraryAlbumPaths(List, Rows.IndexOfRow(1)), (QStringList{"/m/1.mp3", "/m/3.mp3", "/m/5.mp3"}));
  EXPECT_TRUE(Texts().isEmpty());
}

TEST_F(LibraryActionsTest, CDTracksAndBadIndexesAreToldAndAddNothing) {
  Fill({Song("A", "X", "/m/1.mp3"), Song("A", "X", "Track01.CDA")});
  EXPECT_TRUE(LibraryAlbumPaths(List, 1).isEmpty());
  EXPECT_TRUE(LibraryAlbumPaths(List, 7).isEmpty());
  EXPECT_EQ(Texts(), (QStringList{"This is a CD track.\rInsert CD and add files with ADD Dir instead", "Index Error"}));
}

// "Open Containing Folder": a CD track lies in no folder and says so without
// asking the desktop; a file's folder is opened, and a failure names it.
TEST_F(LibraryActionsTest, OpenContainingFolderTellsACDTrackHasNoFolder) {
  struct Case {
    const char *what;
    QString path;
    bool opens;
    QStringList opened, texts;
  };
  const Case cases[] = {
      {"a CD track", "Track03.cda", true, {}, {"This is a CD track: it lies in no folder that could be opened."}},
      {"a file", "/m/band/1.mp3", true, {"/m/band/1.mp3"}, {}},
      {"a file, nothing opens folders", "/m/band/1.mp3", false, {"/m/band/1.mp3"},
       {"The folder \"/m/band/\" could not be opened: no program that opens folders (such as xdg-open) was found "
        "on this computer."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Shown->shown.clear();
    QStringList opened;
    OpenLibraryEntryFolder(Song("A", "X", c.path), [&](const QString &Path) {
      opened << Path;
      return c.opens;
    });
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(Texts(), c.texts);
  }
}

TEST_F(LibraryActionsTest, SelectedRowsSkipCDTracksAndMissingRows) {
  Fill({Song("A", "X", "/m/1.mp3"), Song("A", "X", "Track02.cda"), Song("B", "Y", "/m/2.mp3")});
  EXPECT_EQ(LibraryRowsPaths(List, Rows, 0, 3), (QStringList{"/m/1.mp3", "/m/2.mp3"}));
  EXPECT_EQ(Texts().size(), 2);  // the CD track and the row past the end
}

TEST_F(LibraryActionsTest, APlaylistEntryKeepsItsWholeSize) {
  TPlayListBoxItem Entry = NewPlayListBoxItem(QStringLiteral("/m/big.flac"));
  Entry.PlaylistItemArtist = QStringLiteral("Artist");
  Entry.PlaylistItemTrack = 7;
  Entry.PlaylistItemPlaybackLength = 200;
  Entry.PlaylistItemFileSize = int64_t(3) << 30;
  Entry.PlaylistItemFileDate = 0x5a2b1c3d;
  const TLibraryForSongsItem Item = LibraryItemFromPlaylistItem(Entry, QStringLiteral("0a0b0c0d"));
  EXPECT_EQ(Item.FileSize, int64_t(3) << 30);
  EXPECT_EQ(Item.ArtistName, QStringLiteral("Artist"));
  EXPECT_EQ(Item.TitleCDIndex, 7);
  EXPECT_EQ(Item.FilePlaybackLength, 200);
  EXPECT_EQ(Item.FileDate, 0x5a2b1c3d);
  EXPECT_EQ(Item.TitleRating, 0);
  EXPECT_EQ(Item.CDDB_ID, QStringLiteral("0a0b0c0d"));
  EXPECT_EQ(Item.FullPathAndFilename, QStringLiteral("/m/big.flac"));
}

TEST(LibrarySortColumn, FollowsAColumnMove) {
  struct Case {
    int Sort, From, To, Expected;
  };
  const Case Cases[] = {
      {2, 2, 5, 5},  // the sorted column itself moves
      {5, 2, 5, 4},  // the column at the target makes room to the left
      {2, 5, 2, 3},  // ... and to the right
      {3, 2, 5, 2},  // between, moving right
      {3, 5, 2, 4},  // between, moving left
      {7, 2, 5, 7},  // outside
      {-1, 2, 5, -1},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(SortColumnAfterMove(C.Sort, C.From, C.To), C.Expected) << C.Sort << " " << C.From << "->" << C.To;
}

class LocalCDImportTest : public LibraryPromptsFixture {
protected:
  QString Root() const { return Path(QStringLiteral("localcddatabase")); }
  void WriteDisc(const QString &Category, const QString &DiscId, const QStringList &Titles) {
    QByteArray Text = "# xmcd\n#\nDISCID=" + DiscId.toLatin1() + "\nDTITLE=Some Band / First Album\nDYEAR=1999\nDGENRE=Rock\n";
    for (int i = 0; i < Titles.size(); ++i) Text += "TTITLE" + QByteArray::number(i) + "=" + Titles[i].toUtf8() + "\n";
    Text += "EXTD=\nPLAYORDER=\n";
    testutil::WriteFile(Root() + QLatin1Char('/') + Category + QLatin1Char('/') + DiscId, Text);
  }
  TLibraryItems List;
  TLibraryGridRows Rows;
  TLibraryTableModel Model{List, Rows};
};

TEST_F(LocalCDImportTest, EveryTrackOfEveryStoredDiscBecomesAnEntryOnce) {
  WriteDisc(QStringLiteral("rock"), QStringLiteral("0a0b0c0d"), {"One", "Two", "Three"});
  WriteDisc(QStringLiteral("jazz"), QStringLiteral("11223344"), {QString::fromUtf8("Blå")});
  // Not an entry: adds nothing and the import goes on.
  testutil::WriteFile(Root() + QStringLiteral("/blues/deadbeef"), "garbage\n\x01\x02");
  std::vector<int> Steps;
  EXPECT_EQ(ImportLocalCDDBFiles(Model, Root(),
                                 [&](int Step, const QString &Text) {
                                   Steps.push_back(Step);
                                   EXPECT_EQ(Text, QStringLiteral("Accessing entry :%1").arg(Step));
                                   return false;
                                 }),
            4);
  EXPECT_EQ(Steps.size(), 11u);
  ASSERT_EQ(List.Count(), 4);
  std::optional<TLibraryForSongsItem> Two;
  for (int i = 0; i < List.Count(); ++i)
    if (List.Item(i).TitleName == QLatin1String("Two")) Two = List.Item(i);
  ASSERT_TRUE(Two);
  EXPECT_EQ(Two->ArtistName, QStringLiteral("Some Band"));
  EXPECT_EQ(Two->AlbumName, QStringLiteral("First Album"));
  EXPECT_EQ(Two->TitleAlbumGenre, QStringLiteral("Rock"));
  EXPECT_EQ(Two->TitleAlbumYear, QStringLiteral("1999"));
  EXPECT_EQ(Two->TitleCDIndex, 2);
  EXPECT_EQ(Two->CDDB_ID, QStringLiteral("0a0b0c0d"));
  EXPECT_EQ(Two->FullPathAndFilename, QStringLiteral("Track02.cda"));
  EXPECT_EQ(Model.rowCount(), 4);
  // A second import adds nothing new.
  EXPECT_EQ(ImportLocalCDDBFiles(Model, Root(), nullptr), 0);
  EXPECT_EQ(List.Count(), 4);
}

// Cancel is asked before every disc, so it ends the import within the
// folder it is working on; the folder's progress step is not reached.
TEST_F(LocalCDImportTest, CancelStopsAtTheNextDisc) {
  WriteDisc(QStringLiteral("blues"), QStringLiteral("0a0b0c0d"), {"One", "Two"});
  WriteDisc(QStringLiteral("blues"), QStringLiteral("0a0b0c0e"), {"Three"});
  WriteDisc(QStringLiteral("country"), QStringLiteral("11223344"), {"Four"});
  int Asked = 0, Steps = 0;
  EXPECT_EQ(ImportLocalCDDBFiles(
                Model, Root(), [&](int, const QString &) {
                  ++Steps;
                  return false;
                },
                [&] { return ++Asked > 1; }),
            2);
  EXPECT_EQ(Steps, 0);
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List.Item(1).TitleName, QStringLiteral("Two"));
  // The progress step still stops the import after its folder.
  ClearLibraryItems(List, Rows);
  Model.Reload();
  ImportLocalCDDBFiles(Model, Root(), [&](int, const QString &) { return true; });
  EXPECT_EQ(List.Count(), 3);
}

}  // namespace

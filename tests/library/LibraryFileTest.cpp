// The library file: golden bytes, damaged files, round trips and the
// duplicate rule of the in-memory list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include <sys/stat.h>

#include "core/CommonRoutines.h"
#include "core/UserPrompts.h"
#include "core/WorkerWait.h"
#include "library/LibraryFileWriter.h"
#include "library/LibraryForSongs.h"
#include "library/LibraryGrid.h"
#include "LibraryTestSupport.h"
#include "support/TestUtil.h"

namespace {

// An entry using every field, and the bytes it must produce.
TLibraryForSongsItem FullEntry() {
  TLibraryForSongsItem Item;
  Item.ArtistName = QStringLiteral("A");
  Item.AlbumName = QStringLiteral("\u00dc");  // UTF-8: two bytes
  Item.TitleName = QStringLiteral("T");
  Item.TitleAlbumGenre = QString();
  Item.TitleAlbumYear = QStringLiteral("1999");
  Item.TitleCDIndex = 7;
  Item.SectionStart = 1;
  Item.SectionEnd = 0x01020304;
  Item.FilePlaybackLength = -1;
  Item.FileSize = int64_t(3) << 30;  // 3 GiB: must not come back negative
  Item.FileDate = -1;
  Item.TitleRating = 5;
  Item.CDDB_ID = QStringLiteral("0a0b0c0d");
  Item.FullPathAndFilename = QStringLiteral("/m/a.mp3");
  return Item;
}

const QByteArray FullEntryBytes = QByteArray::fromHex(
    "01000000" "41"                   // artist
    "02000000" "c39c"                 // album, UTF-8
    "01000000" "54"                   // title
    "00000000"                        // genre
    "04000000" "31393939"             // year
    "07000000" "01000000" "04030201" "ffffffff"
    "000000c000000000"                // file size: 0xC0000000
    "ffffffff"                        // file date
    "05"                              // rating
    "08000000" "3061306230633064"     // disc id
    "08000000" "2f6d2f612e6d7033");   // path

TLibraryForSongsItem Song(const QString &Path, const QString &Disc = QString()) {
  TLibraryForSongsItem Item;
  Item.FullPathAndFilename = Path;
  Item.CDDB_ID = Disc;
  return Item;
}

QByteArray EntryBytes(const TLibraryForSongsItem &Item) {
  QByteArray Out;
  AppendLibraryForSongsItem(Out, Item);
  return Out;
}

class LibraryFileTest : public LibraryPromptsFixture {
protected:
  QString Path(const QString &Name = QStringLiteral("velmap5.sdb")) const { return Folder.filePath(Name); }
  QStringList Messages() const { return Texts(); }
};

TEST(LibraryEntryLayout, GoldenBytesAndSmallestEntry) {
  EXPECT_EQ(EntryBytes(FullEntry()).toHex(), FullEntryBytes.toHex());
  // Seven empty strings and the 29 fixed bytes.
  EXPECT_EQ(EntryBytes(TLibraryForSongsItem()).size(), 57);
  EXPECT_EQ(LibraryItemFixedBytes, 57);

  int64_t Position = 0;
  TLibraryForSongsItem Read;
  ASSERT_TRUE(ReadLibraryForSongsItem(FullEntryBytes, Position, Read));
  EXPECT_EQ(Read, FullEntry());
  EXPECT_EQ(Position, FullEntryBytes.size());
}

TEST(LibraryEntryLayout, OlderEightBitTextIsRead) {
  QByteArray Bytes = EntryBytes(TLibraryForSongsItem());
  Bytes.replace(0, 4, QByteArray::fromHex("01000000e9"));  // artist "é" in CP1252
  int64_t Position = 0;
  TLibraryForSongsItem Read;
  ASSERT_TRUE(ReadLibraryForSongsItem(Bytes, Position, Read));
  EXPECT_EQ(Read.ArtistName, QStringLiteral("\u00e9"));
}

// Each damaged file keeps exactly the whole entries before the damage.
TEST(LibraryEntryLayout, DamagedFilesKeepWhatCameBefore) {
  const QByteArray Good = EntryBytes(Song(QStringLiteral("/m/one.mp3")));
  const QByteArray Second = EntryBytes(FullEntry());
  auto WithLength = [&](int32_t Length) {
    QByteArray Bad = Second;
    for (int i = 0; i < 4; ++i) Bad[i] = char((uint32_t(Length) >> (8 * i)) & 0xFF);
    return Good + Bad;
  };
  const struct {
    const char *Name;
    QByteArray Bytes;
    int Kept;
  } Cases[] = {
      {"negative length", WithLength(-1), 1},
      {"most negative length", WithLength(INT32_MIN), 1},
      {"huge length", WithLength(INT32_MAX), 1},
      {"length one past the end", WithLength(int32_t(Second.size() - 4 + 1)), 1},
      {"entry cut inside its fixed part", Good + Second.left(Second.size() - 20), 1},
      {"entry cut inside its last string", Good + Second.left(Second.size() - 1), 1},
      {"entry cut inside a length", Good + Second.left(2), 1},
      {"one stray byte", Good + QByteArray(1, '\x01'), 1},
      {"stray bytes first", QByteArray(3, '\xff') + Good, 0},
      {"zeros shorter than an entry", QByteArray(LibraryItemFixedBytes - 1, '\0'), 0},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLibraryItems List;
    EXPECT_FALSE(ReadLibraryBytes(Case.Bytes, List));
    ASSERT_EQ(List.Count(), Case.Kept);
    if (Case.Kept) {
      EXPECT_EQ(List.Item(0), Song(QStringLiteral("/m/one.mp3")));
    }
  }
  // Every cut of a two-entry file: never reads past the end, keeps the whole ones.
  const QByteArray Two = Good + Second;
  for (int Cut = 0; Cut < Two.size(); ++Cut) {
    TLibraryItems List;
    const QByteArray Bytes = Two.left(Cut);  // own allocation: ASan sees any overrun
    const bool Whole = ReadLibraryBytes(Bytes, List);
    EXPECT_EQ(Whole, Cut == 0 || Cut == Good.size()) << Cut;
    EXPECT_EQ(List.Count(), Cut >= Good.size() ? 1 : 0) << Cut;
  }
}

TEST(LibraryList, DuplicatesAreKnownByPathAndDiscIgnoringAsciiCase) {
  TLibraryItems List;
  EXPECT_TRUE(List.Add(Song(QStringLiteral("/Music/Song.mp3"))));
  EXPECT_FALSE(List.Add(Song(QStringLiteral("/MUSIC/song.MP3"))));
  // One track file name on two discs: two entries; disc ids ignore case too.
  EXPECT_TRUE(List.Add(Song(QStringLiteral("Track01.cda"), QStringLiteral("0a0b0c0d"))));
  EXPECT_TRUE(List.Add(Song(QStringLiteral("Track01.cda"), QStringLiteral("11111111"))));
  EXPECT_FALSE(List.Add(Song(QStringLiteral("track01.CDA"), QStringLiteral("0A0B0C0D"))));
  // Only A-Z fold: other letters keep their case.
  EXPECT_TRUE(List.Add(Song(QStringLiteral("/m/\u00e4.mp3"))));
  EXPECT_TRUE(List.Add(Song(QStringLiteral("/m/\u00c4.mp3"))));
  EXPECT_EQ(List.Count(), 5);
  EXPECT_TRUE(List.Exists(QStringLiteral("/music/song.mp3"), QString()));
  EXPECT_FALSE(List.Exists(QStringLiteral("/music/song.mp3"), QStringLiteral("0a0b0c0d")));
}

// The list keeps each entry's title and path as UTF-8 and its album's texts
// shared along the entries that follow: every entry reads back as it was
// added, whatever its texts and its neighbours'.
TEST(LibraryList, EveryEntryReadsBackAsItWasAdded) {
  const QString Texts[] = {QString(),
                           QStringLiteral("plain"),
                           QStringLiteral("K\u00fcnstler \u00e9\u00e8"),
                           QStringLiteral("\u4e2d\u6587"),
                           QString::fromUtf8("\xf0\x9f\x8e\xb5 notes"),  // beyond the 16-bit range
                           QString(QChar(0xFEFF)) + QStringLiteral("a leading U+FEFF")};
  TLibraryItems List;
  std::vector<TLibraryForSongsItem> Added;
  int n = 0;
  for (const QString &Text : Texts) {
    for (int Track = 0; Track < 3; ++Track, ++n) {
      TLibraryForSongsItem Item = FullEntry();
      Item.TitleName = Text;
      Item.FullPathAndFilename = QStringLiteral("/m/%1/").arg(n) + Text;
      // Neighbours on one album, on the next one by the same artist, in another genre.
      Item.AlbumName = Track < 2 ? Text : Text + QStringLiteral(" II");
      Item.TitleAlbumGenre = Track < 2 ? QString() : QStringLiteral("Jazz");
      ASSERT_TRUE(List.Add(Item));
      Added.push_back(Item);
    }
  }
  EXPECT_EQ(Records(List), Added);
  for (size_t i = 0; i < Added.size(); ++i) {
    EXPECT_TRUE(List.Exists(AsciiUpperCase(Added[i].FullPathAndFilename), Added[i].CDDB_ID)) << i;
    EXPECT_EQ(LibraryCellText(List.Entry(int(i)), int(i), idLib_TitleName), Added[i].TitleName) << i;
  }
  EXPECT_EQ(LibraryFileBytes(List), LibraryFileBytes(Added));
}

// The duplicate check through a long run of adds, removals and clears,
// against a plain list that compares every key: entries move up at each
// removal, so the check must follow them.
TEST(LibraryList, TheDuplicateCheckFollowsEveryChangeOfTheList) {
  const auto Folded = [](const TLibraryForSongsItem &Item) {
    return AsciiUpperCase(Item.FullPathAndFilename) + QLatin1Char('|') + AsciiUpperCase(Item.CDDB_ID);
  };
  std::mt19937 Random(7);
  const auto Pick = [&Random](int Below) { return int(Random() % uint32_t(Below)); };
  const auto SomeSong = [&] {
    QString Path = QStringLiteral("/Music/Album %1/Song %2.mp3").arg(Pick(40)).arg(Pick(30));
    for (QChar &c : Path)
      if (Pick(2)) c = c.toLower();
    return Song(Path, Pick(4) ? QString() : QStringLiteral("0a0b0c%1").arg(Pick(3)));
  };
  TLibraryItems List;
  std::vector<TLibraryForSongsItem> Plain;
  for (int Step = 0; Step < 20000; ++Step) {
    const int What = Pick(100);
    if (What < 70) {
      const TLibraryForSongsItem Item = SomeSong();
      const bool New = std::none_of(Plain.begin(), Plain.end(), [&](const auto &P) { return Folded(P) == Folded(Item); });
      ASSERT_EQ(List.Add(Item), New) << Step;
      if (New) Plain.push_back(Item);
    } else if (What < 95 && !Plain.empty()) {
      const int Index = Pick(int(Plain.size()));
      ASSERT_TRUE(List.Delete(Index));
      Plain.erase(Plain.begin() + Index);
    } else if (What < 99) {
      std::vector<bool> Marked(Plain.size());
      for (size_t i = 0; i < Marked.size(); ++i) Marked[i] = Pick(3) == 0;
      List.DeleteMarked(Marked);
      std::vector<TLibraryForSongsItem> Kept;
      for (size_t i = 0; i < Plain.size(); ++i)
        if (!Marked[i]) Kept.push_back(Plain[i]);
      Plain = Kept;
    } else {
      List.Clear();
      Plain.clear();
    }
    ASSERT_EQ(Records(List), Plain) << Step;
  }
  for (const TLibraryForSongsItem &Item : Plain) {
    EXPECT_TRUE(List.Exists(Item.FullPathAndFilename.toUpper(), Item.CDDB_ID.toLower()));
    EXPECT_FALSE(List.Exists(Item.FullPathAndFilename + QLatin1Char('x'), Item.CDDB_ID));
  }
}

TEST(LibraryList, DeletingFreesTheKeyAndKeepsOrder) {
  TLibraryItems List;
  for (int i = 0; i < 5; ++i) List.Add(Song(QStringLiteral("/m/%1.mp3").arg(i)));
  EXPECT_FALSE(List.Delete(5));
  EXPECT_FALSE(List.Delete(-1));
  ASSERT_TRUE(List.Delete(2));
  ASSERT_EQ(List.Count(), 4);
  EXPECT_EQ(List.Item(2).FullPathAndFilename, QStringLiteral("/m/3.mp3"));
  EXPECT_FALSE(List.Exists(QStringLiteral("/m/2.mp3"), QString()));
  EXPECT_TRUE(List.Add(Song(QStringLiteral("/m/2.mp3"))));  // may come back
  List.Clear();
  EXPECT_TRUE(List.IsEmpty());
  EXPECT_TRUE(List.Add(Song(QStringLiteral("/m/0.mp3"))));
}

TEST_F(LibraryFileTest, ThousandEntriesRoundTripByteForByte) {
  TLibraryItems List;
  for (int i = 0; i < 1000; ++i) {
    TLibraryForSongsItem Item = FullEntry();
    Item.ArtistName = QStringLiteral("K\u00fcnstler \u4e2d\u6587 %1").arg(i % 17);
    Item.TitleName = QStringLiteral("Titel \u00e9\u00e8 %1").arg(i);
    Item.FullPathAndFilename = QStringLiteral("/musik/\u00fc/%1.ogg").arg(i);
    Item.FileSize = (int64_t(3) << 30) + i;
    Item.TitleRating = uint8_t(i % 256);
    Item.FileDate = 0x5A2B0000 + i;
    List.Add(Item);
  }
  ASSERT_TRUE(SaveLibraryToFile(List, Path()));
  TLibraryItems Loaded;
  const TLibraryLoadResult Result = LoadLibraryFromFile(Loaded, Path());
  EXPECT_TRUE(Result.FileRead);
  EXPECT_FALSE(Result.Damaged);
  EXPECT_TRUE(Messages().isEmpty());
  ASSERT_EQ(Loaded.Count(), 1000);
  EXPECT_EQ(Records(Loaded), Records(List));
  EXPECT_EQ(LibraryFileBytes(Loaded), testutil::ReadFile(Path()));
}

TEST_F(LibraryFileTest, EmptyFileLoadsQuietly) {
  testutil::WriteFile(Path(), QByteArray());
  TLibraryItems List;
  List.Add(Song(QStringLiteral("/old.mp3")));
  EXPECT_TRUE(LoadLibraryFromFile(List, Path()).FileRead);
  EXPECT_TRUE(List.IsEmpty());
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(LibraryFileTest, MissingFileIsAFirstStartAndAVanishedOrUnreadableOneIsReported) {
  TLibraryItems List;
  EXPECT_FALSE(LoadLibraryFromFile(List, Path()).FileRead);
  EXPECT_TRUE(Messages().isEmpty());
  // Written before and gone since: told.
  EXPECT_FALSE(LoadLibraryFromFile(List, Path(), true).FileRead);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Loading CDDatabase Failed...")});
  ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("velmap5.sdb")));  // a folder cannot be read
  EXPECT_FALSE(LoadLibraryFromFile(List, Path()).FileRead);
  EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Loading CDDatabase Failed..."),
                                     QStringLiteral("Loading CDDatabase Failed...")}));
}

TEST_F(LibraryFileTest, DuplicateInTheFileLoadsOnceAndIsWrittenOnce) {
  const QByteArray One = EntryBytes(FullEntry());
  testutil::WriteFile(Path(), One + One);
  TLibraryItems List;
  LoadLibraryFromFile(List, Path());
  EXPECT_EQ(List.Count(), 1);
  ASSERT_TRUE(SaveLibraryToFile(List, Path()));
  EXPECT_EQ(testutil::ReadFile(Path()), One);
}

TEST_F(LibraryFileTest, DamagedFileIsReportedAndKeptBeside) {
  const QByteArray Bytes = EntryBytes(FullEntry()) + QByteArray::fromHex("ffffffff");
  testutil::WriteFile(Path(), Bytes);
  TLibraryItems List;
  const TLibraryLoadResult Result = LoadLibraryFromFile(List, Path());
  EXPECT_TRUE(Result.Damaged);
  EXPECT_EQ(List.Count(), 1);
  EXPECT_EQ(Result.BackupName, Path() + QStringLiteral(".bak"));
  EXPECT_EQ(testutil::ReadFile(Result.BackupName), Bytes);
  // The message says where the file as it was went.
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Loading CDDatabase Failed...\n")));
  EXPECT_TRUE(Messages()[0].contains(QStringLiteral("saved as ") + Result.BackupName)) << Messages()[0].toStdString();
  // The same bytes loaded again are not copied again; other damaged bytes
  // never overwrite the first backup.
  EXPECT_EQ(LoadLibraryFromFile(List, Path()).BackupName, Path() + QStringLiteral(".bak"));
  EXPECT_FALSE(QFile::exists(Path() + QStringLiteral(".bak2")));
  testutil::WriteFile(Path(), Bytes + "x");
  EXPECT_EQ(LoadLibraryFromFile(List, Path()).BackupName, Path() + QStringLiteral(".bak2"));
  EXPECT_EQ(testutil::ReadFile(Path() + QStringLiteral(".bak")), Bytes);
}

// A large damaged file is kept without its bytes being written again (a
// second name for them, which the program's save, a rename, leaves alone).
TEST_F(LibraryFileTest, ALargeDamagedFileIsKeptWithoutACopy) {
  const QByteArray One = EntryBytes(FullEntry());
  QByteArray Bytes;
  while (Bytes.size() <= MaxOwnTextFileBytes) Bytes += One;
  Bytes += QByteArray::fromHex("ffffffff");
  testutil::WriteFile(Path(), Bytes);
  TLibraryItems List;
  const TLibraryLoadResult Result = LoadLibraryFromFile(List, Path());
  ASSERT_TRUE(Result.Damaged);
  ASSERT_EQ(Result.BackupName, Path() + QStringLiteral(".bak"));
  struct stat File {}, Backup {};
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &File), 0);
  ASSERT_EQ(::stat(QFile::encodeName(Result.BackupName).constData(), &Backup), 0);
  EXPECT_EQ(File.st_ino, Backup.st_ino);
  EXPECT_EQ(LoadLibraryFromFile(List, Path()).BackupName, Result.BackupName);
  ASSERT_TRUE(SaveLibraryToFile(List, Path()));
  EXPECT_EQ(testutil::ReadFile(Result.BackupName), Bytes);
  EXPECT_NE(testutil::ReadFile(Path()), Bytes);
}

// The file is read a part (1 MB) at a time: entries and long texts that lie
// across two parts read as they were written, and damage is found where it
// is, however far into the file.
TEST_F(LibraryFileTest, EntriesAcrossThePartsOfALongFileReadAsWritten) {
  const auto Entries = [](int Count, int TitleBytes) {
    std::vector<TLibraryForSongsItem> Items;
    for (int i = 0; i < Count; ++i) {
      TLibraryForSongsItem Item = FullEntry();
      Item.TitleName = QString(TitleBytes + i % 7, QLatin1Char('t'));
      Item.FullPathAndFilename = QStringLiteral("/m/%1.mp3").arg(i);
      Items.push_back(Item);
    }
    return Items;
  };
  const QByteArray Over = EntryBytes(FullEntry()).replace(0, 4, QByteArray::fromHex("01001000"));  // 1 MB + 1
  const struct {
    const char *Name;
    std::vector<TLibraryForSongsItem> Written;
    QByteArray After;  // bytes after the entries
    bool Damaged;
  } Cases[] = {
      {"small entries over three parts", Entries(30000, 40), {}, false},
      {"texts of 300 KB across every part's end", Entries(12, 300 * 1024), {}, false},
      {"a text as long as the file allows", Entries(1, MaxLibraryItemTextBytes), {}, false},
      {"a text a byte longer than the file allows", Entries(3000, 400), Over, true},
      {"an entry cut short at the end of a long file", Entries(3000, 400), EntryBytes(FullEntry()).left(30), true},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const QByteArray Bytes = LibraryFileBytes(Case.Written) + Case.After;
    testutil::WriteFile(Path(), Bytes);
    TLibraryItems Loaded;
    const TLibraryLoadResult Result = LoadLibraryFromFile(Loaded, Path());
    EXPECT_TRUE(Result.FileRead);
    EXPECT_EQ(Result.Damaged, Case.Damaged);
    EXPECT_EQ(Records(Loaded), Case.Written);
    QFile::remove(Path() + QStringLiteral(".bak"));
  }
}

// What the list takes, its file gives back: a text longer than the file
// allows is cut to it at a character's start rather than written as an
// entry that would read as damage.
TEST_F(LibraryFileTest, ATextTooLongForTheFileIsCutAndReadsBack) {
  TLibraryForSongsItem Item = FullEntry();
  Item.TitleName = QString(MaxLibraryItemTextBytes / 2 - 1, QChar(0x00e9)) + QStringLiteral("\u4e2d\u6587");  // 2 + 3 + 3 bytes
  TLibraryItems List;
  ASSERT_TRUE(List.Add(Item));
  EXPECT_EQ(List.Item(0).TitleName.toUtf8().size(), MaxLibraryItemTextBytes - 2);
  EXPECT_TRUE(Item.TitleName.startsWith(List.Item(0).TitleName));
  ASSERT_TRUE(SaveLibraryToFile(List, Path()));
  TLibraryItems Loaded;
  EXPECT_FALSE(LoadLibraryFromFile(Loaded, Path()).Damaged);
  EXPECT_EQ(Records(Loaded), Records(List));
}

// A pipe where the file should be is never opened (the open would wait for
// a writer for good): the load tells it as unreadable.
TEST_F(LibraryFileTest, APipeInTheFilesPlaceIsToldAndNeverOpened) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0600), 0);
  TLibraryItems List;
  List.Add(Song(QStringLiteral("/old.mp3")));
  EXPECT_FALSE(LoadLibraryFromFile(List, Path()).FileRead);
  EXPECT_TRUE(List.IsEmpty());
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Loading CDDatabase Failed...")});
}

// A close (or another road out) while a long file is read ends the read's
// wait: the list stays as it was, the damaged file is neither kept beside
// nor touched, nothing is told. The file is 200 MB of empty entries (a hole,
// no disk) ending in a damaged one, which a whole read would keep as .bak.
TEST_F(LibraryFileTest, ARoadOutDuringALongReadChangesNothing) {
  ASSERT_TRUE(testutil::WriteSparseFile(Path(), qint64(200) << 20, QByteArray::fromHex("ffffffff")));
  struct stat Before {};
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &Before), 0);
  TLibraryItems List;
  List.Add(Song(QStringLiteral("/old.mp3")));
  // The close ends every worker wait; it comes from inside this one's loop.
  QTimer::singleShot(0, [] { CancelWorkerWait(); });
  const TLibraryLoadResult Result = LoadLibraryFromFile(List, Path());
  EXPECT_TRUE(Result.Cancelled);
  EXPECT_FALSE(Result.FileRead);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Item(0).FullPathAndFilename, QStringLiteral("/old.mp3"));
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_FALSE(QFile::exists(Path() + QStringLiteral(".bak")));
  struct stat After {};
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &After), 0);
  EXPECT_EQ(After.st_ino, Before.st_ino);
  EXPECT_EQ(After.st_nlink, Before.st_nlink);
  EXPECT_EQ(After.st_size, Before.st_size);
  EXPECT_EQ(After.st_mtim.tv_sec, Before.st_mtim.tv_sec);
  EXPECT_EQ(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
}

TEST_F(LibraryFileTest, FailedSaveIsReportedOnceAndKeepsWhatWasThere) {
  // A folder where the file should be: the write cannot replace it.
  testutil::WriteFile(Path() + QStringLiteral("/inside"), QByteArray("old"));
  TLibraryItems List;
  List.Add(FullEntry());
  EXPECT_FALSE(SaveLibraryToFile(List, Path()));
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Saving CDDatabase Failed...")});
  EXPECT_EQ(testutil::ReadFile(Path() + QStringLiteral("/inside")), QByteArray("old"));
  EXPECT_EQ(List.Count(), 1);
}

// A snapshot handed to the writer's thread stays as it was taken, whatever
// the list does next; the list goes on with its own entries.
TEST(LibraryList, ASnapshotKeepsItsEntriesWhileTheListChanges) {
  const struct {
    const char *Change;
    std::function<void(TLibraryItems &)> Apply;
    int CountAfter;
  } Changes[] = {
      {"an entry added", [](TLibraryItems &L) { L.Add(Song(QStringLiteral("/m/new.mp3"))); }, 4},
      {"an entry deleted", [](TLibraryItems &L) { L.Delete(1); }, 2},
      {"entries deleted at once", [](TLibraryItems &L) { L.DeleteMarked({true, false, true}); }, 1},
      {"all cleared", [](TLibraryItems &L) { L.Clear(); }, 0},
  };
  for (const auto &C : Changes) {
    SCOPED_TRACE(C.Change);
    TLibraryItems List;
    for (const char *Path : {"/m/0.mp3", "/m/1.mp3", "/m/2.mp3"}) List.Add(Song(QString::fromLatin1(Path)));
    const auto Snapshot = List.Snapshot();
    const std::vector<TLibraryForSongsItem> Before = Records(List);
    C.Apply(List);
    EXPECT_EQ(Records(*Snapshot), Before);
    EXPECT_EQ(List.Count(), C.CountAfter);
    EXPECT_EQ(List.Exists(QStringLiteral("/m/0.mp3"), QString()), C.CountAfter == 4 || C.CountAfter == 2);
  }
}

// The list's next change after the writer's thread has let go of its
// snapshot works on the list's own entries in place, with no copy; the file
// holds the snapshot whole. (Under the thread checker this shows that the
// writer's last reads are ordered before that change.)
TEST_F(LibraryFileTest, AChangeAfterTheWriterLetGoOfItsSnapshotWorksInPlace) {
  TLibraryItems List;
  for (int i = 0; i < 300; ++i) List.Add(Song(QStringLiteral("/m/%1.mp3").arg(i)));
  TLibraryFileWriter Writer;
  const QByteArray Written = LibraryFileBytes(List);
  const std::weak_ptr<const TLibraryItems::TEntries> Watch = List.Snapshot();
  Writer.Write(List.Snapshot(), Path());
  // Only the list holds the entries once the thread let go.
  while (Watch.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const TLibraryEntry *Before = &List.Entry(0);
  List.Delete(0);
  EXPECT_EQ(&List.Entry(0), Before) << "changed in place";
  Writer.Wait();
  EXPECT_EQ(testutil::ReadFile(Path()), Written);
  EXPECT_EQ(List.Count(), 299);
}

// The writer's thread: of lists handed over in a burst the file ends with
// the last one, whole; a failed write is told once, on the main thread: by
// its loop, or by the wait at the program's end, which runs no loop after it.
TEST_F(LibraryFileTest, TheWriterThreadLeavesTheLatestListAndTellsAFailureOnTheMainThread) {
  const auto SnapshotOf = [](const std::vector<TLibraryForSongsItem> &Items) {
    auto Entries = std::make_shared<TLibraryItems::TEntries>();
    for (const TLibraryForSongsItem &Item : Items) Entries->push_back(TLibraryEntry(Item));
    return TLibraryFileWriter::TSnapshot(std::move(Entries));
  };
  std::vector<TLibraryForSongsItem> Items;
  {
    TLibraryFileWriter Writer;
    for (int i = 0; i < 200; ++i) {
      TLibraryForSongsItem Item = FullEntry();
      Item.FullPathAndFilename = QStringLiteral("/m/%1.mp3").arg(i);
      Items.push_back(Item);
      Writer.Write(SnapshotOf(Items), Path());
    }
    Writer.Wait();
    EXPECT_FALSE(Writer.Busy());
    EXPECT_EQ(testutil::ReadFile(Path()), LibraryFileBytes(Items));
    Writer.Write(SnapshotOf({Items.begin(), Items.begin() + 3}), Path());
  }  // the owner goes: its last list is written first
  EXPECT_EQ(testutil::ReadFile(Path()), LibraryFileBytes(std::vector<TLibraryForSongsItem>(Items.begin(), Items.begin() + 3)));
  EXPECT_TRUE(Messages().isEmpty());

  // A folder where the file should be: the write fails and the old file stays.
  const QString Blocked = Path() + QStringLiteral(".d");
  testutil::WriteFile(Blocked + QStringLiteral("/inside"), QByteArray("old"));
  const QStringList Failed{QStringLiteral("Saving CDDatabase Failed...")};
  {
    SCOPED_TRACE("told by the loop");
    TLibraryFileWriter Writer;
    Writer.Write(SnapshotOf(Items), Blocked);
    while (Writer.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(Messages().isEmpty()) << "never told on the writer's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(Messages(), Failed);
    Writer.Wait();
    EXPECT_EQ(Messages(), Failed);
  }
  Shown->shown.clear();
  {
    SCOPED_TRACE("told by the wait");
    TLibraryFileWriter Writer;
    Writer.Write(SnapshotOf(Items), Blocked);
    Writer.Wait();
    EXPECT_EQ(Messages(), Failed);
    QCoreApplication::processEvents();
    EXPECT_EQ(Messages(), Failed);
  }
  EXPECT_EQ(testutil::ReadFile(Blocked + QStringLiteral("/inside")), QByteArray("old"));
}

}  // namespace

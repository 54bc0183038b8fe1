// The playlist record stream: golden bytes, round trips and damaged streams.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <vector>

#include "plugins/PlaylistEntry.h"
#include "support/TestUtil.h"

namespace {

// Writes each record in order into one fresh stream; an empty list gives an empty array.
QByteArray Encode(const QList<TPlayListBoxItem> &Records) {
  TPlaylistStream Stream;
  for (const TPlayListBoxItem &Record : Records) WritePlayListBoxItem(Stream, Record);
  return Stream.Data;
}

// A record that uses every field, with the bytes it must produce.
TPlayListBoxItem FullRecord() {
  TPlayListBoxItem Item = NewPlayListBoxItem(QStringLiteral("a.mp3"));
  // Ü is c3 9c in UTF-8, so the title's length field reads 2.
  Item.PlaylistItemTitle = QStringLiteral("\u00dc");
  Item.PlaylistItemTrack = 7;
  Item.PlaylistItemSectionStart = 1;
  // This appears as 04 03 02 01 in the golden bytes, which shows the little-endian order.
  Item.PlaylistItemSectionEnd = 0x01020304;
  Item.PlaylistItemPlaybackLength = -1;
  // 3 GiB is 0xC0000000, whose top bit is set in 32 bits; it is written as 8 bytes so it reads
  // back positive.
  Item.PlaylistItemFileSize = int64_t(3) << 30;  // 3 GiB: must not come back negative
  Item.PlaylistItemFileDate = -1;
  // Values 0, 1, 2… become the run 00000000 01000000 02000000… in the golden bytes.
  for (int i = 0; i < PlaylistItemSliderCount; ++i) Item.PlaylistItemSliderValues[i] = i;
  Item.PlaylistItemTagsRead = 1;
  return Item;
}

// Each string is a 4-byte little-endian length followed by its bytes, then come the four 4-byte
// integers, the 8-byte file size, the date, the sliders and a final one-byte flag.
const QByteArray FullRecordBytes = QByteArray::fromHex(
    "05000000" "612e6d7033"          // file name
    "00000000"                        // artist
    "02000000" "c39c"                 // title, UTF-8
    "00000000" "00000000" "00000000"  // album, genre, year
    "07000000" "01000000" "04030201" "ffffffff"
    "000000c000000000"                // file size: 0xC0000000
    "ffffffff"                        // file date
    "00000000010000000200000003000000040000000500000006000000"
    "0700000008000000090000000a0000000b0000000c0000000d000000"
    "01");

TEST(PlayListBoxItem, GoldenBytes) {
  // A new entry with an empty name: six zero lengths and the 85 fixed bytes.
  QByteArray EmptyEntry(24 + 16 + 8 + 4, '\0');
  // A new entry's sliders each hold 50, encoded as 32 00 00 00.
  for (int i = 0; i < PlaylistItemSliderCount; ++i) EmptyEntry += QByteArray::fromHex("32000000");
  EmptyEntry += '\0';
  // PlaylistItemFixedBytes equals the encoded size of a record whose strings are all empty.
  EXPECT_EQ(EmptyEntry.size(), PlaylistItemFixedBytes);
  EXPECT_EQ(Encode({NewPlayListBoxItem(QString())}), EmptyEntry);

  EXPECT_EQ(Encode({FullRecord()}), FullRecordBytes);

  TPlayListBoxItem Missing = NewPlayListBoxItem(QStringLiteral("x"));
  Missing.PlaylistItemFileSize = -1;
  // The offset 4+1+20+16 skips the name's length and "x", five empty string lengths and four
  // integers, landing on the file size, where -1 is eight ff bytes.
  EXPECT_EQ(Encode({Missing}).mid(4 + 1 + 20 + 16, 8), QByteArray(8, '\xff'));
}

TEST(PlayListBoxItem, RoundTripKeepsEveryField) {
  TPlayListBoxItem Unicode = NewPlayListBoxItem(QStringLiteral("/m/Mot\u00f6rhead \u266a.ogg"));
  Unicode.PlaylistItemArtist = QStringLiteral("\u65e5\u672c");
  Unicode.PlaylistItemYear = QStringLiteral("1999");
  const QList<TPlayListBoxItem> Records{FullRecord(), Unicode, NewPlayListBoxItem(QString())};

  TPlaylistStream Stream;
  Stream.Data = Encode(Records);
  QList<TPlayListBoxItem> Read;
  // Each successful read advances Position past one record.
  while (Stream.Position < Stream.Size()) {
    TPlayListBoxItem Item;
    ASSERT_TRUE(ReadPlayListBoxItem(Stream, Item));
    Read.append(Item);
  }
  // The three records use up the stream exactly, with nothing left over.
  EXPECT_EQ(Stream.Position, Stream.Size());
  EXPECT_EQ(Read, Records);
}

TEST(PlayListBoxItem, EightBitTextIsReadAsWindows1252) {
  // The bytes e9 and 80 are not valid UTF-8; under Windows-1252 they read as é and €.
  QByteArray Bytes = QByteArray::fromHex("06000000") + QByteArray("Caf\xe9 \x80", 6);
  // Adds everything after the first length field of an empty-named record.
  Bytes += Encode({NewPlayListBoxItem(QString())}).mid(4);
  QList<TPlayListBoxItem> Records;
  ASSERT_TRUE(ReadPlayListBoxItems(Bytes, Records));
  ASSERT_EQ(Records.size(), 1);
  EXPECT_EQ(Records[0].PlaylistItemFileName, QStringLiteral("Caf\u00e9 \u20ac"));
}

struct DamagedCase {
  const char *Name;
  QByteArray Bytes;
  int Kept;  // whole records before the damage, each FullRecord()
};

std::vector<DamagedCase> DamagedCases() {
  const QByteArray Good = Encode({FullRecord()});
  // Declares one byte with none following, so the string runs past the end.
  const QByteArray LengthOnly = QByteArray::fromHex("01000000");
  return {
      {"stray byte after a record", Good + 'x', 1},
      {"record cut in its strings", Good + Good.left(7), 1},
      {"record cut in its fixed part", Good + Good.left(Good.size() - 1), 1},
      {"negative first length", QByteArray::fromHex("ffffffff") + Good, 0},
      {"oversized length", QByteArray::fromHex("ffffff7f") + Good.mid(4), 0},
      {"length one past the end", LengthOnly, 0},
      {"negative length in the third string",
       Good + Good.left(11) + QByteArray::fromHex("feffffff") + Good.mid(15), 1},
      {"length cut short", Good + QByteArray::fromHex("0500"), 1},
  };
}

// Damaged streams keep the whole records before the damage and nothing else.
TEST(PlayListBoxItem, DamagedStreamsStopAtTheDamage) {
  for (const DamagedCase &C : DamagedCases()) {
    // SCOPED_TRACE puts the case name into every failure message; a wrong count ends the test
    // before any record is compared.
    SCOPED_TRACE(C.Name);
    QList<TPlayListBoxItem> Records;
    EXPECT_FALSE(ReadPlayListBoxItems(C.Bytes, Records));
    ASSERT_EQ(Records.size(), C.Kept);
    for (const TPlayListBoxItem &Record : Records) EXPECT_EQ(Record, FullRecord());
  }
  QList<TPlayListBoxItem> None;
  // An empty input is a stream with no records, not damage.
  EXPECT_TRUE(ReadPlayListBoxItems(QByteArray(), None));
  EXPECT_TRUE(None.isEmpty());
}

TEST(PlayListBoxItem, DamagedRecordLeavesTheTargetUntouchedAndEndsTheStream) {
  TPlaylistStream Stream;
  // Dropping the final three bytes cuts into the last slider value, so the fixed part is
  // incomplete.
  Stream.Data = FullRecordBytes.left(FullRecordBytes.size() - 3);
  TPlayListBoxItem Target = NewPlayListBoxItem(QStringLiteral("keep"));
  EXPECT_FALSE(ReadPlayListBoxItem(Stream, Target));
  // A failed read must leave Target exactly as it was.
  EXPECT_EQ(Target, NewPlayListBoxItem(QStringLiteral("keep")));
  // After damage Position sits at the end, so a loop driven by Position stops.
  EXPECT_EQ(Stream.Position, Stream.Size());
}

TEST(PlayListBoxItem, WriteAtPositionOverwritesInPlace) {
  TPlaylistStream Stream;
  WritePlayListBoxItem(Stream, NewPlayListBoxItem(QStringLiteral("one")));
  WritePlayListBoxItem(Stream, NewPlayListBoxItem(QStringLiteral("two")));
  Stream.Position = 0;
  // "ONE" and "one" encode to the same length, so rewriting from position 0 replaces the first
  // record and leaves "two" intact.
  WritePlayListBoxItem(Stream, NewPlayListBoxItem(QStringLiteral("ONE")));
  QList<TPlayListBoxItem> Records;
  ASSERT_TRUE(ReadPlayListBoxItems(Stream.Data, Records));
  ASSERT_EQ(Records.size(), 2);
  EXPECT_EQ(Records[0].PlaylistItemFileName, QStringLiteral("ONE"));
  EXPECT_EQ(Records[1].PlaylistItemFileName, QStringLiteral("two"));
}

TEST(PlayListBoxItem, FilesAreWrittenWholeAndReadBack) {
  QTemporaryDir Dir;
  const QString File = Dir.filePath(QStringLiteral("velmap5.vpl"));
  std::unique_ptr<TPlaylistStream> Stream;
  ASSERT_TRUE(CreatePlaylistStream(Stream));
  EXPECT_FALSE(LoadPlaylistStreamFromFile(*Stream, File));  // missing

  // An empty playlist is an empty file.
  ASSERT_TRUE(SavePlaylistStreamToFile(*Stream, File));
  EXPECT_EQ(testutil::ReadFile(File), QByteArray());

  testutil::WriteFile(File, "old contents");
  WritePlayListBoxItem(*Stream, FullRecord());
  // Saving replaces the old contents rather than appending to them.
  ASSERT_TRUE(SavePlaylistStreamToFile(*Stream, File));
  EXPECT_EQ(testutil::ReadFile(File), FullRecordBytes);
  // No other file is left in the folder by the save.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("velmap5.vpl")});

  std::unique_ptr<TPlaylistStream> Loaded;
  ASSERT_TRUE(CreatePlaylistStream(Loaded));
  ASSERT_TRUE(LoadPlaylistStreamFromFile(*Loaded, File));
  EXPECT_EQ(Loaded->Position, 0);
  TPlayListBoxItem Item;
  ASSERT_TRUE(ReadPlayListBoxItem(*Loaded, Item));
  EXPECT_EQ(Item, FullRecord());
  EXPECT_TRUE(FreePlaylistStream(Loaded));
  // FreePlaylistStream also resets the owning pointer to null.
  EXPECT_EQ(Loaded, nullptr);

  // A folder that does not exist cannot be written; nothing appears.
  EXPECT_FALSE(SavePlaylistStreamToFile(*Stream, Dir.filePath(QStringLiteral("no/such.vpl"))));
}

// A file read a part at a time gives the records the whole stream gives,
// and ends where it ends: records and strings across the parts' borders,
// longer than a part, damage past the first part. Its hash takes in every
// byte of the file.
TEST(PlayListBoxItem, AFileReadInPartsGivesWhatTheWholeStreamGives) {
  const QByteArray Good = Encode({FullRecord()});
  // So many records that the first part ends inside one of them.
  QByteArray Many;
  while (Many.size() < 2 * TPlaylistFileReader::PartBytes + 100) Many += Good;
  // The file name is one part plus 77 characters long, so a single string spans a part border.
  TPlayListBoxItem Long = NewPlayListBoxItem(QString(int(TPlaylistFileReader::PartBytes) + 77, QLatin1Char('x')));
  Long.PlaylistItemAlbum = QStringLiteral("Album");
  const QByteArray LongBytes = Encode({Long});
  // The damaged cases run through the part reader too, followed by cases that need several parts.
  std::vector<DamagedCase> Cases = DamagedCases();
  const std::vector<DamagedCase> Parts = {
      {"no record", QByteArray(), 0},
      {"records across the parts' borders", Many, 0},
      {"a string longer than a part, between records", Good + LongBytes + Good, 0},
      {"a record cut short after the first part", Many + Good.left(30), 0},
      {"a negative length after the first part", Many + QByteArray::fromHex("ffffffff") + Good.mid(4), 0},
      {"a length past the end after the first part", Many + QByteArray::fromHex("ffffff7f"), 0},
  };
  Cases.insert(Cases.end(), Parts.begin(), Parts.end());
  QTemporaryDir Dir;
  const QString File = Dir.filePath(QStringLiteral("list.vpl"));
  for (const DamagedCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    testutil::WriteFile(File, C.Bytes);
    QList<TPlayListBoxItem> Whole;
    // The in-memory reader is the reference that the part reader must agree with.
    const bool WholeUndamaged = ReadPlayListBoxItems(C.Bytes, Whole);

    QCryptographicHash Hash(QCryptographicHash::Md5);
    TPlaylistFileReader Reader(File, &Hash);
    ASSERT_TRUE(Reader.IsOpen());
    QList<TPlayListBoxItem> Read;
    TPlayListBoxItem Record;
    TPlaylistFileReader::TStep Step;
    while ((Step = Reader.Next(Record)) == TPlaylistFileReader::TStep::Record) Read.append(Record);
    // Next ends with End only on undamaged input; on damage it stops with another step.
    EXPECT_EQ(Step == TPlaylistFileReader::TStep::End, WholeUndamaged);
    EXPECT_EQ(Read, Whole);
    // RecordBytesRead counts only the bytes of whole records returned, which equals their
    // re-encoded length.
    EXPECT_EQ(Reader.RecordBytesRead(), int64_t(Encode(Whole).size()));
    // ReadRest consumes the rest of the file, even after damage, so the hash covers every byte.
    ASSERT_TRUE(Reader.ReadRest());
    EXPECT_EQ(Hash.result(), QCryptographicHash::hash(C.Bytes, QCryptographicHash::Md5));
  }
  EXPECT_FALSE(TPlaylistFileReader(Dir.filePath(QStringLiteral("missing.vpl"))).IsOpen());
  // Both a missing file and a folder fail to open.
  EXPECT_FALSE(TPlaylistFileReader(Dir.path()).IsOpen());
}

}  // namespace

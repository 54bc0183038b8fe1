// xmcd entries: parsing, the text written back (golden, byte for byte), the
// escapes, and the local CD database in a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include "cd/CDDBEntry.h"
#include "support/TestUtil.h"

namespace {

// A read answer as a server sends it: status line first, "." last; the
// disc text runs over two EXTD lines and one title is empty.
const char *const kAnswer =
    "210 rock 7a0b9c0a CD database entry follows (until terminating `.')\n"
    "# xmcd\n"
    "#\n"
    "# Track frame offsets:\n"
    "# 150\n"
    "# 21052\n"
    "# 41830\n"
    "#\n"
    "# Disc length: 789 seconds\n"
    "#\n"
    "# Revision: 3\n"
    "# Submitted via: SomeTool 2.1\n"
    "#\n"
    "DISCID=7a0b9c0a\n"
    "DTITLE=The Lanterns / Night Roads\n"
    "DYEAR=2004\n"
    "DGENRE=Indie Rock\n"
    "TTITLE0=Harbour Lights\n"
    "TTITLE1=\n"
    "TTITLE2=Long Way / Home\n"
    "TTITLE2=a repeated keyword does not count\n"
    "EXTD=Recorded live in one take.\\nMixed at home\n"
    "EXTD= in winter.\n"
    "EXTT0=First single\\tB-side\n"
    "EXTT1=\n"
    "EXTT2=Ends with a slash \\\\ here\n"
    "PLAYORDER=\n"
    ".";

// What is written back for it.
const char *const kWritten =
    "# xmcd\n"
    "#\n"
    "# Track frame offsets:\n"
    "# 150\n"
    "# 21052\n"
    "# 41830\n"
    "#\n"
    "# Disc length: 789 seconds\n"
    "#\n"
    "# Revision: 4\n"
    "# Submitted via: Velmora 5.0\n"
    "#\n"
    "DISCID=7a0b9c0a\n"
    "DTITLE=The Lanterns / Night Roads\n"
    "DYEAR=2004\n"
    "DGENRE=Indie Rock\n"
    "\n"
    "TTITLE0=Harbour Lights\n"
    "TTITLE1=\n"
    "TTITLE2=Long Way / Home\n"
    "EXTD=Recorded live in one take.\\nMixed at home in winter.\n"
    "EXTT0=First single\\tB-side\n"
    "EXTT1=\n"
    "EXTT2=Ends with a slash \\\\ here\n"
    "PLAYORDER=\n";

// Disc ID, track count 3, the three frame offsets and 789 seconds, matching the comment block of
// kAnswer.
const QString kQuery = "7a0b9c0a 3 150 21052 41830 789";

// QueryString is set after parsing because BuildXmcdLines and SetEntryToUnknown take the track
// count and offsets from it. The tests below fail them when it is not numeric.
TCDDBEntry ParsedAnswer() {
  TCDDBEntry entry;
  // Splitting on '\n' makes the status line, comments, keywords and the final "." separate lines.
  ParseXmcdEntry(entry, QString(kAnswer).split('\n'), "7a0b9c0a");
  entry.QueryString = kQuery;
  return entry;
}

}  // namespace

TEST(Xmcd, ParsesTheFieldsOfAnAnswer) {
  const TCDDBEntry entry = ParsedAnswer();
  // The category comes from the second word of the status line.
  EXPECT_EQ(entry.Category, "rock");
  EXPECT_EQ(entry.Revision, "3");
  EXPECT_EQ(entry.SubmittedVia, "SomeTool 2.1");
  EXPECT_EQ(entry.DiscID, "7a0b9c0a");
  // DTITLE splits at its slash into artist and title, both trimmed.
  EXPECT_EQ(entry.DiscArtist, "The Lanterns");
  EXPECT_EQ(entry.DiscTitle, "Night Roads");
  EXPECT_EQ(entry.DiscYear, "2004");
  EXPECT_EQ(entry.DiscGenre, "Indie Rock");
  // The empty title of track 2 does not end the list.
  EXPECT_EQ(entry.TrackTitles, QStringList({"Harbour Lights", "", "Long Way / Home"}));
  // EXTD lines are joined with nothing between them, and escapes stay encoded.
  EXPECT_EQ(entry.ExtendedDiscData, "Recorded live in one take.\\nMixed at home in winter.");
  EXPECT_EQ(entry.ExtendedTrackData, QStringList({"First single\\tB-side", "", "Ends with a slash \\\\ here"}));
  // Every line of the answer is kept, the status line and "." included: one more than the count of
  // '\n'.
  EXPECT_EQ(entry.EntryLines.size(), QString(kAnswer).count('\n') + 1);
}

TEST(Xmcd, KeywordsCountOnceAndADiscHoldsAtMost99Tracks) {
  QStringList many{"# xmcd"};
  for (int i = 0; i < 120; ++i) many << QString("TTITLE%1=T%1").arg(i) << QString("EXTT%1=E%1").arg(i);
  QStringList expectedTitles, expectedExtended;
  // The comma operator appends to both lists in one loop statement.
  for (int i = 0; i < 99; ++i) expectedTitles << QString("T%1").arg(i), expectedExtended << QString("E%1").arg(i);
  struct Case {
    const char *what;
    QStringList lines;
    QStringList titles, extended;
    QString year;
  };
  // Each case lists its input lines and the expected titles, extended texts and year.
  const Case cases[] = {
      {"the first of a repeated name, names without case",
       {"ttitle0=A", "TTITLE0=ignored", "Ttitle1=B", "dyear=1999", "DYEAR=2000"},
       {"A", "B"},
       {"", ""},
       "1999"},
      {"numbers as written, no leading zero", {"TTITLE0=A", "TTITLE01=not two", "TTITLE2=C"}, {"A"}, {""}, ""},
      {"extended texts joined, also inside another line",
       {"TTITLE0=A", "TTITLE1=B", "EXTT0=x", "EXTT0=y", "EXTT10=z", "NOTE=EXTT1=inside"},
       {"A", "B"},
       {"xy", "inside"},
       ""},
      {"a line counts once per track", {"TTITLE0=A", "EXTT0=a EXTT0=b"}, {"A"}, {"a EXTT0=b"}, ""},
      {"120 tracks: the 99 a disc can hold", many, expectedTitles, expectedExtended, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TCDDBEntry entry;
    ParseXmcdEntry(entry, c.lines, "00000000");
    EXPECT_EQ(entry.TrackTitles, c.titles);
    EXPECT_EQ(entry.ExtendedTrackData, c.extended);
    EXPECT_EQ(entry.DiscYear, c.year);
  }
}

// Every line is looked at once: an entry of 16,000 lines (about 230 KB, as a
// server or a damaged local file may hold) reads at once, not in the seconds
// a scan per track took. The bound is generous; bench/ gives the figure.
TEST(Xmcd, AnEntryOf16000LinesIsReadWithoutScanningItPerTrack) {
  // 2 + 8000 x 2 = 16002 lines.
  QStringList lines{"# xmcd", "DTITLE=Many / Tracks"};
  for (int i = 0; i < 8000; ++i) lines << QString("TTITLE%1=Title %1").arg(i) << QString("EXTT%1=").arg(i);
  TCDDBEntry entry;
  const auto start = std::chrono::steady_clock::now();
  ParseXmcdEntry(entry, lines, "00000000");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Only the first 99 track numbers are kept, so the last title is the one for track 98.
  EXPECT_EQ(entry.TrackTitles.size(), 99);
  EXPECT_EQ(entry.TrackTitles.last(), "Title 98");
  EXPECT_EQ(entry.ExtendedTrackData.size(), 99);
}

TEST(Xmcd, DiscTitleWithAndWithoutArtist) {
  struct Case {
    const char *dtitle, *artist, *title;
  };
  // The split is at the first slash, even one without spaces around it. With no slash, the whole
  // text is both artist and title.
  const Case cases[] = {{"Various / Best Of", "Various", "Best Of"},
                        {"Live", "Live", "Live"},
                        {"AC/DC / Back / In Black", "AC", "DC / Back / In Black"}};
  for (const Case &c : cases) {
    TCDDBEntry entry;
    ParseXmcdEntry(entry, {"# xmcd", QString("DTITLE=") + c.dtitle}, "00000000");
    EXPECT_EQ(entry.DiscArtist, c.artist) << c.dtitle;
    EXPECT_EQ(entry.DiscTitle, c.title) << c.dtitle;
  }
}

TEST(Xmcd, WritesTheGoldenTextAndReadsItBackUnchanged) {
  TCDDBEntry entry = ParsedAnswer();
  // Fills "Submitted via" from the two arguments and raises Revision in the entry itself, as the
  // check below shows.
  const std::optional<QStringList> lines = BuildXmcdLines(entry, "Velmora", "5.0");
  ASSERT_TRUE(lines);
  // The joined text ends in '\n', so the returned list ends with an empty element.
  EXPECT_EQ(lines->join('\n').toStdString(), kWritten);
  EXPECT_EQ(entry.Revision, "4");

  // Read back as a stored file and written again: the same bytes, one
  // revision up.
  TCDDBEntry again;
  // mid drops that last empty element before reading the lines back.
  ParseXmcdEntry(again, lines->mid(0, lines->size() - 1), "7a0b9c0a");
  again.QueryString = kQuery;
  const std::optional<QStringList> second = BuildXmcdLines(again, "Velmora", "5.0");
  ASSERT_TRUE(second);
  // The second build starts from revision 4 and writes 5; nothing else changes.
  EXPECT_EQ(second->join('\n'), QString(kWritten).replace("# Revision: 4", "# Revision: 5"));
}

TEST(Xmcd, RevisionAndUnwritableEntries) {
  // A numeric revision goes up by one. An empty or non-numeric one is written as 0.
  for (const auto &[revision, written] : std::vector<std::pair<QString, QString>>{
           {"3", "# Revision: 4"}, {"", "# Revision: 0"}, {"x1", "# Revision: 0"}}) {
    TCDDBEntry entry = ParsedAnswer();
    entry.Revision = revision;
    const auto lines = BuildXmcdLines(entry, "Velmora", "5.0");
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->contains(written)) << revision.toStdString();
  }
  // Fewer titles than tracks, or a track count that is no number: nothing
  // is written and the entry stays as it was.
  TCDDBEntry few = ParsedAnswer();
  // Two titles for three tracks: nothing is built, and Revision is left unchanged.
  few.TrackTitles.removeLast();
  EXPECT_FALSE(BuildXmcdLines(few, "Velmora", "5.0"));
  EXPECT_EQ(few.Revision, "3");
  TCDDBEntry bad = ParsedAnswer();
  // "three" is not a number, so the track count cannot be read.
  bad.QueryString = "7a0b9c0a three 150";
  EXPECT_FALSE(BuildXmcdLines(bad, "Velmora", "5.0"));
  // SetEntryToUnknown fails on the same query string and leaves the titles untouched.
  EXPECT_FALSE(SetEntryToUnknown(bad));
  EXPECT_EQ(bad.DiscTitle, "Night Roads");
}

TEST(Xmcd, UnknownDiscKeepsTheOtherFields) {
  TCDDBEntry entry = ParsedAnswer();
  // Four tracks in the query give four generated titles. The genre from the parsed answer
  // survives.
  entry.QueryString = "01020304 4 150 300 450 600 20";
  ASSERT_TRUE(SetEntryToUnknown(entry));
  EXPECT_EQ(entry.DiscTitle, "Unknown Title");
  EXPECT_EQ(entry.DiscArtist, "Unknown Artist");
  EXPECT_EQ(entry.TrackTitles, QStringList({"Track 1", "Track 2", "Track 3", "Track 4"}));
  EXPECT_EQ(entry.ExtendedTrackData, QStringList({"", "", "", ""}));
  EXPECT_EQ(entry.DiscGenre, "Indie Rock");
}

TEST(Xmcd, EscapesOfExtendedData) {
  struct Case {
    QString plain, encoded;
  };
  const Case cases[] = {
      {"a/b", "a\\\\b"},
      {"line\nnext\ttab", "line\\nnext\\ttab"},
      {"lone \\ backslash", "lone \\ backslash"},
  };
  for (const Case &c : cases) {
    // Each case must round-trip: encoding then decoding returns the plain text.
    EXPECT_EQ(EncodeXmcdText(c.plain), c.encoded);
    EXPECT_EQ(DecodeXmcdText(c.encoded), c.plain);
  }
  // A slash before an n comes back as a backslash and a line feed.
  EXPECT_EQ(DecodeXmcdText(EncodeXmcdText("/n")), "\\\n");
}

TEST(Xmcd, WordsAndCommentValues) {
  // Words are counted from 0. true returns the rest of the line from that word on. A word past the
  // end gives an empty result.
  EXPECT_EQ(GetWordFromEntryLine("200 rock 7a0b9c0a Title", 1, false), "rock");
  EXPECT_EQ(GetWordFromEntryLine("200 rock 7a0b9c0a Title", 2, true), "7a0b9c0a Title");
  EXPECT_EQ(GetWordFromEntryLine("200 rock 7a0b9c0a Title", 3, false), "");
  // Words split on single spaces, so two spaces in a row make an empty word at index 1.
  EXPECT_EQ(GetWordFromEntryLine("a  b", 1, false), "");
  // true takes the first matching line's value only. false concatenates every match and skips
  // other lines. No match gives an empty result.
  EXPECT_EQ(GetXmcdCommentValue("# Revision: ", {"# Revision: 1", "# Revision: 2"}, true), "1");
  EXPECT_EQ(GetXmcdCommentValue("EXTD=", {"EXTD=a", "x", "EXTD=b"}, false), "ab");
  EXPECT_EQ(GetXmcdCommentValue("EXTD=", {"x"}, false), "");
}

class LocalCDDB : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db.LocalCDDBPath = dir.filePath("localcddatabase");
    // The trailing slash is kept. Loading copies this path into the global CDArtworkFolder, as
    // checked below.
    db.LocalCDArtWorkPath = dir.filePath("cdartwork") + "/";
  }
  QTemporaryDir dir;
  TLocalCDDB db;
};

TEST_F(LocalCDDB, StoresLoadsAndRebuildsTheQueryString) {
  TCDDBEntry entry = ParsedAnswer();
  ASSERT_TRUE(db.SaveCDEntryToLocalDatabase(entry));
  // Storing twice writes the same file: the entry's own lines stay whole.
  ASSERT_TRUE(db.SaveCDEntryToLocalDatabase(entry));
  const QString file = db.LocalCDDBPath + "/rock/7a0b9c0a";
  const QStringList stored = QString::fromUtf8(testutil::ReadFile(file)).split('\n');
  EXPECT_EQ(stored.first(), "# xmcd");
  // The stored file drops the status line and the final ".". Its trailing newline adds one empty
  // element, hence count - 1 + 1.
  EXPECT_EQ(stored.size(), QString(kAnswer).count('\n') - 1 + 1);
  // No file containing ".tmp" may be left in the category folder after saving.
  EXPECT_FALSE(QDir(db.LocalCDDBPath + "/rock").entryList(QDir::Files).join(',').contains(".tmp"));

  TCDDBEntry loaded;
  // An upper-case disc ID still finds the lower-case file.
  loaded.DiscID = "7A0B9C0A";
  loaded.QueryString = kQuery;
  QString received;
  // The callback receives the stored file's text.
  db.OnReceiveData = [&](const QString &text) { received = text; };
  ASSERT_TRUE(db.LoadCDEntryFromLocalDatabase(loaded, true));
  EXPECT_EQ(loaded.Category, "rock");
  EXPECT_EQ(loaded.TrackTitles, entry.TrackTitles);
  EXPECT_TRUE(received.startsWith("# xmcd\n"));
  EXPECT_EQ(CDArtworkFolder, db.LocalCDArtWorkPath);

  // A file written for a submission gives the disc's query string back.
  TCDDBEntry written = ParsedAnswer();
  auto lines = BuildXmcdLines(written, "Velmora", "5.0");
  ASSERT_TRUE(lines);
  testutil::WriteFile(dir.filePath("submitted"), lines->join('\n').toUtf8());
  // The query string is rebuilt from the offsets, track count and length written in the comments.
  // A missing file gives an empty string.
  EXPECT_EQ(TLocalCDDB::GetCDDBQueryStringFromFile(dir.filePath("submitted")), kQuery);
  EXPECT_EQ(TLocalCDDB::GetCDDBQueryStringFromFile(dir.filePath("nothing")), "");
}

TEST_F(LocalCDDB, CategoriesInTheirOrderAndHostileNamesRefused) {
  // Saved under misc first and jazz second; the lookup below still answers jazz.
  for (const char *category : {"misc", "jazz"}) {
    TCDDBEntry entry = ParsedAnswer();
    entry.Category = category;
    ASSERT_TRUE(db.SaveCDEntryToLocalDatabase(entry));
  }
  QString category;
  ASSERT_TRUE(db.FindEntryInLocalCDDB("7a0b9c0a", category));
  EXPECT_EQ(category, "jazz");
  EXPECT_FALSE(db.FindEntryInLocalCDDB("00000000", category));

  struct Case {
    const char *category, *discId;
  };
  // A category that climbs out of the folder, an upper-case category, a disc ID with a path in it,
  // and an empty disc ID are all refused.
  for (const Case &c : {Case{"../../x", "7a0b9c0a"}, Case{"Rock", "7a0b9c0a"}, Case{"rock", "../../7a0b9c"},
                        Case{"rock", ""}}) {
    TCDDBEntry entry = ParsedAnswer();
    entry.Category = c.category;
    entry.DiscID = c.discId;
    EXPECT_FALSE(db.SaveCDEntryToLocalDatabase(entry)) << c.category << " " << c.discId;
  }
  // Nothing was created outside the database folder, and no upper-case category folder exists.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
  EXPECT_FALSE(QFileInfo::exists(db.LocalCDDBPath + "/Rock"));

  // Nothing stored: the reset leaves the unknown state.
  TCDDBEntry missing;
  missing.DiscID = "0badc0de";
  missing.QueryString = "0badc0de 2 150 300 10";
  // Loading fails, yet the entry is still reset to generated titles from the query's 2 tracks.
  EXPECT_FALSE(db.LoadCDEntryFromLocalDatabase(missing, true));
  EXPECT_EQ(missing.TrackTitles, QStringList({"Track 1", "Track 2"}));
}

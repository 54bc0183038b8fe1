// The bundled input plug-ins through the host: the archive plug-in on
// archives written by the test, and the playlist plug-in on M3U/M3U8/PLS files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "plugins/ArchiveBounds.h"
#include "plugins/PlaylistEntry.h"
#include "support/TestUtil.h"
#include "tests/plugins/InputPluginTestSupport.h"

namespace {

QStringList FilesBelow(const QString &Folder) {
  QStringList Files;
  QDir Dir(Folder);
  for (const QString &Name :
       Dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name)) {
    const QFileInfo Info(Dir.filePath(Name));
    if (Info.isDir() && !Info.isSymLink()) {
      for (const QString &Inner : FilesBelow(Info.filePath())) Files.append(Name + "/" + Inner);
    } else {
      Files.append(Name);
    }
  }
  return Files;
}

class ArchivePlugin : public ::testing::Test {
protected:
  void SetUp() override {
    Program.InstallBundledPlugin("archive");
    LoadAllInputPlugins(0);
    ASSERT_EQ(InputPluginTable.LoadedInputPluginCount, 1);
  }
  TempProgramFolder Program;
  const QList<ArchiveMember> Members = {
      {"a.mp3", "first"},
      {"sub/", {}, ArchiveMember::Folder},
      {"sub/b.ogg", "second"},
      {"\u00dcn\u00efcode \u266a.mp3", "third"},
  };
};

TEST_F(ArchivePlugin, ClaimsItsFormatsAsArchives) {
  for (const char *Extension : {".zip", ".VSK", ".tar", ".7z"}) {
    SCOPED_TRACE(Extension);
    const int Index = FindInputPluginForExtension(Extension);
    ASSERT_EQ(Index, 0);
    EXPECT_EQ(InputPluginType(Index), int(VPINPUT_TYPE_ARCHIVE));
    // Its uses may run off the main thread (skins are unpacked there).
    EXPECT_TRUE(ArchivePluginRunsOnAnyThread(QStringLiteral("skin") + Extension));
  }
}

TEST_F(ArchivePlugin, ListsAndExtractsEveryFormat) {
  for (const char *Format : {"zip", "tar", "7z"}) {
    SCOPED_TRACE(Format);
    const QString Archive = Program.FilePath(QStringLiteral("music/album.") + Format);
    QDir().mkpath(Program.FilePath("music"));
    WriteArchive(Archive, Format, Members);

    QStringList Entries;
    ASSERT_TRUE(ListArchiveEntries(Archive, Entries));
    EXPECT_EQ(Entries, QStringList({"a.mp3", "sub/b.ogg", "\u00dcn\u00efcode \u266a.mp3"}));

    const QString Temp = Program.FilePath("tempunzipped");
    ASSERT_TRUE(ExtractArchiveEntries(Archive, "sub/b.ogg", Temp));
    EXPECT_EQ(FilesBelow(Temp + "/sub"), QStringList{"b.ogg"});
    EXPECT_EQ(testutil::ReadFile(Temp + "/sub/b.ogg"), "second");
    EXPECT_FALSE(ExtractArchiveEntries(Archive, "missing.mp3", Temp));

    const QString All = Temp + "/all";
    ASSERT_TRUE(ExtractAllArchiveEntries(Archive, All));
    EXPECT_EQ(FilesBelow(All), QStringList({"a.mp3", "sub/b.ogg", "\u00dcn\u00efcode \u266a.mp3"}));
    EXPECT_EQ(testutil::ReadFile(All + "/\u00dcn\u00efcode \u266a.mp3"), "third");
    DeleteFolderContents(Temp);
  }
}

TEST_F(ArchivePlugin, EmptyArchiveListsNothing) {
  const QString Archive = Program.FilePath("empty.zip");
  WriteArchive(Archive, "zip", {});
  QStringList Entries{"stale"};
  EXPECT_TRUE(ListArchiveEntries(Archive, Entries));
  EXPECT_TRUE(Entries.isEmpty());
}

TEST_F(ArchivePlugin, DamagedOrMissingArchivesFail) {
  const QString Damaged = Program.FilePath("damaged.zip");
  WriteArchive(Damaged, "zip", Members);
  QByteArray Bytes = testutil::ReadFile(Damaged);
  testutil::WriteFile(Damaged, Bytes.left(Bytes.size() / 2) + QByteArray(64, 'x'));
  QStringList Entries;
  EXPECT_FALSE(ListArchiveEntries(Program.FilePath("missing.zip"), Entries));
  testutil::WriteFile(Program.FilePath("text.zip"), "not an archive");
  EXPECT_FALSE(ListArchiveEntries(Program.FilePath("text.zip"), Entries));
  EXPECT_FALSE(ExtractAllArchiveEntries(Program.FilePath("text.zip"), Program.FilePath("tempunzipped")));
}

// Hostile members: nothing is written outside the folder, and since the
// archive is refused as a whole, nothing inside it either.
TEST_F(ArchivePlugin, HostileArchivesExtractNothing) {
  QTemporaryDir Outside;
  const QString Absolute = Outside.filePath("absolute.txt");
  const QString Temp = Program.FilePath("tempunzipped");
  const QString Target = Temp + "/target";
  QDir().mkpath(Target);
  ASSERT_EQ(symlink(Outside.path().toUtf8().constData(), (Target + "/planted").toUtf8().constData()), 0);

  const struct {
    const char *Name;
    const char *Format;
    QList<ArchiveMember> Members;
  } Cases[] = {
      {"dot-dot", "zip", {{"good.txt", "ok"}, {"../escaped.txt", "bad"}}},
      {"absolute", "zip", {{"good.txt", "ok"}, {Absolute, "bad"}}},
      {"symlink", "zip", {{"good.txt", "ok"}, {"link", {}, ArchiveMember::SymLink, Outside.path()}}},
      {"hard link", "tar", {{"good.txt", "ok"}, {"hard", {}, ArchiveMember::HardLink, "/etc/passwd"}}},
      {"through a planted link", "zip", {{"good.txt", "ok"}, {"planted/pwn.txt", "bad"}}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString Archive = Program.FilePath(QStringLiteral("hostile.") + C.Format);
    QFile::remove(Archive);
    WriteArchive(Archive, C.Format, C.Members);
    EXPECT_FALSE(ExtractAllArchiveEntries(Archive, Target));
    EXPECT_EQ(FilesBelow(Target), QStringList{"planted"});
    EXPECT_EQ(FilesBelow(Temp), QStringList{"target/planted"});
    EXPECT_TRUE(FilesBelow(Outside.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Program.FilePath("escaped.txt")));
  }

  // The listing offers only the harmless member.
  const QString Archive = Program.FilePath("listing.zip");
  WriteArchive(Archive, "zip",
               {{"good.txt", "ok"}, {"../escaped.txt", "bad"}, {"link", {}, ArchiveMember::SymLink, "/"}});
  QStringList Entries;
  ASSERT_TRUE(ListArchiveEntries(Archive, Entries));
  EXPECT_EQ(Entries, QStringList{"good.txt"});
}

// Archives that unpack to far more than they could honestly hold (a zip of
// zeros packs about 1000:1) are refused before anything is written, saying
// why; the fixtures stay small on disk. A pipe in the archive's place is
// refused without being opened.
TEST_F(ArchivePlugin, BombsAndPipesAreRefusedWithNothingLeft) {
  const QString Temp = Program.FilePath("tempunzipped");
  QDir().mkpath(Temp);
  const struct {
    const char *Name;
    QList<ArchiveMember> Members;
  } Cases[] = {
      {"one member of 2 GiB", {{"small.txt", "ok"}, [] {
         ArchiveMember Bomb("album/huge.wav");
         Bomb.ZeroBytes = int64_t(2) << 30;
         return Bomb;
       }()}},
      {"100 MiB from an archive of a few hundred KB", {{"small.txt", "ok"}, [] {
         ArchiveMember Bomb("sub/zeros.wav");
         Bomb.ZeroBytes = int64_t(100) << 20;
         return Bomb;
       }()}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString Archive = Program.FilePath("bomb.zip");
    QFile::remove(Archive);
    WriteArchive(Archive, "zip", C.Members);
    ASSERT_LT(QFileInfo(Archive).size(), 8 << 20);
    EXPECT_FALSE(ExtractAllArchiveEntries(Archive, Temp));
    EXPECT_TRUE(LastArchiveExtractionFailure().contains("larger")) << LastArchiveExtractionFailure().toStdString();
    EXPECT_FALSE(ExtractArchiveEntries(Archive, C.Members.last().Name, Temp));
    EXPECT_TRUE(LastArchiveExtractionFailure().contains("larger"));
    EXPECT_EQ(FilesBelow(Temp), QStringList{});
    QFile::remove(Archive);
  }

  const QString Pipe = Program.FilePath("pipe.zip");
  ASSERT_EQ(mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
  QStringList Entries;
  EXPECT_FALSE(ListArchiveEntries(Pipe, Entries));
  EXPECT_FALSE(ExtractAllArchiveEntries(Pipe, Temp));
  EXPECT_TRUE(LastArchiveExtractionFailure().contains("pipe"));
  EXPECT_EQ(FilesBelow(Temp), QStringList{});
}

// Headers may lie: a member whose headers say 4 KB while it unpacks to far
// more is refused (unpacking stops at the declared size or at the bound of
// its kind, whichever comes first), and what it had written is taken away. A compressed skin is refused from
// its size on disk before a byte is read, and from a member count of its own.
TEST_F(ArchivePlugin, LyingOrOversizedArchivesAreHeldToTheirRealBytes) {
  const QString Temp = Program.FilePath("tempunzipped");
  QDir().mkpath(Temp);
  const struct {
    const char *Name;
    const char *File;
    int64_t RealBytes;
  } Lies[] = {
      {"music archive past its 64 MiB allowance", "lies.zip", int64_t(80) << 20},
      {"compressed skin past its member bound", "lies.vsk", int64_t(40) << 20},
  };
  for (const auto &C : Lies) {
    SCOPED_TRACE(C.Name);
    const QString Archive = Program.FilePath(C.File);
    WriteZipWithLyingMember(Archive, "Deck_BackgroundImageActive.bmp", 4096, C.RealBytes);
    ASSERT_LT(QFileInfo(Archive).size(), 1 << 20);
    EXPECT_FALSE(ExtractAllArchiveEntries(Archive, Temp));
    EXPECT_EQ(FilesBelow(Temp), QStringList{});
  }

  // A skin whose file alone is past the bound: a small honest archive with a
  // hole after it (sparse, no disk).
  const QString Big = Program.FilePath("big.vsk");
  WriteArchive(Big, "zip", {{"velmapskin.ini", "[x]"}});
  {
    QFile File(Big);
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    ASSERT_TRUE(File.resize(CompressedSkinBounds.MaxArchiveBytes + 1));
  }
  QStringList Entries;
  EXPECT_FALSE(ListArchiveEntries(Big, Entries));
  EXPECT_FALSE(ExtractAllArchiveEntries(Big, Temp));
  EXPECT_TRUE(LastArchiveExtractionFailure().contains("larger than a compressed skin ever is"))
      << LastArchiveExtractionFailure().toStdString();
  EXPECT_EQ(FilesBelow(Temp), QStringList{});

  // Members are counted as they are read, by the bound of the archive's kind:
  // a skin of 1,001 tiny members is refused, the same members zipped as an
  // album are not.
  QList<ArchiveMember> Many;
  for (int i = 0; i <= CompressedSkinBounds.MaxMembers; ++i) Many.append(ArchiveMember(QString::number(i), "x"));
  WriteArchive(Program.FilePath("many.vsk"), "zip", Many);
  WriteArchive(Program.FilePath("many.zip"), "zip", Many);
  EXPECT_FALSE(ExtractAllArchiveEntries(Program.FilePath("many.vsk"), Temp));
  EXPECT_TRUE(LastArchiveExtractionFailure().contains("more than 1,000 members"))
      << LastArchiveExtractionFailure().toStdString();
  EXPECT_EQ(FilesBelow(Temp), QStringList{});
  EXPECT_TRUE(ListArchiveEntries(Program.FilePath("many.zip"), Entries));
  EXPECT_EQ(Entries.size(), Many.size());
}

// A use broken off by the host's cancel query (a road out while an archive
// is listed or a member extracted off the main thread) ends with its own
// result, lists nothing and leaves nothing of the member on disk.
TEST_F(ArchivePlugin, ACancelledUseEndsAndLeavesNothing) {
  const QString Temp = Program.FilePath("tempunzipped");
  QDir().mkpath(Temp);
  QList<ArchiveMember> Many;
  for (int i = 0; i < 2000; ++i) Many.append(ArchiveMember(QString::number(i) + ".mp3", "x"));
  WriteArchive(Program.FilePath("many.tar"), "tar", Many);
  ArchiveMember Big("big.wav");
  Big.ZeroBytes = int64_t(32) << 20;
  WriteArchive(Program.FilePath("big.zip"), "zip", {Big});
  tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record = InputPluginTable.LoadedInputPlugins[0];
  ASSERT_NE(Record->SetCancelQuery, nullptr);

  struct TQuery {
    int Asked = 0;
    std::function<bool(int)> Yes;  // from the number of times asked
  };
  const auto Ask = [](void *Context) -> int32_t {
    auto *Query = static_cast<TQuery *>(Context);
    return Query->Yes(++Query->Asked) ? 1 : 0;
  };
  const QString BigCopy = Temp + "/big.wav";
  const struct {
    const char *Name;
    std::function<int32_t()> Use;
    std::function<bool(int)> Yes;
  } Cases[] = {
      {"a listing, a hundred members in",
       [&] { return CallInputPluginOpenFile(Record, Program.FilePath("many.tar")); },
       [](int Asked) { return Asked > 100; }},
      {"an extraction, once the member is on disk",
       [&] { return CallInputPluginExtractFile(Record, Program.FilePath("big.zip") + "/big.wav", Temp); },
       [&](int) { return QFileInfo::exists(BigCopy); }},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TQuery Query{0, C.Yes};
    CallInputPluginBegin(Record);
    Record->SetCancelQuery(Ask, &Query);
    EXPECT_EQ(C.Use(), int32_t(VPINPUT_EXTRACT_CANCELLED));
    Record->SetCancelQuery(nullptr, nullptr);
    QByteArray Records;
    EXPECT_TRUE(ReadInputPluginResultRecords(Record, Records));
    EXPECT_TRUE(Records.isEmpty());
    CallInputPluginFinish(Record);
    EXPECT_GT(Query.Asked, 1);
    EXPECT_EQ(FilesBelow(Temp), QStringList{});
  }
  // The next use, not broken off, runs whole.
  EXPECT_TRUE(ExtractArchiveEntries(Program.FilePath("big.zip"), "big.wav", Temp));
  EXPECT_EQ(QFileInfo(BigCopy).size(), Big.ZeroBytes);
}

// A member whose name leads outside its folder is refused with the reason.
TEST_F(ArchivePlugin, UnsafeMembersAreRefusedWithTheReason) {
  const QString Archive = Program.FilePath("escape.zip");
  WriteArchive(Archive, "zip", {{"good.txt", "ok"}, {"../escaped.txt", "bad"}});
  EXPECT_FALSE(ExtractAllArchiveEntries(Archive, Program.FilePath("tempunzipped")));
  EXPECT_TRUE(LastArchiveExtractionFailure().contains("outside its folder"));
  WriteArchive(Program.FilePath("fine.zip"), "zip", {{"good.txt", "ok"}});
  EXPECT_TRUE(ExtractAllArchiveEntries(Program.FilePath("fine.zip"), Program.FilePath("tempunzipped")));
  EXPECT_TRUE(LastArchiveExtractionFailure().isEmpty());
}

// ---- Playlist plug-in ----------------------------------------------------------

class PlaylistPlugin : public ::testing::Test {
protected:
  void SetUp() override {
    Program.InstallBundledPlugin("playlist");
    LoadAllInputPlugins(0);
    ASSERT_EQ(InputPluginTable.LoadedInputPluginCount, 1);
  }

  // What the player does with a playlist file: the plug-in for its extension
  // reads it and hands back records.
  bool Read(const QString &File, QList<TPlayListBoxItem> &Entries) {
    const int Index = FindInputPluginForExtension("." + QFileInfo(File).suffix());
    if (Index < 0 || InputPluginType(Index) != int(VPINPUT_TYPE_PLAYLIST)) return false;
    auto *Plugin = InputPluginTable.LoadedInputPlugins[Index];
    CallInputPluginBegin(Plugin);
    QByteArray Bytes;
    const bool Read = CallInputPluginOpenFile(Plugin, File) == 0 &&
                      ReadInputPluginResultRecords(Plugin, Bytes) &&
                      ReadPlayListBoxItems(Bytes, Entries);
    CallInputPluginFinish(Plugin);
    return Read;
  }

  bool Save(const QString &File, const QList<TPlayListBoxItem> &Entries) {
    auto *Plugin = InputPluginTable.LoadedInputPlugins[0];
    TPlaylistStream Stream;
    for (const TPlayListBoxItem &Entry : Entries) WritePlayListBoxItem(Stream, Entry);
    CallInputPluginBegin(Plugin);
    const bool Offered = SetInputPluginSaveRecords(Plugin, Stream.Data);
    const int32_t Result = CallInputPluginExtractFile(Plugin, File, "");
    CallInputPluginFinish(Plugin);
    return Offered && Result == 0;
  }

  static TPlayListBoxItem Entry(const QString &Name, int32_t Length = 0, const QString &Artist = {},
                                const QString &Title = {}) {
    TPlayListBoxItem Item = NewPlayListBoxItem(Name);
    Item.PlaylistItemPlaybackLength = Length;
    Item.PlaylistItemArtist = Artist;
    Item.PlaylistItemTitle = Title;
    return Item;
  }

  TempProgramFolder Program;
};

TEST_F(PlaylistPlugin, ReadsM3uM3u8AndPls) {
  const QString Lists = Program.FilePath("lists");
  testutil::WriteFile(Lists + "/music/a.mp3", "x");  // one entry exists, the others do not
  const struct {
    const char *File;
    QByteArray Text;
    QList<TPlayListBoxItem> Expected;
  } Cases[] = {
      {"crlf-bom.m3u",
       "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:215,Abba - Waterloo\r\nmusic/a.mp3\r\n\r\n"
       "#EXTINF:-1,Radio\r\nhttp://radio.example/stream\r\n/abs/missing.ogg\r\n"
       "..\\other\\win.mp3\r\nfile:///abs/uri%20name.mp3\r\n",
       {Entry(Lists + "/music/a.mp3", 215, "Abba", "Waterloo"),
        Entry("http://radio.example/stream", -1, {}, "Radio"), Entry("/abs/missing.ogg"),
        Entry(Program.Path() + "/other/win.mp3"), Entry("/abs/uri name.mp3")}},
      {"utf8.m3u8", "#EXTM3U\n#EXTINF:100,Mot\xC3\xB6rhead - Ace \xE2\x99\xAA\nm\xC3\xBCsic.mp3\n",
       {Entry(Lists + "/m\u00fcsic.mp3", 100, "Mot\u00f6rhead", "Ace \u266a")}},
      {"old.m3u", "caf\xe9.mp3\r", {Entry(Lists + "/caf\u00e9.mp3")}},
      {"radio.pls",
       "[playlist]\r\nFile2=b.mp3\r\nTitle2=B\r\nfile1=https://x.example/y\r\nLength1=-1\r\n"
       "Title1=Radio One\r\nLength2=12\r\nNumberOfEntries=2\r\nVersion=2\r\n",
       {Entry("https://x.example/y", -1, {}, "Radio One"), Entry(Lists + "/b.mp3", 12, {}, "B")}},
      // Entries by number whatever the order of the lines; the last line of
      // a kind counts, blanks around a value do not, an entry without a file
      // is none.
      {"repeated.pls",
       "[playlist]\nTitle3=Three\nFile3=first.mp3\nFile1=one.mp3\nFile3= third.mp3 \nLength3=5\n"
       "Title2=No file\nFile4=x.mp3\nFile4=\nLength1=x\n",
       {Entry(Lists + "/one.mp3"), Entry(Lists + "/third.mp3", 5, {}, "Three")}},
      // One byte that is not UTF-8 makes the whole file Windows-1252, lines
      // that would read as UTF-8 too.
      {"old.pls", "[playlist]\r\nFile1=caf\xe9.mp3\r\nTitle1=Mot\xC3\xB6rhead - A\xE9\r\n",
       {Entry(Lists + "/caf\u00e9.mp3", 0, "Mot\u00c3\u00b6rhead", "A\u00e9")}},
      {"bom.pls", "\xEF\xBB\xBF[playlist]\nFile1=m\xC3\xBCsic.mp3\n", {Entry(Lists + "/m\u00fcsic.mp3")}},
      {"empty.m3u", "#EXTM3U\n", {}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.File);
    const QString File = Lists + "/" + C.File;
    testutil::WriteFile(File, C.Text);
    QList<TPlayListBoxItem> Entries;
    ASSERT_TRUE(Read(File, Entries));
    EXPECT_EQ(Entries, C.Expected);
  }
  QList<TPlayListBoxItem> Entries;
  EXPECT_FALSE(Read(Lists + "/missing.m3u", Entries));
}

TEST_F(PlaylistPlugin, SavesAndReadsBack) {
  const QList<TPlayListBoxItem> Entries = {
      Entry("/music/a.mp3", 215, "Abba", "Waterloo"),
      Entry("http://radio.example/stream", -1, {}, "Radio"),
      Entry("/music/\u00fc.ogg", 3),
  };
  for (const char *Name : {"saved.m3u8", "saved.pls"}) {
    SCOPED_TRACE(Name);
    const QString File = Program.FilePath(Name);
    testutil::WriteFile(File, "old");
    ASSERT_TRUE(Save(File, Entries));
    QList<TPlayListBoxItem> Read;
    ASSERT_TRUE(this->Read(File, Read));
    EXPECT_EQ(Read, Entries);
  }
  EXPECT_FALSE(Save(Program.FilePath("no/such/folder.m3u"), Entries));
}

TEST_F(PlaylistPlugin, LineBreaksNeverAddLinesOfTheirOwn) {
  // A name with a line break cannot be one line of the file: it is left out.
  // A title with one keeps its text on one line.
  const QList<TPlayListBoxItem> Entries = {
      Entry("/music/a.mp3", 1, "Ab\nba", "Water\r\nloo"),
      Entry("/music/evil\nhttp://injected.example/x", 2),
      Entry("/music/cr\r.mp3", 3),
      Entry("/music/b.mp3", 4, {}, "Title\r/music/title-injected.mp3"),
  };
  const QList<TPlayListBoxItem> Expected = {
      Entry("/music/a.mp3", 1, "Ab ba", "Water loo"),
      Entry("/music/b.mp3", 4, {}, "Title /music/title-injected.mp3"),
  };
  for (const char *Name : {"breaks.m3u", "breaks.pls"}) {
    SCOPED_TRACE(Name);
    const QString File = Program.FilePath(Name);
    ASSERT_TRUE(Save(File, Entries));
    QList<TPlayListBoxItem> Read;
    ASSERT_TRUE(this->Read(File, Read));
    EXPECT_EQ(Read, Expected);
  }
}

// ---- Picture plug-in -----------------------------------------------------------

TEST(PicturePlugin, DecodesArtworkFormats) {
  TempProgramFolder Program;
  Program.InstallBundledPlugin("picture");
  LoadAllInputPlugins(0);
  QImage Source(3, 2, QImage::Format_ARGB32);
  Source.fill(0xFF2040F0u);
  Source.setPixel(2, 1, 0xFFF04020u);
  for (const char *Extension : {"png", "bmp", "jpg"}) {
    SCOPED_TRACE(Extension);
    const QString File = Program.FilePath(QStringLiteral("cover.") + Extension);
    ASSERT_TRUE(Source.save(File, nullptr, 100));
    QImage Bitmap;
    ASSERT_TRUE(LoadPictureThroughInputPlugin(File, Bitmap));
    ASSERT_EQ(Bitmap.size(), Source.size());
    if (QLatin1String(Extension) != QLatin1String("jpg")) {  // lossless ones match exactly
      EXPECT_EQ(Bitmap.pixel(0, 0), 0xFF2040F0u);
      EXPECT_EQ(Bitmap.pixel(2, 1), 0xFFF04020u);
    }
  }
  testutil::WriteFile(Program.FilePath("broken.png"), "\x89PNG not really");
  QImage Kept;
  EXPECT_FALSE(LoadPictureThroughInputPlugin(Program.FilePath("broken.png"), Kept));
  EXPECT_TRUE(Kept.isNull());
}

}  // namespace

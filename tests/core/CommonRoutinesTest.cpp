#include "CoreTestSupport.h"
#include "support/TestUtil.h"

#include "core/CommonRoutines.h"
#include "core/DelayedSave.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"

#include <atomic>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

namespace {

// ---- Times and texts ---------------------------------------------------------

TEST(CommonRoutines, TimeConversions) {
  struct Split {
    int64_t seconds;
    int32_t minutes, secs;
  };
  for (const Split &c : {Split{3725, 62, 5}, Split{-1, 0, 0}, Split{0, 0, 0}, Split{59, 0, 59},
                         Split{60, 1, 0}, Split{int64_t(6000) * 60 + 7, 6000, 7}}) {
    int32_t minutes = -5, secs = -5;
    SecondsToMinutesSeconds(c.seconds, minutes, secs);
    EXPECT_EQ(minutes, c.minutes) << c.seconds;
    EXPECT_EQ(secs, c.secs) << c.seconds;
  }
  struct Join {
    int32_t minutes, secs;
    int64_t seconds;
  };
  for (const Join &c : {Join{2, 5, 125}, Join{-1, 5, 0}, Join{5, -1, 0}, Join{0, 0, 0},
                        Join{INT32_MAX, 59, int64_t(INT32_MAX) * 60 + 59}}) {
    int64_t seconds = -5;
    MinutesSecondsToSeconds(c.minutes, c.secs, seconds);
    EXPECT_EQ(seconds, c.seconds) << c.minutes << ":" << c.secs;
  }
}

TEST(CommonRoutines, ReplaceAllTextReplacesEveryOccurrenceAndEnds) {
  struct Case {
    const char *text, *find, *replace;
    bool caseSensitive;
    const char *expected;
  };
  const Case cases[] = {
      {"%02 - x - %02", "%02", "Abba", false, "Abba - x - Abba"},
      // A replacement holding the search text is not searched again.
      {"a %01 b %01", "%01", "<%01>", false, "a <%01> b <%01>"},
      {"aaa", "a", "aa", true, "aaaaaa"},
      {"xaa", "xa", "x", true, "xa"},
      {"Title %aB", "%Ab", "z", false, "Title z"},
      {"Title %aB", "%Ab", "z", true, "Title %aB"},
      {"nothing here", "%09", "z", false, "nothing here"},
      {"abc", "", "z", false, "abc"},
      {"", "a", "z", false, ""},
  };
  for (const Case &c : cases) {
    QString text = QString::fromUtf8(c.text);
    ReplaceAllText(text, QString::fromUtf8(c.find), QString::fromUtf8(c.replace), c.caseSensitive);
    EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.text << " / " << c.find;
  }
}

// Random texts over a small alphabet full of delimiters and placeholders:
// the routines end, never touch memory they should not, and keep their rules.
TEST(CommonRoutines, TextAndPathRoutinesHoldForAnyInput) {
  const QString alphabet = QStringLiteral("aAb%01\\/. -");
  quint32 seed = 12345;
  auto randomText = [&](int maxLength) {
    QString text;
    seed = seed * 1103515245u + 12345u;
    const int length = int((seed >> 16) % quint32(maxLength + 1));
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[int((seed >> 16) % quint32(alphabet.size()))];
    }
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const QString text = randomText(24), find = randomText(3), replace = randomText(5);
    const bool caseSensitive = round % 2 == 0;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Left to right, each match replaced once, the replacement never rescanned.
    QString expected;
    for (qsizetype i = 0; i < text.size();) {
      if (!find.isEmpty() && QStringView(text).mid(i, find.size()).compare(find, cs) == 0) {
        expected += replace;
        i += find.size();
      } else {
        expected += text[i++];
      }
    }
    QString replaced = text;
    ReplaceAllText(replaced, find, replace, caseSensitive);
    ASSERT_EQ(replaced, expected) << text.toStdString() << " / " << find.toStdString();

    const QString fileName = randomText(20), artist = randomText(6), album = randomText(6);
    const QString base = BuildArtworkBaseName(fileName, artist, album);
    const QString folder = fileName.left(fileName.size() - ExtractFileNameOnly(fileName).size());
    ASSERT_TRUE(base.startsWith(folder)) << fileName.toStdString();
    ASSERT_EQ(ExtractFileNameOnly(base), base.mid(folder.size())) << fileName.toStdString();
    QString splitArtist, splitTitle;
    SplitArtistAndTitleFromFileName(fileName, splitArtist, splitTitle);
    ASSERT_FALSE(splitTitle.contains(QLatin1Char('/')) || splitTitle.contains(QLatin1Char('\\')));
  }
}

TEST(CommonRoutines, CutTaggedValueFromLine) {
  QString line = QStringLiteral("urllink=http://radio/a;URLDescription=Radio A;");
  QString value;
  EXPECT_TRUE(CutTaggedValueFromLine(line, QStringLiteral("URLLink="), QLatin1Char(';'), value));
  EXPECT_EQ(value, QStringLiteral("http://radio/a"));
  EXPECT_EQ(line, QStringLiteral("URLDescription=Radio A;"));
  EXPECT_TRUE(CutTaggedValueFromLine(line, QStringLiteral("URLDescription="), QLatin1Char(';'), value));
  EXPECT_EQ(value, QStringLiteral("Radio A"));
  EXPECT_TRUE(line.isEmpty());

  line = QStringLiteral("EncName=Lame");  // no terminator
  EXPECT_TRUE(CutTaggedValueFromLine(line, QStringLiteral("EncName="), QLatin1Char(';'), value));
  EXPECT_TRUE(value.isEmpty());
  EXPECT_EQ(line, QStringLiteral("EncName=Lame"));

  line = QStringLiteral("Other=x;");
  value = QStringLiteral("old");
  EXPECT_FALSE(CutTaggedValueFromLine(line, QStringLiteral("EncName="), QLatin1Char(';'), value));
  EXPECT_TRUE(value.isEmpty());
  EXPECT_EQ(line, QStringLiteral("Other=x;"));
}

TEST(CommonRoutines, IsUrlLooksAtTheSchemeAtTheStart) {
  const std::pair<const char *, bool> cases[] = {
      {"HTTP://Example.org/a.mp3", true}, {"https://example.org", true},
      {"ftp://host/file", true},         {"MMS://host/stream", true},
      {"/music/http://x.mp3", false},    {"C:\\m\\http://x.mp3", false},
      {"httpx://host", false},           {"http:/host", false},
      {" http://host", false},           {"", false},
  };
  for (const auto &[name, expected] : cases) EXPECT_EQ(IsUrl(QString::fromUtf8(name)), expected) << name;
}

TEST(CommonRoutines, SplitArtistAndTitleFromFileName) {
  struct Case {
    const char *fileName, *artist, *title;
  };
  const Case cases[] = {
      {"C:\\m\\abba - waterloo.mp3", "Abba", "Waterloo"},
      {"/m/abba - waterloo.mp3", "Abba", "Waterloo"},
      {"C:\\m\\song.mp3", "Unknown Artist", "Song"},
      {"C:\\m\\a-.mp3", "A", "Untitled"},
      {"/m/artist - title - live.mp3", "Artist", "Title - live"},
      {"/m/   -x.mp3", "", "X"},  // blanks are not empty before trimming
      {"/m/\xc3\xbc - \xc3\xa9t\xc3\xa9.flac", "\xc3\xbc", "\xc3\xa9t\xc3\xa9"},  // only a to z
      {"/m.d/noext", "Unknown Artist", "Noext"},
      {"", "Unknown Artist", "Untitled"},
  };
  for (const Case &c : cases) {
    QString artist, title;
    SplitArtistAndTitleFromFileName(QString::fromUtf8(c.fileName), artist, title);
    EXPECT_EQ(artist, QString::fromUtf8(c.artist)) << c.fileName;
    EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.fileName;
  }
}

TEST(CommonRoutines, TextConversionsForCLibraries) {
  EXPECT_STREQ(StringToPChar(QString()).constData(), "");
  EXPECT_STREQ(StringToPChar(QStringLiteral("b\u00e4nd")).constData(), "b\xc3\xa4nd");
  const std::u16string wide = StringToWidePChar(QStringLiteral("b\u00e4nd"));
  EXPECT_EQ(wide, std::u16string(u"b\u00e4nd"));
  EXPECT_EQ(wide.c_str()[wide.size()], u'\0');
  EXPECT_EQ(DecodeFileText("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
  EXPECT_EQ(DecodeFileText("caf\xe9 \x80"), QStringLiteral("caf\u00e9 \u20ac"));
}

// ---- Program paths -----------------------------------------------------------

TEST(ProgramPaths, NamesBesideTheExecutable) {
  struct Case {
    const char *exe, *folder, *ini;
  };
  for (const Case &c : {Case{"/opt/velmora/velmap5", "/opt/velmora", "/opt/velmora/velmap5.ini"},
                        Case{"/a/b.c/prog", "/a/b.c", "/a/b.c/prog.ini"},
                        Case{"/x/velmap5.exe", "/x", "/x/velmap5.ini"}}) {
    SetProgramExecutablePath(QString::fromUtf8(c.exe));
    EXPECT_EQ(ProgramFolderPath(), QString::fromUtf8(c.folder));
    EXPECT_EQ(ProgramFileWithExtension(QStringLiteral(".ini")), QString::fromUtf8(c.ini));
  }
  SetProgramExecutablePath(QString());
  EXPECT_EQ(ProgramExecutablePath(), QCoreApplication::applicationFilePath());
  EXPECT_EQ(ProgramFolderPath(), QCoreApplication::applicationDirPath());
}

// ---- Files and folders -------------------------------------------------------

class FolderRoutinesTest : public ProgramFolderTest {
protected:
  void Touch(const QString &name) { testutil::WriteFile(InFolder(name), "x"); }
  QStringList Scan(const QString &sub, const QString &mask, bool recursive = false) {
    QStringList found;
    if (recursive)
      AddFolderFilesToListRecursive(InFolder(sub), mask, found);
    else
      AddFolderFilesToList(InFolder(sub), mask, found);
    for (QString &name : found) name = QDir(folder.path()).relativeFilePath(name);
    found.sort();
    return found;
  }
};

TEST_F(FolderRoutinesTest, FolderScansMatchExtensionsWithoutRegardToCase) {
  for (const char *name : {"m/a.mp3", "m/B.MP3", "m/c.mp3x", "m/d.wav", "m/sub/e.Mp3",
                           "m/sub/deeper/f.mp3", "m/other/g.wav"})
    Touch(QString::fromUtf8(name));
  QDir().mkpath(InFolder("m/empty"));
  // A link back up must not make the recursive scan run for ever.
  ASSERT_TRUE(QFile::link(InFolder("m"), InFolder("m/sub/loop")));

  EXPECT_EQ(Scan("m", "*.mp3"), (QStringList{"m/B.MP3", "m/a.mp3"}));
  EXPECT_EQ(Scan("m/", "*.MP3"), (QStringList{"m/B.MP3", "m/a.mp3"}));
  EXPECT_EQ(Scan("m", "*.mp3", true),
            (QStringList{"m/B.MP3", "m/a.mp3", "m/sub/deeper/f.mp3", "m/sub/e.Mp3"}));
  EXPECT_EQ(Scan("m", "*.ogg", true), QStringList{});
  EXPECT_EQ(Scan("m\\sub", "*.mp3"), QStringList{"m/sub/e.Mp3"});  // a stored Windows-era name
  EXPECT_EQ(Scan("missing", "*.mp3", true), QStringList{});
}

// A folder's files and sub-folders come in name order, numbers by value and
// letter case aside, whatever order the directory keeps them in.
TEST_F(FolderRoutinesTest, FolderFilesComeInNameOrder) {
  for (const char *name : {"n/Track 10.mp3", "n/track 02.mp3", "n/Track 1.mp3", "n/b/3.mp3", "n/a/9.mp3",
                           "n/C/1.mp3", "n/A10/1.mp3", "n/A9/1.mp3", "n/Track 3.mp3"})
    Touch(QString::fromUtf8(name));
  QStringList found;
  AddFolderFilesToList(InFolder("n"), QStringLiteral("*.mp3"), found);
  for (QString &name : found) name = QDir(folder.path()).relativeFilePath(name);
  EXPECT_EQ(found, (QStringList{"n/Track 1.mp3", "n/track 02.mp3", "n/Track 3.mp3", "n/Track 10.mp3"}));
  found.clear();
  AddFolderFilesToListRecursive(InFolder("n"), QStringLiteral("*.mp3"), found);
  for (QString &name : found) name = QDir(folder.path()).relativeFilePath(name);
  EXPECT_EQ(found, (QStringList{"n/Track 1.mp3", "n/track 02.mp3", "n/Track 3.mp3", "n/Track 10.mp3", "n/a/9.mp3",
                                "n/A9/1.mp3", "n/A10/1.mp3", "n/b/3.mp3", "n/C/1.mp3"}));
}

// One walk takes every extension: each real folder is listed once, whatever
// the number of extensions asked for, and the files come grouped by
// extension in the order asked, as one scan per extension gave them.
// Links to folders lead no further than the folder given: a link to its
// parent, to a folder outside or round in a loop adds nothing twice and
// nothing from outside.
TEST_F(FolderRoutinesTest, OneWalkTakesEveryExtensionAndStaysInsideTheFolder) {
  for (const char *name : {"outside/far.mp3", "top/a.mp3", "top/b.ogg", "top/sub/c.mp3", "top/sub/d.OGG",
                           "top/sub/deeper/e.wav", "top/sub/deeper/f.mp3"})
    Touch(QString::fromUtf8(name));
  ASSERT_TRUE(QFile::link(InFolder("top"), InFolder("top/sub/up")));
  ASSERT_TRUE(QFile::link(folder.path(), InFolder("top/sub/parent")));
  ASSERT_TRUE(QFile::link(InFolder("outside"), InFolder("top/far")));
  ASSERT_TRUE(QFile::link(InFolder("top/sub/deeper"), InFolder("top/sub/z-again")));
  const QStringList extensions = {QStringLiteral(".mp3"), QStringLiteral(".ogg"), QStringLiteral(".MP3")};
  const auto relative = [this](QStringList names) {
    for (QString &name : names) name = QDir(folder.path()).relativeFilePath(name);
    return names;
  };

  const TFolderWalk walk = WalkFolderForExtensions(InFolder("top"), extensions, true);
  EXPECT_EQ(relative(walk.Files), (QStringList{"top/a.mp3", "top/sub/c.mp3", "top/sub/deeper/f.mp3", "top/b.ogg",
                                               "top/sub/d.OGG"}));
  EXPECT_EQ(walk.FoldersListed, 3);  // top, sub, deeper
  EXPECT_FALSE(walk.Cancelled);
  EXPECT_FALSE(walk.Full);
  QStringList perExtension;
  for (const QString &extension : {QStringLiteral(".mp3"), QStringLiteral(".ogg")})
    AddFolderFilesToListRecursive(InFolder("top"), QLatin1Char('*') + extension, perExtension);
  EXPECT_EQ(walk.Files, perExtension);

  const TFolderWalk flat = WalkFolderForExtensions(InFolder("top"), extensions, false);
  EXPECT_EQ(relative(flat.Files), (QStringList{"top/a.mp3", "top/b.ogg"}));
  EXPECT_EQ(flat.FoldersListed, 1);

  // Stopped one file past the limit, and before the first folder once cancelled.
  const TFolderWalk full = WalkFolderForExtensions(InFolder("top"), extensions, true, 2);
  EXPECT_TRUE(full.Full);
  EXPECT_EQ(full.Files.size(), 3);
  const std::atomic<bool> cancel{true};
  const TFolderWalk cancelled = WalkFolderForExtensions(InFolder("top"), extensions, true, 100, &cancel);
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_EQ(cancelled.FoldersListed, 0);
  EXPECT_TRUE(cancelled.Files.isEmpty());
}

TEST_F(FolderRoutinesTest, DvdFolderGivesOnlyItsStartFile) {
  for (const char *name : {"dvd/VIDEO_TS/VIDEO_TS.IFO", "dvd/VIDEO_TS/VTS_01_0.IFO",
                           "dvd/VIDEO_TS/VTS_01_1.VOB", "plain/VTS_01_0.IFO", "plain/x.vob"})
    Touch(QString::fromUtf8(name));
  EXPECT_EQ(Scan("dvd/VIDEO_TS", "*.ifo"), QStringList{"dvd/VIDEO_TS/VIDEO_TS.IFO"});
  EXPECT_EQ(Scan("dvd/VIDEO_TS", "*.vob"), QStringList{});
  EXPECT_EQ(Scan("plain", "*.ifo"), QStringList{"plain/VTS_01_0.IFO"});
  EXPECT_EQ(Scan("plain", "*.vob"), QStringList{"plain/x.vob"});
}

TEST_F(FolderRoutinesTest, ExpandPathToRealNamesUsesTheStoredSpelling) {
  Touch("Music/The Band/Song.MP3");
  const QString base = folder.path();
  EXPECT_EQ(ExpandPathToRealNames(base + "/music/THE BAND/song.mp3"), base + "/Music/The Band/Song.MP3");
  EXPECT_EQ(ExpandPathToRealNames(base + "/Music/./x/../The Band/"), base + "/Music/The Band");
  EXPECT_EQ(ExpandPathToRealNames(base + "/Music/Nobody/song.mp3"), base + "/Music");
  EXPECT_EQ(ExpandPathToRealNames(QStringLiteral("/")), QStringLiteral("/"));
}

// Many names that differ from the stored ones only in case, in one big
// folder: a batch lists each folder once, not once per name (quadratic for
// the 20,000 paths of one hand-over), and finds the same spellings.
TEST_F(FolderRoutinesTest, ExpandPathToRealNamesListsEachFolderOncePerBatch) {
  const int count = 2000;
  for (int i = 0; i < count; ++i) Touch(QStringLiteral("Big/Song %1.MP3").arg(i));
  Touch("Big/Sub/Deep.Mp3");
  const QString base = folder.path();
  const int64_t before = FolderListingCount();
  {
    const FolderListingBatch batch;
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(ExpandPathToRealNames(base + QStringLiteral("/big/song %1.mp3").arg(i)),
                base + QStringLiteral("/Big/Song %1.MP3").arg(i));
    EXPECT_EQ(ExpandPathToRealNames(base + "/BIG/sub/deep.mp3"), base + "/Big/Sub/Deep.Mp3");
    EXPECT_EQ(ExpandPathToRealNames(base + "/big/Nobody.mp3"), base + "/Big");
  }
  // The folder holding "Big", "Big" and "Big/Sub": three listings for the batch.
  EXPECT_EQ(FolderListingCount() - before, 3);
  // Outside a batch nothing is kept: a file made since is found.
  Touch("Big/Later.mp3");
  EXPECT_EQ(ExpandPathToRealNames(base + "/big/LATER.MP3"), base + "/Big/Later.mp3");
}

TEST_F(FolderRoutinesTest, FileDateIsPackedLikeDosDates) {
  Touch("song.mp3");
  QFile file(InFolder("song.mp3"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2009, 7, 14), QTime(13, 45, 31)),
                               QFileDevice::FileModificationTime));
  file.close();
  const int32_t expected = (29 << 25) | (7 << 21) | (14 << 16) | (13 << 11) | (45 << 5) | 15;
  EXPECT_EQ(GetFileDateByName(InFolder("song.mp3")), expected);
  EXPECT_EQ(GetFileDateByName(InFolder("SONG.mp3")), expected);
  EXPECT_EQ(GetFileDateByName(InFolder("none.mp3")), -1);
}

TEST_F(FolderRoutinesTest, ArtworkNamesStayInTheirFolder) {
  struct Case {
    const char *fileName, *artist, *album, *base;
  };
  const Case cases[] = {
      {"/m/x/song.mp3", "Abba", "Gold", "/m/x/Abba - Gold"},
      {"/m/x/song.mp3", "AC/DC", "../../etc/passwd", "/m/x/AC_DC - .._.._etc_passwd"},
      {"/m/x/song.mp3", "a\\b", "c", "/m/x/a_b - c"},
      {"/m/x/song.mp3", "", "Gold", "/m/x/song"},
      {"/m/x/song.mp3", "Abba", "", "/m/x/song"},
      {"/m/x.y/song", "", "", "/m/x.y/song"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BuildArtworkBaseName(c.fileName, c.artist, c.album), QString::fromUtf8(c.base))
        << c.artist << " / " << c.album;

  Touch("Abba - Gold.png");
  Touch("Abba - Gold.jpg");
  Touch("track.bmp");
  const QString song = InFolder("track.mp3");
  EXPECT_EQ(FindArtworkFile(song, "Abba", "Gold"), InFolder("Abba - Gold.jpg"));
  EXPECT_EQ(FindArtworkFile(song, "", ""), InFolder("track.bmp"));
  EXPECT_EQ(FindArtworkFile(song, "Abba", "Silver"), QString());

  for (const auto &[name, expected] :
       {std::pair{"a.JPG", true}, {"a.png", true}, {"/x/a.Bmp", true}, {"a.jpeg", false}, {"jpg", false}})
    EXPECT_EQ(IsArtworkFile(name), expected) << name;
}

QStringList LoadedPictures;
bool RecordingPictureLoader(const QString &fileName, QImage &picture) {
  LoadedPictures << QFileInfo(fileName).fileName();
  picture = QImage(2, 3, QImage::Format_RGB32);
  return true;
}

TEST_F(FolderRoutinesTest, LoadArtworkPictureFallsBackAndUsesTheRegisteredLoader) {
  Touch("Abba - Gold.png");
  LoadedPictures.clear();
  QImage picture;
  SetArtworkPictureLoader(nullptr);
  EXPECT_TRUE(LoadArtworkPicture(InFolder("t.mp3"), "Abba", "Gold", picture, InFolder("fallback.bmp")));
  EXPECT_TRUE(picture.isNull());  // no picture plug-in: unchanged

  SetArtworkPictureLoader(RecordingPictureLoader);
  EXPECT_TRUE(LoadArtworkPicture(InFolder("t.mp3"), "Abba", "Gold", picture, InFolder("fallback.bmp")));
  EXPECT_EQ(picture.size(), QSize(2, 3));
  EXPECT_FALSE(LoadArtworkPicture(InFolder("t.mp3"), "Abba", "Blue", picture, InFolder("fallback.bmp")));
  EXPECT_FALSE(LoadArtworkPicture(InFolder("t.mp3"), "Abba", "Blue", picture, QString()));
  EXPECT_EQ(LoadedPictures, (QStringList{"Abba - Gold.png", "fallback.bmp"}));
  SetArtworkPictureLoader(nullptr);
}

// ---- Delayed saves ------------------------------------------------------------

// Changes that come faster than the delay and never stop (a slider moved
// again and again) are still written: each save comes at most the delay
// after the first change it writes. A timer restarted by every change wrote
// nothing until the changes stopped, and a kill lost all of them.
TEST(DelayedSave, ChangesThatNeverStopAreWrittenEveryDelay) {
  constexpr int DelayMs = 60000;
  int saves = 0;
  TDelayedSave save([&saves] { ++saves; }, DelayMs);
  QTimer *timer = save.findChild<QTimer *>();
  ASSERT_NE(timer, nullptr);
  // To the millisecond, so a restart would show (a coarse timer rounds).
  timer->setTimerType(Qt::PreciseTimer);
  for (int delay = 1; delay <= 3; ++delay) {
    SCOPED_TRACE(delay);
    save.Changed();
    // The timer has run a little (a machine's stall only makes it more).
    while (timer->remainingTime() > DelayMs - 5) QThread::msleep(1);
    // Later changes leave it running: its save stays due as the first
    // change set it, never pushed back by the next one.
    for (int change = 0; change < 10; ++change) {
      save.Changed();
      EXPECT_LE(timer->remainingTime(), DelayMs - 5);
    }
    EXPECT_EQ(saves, delay - 1);
    // The delay is over: one save for all of them.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(saves, delay);
    EXPECT_FALSE(save.Pending());
  }
}

// ---- Streams -----------------------------------------------------------------

TEST(CommonRoutines, LengthPrefixedStringsRoundTripAndRejectDamage) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  ASSERT_TRUE(WriteStringToStream(buffer, QStringLiteral("C:\\m\\b\u00e4nd.mp3")));
  ASSERT_TRUE(WriteStringToStream(buffer, QString()));
  EXPECT_EQ(buffer.data().left(4), QByteArray("\x0e\x00\x00\x00", 4));
  EXPECT_EQ(buffer.data().size(), 4 + 14 + 4);
  buffer.seek(0);
  QString text;
  EXPECT_TRUE(ReadStringFromStream(buffer, text));
  EXPECT_EQ(text, QStringLiteral("C:\\m\\b\u00e4nd.mp3"));
  EXPECT_TRUE(ReadStringFromStream(buffer, text));
  EXPECT_TRUE(text.isEmpty());
  EXPECT_FALSE(ReadStringFromStream(buffer, text));  // end of stream

  for (const QByteArray &damaged : {QByteArray("\xff\xff\xff\xff" "abc", 7),
                                    QByteArray("\x10\x00\x00\x00" "abc", 7),
                                    QByteArray("\xff\xff\xff\x7f", 4), QByteArray("\x01\x00", 2)}) {
    QBuffer in;
    in.setData(damaged);
    in.open(QIODevice::ReadOnly);
    text = QStringLiteral("old");
    EXPECT_FALSE(ReadStringFromStream(in, text)) << damaged.toHex().constData();
    EXPECT_TRUE(text.isEmpty());
  }
}

}  // namespace

// Only regular files are opened: a pipe, a device or a socket is named for
// what it is and refused, before any open that could wait for good. A
// settings file that is a pipe reads as unreadable at once.
TEST(CommonRoutines, PipesDevicesAndSocketsAreNotRegularFiles) {
  QTemporaryDir dir;
  const QString file = dir.filePath("song.mp3");
  testutil::WriteFile(file, "x");
  ASSERT_TRUE(QFile::link(file, dir.filePath("link.mp3")));
  const QString pipe = dir.filePath("pipe.mp3");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const struct {
    QString path;
    bool regular;
    QString kind;  // in the refusal; empty: no refusal
  } cases[] = {
      {file, true, {}},
      {dir.filePath("link.mp3"), true, {}},
      {dir.filePath("missing.mp3"), false, {}},
      {dir.path(), false, {}},
      {pipe, false, "a named pipe, not a regular file"},
      {"/dev/null", false, "a device, not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(IsRegularFile(c.path), c.regular);
    const QString refusal = NotRegularFileText("media file", c.path);
    if (c.kind.isEmpty()) {
      EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    } else {
      EXPECT_EQ(refusal, "The media file " + c.path + " is " + c.kind + ": it was not opened.");
    }
  }
  TIniFile settings(pipe);
  EXPECT_FALSE(settings.Load());
}

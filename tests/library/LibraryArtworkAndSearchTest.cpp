// Album artwork install and display, the library search with its remembered
// texts, and column visibility.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "core/CommonRoutines.h"
#include "core/SearchHistory.h"
#include "core/UserPrompts.h"
#include "library/AlbumArtwork.h"
#include "LibraryTestSupport.h"
#include "library/LibrarySearch.h"
#include "support/TestUtil.h"

namespace {

// Handed to SetArtworkPictureLoader in SetUp; it returns what QImage::load returns, so a missing
// or unreadable file gives false.
bool QtPictureLoader(const QString &FileName, QImage &Picture) { return Picture.load(FileName); }

// JPEG keeps a one-colour picture's colour within a few steps.
bool NearColour(QColor A, QColor B) {
  // Every channel must differ by less than 8. For example, blue read back as (3, 2, 250) against
  // (0, 0, 255) passes, because each difference is at most 5.
  return std::abs(A.red() - B.red()) < 8 && std::abs(A.green() - B.green()) < 8 && std::abs(A.blue() - B.blue()) < 8;
}

// Installs the Qt loader for the artwork code before each test and removes it afterwards. TearDown
// does this in the reverse order of SetUp, so the base fixture's teardown runs last.
class WithPrompts : public LibraryPromptsFixture {
protected:
  void SetUp() override {
    LibraryPromptsFixture::SetUp();
    SetArtworkPictureLoader(QtPictureLoader);
  }
  void TearDown() override {
    SetArtworkPictureLoader(nullptr);
    LibraryPromptsFixture::TearDown();
  }
  // A one-colour picture file.
  QString Picture(const QString &Name, QColor Colour) const {
    QImage Image(4, 4, QImage::Format_RGB32);
    Image.fill(Colour);
    const QString File = Path(Name);
    // mkpath makes any missing parent folders, so names such as "music/A - B.png" or "in/x.png"
    // can be saved.
    QDir().mkpath(QFileInfo(File).absolutePath());
    // Only a "jpg" suffix, in any case, forces the JPG format; other names pass nullptr so QImage
    // goes by the suffix. A failed save is recorded, but the path is still returned.
    EXPECT_TRUE(Image.save(File, QFileInfo(Name).suffix().toLower() == "jpg" ? "JPG" : nullptr));
    return File;
  }
};

using AlbumArtworkTest = WithPrompts;

// Both a red png and a blue jpg exist, so a blue result means the jpg ranked first. After the png
// goes, a green PNG is installed beside the jpg.
TEST_F(AlbumArtworkTest, JpgComesFirstAndInstallingPngKeepsShowingIt) {
  const QString Song = Path("music/song.mp3");
  testutil::WriteFile(Song, "x");
  Picture("music/A - B.png", Qt::red);
  Picture("music/A - B.jpg", Qt::blue);
  QImage Shown;
  EXPECT_TRUE(ShowArtworkImage(Song, "A", "B", Shown, QString()));
  // Blue above 200 at pixel (1, 1) shows that the jpg was picked over the red png.
  EXPECT_GT(Shown.pixelColor(1, 1).blue(), 200);

  QFile::remove(Path("music/A - B.png"));
  const QString Source = Picture("in/new.PNG", Qt::green);
  const TArtworkInstall Install = InstallAlbumArtwork(Song, "A", "B", Source);
  EXPECT_EQ(Install.Result, TArtworkInstallResult::Installed);
  // The destination takes the source's upper-case suffix: "new.PNG" gives "A - B.PNG".
  EXPECT_EQ(Install.Destination, Path("music/A - B.PNG"));
  EXPECT_TRUE(Texts().isEmpty());  // no question: nothing was there
  // A new file keeps the source's modification time.
  EXPECT_EQ(QFileInfo(Install.Destination).lastModified(), QFileInfo(Source).lastModified());
  EXPECT_TRUE(ShowArtworkImage(Song, "A", "B", Shown, QString()));
  // It is still blue: the installed green PNG lies beside the jpg, which keeps first place.
  EXPECT_GT(Shown.pixelColor(1, 1).blue(), 200);
}

TEST_F(AlbumArtworkTest, NoArtworkShowsTheFallbackPicture) {
  const QString Fallback = Picture("cdartwork/noartworkselected.bmp", Qt::yellow);
  QImage Shown;
  // A false return means no artwork was found, yet Shown still receives the fallback picture.
  EXPECT_FALSE(ShowArtworkImage(Path("song.mp3"), "A", "B", Shown, Fallback));
  EXPECT_EQ(Shown.pixelColor(0, 0), QColor(Qt::yellow));
}

TEST_F(AlbumArtworkTest, HostileTagsNeverLeaveTheFolder) {
  const QString Song = Path("deep/er/song.mp3");
  testutil::WriteFile(Song, "x");
  const QString Source = Picture("pic.jpg", Qt::red);
  const TArtworkInstall Install = InstallAlbumArtwork(Song, "../../x", "/etc/y", Source);
  ASSERT_EQ(Install.Result, TArtworkInstallResult::Installed);
  EXPECT_EQ(QFileInfo(Install.Destination).absolutePath(), QFileInfo(Song).absolutePath());
  EXPECT_EQ(QFileInfo(Install.Destination).fileName(), QStringLiteral(".._.._x - _etc_y.jpg"));
  EXPECT_FALSE(QFileInfo::exists(Path("x - _etc_y.jpg")));
}

TEST_F(AlbumArtworkTest, EmptyAlbumNamesTheArtworkAfterTheSong) {
  const QString Song = Path("song.mp3");
  testutil::WriteFile(Song, "x");
  const TArtworkInstall Install = InstallAlbumArtwork(Song, "A", "", Picture("in/p.bmp", Qt::red));
  // With an empty album, the song's base name takes the source's suffix: "song.mp3" with "p.bmp"
  // gives "song.bmp".
  EXPECT_EQ(Install.Destination, Path("song.bmp"));
  EXPECT_TRUE(QFileInfo::exists(Path("song.bmp")));
}

TEST_F(AlbumArtworkTest, ReplacingAsksAndNoKeepsTheOldPicture) {
  const QString Song = Path("song.mp3");
  const QString Old = Picture("A - B.png", Qt::red);
  const QByteArray OldBytes = testutil::ReadFile(Old);
  const QString Source = Picture("in/x.png", Qt::green);

  // The replace question is answered No, so the old file keeps its bytes. RefreshDisplay is still
  // true after the decline.
  Shown->answers = {PromptResult::No};
  TArtworkInstall Install = InstallAlbumArtwork(Song, "A", "B", Source);
  EXPECT_EQ(Install.Result, TArtworkInstallResult::Declined);
  EXPECT_TRUE(Install.RefreshDisplay());
  EXPECT_EQ(testutil::ReadFile(Old), OldBytes);
  ASSERT_EQ(Texts().size(), 1);
  // The question's two lines are joined with "\r" and name the full path of the existing file.
  EXPECT_EQ(Texts()[0], QStringLiteral("Artwork File ") + Old + " exists\rWould you like to replace it?");

  Shown->answers = {PromptResult::Yes};
  Install = InstallAlbumArtwork(Song, "A", "B", Source);
  EXPECT_EQ(Install.Result, TArtworkInstallResult::Installed);
  EXPECT_EQ(testutil::ReadFile(Old), testutil::ReadFile(Source));
}

TEST_F(AlbumArtworkTest, ExtensionsMatchInAnyLetterCase) {
  struct Case {
    const char *what;
    QStringList files;  // in the song's folder, in this order of colours
    const char *shown;  // the file whose colour is shown
  };
  const QColor Colours[] = {Qt::red, Qt::green, Qt::blue};
  const Case Cases[] = {
      {"a camera's upper-case name", {"A - B.JPG"}, "A - B.JPG"},
      {"a mixed-case png", {"A - B.Png"}, "A - B.Png"},
      {"jpg before png whatever the case", {"A - B.png", "A - B.Jpg"}, "A - B.Jpg"},
      {"png before bmp", {"A - B.BMP", "A - B.PNG"}, "A - B.PNG"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.what);
    QTemporaryDir Folder;
    const QString Song = Folder.filePath("song.mp3");
    testutil::WriteFile(Song, "x");
    for (int i = 0; i < C.files.size(); ++i) {
      QImage Image(4, 4, QImage::Format_RGB32);
      Image.fill(Colours[i]);
      // The format is named from the upper-cased suffix ("Png" gives "PNG"), so each file is
      // written in the format its name claims.
      ASSERT_TRUE(Image.save(Folder.filePath(C.files[i]), QFileInfo(C.files[i]).suffix().toUpper().toLatin1()));
    }
    EXPECT_EQ(FindArtworkFile(Song, "A", "B"), Folder.filePath(C.shown));
    QImage Shown;
    EXPECT_TRUE(ShowArtworkImage(Song, "A", "B", Shown, QString()));
    // NearColour is used here because the jpg cases are stored lossily.
    EXPECT_TRUE(NearColour(Shown.pixelColor(1, 1), Colours[C.files.indexOf(C.shown)]));
  }
}

TEST_F(AlbumArtworkTest, InstallingReplacesThePictureWhateverTheCaseOfItsExtension) {
  const QString Song = Path("music/song.mp3");
  testutil::WriteFile(Song, "x");
  const QString Old = Picture("music/A - B.jpg", Qt::blue);
  const QString Camera = Picture("in/IMG_0001.JPG", Qt::green);
  Shown->answers = {PromptResult::Yes};
  TArtworkInstall Install = InstallAlbumArtwork(Song, "A", "B", Camera);
  EXPECT_EQ(Install.Result, TArtworkInstallResult::Installed);
  // The camera file "IMG_0001.JPG" replaces the existing picture under its old spelling "A -
  // B.jpg". No "A - B.JPG" is added beside it.
  EXPECT_EQ(Install.Destination, Old);
  EXPECT_EQ(Texts(), QStringList{QStringLiteral("Artwork File ") + Old + " exists\rWould you like to replace it?"});
  EXPECT_EQ(QDir(Path("music")).entryList({"A - B.*"}, QDir::Files), QStringList{"A - B.jpg"});
  EXPECT_EQ(testutil::ReadFile(Old), testutil::ReadFile(Camera));

  // Two spellings left by an older install become one.
  Picture("music/A - B.JPG", Qt::red);
  Shown->answers = {PromptResult::Yes};
  // A red "A - B.JPG" now sits beside "A - B.jpg". After the install only the lower-case file
  // remains, and it holds the yellow picture.
  Install = InstallAlbumArtwork(Song, "A", "B", Picture("in/other.jpg", Qt::yellow));
  EXPECT_EQ(Install.Destination, Old);
  EXPECT_EQ(QDir(Path("music")).entryList({"A - B.*"}, QDir::Files), QStringList{"A - B.jpg"});
  QImage Image;
  EXPECT_TRUE(ShowArtworkImage(Song, "A", "B", Image, QString()));
  EXPECT_TRUE(NearColour(Image.pixelColor(1, 1), Qt::yellow));
}

TEST_F(AlbumArtworkTest, RefusedSources) {
  const QString Song = Path("song.mp3");
  EXPECT_EQ(InstallAlbumArtwork(Song, "A", "B", QString()).Result, TArtworkInstallResult::NoSource);
  testutil::WriteFile(Path("in/x.gif"), "GIF89a");
  EXPECT_EQ(InstallAlbumArtwork(Song, "A", "B", Path("in/x.gif")).Result, TArtworkInstallResult::Unsupported);
  EXPECT_EQ(InstallAlbumArtwork(Song, "A", "B", Path("in/missing.jpg")).Result, TArtworkInstallResult::Failed);
  EXPECT_EQ(Texts(), (QStringList{"Unsupported artwork file type",
                                  "Installation of Artwork Image:\r" + Path("in/missing.jpg") + "\rFailed"}));
  EXPECT_FALSE(QFileInfo::exists(Path("A - B.gif")));
}

using LibrarySearchTest = WithPrompts;

TEST_F(LibrarySearchTest, FindsBelowTheCurrentRowWithoutWrapping) {
  TLibraryItems List;
  TLibraryGridRows Rows;
  for (const char *Artist : {"The Beatles", "Queen", "beatnik", "Blur"}) {
    TLibraryForSongsItem Item;
    Item.ArtistName = QString::fromUtf8(Artist);
    Item.FullPathAndFilename = Item.ArtistName;
    AddSongToLibrary(List, Rows, Item);
  }
  // Start row -1 searches from row 0. The match ignores case and finds "BEAT" inside a name, so
  // "The Beatles" is row 0.
  int Row = SearchLibraryGrid(List, Rows, idLib_ArtistName, "BEAT", -1);
  EXPECT_EQ(Row, 0);
  // The search resumes after Row 0, skips "Queen" and finds "beatnik" at row 2.
  Row = SearchLibraryGrid(List, Rows, idLib_ArtistName, "BEAT", Row);
  EXPECT_EQ(Row, 2);
  EXPECT_TRUE(Texts().isEmpty());
  // Nothing matches after row 2 and the search does not wrap back to row 0. It returns -1 and
  // shows one Information message.
  EXPECT_EQ(SearchLibraryGrid(List, Rows, idLib_ArtistName, "BEAT", Row), -1);
  ASSERT_EQ(Shown->shown.size(), 1);
  EXPECT_EQ(Shown->shown[0].caption, QStringLiteral("Information"));
  EXPECT_EQ(Shown->shown[0].text, QStringLiteral("Search String 'BEAT' NOT Found"));
}

TEST_F(LibrarySearchTest, RememberedTextsKeepTheirOrderAndLimit) {
  QStringList History;
  // Eleven adds with a limit of 10 keep the newest first, so "t0" is dropped.
  for (int i = 0; i < 11; ++i) AddToSearchHistory(History, QStringLiteral("t%1").arg(i), LibrarySearchHistoryLimit);
  ASSERT_EQ(History.size(), 10);
  EXPECT_EQ(History.first(), QStringLiteral("t10"));
  EXPECT_EQ(History.last(), QStringLiteral("t1"));  // the oldest went
  // Re-adding "t5" neither moves it nor grows the list: the order is t10, t9, t8, t7, t6, then t5
  // at index 5.
  AddToSearchHistory(History, QStringLiteral("t5"), LibrarySearchHistoryLimit);
  EXPECT_EQ(History.indexOf(QStringLiteral("t5")), 5);  // not moved

  const QString Ini = Path("velmap5.ini");
  testutil::WriteFile(Ini, "[Other]\nKeep=1\n");
  SaveSearchHistory(Ini, LibrarySearchHistorySection, History);
  EXPECT_EQ(LoadSearchHistory(Ini, LibrarySearchHistorySection, LibrarySearchHistoryLimit), History);
  EXPECT_TRUE(testutil::ReadFile(Ini).contains("Keep=1"));
}

TEST(LibraryColumnVisibility, HiddenColumnsComeBackAtTheirLastWidth) {
  Lib_ColumnRecord Record{QStringLiteral("Artist"), 64};
  int32_t Grid = 98;
  // Hiding sets the grid width to 0 and stores the last width, 98, in the record.
  SetLibraryColumnVisible(Record, false, Grid);
  EXPECT_EQ(Grid, 0);
  EXPECT_EQ(Record.Width, 98);
  SetLibraryColumnVisible(Record, true, Grid);
  EXPECT_EQ(Grid, 98);
  Lib_ColumnRecord Never{QStringLiteral("Genre"), 0};
  int32_t Hidden = 0;
  // A record whose width is 0 comes back at 64 when shown.
  SetLibraryColumnVisible(Never, true, Hidden);
  EXPECT_EQ(Hidden, 64);
}

}  // namespace

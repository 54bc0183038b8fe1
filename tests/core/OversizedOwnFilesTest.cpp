// The program's own files are size-checked before they are read: one far
// larger than the program ever writes it is moved aside by a rename (never
// copied, never read) with a message naming where it went, and the program
// goes on with an empty or default one. A damaged playlist the person only
// opened is never backed up beside itself: the program never writes it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>

#include "cd/FreedbServers.h"
#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/EncoderList.h"
#include "equalizer/EqualizerPresets.h"
#include "library/LibraryForSongs.h"
#include "playlist/OpenURLDialog.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistAutoSave.h"
#include "playlist/PlaylistBox.h"
#include "plugins/VisualPluginHost.h"
#include "plugins/PlaylistEntry.h"
#include "skin/SkinLoading.h"
#include "support/TestUtil.h"

namespace {

class OversizedOwnFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    auto Recorder = std::make_unique<RecordingPrompts>();
    Prompts = Recorder.get();
    PreviousPrompts = SetPrompts(std::move(Recorder));
    SetProgramExecutablePath(Folder.filePath(QStringLiteral("velmap5")));
    InitSettingsTable();
  }
  void TearDown() override {
    RemoveAllPlaylistEntries(PlayListBox);
    SetProgramExecutablePath(QString());
    SetPrompts(std::move(PreviousPrompts));
  }

  // A file of Size bytes that takes no disk (a hole); its inode.
  static ino_t MakeSparseFile(const QString &Path, qint64 Size) {
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    EXPECT_TRUE(File.resize(Size));
    File.close();
    struct stat St {};
    ::stat(QFile::encodeName(Path).constData(), &St);
    return St.st_ino;
  }
  static ino_t Inode(const QString &Path) {
    struct stat St {};
    return ::stat(QFile::encodeName(Path).constData(), &St) == 0 ? St.st_ino : 0;
  }

  QString AllShown() const {
    QStringList Texts;
    for (const auto &Shown : Prompts->shown) Texts << Shown.text;
    return Texts.join(QLatin1Char('\n'));
  }

  QTemporaryDir Folder;  // the program folder
  RecordingPrompts *Prompts = nullptr;
  std::unique_ptr<UserPrompts> PreviousPrompts;
};

TEST_F(OversizedOwnFiles, OversizedOwnFilesAreMovedAsideUnreadByARename) {
  EQPresetsStructure Presets;
  URLFavouritesStructure Favourites;
  TLibraryItems Library;
  QString Message;  // of the loaders that hand it back instead of showing it
  const struct {
    const char *What;
    std::function<QString()> File;
    qint64 Bound;
    std::function<void()> Load;
  } Cases[] = {
      {"settings", SettingsFileName, MaxOwnTextFileBytes, [] { LoadSettingsFromIniFile(SettingsFileName()); }},
      // The splash setting is read alone at the very start, before the load.
      {"settings", SettingsFileName, MaxOwnTextFileBytes,
       [] {
         IsSplashScreenEnabled();
         LoadSettingsFromIniFile(SettingsFileName());
       }},
      {"visualisation settings", SoniqueVisSettingsFile, MaxOwnTextFileBytes,
       [] { SetAsideOversizedSoniqueVisSettingsFile(); }},
      {"library", LibraryFileName, MaxOwnListFileBytes, [&] { LoadLibraryFromFile(Library, LibraryFileName(), true); }},
      {"playlist", ProgramPlaylistFileName, MaxOwnListFileBytes,
       [] { LoadPlaylistFile(PlayListBox, ProgramPlaylistFileName(), true); }},
      // The start's road: checked before its reading thread starts.
      {"playlist", ProgramPlaylistFileName, MaxOwnListFileBytes,
       [] {
         ReadProgramPlaylistAtStart();
         StopPlaylistAutoSave();
       }},
      {"presets", EqualizerPresetsFileName, MaxOwnTextFileBytes,
       [&] { Message = LoadEqualizerPresetsFile(EqualizerPresetsFileName(), Presets).Message; }},
      {"encoder list", EncoderListFileName, MaxOwnTextFileBytes, [] { LoadEncodersFromFile(); }},
      {"server list", freedbServersFileName, MaxOwnTextFileBytes, [] { LoadfreedbServersFromFile(false); }},
      {"favourites", URLFavouritesFileName, MaxOwnTextFileBytes,
       [&] { ReadURLFavouritesFile(URLFavouritesFileName(), Favourites); }},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    Prompts->shown.clear();
    Message.clear();
    const QString File = C.File();
    const QString Backup = File + QStringLiteral(".bak");
    QFile::remove(Backup);
    const ino_t Big = MakeSparseFile(File, C.Bound + 1);
    C.Load();
    // The very file, renamed: same inode, whole size, nothing copied.
    EXPECT_EQ(Inode(Backup), Big);
    EXPECT_EQ(QFileInfo(Backup).size(), C.Bound + 1);
    EXPECT_NE(Inode(File), Big);
    EXPECT_LT(QFileInfo(File).size(), C.Bound);
    const QString Told = Message.isEmpty() ? AllShown() : Message;
    EXPECT_TRUE(Told.contains(QStringLiteral("The %1 file %2 is").arg(C.What, File))) << Told.toStdString();
    EXPECT_TRUE(Told.contains(QStringLiteral("moved aside as ") + Backup)) << Told.toStdString();
    // Told once, and by nothing else (no error box of a read before the check).
    EXPECT_EQ(Prompts->shown.size(), Message.isEmpty() ? 1 : 0) << AllShown().toStdString();
    QFile::remove(Backup);
  }
  EXPECT_EQ(PlayListBox.Count(), 0);
  EXPECT_EQ(Library.Count(), 0);
}

// A damaged playlist file the person opened: its entries before the damage
// are loaded, it is said, and nothing is written beside it or into it; the
// program's own playlist file still gets its backup.
TEST_F(OversizedOwnFiles, DamagedPlaylistOnlyOpenedIsNotBackedUpBesideItself) {
  TPlaylistStream Stream;
  WritePlayListBoxItem(Stream, NewPlayListBoxItem(QStringLiteral("/music/a.mp3")));
  const QByteArray Damaged = Stream.Data + QByteArray("\x7f\xff\xff\xff garbage", 12);
  const QString Person = Folder.filePath(QStringLiteral("home/lists/mine.vpl"));
  QDir().mkpath(QFileInfo(Person).path());
  testutil::WriteFile(Person, Damaged);

  LoadPlaylistFile(PlayListBox, Person, true);
  EXPECT_EQ(PlayListBox.Count(), 1);
  EXPECT_EQ(QDir(QFileInfo(Person).path()).entryList(QDir::Files), QStringList{QStringLiteral("mine.vpl")});
  EXPECT_EQ(testutil::ReadFile(Person), Damaged);
  EXPECT_TRUE(AllShown().contains(QStringLiteral("the 1 entries before the damage are loaded"))) << AllShown().toStdString();
  EXPECT_FALSE(AllShown().contains(QStringLiteral(".bak")));

  testutil::WriteFile(ProgramPlaylistFileName(), Damaged);
  LoadPlaylistFile(PlayListBox, ProgramPlaylistFileName(), true);
  EXPECT_EQ(testutil::ReadFile(ProgramPlaylistFileName() + QStringLiteral(".bak")), Damaged);
}

}  // namespace

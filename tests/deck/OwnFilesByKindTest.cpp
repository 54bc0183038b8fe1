// Each file the program owns, against another writer: its load notes what
// it read, and its save writes over a file only touched (a backup tool) but
// never over what another copy wrote there, keeping this copy's content in a
// file of its own.
#include "cd/FreedbServers.h"
#include "core/OwnFiles.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/EncoderList.h"
#include "equalizer/EqualizerPresets.h"
#include "library/LibraryForSongs.h"
#include "playlist/OpenURLDialog.h"
#include "playlist/PlaylistBox.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <utime.h>

namespace {

struct OwnFileKind {
  const char *name;
  std::function<QString()> file;
  std::function<void()> load;  // the program's own load of the file
  std::function<void()> save;  // a change of this copy, saved
};

TPlayListBox KindPlaylist;
TLibraryItems KindLibrary;
URLFavouritesStructure KindFavourites;
EQPresetsStructure KindPresets;

const OwnFileKind OwnFileKinds[] = {
    {"Settings", SettingsFileName,
     [] {
       NoteOwnFileAsItIs(SettingsFileName());
       LoadSettings();
     },
     [] {
       Options_SongsDir.Value += QStringLiteral("/more");
       SaveSettings();
     }},
    {"Playlist", ProgramPlaylistFileName, [] { LoadPlaylistFile(KindPlaylist, ProgramPlaylistFileName(), true); },
     [] {
       AddPlaylistEntry(KindPlaylist, NewPlayListBoxItem(QStringLiteral("/music/more.mp3")));
       ASSERT_TRUE(WritePlaylistFile(KindPlaylist, ProgramPlaylistFileName()));
     }},
    {"Library", LibraryFileName, [] { LoadLibraryFromFile(KindLibrary, LibraryFileName(), true); },
     [] {
       TLibraryItems items = KindLibrary;
       TLibraryForSongsItem more;
       more.FullPathAndFilename = QStringLiteral("/music/more.mp3");
       items.Add(more);
       ASSERT_TRUE(WriteLibraryFile(items.Entries(), LibraryFileName()));
     }},
    {"EncoderList", EncoderListFileName, LoadEncodersFromFile, [] { ASSERT_TRUE(SaveEncodersToFile()); }},
    {"FreedbServerList", freedbServersFileName, [] { LoadfreedbServersFromFile(false); }, SavefreedbServersToFile},
    {"URLFavourites", URLFavouritesFileName, [] { ReadURLFavouritesFile(URLFavouritesFileName(), KindFavourites); },
     [] {
       SetURLFavouriteCell(KindFavourites, 1, KindFavourites.Count + 1, QStringLiteral("http://example.org/more"));
       ASSERT_TRUE(WriteURLFavouritesFile(URLFavouritesFileName(), KindFavourites));
     }},
    {"EqualizerPresets", EqualizerPresetsFileName,
     [] { LoadEqualizerPresetsFile(EqualizerPresetsFileName(), KindPresets); },
     [] { ASSERT_TRUE(WriteEqualizerPresetsFile(EqualizerPresetsFileName(), PresetsToStringList(KindPresets))); }},
};

struct OtherWriter {
  const char *name;
  bool anotherCopy;  // wrote a content of its own; else only touched the file
};

class OwnFilesByKind : public ::testing::TestWithParam<OtherWriter> {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    SetProgramExecutablePath(folder.filePath(QStringLiteral("velmap5")));
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    previous = SetPrompts(std::move(recorder));
    InitSettingsTable();
  }
  void TearDown() override {
    ForgetOwnFiles();
    SetPrompts(std::move(previous));
    SetProgramExecutablePath(QString());
  }
  QStringList KeptFiles() const {
    return QDir(folder.path()).entryList({QStringLiteral("*(copy of *")}, QDir::Files);
  }
  QTemporaryDir folder;
  RecordingPrompts *prompts = nullptr;
  std::unique_ptr<UserPrompts> previous;
};

TEST_P(OwnFilesByKind, AreNeverWrittenOverWhatAnotherCopyWrote) {
  for (const OwnFileKind &kind : OwnFileKinds) {
    SCOPED_TRACE(kind.name);
    ForgetOwnFiles();
    prompts->shown.clear();
    const QString file = kind.file();
    // A file this copy wrote before (a file never read as its own is
    // written as it is), then read at its start.
    kind.save();
    ASSERT_TRUE(QFile::exists(file));
    kind.load();
    prompts->shown.clear();  // what the load had to say
    QByteArray other;
    if (GetParam().anotherCopy) {
      // A text every reader above takes (a comment, a line of its own).
      other = "; written by the other copy\n";
      QFile::remove(file);
      testutil::WriteFile(file, other);
    } else {
      const struct utimbuf later{2000000000, 2000000000};
      ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &later), 0);
    }
    kind.save();
    const QStringList kept = KeptFiles();
    if (!GetParam().anotherCopy) {
      EXPECT_TRUE(kept.isEmpty()) << kept.join('|').toStdString();
      EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
      continue;
    }
    EXPECT_EQ(testutil::ReadFile(file), other);
    ASSERT_EQ(kept.size(), 1) << kept.join('|').toStdString();
    EXPECT_TRUE(kept[0].endsWith(QLatin1Char('.') + QFileInfo(file).suffix())) << kept[0].toStdString();
    EXPECT_NE(testutil::ReadFile(folder.filePath(kept[0])), other);
    ASSERT_FALSE(prompts->shown.isEmpty());
    EXPECT_TRUE(prompts->shown[0].text.contains(kept[0])) << prompts->shown[0].text.toStdString();
    QFile::remove(folder.filePath(kept[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(, OwnFilesByKind,
                         ::testing::Values(OtherWriter{"ToolTouchesIt", false}, OtherWriter{"AnotherCopyWritesIt", true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

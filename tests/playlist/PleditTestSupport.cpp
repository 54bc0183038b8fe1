/*
 * Builds and resets the state each playlist test runs against: recorded prompts, a program folder
 * with the archive and playlist plug-ins, the file-type table, an empty playlist and hooks that
 * neither load skins nor report changes. The engine's tag and length readers are pointed at
 * lookups into a mutex-guarded table that SetFakeTags fills. TearDown stops the reader thread
 * before unhooking them, then restores the saved hooks and prompts.
 */
#include "tests/playlist/PleditTestSupport.h"
#include "core/ReaderThread.h"

#include "core/CommonRoutines.h"
#include "core/Settings.h"
#include "engine/BassBackEnd.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistBox.h"
#include "support/TestUtil.h"

#include <mutex>

namespace {

// A name missing from the table reads through QHash::value as a default entry: empty tags and 0
// seconds.
struct FakeFile {
  TVELMAP_AUDIOVIDEO_API_AudioFileTags Tags;
  int64_t Seconds = 0;
};
QHash<QString, FakeFile> &FakeFiles() {
  static QHash<QString, FakeFile> files;
  return files;
}
// The reader thread calls the fakes while a test may change them.
std::mutex &FakeFilesLock() {
  static std::mutex lock;
  return lock;
}

TVELMAP_AUDIOVIDEO_API_AudioFileTags FakeGetFileTags(const QString &FileName) {
  const std::lock_guard<std::mutex> hold(FakeFilesLock());
  // Keys carry no folder, so a full path is cut to its file name before the lookup.
  return FakeFiles().value(ExtractFileNameOnly(FileName)).Tags;
}

int64_t FakeGetFileLength(const QString &FileName) {
  const std::lock_guard<std::mutex> hold(FakeFilesLock());
  return FakeFiles().value(ExtractFileNameOnly(FileName)).Seconds;
}

}  // namespace

void PleditTest::SetUp() {
  auto recorder = std::make_unique<RecordingPrompts>();
  // A raw pointer kept for the tests; SetPrompts takes ownership and hands back the earlier
  // prompts, which TearDown puts back.
  prompts = recorder.get();
  previousPrompts_ = SetPrompts(std::move(recorder));
  InitSettingsTable();
  Program.InstallBundledPlugin(QStringLiteral("archive"));
  Program.InstallBundledPlugin(QStringLiteral("playlist"));
  LoadAllInputPlugins(0);
  ASSERT_EQ(InputPluginTable.LoadedInputPluginCount, 2);
  BASSAPI_AddPluginFileTypes();
  {
    const std::lock_guard<std::mutex> hold(FakeFilesLock());
    FakeFiles().clear();
  }
  VELMAP_AUDIOVIDEO_API_GetFileTags = FakeGetFileTags;
  VELMAP_AUDIOVIDEO_API_GetFileLength = FakeGetFileLength;
  RemoveAllPlaylistEntries(PlayListBox);
  PlayListBox.ItemIndex = -1;
  PlayListBox.TopIndex = 0;
  SetCurrentPlaylistIndex(-1);
  // Saved whole so TearDown can restore them after the two callbacks are cleared here.
  savedHooks_ = PlaylistAddingHooks();
  PlaylistAddingHooks().LoadSkin = nullptr;
  PlaylistAddingHooks().PlaylistChanged = nullptr;
}

void PleditTest::TearDown() {
  // A line's read may still run on the reader thread: it ends before the
  // fakes it calls change.
  StopReaderThread();
  RemoveAllPlaylistEntries(PlayListBox);
  PlayListBox.OnChange = nullptr;
  VELMAP_AUDIOVIDEO_API_GetFileTags = nullptr;
  VELMAP_AUDIOVIDEO_API_GetFileLength = nullptr;
  ClearSupportedFileTypes();
  PlaylistAddingHooks() = savedHooks_;
  SetPrompts(std::move(previousPrompts_));
}

QString PleditTest::MakeFile(const QString &Relative, const QByteArray &Content) {
  const QString path = Program.FilePath(Relative);
  testutil::WriteFile(path, Content);
  return path;
}

QStringList PleditTest::PlaylistNames() {
  QStringList names;
  for (int i = 0; i < PlayListBox.Count(); ++i) names.append(PlayListBox.Text(i));
  return names;
}

void PleditTest::SetFakeTags(const QString &FileName, const QString &Artist, const QString &Title, int64_t Seconds) {
  const std::lock_guard<std::mutex> hold(FakeFilesLock());
  // operator[] creates the entry on first use; a later call for the same name overwrites it.
  FakeFile &file = FakeFiles()[FileName];
  file.Tags.Artist = Artist;
  file.Tags.Title = Title;
  file.Seconds = Seconds;
}

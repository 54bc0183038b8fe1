// The play-entry routine with the real engine on the no-sound device and
// short generated files.
#include <gtest/gtest.h>

#include <QDir>
#include <archive.h>
#include <archive_entry.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <set>

#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/ProgramVersionInfo.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/BassBackEnd.h"
#include "engine/BassPlayback.h"
#include "engine/EngineApi.h"
#include "deck/PlayPlaylistEntry.h"
#include "playlist/PlaylistBox.h"
#include "deck/DeckWindow.h"
#include "plugins/InputPluginHost.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinPainting.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinState.h"
#include "core/WorkerWait.h"
#include "support/ArchiveCallSpy.h"
#include "support/SilentStation.h"
#include "support/TestUtil.h"

namespace {

QTemporaryDir *FixtureDir = nullptr;

// A member of a zip archive written by the tests: its bytes, or that many
// zero bytes (they pack about 1000:1), or a link to linkTarget.
struct ZipMember {
  QString name;
  QByteArray bytes;
  qint64 zeroBytes = 0;
  QString linkTarget;
};

bool WriteZip(const QString &path, const QList<ZipMember> &members) {
  archive *zip = archive_write_new();
  archive_write_set_format_zip(zip);
  bool ok = archive_write_open_filename(zip, QFile::encodeName(path).constData()) == ARCHIVE_OK;
  for (const ZipMember &member : members) {
    if (!ok) break;
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.toUtf8().constData());
    archive_entry_set_perm(entry, 0644);
    if (!member.linkTarget.isEmpty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, member.linkTarget.toUtf8().constData());
      archive_entry_set_size(entry, 0);
      ok = archive_write_header(zip, entry) == ARCHIVE_OK;
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, member.zeroBytes > 0 ? member.zeroBytes : member.bytes.size());
      ok = archive_write_header(zip, entry) == ARCHIVE_OK &&
           archive_write_data(zip, member.bytes.constData(), size_t(member.bytes.size())) == member.bytes.size();
      const QByteArray zeros(1 << 20, '\0');
      for (qint64 left = member.zeroBytes; ok && left > 0; left -= zeros.size())
        ok = archive_write_data(zip, zeros.constData(), size_t(zeros.size())) == zeros.size();
    }
    archive_entry_free(entry);
  }
  ok = archive_write_close(zip) == ARCHIVE_OK && ok;
  archive_write_free(zip);
  return ok;
}

// A zip archive with one member.
bool WriteZip(const QString &path, const QString &memberName, const QByteArray &bytes) {
  return WriteZip(path, {{memberName, bytes}});
}

QString Tone(int k) { return FixtureDir->filePath(QStringLiteral("tone%1.wav").arg(k)); }
QString Broken(int k) { return FixtureDir->filePath(QStringLiteral("broken%1.mp3").arg(k)); }

class PlayEntry : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FixtureDir = new QTemporaryDir;
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(testutil::MakeTone(Tone(k), 300 + 100 * k, 1.0));
    // Files that claim a playable type but hold nothing playable.
    for (int k = 0; k < 3; ++k) testutil::WriteFile(Broken(k), QByteArray(4000, char(0x11 * (k + 1))));
  }
  static void TearDownTestSuite() {
    delete FixtureDir;
    FixtureDir = nullptr;
  }

  void SetUp() override {
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts_ = recorder.get();
    previousPrompts_ = SetPrompts(std::move(recorder));
    // The real program folder (add-ons, plug-ins); the output device refuses
    // to open, so the engine plays on the no-sound device.
    SetProgramExecutablePath(QStringLiteral(VELMORA_PROGRAM_DIR "/velmap5"));
    qputenv("SDL_AUDIODRIVER", "velmora-no-such-driver");
    InitSettingsTable();
    InitialiseSkinEngine();
    RegisterDefaultSkinControls();
    ResetEngineStateToDefaults();
    RegisterBassAudioApi();
    BASSAPI_AddPluginFileTypes();
    ASSERT_TRUE(BindBassAudioApi());
    prompts_->shown.clear();  // the no-sound notice
    RemoveAllPlaylistEntries(PlayListBox);
    PlayListBox.ItemIndex = -1;
    SetCurrentPlaylistIndex(-1);
    ResetShuffleRound();
    CurrentFileName.clear();
  }
  void TearDown() override {
    RemoveAllPlaylistEntries(PlayListBox);
    if (VELMAP_AUDIOVIDEO_API_Stop) VELMAP_AUDIOVIDEO_API_Stop();
    if (VELMAP_AUDIOVIDEO_API_CloseCurrentFile) VELMAP_AUDIOVIDEO_API_CloseCurrentFile();
    BASSAPI_Shutdown();
    ClearAudioApiProcedureVariables();
    ProgramFolder.clear();
    SetPrompts(std::move(previousPrompts_));
    SetProgramExecutablePath(QString());
  }

  void Fill(const QStringList &files) {
    for (int k = 0; k < files.size(); ++k) {
      TPlayListBoxItem item = NewPlayListBoxItem(files[k]);
      item.PlaylistItemArtist = QStringLiteral("Artist %1").arg(k);
      item.PlaylistItemTitle = QStringLiteral("Title %1").arg(k);
      AddPlaylistEntry(PlayListBox, item);
    }
  }
  static QStringList Tones(int n) {
    QStringList files;
    for (int k = 0; k < n; ++k) files << Tone(k);
    return files;
  }
  bool Playing() const { return PlayState == 0; }

  // A program folder of its own (its "tempunzipped" is written to), with the
  // built add-ons and input plug-ins copied in.
  static void UseProgramFolderIn(const QTemporaryDir &dir) {
    const QDir built(QStringLiteral(VELMORA_PROGRAM_DIR));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("inputplugins"))));
    for (const QString &file : built.entryList({QStringLiteral("*.so")}, QDir::Files))
      ASSERT_TRUE(QFile::copy(built.filePath(file), dir.filePath(file)));
    for (const QString &file : QDir(built.filePath(QStringLiteral("inputplugins"))).entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(built.filePath(QStringLiteral("inputplugins/") + file),
                              dir.filePath(QStringLiteral("inputplugins/") + file)));
    SetProgramExecutablePath(dir.filePath(QStringLiteral("velmap5")));
    ProgramFolder = dir.path();
    ClearSupportedFileTypes();
    BASSAPI_AddPluginFileTypes();
  }

  RecordingPrompts *prompts_ = nullptr;
  std::unique_ptr<UserPrompts> previousPrompts_;
};

TEST_F(PlayEntry, ChoosesTheEntryByModeRepeatAndStoredIndex) {
  struct Case {
    const char *name;
    int entries;
    int current;
    int focused;
    uint8_t mode;
    bool repeat;
    int expectedIndex;  // -1: nothing chosen
    bool expectPlaying;
  };
  const Case cases[] = {
      {"next on the last, repeat off", 3, 2, -1, PlayEntry_Next, false, 0, false},
      {"next on the last, repeat on", 3, 2, -1, PlayEntry_Next, true, 0, true},
      {"next in the middle", 3, 0, -1, PlayEntry_Next, false, 1, true},
      {"previous on the first, repeat off", 3, 0, -1, PlayEntry_Previous, false, 2, true},
      {"previous with the stored index past the end", 3, 10, -1, PlayEntry_Previous, false, 2, true},
      {"play with no focused line", 3, -1, -1, PlayEntry_PlaySelected, false, 0, true},
      {"play the focused line", 3, 0, 1, PlayEntry_PlaySelected, false, 1, true},
      {"resume with nothing current", 3, -1, -1, PlayEntry_Resume, false, -1, false},
  };
  for (const Case &c : cases) {
    RemoveAllPlaylistEntries(PlayListBox);
    Fill(Tones(c.entries));
    SetCurrentPlaylistIndex(c.current);
    PlayListBox.ItemIndex = c.focused;
    Options_RepeatButtonState.Value = c.repeat;
    CurrentFileName.clear();
    PlayPlaylistEntry(c.mode);
    if (c.expectedIndex < 0) {
      EXPECT_TRUE(CurrentFileName.isEmpty()) << c.name;
      continue;
    }
    EXPECT_EQ(CurrentPlaylistIndex(), c.expectedIndex) << c.name;
    EXPECT_EQ(PlayListBox.ItemIndex, c.expectedIndex) << c.name;
    EXPECT_EQ(CurrentFileName, Tone(c.expectedIndex)) << c.name;
    EXPECT_EQ(Playing(), c.expectPlaying) << c.name;
    EXPECT_EQ(CurrentMediaType.load(), VELMAP_AUDIOVIDEO_API_mtStream) << c.name;
    EXPECT_EQ(CurrentPlaylistItem, PlayListBox.Item(c.expectedIndex)) << c.name;
  }
  EXPECT_TRUE(prompts_->shown.isEmpty());
}

TEST_F(PlayEntry, TitlesAndApplicationTitleShowTheEntry) {
  TDeckForm deck;
  Fill(Tones(2));
  PlayListBox.ItemIndex = 1;
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  ASSERT_TRUE(Playing());
  EXPECT_EQ(GetControlHint(DeckForm_SongArtistWindow), "Artist 1");
  EXPECT_EQ(GetControlHint(DeckForm_SongTitleWindow), "Title 1");
  EXPECT_EQ(ApplicationTitleText,
            QStringLiteral("Velmora Audio Player v") + ProgramVersion.ProductVersion + " (Title 1 - Artist 1)     ");
  EXPECT_EQ(deck.windowTitle(), ApplicationTitleText);
  EXPECT_EQ(MediaIndicatorState, 10);
  // Pause, then resume: the same file goes on without reopening.
  VELMAP_AUDIOVIDEO_API_Pause();
  EXPECT_EQ(PlayState, 1);
  PlayPlaylistEntry(PlayEntry_Resume);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(CurrentFileName, Tone(1));
}

// A line's length told by a list file (or a file's headers) gives way to
// the opened file's exact one when the entry plays; the list's total follows.
TEST_F(PlayEntry, PlayingEntryKeepsItsExactLengthOnItsLine) {
  TPlayListBoxItem item = NewPlayListBoxItem(Tone(0));
  item.PlaylistItemTagsRead = 1;
  item.PlaylistItemPlaybackLength = 200;  // as an #EXTINF line stated
  AddPlaylistEntry(PlayListBox, item);
  PlayListBox.ItemIndex = 0;
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  ASSERT_TRUE(Playing());
  EXPECT_EQ(PlayListBox.Item(0).PlaylistItemPlaybackLength, 1);
  EXPECT_EQ(CurrentPlaylistItem.PlaylistItemPlaybackLength, 1);
  EXPECT_EQ(PlayListBox.PlaylistTotalSeconds(), 1);
}

// An entry whose line was never drawn holds only its file name: its tags
// are read before it starts, and later changes of its texts (the tag
// dialog, a CD look-up, its line drawn) reach the deck and the title.
TEST_F(PlayEntry, EntryTextsAreItsTagsFromItsStartAndFollowTheirChanges) {
  TDeckForm deck;
  const QString tagged = FixtureDir->filePath(QStringLiteral("tagged.mp3"));
  ASSERT_TRUE(testutil::MakeTone(tagged, 440, 1.0,
                                 {"-metadata", "artist=Tagged Artist", "-metadata", "title=Tagged Title"}));
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(Tone(0)));
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(tagged));
  PlayListBox.ItemIndex = 1;
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  ASSERT_TRUE(Playing());
  EXPECT_EQ(CurrentPlaylistItem.PlaylistItemArtist, "Tagged Artist");
  EXPECT_EQ(CurrentPlaylistItem.PlaylistItemTitle, "Tagged Title");
  EXPECT_EQ(GetControlHint(DeckForm_SongArtistWindow), "Tagged Artist");
  EXPECT_EQ(GetControlHint(DeckForm_SongTitleWindow), "Tagged Title");
  const QString title = QStringLiteral("Velmora Audio Player v") + ProgramVersion.ProductVersion;
  EXPECT_EQ(deck.windowTitle(), title + " (Tagged Title - Tagged Artist)     ");

  TPlayListBoxItem item = PlayListBox.Item(1);
  item.PlaylistItemTitle = QStringLiteral("Edited Title");
  SetPlaylistEntry(PlayListBox, 1, item);
  EXPECT_EQ(CurrentPlaylistItem.PlaylistItemTitle, "Edited Title");
  EXPECT_EQ(GetControlHint(DeckForm_SongTitleWindow), "Edited Title");
  EXPECT_EQ(deck.windowTitle(), title + " (Edited Title - Tagged Artist)     ");
  // Another line's change leaves the playing entry's texts alone.
  item = PlayListBox.Item(0);
  item.PlaylistItemTitle = QStringLiteral("Other Title");
  SetPlaylistEntry(PlayListBox, 0, item);
  EXPECT_EQ(GetControlHint(DeckForm_SongTitleWindow), "Edited Title");
  EXPECT_EQ(CurrentPlaylistItem.PlaylistItemTitle, "Edited Title");
}

TEST_F(PlayEntry, EmptyListStopsAndClosesTheMedia) {
  Fill(Tones(1));
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  ASSERT_TRUE(Playing());
  RemoveAllPlaylistEntries(PlayListBox);
  SetCurrentPlaylistIndex(0);
  PlayPlaylistEntry(PlayEntry_Next);
  EXPECT_FALSE(Playing());
  EXPECT_EQ(CurrentPlaylistIndex(), 0);
  EXPECT_EQ(CurrentFileName, Tone(0));
}

TEST_F(PlayEntry, FailingEntriesAreSkippedAndAllFailingEnds) {
  Options_PlaylistHaltOnDefectiveFile.Value = false;
  // A broken entry between two good ones: Next skips it.
  Fill({Tone(0), Broken(0), Tone(1)});
  SetCurrentPlaylistIndex(0);
  Options_RepeatButtonState.Value = true;
  PlayPlaylistEntry(PlayEntry_Next);
  EXPECT_EQ(CurrentPlaylistIndex(), 2);
  EXPECT_TRUE(Playing());

  // Every entry fails, with repeat on (which would go round for ever): the
  // routine ends, nothing plays, nothing is shown.
  RemoveAllPlaylistEntries(PlayListBox);
  Fill({Broken(0), Broken(1), Broken(2)});
  SetCurrentPlaylistIndex(0);
  PlayPlaylistEntry(PlayEntry_Next);
  EXPECT_FALSE(Playing());
  EXPECT_TRUE(prompts_->shown.isEmpty());
  // Shuffle too.
  Options_ShuffleButtonState.Value = true;
  PlayPlaylistEntry(PlayEntry_Next);
  EXPECT_FALSE(Playing());
}

TEST_F(PlayEntry, EndOfListWithAFailingFirstEntryStops) {
  // With repeat off, Next from the last entry goes to the first one without
  // playing it; when the first entry cannot be opened, the entry after it is
  // loaded instead, still without playing: the list never goes round again.
  Options_PlaylistHaltOnDefectiveFile.Value = false;
  Options_RepeatButtonState.Value = false;
  const struct {
    const char *what;
    QStringList files;
    int stoppedOn;
  } cases[] = {
      {"a missing first entry", {FixtureDir->filePath(QStringLiteral("missing.wav")), Tone(0)}, 1},
      {"a broken first entry", {Broken(0), Tone(0), Tone(1)}, 1},
      {"two broken first entries", {Broken(0), Broken(1), Tone(0)}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    RemoveAllPlaylistEntries(PlayListBox);
    Fill(c.files);
    SetCurrentPlaylistIndex(int(c.files.size()) - 1);
    PlayPlaylistEntry(PlayEntry_Next);  // the last entry's end
    EXPECT_FALSE(Playing());
    EXPECT_EQ(CurrentPlaylistIndex(), c.stoppedOn);
  }
  EXPECT_TRUE(prompts_->shown.isEmpty());
}

// The person's Stop during a station's connect ends that connect and the
// command that started it, nothing more: the next command moves on past a
// defective entry as always (Next here; a track's end takes the same road).
// While the station connects, the deck says so.
TEST_F(PlayEntry, CancelledConnectEndsOnlyItsOwnCommand) {
  Options_PlaylistHaltOnDefectiveFile.Value = false;
  testutil::SilentStation station;
  Fill({station.Url(), Broken(0), Tone(0)});
  PlayListBox.ItemIndex = 0;
  SetControlText(DeckForm_PlayerStatusWindow, QStringLiteral("Stopped"));
  QString statusWhileConnecting;
  QTimer::singleShot(200, [&] {
    statusWhileConnecting = GetControlText(DeckForm_PlayerStatusWindow);
    CancelEngineConnect();
  });
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  EXPECT_EQ(statusWhileConnecting, "Connecting");
  EXPECT_FALSE(Playing());
  EXPECT_EQ(CurrentPlaylistIndex(), 0) << "the cancel ended the command that connected";

  PlayPlaylistEntry(PlayEntry_Next);
  EXPECT_EQ(CurrentPlaylistIndex(), 2) << "stopped on the damaged file";
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(prompts_->shown.isEmpty());
}

TEST_F(PlayEntry, PlaylistViewFollowsTheEntryStarted) {
  PlayListBox.WholeLinesShown = [] { return 2; };
  Options_RepeatButtonState.Value = true;
  Fill(Tones(5));
  PlayListBox.TopIndex = 0;
  SetCurrentPlaylistIndex(2);
  const struct {
    int index, top;
  } steps[] = {{3, 2}, {4, 3}, {0, 0}};
  for (const auto &step : steps) {
    PlayPlaylistEntry(PlayEntry_Next);
    EXPECT_EQ(CurrentPlaylistIndex(), step.index);
    EXPECT_EQ(PlayListBox.TopIndex, step.top) << step.index;
  }
  PlayListBox.WholeLinesShown = nullptr;
}

TEST_F(PlayEntry, HaltOptionStaysOnTheFailedEntry) {
  Options_PlaylistHaltOnDefectiveFile.Value = true;
  Fill({Tone(0), Broken(0), Tone(1)});
  SetCurrentPlaylistIndex(0);
  PlayPlaylistEntry(PlayEntry_Next);
  EXPECT_EQ(CurrentPlaylistIndex(), 1);
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(prompts_->shown.isEmpty());  // the engine showed the failure
}

// The media-type indicator names the type of the entry being played, as the
// supported-file-type table classifies it: every plain audio stream (MP3,
// Ogg, FLAC, WAV) lights the "MP3" indicator, which stands for that type.
TEST_F(PlayEntry, IndicatorNamesTheTypeOfTheEntryPlayed) {
  struct Case {
    const char *name;
    QStringList options;
  };
  const Case cases[] = {
      {"a.mp3", {"-b:a", "64k"}},
      {"a.ogg", {"-c:a", "libvorbis"}},
      {"a.flac", {"-c:a", "flac"}},
      {"a.wav", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = FixtureDir->filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(testutil::MakeTone(file, 440, 1.0, c.options));
    RemoveAllPlaylistEntries(PlayListBox);
    Fill({file});
    PlayPlaylistEntry(PlayEntry_PlaySelected);
    ASSERT_TRUE(Playing());
    EXPECT_EQ(CurrentMediaType.load(), VELMAP_AUDIOVIDEO_API_mtStream);
    UpdateMediaTypeIndicators();
    EXPECT_EQ(MediaIndicatorState, 10);
    EXPECT_FALSE(MediaIndicatorIdle);
    EXPECT_EQ(GetControlText(DeckForm_mp3modCDVideoUrlTextWindow), "MP3");
  }
}

// An entry that fails to open names no type: not the type of the entry
// before, and not one the idle animation walks through. With the halt option
// the failure stays on show; without it every entry of this list fails.
TEST_F(PlayEntry, FailedEntryLightsNoMediaType) {
  const QString missing = FixtureDir->filePath(QStringLiteral("missing.mp3"));
  for (bool halt : {true, false}) {
    SCOPED_TRACE(halt ? "halt on" : "halt off");
    Options_PlaylistHaltOnDefectiveFile.Value = halt;
    RemoveAllPlaylistEntries(PlayListBox);
    Fill({Tone(0)});
    PlayPlaylistEntry(PlayEntry_PlaySelected);
    UpdateMediaTypeIndicators();
    ASSERT_EQ(GetControlText(DeckForm_mp3modCDVideoUrlTextWindow), "MP3");
    RemoveAllPlaylistEntries(PlayListBox);
    Fill({missing, Broken(0)});
    PlayListBox.ItemIndex = 0;
    PlayPlaylistEntry(PlayEntry_PlaySelected);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(CurrentMediaType.load(), VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
    EXPECT_TRUE(MediaIndicatorIdle);
    for (int tick = 0; tick < 12; ++tick) {
      UpdateMediaTypeIndicators();
      EXPECT_LE(MediaIndicatorState, 9) << tick;
      EXPECT_EQ(GetControlText(DeckForm_mp3modCDVideoUrlTextWindow), "") << tick;
    }
  }
}

TEST_F(PlayEntry, ShuffleNeverRepeatsUntilAllHavePlayed) {
  Options_ShuffleButtonState.Value = true;
  Fill(Tones(5));
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  std::vector<int> order{CurrentPlaylistIndex()};
  for (int k = 0; k < 9; ++k) {
    PlayPlaylistEntry(PlayEntry_Next);
    ASSERT_TRUE(Playing());
    ASSERT_NE(CurrentPlaylistIndex(), order.back()) << "the playing entry was picked again";
    order.push_back(CurrentPlaylistIndex());
  }
  // Two full rounds: each holds every entry once.
  EXPECT_EQ(std::set<int>(order.begin(), order.begin() + 5).size(), 5u);
  EXPECT_EQ(std::set<int>(order.begin() + 5, order.end()).size(), 5u);

  // One entry: shuffle ends on it, both ways.
  RemoveAllPlaylistEntries(PlayListBox);
  Fill(Tones(1));
  SetCurrentPlaylistIndex(0);
  PlayPlaylistEntry(PlayEntry_Next);
  EXPECT_EQ(CurrentPlaylistIndex(), 0);
  PlayPlaylistEntry(PlayEntry_Previous);
  EXPECT_EQ(CurrentPlaylistIndex(), 0);
  EXPECT_TRUE(Playing());
}

TEST_F(PlayEntry, AdvancedModeMovesTheSlidersBothWays) {
  Options_PlaylistAdvancedMode.Value = true;
  Fill(Tones(2));
  TPlayListBoxItem item = PlayListBox.Item(1);
  for (int k = 0; k < PlaylistItemSliderCount; ++k) item.PlaylistItemSliderValues[size_t(k)] = 10 + 5 * k;
  SetPlaylistEntry(PlayListBox, 1, item);
  PlayListBox.ItemIndex = 1;
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  item = PlayListBox.Item(1);  // its tags read as it started
  for (int k = 0; k < PlaylistItemSliderCount; ++k)
    EXPECT_EQ(GetControlValue(AdvancedPlaylistSliderControl(k)), 10 + 5 * k) << k;
  SetControlValue(EqualizerForm_EQBand1Image + 2 * 3, 77);
  AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(EqualizerForm_EQBand1Image + 2 * 3);
  EXPECT_EQ(PlayListBox.Item(1).PlaylistItemSliderValues[7], 77);
  AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(DeckForm_VolumeImage);  // not bound
  EXPECT_EQ(PlayListBox.Item(1), [&] {
    TPlayListBoxItem expected = item;
    expected.PlaylistItemSliderValues[7] = 77;
    return expected;
  }());
}

TEST_F(PlayEntry, OnlyFilesInsideTheTemporaryFolderCountAsExtractedCopies) {
  QTemporaryDir dir;
  SetProgramExecutablePath(dir.filePath(QStringLiteral("velmap5")));
  const QString temp = dir.filePath(QStringLiteral("tempunzipped"));
  testutil::WriteFile(temp + QStringLiteral("/a/member.mp3"), "x");
  testutil::WriteFile(dir.filePath(QStringLiteral("tempunzipped-look-alike/member.mp3")), "x");
  testutil::WriteFile(dir.filePath(QStringLiteral("music/own.mp3")), "x");
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("music/own.mp3")), temp + QStringLiteral("/link.mp3")));
  struct Case {
    QString path;
    bool extracted;
  };
  const Case cases[] = {
      {temp + QStringLiteral("/a/member.mp3"), true},
      {temp.toUpper() + QStringLiteral("/a/member.mp3"), false},  // no such file
      {dir.filePath(QStringLiteral("tempunzipped-look-alike/member.mp3")), false},
      {temp + QStringLiteral("/../music/own.mp3"), false},
      {temp + QStringLiteral("/link.mp3"), false},  // a link to the user's own file
      {dir.filePath(QStringLiteral("music/own.mp3")), false},
      {QString(), false},
  };
  for (const Case &c : cases) EXPECT_EQ(IsExtractedTemporaryFile(c.path), c.extracted) << c.path.toStdString();
}

TEST_F(PlayEntry, ArtworkIsFittedToTheDeckCanvas) {
  // Pictures read with Qt here; the player reads them through its picture plug-in.
  SetArtworkPictureLoader([](const QString &file, QImage &picture) { return picture.load(file); });
  SkinControls[DeckForm_ArtworkCanvas].Width = 40;
  SkinControls[DeckForm_ArtworkCanvas].Height = 30;
  QTemporaryDir dir;
  QImage red(100, 50, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(dir.filePath(QStringLiteral("song.png"))));
  TPlayListBoxItem item = NewPlayListBoxItem(dir.filePath(QStringLiteral("song.mp3")));
  ShowEntryArtwork(item);
  ASSERT_EQ(DeckArtworkBitmap.size(), QSize(40, 30));
  EXPECT_EQ(QColor(DeckArtworkBitmap.pixel(20, 15)), QColor(Qt::red));  // centred, aspect kept
  EXPECT_NE(QColor(DeckArtworkBitmap.pixel(20, 1)), QColor(Qt::red));
  // No picture and no stand-in: none shown.
  NoArtworkPictureFile = dir.filePath(QStringLiteral("missing.bmp"));
  ShowEntryArtwork(NewPlayListBoxItem(dir.filePath(QStringLiteral("other.mp3"))));
  EXPECT_TRUE(DeckArtworkBitmap.isNull());
  SetArtworkPictureLoader(nullptr);
}

TEST_F(PlayEntry, ArchiveMemberPlaysFromATemporaryCopyThatGoesWithIt) {
  QTemporaryDir dir;
  ASSERT_NO_FATAL_FAILURE(UseProgramFolderIn(dir));
  const QString archive = dir.filePath(QStringLiteral("songs.zip"));
  ASSERT_TRUE(WriteZip(archive, QStringLiteral("disc 1/tone.wav"), testutil::ReadFile(Tone(0))));
  const QString member = archive + QStringLiteral("/disc 1/tone.wav");
  ASSERT_EQ(MediaFileTypeOfFile(member), VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES);
  Fill({member, Tone(1)});
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  const QString copy = dir.filePath(QStringLiteral("tempunzipped/disc 1/tone.wav"));
  EXPECT_EQ(CurrentFileName, copy);
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(QFileInfo::exists(copy));
  PlayPlaylistEntry(PlayEntry_Next);
  EXPECT_EQ(CurrentFileName, Tone(1));
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_TRUE(QFileInfo::exists(archive));

  // The end of the list (repeat off) loads the member again without playing
  // it: no copy stays behind for the rest of the run, and Play plays it
  // from a new one.
  Options_RepeatButtonState.Value = false;
  PlayPlaylistEntry(PlayEntry_Next);
  EXPECT_EQ(CurrentPlaylistIndex(), 0);
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(QFileInfo::exists(copy));
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(QFileInfo::exists(copy));

  // A member that cannot be played is not kept either, also when it is the
  // last entry tried.
  const QString brokenArchive = dir.filePath(QStringLiteral("broken.zip"));
  ASSERT_TRUE(WriteZip(brokenArchive, QStringLiteral("broken.mp3"), testutil::ReadFile(Broken(0))));
  RemoveAllPlaylistEntries(PlayListBox);
  Options_PlaylistHaltOnDefectiveFile.Value = false;
  Fill({brokenArchive + QStringLiteral("/broken.mp3")});
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tempunzipped/broken.mp3"))));
}

// A member is extracted before it plays by a plug-in that declares itself
// thread-safe on a thread of ours while the main thread waits in its event
// loop, by any other on the main thread. A close during a long extraction
// (the deck's close query ends the wait) ends the command: nothing plays,
// no later entry is tried, no copy is left.
TEST_F(PlayEntry, AMemberIsExtractedOffTheMainThreadAndACloseLeavesNoCopy) {
  QTemporaryDir dir;
  ASSERT_NO_FATAL_FAILURE(UseProgramFolderIn(dir));
  const QString archive = dir.filePath(QStringLiteral("songs.zip"));
  ASSERT_TRUE(WriteZip(archive, QStringLiteral("tone.wav"), testutil::ReadFile(Tone(0))));
  const QString copy = dir.filePath(QStringLiteral("tempunzipped/tone.wav"));
  const int index = FindInputPluginForExtension(QStringLiteral(".zip"));
  ASSERT_GE(index, 0);
  const std::string mainThread = TArchiveCallSpy::ThisThreadName();
  const struct {
    const char *name;
    uint32_t flags;
    bool closeDuringTheExtraction;
    std::string thread;
  } cases[] = {
      {"declared thread-safe", VPINPUT_FLAG_THREAD_SAFE, false, "vm5-archive"},
      {"written before the flag (0)", 0, false, mainThread},
      {"a close during a long extraction", VPINPUT_FLAG_THREAD_SAFE, true, "vm5-archive"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAllPlaylistEntries(PlayListBox);
    if (VELMAP_AUDIOVIDEO_API_Stop) VELMAP_AUDIOVIDEO_API_Stop();
    QFile::remove(copy);
    TPlayListBoxItem member = NewPlayListBoxItem(archive + QStringLiteral("/tone.wav"));
    member.PlaylistItemTagsRead = 1;
    AddPlaylistEntry(PlayListBox, member);
    Fill({Tone(1)});
    TArchiveCallSpy spy(InputPluginTable.LoadedInputPlugins[index], c.flags,
                        c.closeDuringTheExtraction ? &CancelWorkerWait : nullptr);
    PlayPlaylistEntry(PlayEntry_PlaySelected);
    EXPECT_EQ(TArchiveCallSpy::ExtractThread, c.thread);
    EXPECT_EQ(CurrentPlaylistIndex(), 0);
    EXPECT_EQ(Playing(), !c.closeDuringTheExtraction);
    EXPECT_EQ(CurrentFileName, c.closeDuringTheExtraction ? QString() : copy);
    EXPECT_EQ(QFileInfo::exists(copy), !c.closeDuringTheExtraction);
    EXPECT_TRUE(prompts_->shown.isEmpty());
  }
}

// A member the archive reader refuses is not passed over without a word: the
// person is told which member and why, once per command however many refused
// members it passes over. The order of play is that of any defective file:
// without the halt option the next entry plays, with it the deck stays on
// the refused one.
TEST_F(PlayEntry, RefusedArchiveMembersAreNamedOncePerCommand) {
  QTemporaryDir dir;
  ASSERT_NO_FATAL_FAILURE(UseProgramFolderIn(dir));
  const QString temp = dir.filePath(QStringLiteral("tempunzipped"));
  const struct {
    const char *what;
    QList<ZipMember> members;
    const char *reason;
  } cases[] = {
      {"links",
       {{QStringLiteral("a.wav"), {}, 0, QStringLiteral("/etc/passwd")},
        {QStringLiteral("b.wav"), {}, 0, QStringLiteral("../../b.wav")}},
       "holds a link"},
      {"far more than the archive could hold",
       {{QStringLiteral("a.wav"), {}, qint64(65) << 20}, {QStringLiteral("b.wav"), {}, qint64(65) << 20}},
       "far larger"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString archive = dir.filePath(QStringLiteral("refused.zip"));
    QFile::remove(archive);
    ASSERT_TRUE(WriteZip(archive, c.members));
    const QString a = archive + QStringLiteral("/a.wav");
    const QString b = archive + QStringLiteral("/b.wav");
    ASSERT_EQ(MediaFileTypeOfFile(a), VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES);

    // Halt option off: both refused members are passed over, the entry after
    // them plays, and one message names the first and counts the other.
    Options_PlaylistHaltOnDefectiveFile.Value = false;
    RemoveAllPlaylistEntries(PlayListBox);
    Fill({a, b, Tone(1)});
    PlayListBox.ItemIndex = 0;
    prompts_->shown.clear();
    PlayPlaylistEntry(PlayEntry_PlaySelected);
    EXPECT_EQ(CurrentPlaylistIndex(), 2);
    EXPECT_TRUE(Playing());
    ASSERT_EQ(prompts_->shown.size(), 1);
    const QString text = prompts_->shown[0].text;
    EXPECT_EQ(prompts_->shown[0].kind, PromptKind::Error);
    EXPECT_TRUE(text.startsWith(QStringLiteral("The member \"a.wav\" of the archive ") + archive)) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1 more refused archive member"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("b.wav"))) << text.toStdString();

    // Halt option on: the deck stops on the refused member and says why.
    Options_PlaylistHaltOnDefectiveFile.Value = true;
    RemoveAllPlaylistEntries(PlayListBox);
    Fill({Tone(0), b, a, Tone(1)});
    SetCurrentPlaylistIndex(0);
    prompts_->shown.clear();
    PlayPlaylistEntry(PlayEntry_Next);
    EXPECT_EQ(CurrentPlaylistIndex(), 1);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(CurrentMediaType.load(), VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
    ASSERT_EQ(prompts_->shown.size(), 1);
    EXPECT_TRUE(prompts_->shown[0].text.startsWith(QStringLiteral("The member \"b.wav\"")))
        << prompts_->shown[0].text.toStdString();
    EXPECT_TRUE(prompts_->shown[0].text.contains(QLatin1String(c.reason)));
    EXPECT_FALSE(prompts_->shown[0].text.contains(QStringLiteral("more refused")));

    // Nothing of a refused member is left behind.
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
  }
}

// A command run while the box of refused members waits (the next track's
// start, a key) has its own refused members told once that box closes,
// rather than dropped.
TEST_F(PlayEntry, RefusedMembersOfACommandRunWhileTheBoxWaitsAreToldAfterIt) {
  QTemporaryDir dir;
  ASSERT_NO_FATAL_FAILURE(UseProgramFolderIn(dir));
  const QString archive = dir.filePath(QStringLiteral("refused.zip"));
  ASSERT_TRUE(WriteZip(archive, {{QStringLiteral("a.wav"), {}, 0, QStringLiteral("/etc/passwd")},
                                 {QStringLiteral("b.wav"), {}, 0, QStringLiteral("../../b.wav")}}));
  Options_PlaylistHaltOnDefectiveFile.Value = false;
  Fill({archive + QStringLiteral("/a.wav"), Tone(1), archive + QStringLiteral("/b.wav"), Tone(2)});
  PlayListBox.ItemIndex = 0;

  // The first box is answered only after the next command has run.
  struct NextWhileTheBoxWaits : RecordingPrompts {
    PromptResult message(PromptKind kind, const QString &caption, const QString &text,
                         PromptButtons buttons) override {
      if (shown.isEmpty()) {
        RecordingPrompts::message(kind, caption, text, buttons);
        PlayPlaylistEntry(PlayEntry_Next);
        return PromptResult::Ok;
      }
      return RecordingPrompts::message(kind, caption, text, buttons);
    }
  };
  auto owned = std::make_unique<NextWhileTheBoxWaits>();
  NextWhileTheBoxWaits *prompts = owned.get();
  auto fixtures = SetPrompts(std::move(owned));
  PlayPlaylistEntry(PlayEntry_PlaySelected);
  const QList<RecordingPrompts::Shown> shown = prompts->shown;
  SetPrompts(std::move(fixtures));

  EXPECT_EQ(CurrentPlaylistIndex(), 3);
  EXPECT_TRUE(Playing());
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("The member \"a.wav\""))) << shown[0].text.toStdString();
  EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("The member \"b.wav\""))) << shown[1].text.toStdString();
  EXPECT_FALSE(shown[1].text.contains(QStringLiteral("more refused"))) << shown[1].text.toStdString();
}

}  // namespace

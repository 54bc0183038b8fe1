// CD track names in the playlist: a CD image's folder added from the
// add-folder dialog, its disc found in the local CD database, looked up
// through the freedb window against a loopback server of the tests, or
// unknown (no freedb, a failed look-up, a cancelled login).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTableView>
#include <algorithm>

#include "PleditTestSupport.h"
#include "cd/FreedbWindow.h"
#include "core/CommonRoutines.h"
#include "core/Settings.h"
#include "engine/BassCD.h"
#include "library/LibraryActions.h"
#include "library/LibraryForSongs.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistCDTracks.h"
#include "playlist/PlaylistEditor.h"
#include "library/LibraryWindow.h"
#include "deck/DeckWindow.h"
#include "remote/ExternalControlForm.h"
#include "support/TestUtil.h"
#include "tests/cd/LoopbackFreedb.h"

namespace {

// Builds a three-track CD image in a temporary folder and points the CD routines at the BASS
// versions that read it. It replaces the freedb window with a counter that reports no match, and
// keeps the disc ID so tests can store or serve an entry under it. Each test adds the folder
// through AddDisc and checks the lines it gets.
class PlaylistCDTracks : public PleditTest {
 protected:
  void SetUp() override {
    PleditTest::SetUp();
    folder = Program.FilePath(QStringLiteral("disc"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The image gets three entries, one per track, which is what the Track01–Track03 names and the
    // three expected lines assume.
    const QString cue = testutil::WriteCdImage(folder, QStringLiteral("disc"), {{150, 441}, {225, 882}, {75, 1323}});
    ASSERT_FALSE(cue.isEmpty());
    // The previous value is kept so TearDown can put it back; the image path reaches the CD code
    // only through this variable.
    previousImages = qgetenv("VELMORA_CD_IMAGES");
    qputenv("VELMORA_CD_IMAGES", cue.toUtf8());
    VELMAP_AUDIOVIDEO_API_GetCDTrackList = BASSAPI_GetCDTrackList;
    VELMAP_AUDIOVIDEO_API_GetCDDiscID = BASSAPI_GetCDDiscID;
    // The real window is saved and replaced with a hook that counts its calls and answers false. A
    // test that never meets a known disc then sees an empty look-up, and windowShown says whether
    // one was attempted.
    savedWindow = ShowFreeDBInterfaceModally();
    ShowFreeDBInterfaceModally() = [this] {
      ++windowShown;
      return false;
    };
    Options_freedbUserEmail.Value = QStringLiteral("listener@mailhost");
    Options_UsefreedbSupportState.Value = true;
    // Track lengths become 10, 20 and 30 seconds, which ExpectNamesFromTheDisc checks as (i + 1) *
    // 10.
    for (int t = 1; t <= 3; ++t) SetFakeTags(QStringLiteral("Track0%1.CDA").arg(t), {}, {}, t * 10);
    // The disc ID is computed from the image's Track00.CDA name. The assert on its 8 characters
    // guards the file names built from it under localcddatabase.
    CDDiscIDFileName = folder + QStringLiteral("/Track00.CDA");
    BASSAPI_GetCDDiscID();
    discId = CDDBDiscID;
    ASSERT_EQ(discId.size(), 8);
    // After the form exists, the current entry is emptied, so no earlier test's disc can name
    // these tracks.
    CreateFreeDBInterfaceForm();
    *CurrentCDDBEntry = TCDDBEntry();
  }
  // Undoes SetUp's replacements. The server list is reset because several tests point it at a
  // loopback port.
  void TearDown() override {
    ShowFreeDBInterfaceModally() = savedWindow;
    VELMAP_AUDIOVIDEO_API_GetCDTrackList = nullptr;
    VELMAP_AUDIOVIDEO_API_GetCDDiscID = nullptr;
    qputenv("VELMORA_CD_IMAGES", previousImages);
    freedbServers = freedbServersStructure();
    PleditTest::TearDown();
  }
  // The folder dialog's hook answers with the image folder, so AddDirToPlayList adds the three
  // tracks without showing a dialog.
  void AddDisc() {
    PlaylistAddingHooks().ChooseFolder = [this](const QString &, const QString &) { return folder; };
    AddDirToPlayList();
  }
  // Builds an xmcd entry for the drive's disc. DTITLE's "artist / album" gives the artist and
  // album checked below. Only the first title is a parameter, so a test can tell an edited entry
  // from the stored one.
  QByteArray Xmcd(const QByteArray &firstTitle) const {
    return "# xmcd\n#\n# Revision: 1\n#\nDISCID=" + discId.toLatin1() +
           "\nDTITLE=The Lanterns / Night Roads\nDYEAR=2004\nDGENRE=Indie\nTTITLE0=" + firstTitle +
           "\nTTITLE1=Second Light\nTTITLE2=Last Bus\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\nPLAYORDER=\n";
  }
  // Every line must carry the entry's texts, with TTITLE0 naming Track01. The checked length
  // proves the track's own tag length was kept beside the disc's names.
  void ExpectNamesFromTheDisc(const QString &firstTitle) {
    const QStringList titles{firstTitle, QStringLiteral("Second Light"), QStringLiteral("Last Bus")};
    ASSERT_EQ(PlayListBox.Count(), 3);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const TPlayListBoxItem &item = PlayListBox.Item(i);
      EXPECT_EQ(item.PlaylistItemFileName, folder + QStringLiteral("/Track0%1.CDA").arg(i + 1));
      EXPECT_EQ(item.PlaylistItemArtist, "The Lanterns");
      EXPECT_EQ(item.PlaylistItemTitle, titles[i]);
      EXPECT_EQ(item.PlaylistItemAlbum, "Night Roads");
      EXPECT_EQ(item.PlaylistItemGenre, "Indie");
      EXPECT_EQ(item.PlaylistItemYear, "2004");
      EXPECT_EQ(item.PlaylistItemTrack, i + 1);  // from 1, as a file's track tag
      EXPECT_EQ(item.PlaylistItemPlaybackLength, (i + 1) * 10);
      EXPECT_EQ(item.PlaylistItemTagsRead, 1);
    }
  }
  // An unknown disc's texts, or (unknown false) those of the file names.
  void ExpectNamesOfNoDisc(bool unknown) {
    // At least three, not exactly three: one test adds a non-CD file after the tracks.
    ASSERT_GE(PlayListBox.Count(), 3);
    for (int i = 0; i < 3; ++i) {
      const TPlayListBoxItem &item = PlayListBox.Item(i);
      QString artist, title;
      // With unknown false, the expected texts are what splitting the file name gives, so the
      // check follows that routine rather than fixed strings.
      SplitArtistAndTitleFromFileName(item.PlaylistItemFileName, artist, title);
      EXPECT_EQ(item.PlaylistItemArtist, unknown ? QStringLiteral("Unknown Artist") : artist) << i;
      EXPECT_EQ(item.PlaylistItemTitle, unknown ? QStringLiteral("Track %1").arg(i + 1) : title) << i;
      EXPECT_EQ(item.PlaylistItemAlbum, unknown ? QStringLiteral("Unknown Title") : QString()) << i;
      EXPECT_EQ(item.PlaylistItemTrack, i + 1);
      EXPECT_EQ(item.PlaylistItemTagsRead, 1) << i;
    }
  }

  QString folder, discId;
  QByteArray previousImages;
  std::function<bool()> savedWindow;
  // Count of calls to the freedb window hook; tests reset it between cases.
  int windowShown = 0;
};

}  // namespace

// A disc whose entry sits in the local database is named from it without a look-up. No window is
// shown, and there is no e-mail prompt.
TEST_F(PlaylistCDTracks, ADiscInTheLocalDatabaseNamesItsTracks) {
  const QString stored = Program.FilePath(QStringLiteral("localcddatabase/rock/") + discId);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
  testutil::WriteFile(stored, Xmcd("First Lamp"));
  AddDisc();
  ExpectNamesFromTheDisc(QStringLiteral("First Lamp"));
  EXPECT_EQ(windowShown, 0);
  EXPECT_TRUE(prompts->shown.isEmpty());
}

// The loopback server answers two requests in order: a query matching one rock entry, then a read
// returning the entry with CRLF line ends and a closing ".".
TEST_F(PlaylistCDTracks, AnUnknownDiscIsLookedUpThroughTheFreedbWindowAndStored) {
  const QByteArray read = "210 rock " + discId.toLatin1() + " CD database entry follows (until terminating `.')\r\n" +
                          Xmcd("First Lamp").replace("\n", "\r\n") + ".\r\n";
  cdtest::LoopbackFreedb server({{"200 rock " + discId.toLatin1() + " The Lanterns / Night Roads\r\n"}, {read}});
  // The single server line points at the loopback port, and LastUsedServer 0 selects it.
  UpdatefreedbServersFromLines({QStringLiteral("127.0.0.1 http %1 /~cddb/cddb.cgi N0 W0 Loopback").arg(server.port())});
  Options_freedbLastUsedServer.Value = 0;
  // Here the hook clicks Search as a user would and reports whether anything was found. The found
  // entry must then be written to the local database.
  ShowFreeDBInterfaceModally() = [this] {
    ++windowShown;
    FreeDBInterfaceForm->SearchfreedbButtonClick();  // the user's click
    return FreeDBInterfaceForm->Found;
  };
  AddDisc();
  EXPECT_EQ(windowShown, 1);
  ExpectNamesFromTheDisc(QStringLiteral("First Lamp"));
  EXPECT_TRUE(QFileInfo::exists(Program.FilePath(QStringLiteral("localcddatabase/rock/") + discId)));
}

// Each case must leave the unknown disc's texts without a window or with an empty one. The cases
// are a cancelled e-mail prompt (an address "no address" is asked for again, and no answer means
// Cancel), freedb off (neither prompt nor window), and a look-up the default hook answers with
// nothing.
TEST_F(PlaylistCDTracks, WithoutAnAnswerTheLinesShowAnUnknownDiscOrTheirFileNames) {
  struct Case {
    const char *what;
    bool freedb;
    QString email;
    QStringList emailAnswers;
    int window;
    int prompts;
    bool unknown;  // the disc's unknown entry, else the file names
  };
  const Case cases[] = {
      {"the e-mail prompt cancelled", true, QStringLiteral("no address"), {}, 0, 1, true},
      {"freedb switched off", false, QStringLiteral("listener@mailhost"), {}, 0, 0, true},
      {"the look-up found nothing", true, QStringLiteral("listener@mailhost"), {}, 1, 0, true},
  };
  // An earlier disc's texts must never name these tracks.
  CurrentCDDBEntry->DiscArtist = QStringLiteral("Earlier Disc");
  // These stale texts must not leak into any case's lines.
  CurrentCDDBEntry->TrackTitles = QStringList{QStringLiteral("Old"), QStringLiteral("Old"), QStringLiteral("Old")};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts from an empty list and zeroed counters, so one case's prompts or window
    // calls are not counted in the next.
    RemoveAllPlaylistEntries(PlayListBox);
    windowShown = 0;
    prompts->shown.clear();
    prompts->inputAnswers = c.emailAnswers;
    Options_UsefreedbSupportState.Value = c.freedb;
    Options_freedbUserEmail.Value = c.email;
    AddDisc();
    ExpectNamesOfNoDisc(c.unknown);
    EXPECT_EQ(windowShown, c.window);
    EXPECT_EQ(prompts->shown.size(), c.prompts);
  }
}

// A fresh install: the e-mail is asked for only when a server will be asked
// (freedb on and the disc not stored locally); Cancel asks no more and
// sends no request; the local database needs no address.
TEST_F(PlaylistCDTracks, TheEMailIsAskedForOnlyBeforeARequestAndCancelEndsIt) {
  // boxes counts the prompts shown, and requests counts the window calls.
  struct Case {
    const char *what;
    bool freedb, storedLocally;
    QStringList emailAnswers;  // empty: Cancel
    int boxes, requests;
  };
  const Case cases[] = {
      {"freedb off, unknown disc", false, false, {}, 0, 0},
      {"freedb off, stored disc", false, true, {}, 0, 0},
      {"freedb on, stored disc", true, true, {}, 0, 0},
      {"freedb on, unknown disc, cancelled", true, false, {}, 1, 0},
      {"freedb on, unknown disc, answered", true, false, {QStringLiteral("me@host.org")}, 1, 1},
  };
  const QString stored = Program.FilePath(QStringLiteral("localcddatabase/rock/") + discId);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RemoveAllPlaylistEntries(PlayListBox);
    // The stored entry is removed every round and rewritten only where the case wants it, so no
    // case inherits the previous one's file.
    QFile::remove(stored);
    if (c.storedLocally) testutil::WriteFile(stored, Xmcd("First Lamp"));
    windowShown = 0;
    prompts->shown.clear();
    prompts->inputAnswers = c.emailAnswers;
    Options_UsefreedbSupportState.Value = c.freedb;
    // Every round starts with the default address, as after a fresh install. Only the answered
    // case may change it, as the last check requires.
    Options_freedbUserEmail.Value = Options_freedbUserEmail.Default;
    AddDisc();
    EXPECT_EQ(prompts->shown.size(), c.boxes);
    EXPECT_EQ(windowShown, c.requests);
    if (c.storedLocally) ExpectNamesFromTheDisc(QStringLiteral("First Lamp"));
    else ExpectNamesOfNoDisc(true);
    EXPECT_EQ(Options_freedbUserEmail.Value,
              c.requests ? QStringLiteral("me@host.org") : Options_freedbUserEmail.Default);
  }
}

// Editing a stored disc from the track's file information must save the edit and refill the lines
// without a look-up. The only server is an unreachable loopback port, and the client's total
// timeout is set to 2 seconds, so the test never waits long on the network.
TEST_F(PlaylistCDTracks, FileInformationEditsAStoredDiscAndRefillsItsLines) {
  const QString stored = Program.FilePath(QStringLiteral("localcddatabase/rock/") + discId);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
  testutil::WriteFile(stored, Xmcd("First Lamp"));
  AddDisc();
  TCDDBConnect &client = *FreeDBInterfaceForm->CDDBClient;
  auto savedEdit = client.EditEntry;
  int edited = 0;
  client.EditEntry = [&](TCDDBEntry &entry) {
    ++edited;
    entry.TrackTitles[0] = QStringLiteral("First Lamp (Edit)");
    return true;
  };
  client.TotalTimeoutSeconds = 2;
  UpdatefreedbServersFromLines({QStringLiteral("127.0.0.1 http 9 /~cddb/cddb.cgi N0 W0 Nobody")});
  // The edit hook changes the first title. The lines must afterwards show "(Edit)", the entry as
  // edited.
  ShowCDTrackFileInfo(PlayListBox, PlayListBox.Text(0), true);
  client.EditEntry = savedEdit;
  EXPECT_EQ(edited, 1);
  EXPECT_EQ(windowShown, 0);
  ExpectNamesFromTheDisc(QStringLiteral("First Lamp (Edit)"));

  // A name on no disc says so.
  prompts->shown.clear();
  // A CD-style name outside the image folder belongs to no disc, and the one prompt says so.
  ShowCDTrackFileInfo(PlayListBox, Program.FilePath(QStringLiteral("nodisc/Track01.CDA")), true);
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, "NO CD in Drive");
}

// With FirstShowPending cleared, files opened from outside are processed at once. The three tracks
// of one disc must cause a single look-up, and the MP3 among them is added as a fourth line.
TEST_F(PlaylistCDTracks, TracksOpenedFromOutsideTogetherAreLookedUpOnce) {
  const QString song = MakeFile(QStringLiteral("song.mp3"));
  const bool firstShow = FirstShowPending;
  FirstShowPending = false;
  PendingOpenedFiles = {folder + QStringLiteral("/Track01.CDA"), folder + QStringLiteral("/Track02.CDA"),
                        folder + QStringLiteral("/Track03.CDA"), song};
  ProcessPendingOpenedFiles();
  FirstShowPending = firstShow;
  EXPECT_EQ(windowShown, 1);
  EXPECT_EQ(PlaylistNames().size(), 4);
  ExpectNamesOfNoDisc(true);
}

// A playlist track enters the library keyed by disc ID and track number from 1. Its path is the
// bare track file name, so the import of the same stored disc recognises it and adds only tracks 1
// and 3.
TEST_F(PlaylistCDTracks, ACDLineEntersTheLibraryAsTheImportNamesIt) {
  const QString root = Program.FilePath(QStringLiteral("localcddatabase"));
  const QString stored = root + QStringLiteral("/rock/") + discId;
  ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
  testutil::WriteFile(stored, Xmcd("First Lamp"));
  AddDisc();
  TLibraryItems list;
  TLibraryGridRows rows;
  TLibraryTableModel model(list, rows);
  // The second track, added from the playlist: its number from 1, and the
  // drive's folder is no part of it.
  ASSERT_TRUE(model.AddSong(LibraryItemFromPlaylistItem(PlayListBox.Item(1), discId)));
  const TLibraryForSongsItem added = list.Item(0);
  EXPECT_EQ(added.TitleCDIndex, 2);
  EXPECT_EQ(added.FullPathAndFilename, QStringLiteral("Track02.cda"));
  EXPECT_EQ(added.TitleName, QStringLiteral("Second Light"));
  // The import of the same disc adds the two other tracks only.
  EXPECT_EQ(ImportLocalCDDBFiles(model, root, nullptr), 2);
  ASSERT_EQ(list.Count(), 3);
  QList<int> numbers;
  for (const TLibraryEntry &entry : list.Entries()) numbers << entry.TitleCDIndex();
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, QList<int>({1, 2, 3}));
}

// The library row names a disc stored under jazz that is not in the drive. Its file information
// must open that stored entry, not the drive's disc, and must not ask for a disc in the drive.
TEST_F(PlaylistCDTracks, LibraryFileInformationEditsTheStoredDiscNotTheDrives) {
  // A disc stored locally that is not the one in the drive.
  const QString otherId = QStringLiteral("0a1b2c03");
  const QString stored = Program.FilePath(QStringLiteral("localcddatabase/jazz/") + otherId);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
  testutil::WriteFile(stored, "# xmcd\n#\n# Track frame offsets:\n# 150\n# 9000\n# 18000\n#\n# Disc length: 300 seconds\n"
                              "#\n# Revision: 4\n#\nDISCID=0a1b2c03\nDTITLE=Other Band / Far Away\nDYEAR=1987\n"
                              "DGENRE=Jazz\nTTITLE0=Near\nTTITLE1=Far\nTTITLE2=Gone\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\n"
                              "PLAYORDER=\n");
  // Its second track in the library, beside a track of the disc in the drive.
  QByteArray library;
  TLibraryForSongsItem item;
  item.ArtistName = QStringLiteral("Other Band");
  item.AlbumName = QStringLiteral("Far Away");
  item.TitleName = QStringLiteral("Far");
  item.TitleCDIndex = 2;
  item.CDDB_ID = otherId;
  item.FullPathAndFilename = QStringLiteral("Track02.cda");
  AppendLibraryForSongsItem(library, item);
  testutil::WriteFile(LibraryFileName(), library);
  AddDisc();
  // Adding the drive's unknown disc may already have called the window hook, so only calls after
  // this point count.
  const int windowsBefore = windowShown;
  CreatePlaylistEditorForm();
  TVELMAP_DatabaseForm form;
  form.resize(620, 300);
  form.show();
  ASSERT_EQ(form.Model()->rowCount(), 1);
  // Selects the only row, the other disc's second track, for ShowSelectedLibrarySongInfo.
  form.CDDatabaseStringGrid->setCurrentIndex(form.Model()->index(0, 1));

  TCDDBConnect &client = *FreeDBInterfaceForm->CDDBClient;
  auto savedEdit = client.EditEntry;
  QStringList seen;
  // The hook records what the editor was given: the stored disc's ID and album, its second title
  // (index 1 for track 2) and an empty query string. It returns false, so nothing is saved.
  client.EditEntry = [&](TCDDBEntry &entry) {
    seen << entry.DiscID << entry.DiscTitle << entry.TrackTitles.value(1) << entry.QueryString;
    return false;  // "OK": leave it as it was
  };
  prompts->shown.clear();
  form.ShowSelectedLibrarySongInfo();
  client.EditEntry = savedEdit;
  form.hide();
  // This test created the editor form itself; it is deleted and the global cleared so nothing
  // later uses a freed form.
  delete PlaylistEditorForm;
  PlaylistEditorForm = nullptr;
  EXPECT_EQ(seen, QStringList({otherId, "Far Away", "Far", ""}));
  EXPECT_TRUE(prompts->shown.isEmpty());  // no "NO CD in Drive"
  EXPECT_EQ(windowShown, windowsBefore);
  // The drive's lines keep their own disc's names.
  EXPECT_EQ(PlayListBox.Item(0).PlaylistItemArtist, QStringLiteral("Unknown Artist"));
}

// The playlist box model: the current entry keeps naming the same entry,
// the total time stays right, and playlist files load and save.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <iterator>
#include <vector>

#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "playlist/PlaylistBox.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinState.h"
#include "support/TestUtil.h"

namespace {

TPlayListBoxItem Entry(const QString &name, int length, const QString &artist = QString(), int64_t size = 0) {
  TPlayListBoxItem item = NewPlayListBoxItem(name);
  item.PlaylistItemPlaybackLength = length;
  item.PlaylistItemArtist = artist;
  item.PlaylistItemTitle = QStringLiteral("title ") + name;
  item.PlaylistItemFileSize = size;
  return item;
}

QStringList Names(const TPlayListBox &box) {
  QStringList names;
  for (int i = 0; i < box.Count(); ++i) names.append(box.Text(i));
  return names;
}

int64_t SumOfLengths(const TPlayListBox &box) {
  int64_t sum = 0;
  for (int i = 0; i < box.Count(); ++i) sum += std::max(0, box.Item(i).PlaylistItemPlaybackLength);
  return sum;
}

class PlaylistBoxModel : public ::testing::Test {
protected:
  void SetUp() override {
    InitSettingsTable();
    previousPrompts_ = SetPrompts(std::make_unique<RecordingPrompts>());
    prompts_ = static_cast<RecordingPrompts *>(&Prompts());
    PlaylistSortMode = 0;
  }
  void TearDown() override { SetPrompts(std::move(previousPrompts_)); }
  // a..e with lengths 10, 20, -1, 40, 50
  void FillFive() {
    const int lengths[] = {10, 20, -1, 40, 50};
    for (int i = 0; i < 5; ++i) AddPlaylistEntry(box_, Entry(QString(QChar('a' + i)), lengths[i]));
  }
  TPlayListBox box_;
  RecordingPrompts *prompts_ = nullptr;
  std::unique_ptr<UserPrompts> previousPrompts_;
};

TEST_F(PlaylistBoxModel, ReorderingKeepsTheCurrentEntry) {
  struct Case {
    const char *name;
    std::function<void(TPlayListBox &)> reorder;
  };
  const Case cases[] = {
      {"sort by artist", [](TPlayListBox &b) { PlaylistSortMode = 1; SortPlaylist(b); }},
      {"sort by size", [](TPlayListBox &b) { PlaylistSortMode = 6; SortPlaylist(b); }},
      {"shuffle", [](TPlayListBox &b) { RandomizePlaylist(b); }},
      {"reverse", [](TPlayListBox &b) { ReversePlaylist(b); }},
  };
  for (const Case &c : cases) {
    TPlayListBox box;
    const char *artists[] = {"Zed", "alpha", "Mike", "bravo", "echo", "Yan"};
    for (int i = 0; i < 6; ++i)
      AddPlaylistEntry(box, Entry(QStringLiteral("/m/%1.mp3").arg(i), 60, QString::fromLatin1(artists[i]), 100 * i));
    for (int current = 0; current < 6; ++current) {
      TPlayListBox copy = box;
      SetCurrentPlaylistIndex(current);
      const QString playing = copy.Text(current);
      c.reorder(copy);
      ASSERT_EQ(copy.Count(), 6) << c.name;
      EXPECT_EQ(copy.Text(CurrentPlaylistIndex()), playing) << c.name << " current " << current;
      EXPECT_EQ(copy.PlaylistTotalSeconds(), 360) << c.name;
    }
  }
  // No current entry stays none.
  SetCurrentPlaylistIndex(-1);
  FillFive();
  ReversePlaylist(box_);
  EXPECT_EQ(CurrentPlaylistIndex(), -1);
}

// A line keeps the fields most entries leave empty apart from the rest of
// its record: every field, and a change from one kind of record to the
// other, must still come back whole from the list, its copies and its
// snapshot.
TEST_F(PlaylistBoxModel, EveryFieldOfARecordComesBackFromItsLine) {
  const auto with = [](const std::function<void(TPlayListBoxItem &)> &set) {
    TPlayListBoxItem item = Entry(QStringLiteral("/m/x.mp3"), 61, QStringLiteral("Artist"), 4096);
    set(item);
    return item;
  };
  const TPlayListBoxItem records[] = {
      NewPlayListBoxItem(QStringLiteral("/m/plain.mp3")),
      with([](TPlayListBoxItem &i) { i.PlaylistItemAlbum = QStringLiteral("Album"); }),
      with([](TPlayListBoxItem &i) { i.PlaylistItemGenre = QStringLiteral("Genre"); }),
      with([](TPlayListBoxItem &i) { i.PlaylistItemYear = QStringLiteral("1999"); }),
      with([](TPlayListBoxItem &i) { i.PlaylistItemSectionStart = 30; }),
      with([](TPlayListBoxItem &i) { i.PlaylistItemSectionEnd = 90; }),
      with([](TPlayListBoxItem &i) { i.PlaylistItemSliderValues[13] = 49; }),
      with([](TPlayListBoxItem &i) {
        i.PlaylistItemTrack = 7;
        i.PlaylistItemFileDate = -1;
        i.PlaylistItemTagsRead = 1;
        i.PlaylistItemFileSize = int64_t(3) << 30;
      }),
  };
  for (const TPlayListBoxItem &record : records) AddPlaylistEntry(box_, record);
  const TPlayListBox copy = box_;
  const std::vector<TPlaylistLine> snapshot = PlaylistSnapshot(box_);
  ASSERT_EQ(snapshot.size(), std::size(records));
  for (int i = 0; i < int(std::size(records)); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(box_.Item(i), records[i]);
    EXPECT_EQ(copy.Item(i), records[i]);
    EXPECT_EQ(snapshot[size_t(i)].Item(), records[i]);
  }
  // A plain record in place of a full one, the other way round, and one
  // full record in place of another: the copy and the snapshot keep theirs.
  SetPlaylistEntry(box_, 6, records[0]);
  SetPlaylistEntry(box_, 0, records[6]);
  SetPlaylistEntry(box_, 1, records[2]);
  EXPECT_EQ(box_.Item(6), records[0]);
  EXPECT_EQ(box_.Item(0), records[6]);
  EXPECT_EQ(box_.Item(1), records[2]);
  for (int i : {0, 1, 6}) {
    EXPECT_EQ(copy.Item(i), records[i]);
    EXPECT_EQ(snapshot[size_t(i)].Item(), records[i]);
  }
}

// Lines are put in a new order in place, cycle by cycle.
TEST_F(PlaylistBoxModel, ANewOrderPutsEveryLineWhereItSays) {
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 2, 3, 4, 0}, {4, 0, 1, 2, 3}, {2, 0, 1, 4, 3}, {3, 4, 0, 2, 1}};
  for (const std::vector<int> &order : orders) {
    TPlayListBox box;
    for (int i = 0; i < 5; ++i) AddPlaylistEntry(box, Entry(QString(QChar('a' + i)), 10));
    box.Reorder(order);
    QStringList expected;
    for (int from : order) expected.append(QString(QChar('a' + from)));
    EXPECT_EQ(Names(box), expected);
    for (int i = 0; i < box.Count(); ++i) EXPECT_EQ(box.Item(i).PlaylistItemTitle, "title " + expected[i]);
  }
}

TEST_F(PlaylistBoxModel, SortKeysCompareAsAsciiTextWithoutCase) {
  AddPlaylistEntry(box_, Entry(QStringLiteral("/b/Song.MP3"), 1, QStringLiteral("beta"), 20));
  AddPlaylistEntry(box_, Entry(QStringLiteral("/a/track.ogg"), 1, QStringLiteral("Alpha"), 100));
  AddPlaylistEntry(box_, Entry(QStringLiteral("/c/Zulu.flac"), 1, QStringLiteral("alp"), 3));
  struct Case {
    uint8_t mode;
    QStringList expected;
  };
  const Case cases[] = {
      {0, {"/a/track.ogg", "/b/Song.MP3", "/c/Zulu.flac"}},
      {1, {"/c/Zulu.flac", "/a/track.ogg", "/b/Song.MP3"}},   // alp < Alpha < beta
      {4, {"/b/Song.MP3", "/a/track.ogg", "/c/Zulu.flac"}},   // Song < track < Zulu
      {5, {"/c/Zulu.flac", "/b/Song.MP3", "/a/track.ogg"}},   // .flac < .MP3 < .ogg
      {6, {"/a/track.ogg", "/b/Song.MP3", "/c/Zulu.flac"}},   // "100" < "20" < "3"
  };
  for (const Case &c : cases) {
    PlaylistSortMode = c.mode;
    SortPlaylist(box_);
    EXPECT_EQ(Names(box_), c.expected) << int(c.mode);
  }
  PlaylistSortMode = 6;
  EXPECT_LT(ComparePlaylistEntries(box_, 0, 1), 0);
}

TEST_F(PlaylistBoxModel, TotalFollowsAddRefreshAndRemove) {
  FillFive();
  EXPECT_EQ(box_.PlaylistTotalSeconds(), 120);  // the unknown length adds nothing
  // Tags read later: the unknown length becomes known, another one changes.
  TPlayListBoxItem c = box_.Item(2);
  c.PlaylistItemPlaybackLength = 30;
  SetPlaylistEntry(box_, 2, c);
  TPlayListBoxItem a = box_.Item(0);
  a.PlaylistItemPlaybackLength = -1;
  SetPlaylistEntry(box_, 0, a);
  EXPECT_EQ(box_.PlaylistTotalSeconds(), SumOfLengths(box_));
  EXPECT_EQ(box_.PlaylistTotalSeconds(), 140);
  RemovePlaylistEntry(box_, 0);  // unknown length: nothing subtracted
  RemovePlaylistEntry(box_, 99);
  EXPECT_EQ(box_.PlaylistTotalSeconds(), 140);
  box_.SetSelected(1, true);
  CropPlaylistEntries(box_);
  EXPECT_EQ(Names(box_), QStringList{"c"});
  EXPECT_EQ(box_.PlaylistTotalSeconds(), 30);
  RemoveAllPlaylistEntries(box_);
  EXPECT_EQ(box_.PlaylistTotalSeconds(), 0);
}

TEST_F(PlaylistBoxModel, RemovingAdjustsTheCurrentIndex) {
  struct Case {
    int current, removed, expected;
  };
  const Case cases[] = {{2, 2, -1}, {2, 0, 1}, {2, 4, 2}, {0, 0, -1}, {-1, 1, -1}};
  for (const Case &c : cases) {
    TPlayListBox box;
    for (int i = 0; i < 5; ++i) AddPlaylistEntry(box, Entry(QString::number(i), 1));
    SetCurrentPlaylistIndex(c.current);
    RemovePlaylistEntry(box, c.removed);
    EXPECT_EQ(CurrentPlaylistIndex(), c.expected) << c.current << " " << c.removed;
  }
}

TEST_F(PlaylistBoxModel, MovingSelectedLines) {
  struct Case {
    const char *name;
    std::vector<int> selected;
    int current, focused, delta;
    QStringList expected;
    int expectedCurrent, expectedFocused;
  };
  // The focused line (the list's item index, which Enter plays) follows its
  // line like the current entry does.
  const Case cases[] = {
      // The block's last line is second to last: moving down 2 moves nothing.
      {"blocked down", {2, 3}, -1, 3, 2, {"a", "b", "c", "d", "e"}, -1, 3},
      {"blocked up", {0, 2}, -1, -1, -1, {"a", "b", "c", "d", "e"}, -1, -1},
      {"current follows", {1}, 1, 1, 1, {"a", "c", "b", "d", "e"}, 2, 2},
      {"other line onto current", {2}, 1, 1, -1, {"a", "c", "b", "d", "e"}, 2, 2},
      {"zero delta", {0}, -1, 0, 0, {"a", "b", "c", "d", "e"}, -1, 0},
      {"line 1 down 3 with current 4", {1}, 4, 1, 3, {"a", "c", "d", "e", "b"}, 3, 4},
      {"block up", {2, 3}, 4, 3, -2, {"c", "d", "a", "b", "e"}, 4, 1},
      {"focus outside the block", {3}, 0, 0, -2, {"a", "d", "b", "c", "e"}, 0, 0},
      {"focus shifted by the block", {0, 1}, -1, 3, 2, {"c", "d", "a", "b", "e"}, -1, 1},
  };
  for (const Case &c : cases) {
    TPlayListBox box;
    for (int i = 0; i < 5; ++i) AddPlaylistEntry(box, Entry(QString(QChar('a' + i)), 1));
    for (int s : c.selected) box.SetSelected(s, true);
    SetCurrentPlaylistIndex(c.current);
    box.ItemIndex = c.focused;
    MoveSelectedPlaylistEntries(box, c.delta);
    EXPECT_EQ(Names(box), c.expected) << c.name;
    EXPECT_EQ(CurrentPlaylistIndex(), c.expectedCurrent) << c.name;
    EXPECT_EQ(box.ItemIndex, c.expectedFocused) << c.name;
    // The selection stays on the lines that were selected.
    QStringList selectedBefore, selectedAfter;
    for (int s : c.selected) selectedBefore.append(QString(QChar('a' + s)));
    for (int i = 0; i < box.Count(); ++i)
      if (box.Selected(i)) selectedAfter.append(box.Text(i));
    EXPECT_EQ(selectedAfter, selectedBefore) << c.name;
  }
  // The edge case of dragging line 2 down by 3 with the current entry at 4.
  TPlayListBox box;
  for (int i = 0; i < 6; ++i) AddPlaylistEntry(box, Entry(QString::number(i), 1));
  box.SetSelected(2, true);
  SetCurrentPlaylistIndex(4);
  MoveSelectedPlaylistEntries(box, 3);
  EXPECT_EQ(CurrentPlaylistIndex(), 3);
  EXPECT_EQ(box.Text(5), "2");
  EXPECT_TRUE(box.Selected(5));
}

TEST_F(PlaylistBoxModel, SliderValueForTheFirstVisibleLineScrollsBackToIt) {
  // Scrolling that does not come from the slider (the wheel) sets the slider
  // to this value; up to 100 lines the slider then shows the same first line.
  for (int count : {1, 3, 7, 100}) {
    TPlayListBox box;
    for (int i = 0; i < count; ++i) AddPlaylistEntry(box, Entry(QString::number(i), 1));
    for (int top = 0; top < count; ++top) {
      box.TopIndex = top;
      const int value = SliderValueForListBoxTop(box);
      SetControlValueRaw(PlayListEditorForm_PLScrollImage, value);
      ScrollListBoxToSlider(PlayListEditorForm_PLScrollImage, box);
      EXPECT_EQ(box.TopIndex, top) << count << " lines, value " << value;
    }
  }
  TPlayListBox empty;
  EXPECT_EQ(SliderValueForListBoxTop(empty), 100);
}

TEST_F(PlaylistBoxModel, ScrollingStopsAtTheLastPage) {
  TPlayListBox box;
  box.WholeLinesShown = [] { return 4; };
  for (int i = 0; i < 10; ++i) AddPlaylistEntry(box, Entry(QString::number(i), 1));
  EXPECT_EQ(box.LastTopIndex(), 6);
  // The slider's whole travel spans the first lines 0..6: its lowest
  // position shows the last page, and no stretch of it is dead.
  const struct {
    int value, top;
  } steps[] = {{0, 6}, {10, 5}, {20, 4}, {50, 3}, {90, 0}, {100, 0}};
  for (const auto &step : steps) {
    SetControlValueRaw(PlayListEditorForm_PLScrollImage, step.value);
    ScrollListBoxToSlider(PlayListEditorForm_PLScrollImage, box);
    EXPECT_EQ(box.TopIndex, step.top) << step.value;
  }
  // The first lines the slider shows give back their own value.
  for (int top = 0; top <= 6; ++top) {
    box.TopIndex = top;
    SetControlValueRaw(PlayListEditorForm_PLScrollImage, SliderValueForListBoxTop(box));
    ScrollListBoxToSlider(PlayListEditorForm_PLScrollImage, box);
    EXPECT_EQ(box.TopIndex, top);
  }
  // Lines removed at the end pull the list down to fill the window.
  box.TopIndex = 6;
  RemovePlaylistEntry(box, 9);
  EXPECT_EQ(box.TopIndex, 5);
  // Fewer lines than the window holds: the first line stays on top.
  TPlayListBox few;
  few.WholeLinesShown = [] { return 4; };
  for (int i = 0; i < 3; ++i) AddPlaylistEntry(few, Entry(QString::number(i), 1));
  SetControlValueRaw(PlayListEditorForm_PLScrollImage, 0);
  ScrollListBoxToSlider(PlayListEditorForm_PLScrollImage, few);
  EXPECT_EQ(few.TopIndex, 0);
}

TEST_F(PlaylistBoxModel, SelectionAndLineTexts) {
  FillFive();
  InvertPlaylistSelection(box_);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(box_.Selected(i));
  SelectNoPlaylistEntries(box_);
  box_.SetSelected(3, true);
  RemoveSelectedPlaylistEntries(box_);
  EXPECT_EQ(Names(box_), (QStringList{"a", "b", "c", "e"}));

  TPlayListBox box;
  AddPlaylistEntry(box, Entry(QStringLiteral("/music/x/Song.mp3"), 185, QStringLiteral("Artist")));
  AddPlaylistEntry(box, Entry(QStringLiteral("http://radio/stream"), -1));
  Options_PlayListBoxShowCounter.Value = false;
  EXPECT_EQ(PlaylistEntryTitleText(box, 0, 2), "Artist - title /music/x/Song.mp3");
  EXPECT_EQ(PlaylistEntryTitleText(box, 0, 1), "Song.mp3");
  EXPECT_EQ(PlaylistEntryTitleText(box, 1, 1), "http://radio/stream");
  EXPECT_EQ(PlaylistEntryTitleText(box, 0, 7), "");
  Options_PlayListBoxShowCounter.Value = true;
  EXPECT_EQ(PlaylistEntryTitleText(box, 1, 0), "2. http://radio/stream");
  const TPlayListBoxItem song = box.Item(0), station = box.Item(1);
  EXPECT_EQ(PlaylistEntryLengthText(&song), " [03:05] ");
  EXPECT_EQ(PlaylistEntryLengthText(&station), " [00:00] ");
  EXPECT_EQ(PlaylistEntryLengthText(nullptr), " [00:00] ");
}

TEST_F(PlaylistBoxModel, FilesLoadAppendAndReportFailures) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("list.vpl"));
  FillFive();
  TPlayListBoxItem withUnicode = Entry(QString::fromUtf8("/m/\u00e9t\u00e9 \u266b.mp3"), 7, QString::fromUtf8("B\u00f6"));
  withUnicode.PlaylistItemFileSize = int64_t(3) << 30;
  AddPlaylistEntry(box_, withUnicode);
  SavePlaylistFile(box_, file);
  EXPECT_TRUE(prompts_->shown.isEmpty());

  TPlayListBox loaded;
  AddPlaylistEntry(loaded, Entry(QStringLiteral("first"), 5));
  LoadPlaylistFile(loaded, file, false);  // appends
  ASSERT_EQ(loaded.Count(), 7);
  EXPECT_EQ(loaded.Text(0), "first");
  EXPECT_EQ(loaded.Item(6), withUnicode);
  EXPECT_EQ(loaded.PlaylistTotalSeconds(), 5 + 120 + 7);
  LoadPlaylistFile(loaded, file, true);
  EXPECT_EQ(loaded.Count(), 6);
  EXPECT_EQ(loaded.PlaylistTotalSeconds(), 127);

  // Missing file: reported, the list stays.
  LoadPlaylistFile(loaded, dir.filePath(QStringLiteral("missing.vpl")), true);
  ASSERT_EQ(prompts_->shown.size(), 1);
  EXPECT_EQ(prompts_->shown[0].text, "Loading Playlist Failed...");
  EXPECT_EQ(loaded.Count(), 6);
  // Unwritable place: reported, nothing else changes.
  SavePlaylistFile(loaded, dir.filePath(QStringLiteral("no/such/folder/list.vpl")));
  ASSERT_EQ(prompts_->shown.size(), 2);
  EXPECT_EQ(prompts_->shown[1].text, "Saving Playlist Failed...");
}

// The program runs from dir while it lives: dir's velmap5.vpl is its own
// playlist file.
struct ProgramFolderFor {
  explicit ProgramFolderFor(const QTemporaryDir &dir) { SetProgramExecutablePath(dir.filePath(QStringLiteral("velmap5"))); }
  ~ProgramFolderFor() { SetProgramExecutablePath(QString()); }
};

// The program's own playlist file (the one it writes) is backed up.
TEST_F(PlaylistBoxModel, ADamagedFileKeepsItsRecordsAndABackup) {
  QTemporaryDir dir;
  const ProgramFolderFor program(dir);
  const QString file = dir.filePath(QStringLiteral("velmap5.vpl"));
  FillFive();
  ASSERT_TRUE(WritePlaylistFile(box_, file));
  const QByteArray whole = testutil::ReadFile(file);
  struct Case {
    const char *what;
    QByteArray bytes;
    int kept;
  };
  const Case cases[] = {
      {"cut inside the last record", whole.left(whole.size() - 30), 4},
      {"a length field past the end in the third", [&] {
         QByteArray b = whole;
         // The third record's first field, its file name's length: entries
         // "a" and "b" each hold 8 string bytes ("a", "title a").
         const int third = 2 * (PlaylistItemFixedBytes + 8);
         EXPECT_EQ(b.mid(third, 5), QByteArray("\x01\0\0\0c", 5));
         b[third] = char(0xff), b[third + 1] = char(0xff), b[third + 2] = char(0xff), b[third + 3] = char(0x7f);
         return b;
       }(), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testutil::WriteFile(file, c.bytes);
    QFile::remove(file + QStringLiteral(".bak"));
    prompts_->shown.clear();
    TPlayListBox loaded;
    LoadPlaylistFile(loaded, file, true);
    ASSERT_EQ(loaded.Count(), c.kept);
    for (int i = 0; i < c.kept; ++i) EXPECT_EQ(loaded.Item(i), box_.Item(i));
    // Told once, and the file as it was lies beside it before the shorter
    // list is saved over it.
    ASSERT_EQ(prompts_->shown.size(), 1);
    EXPECT_TRUE(prompts_->shown[0].text.contains(QStringLiteral("is damaged")));
    EXPECT_TRUE(prompts_->shown[0].text.contains(file + QStringLiteral(".bak")));
    EXPECT_EQ(testutil::ReadFile(file + QStringLiteral(".bak")), c.bytes);
    EXPECT_TRUE(WritePlaylistFile(loaded, file));
    EXPECT_EQ(testutil::ReadFile(file + QStringLiteral(".bak")), c.bytes);
    TPlayListBox reread;
    LoadPlaylistFile(reread, file, true);
    EXPECT_EQ(reread.Count(), c.kept);
    EXPECT_EQ(prompts_->shown.size(), 1);
  }

  // No backup possible (its name is a link into a folder that does not
  // exist): the file is left as it is, whatever saves the playlist later.
  const QString other = file;
  testutil::WriteFile(other, cases[0].bytes);
  QFile::remove(other + QStringLiteral(".bak"));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone/x.vpl")), other + QStringLiteral(".bak")));
  prompts_->shown.clear();
  TPlayListBox loaded;
  LoadPlaylistFile(loaded, other, true);
  EXPECT_EQ(loaded.Count(), 4);
  ASSERT_EQ(prompts_->shown.size(), 1);
  EXPECT_TRUE(prompts_->shown[0].text.contains(QStringLiteral("left as it is")));
  SavePlaylistFile(loaded, other);
  EXPECT_EQ(testutil::ReadFile(other), cases[0].bytes);
  EXPECT_EQ(prompts_->shown.size(), 1);
}

// The program's damaged playlist file read again and again is kept once per
// content: each open names the same backup; other damaged bytes get
// a backup of their own.
TEST_F(PlaylistBoxModel, ADamagedFileOpenedAgainIsKeptOncePerContent) {
  QTemporaryDir dir;
  const ProgramFolderFor program(dir);
  const QString file = dir.filePath(QStringLiteral("velmap5.vpl"));
  FillFive();
  ASSERT_TRUE(WritePlaylistFile(box_, file));
  const QByteArray whole = testutil::ReadFile(file);
  const QByteArray damaged[] = {whole.left(whole.size() - 30), whole.left(whole.size() - 31)};
  const QString backups[] = {file + QStringLiteral(".bak"), file + QStringLiteral(".bak2")};
  for (int k = 0; k < 2; ++k) {
    testutil::WriteFile(file, damaged[k]);
    for (int open = 0; open < 4; ++open) {
      prompts_->shown.clear();
      TPlayListBox loaded;
      LoadPlaylistFile(loaded, file, true);
      ASSERT_EQ(prompts_->shown.size(), 1);
      EXPECT_TRUE(prompts_->shown[0].text.contains(QStringLiteral("saved as ") + backups[k] + QLatin1Char('.')))
          << prompts_->shown[0].text.toStdString();
    }
    EXPECT_EQ(testutil::ReadFile(backups[k]), damaged[k]);
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
            (QStringList{QStringLiteral("velmap5.vpl"), QStringLiteral("velmap5.vpl.bak"),
                         QStringLiteral("velmap5.vpl.bak2")}));
}

TEST_F(PlaylistBoxModel, ChangesRepaintOncePerUpdateBracket) {
  int repaints = 0;
  box_.OnChange = [&repaints] { ++repaints; };
  FillFive();
  EXPECT_EQ(repaints, 5);
  repaints = 0;
  SortPlaylist(box_);
  ReversePlaylist(box_);
  EXPECT_EQ(repaints, 2);
  repaints = 0;
  RemoveAllPlaylistEntries(box_);
  EXPECT_EQ(repaints, 1);
}

// Read while the test program starts, before any test picks a sort order.
const uint8_t SortModeAtStart = PlaylistSortMode;

TEST(PlaylistBoxStartValues, SortsByFileNameUntilTheUserPicksAnOrder) { EXPECT_EQ(SortModeAtStart, 4); }

}  // namespace

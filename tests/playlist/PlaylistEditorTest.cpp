// The playlist window with the built-in skin: tags read after the first
// drawing (never inside it), right-button drags, keys, the count and time
// texts, drops, file information and a picture of the window.
#include "core/Settings.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistEditor.h"
#include "deck/DeckWindow.h"
#include "deck/PlayerCommands.h"
#include "playlist/PlaylistItemTags.h"
#include "library/TagDialog.h"
#include "library/LibraryGridView.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinTextWindows.h"
#include "bass.h"
#include "engine/BassAnalysis.h"
#include "engine/BassPlayback.h"
#include "engine/BassRecording.h"
#include "engine/EncoderList.h"
#include "support/TestUtil.h"
#include "tests/playlist/PleditTestSupport.h"

#include <QApplication>
#include <functional>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QMimeData>
#include <QUrl>
#include <QtTest/QTest>
#include <QThread>

#include "playlist/PlaylistLengthCount.h"
#include "core/ReaderThread.h"

#include <condition_variable>
#include <mutex>

namespace {

class PlaylistWindow : public PleditTest {
protected:
  void SetUp() override {
    PleditTest::SetUp();
    InitialiseSkinEngine();
    FirstSkinUnload = true;
    CreatePlaylistEditorForm();
    ASSERT_NE(PlaylistEditorForm, nullptr);
    form = PlaylistEditorForm;
    LoadSkin(QStringLiteral("Default"), SkinForms);
    ASSERT_TRUE(SkinLoaded);
    Options_PlayListBoxDrawMethod.Value = 2;
    Options_PlayListBoxShowCounter.Value = false;
  }
  void TearDown() override {
    StopPlaylistLengthCount();
    SkinForms = TSkinForms();
    delete PlaylistEditorForm;
    SkinLoaded = false;
    PleditTest::TearDown();
  }
  // Adds files named name0.mp3 ... with tags "Artist k" / "Title k".
  QStringList AddTaggedFiles(int count, int seconds = 60) {
    QStringList files;
    for (int k = 0; k < count; ++k) {
      const QString name = QStringLiteral("song%1.mp3").arg(k);
      files.append(MakeFile(name));
      SetFakeTags(name, QStringLiteral("Artist %1").arg(k), QStringLiteral("Title %1").arg(k), seconds);
    }
    ProccessAddedFiles(files, true);
    return files;
  }
  QPoint PointOfLine(int line) const {
    const int height = form->PlayListBoxView->ItemHeight();
    return QPoint(10, (line - PlayListBox.TopIndex) * height + height / 2);
  }
  void Draw() { (void)form->grab(); }
  // Lets the drawn lines' reads run on the reader thread and come back, one
  // line after another (a line's read is queued once the one before it came
  // back).
  void ReadDrawnLines() {
    for (int line = 0; line <= PlayListBox.Count(); ++line) {
      QApplication::processEvents();
      ASSERT_TRUE(WaitForQueuedReads());
    }
  }
  // Ticks of the window's timer until the total no longer says it is being
  // counted (the lengths are read on a thread of their own); false when it
  // still does after many ticks.
  bool TickUntilCounted() {
    for (int tick = 0; tick < 1000; ++tick) {
      form->Timer1Timer();
      if (!GetControlText(PlayListEditorForm_PLTextWindow2).endsWith(QLatin1String("counting..."))) return true;
      QThread::msleep(5);
    }
    return false;
  }

  TPlaylistEditorForm *form = nullptr;
};

TEST_F(PlaylistWindow, LinesShowArtistAndTitleFromTagsOnceDrawn) {
  AddTaggedFiles(3);
  Draw();
  // Drawing only queued the lines; nothing was read inside the paint.
  EXPECT_EQ(PlayListBox.Item(0).PlaylistItemTagsRead, 0);
  EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, 0, 2), QStringLiteral("Unknown Artist - Song0"));
  ReadDrawnLines();
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(PlayListBox.Item(k).PlaylistItemTagsRead, 1);
    EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, k, 2), QStringLiteral("Artist %1 - Title %1").arg(k));
    EXPECT_EQ(PlayListBox.Item(k).PlaylistItemPlaybackLength, 60);
  }
  EXPECT_EQ(PlayListBox.PlaylistTotalSeconds(), 180);
}

// A line's tags are read on the reader thread. While that read is held, the
// window goes on (it is drawn, its timer ticks) and the line shows its file
// name; the tags show once the read has come back.
namespace held {
std::mutex Gate;
std::mutex StartedLock;
std::condition_variable StartedSignal;
bool Started = false;
TVELMAP_AUDIOVIDEO_API_AudioFileTags Tags(const QString &) {
  {
    std::lock_guard<std::mutex> Lock(StartedLock);
    Started = true;
  }
  StartedSignal.notify_all();
  std::lock_guard<std::mutex> Wait(Gate);
  TVELMAP_AUDIOVIDEO_API_AudioFileTags Tags;
  Tags.Artist = QStringLiteral("Held Artist");
  Tags.Title = QStringLiteral("Held Title");
  return Tags;
}
}  // namespace held

TEST_F(PlaylistWindow, ALineShowsItsNameUntilItsTagsArrive) {
  AddTaggedFiles(1);
  VELMAP_AUDIOVIDEO_API_GetFileTags = held::Tags;
  held::Started = false;
  std::unique_lock<std::mutex> Holding(held::Gate);
  Draw();
  QApplication::processEvents();  // the line's read goes to the reader
  {
    std::unique_lock<std::mutex> Lock(held::StartedLock);
    held::StartedSignal.wait(Lock, [] { return held::Started; });
  }
  // The main thread is free while the file is being read.
  Draw();
  form->Timer1Timer();
  QApplication::processEvents();
  EXPECT_FALSE(ReaderWaitRunning());
  EXPECT_EQ(PlayListBox.Item(0).PlaylistItemTagsRead, 0);
  EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, 0, 2), QStringLiteral("Unknown Artist - Song0"));
  Holding.unlock();
  ReadDrawnLines();
  EXPECT_EQ(PlayListBox.Item(0).PlaylistItemTagsRead, 1);
  EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, 0, 2), QStringLiteral("Held Artist - Held Title"));
}

TEST_F(PlaylistWindow, ArchiveMemberTagsComeFromATemporaryCopy) {
  const QString zip = Program.FilePath(QStringLiteral("album.zip"));
  WriteArchive(zip, QStringLiteral("zip"), {{QStringLiteral("inner.mp3"), "member bytes"}});
  SetFakeTags(QStringLiteral("inner.mp3"), QStringLiteral("Zip Artist"), QStringLiteral("Zip Title"), 42);
  ProccessAddedFiles({zip}, true);
  ASSERT_EQ(PlaylistNames(), QStringList{zip + QStringLiteral("/inner.mp3")});
  form->FillPlaylistLineTags(0);
  EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, 0, 2), QStringLiteral("Zip Artist - Zip Title"));
  EXPECT_EQ(PlayListBox.Item(0).PlaylistItemFileSize, 12);
  EXPECT_TRUE(QDir(Program.FilePath(QStringLiteral("tempunzipped/info"))).entryList(QDir::Files).isEmpty());
}

// A member the archive reader refuses (it would unpack to far more than the
// archive could hold) is read once, keeping its name's texts: a line drawn
// again and again does not extract it again and again, and nothing of it
// stays on disk.
TEST_F(PlaylistWindow, ARefusedMemberLineIsReadOnce) {
  const QString zip = Program.FilePath(QStringLiteral("lies.zip"));
  WriteZipWithLyingMember(zip, QStringLiteral("inner.mp3"), 4096, int64_t(80) << 20);
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(zip + QStringLiteral("/inner.mp3")));
  form->FillPlaylistLineTags(0);
  EXPECT_EQ(PlayListBox.Item(0).PlaylistItemTagsRead, 1);
  EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, 0, 2), QStringLiteral("Unknown Artist - Inner"));
  EXPECT_TRUE(QDir(Program.FilePath(QStringLiteral("tempunzipped/info"))).entryList(QDir::Files).isEmpty());
}

TEST_F(PlaylistWindow, RefreshingAnEntryTwiceCountsItsLengthOnce) {
  AddTaggedFiles(2, 100);
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 2; ++k) {
      TPlayListBoxItem item = PlayListBox.Item(k);
      item.PlaylistItemTagsRead = 0;
      SetPlaylistEntry(PlayListBox, k, item);
      form->FillPlaylistLineTags(k);
    }
    EXPECT_EQ(PlayListBox.PlaylistTotalSeconds(), 200) << round;
  }
}

TEST_F(PlaylistWindow, TagRefreshTakesTheFileNameWhereTagsAreEmpty) {
  const QString file = MakeFile(QStringLiteral("Some Band - Some Song.mp3"));
  const QString tracked = MakeFile(QStringLiteral("tracked.mp3"));
  TPlayListBoxItem item = NewPlayListBoxItem(file);
  TTAGDialogFields fields{file, file, &item};
  UpdatePlaylistItemFromFile(fields);
  EXPECT_EQ(item.PlaylistItemArtist, QStringLiteral("Some Band"));
  EXPECT_EQ(item.PlaylistItemTitle, QStringLiteral("Some Song"));
  EXPECT_GT(item.PlaylistItemFileSize, 0);
  EXPECT_NE(item.PlaylistItemFileDate, -1);
  // A missing file leaves the texts and marks size and date unknown.
  TTAGDialogFields missing{QStringLiteral("/no/such.mp3"), QStringLiteral("/no/such.mp3"), &item};
  UpdatePlaylistItemFromFile(missing);
  EXPECT_EQ(item.PlaylistItemTitle, QStringLiteral("Some Song"));
  EXPECT_EQ(item.PlaylistItemFileDate, -1);
  EXPECT_TRUE(IsModuleFileName(QStringLiteral("tune.xm")));
  EXPECT_FALSE(IsModuleFileName(QStringLiteral("tune.mp3")));
  (void)tracked;
}

TEST_F(PlaylistWindow, PlaylistFileTitlesStayWhenTheFileHasNoTitleTag) {
  // Untagged files listed with their titles in an M3U and a PLS file; one
  // listed file has tags of its own, which win.
  MakeFile(QStringLiteral("Track_0001.mp3"));
  MakeFile(QStringLiteral("Track_0002.mp3"));
  MakeFile(QStringLiteral("tagged.mp3"));
  SetFakeTags(QStringLiteral("tagged.mp3"), QStringLiteral("Tag Artist"), QStringLiteral("Tag Title"), 30);
  const QString m3u = MakeFile(QStringLiteral("list.m3u"), "#EXTM3U\n#EXTINF:61,Some Band - Some Song\nTrack_0001.mp3\n"
                                                           "#EXTINF:30,Listed - Name\ntagged.mp3\n");
  const QString pls = MakeFile(QStringLiteral("list.pls"),
                               "[playlist]\nFile1=Track_0002.mp3\nTitle1=Only A Title\nLength1=5\nNumberOfEntries=1\n");
  ProccessAddedFiles({m3u, pls}, true);
  ASSERT_EQ(PlayListBox.Count(), 3);
  for (int k = 0; k < 3; ++k) form->FillPlaylistLineTags(k);
  const QStringList expected = {QStringLiteral("Some Band - Some Song"), QStringLiteral("Tag Artist - Tag Title"),
                                QStringLiteral("Unknown Artist - Only A Title")};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(PlayListBox.Item(k).PlaylistItemTagsRead, 1) << k;
    EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, k, 2), expected[k]) << k;
  }
}

// Bare lines of a playlist file naming files that are not there: each line
// shows the parts of its file name, on the first drawing and after the tag
// read has failed, never a lone "-".
TEST_F(PlaylistWindow, MissingFilesOfAPlaylistFileShowTheirNames) {
  const QString m3u = MakeFile(QStringLiteral("gone.m3u"), "#EXTM3U\nmissing song.mp3\nAbba - Waterloo.mp3\n"
                                                           "#EXTINF:20,Kept - Text\nelsewhere.mp3\n"
                                                           "http://127.0.0.1:9/radio/stream.mp3\n");
  ProccessAddedFiles({m3u}, true);
  ASSERT_EQ(PlayListBox.Count(), 4);
  Options_PlayListBoxShowCounter.Value = true;
  // A station's bare line reads as an address given directly does, until its name is known.
  EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, 3, 2), QStringLiteral("4. Unknown Artist - Stream"));
  const QStringList expected = {QStringLiteral("1. Unknown Artist - Missing song"),
                                QStringLiteral("2. Abba - Waterloo"), QStringLiteral("3. Kept - Text")};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, k, 2), expected[k]) << "listed " << k;
  // The same lines stored without texts (an older playlist) get them at the tag read.
  for (int k = 0; k < 3; ++k) {
    TPlayListBoxItem item = PlayListBox.Item(k);
    if (k < 2) item.PlaylistItemArtist = item.PlaylistItemTitle = QString();
    SetPlaylistEntry(PlayListBox, k, item);
    form->FillPlaylistLineTags(k);
    EXPECT_EQ(PlayListBox.Item(k).PlaylistItemTagsRead, 1) << k;
    EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, k, 2), expected[k]) << "read " << k;
  }
}

TEST_F(PlaylistWindow, NavigationKeysMoveTheFocusAndTheViewFollows) {
  for (int k = 0; k < 100; ++k) AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(QStringLiteral("/music/%1.mp3").arg(k)));
  const int shown = form->WholeLinesShown();
  ASSERT_GT(shown, 3);
  ASSERT_LT(shown * 3, 100);
  const struct {
    Qt::Key key;
    int presses;
    int focus;  // the focused (and only selected) line afterwards
    int top;    // the first line shown
  } steps[] = {
      {Qt::Key_Down, 1, 0, 0},
      {Qt::Key_Down, shown - 1, shown - 1, 0},
      {Qt::Key_Down, 2, shown + 1, 2},  // past the bottom: the view follows
      {Qt::Key_End, 1, 99, 100 - shown},
      {Qt::Key_PageUp, 1, 100 - shown, 100 - shown},  // to the top of the page first
      {Qt::Key_PageUp, 1, 101 - 2 * shown, 101 - 2 * shown},
      {Qt::Key_Home, 1, 0, 0},
      {Qt::Key_Up, 1, 0, 0},
      {Qt::Key_PageDown, 1, shown - 1, 0},
      {Qt::Key_PageDown, 1, 2 * shown - 2, shown - 1},
      {Qt::Key_Up, 1, 2 * shown - 3, shown - 1},
  };
  for (const auto &step : steps) {
    for (int k = 0; k < step.presses; ++k) QTest::keyClick(form->PlayListBoxView, step.key);
    SCOPED_TRACE(QTest::toString(step.key));
    EXPECT_EQ(PlayListBox.ItemIndex, step.focus);
    EXPECT_EQ(PlayListBox.TopIndex, step.top);
    int selected = 0;
    for (int i = 0; i < PlayListBox.Count(); ++i) selected += PlayListBox.Selected(i) ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(PlayListBox.Selected(step.focus));
    // The skin's slider shows where the list stands.
    EXPECT_EQ(GetControlValue(PlayListEditorForm_PLScrollImage), SliderValueForListBoxTop(PlayListBox));
  }
  // Enter plays the focused line, which is in view.
  QString played;
  SkinControls[DeckForm_PlayButton].ClickHandler = [&] { played = PlayListBox.Text(PlayListBox.ItemIndex); };
  QTest::keyClick(form->PlayListBoxView, Qt::Key_End);
  QTest::keyClick(form->PlayListBoxView, Qt::Key_Return);
  SkinControls[DeckForm_PlayButton].ClickHandler = nullptr;
  EXPECT_EQ(played, QStringLiteral("/music/99.mp3"));
  EXPECT_EQ(form->PlayListBoxView->LineAt((shown - 1) * form->PlayListBoxView->ItemHeight()), 99);
}

TEST_F(PlaylistWindow, AnEmptiedOrReplacedListPutsTheSliderBackToTheTop) {
  const QString m3u = MakeFile(QStringLiteral("short.m3u"), "a.mp3\nb.mp3\n");
  MakeFile(QStringLiteral("a.mp3"));
  MakeFile(QStringLiteral("b.mp3"));
  const struct {
    const char *what;
    std::function<void()> replace;
  } cases[] = {
      {"new list", [] { RemoveAllPlaylistEntries(PlayListBox); }},
      {"a list loaded in its place", [&] { LoadPlaylistFromFile(m3u, true); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    RemoveAllPlaylistEntries(PlayListBox);
    for (int k = 0; k < 300; ++k)
      AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(QStringLiteral("/music/%1.mp3").arg(k)));
    QTest::keyClick(form->PlayListBoxView, Qt::Key_End);
    ASSERT_LT(GetControlValue(PlayListEditorForm_PLScrollImage), 10);
    c.replace();
    EXPECT_EQ(PlayListBox.TopIndex, 0);
    EXPECT_EQ(GetControlValue(PlayListEditorForm_PLScrollImage), 100);
  }
}

TEST_F(PlaylistWindow, RightButtonDragMovesSelectedLinesAndKeepsTheCurrentEntry) {
  AddTaggedFiles(7);
  const QString moved = PlayListBox.Text(2);
  const QString current = PlayListBox.Text(4);
  SetCurrentPlaylistIndex(4);
  form->PlayListBoxMouseDown(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, PointOfLine(2));
  form->PlayListBoxMouseUp(Qt::LeftButton, PointOfLine(2), QPoint());
  ASSERT_TRUE(PlayListBox.Selected(2));
  form->PlayListBoxMouseDown(Qt::RightButton, Qt::RightButton, Qt::NoModifier, PointOfLine(2));
  for (int line = 3; line <= 5; ++line) form->PlayListBoxMouseMove(Qt::RightButton, PointOfLine(line));
  form->PlayListBoxMouseUp(Qt::RightButton, PointOfLine(5), QPoint());
  EXPECT_EQ(PlayListBox.Text(5), moved);
  EXPECT_EQ(CurrentPlaylistIndex(), 3);
  EXPECT_EQ(PlayListBox.Text(CurrentPlaylistIndex()), current);
  EXPECT_FALSE(form->ClickFilePopupMenu->isVisible());

  // Enter and the file information act on the moved, highlighted line.
  EXPECT_TRUE(PlayListBox.Selected(5));
  QString played;
  SkinControls[DeckForm_PlayButton].ClickHandler = [&] { played = PlayListBox.Text(PlayListBox.ItemIndex); };
  form->PlayListBoxKeyDown(Qt::Key_Return, Qt::NoModifier);
  SkinControls[DeckForm_PlayButton].ClickHandler = nullptr;
  EXPECT_EQ(played, moved);
  form->ShowPlaylistFileInfo(true);
  ASSERT_FALSE(prompts->shown.isEmpty());
  EXPECT_TRUE(prompts->shown.last().text.contains(QStringLiteral("Filename: ") + moved));
}

TEST_F(PlaylistWindow, RememberedCurrentEntryIsTheOnePlayStarts) {
  AddTaggedFiles(5);
  QString played;
  const struct {
    const char *name;
    int current;         // the remembered current entry
    int focused;         // the focused line before the skin load (-1: a fresh start)
    int expectedFocus;
  } cases[] = {
      {"fresh start", 3, -1, 3},
      {"a focused line stays", 3, 1, 1},
      {"no current entry", -1, -1, -1},
      {"current entry past the end", 9, -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetCurrentPlaylistIndex(c.current);
    SelectNoPlaylistEntries(PlayListBox);
    PlayListBox.ItemIndex = c.focused;
    // The settings are saved and read again, then the windows are shown.
    LoadSkin(QStringLiteral("Default"), SkinForms);
    ASSERT_EQ(CurrentPlaylistIndex(), c.current);
    EXPECT_EQ(PlayListBox.ItemIndex, c.expectedFocus);
    if (c.expectedFocus < 0) continue;
    ASSERT_GE(PlayListBox.ItemIndex, 0);
    EXPECT_EQ(PlayListBox.Selected(c.expectedFocus), c.focused < 0);
    played.clear();
    SkinControls[DeckForm_PlayButton].ClickHandler = [&] {
      played = PlayListBox.ItemIndex >= 0 ? PlayListBox.Text(PlayListBox.ItemIndex) : QStringLiteral("(none)");
    };
    form->PlayListBoxKeyDown(Qt::Key_Return, Qt::NoModifier);
    SkinControls[DeckForm_PlayButton].ClickHandler = nullptr;
    EXPECT_EQ(played, PlayListBox.Text(c.expectedFocus));
  }
}

TEST_F(PlaylistWindow, ClicksAndKeysSelectAndRemove) {
  AddTaggedFiles(5);
  QTest::mouseClick(form->PlayListBoxView, Qt::LeftButton, Qt::NoModifier, PointOfLine(1));
  QTest::mouseClick(form->PlayListBoxView, Qt::LeftButton, Qt::ShiftModifier, PointOfLine(3));
  QTest::mouseClick(form->PlayListBoxView, Qt::LeftButton, Qt::ControlModifier, PointOfLine(2));
  EXPECT_EQ(PlayListBox.ItemIndex, 2);
  std::vector<bool> selected;
  for (int i = 0; i < PlayListBox.Count(); ++i) selected.push_back(PlayListBox.Selected(i));
  EXPECT_EQ(selected, (std::vector<bool>{false, true, false, true, false}));
  const QString kept = PlayListBox.Text(2);
  form->PlayListBoxKeyDown(Qt::Key_Delete, Qt::NoModifier);
  EXPECT_EQ(PlayListBox.Count(), 3);
  EXPECT_EQ(PlayListBox.Text(1), kept);

  // Enter and a double click play (control 7), Ctrl+A selects all (control 119).
  QList<int> clicked;
  SkinControls[DeckForm_PlayButton].ClickHandler = [&] { clicked.append(DeckForm_PlayButton); };
  SkinControls[PlayListEditorForm_PLSelectAllFilesButton].ClickHandler = [&] {
    clicked.append(PlayListEditorForm_PLSelectAllFilesButton);
  };
  form->PlayListBoxKeyDown(Qt::Key_Return, Qt::NoModifier);
  form->PlayListBoxKeyDown(Qt::Key_A, Qt::ControlModifier);
  form->PlayListBoxKeyDown(Qt::Key_A, Qt::NoModifier);
  QTest::mouseDClick(form->PlayListBoxView, Qt::LeftButton, Qt::NoModifier, PointOfLine(0));
  EXPECT_EQ(clicked, (QList<int>{DeckForm_PlayButton, PlayListEditorForm_PLSelectAllFilesButton, DeckForm_PlayButton}));
  SkinControls[DeckForm_PlayButton].ClickHandler = nullptr;
  SkinControls[PlayListEditorForm_PLSelectAllFilesButton].ClickHandler = nullptr;
}

TEST_F(PlaylistWindow, RightClickWithoutMovingOpensTheFileMenu) {
  AddTaggedFiles(3);
  form->PlayListBoxMouseDown(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, PointOfLine(1));
  form->PlayListBoxMouseUp(Qt::LeftButton, PointOfLine(1), QPoint(5, 5));
  EXPECT_FALSE(form->ClickFilePopupMenu->isVisible());
  form->PlayListBoxMouseDown(Qt::RightButton, Qt::RightButton, Qt::NoModifier, PointOfLine(1));
  form->PlayListBoxMouseUp(Qt::RightButton, PointOfLine(1), QPoint(5, 5));
  EXPECT_TRUE(form->ClickFilePopupMenu->isVisible());
  form->ClickFilePopupMenu->hide();
}

TEST_F(PlaylistWindow, MouseWheelMovesTheSkinSliderWithTheList) {
  for (int k = 0; k < 2000; ++k)
    AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(QStringLiteral("/music/%1.mp3").arg(k)));
  auto wheel = [this](int notches) {
    const QPointF at(10, 10);
    QWheelEvent event(at, form->PlayListBoxView->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form->PlayListBoxView, &event);
  };
  const StringIdentStructure &slider = SkinControls[PlayListEditorForm_PLScrollImage];
  ASSERT_TRUE(slider.Visible && slider.Vertical);
  // Scrolling stops when the last line reaches the bottom of the list.
  const int lineHeight = form->PlayListBoxView->ItemHeight();
  const int wholeLines = (form->PLScrollBox->height() - form->PlayListBoxView->y()) / lineHeight;
  ASSERT_GT(wholeLines, 3);
  const struct {
    int notches;  // negative: down the list
    int top;      // first visible line afterwards
    int value;    // of the playlist slider (100 = top, 0 = the last page)
  } steps[] = {{-3, 9, 99}, {-330, 999, 49}, {-1000, 2000 - wholeLines, 0}, {+1000, 0, 100}};
  for (const auto &step : steps) {
    wheel(step.notches);
    EXPECT_EQ(PlayListBox.TopIndex, step.top) << step.notches;
    EXPECT_EQ(GetControlValue(PlayListEditorForm_PLScrollImage), step.value) << step.notches;
    // The thumb is drawn where the value says.
    EXPECT_EQ(slider.DragY, SliderPointFromValue(step.value, SkinControlRect(PlayListEditorForm_PLScrollImage).top(),
                                                 slider.Height, true))
        << step.notches;
  }
  // The skin's slider at the bottom shows the last page too, whole.
  SetControlValue(PlayListEditorForm_PLScrollImage, 50);
  ScrollListBoxToSlider(PlayListEditorForm_PLScrollImage, PlayListBox);  // the slider's handler
  EXPECT_EQ(PlayListBox.TopIndex, (2000 - wholeLines) / 2);
  SetControlValue(PlayListEditorForm_PLScrollImage, 0);
  ScrollListBoxToSlider(PlayListEditorForm_PLScrollImage, PlayListBox);
  EXPECT_EQ(PlayListBox.TopIndex, 2000 - wholeLines);
  EXPECT_EQ(form->PlayListBoxView->LineAt(wholeLines * lineHeight - 1), 1999);
  EXPECT_EQ(form->PlayListBoxView->LineAt(wholeLines * lineHeight), -1);
}

// The playlist's slider dragged down past its end, in one quick move beside
// the window: the last line of a long list comes into view, whole.
TEST_F(PlaylistWindow, ScrollSliderDraggedPastItsEndShowsTheLastLine) {
  for (int k = 0; k < 1000; ++k)
    AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(QStringLiteral("/music/%1.mp3").arg(k)));
  SetSkinControlClickHandler(PlayListEditorForm_PLScrollImage, PlayListEditorForm_PLScrollImageChange);
  const QRect track = SkinControlRect(PlayListEditorForm_PLScrollImage);
  ASSERT_EQ(form->HitTest(track.center().x(), track.center().y()), PlayListEditorForm_PLScrollImage);
  const int lineHeight = form->PlayListBoxView->ItemHeight();
  const int wholeLines = form->WholeLinesShown();
  const struct {
    QPoint past;
    int top;  // first visible line afterwards
  } drags[] = {{QPoint(track.right() + 40, track.bottom() + 200), 1000 - wholeLines},
               {QPoint(track.left() - 40, track.top() - 200), 0}};
  for (const auto &drag : drags) {
    QTest::mousePress(form, Qt::LeftButton, {}, track.center());
    QTest::mouseMove(form, drag.past);
    EXPECT_EQ(PlayListBox.TopIndex, drag.top) << "while held";
    QTest::mouseRelease(form, Qt::LeftButton, {}, drag.past);
    EXPECT_EQ(PlayListBox.TopIndex, drag.top);
  }
  QTest::mousePress(form, Qt::LeftButton, {}, track.center());
  QTest::mouseMove(form, drags[0].past);
  QTest::mouseRelease(form, Qt::LeftButton, {}, drags[0].past);
  EXPECT_EQ(GetControlValue(PlayListEditorForm_PLScrollImage), 0);
  EXPECT_EQ(form->PlayListBoxView->LineAt(wholeLines * lineHeight - 1), 999) << "line 1,000 at the bottom";
  SetSkinControlClickHandler(PlayListEditorForm_PLScrollImage, nullptr);
}

TEST_F(PlaylistWindow, TimerShowsCountAndTotalTime) {
  AddTaggedFiles(7);
  for (int k = 0; k < 7; ++k) {
    TPlayListBoxItem item = PlayListBox.Item(k);
    item.PlaylistItemPlaybackLength = k == 0 ? 3725 - 6 * 100 : 100;
    item.PlaylistItemTagsRead = 1;
    SetPlaylistEntry(PlayListBox, k, item);
  }
  form->Timer1Timer();
  const int maxChars = GetTextWindowMaxChars(PlayListEditorForm_PLTextWindow1);
  EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow1),
            SkinParameters.PlayListEditorForm_PLTextWindowString1 + QStringLiteral("7").rightJustified(maxChars, '0'));
  EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow2),
            SkinParameters.PlayListEditorForm_PLTextWindowString2 + QStringLiteral("01:02:05"));
  TagFillingBusy = true;
  form->Timer1Timer();
  TagFillingBusy = false;
  EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow1), QStringLiteral("Getting "));
  EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow2), QStringLiteral("Tag IDs..."));
}

// The count window holds 5 characters: a list of 100,000 entries or more
// shows its count shortened, never its first five digits ("12345" for
// 123,456).
TEST_F(PlaylistWindow, CountOfALongListIsShortenedNotCut) {
  PlayListBox.BeginUpdate();
  for (int i = 0; i < 123456; ++i) {
    TPlayListBoxItem item = NewPlayListBoxItem(QStringLiteral("http://127.0.0.1:9/%1.mp3").arg(i));
    item.PlaylistItemTagsRead = 1;
    AddPlaylistEntry(PlayListBox, item);
  }
  PlayListBox.EndUpdate();
  form->Timer1Timer();
  ASSERT_EQ(GetTextWindowMaxChars(PlayListEditorForm_PLTextWindow1), 5);
  EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow1),
            SkinParameters.PlayListEditorForm_PLTextWindowString1 + QStringLiteral("123k"));
}

// Lines never drawn have not had their tags read: the total counts their
// lengths all the same, read on a thread of their own, and says that it is
// counting until then. Their tags stay unread until they are drawn.
TEST_F(PlaylistWindow, TotalOfLinesNeverDrawnIsTheListsOrSaysItIsCounting) {
  AddTaggedFiles(320, 7);
  form->Timer1Timer();
  EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow2),
            SkinParameters.PlayListEditorForm_PLTextWindowString2 + QStringLiteral("counting..."));
  ASSERT_TRUE(TickUntilCounted());
  EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow2),
            SkinParameters.PlayListEditorForm_PLTextWindowString2 + QStringLiteral("00:37:20"));
  EXPECT_EQ(PlayListBox.PlaylistTotalSeconds(), 320 * 7);
  EXPECT_EQ(PlayListBox.Item(319).PlaylistItemTagsRead, 0);
  // Drawn later, a line's length counts once.
  Draw();
  form->FillQueuedLineTags();
  EXPECT_EQ(PlayListBox.Item(0).PlaylistItemTagsRead, 1);
  EXPECT_EQ(PlayListBox.PlaylistTotalSeconds(), 320 * 7);
  form->Timer1Timer();
  EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow2),
            SkinParameters.PlayListEditorForm_PLTextWindowString2 + QStringLiteral("00:37:20"));
}

// The lengths thread classes each file through the file-type table, as the
// engine's length reader does, while the main thread classes files too (a
// CD track's row among them): the table is only read. The thread checker
// runs this case.
TEST_F(PlaylistWindow, TheLengthsThreadClassesFilesWhileTheMainThreadDoes) {
  AddTaggedFiles(600, 5);
  VELMAP_AUDIOVIDEO_API_GetFileLength = [](const QString &Name) -> int64_t {
    return MediaFileTypeOfFile(Name) == VELMAP_AUDIOVIDEO_API_mtStream ? 5 : 0;
  };
  bool counted = false;
  for (int tick = 0; tick < 100000 && !counted; ++tick) {
    form->Timer1Timer();
    EXPECT_EQ(MediaFileTypeOfFile(QStringLiteral("/cd/Track01.cda")), VELMAP_AUDIOVIDEO_API_mtCDTrack);
    counted = !GetControlText(PlayListEditorForm_PLTextWindow2).endsWith(QLatin1String("counting..."));
    QThread::yieldCurrentThread();
  }
  ASSERT_TRUE(counted);
  EXPECT_EQ(PlayListBox.PlaylistTotalSeconds(), 600 * 5);
}

// A batch of counted lengths repaints the list only when one of its lines is
// on screen: the lines counted are those never drawn, and the total's text
// follows by itself, so a batch off screen has nothing new to show. Counted
// in batches of 256 with lines 550 on shown, only the third batch does.
TEST_F(PlaylistWindow, CountedLengthsRepaintTheListOnlyForALineOnScreen) {
  AddTaggedFiles(600, 5);
  VELMAP_AUDIOVIDEO_API_GetFileLength = [](const QString &) -> int64_t { return 5; };
  PlayListBox.TopIndex = 550;
  const std::function<void()> repaint = PlayListBox.OnChange;
  int repaints = 0;
  PlayListBox.OnChange = [&] {
    ++repaints;
    repaint();
  };
  const bool counted = TickUntilCounted();
  PlayListBox.OnChange = repaint;
  ASSERT_TRUE(counted);
  EXPECT_EQ(PlayListBox.PlaylistTotalSeconds(), 600 * 5);
  EXPECT_EQ(repaints, 1);
}

// The timer rests after a tick that leaves both texts as they were; every
// change of what they show wakes it, and its next tick shows the change.
TEST_F(PlaylistWindow, TimerRestsWhileItsTextsStandAndEveryChangeWakesIt) {
  EnablePlaylistEditorTimer(true);
  form->Timer1Timer();
  form->Timer1Timer();
  EXPECT_FALSE(form->Timer1->isActive());
  const struct {
    const char *change;
    std::function<void()> apply;
    int count;
    const char *total;
  } changes[] = {
      {"files added (their lengths counted before their lines are drawn)",
       [this] {
         AddTaggedFiles(3, 70);
         TickUntilCounted();
       },
       3, "00:03:30"},
      {"lengths found by reading the tags", [this] { Draw(); form->FillQueuedLineTags(); }, 3, "00:03:30"},
      {"an entry removed", [] { RemovePlaylistEntry(PlayListBox, 0); }, 2, "00:02:20"},
      {"a skin load (new text prefixes and widths)", [] { LoadSkin(QStringLiteral("Default"), SkinForms); }, 2, "00:02:20"},
      {"the list cleared", [] { RemoveAllPlaylistEntries(PlayListBox); }, 0, "00:00:00"},
  };
  const int maxChars = GetTextWindowMaxChars(PlayListEditorForm_PLTextWindow1);
  for (const auto &c : changes) {
    c.apply();
    EXPECT_TRUE(form->Timer1->isActive()) << c.change;
    form->Timer1Timer();
    EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow1),
              SkinParameters.PlayListEditorForm_PLTextWindowString1 +
                  QString::number(c.count).rightJustified(maxChars, '0'))
        << c.change;
    EXPECT_EQ(GetControlText(PlayListEditorForm_PLTextWindow2),
              SkinParameters.PlayListEditorForm_PLTextWindowString2 + QLatin1String(c.total))
        << c.change;
    form->Timer1Timer();
    EXPECT_FALSE(form->Timer1->isActive()) << c.change;
  }
  // Switched off with the other timers, a change does not start it.
  EnablePlaylistEditorTimer(false);
  AddTaggedFiles(1);
  EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(PlaylistWindow, DroppingAFolderAddsItsFiles) {
  MakeFile(QStringLiteral("dropped/one.mp3"));
  MakeFile(QStringLiteral("dropped/deeper/two.wav"));
  MakeFile(QStringLiteral("dropped/cover.jpg"));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Program.FilePath(QStringLiteral("dropped")))});
  QDropEvent drop(QPointF(20, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(DroppedFileNames(&data), QStringList{Program.FilePath(QStringLiteral("dropped"))});
  QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->PlayListBoxView, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QApplication::sendEvent(form->PlayListBoxView, &drop);
  EXPECT_EQ(PlaylistNames(), (QStringList{Program.FilePath(QStringLiteral("dropped/one.mp3")),
                                          Program.FilePath(QStringLiteral("dropped/deeper/two.wav"))}));
}

TEST_F(PlaylistWindow, FileInformationRefreshesTheFocusedEntry) {
  AddTaggedFiles(2);
  PlayListBox.ItemIndex = 1;
  form->ShowPlaylistFileInfo(true);
  EXPECT_EQ(PlayListBox.Item(1).PlaylistItemTitle, QStringLiteral("Title 1"));
  ASSERT_FALSE(prompts->shown.isEmpty());
  EXPECT_TRUE(prompts->shown.last().text.contains(QStringLiteral("Artist: Artist 1")));
  form->ConvertSelectedFile(-1);
  EXPECT_EQ(prompts->shown.last().text, QStringLiteral("Please Select a CD Track"));
}

// Lines never drawn go to the library with their tags, length and size read
// first, not with the file-name texts they were added with.
TEST_F(PlaylistWindow, UnreadLinesAreReadBeforeTheyGoToTheLibrary) {
  // Hidden, so that no drawing queues the other lines' reads meanwhile.
  form->hide();
  const QStringList Files = AddTaggedFiles(3, 125);
  ASSERT_EQ(PlayListBox.Item(1).PlaylistItemTagsRead, 0);
  SelectNoPlaylistEntries(PlayListBox);
  PlayListBox.SetSelected(0, true);
  PlayListBox.SetSelected(2, true);
  const TPlaylistEditorHooks Saved = PlaylistEditorHooks();
  int Shown = 0;
  QList<TPlayListBoxItem> Added;
  PlaylistEditorHooks().ShowLibraryWindow = [&Shown] { ++Shown; };
  PlaylistEditorHooks().AddSongToLibrary = [&Added](const TPlayListBoxItem &Item) { Added << Item; };
  form->AddSelectedFilesToLibraryOfSongs();
  PlaylistEditorHooks() = Saved;
  EXPECT_EQ(Shown, 1);
  ASSERT_EQ(Added.size(), 2);
  for (int k : {0, 1}) {
    const int Line = k * 2;
    EXPECT_EQ(Added[k].PlaylistItemFileName, Files[Line]);
    EXPECT_EQ(Added[k].PlaylistItemArtist, QStringLiteral("Artist %1").arg(Line));
    EXPECT_EQ(Added[k].PlaylistItemTitle, QStringLiteral("Title %1").arg(Line));
    EXPECT_EQ(Added[k].PlaylistItemPlaybackLength, 125);
    EXPECT_EQ(Added[k].PlaylistItemFileSize, 1);  // the file holds "x"
    EXPECT_EQ(Added[k].PlaylistItemTagsRead, 1);
  }
  // The playlist keeps what was read; the line not chosen stays unread.
  EXPECT_EQ(PlayListBox.Item(2).PlaylistItemArtist, QStringLiteral("Artist 2"));
  EXPECT_EQ(PlayListBox.Item(1).PlaylistItemTagsRead, 0);
}

TEST_F(PlaylistWindow, FileInformationOpensTheTagDialogAndUpdateKeepsTheTotalRight) {
  AddTaggedFiles(2, 100);
  for (int k = 0; k < 2; ++k) form->FillPlaylistLineTags(k);
  ASSERT_EQ(PlayListBox.PlaylistTotalSeconds(), 200);
  CreateTAGDialogForm();
  const auto SavedRunner = LibraryDialogRunner();
  QStringList ShownTitles;
  int Answer = QDialog::Accepted;
  LibraryDialogRunner() = [&](QDialog &Dialog) {
    auto &Tags = static_cast<TTAGDialogForm &>(Dialog);
    Tags.show();
    // The tags are read on the reader thread and shown when they come.
    EXPECT_TRUE(Tags.TitleLabeledEdit->text().isEmpty());
    EXPECT_TRUE(WaitForQueuedReads());
    ShownTitles << Tags.TitleLabeledEdit->text();
    Tags.hide();
    return Answer;
  };
  const int MessagesBefore = prompts->shown.size();
  SetFakeTags(QStringLiteral("song1.mp3"), QStringLiteral("New Artist"), QStringLiteral("New Title"), 150);
  PlayListBox.ItemIndex = 1;
  // "Close" shows the file's tags and leaves the entry as it was.
  Answer = TTAGDialogForm::CloseResult;
  form->ShowPlaylistFileInfo(true);
  EXPECT_EQ(PlayListBox.Item(1).PlaylistItemTitle, QStringLiteral("Title 1"));
  // "Update Playlist" reads the file again.
  Answer = QDialog::Accepted;
  form->ShowPlaylistFileInfo(true);
  EXPECT_EQ(ShownTitles, (QStringList{"New Title", "New Title"}));
  EXPECT_EQ(PlayListBox.Item(1).PlaylistItemTitle, QStringLiteral("New Title"));
  EXPECT_EQ(PlayListBox.PlaylistTotalSeconds(), 250);
  form->ShowPlaylistFileInfo(true);
  EXPECT_EQ(PlayListBox.PlaylistTotalSeconds(), 250);
  EXPECT_EQ(prompts->shown.size(), MessagesBefore);
  LibraryDialogRunner() = SavedRunner;
  PlaylistEditorHooks().ShowTagDialog = nullptr;
  delete TAGDialogForm;
  TAGDialogForm = nullptr;
}

TEST_F(PlaylistWindow, PictureOfTheWindowWithTaggedEntries) {
  // Three generated MP3 files whose tags the sound library reads (on its
  // no-sound device).
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  VELMAP_AUDIOVIDEO_API_GetFileTags = BASSAPI_GetFileTags;
  VELMAP_AUDIOVIDEO_API_GetFileLength = BASSAPI_GetFileLength;
  const char *const titles[] = {"Morning Tide", "Copper Lanes", "Glass Harbour"};
  QStringList files;
  for (int k = 0; k < 3; ++k) {
    files.append(Program.FilePath(QStringLiteral("tagged/%1.mp3").arg(k + 1)));
    ASSERT_TRUE(testutil::MakeTone(files.last(), 330 + 110 * k, 3.0 + k,
                                   {QStringLiteral("-metadata"), QStringLiteral("artist=Velmora Test Band"),
                                    QStringLiteral("-metadata"), QStringLiteral("title=") + QLatin1String(titles[k])}));
  }
  ProccessAddedFiles(files, true);
  SetCurrentPlaylistIndex(1);
  PlayListBox.SetSelected(2, true);
  Draw();
  form->FillQueuedLineTags();
  form->Timer1Timer();
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(PlaylistEntryTitleText(PlayListBox, k, 2), QStringLiteral("Velmora Test Band - ") + QLatin1String(titles[k]));
  const QImage image = form->grab().toImage();
  EXPECT_EQ(image.size(), form->size());
  EXPECT_TRUE(image.save(QStringLiteral(VELMORA_BINARY_DIR "/pledit-playlist.png")));
  // The current line is drawn in the skin's current colour.
  const QRect lineRect = form->PlayListBoxView->geometry().translated(form->PLScrollBox->pos());
  const QColor current = SkinColorToQColor(PlaylistTextSettings.Current);
  bool found = false;
  const int height = form->PlayListBoxView->ItemHeight();
  for (int y = lineRect.top() + height; y < lineRect.top() + 2 * height && !found; ++y)
    for (int x = lineRect.left(); x < lineRect.left() + 150 && !found; ++x)
      found = image.pixelColor(x, y) == current;
  EXPECT_TRUE(found);
  BASS_Free();
}

}  // namespace

namespace {

struct ConvertCall {
  QString source, outputName, folder;
  bool useFolder, keepSubfolders;
  int32_t encoder;
  QString dialogTitle;
  bool dialogVisible;
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  bool hasCancel;
};
QList<ConvertCall> ConvertCalls;

bool RecordConvertCall(const QString &source, const QString &outputName, const QString &folder, bool useFolder,
                       int32_t encoder, QProgressBar *bar, bool keepSubfolders,
                       const TVELMAP_AUDIOVIDEO_API_AudioFileTags &tags, bool *cancel) {
  QWidget *dialog = bar ? bar->window() : nullptr;
  ConvertCalls.append({source, outputName, folder, useFolder, keepSubfolders, encoder,
                       dialog ? dialog->windowTitle() : QString(), dialog && dialog->isVisible(), tags,
                       cancel != nullptr});
  return true;
}

}  // namespace

TEST_F(PlaylistWindow, ConvertFilesConvertsEachSelectedEntryWithTheProgressDialog) {
  const QStringList files = AddTaggedFiles(3);
  for (int i = 0; i < PlayListBox.Count(); ++i) PlayListBox.SetSelected(i, i != 1);
  TPlayListBoxItem item = PlayListBox.Item(2);
  item.PlaylistItemTitle = QStringLiteral("Title 2");
  item.PlaylistItemArtist = QStringLiteral("Artist 2");
  item.PlaylistItemTrack = 4;
  PlayListBox.ReplaceItem(2, item);
  Options_RecordingOutputDir.Value = QStringLiteral("/music/out");
  Options_LastUsedEncoder.Value = 3;
  Options_EncoderConvertUseOutputDir.Value = false;
  ConvertCalls.clear();
  VELMAP_AUDIOVIDEO_API_ConvertFile = RecordConvertCall;
  QAction *convert = nullptr;
  for (QAction *action : form->ClickFilePopupMenu->actions())
    if (action->text() == QStringLiteral("Convert File(s) to...")) convert = action;
  ASSERT_NE(convert, nullptr);
  convert->trigger();
  VELMAP_AUDIOVIDEO_API_ConvertFile = nullptr;
  ASSERT_EQ(ConvertCalls.size(), 2);
  EXPECT_EQ(ConvertCalls[0].source, files[0]);
  EXPECT_EQ(ConvertCalls[1].source, files[2]);
  const ConvertCall &second = ConvertCalls[1];
  EXPECT_EQ(second.outputName, files[2]);
  EXPECT_EQ(second.folder, QStringLiteral("/music/out/"));
  EXPECT_FALSE(second.useFolder);
  EXPECT_FALSE(second.keepSubfolders);
  EXPECT_EQ(second.encoder, 3);
  EXPECT_EQ(second.dialogTitle, QStringLiteral("Converting File: "));
  EXPECT_TRUE(second.dialogVisible);
  EXPECT_TRUE(second.hasCancel);
  EXPECT_EQ(second.tags.Title, QStringLiteral("Title 2"));
  EXPECT_EQ(second.tags.Artist, QStringLiteral("Artist 2"));
  // The record's track is the tag's own number (1 for the first track).
  EXPECT_EQ(second.tags.Track, QStringLiteral("4"));
}

// The system codec only records: a run of three files with it chosen says
// so once and converts nothing; the choice stays.
TEST_F(PlaylistWindow, ARunWithTheSystemCodecGivesOneBoxAndConvertsNothing) {
  AddTaggedFiles(3);
  for (int i = 0; i < PlayListBox.Count(); ++i) PlayListBox.SetSelected(i, true);
  const EncodersStructure kept = Encoders;
  SetEncodersFromList(DefaultEncoderLines([](const QString &) { return false; }));
  Options_LastUsedEncoder.Value = 0;
  ASSERT_TRUE(EncoderOnlyRecords(0));
  ConvertCalls.clear();
  VELMAP_AUDIOVIDEO_API_ConvertFile = RecordConvertCall;
  const int before = prompts->shown.size();
  for (QAction *action : form->ClickFilePopupMenu->actions())
    if (action->text() == QStringLiteral("Convert File(s) to...")) action->trigger();
  VELMAP_AUDIOVIDEO_API_ConvertFile = nullptr;
  EXPECT_TRUE(ConvertCalls.isEmpty());
  ASSERT_EQ(prompts->shown.size(), before + 1);
  EXPECT_EQ(prompts->shown.last().text, ConversionEncoderRefusal(0));
  EXPECT_EQ(Options_LastUsedEncoder.Value, 0);
  Encoders = kept;
}

TEST(ConvertedNames, ACDTracksTagsCannotMakeFoldersOfTheirOwn) {
  TPlayListBoxItem item;
  item.PlaylistItemFileName = QStringLiteral("/media/cd/Track03.CDA");
  item.PlaylistItemArtist = QStringLiteral("AC/DC");
  item.PlaylistItemAlbum = QStringLiteral("Back\\Side");
  item.PlaylistItemTitle = QStringLiteral("Up/Down");
  const QString format = QStringLiteral("%02 - %03\\%09 - %02 - %01");
  // Only the format's own delimiter makes a folder.
  EXPECT_EQ(ConvertedCDTrackName(item, format), QStringLiteral("AC_DC - Back_Side\\03 - AC_DC - Up_Down"));
  EXPECT_EQ(ConversionOutputPath(ConvertedCDTrackName(item, format), QStringLiteral("/out"), true, true),
            QStringLiteral("/out/AC_DC - Back_Side/03 - AC_DC - Up_Down"));
}

namespace {

// A conversion that, while it runs, meets the commands a user could give
// through the messages it processes.
QStringList DuringConversionLines;
QString LateAddedFile;
bool EditWhileConverting(const QString &, const QString &, const QString &, bool, int32_t, QProgressBar *, bool,
                         const TVELMAP_AUDIOVIDEO_API_AudioFileTags &, bool *) {
  RemoveSelectedPlaylistEntries(PlayListBox);
  SortPlaylist(PlayListBox);
  if (DuringConversionLines.isEmpty()) ProccessAddedFiles(QStringList{LateAddedFile}, true);  // dropped once
  for (int i = 0; i < PlayListBox.Count(); ++i) DuringConversionLines << PlayListBox.Text(i);
  return true;
}

}  // namespace

TEST_F(PlaylistWindow, WhileAConversionRunsTheLinesStayAndAddedFilesWait) {
  const QStringList files = AddTaggedFiles(3);
  for (int i = 0; i < PlayListBox.Count(); ++i) PlayListBox.SetSelected(i, i != 1);
  LateAddedFile = MakeFile(QStringLiteral("late.mp3"));
  DuringConversionLines.clear();
  const bool firstShow = FirstShowPending;
  FirstShowPending = false;  // the program has started: paths from outside are added at once
  VELMAP_AUDIOVIDEO_API_ConvertFile = EditWhileConverting;
  for (QAction *action : form->ClickFilePopupMenu->actions())
    if (action->text() == QStringLiteral("Convert File(s) to...")) action->trigger();
  VELMAP_AUDIOVIDEO_API_ConvertFile = nullptr;
  FirstShowPending = firstShow;
  // Both conversions saw the three lines as they were.
  EXPECT_EQ(DuringConversionLines, files + files);
  EXPECT_FALSE(ConversionRunning());
  // The file dropped meanwhile came once the conversions had returned.
  ASSERT_EQ(PlayListBox.Count(), 4);
  EXPECT_EQ(PlayListBox.Text(3), LateAddedFile);
}

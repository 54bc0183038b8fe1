// The transport commands on the real engine, playing a generated file on the
// no-sound device.
#include "CommandsTestSupport.h"

#include "core/Settings.h"
#include "engine/BassPlayback.h"
#include "engine/EngineApi.h"
#include "deck/PlayPlaylistEntry.h"
#include "playlist/PlaylistBox.h"
#include "deck/DeckWindow.h"
#include "remote/StatusBlock.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinState.h"
#include "support/SilentStation.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

using namespace commandstest;

namespace {
// Lets the no-sound device play for a while, then reads the position.
int64_t PositionAfter(int ms) {
  QThread::msleep(ms);
  QCoreApplication::processEvents();
  VELMAP_AUDIOVIDEO_API_UpdatePosition();
  return CurrentPositionSeconds;
}
}  // namespace

TEST_F(PlayingEngineTest, PlayPauseResumeSeekAndStop) {
  CallSkinControlHandler(DeckForm_PlayButton);
  ASSERT_EQ(PlayState.load(), 0);
  ASSERT_GE(PositionAfter(1200), 1);

  CallSkinControlHandler(DeckForm_PauseButton);
  EXPECT_EQ(PlayState.load(), 1);
  EXPECT_TRUE(DeckPaused);
  const int64_t pausedAt = PositionAfter(0);

  // Seeking while paused leaves the player paused.
  SetControlValueRaw(DeckForm_PosBarImage, 50);
  CallSkinControlHandler(DeckForm_PosBarImage);
  EXPECT_EQ(PlayState.load(), 1);
  EXPECT_EQ(PositionAfter(300), 60) << "half of the two minutes";

  // Play while paused resumes where it was, without reopening the file.
  CallSkinControlHandler(DeckForm_PlayButton);
  EXPECT_EQ(PlayState.load(), 0);
  EXPECT_GE(PositionAfter(0), 60);
  EXPECT_GT(60, pausedAt);
  EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), "Playing");

  // Stop, then a seek while stopped goes to the start.
  CallSkinControlHandler(DeckForm_StopButton);
  EXPECT_EQ(PlayState.load(), 2);
  SetControlValueRaw(DeckForm_PosBarImage, 80);
  CallSkinControlHandler(DeckForm_PosBarImage);
  EXPECT_EQ(SeekPercent, 0);
  EXPECT_EQ(PlayState.load(), 2);

  // Play while stopped restarts the selected entry from its beginning.
  CallSkinControlHandler(DeckForm_PlayButton);
  EXPECT_EQ(PlayState.load(), 0);
  EXPECT_LE(PositionAfter(0), 1);
}

namespace {
// The deck's status and state picture, and the status field of the block
// other programs read.
struct TDeckStatus {
  QString text;
  int stateImage;
  QString blockStatus;
};
TDeckStatus DeckStatus() {
  return {GetControlText(DeckForm_PlayerStatusWindow), SkinControls[DeckForm_PlayPauseStateImage].MouseState,
          CollectApiBlockValues().Texts[9]};
}
}  // namespace

// After the last entry, with repeat off, the first entry is loaded and the
// player stands stopped, and says so: whether the track ran out (the
// display timer moves on) or Next was pressed.
TEST_F(PlayingEngineTest, TheEndOfTheListStopsAndSaysSo) {
  const QString shortTone = dir.filePath(QStringLiteral("short.wav"));
  ASSERT_TRUE(testutil::MakeTone(shortTone, 330, 1.0));
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(shortTone));
  Options_RepeatButtonState.Value = false;
  TDeckForm deck;

  // The short tone, the last entry, plays to its end; the timer moves on.
  PlayListBox.ItemIndex = 1;
  CallSkinControlHandler(DeckForm_PlayButton);
  ASSERT_EQ(PlayState.load(), 0);
  EXPECT_EQ(DeckStatus().text, "Playing");
  for (int i = 0; i < 200 && CurrentPlaylistIndex() == 1; ++i) {
    QThread::msleep(50);
    QCoreApplication::processEvents();
    deck.VELMAP_TimerTimer();
  }
  ASSERT_EQ(CurrentPlaylistIndex(), 0) << "the end of the track was found";
  EXPECT_EQ(CurrentFileName, toneFile);
  EXPECT_EQ(PlayState.load(), 2);
  EXPECT_EQ(DeckStatus().text, "Stopped");
  EXPECT_EQ(DeckStatus().stateImage, 2);
  EXPECT_EQ(DeckStatus().blockStatus, "Stopped");

  // Next on the last entry: the same.
  PlayListBox.ItemIndex = 1;
  CallSkinControlHandler(DeckForm_PlayButton);
  ASSERT_EQ(PlayState.load(), 0);
  EXPECT_EQ(DeckStatus().text, "Playing");
  CallSkinControlHandler(DeckForm_ForwardButton);
  EXPECT_EQ(CurrentPlaylistIndex(), 0);
  EXPECT_EQ(PlayState.load(), 2);
  EXPECT_EQ(DeckStatus().text, "Stopped");
  EXPECT_EQ(DeckStatus().blockStatus, "Stopped");

  // With repeat on, the first entry plays.
  Options_RepeatButtonState.Value = true;
  PlayListBox.ItemIndex = 1;
  CallSkinControlHandler(DeckForm_PlayButton);
  CallSkinControlHandler(DeckForm_ForwardButton);
  EXPECT_EQ(CurrentPlaylistIndex(), 0);
  EXPECT_EQ(PlayState.load(), 0);
  EXPECT_EQ(DeckStatus().text, "Playing");
  EXPECT_EQ(DeckStatus().stateImage, 0);
}

namespace {
// Prompts that note what the deck said while the box was up.
class StatusNotingPrompts : public RecordingPrompts {
public:
  QStringList statusWhileShown;
  PromptResult message(PromptKind kind, const QString &caption, const QString &text,
                       PromptButtons buttons) override {
    statusWhileShown << GetControlText(DeckForm_PlayerStatusWindow);
    return RecordingPrompts::message(kind, caption, text, buttons);
  }
};
}  // namespace

// An entry that fails to open (shown to the user with the halt option)
// leaves nothing of the entry before on the deck: not its length, bit rate
// or format, and not "Playing".
TEST_F(PlayingEngineTest, AFailedOpenShowsNothingOfTheEntryBefore) {
  const QString missing = dir.filePath(QStringLiteral("missing.mp3"));
  const QString text = dir.filePath(QStringLiteral("notes.mp3"));
  testutil::WriteFile(text, QByteArray("These are notes, not sound.\n").repeated(200));
  for (const QString &failing : {missing, text}) {
    SCOPED_TRACE(failing.toStdString());
    RemoveAllPlaylistEntries(PlayListBox);
    AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(toneFile));
    AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(failing));
    PlayListBox.ItemIndex = 0;
    Options_PlaylistHaltOnDefectiveFile.Value = true;
    auto recorder = std::make_unique<StatusNotingPrompts>();
    StatusNotingPrompts *noted = recorder.get();
    SetPrompts(std::move(recorder));

    CallSkinControlHandler(DeckForm_PlayButton);
    ASSERT_EQ(PlayState.load(), 0);
    ASSERT_EQ(MediaLengthSeconds.load(), 120);
    CallSkinControlHandler(DeckForm_ForwardButton);

    ASSERT_FALSE(noted->statusWhileShown.isEmpty()) << "the failure was shown";
    for (const QString &status : noted->statusWhileShown) EXPECT_NE(status, "Playing");
    EXPECT_EQ(CurrentPlaylistIndex(), 1);
    EXPECT_EQ(DeckStatus().text, "Stopped");
    EXPECT_EQ(MediaLengthSeconds.load(), 0);
    EXPECT_EQ(BitRateKbps.load(), 0);
    EXPECT_EQ(CurrentChannelFormat.SampleRate, 0u);
    EXPECT_EQ(CurrentChannelFormat.Channels, 0);
    // What the display timer then shows.
    VELMAP_AUDIOVIDEO_API_UpdatePosition();
    UpdateTimeDisplay(0);
    EXPECT_EQ(DeckTotalTimeText, "00:00");
    EXPECT_EQ(SeekPercent, 0);
  }
}

// Stop, Next and Previous while a station connects end the connect at once
// (not at the network time-out), without a message; Stop leaves the player
// stopped on the station, Next and Previous play the other entry.
TEST_F(PlayingEngineTest, StopNextAndPreviousDuringAConnectEndIt) {
  testutil::SilentStation silent;
  ASSERT_NE(silent.Port(), 0);
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(silent.Url()));  // entry 1
  Options_RepeatButtonState.Value = true;
  Options_PlaylistHaltOnDefectiveFile.Value = true;  // a failure would show its message
  struct Case {
    const char *name;
    int command;
    int index;     // the entry afterwards
    int playState;
    const char *status;
  };
  const Case cases[] = {
      {"Stop", DeckForm_StopButton, 1, 2, "Stopped"},
      {"Next", DeckForm_ForwardButton, 0, 0, "Playing"},
      {"Previous", DeckForm_BackwardButton, 0, 0, "Playing"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    prompts->shown.clear();
    PlayListBox.ItemIndex = 1;
    bool sawConnecting = false;
    QTimer::singleShot(300, [&] {
      sawConnecting = EngineConnectInProgress();
      CallSkinControlHandler(c.command);
    });
    QElapsedTimer waited;
    waited.start();
    CallSkinControlHandler(DeckForm_PlayButton);
    // The command itself follows from the message loop.
    while (waited.elapsed() < 5000 && (CurrentPlaylistIndex() != c.index || PlayState.load() != c.playState ||
                                       GetControlText(DeckForm_PlayerStatusWindow) != c.status)) {
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
    EXPECT_LT(waited.elapsed(), 5000) << "the connect was not ended";
    // Whatever the command left queued has run.
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
    EXPECT_TRUE(sawConnecting);
    EXPECT_EQ(CurrentPlaylistIndex(), c.index);
    EXPECT_EQ(PlayState.load(), c.playState);
    EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), c.status);
    EXPECT_FALSE(EngineConnectInProgress());
    EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
    CallSkinControlHandler(DeckForm_StopButton);
  }
}

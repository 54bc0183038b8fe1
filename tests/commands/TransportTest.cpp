// The transport commands on the real engine, playing a generated file on the
// no-sound device.
#include "CommandsTestSupport.h"

#include "engine/VELMAP_AUDIOVIDEO_API.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinTextWindows.h"

#include <QCoreApplication>
#include <QThread>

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

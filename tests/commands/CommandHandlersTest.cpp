// What the commands do to the deck's controls, the settings and the engine,
// with engine procedures that only log their calls.
#include "CommandsTestSupport.h"

#include "core/Settings.h"
#include "engine/BassPlayback.h"
#include "engine/EngineApi.h"
#include "playlist/PlaylistBox.h"
#include "deck/DeckWindow.h"
#include "deck/PlayerCommands.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinWindow.h"

using namespace commandstest;

namespace {
class HandlersTest : public CommandsTest {
protected:
  void SetUp() override {
    CommandsTest::SetUp();
    BindLoggingEngine();
  }
};
}  // namespace

TEST_F(HandlersTest, PauseTwiceResumesAndStopBlanksTheDeck) {
  PlayState = 0;
  CallSkinControlHandler(DeckForm_PauseButton);
  EXPECT_EQ(EngineCalls, QStringList{"Pause"});
  EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), "Paused");
  EXPECT_EQ(SkinControls[DeckForm_PlayPauseStateImage].MouseState, 1);
  EXPECT_TRUE(DeckPaused);

  // The second press resumes through the play-entry routine (nothing to
  // resume in an empty playlist) and the deck reads "Playing" again.
  CallSkinControlHandler(DeckForm_PauseButton);
  EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), "Playing");
  EXPECT_EQ(SkinControls[DeckForm_PlayPauseStateImage].MouseState, 0);
  EXPECT_FALSE(DeckPaused);

  EngineCalls.clear();
  MediaIndicatorIdle = false;
  SetControlText(DeckForm_SongCurrectPlayingTimeWindow, QStringLiteral("01:23"));
  CallSkinControlHandler(DeckForm_StopButton);
  EXPECT_EQ(EngineCalls, QStringList{"Stop"});
  EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), "Stopped");
  EXPECT_EQ(GetControlText(DeckForm_SongCurrectPlayingTimeWindow), "  :  ");
  EXPECT_EQ(SkinControls[DeckForm_PlayPauseStateImage].MouseState, 2);
  EXPECT_TRUE(MediaIndicatorIdle);
}

TEST_F(HandlersTest, UnsupportedMediumAfterATransportCommandStops) {
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_MediaFileType(9);
  ShowPlayingStatus();
  EXPECT_EQ(EngineCalls, QStringList{"Stop"});
  EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), "Stopped");
}

TEST_F(HandlersTest, PositionSeekByPlayState) {
  struct Case {
    uint8_t playState;
    int slider;
    QStringList calls;
  };
  const Case cases[] = {
      {0, 40, {"Seek 40"}},
      {1, 40, {"Seek 40", "Pause"}},  // a paused player stays paused
      {2, 40, {"Seek 0"}},            // stopped: always the start
  };
  for (const Case &c : cases) {
    for (int slider : {int(DeckForm_PosBarImage), int(FullScreenForm_FSPosBarImage)}) {
      EngineCalls.clear();
      PlayState = c.playState;
      SetControlValueRaw(slider, c.slider);
      PositionSliderDragging = true;
      CallSkinControlHandler(slider);
      EXPECT_EQ(EngineCalls, c.calls) << "state " << int(c.playState) << " slider " << slider;
      EXPECT_FALSE(PositionSliderDragging);
    }
  }
}

TEST_F(HandlersTest, ClickCyclesOfTimeModeAndTextEffects) {
  struct Case {
    int before;
    int after;
  };
  for (const Case &c : {Case{0, 1}, Case{1, 0}, Case{5, 0}}) {
    Options_ShowTimeMode.Value = c.before;
    CallSkinControlHandler(DeckForm_SongCurrectPlayingTimeWindow);
    EXPECT_EQ(Options_ShowTimeMode.Value, c.after) << c.before;
  }
  Options_SongArtistWindowTextEffect.Value = 0;
  ArtistScrollPosition = 7;
  QList<int> seen;
  for (int i = 0; i < 4; ++i) {
    CallSkinControlHandler(DeckForm_SongArtistWindow);
    seen << Options_SongArtistWindowTextEffect.Value;
  }
  EXPECT_EQ(seen, (QList<int>{1, 2, 3, 0}));
  EXPECT_EQ(ArtistScrollPosition, 0);
  Options_SongTitleWindowTextEffect.Value = 3;
  CallSkinControlHandler(DeckForm_SongTitleWindow);
  EXPECT_EQ(Options_SongTitleWindowTextEffect.Value, 0);
}

TEST_F(HandlersTest, SlidersAndTogglesReachSettingsAndEngine) {
  SetControlValueRaw(DeckForm_VolumeImage, 73);
  CallSkinControlHandler(DeckForm_VolumeImage);
  SetControlValueRaw(DeckForm_BalanceImage, 20);
  CallSkinControlHandler(DeckForm_BalanceImage);
  SetControlChecked(EqualizerForm_EQOnButton, true);
  CallSkinControlHandler(EqualizerForm_EQOnButton);
  EXPECT_EQ(EngineCalls, (QStringList{"SetVolume 73", "SetPan 20", "ApplyEqualizerState 1"}));
  EXPECT_TRUE(Options_EQOnButtonState.Value);

  SetControlChecked(DeckForm_RepeatButton, true);
  CallSkinControlHandler(DeckForm_RepeatButton);
  EXPECT_TRUE(Options_RepeatButtonState.Value);
  SetControlChecked(DeckForm_RepeatButton, false);
  CallSkinControlHandler(DeckForm_RepeatButton);
  EXPECT_FALSE(Options_RepeatButtonState.Value);

  // The two level meters share one toggle state.
  SetControlToggleState(EqualizerForm_EQLeftVolLevelCanvas, ToggleStateOn);
  SetControlToggleState(EqualizerForm_EQRightVolLevelCanvas, ToggleStateOff);
  CallSkinControlHandler(EqualizerForm_EQLeftVolLevelCanvas);
  EXPECT_EQ(GetControlToggleState(EqualizerForm_EQRightVolLevelCanvas), ToggleStateOn);
}

TEST_F(HandlersTest, CommandsOfOtherWindowsGoThroughTheirHooks) {
  QStringList calls;
  CommandHooks().ShowPreferencesPage = [&calls](int page) { calls << QStringLiteral("prefs %1").arg(page); };
  CommandHooks().ShowEqualizerPresets = [&calls] { calls << "presets"; };
  CommandHooks().ShowLibrarySearchDialog = [&calls] { calls << "library search"; };
  for (int id : {3, 48, 141, 52, 157}) CallSkinControlHandler(id);
  EXPECT_EQ(calls, (QStringList{"prefs 0", "prefs 7", "prefs 6", "presets", "library search"}));
  // Without hooks or windows (not created yet) the same commands do nothing.
  CommandHooks() = TCommandHooks();
  for (int id : {3, 11, 52, 113, 114, 122, 123, 124, 125, 126, 156, 157, 158, 159, 161}) CallSkinControlHandler(id);
}

TEST_F(HandlersTest, PlaylistButtonsWorkOnThePlaylist) {
  for (const char *name : {"a.mp3", "b.mp3", "c.mp3"}) AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(name));
  // Scroll buttons wrap at both ends; with nothing selected, up takes the last line.
  CallSkinControlHandler(PlayListEditorForm_PLListScrollUpButton);
  EXPECT_TRUE(PlayListBox.Selected(2));
  CallSkinControlHandler(PlayListEditorForm_PLListScrollDownButton);
  EXPECT_TRUE(PlayListBox.Selected(0));
  EXPECT_FALSE(PlayListBox.Selected(2));
  CallSkinControlHandler(PlayListEditorForm_PLListScrollUpButton);
  EXPECT_TRUE(PlayListBox.Selected(2));
  EXPECT_FALSE(PlayListBox.Selected(0));

  CallSkinControlHandler(PlayListEditorForm_PLCropFilesButton);
  ASSERT_EQ(PlayListBox.Count(), 1);
  EXPECT_EQ(PlayListBox.Text(0), "c.mp3");
  CallSkinControlHandler(PlayListEditorForm_PLNewListButton);
  EXPECT_EQ(PlayListBox.Count(), 0);
  // No lines: the scroll buttons do nothing.
  CallSkinControlHandler(PlayListEditorForm_PLListScrollDownButton);
}

TEST_F(HandlersTest, CloseButtonsSwitchTheDeckTogglesOff) {
  // A skinned window standing in for the equalizer.
  TSkinUnitTemplateForm equalizer;
  SkinForms.Equalizer = &equalizer;
  SetControlChecked(DeckForm_EQButton, false);
  SetControlMouseState(DeckForm_EQButton, MouseStateReleased);  // a click on EQ: on
  CallSkinControlHandler(DeckForm_EQButton);
  EXPECT_TRUE(GetControlChecked(DeckForm_EQButton));
  EXPECT_TRUE(equalizer.isVisible());

  CallSkinControlHandler(EqualizerForm_EQCloseWindowButton);
  EXPECT_FALSE(GetControlChecked(DeckForm_EQButton));
  EXPECT_FALSE(equalizer.isVisible());
  // Closed already: the toggle stays off.
  CallSkinControlHandler(EqualizerForm_EQCloseWindowButton);
  EXPECT_FALSE(GetControlChecked(DeckForm_EQButton));
  SkinForms.Equalizer = nullptr;
}

TEST_F(HandlersTest, VisualCycleShowsAndHidesTheVisualsWindow) {
  TSkinUnitTemplateForm visuals;
  SkinForms.VisualsScreen = &visuals;
  SkinControls[EqualizerForm_EQGraphicsEffectsCanvas].Visible = false;
  ASSERT_EQ(VisualCycleHostCanvas(), DeckForm_GraphicsEffectsCanvas);

  // The deck's VisEx button: from 6 the click moves to 7, the visuals window.
  Options_DeckCurrentVisualEffect.Value = 2;
  CallSkinControlHandler(DeckForm_VisExButton);
  EXPECT_EQ(Options_DeckCurrentVisualEffect.Value, 7);
  EXPECT_TRUE(visuals.isVisible());
  EXPECT_EQ(GetControlToggleState(DeckForm_VisExButton), ToggleStateOn);

  // The visuals window's close button: 7 moves on, the window goes.
  CallSkinControlHandler(VisualsScreenForm_VisExCloseWindowButton);
  EXPECT_NE(Options_DeckCurrentVisualEffect.Value, 7);
  EXPECT_FALSE(visuals.isVisible());
  EXPECT_EQ(GetControlToggleState(DeckForm_VisExButton), ToggleStateOff);

  // With the equalizer canvas in the skin, the equalizer's effect is the host.
  SkinControls[EqualizerForm_EQGraphicsEffectsCanvas].Visible = true;
  EXPECT_EQ(VisualCycleHostCanvas(), EqualizerForm_EQGraphicsEffectsCanvas);
  Options_DeckCurrentVisualEffect.Value = 1;
  CallSkinControlHandler(DeckForm_VisExButton);
  EXPECT_EQ(Options_EQCurrentVisualEffect.Value, 7);
  EXPECT_EQ(Options_DeckCurrentVisualEffect.Value, 1);
  EXPECT_TRUE(visuals.isVisible());
  SkinForms.VisualsScreen = nullptr;
}

TEST_F(SkinnedWindowsTest, PlaylistMenuButtonsOpenTheirPanelAndItsButtonsCloseIt) {
  playlist.show();
  LastClickedControl = PlayListEditorForm_PLMenu1Buttons;  // the skin engine sets it on the click
  CallSkinControlHandler(PlayListEditorForm_PLMenu1Buttons);
  ASSERT_FALSE(MenuPanelControls.IsEmpty());
  EXPECT_TRUE(MenuPanelControls.Contains(PlayListEditorForm_PLAddFilesButton));
  EXPECT_TRUE(playlist.PanelForButtons->isVisible());
  // A button of the panel hides it before its command runs.
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(QStringLiteral("a.mp3")));
  CallSkinControlHandler(PlayListEditorForm_PLSelectAllFilesButton);
  EXPECT_FALSE(playlist.PanelForButtons->isVisible());
  EXPECT_TRUE(PlayListBox.Selected(0));
}

TEST_F(HandlersTest, TransportWaitsWhileAnInternetStreamConnects) {
  ShoutcastConnectThreadRunning = true;
  PlayState = 0;
  SetControlText(DeckForm_PlayerStatusWindow, QStringLiteral("Playing"));
  for (int id : {6, 7, 8, 9, 10, 35, 165, 166, 167, 168, 169, 171}) CallSkinControlHandler(id);
  ShoutcastConnectThreadRunning = false;
  EXPECT_TRUE(EngineCalls.isEmpty()) << EngineCalls.join(", ").toStdString();
  EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), "Playing");
  EXPECT_FALSE(DeckPaused);
}

// The deck's minimise button takes the other windows along and the deck's
// restore brings them back; a window toggle always shows its window normally.
TEST_F(SkinnedWindowsTest, MinimisedWindowsComeBackWithTheDeckAndThroughTheirToggles) {
  deck.show();
  playlist.show();
  CallSkinControlHandler(DeckForm_MinimizeWindowButton);
  EXPECT_TRUE(deck.isMinimized());
  EXPECT_TRUE(playlist.isMinimized());
  deck.showNormal();
  RestoreWindowsMinimizedWithDeck();  // what the deck's restore runs
  EXPECT_TRUE(playlist.isVisible());
  EXPECT_FALSE(playlist.isMinimized());

  CallSkinControlHandler(DeckForm_MinimizeWindowButton);
  ASSERT_TRUE(playlist.isMinimized());
  for (bool shown : {false, true}) {
    SetControlMouseState(DeckForm_PLButton, MouseStateReleased);  // a click flips the toggle
    CallSkinControlHandler(DeckForm_PLButton);
    EXPECT_EQ(playlist.isVisible(), shown);
  }
  EXPECT_FALSE(playlist.isMinimized());
}

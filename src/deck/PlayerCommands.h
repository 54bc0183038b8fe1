#pragma once
// Every player command is the action of a numbered skin control. The skin
// engine runs the action when a control is clicked or its slider moves; the
// menus, the tray, the shortcut keys, the media keys and the D-Bus remote
// control run the same actions through the control table
// (CallSkinControlHandler). Main thread only.
//
// Windows outside the skin (preferences, the equalizer presets dialog,
// media library) are reached through CommandHooks(): each window
// sets its hooks when it is created; an empty hook does nothing, so a
// command acts as far as the existing windows allow.
#include <QPoint>
#include <functional>

class TSkinFormLink;
class TSkinUnitTemplateForm;
class QWidget;

// Writes one handler into every control of the table: the commands below,
// EmptySkinControlHandler for pictures, indicators, tracks, panels and frame
// tiles, and none for 0, 164 and 175.
void RegisterSkinControlHandlers();
// The action of controls that do nothing.
void EmptySkinControlHandler();

// After a transport command: an unsupported medium, or nothing playing
// (the end of the list with repeat off), stops; otherwise the deck shows
// "Playing" with the blank time and the playing state image.
void ShowPlayingStatus();
// Seeks to the position of slider 35 or 171 (0 while stopped); a paused
// player stays paused.
void SeekToPositionSlider(int SliderId);

// The visual cycle host: the equalizer canvas (81) when the skin shows it,
// else the deck canvas (43). Effect 7 of the host is the visuals window.
int VisualCycleHostCanvas();
// Sets the host's effect and clicks its canvas, which advances the effect
// and shows or hides the visuals window accordingly.
void AdvanceVisualCycleHost(int EffectBeforeClick);
// A simulated click on an effect canvas (43 on the deck, 81 on the equalizer).
void ClickEffectCanvas(int CanvasId);

// ---- What the commands ask of other windows ----
struct TCommandHooks {
  // Preferences dialog shown at a page of its tree.
  std::function<void(int Page)> ShowPreferencesPage;
  // Equalizer presets dialog.
  std::function<void()> ShowEqualizerPresets;
  // Media library: grid scrolled to slider 156, search and sort dialogs
  // (modal), song information, and its list menu at a screen position.
  std::function<void()> ScrollLibraryGridToSlider;
  std::function<void()> ShowLibrarySearchDialog;
  std::function<void()> ShowLibrarySortDialog;
  std::function<void()> ShowSelectedLibrarySongInfo;
  std::function<void(const QPoint &ScreenPos)> PopupLibraryListMenu;
};
TCommandHooks &CommandHooks();

// The skinned window of a link (nullptr when the window does not exist).
TSkinUnitTemplateForm *SkinWindowOf(TSkinFormLink *Link);

// ---- The handlers, by control ----
void DeckForm_MainMenuButtonClick();        // 3
void DeckForm_MinimizeWindowButtonClick();  // 4
void DeckForm_CloseWindowButtonClick();     // 5
void DeckForm_BackwardButtonClick();        // 6
void DeckForm_PlayButtonClick();            // 7
void DeckForm_PauseButtonClick();           // 8
void DeckForm_StopButtonClick();            // 9
void DeckForm_ForwardButtonClick();         // 10
void DeckForm_EjectButtonClick();           // 11
void DeckForm_RecordButtonClick();          // 12
void DeckForm_RepeatButtonClick();          // 13
void DeckForm_ShuffleButtonClick();         // 14
void DeckForm_EQButtonClick();              // 15
void DeckForm_PLButtonClick();              // 16
void DeckForm_VisExButtonClick();           // 17
void DeckForm_DBButtonClick();              // 18
void DeckForm_VolumeImageChange();          // 29
void DeckForm_BalanceImageChange();         // 31
void DeckForm_PitchImageChange();           // 33
void DeckForm_PosBarImageChange();          // 35
void DeckForm_SongCurrectPlayingTimeWindowClick();  // 36
void DeckForm_SongArtistWindowClick();      // 41
void DeckForm_SongTitleWindowClick();       // 42
void DeckForm_GraphicsEffectsCanvasClick(); // 43

void EqualizerForm_EQMainMenuButtonClick();     // 48
void EqualizerForm_EQCloseWindowButtonClick();  // 49
void EqualizerForm_EQOnButtonClick();           // 50
void EqualizerForm_EQAutoButtonClick();         // 51
void EqualizerForm_EQPresetsButtonClick();      // 52
void EqualizerForm_EQTempoImageChange();        // 54
void EqualizerForm_EQSampleRateImageChange();   // 56
void EqualizerForm_EQPreAmpImageChange();       // 58
void EqualizerForm_EQBand1ImageChange();        // 60
void EqualizerForm_EQBand2ImageChange();        // 62
void EqualizerForm_EQBand3ImageChange();        // 64
void EqualizerForm_EQBand4ImageChange();        // 66
void EqualizerForm_EQBand5ImageChange();        // 68
void EqualizerForm_EQBand6ImageChange();        // 70
void EqualizerForm_EQBand7ImageChange();        // 72
void EqualizerForm_EQBand8ImageChange();        // 74
void EqualizerForm_EQBand9ImageChange();        // 76
void EqualizerForm_EQBand10ImageChange();       // 78
void EqualizerForm_EQLeftVolLevelCanvasClick();     // 79
void EqualizerForm_EQRightVolLevelCanvasClick();    // 80
void EqualizerForm_EQGraphicsEffectsCanvasClick();  // 81

void PlayListEditorForm_PLCloseWindowButtonClick();     // 97
void PlayListEditorForm_PLMainMenuButtonClick();        // 98
void PlayListEditorForm_PLScrollImageChange();          // 100
void PlayListEditorForm_PLListScrollUpButtonClick();    // 101
void PlayListEditorForm_PLListScrollDownButtonClick();  // 102
void PlayListEditorForm_PLMenu1ButtonsClick();          // 103
void PlayListEditorForm_PLMenu2ButtonsClick();          // 104
void PlayListEditorForm_PLMenu3ButtonsClick();          // 105
void PlayListEditorForm_PLMenu4ButtonsClick();          // 106
void PlayListEditorForm_PLMenu5ButtonsClick();          // 107
void PlayListEditorForm_PLAddFilesButtonClick();        // 113
void PlayListEditorForm_PLAddDirButtonClick();          // 114
void PlayListEditorForm_PLAddUrlButtonClick();          // 115
void PlayListEditorForm_PLRemSelectedFilesButtonClick();     // 116
void PlayListEditorForm_PLCropFilesButtonClick();            // 117
void PlayListEditorForm_PLRemAllFilesButtonClick();          // 118
void PlayListEditorForm_PLSelectAllFilesButtonClick();       // 119
void PlayListEditorForm_PLSelectNoneFilesButtonClick();      // 120
void PlayListEditorForm_PLInverseSelectedFilesButtonClick(); // 121
void PlayListEditorForm_PLMiscOptionsButtonClick();     // 122
void PlayListEditorForm_PLFileInfoButtonClick();        // 123
void PlayListEditorForm_PLSortListButtonClick();        // 124
void PlayListEditorForm_PLLoadListButtonClick();        // 125
void PlayListEditorForm_PLSaveListButtonClick();        // 126
void PlayListEditorForm_PLNewListButtonClick();         // 127
void PlayListEditorForm_PLTextWindow1Click();           // 128

void VisualsScreenForm_VisExCloseWindowButtonClick();  // 140
void VisualsScreenForm_VisExMainMenuButtonClick();     // 141

void CDDatabaseForm_DBCloseWindowButtonClick();  // 153
void CDDatabaseForm_DBMainMenuButtonClick();     // 154
void CDDatabaseForm_DBScrollImageChange();       // 156
void CDDatabaseForm_DBMenu1ButtonsClick();       // 157
void CDDatabaseForm_DBMenu2ButtonsClick();       // 158
void CDDatabaseForm_DBMenu3ButtonsClick();       // 159
void CDDatabaseForm_DBMenu4ButtonsClick();       // 160
void CDDatabaseForm_DBMenu5ButtonsClick();       // 161

void FullScreenForm_FSBackwardButtonClick();  // 165
void FullScreenForm_FSPlayButtonClick();      // 166
void FullScreenForm_FSPauseButtonClick();     // 167
void FullScreenForm_FSStopButtonClick();      // 168
void FullScreenForm_FSForwardButtonClick();   // 169
void FullScreenForm_FSPosBarImageChange();    // 171

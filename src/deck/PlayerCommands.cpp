/*
 * Connects the clickable and draggable controls of the deck, equalizer, playlist editor, visuals
 * screen, media library and full-screen windows to their actions. RegisterSkinControlHandlers
 * fills the click-handler table: first a no-op for every control, then this file's own handlers
 * over it, and it also sets the play-entry routine's ClickEffectCanvas hook. Previous, Play and
 * Next go through PlayFromTransport into PlayPlaylistEntry, and ShowPlayingStatus then sets the
 * status. A slider change stores its value in a global and then calls an engine procedure that
 * takes no arguments, so the global must be set first. Windows and dialogs outside this file are
 * reached only through hooks, and an unset hook does nothing.
 */
#include "deck/PlayerCommands.h"

#include "core/Settings.h"
#include "engine/BassPlayback.h"
#include "engine/BassRecording.h"
#include "engine/EngineApi.h"
#include "deck/PlayPlaylistEntry.h"
#include "deck/DeckWindow.h"
#include "playlist/OpenURLDialog.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistEditor.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinWindow.h"
#include "skin/SkinVisualEffects.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

// The single hook set handed out by CommandHooks(). Its members start empty, so each preferences,
// presets or library command does nothing until the window that owns it has set its hook.
TCommandHooks Hooks;

// Runs an engine procedure when the back end has bound it (it is unbound
// before the engine starts and when no back end could be selected).
void CallEngine(VELMAP_AUDIOVIDEO_API_Procedure procedure) {
  // A null procedure pointer is skipped, so every command below may call the engine before it has
  // started without any check of its own.
  if (procedure) procedure();
}

// Calls a std::function hook only when it holds a target. The arguments are taken by value and
// passed on, so a hook that is empty is a safe no-op.
template <typename Hook, typename... Args>
void CallHook(const Hook &hook, Args... args) {
  if (hook) hook(args...);
}

// A null link gives a null widget, and each helper below treats that as "no window".
QWidget *WidgetOf(TSkinFormLink *link) { return link ? link->SkinFormWidget() : nullptr; }

// A window that does not exist counts as hidden, so the close commands that test this return early
// for it.
bool WindowVisible(TSkinFormLink *link) {
  QWidget *widget = WidgetOf(link);
  return widget && widget->isVisible();
}

// A missing window is ignored, so showing or hiding it never creates it.
void SetWindowVisible(TSkinFormLink *link, bool visible) {
  QWidget *widget = WidgetOf(link);
  if (!widget) return;
  // A window shown again comes back normal, even when it went minimised
  // with the deck.
  if (visible) widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
  widget->setVisible(visible);
}

// Only links that really are skin windows can be repainted; any other link is ignored by
// SkinWindowOf.
void RepaintWindow(TSkinFormLink *link) {
  if (TSkinUnitTemplateForm *window = SkinWindowOf(link)) window->InvalidateSkinForm();
}

// The deck's toggle of a window (15, 16, 17, 18) decides the window's visibility.
void ShowWindowFromToggle(int toggleId, TSkinFormLink *window) {
  // The toggle's checked state is read after the click has already changed it, so the window
  // follows the new state. The deck is repainted so the toggle is drawn in that state.
  SetWindowVisible(window, GetControlChecked(toggleId));
  RepaintWindow(SkinForms.Deck);
}

// A close button of a window: the deck's toggle is released (switched off)
// and the window follows it.
void CloseWindowThroughToggle(int toggleId, TSkinFormLink *window) {
  // A window that is already hidden leaves the toggle as it is. Otherwise, releasing the toggle
  // and then reading it gives "unchecked", which hides the window.
  if (!WindowVisible(window)) return;
  SetControlMouseState(toggleId, MouseStateReleased);
  ShowWindowFromToggle(toggleId, window);
}

// The start of the transport commands: blank played time, not paused.
void ResetTimeDisplayForTransport() {
  // The played-time window goes blank until the engine reports a new position.
  SetControlText(DeckForm_SongCurrectPlayingTimeWindow, BlankTimeText);
  // Clearing DeckPaused means the next Pause click pauses instead of resuming.
  DeckPaused = false;
  TimeBlinkPhase = false;
}

// The animation modes of the artist and title windows: 0, 1, 2, 3, 0 ...
int NextTextEffect(int effect) {
  // Steps to the next mode: 0 gives 1, and 3 gives 4, which wraps to 0. Any value out of range,
  // for example 7 or -5, also gives 0.
  const int next = effect + 1;
  return (next < 0 || next > 3) ? 0 : next;
}

// A canvas click: the next effect the skin offers; 7 is the visuals window.
void StepVisualEffect(int canvasId, SettingsVariableIntegerRecord &setting) {
  // The next effect is chosen from the setting's current value, so AdvanceVisualCycleHost can set
  // that value before a click to control where the step starts.
  setting.Value = NextAvailableVisualEffect(canvasId, setting.Value);
  // Effect 7 belongs to the visuals window: the VisEx toggle and that window's visibility both
  // follow whether the new value is 7.
  const bool visualsWindow = setting.Value == 7;
  SetControlToggleState(DeckForm_VisExButton, visualsWindow ? ToggleStateOn : ToggleStateOff);
  RepaintWindow(SkinForms.Deck);
  SetWindowVisible(SkinForms.VisualsScreen, visualsWindow);
  // An effect that draws the analyser starts it at once.
  WakeRestingTimers();
}

// The equalizer canvas id selects the equalizer's effect setting; any other id, the deck canvas
// included, selects the deck's setting.
SettingsVariableIntegerRecord &HostEffectSetting(int canvasId) {
  return canvasId == EqualizerForm_EQGraphicsEffectsCanvas ? Options_EQCurrentVisualEffect
                                                           : Options_DeckCurrentVisualEffect;
}

// Slider handlers of the equalizer window: the value goes into the playing
// entry (advanced playlist), then the window hands its sliders to the engine.
void EqualizerSliderChanged(int sliderId) {
  // The value is written into the current playlist entry before the engine hand-over, so the entry
  // keeps what the engine gets.
  AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(sliderId);
  CallHook(PlayEntryHooks().EqualizerHandSlidersToEngine);
}

// The menu panel of a window for the button just clicked, brought to the
// front only when the panel has buttons.
void ShowMenuPanelOf(TSkinFormLink *link) {
  // The menu panel opens for LastClickedControl, the button whose click led here. A missing window
  // does nothing.
  TSkinUnitTemplateForm *window = SkinWindowOf(link);
  if (!window) return;
  window->ShowMenuPanel(LastClickedControl);
  // An empty panel is set up but not shown or raised.
  if (!MenuPanelControls.IsEmpty()) {
    window->PanelForButtons->show();
    window->PanelForButtons->raise();
  }
}

void HidePlaylistMenuPanel() {
  // Closes the playlist editor's open menu panel before a command from it runs; nothing happens
  // without the window.
  if (TSkinUnitTemplateForm *window = SkinWindowOf(SkinForms.PlaylistEditor)) window->HideMenuPanel();
}

// Where a playlist menu pops up: at the open menu panel's corner when the
// button lies on a panel, else at the button.
QPoint PlaylistMenuPosition(int buttonId) {
  // Without the editor window the menu opens at (0, 0).
  TSkinUnitTemplateForm *window = SkinWindowOf(SkinForms.PlaylistEditor);
  if (!window) return {};
  QPoint at = window->pos();
  const StringIdentStructure *parent = SkinParentRow(buttonId);
  // A button that sits on a menu panel is placed relative to the panel and its paint box, not by
  // its own Left and Top, which the else branch uses for a button placed directly on the window.
  if (parent && parent->Kind == SkinControlKind::MenuPanel)
    at += window->PanelForButtons->pos() + window->PanelForButtonsPaintBox->pos();
  else
    at += QPoint(SkinControls[buttonId].Left, SkinControls[buttonId].Top);
  return at;
}

void PopupPlaylistMenuAtButton(int buttonId) {
  HidePlaylistMenuPanel();
  if (!PlaylistEditorForm) return;
  // The sort button opens the sort menu. Every other caller, in this file the misc-options button,
  // opens the display-method menu.
  if (buttonId == PlayListEditorForm_PLSortListButton)
    PlaylistEditorForm->PopupSortMenu(PlaylistMenuPosition(buttonId));
  else
    PlaylistEditorForm->PopupDisplayMethodMenu(PlaylistMenuPosition(buttonId));
}

void AddFilesWithOpenDialog() {
  if (PlaylistEditorForm) PlaylistEditorForm->AddFilesToPlayListWithOpenDialog();
}

// Moves the selection of the playlist by one line, wrapping at the ends.
// With no selected line, up selects the last line and down the first.
void MovePlaylistSelection(int step) {
  // An empty list does nothing.
  const int count = PlayListBox.Count();
  if (count < 1) return;
  // The search stops at the lowest selected line, and only that line is unselected before the
  // move.
  int first = -1;
  for (int i = 0; i < count && first < 0; ++i)
    if (PlayListBox.Selected(i)) first = i;
  int next;
  if (first < 0) {
    // With nothing selected, up (-1) starts at the last line and down (+1) at the first.
    next = step < 0 ? count - 1 : 0;
  } else {
    PlayListBox.SetSelected(first, false);
    next = (first + step + count) % count;
  }
  PlayListBox.SetSelected(next, true);
  // ItemIndex is moved along with the selection, so the focused line and the selected line stay
  // the same.
  PlayListBox.ItemIndex = next;
  PlayListBox.Invalidate();
}

// While an Internet stream connects, or a file is converted, the window
// messages are processed: a transport command arriving then is refused, as
// the engine asks.
bool TransportRefused() { return EngineConnectInProgress() || ConversionRunning(); }

namespace {
// Delay in milliseconds before a command deferred by a cancelled connect runs again.
constexpr int CommandRetryMs = 20;

// Stop, Next and Previous during a connect end it; the command itself runs
// once the open has returned and the play-entry routine is over (at once
// after the cancel). True when the command was deferred so.
bool DeferredAfterCancelledConnect(void (*command)()) {
  // Without a connect in progress the caller goes on at once.
  if (!EngineConnectInProgress()) return false;
  CancelEngineConnect();
  // The retry calls the same command handler, which checks again: if a connect is still under way
  // then, it is cancelled again and the command is deferred once more.
  QTimer::singleShot(CommandRetryMs, [command] { command(); });
  return true;
}
}  // namespace

// The four transport commands that end in the play-entry routine. Except
// for a resume, the routine stops and closes the old media first, so the
// deck says "Stopped" until the new entry really plays: an error box about
// the new entry, or a stream still connecting, never sits under "Playing".
void PlayFromTransport(uint8_t mode) {
  // Play, Previous and Next each start from a blank time display and an unpaused deck.
  ResetTimeDisplayForTransport();
  if (mode != PlayEntry_Resume) {
    SetControlText(DeckForm_PlayerStatusWindow, QStringLiteral("Stopped"));
    SetControlMouseState(DeckForm_PlayPauseStateImage, 2);
  }
  // ShowPlayingStatus runs only after the routine has returned, so it sees the media type and play
  // state the routine left behind.
  PlayPlaylistEntry(mode);
  ShowPlayingStatus();
}

}  // namespace

// Windows get this reference when they are built and set their own hooks in it.
TCommandHooks &CommandHooks() { return Hooks; }

TSkinUnitTemplateForm *SkinWindowOf(TSkinFormLink *Link) {
  // A link that is not a TSkinUnitTemplateForm, or a null link, gives null. Every caller checks
  // for null before using the window.
  return Link ? dynamic_cast<TSkinUnitTemplateForm *>(Link) : nullptr;
}

// The no-op handler that RegisterSkinControlHandlers gives to every control that has no command of
// its own.
void EmptySkinControlHandler() {}

void ShowPlayingStatus() {
  // An unsupported entry, or nothing playing after the routine (the end of
  // the list with repeat off, an empty list, every entry failed): stopped.
  if (CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE || PlayState.load() != 0) {
    // This goes through the registered Stop handler, so it takes the same path as a Stop click,
    // including that handler's connect and refusal checks.
    CallSkinControlHandler(DeckForm_StopButton);
    return;
  }
  SetControlText(DeckForm_PlayerStatusWindow, QStringLiteral("Playing"));
  SetControlText(DeckForm_SongCurrectPlayingTimeWindow, BlankTimeText);
  // Mouse state 0 of the play/pause image goes with "Playing" here; state 1 goes with "Paused" and
  // state 2 with "Stopped" in the handlers below.
  SetControlMouseState(DeckForm_PlayPauseStateImage, 0);
  DeckPaused = false;
}

void SeekToPositionSlider(int SliderId) {
  // While a stream connects or a file is converted, the slider move is ignored and the engine is
  // not called.
  if (TransportRefused()) return;
  // SeekPercent is the global that the seek procedure reads. When PlayState is 2 it is 0 instead
  // of the slider's value.
  SeekPercent = PlayState.load() == 2 ? 0 : GetControlValue(SliderId);
  CallEngine(VELMAP_AUDIOVIDEO_API_Seek);
  // Seeking a paused channel starts it; pausing again keeps the player paused.
  if (PlayState.load() == 1) CallEngine(VELMAP_AUDIOVIDEO_API_Pause);
  // The drag ends here, whichever slider (deck or full-screen) started the seek.
  PositionSliderDragging = false;
  ShowSeekedPosition();
}

int VisualCycleHostCanvas() {
  // The equalizer canvas is the host while its skin control is visible; otherwise the deck's
  // canvas is.
  return SkinControls[EqualizerForm_EQGraphicsEffectsCanvas].Visible ? EqualizerForm_EQGraphicsEffectsCanvas
                                                                     : DeckForm_GraphicsEffectsCanvas;
}

void ClickEffectCanvas(int CanvasId) {
  // The equalizer canvas is pressed on the equalizer window, and any other id on the deck.
  TSkinFormLink *link = CanvasId == EqualizerForm_EQGraphicsEffectsCanvas ? SkinForms.Equalizer : SkinForms.Deck;
  if (TSkinUnitTemplateForm *window = SkinWindowOf(link))
    ClickSkinControl(CanvasId, window);
  else
    CallSkinControlHandler(CanvasId);  // no window to press on: the action alone
}

// The host's effect setting is set to EffectBeforeClick before the click, so the click's step
// starts from that value and not from whatever the setting held.
void AdvanceVisualCycleHost(int EffectBeforeClick) {
  const int canvas = VisualCycleHostCanvas();
  HostEffectSetting(canvas).Value = EffectBeforeClick;
  ClickEffectCanvas(canvas);
}

// ---- Deck ----

// The preferences dialog sets this hook when it is built.
void DeckForm_MainMenuButtonClick() { CallHook(Hooks.ShowPreferencesPage, 0); }

// Minimising the deck takes the other windows with it.
void DeckForm_MinimizeWindowButtonClick() { MinimizeAllWindowsWithDeck(); }

void DeckForm_CloseWindowButtonClick() {
  // Closes the deck's widget when it exists.
  if (QWidget *deck = WidgetOf(SkinForms.Deck)) deck->close();
}

void DeckForm_BackwardButtonClick() {
  // The connect check comes first: during a connect the command is cancelled and retried, and
  // TransportRefused is reached only once no connect is running.
  if (DeferredAfterCancelledConnect(DeckForm_BackwardButtonClick)) return;
  if (!TransportRefused()) PlayFromTransport(PlayEntry_Previous);
}

void DeckForm_PlayButtonClick() {
  if (TransportRefused()) return;
  // PlayState 1 is the paused state (as SeekToPositionSlider also treats it), so Play continues
  // the paused entry instead of starting the selected one.
  PlayFromTransport(PlayState.load() == 1 ? PlayEntry_Resume : PlayEntry_PlaySelected);
}

void DeckForm_PauseButtonClick() {
  if (TransportRefused()) return;
  // A second Pause click while paused resumes through the play-entry routine, and the status
  // follows what the routine achieved.
  if (DeckPaused) {
    PlayPlaylistEntry(PlayEntry_Resume);
    ShowPlayingStatus();
    return;
  }
  // The engine pause comes before the deck changes to "Paused".
  CallEngine(VELMAP_AUDIOVIDEO_API_Pause);
  SetControlText(DeckForm_PlayerStatusWindow, QStringLiteral("Paused"));
  SetControlMouseState(DeckForm_PlayPauseStateImage, 1);
  DeckPaused = true;
  TimeBlinkPhase = false;
}

void DeckForm_StopButtonClick() {
  // During a connect the stop ends the connect and runs again after CommandRetryMs.
  if (DeferredAfterCancelledConnect(DeckForm_StopButtonClick)) return;
  if (TransportRefused()) return;
  SetControlText(DeckForm_PlayerStatusWindow, QStringLiteral("Stopped"));
  SetControlMouseState(DeckForm_PlayPauseStateImage, 2);
  ResetTimeDisplayForTransport();
  CallEngine(VELMAP_AUDIOVIDEO_API_Stop);
  // Marks the media indicator as idle once the engine has stopped.
  MediaIndicatorIdle = true;
}

void DeckForm_ForwardButtonClick() {
  // Same order as the Backward button: cancel and defer during a connect, otherwise refuse during
  // a conversion.
  if (DeferredAfterCancelledConnect(DeckForm_ForwardButtonClick)) return;
  if (!TransportRefused()) PlayFromTransport(PlayEntry_Next);
}

void DeckForm_EjectButtonClick() { AddFilesWithOpenDialog(); }

// The recording dialog belongs to the engine back end and is opened only when it has bound the
// procedure.
void DeckForm_RecordButtonClick() { CallEngine(VELMAP_AUDIOVIDEO_API_ShowRecordingDialog); }

// Stores the toggle's state in the option once the click has changed it.
void DeckForm_RepeatButtonClick() { Options_RepeatButtonState.Value = GetControlChecked(DeckForm_RepeatButton); }

void DeckForm_ShuffleButtonClick() {
  // Same as the repeat toggle, for the shuffle option.
  Options_ShuffleButtonState.Value = GetControlChecked(DeckForm_ShuffleButton);
}

void DeckForm_EQButtonClick() { ShowWindowFromToggle(DeckForm_EQButton, SkinForms.Equalizer); }

void DeckForm_PLButtonClick() { ShowWindowFromToggle(DeckForm_PLButton, SkinForms.PlaylistEditor); }

// With the visuals window showing, the cycle steps on from 7; otherwise it steps on from 6.
void DeckForm_VisExButtonClick() { AdvanceVisualCycleHost(WindowVisible(SkinForms.VisualsScreen) ? 7 : 6); }

void DeckForm_DBButtonClick() { ShowWindowFromToggle(DeckForm_DBButton, SkinForms.Library); }

void DeckForm_VolumeImageChange() {
  // The engine's volume procedure takes no argument, so VolumeSetting must be set before it is
  // called.
  VolumeSetting = GetControlValue(DeckForm_VolumeImage);
  CallEngine(VELMAP_AUDIOVIDEO_API_SetVolume);
}

void DeckForm_BalanceImageChange() {
  // PanSetting is set before the engine is called, for the same reason as the volume.
  PanSetting = GetControlValue(DeckForm_BalanceImage);
  CallEngine(VELMAP_AUDIOVIDEO_API_SetPan);
}

void DeckForm_PitchImageChange() {
  // The pitch goes into the current playlist entry first, then into the global and the engine.
  AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(DeckForm_PitchImage);
  PitchSetting = GetControlValue(DeckForm_PitchImage);
  CallEngine(VELMAP_AUDIOVIDEO_API_SetPitch);
}

void DeckForm_PosBarImageChange() { SeekToPositionSlider(DeckForm_PosBarImage); }

void DeckForm_SongCurrectPlayingTimeWindowClick() {
  // Cycles 0, 1, 0. A value of 1 or above goes back to 0.
  const int next = Options_ShowTimeMode.Value + 1;
  Options_ShowTimeMode.Value = next <= 1 ? next : 0;
}

void DeckForm_SongArtistWindowClick() {
  Options_SongArtistWindowTextEffect.Value = NextTextEffect(Options_SongArtistWindowTextEffect.Value);
  // The scroll position resets so the new mode starts from the beginning of the text.
  ArtistScrollPosition = 0;
}

void DeckForm_SongTitleWindowClick() {
  // Same as the artist window, with its own setting and scroll position.
  Options_SongTitleWindowTextEffect.Value = NextTextEffect(Options_SongTitleWindowTextEffect.Value);
  TitleScrollPosition = 0;
}

void DeckForm_GraphicsEffectsCanvasClick() {
  // Steps the deck's effect from its current setting.
  StepVisualEffect(DeckForm_GraphicsEffectsCanvas, Options_DeckCurrentVisualEffect);
}

// ---- Equalizer ----

void EqualizerForm_EQMainMenuButtonClick() { CallHook(Hooks.ShowPreferencesPage, 7); }

// The equalizer's close button works through the deck's EQ toggle, so the toggle and the window
// stay in step.
void EqualizerForm_EQCloseWindowButtonClick() { CloseWindowThroughToggle(DeckForm_EQButton, SkinForms.Equalizer); }

void EqualizerForm_EQOnButtonClick() {
  // The flag the engine reads and the saved option both take the toggle's new state before the
  // engine applies it.
  EqualizerEnabled = GetControlChecked(EqualizerForm_EQOnButton);
  Options_EQOnButtonState.Value = EqualizerEnabled;
  CallEngine(VELMAP_AUDIOVIDEO_API_ApplyEqualizerState);
  // After the state change, the equalizer window hands its sliders to the engine again.
  CallHook(PlayEntryHooks().EqualizerHandSlidersToEngine);
}

void EqualizerForm_EQAutoButtonClick() {
  // Set before the engine call, like the equalizer flag above.
  DynamicAmplificationEnabled = GetControlChecked(EqualizerForm_EQAutoButton);
  Options_EQAutoButtonState.Value = DynamicAmplificationEnabled;
  CallEngine(VELMAP_AUDIOVIDEO_API_ApplyDynamicAmplificationState);
}

// The equalizer presets dialog sets this hook when it is built.
void EqualizerForm_EQPresetsButtonClick() { CallHook(Hooks.ShowEqualizerPresets); }

void EqualizerForm_EQTempoImageChange() {
  // The value goes into the entry, then into the global the tempo procedure reads, then the engine
  // is called.
  AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(EqualizerForm_EQTempoImage);
  TempoSetting = GetControlValue(EqualizerForm_EQTempoImage);
  CallEngine(VELMAP_AUDIOVIDEO_API_SetTempo);
}

void EqualizerForm_EQSampleRateImageChange() {
  // Same order as the tempo slider, for the sample rate.
  AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(EqualizerForm_EQSampleRateImage);
  RateSetting = GetControlValue(EqualizerForm_EQSampleRateImage);
  CallEngine(VELMAP_AUDIOVIDEO_API_SetSampleRate);
}

// The preamp and all ten band sliders share one path: the value goes into the playing entry, then
// the window hands every slider to the engine.
void EqualizerForm_EQPreAmpImageChange() { EqualizerSliderChanged(EqualizerForm_EQPreAmpImage); }
void EqualizerForm_EQBand1ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand1Image); }
void EqualizerForm_EQBand2ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand2Image); }
void EqualizerForm_EQBand3ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand3Image); }
void EqualizerForm_EQBand4ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand4Image); }
void EqualizerForm_EQBand5ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand5Image); }
void EqualizerForm_EQBand6ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand6Image); }
void EqualizerForm_EQBand7ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand7Image); }
void EqualizerForm_EQBand8ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand8Image); }
void EqualizerForm_EQBand9ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand9Image); }
void EqualizerForm_EQBand10ImageChange() { EqualizerSliderChanged(EqualizerForm_EQBand10Image); }

// Meters switched on start the analyser at once.
void EqualizerForm_EQLeftVolLevelCanvasClick() {
  // Clicking either meter gives the other meter the same toggle state, so the left and right
  // meters are always on or off together.
  SetControlToggleState(EqualizerForm_EQRightVolLevelCanvas, GetControlToggleState(EqualizerForm_EQLeftVolLevelCanvas));
  WakeRestingTimers();
}

void EqualizerForm_EQRightVolLevelCanvasClick() {
  // Mirror of the left meter's handler.
  SetControlToggleState(EqualizerForm_EQLeftVolLevelCanvas, GetControlToggleState(EqualizerForm_EQRightVolLevelCanvas));
  WakeRestingTimers();
}

void EqualizerForm_EQGraphicsEffectsCanvasClick() {
  // Steps the equalizer's effect from its own setting, separate from the deck's.
  StepVisualEffect(EqualizerForm_EQGraphicsEffectsCanvas, Options_EQCurrentVisualEffect);
}

// ---- Playlist editor ----

void PlayListEditorForm_PLCloseWindowButtonClick() {
  // Closes the editor through the deck's PL toggle.
  CloseWindowThroughToggle(DeckForm_PLButton, SkinForms.PlaylistEditor);
}

// Registered so the button has a handler, but it does nothing.
void PlayListEditorForm_PLMainMenuButtonClick() {}

// Scrolls PlayListBox to where the scroll slider now is.
void PlayListEditorForm_PLScrollImageChange() { ScrollListBoxToSlider(PlayListEditorForm_PLScrollImage, PlayListBox); }

// Moves the selection up one line, wrapping from the first line to the last.
void PlayListEditorForm_PLListScrollUpButtonClick() { MovePlaylistSelection(-1); }
void PlayListEditorForm_PLListScrollDownButtonClick() { MovePlaylistSelection(+1); }

// Each of the five menu buttons opens the panel that belongs to the button clicked.
void PlayListEditorForm_PLMenu1ButtonsClick() { ShowMenuPanelOf(SkinForms.PlaylistEditor); }
void PlayListEditorForm_PLMenu2ButtonsClick() { ShowMenuPanelOf(SkinForms.PlaylistEditor); }
void PlayListEditorForm_PLMenu3ButtonsClick() { ShowMenuPanelOf(SkinForms.PlaylistEditor); }
void PlayListEditorForm_PLMenu4ButtonsClick() { ShowMenuPanelOf(SkinForms.PlaylistEditor); }
void PlayListEditorForm_PLMenu5ButtonsClick() { ShowMenuPanelOf(SkinForms.PlaylistEditor); }

void PlayListEditorForm_PLAddFilesButtonClick() {
  // The open menu panel is hidden before the file dialog opens.
  HidePlaylistMenuPanel();
  AddFilesWithOpenDialog();
}

void PlayListEditorForm_PLAddDirButtonClick() {
  HidePlaylistMenuPanel();
  // Hides the panel, then adds a folder when the editor exists.
  if (PlaylistEditorForm) PlaylistEditorForm->AddDirToPlayList();
}

void PlayListEditorForm_PLAddUrlButtonClick() {
  HidePlaylistMenuPanel();
  // Hides the panel, then opens the URL dialog.
  ShowOpenURLDialog();
}

void PlayListEditorForm_PLRemSelectedFilesButtonClick() {
  HidePlaylistMenuPanel();
  // Each list command below first hides the open menu panel, then works on PlayListBox.
  RemoveSelectedPlaylistEntries(PlayListBox);
}

void PlayListEditorForm_PLCropFilesButtonClick() {
  HidePlaylistMenuPanel();
  CropPlaylistEntries(PlayListBox);
}

void PlayListEditorForm_PLRemAllFilesButtonClick() {
  HidePlaylistMenuPanel();
  RemoveAllPlaylistEntries(PlayListBox);
}

void PlayListEditorForm_PLSelectAllFilesButtonClick() {
  HidePlaylistMenuPanel();
  SelectAllPlaylistEntries(PlayListBox);
}

void PlayListEditorForm_PLSelectNoneFilesButtonClick() {
  HidePlaylistMenuPanel();
  SelectNoPlaylistEntries(PlayListBox);
}

void PlayListEditorForm_PLInverseSelectedFilesButtonClick() {
  HidePlaylistMenuPanel();
  InvertPlaylistSelection(PlayListBox);
}

void PlayListEditorForm_PLMiscOptionsButtonClick() {
  // The misc-options button gets the display-method menu, placed by PlaylistMenuPosition.
  PopupPlaylistMenuAtButton(PlayListEditorForm_PLMiscOptionsButton);
}

void PlayListEditorForm_PLFileInfoButtonClick() {
  HidePlaylistMenuPanel();
  // Hides the panel, then shows the file information, passing true.
  if (PlaylistEditorForm) PlaylistEditorForm->ShowPlaylistFileInfo(true);
}

void PlayListEditorForm_PLSortListButtonClick() { PopupPlaylistMenuAtButton(PlayListEditorForm_PLSortListButton); }

void PlayListEditorForm_PLLoadListButtonClick() {
  // Loading goes straight to the editor without hiding the panel.
  if (PlaylistEditorForm) PlaylistEditorForm->LoadPlaylistCommand();
}

void PlayListEditorForm_PLSaveListButtonClick() {
  // Saving, like loading, leaves the panel as it is.
  if (PlaylistEditorForm) PlaylistEditorForm->SavePlaylistCommand();
}

void PlayListEditorForm_PLNewListButtonClick() {
  // A new list is made by removing every entry.
  HidePlaylistMenuPanel();
  RemoveAllPlaylistEntries(PlayListBox);
}

// Registered as a no-op.
void PlayListEditorForm_PLTextWindow1Click() {}

// ---- Visuals screen ----

void VisualsScreenForm_VisExCloseWindowButtonClick() {
  // A close click with the visuals window already hidden does nothing.
  if (!WindowVisible(SkinForms.VisualsScreen)) return;
  SetControlMouseState(DeckForm_VisExButton, MouseStateReleased);
  // Stepping on from 7 moves off the visuals-window effect, and StepVisualEffect hides the window
  // when the new value is not 7.
  AdvanceVisualCycleHost(7);
}

// Opens preferences page 6 through the hook.
void VisualsScreenForm_VisExMainMenuButtonClick() { CallHook(Hooks.ShowPreferencesPage, 6); }

// ---- Media library (its window sets the library hooks when it is built) ----

void CDDatabaseForm_DBCloseWindowButtonClick() { CloseWindowThroughToggle(DeckForm_DBButton, SkinForms.Library); }

// Registered as a no-op.
void CDDatabaseForm_DBMainMenuButtonClick() {}

// The library window scrolls its grid to its slider through this hook.
void CDDatabaseForm_DBScrollImageChange() { CallHook(Hooks.ScrollLibraryGridToSlider); }

void CDDatabaseForm_DBMenu1ButtonsClick() {
  // Each of these three library menu buttons runs its hook first, then opens the panel for that
  // button.
  CallHook(Hooks.ShowLibrarySearchDialog);
  ShowMenuPanelOf(SkinForms.Library);
}

void CDDatabaseForm_DBMenu2ButtonsClick() {
  CallHook(Hooks.ShowLibrarySortDialog);
  ShowMenuPanelOf(SkinForms.Library);
}

void CDDatabaseForm_DBMenu3ButtonsClick() {
  CallHook(Hooks.ShowSelectedLibrarySongInfo);
  ShowMenuPanelOf(SkinForms.Library);
}

// Registered as a no-op.
void CDDatabaseForm_DBMenu4ButtonsClick() {}

void CDDatabaseForm_DBMenu5ButtonsClick() {
  TSkinUnitTemplateForm *window = SkinWindowOf(SkinForms.Library);
  if (!window) return;
  // The panel is hidden before the popup menu shows.
  window->HideMenuPanel();
  QPoint at = window->pos();
  // LastClickedControl is used as an index only when it is below SkinControlCount. Its offset is
  // added, and so is its parent row's offset when it has a parent.
  if (LastClickedControl < SkinControlCount) {
    at += QPoint(SkinControls[LastClickedControl].Left, SkinControls[LastClickedControl].Top);
    if (const StringIdentStructure *parent = SkinParentRow(LastClickedControl)) at += QPoint(parent->Left, parent->Top);
  }
  // Without the hook no menu opens.
  CallHook(Hooks.PopupLibraryListMenu, at);
}

// ---- Full-screen controls: the deck's commands ----

void FullScreenForm_FSBackwardButtonClick() { CallSkinControlHandler(DeckForm_BackwardButton); }
// The full-screen transport buttons call the deck's handlers, so deferral, refusal and status work
// the same way as on the deck.
void FullScreenForm_FSPlayButtonClick() { CallSkinControlHandler(DeckForm_PlayButton); }
void FullScreenForm_FSPauseButtonClick() { CallSkinControlHandler(DeckForm_PauseButton); }
void FullScreenForm_FSStopButtonClick() { CallSkinControlHandler(DeckForm_StopButton); }
void FullScreenForm_FSForwardButtonClick() { CallSkinControlHandler(DeckForm_ForwardButton); }
// Seeks with the full-screen slider's own value.
void FullScreenForm_FSPosBarImageChange() { SeekToPositionSlider(FullScreenForm_FSPosBarImage); }

// ---- The table ----

void RegisterSkinControlHandlers() {
  using Handler = void (*)();
  // One row of the table: a control id and the plain function that handles it.
  struct Row {
    VELMAPSkinControls_IDs Id;
    Handler Action;
  };
  // Built once, on the first call. Any control missing from this table keeps the no-op handler.
  static const Row OwnHandlers[] = {
      {DeckForm_MainMenuButton, DeckForm_MainMenuButtonClick},
      {DeckForm_MinimizeWindowButton, DeckForm_MinimizeWindowButtonClick},
      {DeckForm_CloseWindowButton, DeckForm_CloseWindowButtonClick},
      {DeckForm_BackwardButton, DeckForm_BackwardButtonClick},
      {DeckForm_PlayButton, DeckForm_PlayButtonClick},
      {DeckForm_PauseButton, DeckForm_PauseButtonClick},
      {DeckForm_StopButton, DeckForm_StopButtonClick},
      {DeckForm_ForwardButton, DeckForm_ForwardButtonClick},
      {DeckForm_EjectButton, DeckForm_EjectButtonClick},
      {DeckForm_RecordButton, DeckForm_RecordButtonClick},
      {DeckForm_RepeatButton, DeckForm_RepeatButtonClick},
      {DeckForm_ShuffleButton, DeckForm_ShuffleButtonClick},
      {DeckForm_EQButton, DeckForm_EQButtonClick},
      {DeckForm_PLButton, DeckForm_PLButtonClick},
      {DeckForm_VisExButton, DeckForm_VisExButtonClick},
      {DeckForm_DBButton, DeckForm_DBButtonClick},
      {DeckForm_VolumeImage, DeckForm_VolumeImageChange},
      {DeckForm_BalanceImage, DeckForm_BalanceImageChange},
      {DeckForm_PitchImage, DeckForm_PitchImageChange},
      {DeckForm_PosBarImage, DeckForm_PosBarImageChange},
      {DeckForm_SongCurrectPlayingTimeWindow, DeckForm_SongCurrectPlayingTimeWindowClick},
      {DeckForm_SongArtistWindow, DeckForm_SongArtistWindowClick},
      {DeckForm_SongTitleWindow, DeckForm_SongTitleWindowClick},
      {DeckForm_GraphicsEffectsCanvas, DeckForm_GraphicsEffectsCanvasClick},
      {EqualizerForm_EQMainMenuButton, EqualizerForm_EQMainMenuButtonClick},
      {EqualizerForm_EQCloseWindowButton, EqualizerForm_EQCloseWindowButtonClick},
      {EqualizerForm_EQOnButton, EqualizerForm_EQOnButtonClick},
      {EqualizerForm_EQAutoButton, EqualizerForm_EQAutoButtonClick},
      {EqualizerForm_EQPresetsButton, EqualizerForm_EQPresetsButtonClick},
      {EqualizerForm_EQTempoImage, EqualizerForm_EQTempoImageChange},
      {EqualizerForm_EQSampleRateImage, EqualizerForm_EQSampleRateImageChange},
      {EqualizerForm_EQPreAmpImage, EqualizerForm_EQPreAmpImageChange},
      {EqualizerForm_EQBand1Image, EqualizerForm_EQBand1ImageChange},
      {EqualizerForm_EQBand2Image, EqualizerForm_EQBand2ImageChange},
      {EqualizerForm_EQBand3Image, EqualizerForm_EQBand3ImageChange},
      {EqualizerForm_EQBand4Image, EqualizerForm_EQBand4ImageChange},
      {EqualizerForm_EQBand5Image, EqualizerForm_EQBand5ImageChange},
      {EqualizerForm_EQBand6Image, EqualizerForm_EQBand6ImageChange},
      {EqualizerForm_EQBand7Image, EqualizerForm_EQBand7ImageChange},
      {EqualizerForm_EQBand8Image, EqualizerForm_EQBand8ImageChange},
      {EqualizerForm_EQBand9Image, EqualizerForm_EQBand9ImageChange},
      {EqualizerForm_EQBand10Image, EqualizerForm_EQBand10ImageChange},
      {EqualizerForm_EQLeftVolLevelCanvas, EqualizerForm_EQLeftVolLevelCanvasClick},
      {EqualizerForm_EQRightVolLevelCanvas, EqualizerForm_EQRightVolLevelCanvasClick},
      {EqualizerForm_EQGraphicsEffectsCanvas, EqualizerForm_EQGraphicsEffectsCanvasClick},
      {PlayListEditorForm_PLCloseWindowButton, PlayListEditorForm_PLCloseWindowButtonClick},
      {PlayListEditorForm_PLMainMenuButton, PlayListEditorForm_PLMainMenuButtonClick},
      {PlayListEditorForm_PLScrollImage, PlayListEditorForm_PLScrollImageChange},
      {PlayListEditorForm_PLListScrollUpButton, PlayListEditorForm_PLListScrollUpButtonClick},
      {PlayListEditorForm_PLListScrollDownButton, PlayListEditorForm_PLListScrollDownButtonClick},
      {PlayListEditorForm_PLMenu1Buttons, PlayListEditorForm_PLMenu1ButtonsClick},
      {PlayListEditorForm_PLMenu2Buttons, PlayListEditorForm_PLMenu2ButtonsClick},
      {PlayListEditorForm_PLMenu3Buttons, PlayListEditorForm_PLMenu3ButtonsClick},
      {PlayListEditorForm_PLMenu4Buttons, PlayListEditorForm_PLMenu4ButtonsClick},
      {PlayListEditorForm_PLMenu5Buttons, PlayListEditorForm_PLMenu5ButtonsClick},
      {PlayListEditorForm_PLAddFilesButton, PlayListEditorForm_PLAddFilesButtonClick},
      {PlayListEditorForm_PLAddDirButton, PlayListEditorForm_PLAddDirButtonClick},
      {PlayListEditorForm_PLAddUrlButton, PlayListEditorForm_PLAddUrlButtonClick},
      {PlayListEditorForm_PLRemSelectedFilesButton, PlayListEditorForm_PLRemSelectedFilesButtonClick},
      {PlayListEditorForm_PLCropFilesButton, PlayListEditorForm_PLCropFilesButtonClick},
      {PlayListEditorForm_PLRemAllFilesButton, PlayListEditorForm_PLRemAllFilesButtonClick},
      {PlayListEditorForm_PLSelectAllFilesButton, PlayListEditorForm_PLSelectAllFilesButtonClick},
      {PlayListEditorForm_PLSelectNoneFilesButton, PlayListEditorForm_PLSelectNoneFilesButtonClick},
      {PlayListEditorForm_PLInverseSelectedFilesButton, PlayListEditorForm_PLInverseSelectedFilesButtonClick},
      {PlayListEditorForm_PLMiscOptionsButton, PlayListEditorForm_PLMiscOptionsButtonClick},
      {PlayListEditorForm_PLFileInfoButton, PlayListEditorForm_PLFileInfoButtonClick},
      {PlayListEditorForm_PLSortListButton, PlayListEditorForm_PLSortListButtonClick},
      {PlayListEditorForm_PLLoadListButton, PlayListEditorForm_PLLoadListButtonClick},
      {PlayListEditorForm_PLSaveListButton, PlayListEditorForm_PLSaveListButtonClick},
      {PlayListEditorForm_PLNewListButton, PlayListEditorForm_PLNewListButtonClick},
      {PlayListEditorForm_PLTextWindow1, PlayListEditorForm_PLTextWindow1Click},
      {VisualsScreenForm_VisExCloseWindowButton, VisualsScreenForm_VisExCloseWindowButtonClick},
      {VisualsScreenForm_VisExMainMenuButton, VisualsScreenForm_VisExMainMenuButtonClick},
      {CDDatabaseForm_DBCloseWindowButton, CDDatabaseForm_DBCloseWindowButtonClick},
      {CDDatabaseForm_DBMainMenuButton, CDDatabaseForm_DBMainMenuButtonClick},
      {CDDatabaseForm_DBScrollImage, CDDatabaseForm_DBScrollImageChange},
      {CDDatabaseForm_DBMenu1Buttons, CDDatabaseForm_DBMenu1ButtonsClick},
      {CDDatabaseForm_DBMenu2Buttons, CDDatabaseForm_DBMenu2ButtonsClick},
      {CDDatabaseForm_DBMenu3Buttons, CDDatabaseForm_DBMenu3ButtonsClick},
      {CDDatabaseForm_DBMenu4Buttons, CDDatabaseForm_DBMenu4ButtonsClick},
      {CDDatabaseForm_DBMenu5Buttons, CDDatabaseForm_DBMenu5ButtonsClick},
      {FullScreenForm_FSBackwardButton, FullScreenForm_FSBackwardButtonClick},
      {FullScreenForm_FSPlayButton, FullScreenForm_FSPlayButtonClick},
      {FullScreenForm_FSPauseButton, FullScreenForm_FSPauseButtonClick},
      {FullScreenForm_FSStopButton, FullScreenForm_FSStopButtonClick},
      {FullScreenForm_FSForwardButton, FullScreenForm_FSForwardButtonClick},
      {FullScreenForm_FSPosBarImage, FullScreenForm_FSPosBarImageChange},
  };
  // Every control between the ends does nothing unless it has its own command;
  // the two ends and the full-screen title bar get no handler at all.
  for (int id = 0; id < SkinControlCount; ++id) {
    // Every id from 0 to SkinControlCount - 1 is visited.
    const auto control = VELMAPSkinControls_IDs(id);
    // The START and END markers and the full-screen title bar get an empty handler. Every other
    // control gets the no-op.
    const bool noHandler = control == VelmoraAudioPlayerControls_START || control == FullScreenForm_FSTitleBarImage ||
                           control == VelmoraAudioPlayerControls_END;
    // This pass must come before the table, because the table's handlers overwrite these entries.
    SetSkinControlClickHandler(control, noHandler ? TSkinControlClickHandler() : TSkinControlClickHandler(EmptySkinControlHandler));
  }
  // The table's handlers replace the no-ops. After that, the play-entry routine's canvas hook is
  // set to ClickEffectCanvas here.
  for (const Row &row : OwnHandlers) SetSkinControlClickHandler(row.Id, row.Action);
  // The play-entry routine advances the visual cycle through the same click.
  PlayEntryHooks().ClickEffectCanvas = ClickEffectCanvas;
}

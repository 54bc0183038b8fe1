/*
 * Builds the command-test fixtures on the program's global state. BindLoggingEngine points six
 * engine procedure variables at local functions that append a name and the matching engine global
 * to EngineCalls. CommandsTest::SetUp swaps in recorded prompts and resets settings, engine state,
 * procedure variables, controls, handlers, text-window state and the playlist. PlayingEngineTest
 * and SkinnedWindowsTest run that base set-up first and undo their own additions before calling
 * the base TearDown. SkinnedWindowsTest loads the skin into its three windows, then puts them in
 * SkinForms and keeps the earlier value so TearDown can restore it.
 */
#include "CommandsTestSupport.h"

#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "engine/BassBackEnd.h"
#include "engine/EngineApi.h"
#include "deck/PlayPlaylistEntry.h"
#include "playlist/PlaylistBox.h"
#include "deck/PlayerCommands.h"
#include "deck/DeckWindow.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinWindow.h"
#include "skin/SkinState.h"
#include "support/TestUtil.h"

namespace commandstest {

QStringList EngineCalls;

namespace {
void LogPause() { EngineCalls << QStringLiteral("Pause"); }
void LogStop() { EngineCalls << QStringLiteral("Stop"); }
// The value is read when the fake is called, so the log shows what the command stored in
// SeekPercent just before calling Seek.
void LogSeek() { EngineCalls << QStringLiteral("Seek %1").arg(SeekPercent); }
void LogSetVolume() { EngineCalls << QStringLiteral("SetVolume %1").arg(VolumeSetting); }
void LogSetPan() { EngineCalls << QStringLiteral("SetPan %1").arg(PanSetting); }
void LogApplyEqualizerState() { EngineCalls << QStringLiteral("ApplyEqualizerState %1").arg(EqualizerEnabled); }
}  // namespace

void BindLoggingEngine() {
  VELMAP_AUDIOVIDEO_API_Pause = LogPause;
  VELMAP_AUDIOVIDEO_API_Stop = LogStop;
  VELMAP_AUDIOVIDEO_API_Seek = LogSeek;
  VELMAP_AUDIOVIDEO_API_SetVolume = LogSetVolume;
  VELMAP_AUDIOVIDEO_API_SetPan = LogSetPan;
  VELMAP_AUDIOVIDEO_API_ApplyEqualizerState = LogApplyEqualizerState;
}

void CommandsTest::SetUp() {
  auto recorder = std::make_unique<RecordingPrompts>();
  prompts = recorder.get();
  // SetPrompts hands back the slot's earlier object. It is kept and returned in TearDown. prompts
  // stays usable only while the recorder owns the slot.
  previousPrompts = SetPrompts(std::move(recorder));
  InitSettingsTable();
  ResetEngineStateToDefaults();
  ClearAudioApiProcedureVariables();
  EngineCalls.clear();
  RegisterDefaultSkinControls();
  RegisterSkinControlHandlers();
  ResetDeckTextWindowState();
  PositionSliderDragging = false;
  RemoveAllPlaylistEntries(PlayListBox);
  // Play state 2 is the one the seek test treats as stopped, so each test starts from a stopped
  // player.
  PlayState = 2;
}

void CommandsTest::TearDown() {
  ClearAudioApiProcedureVariables();
  CommandHooks() = TCommandHooks();
  SetPrompts(std::move(previousPrompts));
}

void PlayingEngineTest::SetUp() {
  CommandsTest::SetUp();
  ASSERT_TRUE(dir.isValid());
  toneFile = dir.filePath(QStringLiteral("tone.wav"));
  ASSERT_TRUE(testutil::MakeTone(toneFile, 440, 120.0));
  SetProgramExecutablePath(QStringLiteral(VELMORA_PROGRAM_DIR "/velmap5"));
  qputenv("SDL_AUDIODRIVER", "velmora-no-such-driver");
  RegisterBassAudioApi();
  BASSAPI_AddPluginFileTypes();
  ASSERT_TRUE(BindBassAudioApi());
  // The deck's and the equalizer's sliders, which the play-entry routine
  // hands to the engine: full volume, the others neutral.
  SetControlValueRaw(DeckForm_VolumeImage, 100);
  for (int id : {DeckForm_BalanceImage, DeckForm_PitchImage, EqualizerForm_EQTempoImage,
                 EqualizerForm_EQSampleRateImage})
    SetControlValueRaw(id, 50);
  AddPlaylistEntry(PlayListBox, NewPlayListBoxItem(toneFile));
  PlayListBox.ItemIndex = 0;
}

void PlayingEngineTest::TearDown() {
  // A failed ASSERT in SetUp returns before the procedures are bound, but TearDown still runs, so
  // each procedure is checked before it is called.
  if (VELMAP_AUDIOVIDEO_API_Stop) VELMAP_AUDIOVIDEO_API_Stop();
  if (VELMAP_AUDIOVIDEO_API_CloseCurrentFile) VELMAP_AUDIOVIDEO_API_CloseCurrentFile();
  BASSAPI_Shutdown();
  RemoveAllPlaylistEntries(PlayListBox);
  SetProgramExecutablePath(QString());
  CommandsTest::TearDown();
}

void SkinnedWindowsTest::SetUp() {
  CommandsTest::SetUp();
  SetProgramExecutablePath(folder.filePath(QStringLiteral("velmap5")));
  InitialiseSkinEngine();
  FirstSkinUnload = true;
  forms.Deck = &deck;
  forms.Equalizer = &equalizer;
  forms.PlaylistEditor = &playlist;
  LoadSkin(QStringLiteral("Default"), forms);
  // The skin is loaded while SkinForms still holds its earlier value. The test's windows go in
  // only after that value is saved, and the handlers are registered again afterwards.
  savedForms = SkinForms;
  SkinForms = forms;
  RegisterSkinControlHandlers();
}

void SkinnedWindowsTest::TearDown() {
  SkinForms = savedForms;
  FirstSkinUnload = true;  // nothing of the test goes into a settings file
  UnloadSkin(forms);
  SetProgramExecutablePath(QString());
  CommandsTest::TearDown();
}

}  // namespace commandstest

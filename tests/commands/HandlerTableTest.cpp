// Every numbered control gets the handler the command table gives it: its own
// command, the empty handler, or none.
#include "CommandsTestSupport.h"

#include "deck/PlayerCommands.h"
#include "skin/SkinState.h"

#include <map>
#include <set>

using namespace commandstest;

namespace {
using Handler = void (*)();

// The controls that do nothing, as the command table lists them.
std::set<int> EmptyHandlerIds() {
  // Single controls that have the empty handler; the ranges added below bring the set to the 86
  // ids the test expects (13 here plus 10, 4, 4, 13, 15, 5, 11 and 11).
  std::set<int> ids = {1, 2, 30, 32, 34, 99, 155, 162, 163, 170, 172, 173, 174};
  // Inserts every id from first to last, both ends included, so addRange(19, 28) adds ten ids.
  auto addRange = [&ids](int first, int last) {
    for (int id = first; id <= last; ++id) ids.insert(id);
  };
  addRange(19, 28);
  addRange(37, 40);
  addRange(44, 47);
  // Only the odd ids 53, 55, … 77 are added, thirteen in all; the even ids between them have their
  // own ImageChange handlers in OwnHandlers.
  for (int id = 53; id <= 77; id += 2) ids.insert(id);  // slider tracks of the equalizer
  addRange(82, 96);
  addRange(108, 112);
  addRange(129, 139);
  addRange(142, 152);
  return ids;
}

// The map is a function-local static, built on the first call and returned by reference, so the
// test's many lookups share one table.
const std::map<int, Handler> &OwnHandlers() {
  static const std::map<int, Handler> table = {
      {3, DeckForm_MainMenuButtonClick},
      {4, DeckForm_MinimizeWindowButtonClick},
      {5, DeckForm_CloseWindowButtonClick},
      {6, DeckForm_BackwardButtonClick},
      {7, DeckForm_PlayButtonClick},
      {8, DeckForm_PauseButtonClick},
      {9, DeckForm_StopButtonClick},
      {10, DeckForm_ForwardButtonClick},
      {11, DeckForm_EjectButtonClick},
      {12, DeckForm_RecordButtonClick},
      {13, DeckForm_RepeatButtonClick},
      {14, DeckForm_ShuffleButtonClick},
      {15, DeckForm_EQButtonClick},
      {16, DeckForm_PLButtonClick},
      {17, DeckForm_VisExButtonClick},
      {18, DeckForm_DBButtonClick},
      {29, DeckForm_VolumeImageChange},
      {31, DeckForm_BalanceImageChange},
      {33, DeckForm_PitchImageChange},
      {35, DeckForm_PosBarImageChange},
      {36, DeckForm_SongCurrectPlayingTimeWindowClick},
      {41, DeckForm_SongArtistWindowClick},
      {42, DeckForm_SongTitleWindowClick},
      {43, DeckForm_GraphicsEffectsCanvasClick},
      {48, EqualizerForm_EQMainMenuButtonClick},
      {49, EqualizerForm_EQCloseWindowButtonClick},
      {50, EqualizerForm_EQOnButtonClick},
      {51, EqualizerForm_EQAutoButtonClick},
      {52, EqualizerForm_EQPresetsButtonClick},
      {54, EqualizerForm_EQTempoImageChange},
      {56, EqualizerForm_EQSampleRateImageChange},
      {58, EqualizerForm_EQPreAmpImageChange},
      {60, EqualizerForm_EQBand1ImageChange},
      {62, EqualizerForm_EQBand2ImageChange},
      {64, EqualizerForm_EQBand3ImageChange},
      {66, EqualizerForm_EQBand4ImageChange},
      {68, EqualizerForm_EQBand5ImageChange},
      {70, EqualizerForm_EQBand6ImageChange},
      {72, EqualizerForm_EQBand7ImageChange},
      {74, EqualizerForm_EQBand8ImageChange},
      {76, EqualizerForm_EQBand9ImageChange},
      {78, EqualizerForm_EQBand10ImageChange},
      {79, EqualizerForm_EQLeftVolLevelCanvasClick},
      {80, EqualizerForm_EQRightVolLevelCanvasClick},
      {81, EqualizerForm_EQGraphicsEffectsCanvasClick},
      {97, PlayListEditorForm_PLCloseWindowButtonClick},
      {98, PlayListEditorForm_PLMainMenuButtonClick},
      {100, PlayListEditorForm_PLScrollImageChange},
      {101, PlayListEditorForm_PLListScrollUpButtonClick},
      {102, PlayListEditorForm_PLListScrollDownButtonClick},
      {103, PlayListEditorForm_PLMenu1ButtonsClick},
      {104, PlayListEditorForm_PLMenu2ButtonsClick},
      {105, PlayListEditorForm_PLMenu3ButtonsClick},
      {106, PlayListEditorForm_PLMenu4ButtonsClick},
      {107, PlayListEditorForm_PLMenu5ButtonsClick},
      {113, PlayListEditorForm_PLAddFilesButtonClick},
      {114, PlayListEditorForm_PLAddDirButtonClick},
      {115, PlayListEditorForm_PLAddUrlButtonClick},
      {116, PlayListEditorForm_PLRemSelectedFilesButtonClick},
      {117, PlayListEditorForm_PLCropFilesButtonClick},
      {118, PlayListEditorForm_PLRemAllFilesButtonClick},
      {119, PlayListEditorForm_PLSelectAllFilesButtonClick},
      {120, PlayListEditorForm_PLSelectNoneFilesButtonClick},
      {121, PlayListEditorForm_PLInverseSelectedFilesButtonClick},
      {122, PlayListEditorForm_PLMiscOptionsButtonClick},
      {123, PlayListEditorForm_PLFileInfoButtonClick},
      {124, PlayListEditorForm_PLSortListButtonClick},
      {125, PlayListEditorForm_PLLoadListButtonClick},
      {126, PlayListEditorForm_PLSaveListButtonClick},
      {127, PlayListEditorForm_PLNewListButtonClick},
      {128, PlayListEditorForm_PLTextWindow1Click},
      {140, VisualsScreenForm_VisExCloseWindowButtonClick},
      {141, VisualsScreenForm_VisExMainMenuButtonClick},
      {153, CDDatabaseForm_DBCloseWindowButtonClick},
      {154, CDDatabaseForm_DBMainMenuButtonClick},
      {156, CDDatabaseForm_DBScrollImageChange},
      {157, CDDatabaseForm_DBMenu1ButtonsClick},
      {158, CDDatabaseForm_DBMenu2ButtonsClick},
      {159, CDDatabaseForm_DBMenu3ButtonsClick},
      {160, CDDatabaseForm_DBMenu4ButtonsClick},
      {161, CDDatabaseForm_DBMenu5ButtonsClick},
      {165, FullScreenForm_FSBackwardButtonClick},
      {166, FullScreenForm_FSPlayButtonClick},
      {167, FullScreenForm_FSPauseButtonClick},
      {168, FullScreenForm_FSStopButtonClick},
      {169, FullScreenForm_FSForwardButtonClick},
      {171, FullScreenForm_FSPosBarImageChange},
  };
  return table;
}
}  // namespace

// Every id from 0 to SkinControlCount - 1 must sit in exactly one of three lists: no handler at
// all, the empty handler, or a command of its own.
TEST_F(CommandsTest, EveryControlHasTheHandlerOfTheCommandTable) {
  const std::set<int> empty = EmptyHandlerIds();
  // These three ids are registered with no handler, so their ClickHandler must test false.
  const std::set<int> none = {0, 164, 175};
  // Checking both sizes catches an entry dropped from or added to a table. Together the three
  // lists name 176 ids.
  ASSERT_EQ(OwnHandlers().size(), 87u);
  ASSERT_EQ(empty.size(), 86u);
  for (int id = 0; id < SkinControlCount; ++id) {
    // Any failure inside this iteration also prints the control's name, which is easier to read
    // than the bare id.
    SCOPED_TRACE(SkinControlName(id).toStdString());
    const TSkinControlClickHandler &registered = SkinControls[id].ClickHandler;
    // count on a set or map gives 0 or 1, so the sum is the number of lists that hold the id; 0 or
    // 2 fails here.
    const int categories = int(none.count(id)) + int(empty.count(id)) + int(OwnHandlers().count(id));
    ASSERT_EQ(categories, 1) << "id " << id << " must be in exactly one list";
    if (none.count(id)) {
      EXPECT_FALSE(registered);
      continue;
    }
    ASSERT_TRUE(registered);
    // Gives null when the held callable is not a plain function pointer (a lambda, for instance),
    // which the next assertion reports.
    const Handler *target = registered.target<Handler>();
    ASSERT_NE(target, nullptr) << "handlers are plain functions";
    const Handler expected = empty.count(id) ? EmptySkinControlHandler : OwnHandlers().at(id);
    EXPECT_EQ(*target, expected);
  }
}

TEST_F(CommandsTest, RegisteringAgainReplacesEveryHandler) {
  // Lambdas are installed first so that registering must overwrite them. The END control, which
  // the table leaves without a handler, must also lose its lambda.
  SetSkinControlClickHandler(DeckForm_PlayButton, [] {});
  SetSkinControlClickHandler(VelmoraAudioPlayerControls_END, [] {});
  RegisterSkinControlHandlers();
  EXPECT_EQ(*SkinControls[DeckForm_PlayButton].ClickHandler.target<Handler>(), DeckForm_PlayButtonClick);
  EXPECT_FALSE(SkinControls[VelmoraAudioPlayerControls_END].ClickHandler);
}

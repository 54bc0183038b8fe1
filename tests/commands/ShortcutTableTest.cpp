// The shortcut table as a function of key, modifiers, the system-wide keys
// and the play state; MatchHotkeyText; Qt keys to the player's key codes.
#include "deck/Hotkeys.h"

#include <QString>
#include <gtest/gtest.h>

namespace {
using A = TShortcutAction;
// Modifiers are bit flags, and combining Ctrl and Alt here matches rows that must carry exactly
// these two bits: with Shift added as well, 'Z' gives no action.
constexpr uint8_t CtrlAlt = HotkeyCtrl | HotkeyAlt;

// Row: one set of inputs to ShortcutActions and the complete list of actions it must return, where
// an empty list means the key does nothing; name is printed when the row fails.
struct Row {
  const char *name;
  uint16_t key;
  uint8_t modifiers;
  // Whether the system-wide keys are on; the rows show bare media keys give a local action only
  // when this is false.
  bool wide;
  // Per the row names, 0 is playing, 1 paused, 2 stopped and 3 after the end; play/pause turns
  // into Pause for 0 and 1 and into Play for 2 and 3.
  uint8_t playState;
  std::vector<A> actions;
};

// The Ctrl+Alt rows vary wide and playState without changing their action, and F1 gives
// Preferences under any modifiers, so only the media keys depend on those two inputs.
const Row Rows[] = {
    {"Ctrl+Alt+Z", 'Z', CtrlAlt, true, 2, {A::Backward}},
    {"Ctrl+Alt+X", 'X', CtrlAlt, true, 2, {A::Play}},
    {"Ctrl+Alt+C", 'C', CtrlAlt, true, 0, {A::Pause}},
    {"Ctrl+Alt+V", 'V', CtrlAlt, false, 0, {A::Stop}},
    {"Ctrl+Alt+B", 'B', CtrlAlt, true, 0, {A::Forward}},
    {"Ctrl+Alt+N", 'N', CtrlAlt, true, 0, {A::AddFiles}},
    {"Ctrl+Alt+R", 'R', CtrlAlt, true, 0, {A::Record}},
    {"Ctrl+Alt+Q", 'Q', CtrlAlt, true, 0, {A::VolumeUp}},
    {"Ctrl+Alt+A", 'A', CtrlAlt, true, 0, {A::VolumeDown}},
    {"Ctrl+Shift+Alt+Z does nothing", 'Z', CtrlAlt | HotkeyShift, true, 0, {}},
    {"Ctrl+Z does nothing", 'Z', HotkeyCtrl, true, 0, {}},
    {"bare Z does nothing", 'Z', 0, false, 0, {}},
    {"Ctrl+E", 'E', HotkeyCtrl, true, 0, {A::ToggleEqualizer}},
    {"Ctrl+P", 'P', HotkeyCtrl, true, 0, {A::TogglePlaylist}},
    {"Ctrl+G", 'G', HotkeyCtrl, false, 0, {A::ToggleVisuals}},
    {"Ctrl+D", 'D', HotkeyCtrl, true, 0, {A::ToggleLibrary}},
    {"Ctrl+Alt+E is not Ctrl+E", 'E', CtrlAlt, true, 0, {}},
    {"F1", VK_F1, 0, true, 0, {A::Preferences}},
    {"F1 with any modifiers", VK_F1, CtrlAlt | HotkeyShift, false, 2, {A::Preferences}},
    // Bare media keys work locally only while the system-wide keys are off.
    {"prev, wide off", VK_MEDIA_PREV_TRACK, 0, false, 0, {A::Backward}},
    {"prev, wide on", VK_MEDIA_PREV_TRACK, 0, true, 0, {}},
    {"play/pause while playing", VK_MEDIA_PLAY_PAUSE, 0, false, 0, {A::Pause}},
    {"play/pause while paused", VK_MEDIA_PLAY_PAUSE, 0, false, 1, {A::Pause}},
    {"play/pause while stopped", VK_MEDIA_PLAY_PAUSE, 0, false, 2, {A::Play}},
    {"play/pause after the end", VK_MEDIA_PLAY_PAUSE, 0, false, 3, {A::Play}},
    {"play/pause, wide on", VK_MEDIA_PLAY_PAUSE, 0, true, 2, {}},
    {"stop, wide off", VK_MEDIA_STOP, 0, false, 0, {A::Stop}},
    {"next, wide off", VK_MEDIA_NEXT_TRACK, HotkeyShift, false, 0, {A::Forward}},
    {"volume up, wide off", VK_VOLUME_UP, 0, false, 0, {A::VolumeUp}},
    {"volume down, wide off", VK_VOLUME_DOWN, 0, false, 0, {A::VolumeDown}},
    {"volume down, wide on", VK_VOLUME_DOWN, 0, true, 0, {}},
    {"mute is swallowed, wide off", VK_VOLUME_MUTE, 0, false, 0, {A::Swallow}},
    {"mute, wide on", VK_VOLUME_MUTE, 0, true, 0, {}},
};
}  // namespace

TEST(ShortcutTable, EveryRowAsAFunctionOfItsInputs) {
  for (const Row &row : Rows) {
    // Whole vectors are compared, so an extra, missing or reordered action fails the row.
    EXPECT_EQ(ShortcutActions(row.key, row.modifiers, row.wide, row.playState), row.actions) << row.name;
  }
}

TEST(ShortcutTable, MatchHotkeyTextNeedsExactlyTheNamedModifiers) {
  struct Case {
    uint16_t key;
    uint8_t modifiers;
    const char *description;
    bool match;
  };
  // Key 90 is the code 'Z' maps to, as the Qt test below shows for Qt::Key_Z, so 89 is a different
  // letter and must not match; the modifiers must equal the named ones exactly, and empty text
  // matches nothing.
  const Case cases[] = {
      {90, CtrlAlt, "CTRL+ALT+Z", true},
      {90, CtrlAlt | HotkeyShift, "CTRL+ALT+Z", false},
      {90, HotkeyCtrl, "CTRL+ALT+Z", false},
      {89, CtrlAlt, "CTRL+ALT+Z", false},
      {90, CtrlAlt, "ctrl+alt+Z", true},  // names are found in upper case
      {69, HotkeyCtrl | HotkeyShift, "Shift+Ctrl+E", true},
      {69, HotkeyCtrl, "", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MatchHotkeyTextWithModifiers(c.key, c.modifiers, QString::fromLatin1(c.description)), c.match)
        << c.description << " key " << c.key << " modifiers " << int(c.modifiers);
}

// Both MediaTogglePlayPause and MediaPlay give 179, so either Qt key reaches the same play/pause
// handling; a key with no mapping, such as Escape, gives 0.
TEST(ShortcutTable, QtKeysMapToThePlayersKeyCodes) {
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_Z), 90);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_F1), 112);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_MediaTogglePlayPause), 179);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_MediaPlay), 179);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_MediaStop), 178);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_MediaPrevious), 177);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_MediaNext), 176);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_VolumeUp), 175);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_VolumeDown), 174);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_VolumeMute), 173);
  EXPECT_EQ(VirtualKeyFromQtKey(Qt::Key_Escape), 0);
}

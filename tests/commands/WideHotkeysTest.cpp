// Registration of the six system-wide keys through a fake back end, what each
// key does, and local shortcut keys arriving through the application filter.
#include "CommandsTestSupport.h"

#include "core/Settings.h"
#include "engine/EngineApi.h"
#include "deck/Hotkeys.h"
#include "deck/DeckWindow.h"
#include "deck/PlayerCommands.h"
#include "skin/SkinControlValues.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

using namespace commandstest;

namespace {
// Logs every call; registration of FailId fails.
class FakeBackEnd : public TWideHotkeyBackEnd {
public:
  explicit FakeBackEnd(QStringList &log, int failId = 0) : log_(log), failId_(failId) {}
  bool RegisterHotKey(int Id, uint16_t VirtualKey) override {
    log_ << QStringLiteral("register %1 %2").arg(Id).arg(VirtualKey);
    return Id != failId_;
  }
  void UnregisterHotKey(int Id) override { log_ << QStringLiteral("unregister %1").arg(Id); }

private:
  QStringList &log_;
  int failId_;
};

class WideHotkeysTest : public CommandsTest {
protected:
  void SetUp() override {
    CommandsTest::SetUp();
    Options_EnableWideHotkeysSupport.Value = true;
    WideHotkeysActive = false;
    // Each transport control logs its own id instead of acting.
    for (int id = DeckForm_BackwardButton; id <= DeckForm_ForwardButton; ++id)
      SetSkinControlClickHandler(VELMAPSkinControls_IDs(id), [this, id] { ran << id; });
  }
  void TearDown() override {
    UnregisterWideHotkeys(nullptr);
    SetWideHotkeyBackEnd(nullptr);
    UnhookDeckWindowProc(nullptr);
    WideHotkeysActive = false;
    CommandsTest::TearDown();
  }
  QStringList log;
  QList<int> ran;
};
}  // namespace

TEST_F(WideHotkeysTest, AFailedKeyReleasesTheOthersAndTellsOnce) {
  SetWideHotkeyBackEnd(std::make_unique<FakeBackEnd>(log, 4));
  EXPECT_FALSE(RegisterWideHotkeys(nullptr));
  EXPECT_FALSE(WideHotkeysActive);
  // All six are tried, then the ones that worked are released in id order.
  EXPECT_EQ(log, (QStringList{"register 1 177", "register 2 179", "register 3 178", "register 4 176",
                              "register 5 175", "register 6 174", "unregister 1", "unregister 2",
                              "unregister 3", "unregister 5", "unregister 6"}));
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, "Unable to assign All Wide Hotkeys.\n    Local Hotkeys Enabled");
  // The bare media keys now work as local shortcuts.
  EXPECT_EQ(ShortcutActions(VK_MEDIA_NEXT_TRACK, 0, WideHotkeysActive, 0),
            std::vector<TShortcutAction>{TShortcutAction::Forward});
}

TEST_F(WideHotkeysTest, WithoutABackEndNothingIsAssigned) {
  SetWideHotkeyBackEnd(std::make_unique<FakeBackEnd>(log, 1));
  SetWideHotkeyBackEnd(nullptr);
  Options_EnableWideHotkeysSupport.Value = false;
  EXPECT_FALSE(RegisterWideHotkeys(nullptr));
  EXPECT_TRUE(prompts->shown.isEmpty()) << "the option is off: nothing tried, nothing said";
  // On a platform without system-wide keys (here: offscreen) the option on
  // gives the failure message and the local keys.
  Options_EnableWideHotkeysSupport.Value = true;
  EXPECT_FALSE(RegisterWideHotkeys(nullptr));
  EXPECT_FALSE(WideHotkeysActive);
  EXPECT_EQ(prompts->shown.size(), 1);
}

TEST_F(WideHotkeysTest, RegisteredKeysRunTheTransportAndVolume) {
  SetWideHotkeyBackEnd(std::make_unique<FakeBackEnd>(log));
  ASSERT_TRUE(RegisterWideHotkeys(nullptr));
  EXPECT_TRUE(WideHotkeysActive);
  EXPECT_TRUE(prompts->shown.isEmpty());

  // Keys reach the commands only while the deck's hook is in place.
  DeckWindowProc(1);
  EXPECT_TRUE(ran.isEmpty());
  HookDeckWindowProc(nullptr);
  PlayState = 0;
  DeckWindowProc(2);  // playing: pause
  PlayState = 1;
  DeckWindowProc(2);  // paused: pause again, which resumes
  PlayState = 2;
  DeckWindowProc(2);  // stopped: play
  DeckWindowProc(1);
  DeckWindowProc(3);
  DeckWindowProc(4);
  EXPECT_EQ(ran, (QList<int>{8, 8, 7, 6, 9, 10}));

  BindLoggingEngine();
  SetControlValueRaw(DeckForm_VolumeImage, 98);
  DeckWindowProc(5);
  EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), 100);
  SetControlValueRaw(DeckForm_VolumeImage, 3);
  DeckWindowProc(6);
  EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), 0);
  EXPECT_EQ(EngineCalls, (QStringList{"SetVolume 100", "SetVolume 0"}));

  log.clear();
  UnregisterWideHotkeys(nullptr);
  EXPECT_EQ(log, (QStringList{"unregister 1", "unregister 2", "unregister 3", "unregister 4", "unregister 5",
                              "unregister 6"}));
}

TEST_F(WideHotkeysTest, LocalShortcutsArriveThroughTheApplicationFilter) {
  BindLoggingEngine();
  BindShortcutEvent();
  QWidget window;
  SetControlValueRaw(DeckForm_VolumeImage, 98);
  QKeyEvent volumeUp(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
  QApplication::sendEvent(&window, &volumeUp);
  EXPECT_TRUE(volumeUp.isAccepted());
  EXPECT_EQ(GetControlValue(DeckForm_VolumeImage), 100);

  QKeyEvent playPause(QEvent::KeyPress, Qt::Key_MediaTogglePlayPause, Qt::NoModifier);
  PlayState = 2;
  QApplication::sendEvent(&window, &playPause);
  EXPECT_EQ(ran, QList<int>{7});

  // Keys the table does not name pass on untouched.
  QKeyEvent other(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  QApplication::sendEvent(&window, &other);
  EXPECT_EQ(ran, QList<int>{7});
  UnbindShortcutEvent();
  QApplication::sendEvent(&window, &playPause);
  EXPECT_EQ(ran, QList<int>{7});
}

TEST_F(SkinnedWindowsTest, CtrlEClicksTheDecksEqualizerToggleAsTheMouseWould) {
  equalizer.hide();
  SetControlChecked(DeckForm_EQButton, false);
  EXPECT_TRUE(ApplicationEvents1ShortCut('E', HotkeyCtrl));
  EXPECT_TRUE(GetControlChecked(DeckForm_EQButton));
  EXPECT_TRUE(equalizer.isVisible());
  EXPECT_EQ(SkinControls[DeckForm_EQButton].MouseState, MouseStateReleased) << "the button looks released again";
  EXPECT_TRUE(ApplicationEvents1ShortCut('E', HotkeyCtrl));
  EXPECT_FALSE(GetControlChecked(DeckForm_EQButton));
  EXPECT_FALSE(equalizer.isVisible());
}

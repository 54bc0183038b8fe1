// System-wide media keys on a real X server (Xvfb): grabbed on the root
// window, they reach the commands while another window has the focus.
#include "CommandsTestSupport.h"

#include "core/Settings.h"
#include "engine/EngineApi.h"
#include "deck/Hotkeys.h"
#include "deck/MediaKeysX11.h"
#include "deck/DeckWindow.h"
#include "skin/SkinState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace commandstest;

namespace {

// Another X client: a window of its own that takes the focus, and grabs.
class OtherClient {
public:
  OtherClient() {
    connection = xcb_connect(nullptr, nullptr);
    screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    symbols = xcb_key_symbols_alloc(connection);
  }
  ~OtherClient() {
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
  }
  void ShowFocusedWindow() {
    window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection, window);
    xcb_aux_sync();
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_aux_sync();
  }
  xcb_window_t FocusedWindow() {
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
  }
  // True when the grab of the keysym's first key code succeeded.
  bool Grab(uint32_t keySym, uint16_t modifiers = 0) {
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keySym);
    if (!codes) return false;
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_grab_key_checked(connection, 1, screen->root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC,
                                         XCB_GRAB_MODE_ASYNC));
    std::free(codes);
    std::free(error);
    return error == nullptr;
  }
  // Lets every key go, and waits until the server has done so (a closed
  // connection's grabs go only when the server notices the close).
  void UngrabAll() {
    xcb_ungrab_key(connection, XCB_GRAB_ANY, screen->root, XCB_MOD_MASK_ANY);
    xcb_aux_sync();
  }
  xcb_connection_t *connection;
  xcb_screen_t *screen;
  xcb_key_symbols_t *symbols;
  xcb_window_t window = 0;

private:
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
};

class X11HotkeysTest : public CommandsTest {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server: DISPLAY is not set (run under xvfb-run)";
    CommandsTest::SetUp();
    Options_EnableWideHotkeysSupport.Value = true;
    SetSkinControlClickHandler(DeckForm_PlayButton, [this] { ran << 7; });
    SetSkinControlClickHandler(DeckForm_StopButton, [this] { ran << 9; });
  }
  void TearDown() override {
    if (!std::getenv("DISPLAY")) return;
    UnregisterWideHotkeys(nullptr);
    UnhookDeckWindowProc(nullptr);
    SetWideHotkeyBackEnd(nullptr);
    WideHotkeysActive = false;
    CommandsTest::TearDown();
  }
  // Sends a key with xdotool and lets the events in until something ran.
  void PressAndWait(const QString &key) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}), 0);
    QElapsedTimer bound;
    bound.start();
    while (ran.isEmpty() && bound.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QList<int> ran;
};

}  // namespace

// One test: the X server's grabs are shared by every test process running
// on it at the same time.
TEST_F(X11HotkeysTest, KeysAreGrabbedAllOrNothingAndReachThePlayerWhileAnotherWindowHasTheFocus) {
  {
    // Another program holds the stop key: none of the six stays grabbed.
    OtherClient holder;
    ASSERT_TRUE(holder.Grab(MediaKeySymOfVirtualKey(VK_MEDIA_STOP)));
    SetWideHotkeyBackEnd(CreateX11HotkeyBackEnd());
    ASSERT_NE(WideHotkeyBackEnd(), nullptr);
    EXPECT_FALSE(RegisterWideHotkeys(nullptr));
    EXPECT_FALSE(WideHotkeysActive);
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, "Unable to assign All Wide Hotkeys.\n    Local Hotkeys Enabled");
    for (uint16_t key : {VK_MEDIA_PREV_TRACK, VK_MEDIA_PLAY_PAUSE, VK_MEDIA_NEXT_TRACK, VK_VOLUME_UP, VK_VOLUME_DOWN})
      EXPECT_TRUE(holder.Grab(MediaKeySymOfVirtualKey(key))) << key;
    holder.UngrabAll();
  }

  prompts->shown.clear();
  ASSERT_TRUE(RegisterWideHotkeys(nullptr));
  EXPECT_TRUE(prompts->shown.isEmpty());
  HookDeckWindowProc(nullptr);

  OtherClient other;
  other.ShowFocusedWindow();
  ASSERT_EQ(other.FocusedWindow(), other.window);

  PlayState = 2;  // stopped: play/pause plays
  PressAndWait(QStringLiteral("XF86AudioPlay"));
  EXPECT_EQ(ran, QList<int>{7});
  ran.clear();
  PressAndWait(QStringLiteral("XF86AudioStop"));
  EXPECT_EQ(ran, QList<int>{9});
  // The keys are held with Caps Lock and Num Lock too (a grab matches one
  // modifier state only): another program cannot take those either. Num
  // Lock is Mod2 on the server's keyboard.
  for (uint16_t modifiers : {uint16_t(XCB_MOD_MASK_LOCK), uint16_t(XCB_MOD_MASK_2),
                             uint16_t(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)})
    EXPECT_FALSE(other.Grab(MediaKeySymOfVirtualKey(VK_MEDIA_NEXT_TRACK), modifiers)) << modifiers;
  EXPECT_TRUE(other.Grab(MediaKeySymOfVirtualKey(VK_MEDIA_NEXT_TRACK), XCB_MOD_MASK_SHIFT));
  other.UngrabAll();

  // Released at close: another program can take the keys again.
  UnregisterWideHotkeys(nullptr);
  EXPECT_TRUE(other.Grab(MediaKeySymOfVirtualKey(VK_MEDIA_PLAY_PAUSE)));
}

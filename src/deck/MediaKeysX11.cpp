/*
 * Provides the X11 back end for the system-wide media keys. A private xcb connection makes passive
 * grabs of each media key's keycodes on the root window. A socket notifier on that connection's
 * descriptor drains its events and maps each key press back to a hot key id for DeckWindowProc.
 * Grabs are kept per id, so unregistering or re-registering an id releases exactly its own keycode
 * and modifier pairs. The destructor releases any grabs still held and closes the connection it
 * owns.
 */
#include "deck/MediaKeysX11.h"

#include <QFile>
#include <QSocketNotifier>

#include <cstdlib>
#include <map>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// Keysyms of the multimedia keys (XF86Audio*).
constexpr uint32_t XF86AudioLowerVolume = 0x1008FF11;
constexpr uint32_t XF86AudioRaiseVolume = 0x1008FF13;
constexpr uint32_t XF86AudioPlay = 0x1008FF14;
constexpr uint32_t XF86AudioStop = 0x1008FF15;
constexpr uint32_t XF86AudioPrev = 0x1008FF16;
constexpr uint32_t XF86AudioNext = 0x1008FF17;
constexpr uint32_t NumLockKeySym = 0xFF7F;

// One passive grab, identified by keycode and exact modifier state; both are needed again to
// release it.
struct TGrab {
  xcb_keycode_t KeyCode;
  uint16_t Modifiers;
};

class TX11HotkeyBackEnd : public TWideHotkeyBackEnd {
public:
  TX11HotkeyBackEnd(xcb_connection_t *connection, xcb_window_t root)
      : Connection(connection), Root(root), KeySymbols(xcb_key_symbols_alloc(connection)) {
    // Found before any registration, since RegisterHotKey builds its modifier sets from it.
    NumLockMask = FindNumLockMask();
    Notifier = new QSocketNotifier(xcb_get_file_descriptor(Connection), QSocketNotifier::Read);
    // Key presses arrive through the Qt event loop: readable data on the connection triggers
    // ReadEvents.
    QObject::connect(Notifier, &QSocketNotifier::activated, [this] { ReadEvents(); });
  }

  ~TX11HotkeyBackEnd() override {
    for (auto &entry : Grabs) Ungrab(entry.second);
    // Flushed before disconnecting, so the queued ungrabs reach the server.
    xcb_flush(Connection);
    delete Notifier;
    xcb_key_symbols_free(KeySymbols);
    xcb_disconnect(Connection);
  }

  bool RegisterHotKey(int Id, uint16_t VirtualKey) override {
    // Registering an id twice replaces its grabs rather than adding a second set.
    UnregisterHotKey(Id);
    const uint32_t keySym = MediaKeySymOfVirtualKey(VirtualKey);
    if (keySym == 0 || !KeySymbols) return false;
    xcb_keycode_t *keyCodes = xcb_key_symbols_get_keycode(KeySymbols, keySym);
    if (!keyCodes) return false;
    // With Num Lock on Mod2 (16) the sets are 0, Lock (2), 16 and 18, giving four grabs per
    // keycode; without a Num Lock bit only the first two are used.
    const uint16_t modifierSets[4] = {0, XCB_MOD_MASK_LOCK, NumLockMask, uint16_t(XCB_MOD_MASK_LOCK | NumLockMask)};
    std::vector<TGrab> grabs;
    bool ok = true;
    // A keysym may map to several keycodes; the list ends at XCB_NO_SYMBOL, and both loops stop at
    // the first refused grab.
    for (xcb_keycode_t *code = keyCodes; *code != XCB_NO_SYMBOL && ok; ++code) {
      for (int m = 0; m < 4 && ok; ++m) {
        if (m >= 2 && NumLockMask == 0) break;  // no Num Lock on this keyboard
        const TGrab grab{*code, modifierSets[m]};
        // A checked request waits for the server's answer, so each refusal is known before the
        // next grab is made.
        xcb_generic_error_t *error = xcb_request_check(
            Connection, xcb_grab_key_checked(Connection, 1, Root, grab.Modifiers, grab.KeyCode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
          // Another program holds this key (BadAccess).
          std::free(error);
          ok = false;
        } else {
          grabs.push_back(grab);
        }
      }
    }
    std::free(keyCodes);
    // A keysym with no keycode on this keyboard counts as failure too.
    if (grabs.empty()) ok = false;
    if (!ok) {
      for (const TGrab &grab : grabs) Ungrab(grab);
      // Waits until the server has released the partial grabs before reporting failure.
      Sync();
      return false;
    }
    // Grabs are recorded only once every one for this id has succeeded.
    for (const TGrab &grab : grabs) Grabs.emplace(Id, grab);
    // Replies of the checks may have brought events along.
    ReadEvents();
    return true;
  }

  void UnregisterHotKey(int Id) override {
    auto range = Grabs.equal_range(Id);
    for (auto it = range.first; it != range.second; ++it) Ungrab(it->second);
    Grabs.erase(range.first, range.second);
    Sync();
  }

private:
  void Ungrab(const TGrab &grab) { xcb_ungrab_key(Connection, grab.KeyCode, Root, grab.Modifiers); }

  // A round trip: when it returns, the server has carried out every request
  // sent before it, so a released key is free for other programs at once.
  void Sync() { std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr)); }

  // The modifier bit the Num Lock key sets (usually Mod2).
  uint16_t FindNumLockMask() {
    uint16_t mask = 0;
    xcb_keycode_t *numLockCodes = KeySymbols ? xcb_key_symbols_get_keycode(KeySymbols, NumLockKeySym) : nullptr;
    if (!numLockCodes) return 0;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(Connection, xcb_get_modifier_mapping(Connection), nullptr);
    if (reply) {
      const xcb_keycode_t *map = xcb_get_modifier_mapping_keycodes(reply);
      const int perModifier = reply->keycodes_per_modifier;
      // The scan stops at the first modifier row holding a Num Lock keycode; row 4 (Mod2) gives
      // mask 1 << 4 = 16.
      for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
        for (int k = 0; k < perModifier; ++k)
          for (xcb_keycode_t *code = numLockCodes; *code != XCB_NO_SYMBOL; ++code)
            if (map[modifier * perModifier + k] == *code) mask = uint16_t(1u << modifier);
      std::free(reply);
    }
    std::free(numLockCodes);
    return mask;
  }

  void ReadEvents() {
    while (xcb_generic_event_t *event = xcb_poll_for_event(Connection)) {
      // The high bit marks events delivered through SendEvent; masking it lets those presses count
      // as well.
      if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
        const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
        const int id = IdOfKeyCode(press->detail);
        // Id 0 means the keycode belongs to no registered grab.
        if (id != 0) DeckWindowProc(id);
      }
      std::free(event);
    }
  }

  int IdOfKeyCode(xcb_keycode_t keyCode) const {
    for (const auto &entry : Grabs)
      if (entry.second.KeyCode == keyCode) return entry.first;
    return 0;
  }

  xcb_connection_t *Connection;
  xcb_window_t Root;
  xcb_key_symbols_t *KeySymbols;
  uint16_t NumLockMask = 0;
  QSocketNotifier *Notifier = nullptr;
  // A multimap, because one id holds one grab per keycode and modifier set.
  std::multimap<int, TGrab> Grabs;  // hot key id -> its grabs
};

}  // namespace

uint32_t MediaKeySymOfVirtualKey(uint16_t VirtualKey) {
  switch (VirtualKey) {
    case VK_MEDIA_PREV_TRACK: return XF86AudioPrev;
    case VK_MEDIA_PLAY_PAUSE: return XF86AudioPlay;
    case VK_MEDIA_STOP: return XF86AudioStop;
    case VK_MEDIA_NEXT_TRACK: return XF86AudioNext;
    case VK_VOLUME_UP: return XF86AudioRaiseVolume;
    case VK_VOLUME_DOWN: return XF86AudioLowerVolume;
    // The mute key and every non-media key end here, so registering them fails.
    default: return 0;
  }
}

std::unique_ptr<TWideHotkeyBackEnd> CreateX11HotkeyBackEnd(const QString &Display) {
  const QByteArray name = QFile::encodeName(Display);
  int screenNumber = 0;
  // An empty name passes nullptr, which makes xcb use $DISPLAY and report the default screen
  // number.
  xcb_connection_t *connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
  if (!connection || xcb_connection_has_error(connection)) {
    if (connection) xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // Walks to that screen; if the display lists fewer screens, creation fails.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::make_unique<TX11HotkeyBackEnd>(connection, screens.data->root);
}

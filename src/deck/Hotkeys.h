#pragma once
// Keyboard control of the player, two ways:
//  - six system-wide media keys (previous, play/pause, stop, next, volume up
//    and down) that work while another program has the focus, registered
//    all-or-nothing through a back end (X11 key grabs on the root window);
//  - local shortcut keys (Ctrl+Alt combinations, F1, Ctrl+E/P/G/D and, when
//    the system-wide keys are off, the bare media keys) seen by an
//    application-wide event filter while a window of the player has the focus.
// Key codes are the player's virtual-key numbers ("Z" = 90, F1 = 112, media
// keys 173-179). Both ways run the same control handlers as the mouse.
// Main thread only.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

// Modifier bits of CurrentModifierState.
enum THotkeyModifier : uint8_t { HotkeyShift = 1, HotkeyAlt = 2, HotkeyCtrl = 4 };

// Virtual keys of the media keys.
enum TMediaVirtualKey : uint16_t {
  VK_VOLUME_MUTE = 173,
  VK_VOLUME_DOWN = 174,
  VK_VOLUME_UP = 175,
  VK_MEDIA_NEXT_TRACK = 176,
  VK_MEDIA_PREV_TRACK = 177,
  VK_MEDIA_STOP = 178,
  VK_MEDIA_PLAY_PAUSE = 179,
  VK_F1 = 112
};

// The six system-wide hot keys: id 1..6 and their virtual keys.
struct TWideHotkey {
  int Id;
  uint16_t VirtualKey;
};
constexpr int WideHotkeyCount = 6;
extern const TWideHotkey WideHotkeys[WideHotkeyCount];

// Registers system-wide keys. A registered key that is pressed anywhere is
// reported through DeckWindowProc(id).
class TWideHotkeyBackEnd {
public:
  virtual ~TWideHotkeyBackEnd() = default;
  virtual bool RegisterHotKey(int Id, uint16_t VirtualKey) = 0;
  virtual void UnregisterHotKey(int Id) = 0;
};
// The back end in use; none (every registration fails) until one is set.
void SetWideHotkeyBackEnd(std::unique_ptr<TWideHotkeyBackEnd> BackEnd);
TWideHotkeyBackEnd *WideHotkeyBackEnd();
// The system's back end: X11 key grabs when the player runs on X11, else none.
std::unique_ptr<TWideHotkeyBackEnd> CreatePlatformHotkeyBackEnd();

// With the option on, registers the six keys; true only when all six
// succeed, otherwise every one that did is released again and the user is
// told the local keys work instead. Sets WideHotkeysActive.
bool RegisterWideHotkeys(QWidget *Window);
// Releases the six keys when they are active and closes the back end.
void UnregisterWideHotkeys(QWidget *Window);

// The deck receives the system-wide keys from its creation to its close
// query; a key reported outside that time is dropped.
void HookDeckWindowProc(QWidget *Form);
void UnhookDeckWindowProc(QWidget *Form);
// Where a back end reports a pressed system-wide key.
void DeckWindowProc(int HotkeyId);
// The action of a system-wide key (only while WideHotkeysActive).
void HandleWideHotkey(int Id);

// The modifier keys held now (1 Shift, 2 Alt, 4 Ctrl).
uint8_t CurrentModifierState();
// Key matches a description such as "CTRL+ALT+Z": the description's modifiers
// are exactly the ones held and Key is the code of its last character.
bool MatchHotkeyText(uint16_t Key, const QString &Description);
bool MatchHotkeyTextWithModifiers(uint16_t Key, uint8_t Modifiers, const QString &Description);

// What a local shortcut does.
enum class TShortcutAction {
  Backward,       // control 6
  Play,           // control 7
  Pause,          // control 8
  Stop,           // control 9
  Forward,        // control 10
  AddFiles,       // control 11
  Record,         // control 12
  VolumeUp,       // volume slider +5
  VolumeDown,     // volume slider -5
  Swallow,        // the mute key: marked handled, nothing else
  Preferences,    // preferences dialog at its help page
  ToggleEqualizer,     // click on the deck's EQ toggle
  TogglePlaylist,      // PL toggle
  ToggleVisuals,       // VisEx toggle
  ToggleLibrary        // DB toggle
};
// The shortcut table: the actions of every matching row, in table order.
// Empty: the key is not handled.
std::vector<TShortcutAction> ShortcutActions(uint16_t Key, uint8_t Modifiers, bool WideActive, uint8_t PlayState);
void RunShortcutAction(TShortcutAction Action);
// The application's shortcut event: runs the matching rows; true when handled.
bool ApplicationEvents1ShortCut(uint16_t Key, uint8_t Modifiers);

// The player's virtual key for a Qt key (0 when it has none).
uint16_t VirtualKeyFromQtKey(int QtKey);
// Installs (and removes) the application-wide filter that turns key presses
// in the player's windows into ApplicationEvents1ShortCut.
void BindShortcutEvent();
void UnbindShortcutEvent();

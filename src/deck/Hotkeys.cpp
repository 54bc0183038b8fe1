/*
 * Turns keys into player actions in two ways: system-wide media hot keys registered through a
 * platform back end, and an application event filter that turns key presses in the player's
 * widgets into shortcut actions. RegisterWideHotkeys starts the session-bus service, and when the
 * option is on it registers the six keys of WideHotkeys. WideHotkeysActive records whether all six
 * succeeded. HandleWideHotkey acts only while it is true, and ShortcutActions ignores bare media
 * keys in windows while it is true. DeckWindowProc passes hot key ids on only between
 * HookDeckWindowProc and UnhookDeckWindowProc.
 */
#include "deck/Hotkeys.h"

#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/EngineApi.h"
#include "deck/MediaKeysX11.h"
#include "remote/MprisService.h"
#include "deck/PlayerCommands.h"
#include "deck/DeckWindow.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

// The ids 1 to 6 are the cases HandleWideHotkey switches on, and this order is the order in which
// RegisterWideHotkeys tries them.
const TWideHotkey WideHotkeys[WideHotkeyCount] = {
    {1, VK_MEDIA_PREV_TRACK}, {2, VK_MEDIA_PLAY_PAUSE}, {3, VK_MEDIA_STOP},
    {4, VK_MEDIA_NEXT_TRACK}, {5, VK_VOLUME_UP},        {6, VK_VOLUME_DOWN}};

namespace {

// Null until RegisterWideHotkeys or SetWideHotkeyBackEnd sets it, and on every platform but xcb
// CreatePlatformHotkeyBackEnd leaves it null.
std::unique_ptr<TWideHotkeyBackEnd> BackEnd;
bool DeckWindowProcHooked = false;

// Playing (0) or paused (1): the play/pause key pauses or resumes.
bool PlayingOrPaused(uint8_t playState) { return playState == 0 || playState == 1; }

// Moves the deck's volume control by step, with 0 and 100 passed as its bounds; hot keys and
// shortcuts use steps of +5 and -5.
void StepVolume(int step) { StepControlValue(DeckForm_VolumeImage, 0, 100, step); }

// Turns key presses in the player's windows into the shortcut event. Only
// widgets count: a key press also passes the window object on its way.
class TShortcutEventFilter : public QObject {
public:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // The event goes on to its target unless an action ran. Keys with no virtual code pass
    // untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const uint16_t key = VirtualKeyFromQtKey(keyEvent->key());
    if (key == 0) return false;
    // Only Shift, Alt and Ctrl are collected, so a held Meta key does not stop a match such as
    // Ctrl+P.
    uint8_t modifiers = 0;
    if (keyEvent->modifiers() & Qt::ShiftModifier) modifiers |= HotkeyShift;
    if (keyEvent->modifiers() & Qt::AltModifier) modifiers |= HotkeyAlt;
    if (keyEvent->modifiers() & Qt::ControlModifier) modifiers |= HotkeyCtrl;
    return ApplicationEvents1ShortCut(key, modifiers);
  }
};
// Set by BindShortcutEvent; null means no filter is installed.
TShortcutEventFilter *ShortcutFilter = nullptr;

}  // namespace

// A back end set here before RegisterWideHotkeys is kept, because that function creates one only
// when none is set.
void SetWideHotkeyBackEnd(std::unique_ptr<TWideHotkeyBackEnd> NewBackEnd) { BackEnd = std::move(NewBackEnd); }

TWideHotkeyBackEnd *WideHotkeyBackEnd() { return BackEnd.get(); }

std::unique_ptr<TWideHotkeyBackEnd> CreatePlatformHotkeyBackEnd() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return CreateX11HotkeyBackEnd();
  return nullptr;
}

// Starts the session-bus service first, so it runs even when the option is off and the function
// returns false.
bool RegisterWideHotkeys(QWidget *) {
  // The desktop's own media keys reach the player through the session bus,
  // whatever the option says.
  StartMprisService();
  bool result = false;
  if (Options_EnableWideHotkeysSupport.Value) {
    if (!BackEnd) BackEnd = CreatePlatformHotkeyBackEnd();
    // All six are tried first, then the results are judged together.
    bool registered[WideHotkeyCount] = {};
    for (int i = 0; i < WideHotkeyCount; ++i)
      registered[i] = BackEnd && BackEnd->RegisterHotKey(WideHotkeys[i].Id, WideHotkeys[i].VirtualKey);
    result = true;
    for (bool ok : registered) result = result && ok;
    // Registration is all or none: for example, if keys 1 to 5 succeed and key 6 fails, keys 1 to
    // 5 are unregistered again and the message is shown.
    if (!result) {
      for (int i = 0; i < WideHotkeyCount; ++i)
        if (registered[i]) BackEnd->UnregisterHotKey(WideHotkeys[i].Id);
      ShowMessage(QStringLiteral("Unable to assign All Wide Hotkeys.\n    Local Hotkeys Enabled"));
    }
  }
  WideHotkeysActive = result;
  return result;
}

// Unregisters the six keys only if they were active, but always drops the back end, so the next
// RegisterWideHotkeys creates a fresh one.
void UnregisterWideHotkeys(QWidget *) {
  StopMprisService();
  if (WideHotkeysActive && BackEnd)
    for (const TWideHotkey &hotkey : WideHotkeys) BackEnd->UnregisterHotKey(hotkey.Id);
  // The back end's display connection goes now, while the event loop it
  // listens through still exists.
  BackEnd.reset();
}

void HookDeckWindowProc(QWidget *) { DeckWindowProcHooked = true; }

void UnhookDeckWindowProc(QWidget *) { DeckWindowProcHooked = false; }

void DeckWindowProc(int HotkeyId) {
  if (DeckWindowProcHooked) HandleWideHotkey(HotkeyId);
}

// Key 2 presses Pause when the play state is 0 or 1 and Play otherwise. Ids outside 1 to 6 do
// nothing.
void HandleWideHotkey(int Id) {
  if (!WideHotkeysActive) return;
  switch (Id) {
    case 1: CallSkinControlHandler(DeckForm_BackwardButton); break;
    case 2:
      CallSkinControlHandler(PlayingOrPaused(PlayState.load()) ? DeckForm_PauseButton : DeckForm_PlayButton);
      break;
    case 3: CallSkinControlHandler(DeckForm_StopButton); break;
    case 4: CallSkinControlHandler(DeckForm_ForwardButton); break;
    case 5: StepVolume(+5); break;
    case 6: StepVolume(-5); break;
    default: break;
  }
}

// Reads the modifiers held at the moment of the call, not those recorded in a key event.
uint8_t CurrentModifierState() {
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  uint8_t state = 0;
  if (held & Qt::ShiftModifier) state |= HotkeyShift;
  if (held & Qt::AltModifier) state |= HotkeyAlt;
  if (held & Qt::ControlModifier) state |= HotkeyCtrl;
  return state;
}

// The required modifiers are those named anywhere in the description, and they must equal the
// pressed set exactly. The key must equal the last character of the description as written.
// Example: for "CTRL+ALT+Z" the modifiers must be exactly Ctrl and Alt and the key must be 'Z', so
// Ctrl+Alt+Shift+Z does not match.
bool MatchHotkeyTextWithModifiers(uint16_t Key, uint8_t Modifiers, const QString &Description) {
  if (Description.isEmpty()) return false;
  const QString upper = Description.toUpper();
  uint8_t required = 0;
  if (upper.contains(QLatin1String("CTRL"))) required |= HotkeyCtrl;
  if (upper.contains(QLatin1String("ALT"))) required |= HotkeyAlt;
  if (upper.contains(QLatin1String("SHIFT"))) required |= HotkeyShift;
  return required == Modifiers && Key == Description.back().unicode();
}

bool MatchHotkeyText(uint16_t Key, const QString &Description) {
  return MatchHotkeyTextWithModifiers(Key, CurrentModifierState(), Description);
}

// Checks every rule in this order and collects each action that matches. F1 matches with any
// modifiers. Bare media keys count only while the wide hot keys are off, so that they are not
// handled in windows as well.
std::vector<TShortcutAction> ShortcutActions(uint16_t Key, uint8_t Modifiers, bool WideActive, uint8_t PlayState) {
  const bool wideOff = !WideActive;
  auto match = [&](const char *description) {
    return MatchHotkeyTextWithModifiers(Key, Modifiers, QLatin1String(description));
  };
  auto bareKey = [&](uint16_t virtualKey) { return wideOff && Key == virtualKey; };
  std::vector<TShortcutAction> actions;
  if (match("CTRL+ALT+Z") || bareKey(VK_MEDIA_PREV_TRACK)) actions.push_back(TShortcutAction::Backward);
  if (match("CTRL+ALT+X")) actions.push_back(TShortcutAction::Play);
  if (match("CTRL+ALT+C")) actions.push_back(TShortcutAction::Pause);
  if (bareKey(VK_MEDIA_PLAY_PAUSE))
    actions.push_back(PlayingOrPaused(PlayState) ? TShortcutAction::Pause : TShortcutAction::Play);
  if (match("CTRL+ALT+V") || bareKey(VK_MEDIA_STOP)) actions.push_back(TShortcutAction::Stop);
  if (match("CTRL+ALT+B") || bareKey(VK_MEDIA_NEXT_TRACK)) actions.push_back(TShortcutAction::Forward);
  if (match("CTRL+ALT+N")) actions.push_back(TShortcutAction::AddFiles);
  if (match("CTRL+ALT+R")) actions.push_back(TShortcutAction::Record);
  if (match("CTRL+ALT+Q") || bareKey(VK_VOLUME_UP)) actions.push_back(TShortcutAction::VolumeUp);
  if (match("CTRL+ALT+A") || bareKey(VK_VOLUME_DOWN)) actions.push_back(TShortcutAction::VolumeDown);
  // The mute key gets an action that does nothing, so the filter still swallows the key press.
  if (bareKey(VK_VOLUME_MUTE)) actions.push_back(TShortcutAction::Swallow);
  if (Key == VK_F1) actions.push_back(TShortcutAction::Preferences);
  if (match("CTRL+E")) actions.push_back(TShortcutAction::ToggleEqualizer);
  if (match("CTRL+P")) actions.push_back(TShortcutAction::TogglePlaylist);
  if (match("CTRL+G")) actions.push_back(TShortcutAction::ToggleVisuals);
  if (match("CTRL+D")) actions.push_back(TShortcutAction::ToggleLibrary);
  return actions;
}

void RunShortcutAction(TShortcutAction Action) {
  TSkinUnitTemplateForm *deck = SkinWindowOf(SkinForms.Deck);
  switch (Action) {
    case TShortcutAction::Backward: CallSkinControlHandler(DeckForm_BackwardButton); break;
    case TShortcutAction::Play: CallSkinControlHandler(DeckForm_PlayButton); break;
    case TShortcutAction::Pause: CallSkinControlHandler(DeckForm_PauseButton); break;
    case TShortcutAction::Stop: CallSkinControlHandler(DeckForm_StopButton); break;
    case TShortcutAction::Forward: CallSkinControlHandler(DeckForm_ForwardButton); break;
    case TShortcutAction::AddFiles: CallSkinControlHandler(DeckForm_EjectButton); break;
    case TShortcutAction::Record: CallSkinControlHandler(DeckForm_RecordButton); break;
    case TShortcutAction::VolumeUp: StepVolume(+5); break;
    case TShortcutAction::VolumeDown: StepVolume(-5); break;
    case TShortcutAction::Swallow: break;
    case TShortcutAction::Preferences:
      if (CommandHooks().ShowPreferencesPage) CommandHooks().ShowPreferencesPage(15);
      break;
    // The deck's toggles are clicked as the mouse would, look included.
    case TShortcutAction::ToggleEqualizer: ClickSkinControl(DeckForm_EQButton, deck); break;
    case TShortcutAction::TogglePlaylist: ClickSkinControl(DeckForm_PLButton, deck); break;
    case TShortcutAction::ToggleVisuals: ClickSkinControl(DeckForm_VisExButton, deck); break;
    case TShortcutAction::ToggleLibrary: ClickSkinControl(DeckForm_DBButton, deck); break;
  }
}

// Returns true when at least one action ran, which tells the event filter to swallow the key
// press.
bool ApplicationEvents1ShortCut(uint16_t Key, uint8_t Modifiers) {
  const std::vector<TShortcutAction> actions = ShortcutActions(Key, Modifiers, WideHotkeysActive, PlayState.load());
  for (TShortcutAction action : actions) RunShortcutAction(action);
  return !actions.empty();
}

uint16_t VirtualKeyFromQtKey(int QtKey) {
  // Letters and digits are their own codes, as in the descriptions.
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return uint16_t(QtKey);
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return uint16_t(QtKey);
  switch (QtKey) {
    case Qt::Key_F1: return VK_F1;
    case Qt::Key_VolumeMute: return VK_VOLUME_MUTE;
    case Qt::Key_VolumeDown: return VK_VOLUME_DOWN;
    case Qt::Key_VolumeUp: return VK_VOLUME_UP;
    case Qt::Key_MediaNext: return VK_MEDIA_NEXT_TRACK;
    case Qt::Key_MediaPrevious: return VK_MEDIA_PREV_TRACK;
    case Qt::Key_MediaStop: return VK_MEDIA_STOP;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause: return VK_MEDIA_PLAY_PAUSE;
    default: return 0;
  }
}

void BindShortcutEvent() {
  // Installs the filter at most once. It does nothing if no application object exists yet.
  if (ShortcutFilter || !qApp) return;
  ShortcutFilter = new TShortcutEventFilter;
  qApp->installEventFilter(ShortcutFilter);
}

// Removes and deletes the filter; a second call finds it null and returns.
void UnbindShortcutEvent() {
  if (!ShortcutFilter) return;
  if (qApp) qApp->removeEventFilter(ShortcutFilter);
  delete ShortcutFilter;
  ShortcutFilter = nullptr;
}

#pragma once
// System-wide media keys on X11: passive key grabs on the root window, made
// on a connection of our own to the display, so the player hears the keys
// whichever window has the focus. Each key is grabbed with and without Caps
// Lock and Num Lock, since a grab only matches its exact modifier state. A
// grabbed key's press is reported to DeckWindowProc with the hot key's id.
#include "deck/Hotkeys.h"

#include <QString>

// The X11 keysym of a media virtual key (0 for other keys).
uint32_t MediaKeySymOfVirtualKey(uint16_t VirtualKey);

// A back end on the display named by Display ("" for $DISPLAY); nullptr when
// it cannot be opened.
std::unique_ptr<TWideHotkeyBackEnd> CreateX11HotkeyBackEnd(const QString &Display = QString());

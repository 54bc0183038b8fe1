#pragma once
// The session bus the program may use. Qt's D-Bus module (remote control,
// tray icon, accessibility), GLib and GStreamer connect to the session bus
// on their own, and without one the bus library starts one of its own for the
// X display ("autolaunch"): a bus daemon that outlives the program and a file
// under ~/.dbus. The program uses the person's bus when there is one and
// never starts its own: before anything connects, KeepToTheSessionBusThere
// names the bus found, or, with none, an address that connects nowhere.
#include <QByteArray>

// The address the program's libraries are given: the one set (non-empty),
// else the bus socket under the runtime folder when it is there, else
// NoSessionBusAddress. busSocketThere says whether <runtimeDir>/bus is a socket.
QByteArray ChosenSessionBusAddress(const QByteArray &setAddress, const QByteArray &runtimeDir, bool busSocketThere);
// A transport no bus library knows: a connection fails at once, and none is
// started in its place.
inline constexpr const char *NoSessionBusAddress = "disabled:";
// Sets DBUS_SESSION_BUS_ADDRESS from the environment as above. Called first
// thing in main, before any thread or the application object.
void KeepToTheSessionBusThere();

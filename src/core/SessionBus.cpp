/*
 * Chooses the session bus address before anything connects: the address already set, else the
 * runtime folder's bus socket written as a unix address, else an address that connects nowhere.
 */
#include "core/SessionBus.h"

#include <sys/stat.h>

namespace {

// A path inside a bus address: bytes other than the plain ones are %XX.
QByteArray EscapedAddressValue(const QByteArray &value) {
  QByteArray escaped;
  for (const char c : value) {
    // Plain bytes pass as they are; any other byte becomes % and two lowercase hex digits, so a
    // space gives %20 and byte 0x0A gives %0a after the zero padding.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
    if (plain) escaped += c;
    else escaped += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
  }
  return escaped;
}

}  // namespace

QByteArray ChosenSessionBusAddress(const QByteArray &setAddress, const QByteArray &runtimeDir, bool busSocketThere) {
  if (!setAddress.isEmpty()) return setAddress;
  // The socket test is done by the caller, so this choice needs no file access; a runtime folder
  // /tmp/r gives unix:path=/tmp/r/bus.
  if (!runtimeDir.isEmpty() && busSocketThere) return "unix:path=" + EscapedAddressValue(runtimeDir + "/bus");
  return NoSessionBusAddress;
}

void KeepToTheSessionBusThere() {
  const QByteArray set = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
  struct stat info {};
  const bool socketThere = !runtimeDir.isEmpty() && stat((runtimeDir + "/bus").constData(), &info) == 0 &&
                           S_ISSOCK(info.st_mode);
  const QByteArray chosen = ChosenSessionBusAddress(set, runtimeDir, socketThere);
  // The environment is written only when the choice differs, so an address already set is left
  // byte for byte.
  if (chosen != set) qputenv("DBUS_SESSION_BUS_ADDRESS", chosen);
}

// The session bus the program's libraries are pointed at: the person's,
// found as the bus libraries find it, or an address that starts none.
#include <gtest/gtest.h>

#include "core/SessionBus.h"

namespace {

TEST(SessionBus, TheBusThereIsUsedAndNoneIsStarted) {
  const struct {
    const char *set, *runtimeDir;
    bool socketThere;
    const char *chosen;
  } cases[] = {
      {"unix:path=/run/user/7/bus", "/run/user/7", true, "unix:path=/run/user/7/bus"},  // the set one stays
      {"unix:abstract=/tmp/x", "", false, "unix:abstract=/tmp/x"},
      {"", "/run/user/7", true, "unix:path=/run/user/7/bus"},                          // the runtime socket
      {"", "/tmp/a b;c,d=%", true, "unix:path=/tmp/a%20b%3bc%2cd%3d%25/bus"},            // escaped as addresses are
      {"", "/run/user/7", false, NoSessionBusAddress},                                 // none: none started
      {"", "", true, NoSessionBusAddress},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.set) + " | " + c.runtimeDir);
    EXPECT_EQ(ChosenSessionBusAddress(c.set, c.runtimeDir, c.socketThere), QByteArray(c.chosen));
  }
}

}  // namespace

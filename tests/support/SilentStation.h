#pragma once
// A station on 127.0.0.1 that takes connections and never answers (they
// wait in the listening queue, never accepted): a connect to it runs until
// the network time-out. Everything closes with the object.
#include <QString>

#include <unistd.h>

#include "TestUtil.h"

namespace testutil {

class SilentStation {
public:
  SilentStation() {
    fd_ = ListenOnLoopback(8, port_);
  }
  ~SilentStation() {
    if (fd_ >= 0) close(fd_);
  }
  SilentStation(const SilentStation &) = delete;
  SilentStation &operator=(const SilentStation &) = delete;
  int Port() const { return port_; }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/stream").arg(port_); }

private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace testutil

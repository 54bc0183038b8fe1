#pragma once
// A station on 127.0.0.1 that takes connections and never answers (they
// wait in the listening queue, never accepted): a connect to it runs until
// the network time-out. Everything closes with the object.
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testutil {

class SilentStation {
public:
  SilentStation() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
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

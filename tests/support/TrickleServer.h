#pragma once
// An HTTP server on 127.0.0.1 that answers one request with a body sent one
// byte a second, until it is destroyed: a download from it lasts far longer
// than any test waits. Everything closes with the object.
#include <QByteArray>
#include <QString>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "TestUtil.h"

namespace testutil {

class TrickleServer {
public:
  // bytes: the body's announced length, sent at most.
  explicit TrickleServer(int bytes = 30) {
    fd_ = ListenOnLoopback(2, port_);
    worker_ = std::thread([this, bytes] {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      (void)::recv(client, buffer, sizeof(buffer), 0);
      const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(bytes) +
                              "\r\nConnection: close\r\n\r\n";
      (void)::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
      for (int sent = 0; sent < bytes && !stop_; ++sent) {
        if (::send(client, "x", 1, MSG_NOSIGNAL) != 1) break;  // the client has gone
        for (int tenth = 0; tenth < 10 && !stop_; ++tenth) usleep(100 * 1000);
      }
      ::close(client);
    });
  }
  ~TrickleServer() {
    stop_ = true;
    worker_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  TrickleServer(const TrickleServer &) = delete;
  TrickleServer &operator=(const TrickleServer &) = delete;
  QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }

private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace testutil

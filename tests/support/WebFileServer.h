#pragma once
// A web server on 127.0.0.1 that answers every request with one file (no
// station headers; its Content-Length unless told not to, the end of the
// connection then ends it) at full speed, until it is destroyed. Everything
// closes with the object.
#include <QByteArray>
#include <QString>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "TestUtil.h"

namespace testutil {

class WebFileServer {
public:
  explicit WebFileServer(QByteArray body, bool tellLength = true) : body_(std::move(body)) {
    fd_ = ListenOnLoopback(4, port_);
    worker_ = std::thread([this, tellLength] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) continue;
        char buffer[4096];
        (void)::recv(client, buffer, sizeof(buffer), 0);
        const QByteArray length = tellLength ? "Content-Length: " + QByteArray::number(body_.size()) + "\r\n" : "";
        const QByteArray answer =
            "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n" + length + "Connection: close\r\n\r\n" + body_;
        for (qsizetype sent = 0; sent < answer.size() && !stop_;) {
          const ssize_t n = ::send(client, answer.constData() + sent, size_t(answer.size() - sent), MSG_NOSIGNAL);
          if (n <= 0) break;  // the client has gone
          sent += n;
        }
        ::close(client);
      }
    });
  }
  ~WebFileServer() {
    stop_ = true;
    worker_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  WebFileServer(const WebFileServer &) = delete;
  WebFileServer &operator=(const WebFileServer &) = delete;
  QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }

private:
  QByteArray body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace testutil

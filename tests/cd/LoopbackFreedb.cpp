/*
 * Serves canned HTTP answers to the tests on a loopback port. The constructor binds a port and
 * starts a thread running Serve, which accepts one connection per answer in order, reads the
 * request through ReadRequest, records it under the mutex, and then sends, stalls or trickles the
 * reply. The destructor sets stop_ so both loops end, joins the thread and closes the listening
 * socket; requests() returns a copy taken under the same mutex.
 */
#include "tests/cd/LoopbackFreedb.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cdtest {

LoopbackFreedb::LoopbackFreedb(std::vector<Answer> answers) : answers_(std::move(answers)) {
  listen_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the system pick a free port, which getsockname reads back; if any step fails port_
  // stays 0, which the tests check.
  if (bind(listen_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(listen_, 4) == 0 &&
      getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackFreedb::~LoopbackFreedb() {
  // Setting stop_ before join ends a stalling or trickling answer at once, so join does not wait
  // for the 20 s deadline.
  stop_ = true;
  thread_.join();
  close(listen_);
}

std::vector<QByteArray> LoopbackFreedb::requests() {
  std::lock_guard<std::mutex> guard(mutex_);
  return requests_;
}

void LoopbackFreedb::Serve() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // served advances only after an accepted connection, so a poll timeout or failed accept retries
  // without using up an answer.
  for (size_t served = 0; served < answers_.size() && !stop_ && std::chrono::steady_clock::now() < end;) {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int client = accept(listen_, nullptr, nullptr);
    if (client < 0) continue;
    const QByteArray request = ReadRequest(client, end);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      requests_.push_back(request);
    }
    const Answer &answer = answers_[served++];
    if (answer.stall) {
      while (!stop_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      // Example: status 500 with body "Internal Server Error\r\n" gives "HTTP/1.0 500 Failed" and
      // Content-Length: 23.
      const QByteArray head = "HTTP/1.0 " + QByteArray::number(answer.status) +
                              (answer.status == 200 ? " OK" : " Failed") +
                              "\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(answer.body.size()) + "\r\n\r\n";
      if (answer.trickle) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short send ends the trickle.
        bool open = send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == ssize_t(head.size());
        auto next = std::chrono::steady_clock::now();
        for (qsizetype i = 0; open && i < answer.body.size() && !stop_ && std::chrono::steady_clock::now() < end;) {
          if (std::chrono::steady_clock::now() < next) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
          }
          open = send(client, answer.body.constData() + i, 1, MSG_NOSIGNAL) == 1;
          ++i;
          // next moves on one second per byte, and the 20 ms sleeps recheck stop_ and the deadline
          // between bytes.
          next += std::chrono::seconds(1);
        }
      } else {
        const QByteArray reply = head + answer.body;
        [[maybe_unused]] const ssize_t sent = send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
      }
    }
    close(client);
  }
}

QByteArray LoopbackFreedb::ReadRequest(int client, std::chrono::steady_clock::time_point end) {
  QByteArray data;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end && !stop_) {
    const int headEnd = data.indexOf("\r\n\r\n");
    if (headEnd >= 0) {
      const int at = data.toLower().indexOf("content-length:");
      // 15 is the length of "content-length:", found in any letter case; with the head's blank
      // line at 100 and a length of 12, reading stops at 116 bytes.
      const int length = at >= 0 ? data.mid(at + 15, data.indexOf("\r\n", at) - at - 15).trimmed().toInt() : 0;
      if (data.size() >= headEnd + 4 + length) break;
    }
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t got = recv(client, buffer, sizeof buffer, 0);
    // A closed or failed connection returns the bytes read so far.
    if (got <= 0) break;
    data.append(buffer, got);
  }
  return data;
}

}  // namespace cdtest

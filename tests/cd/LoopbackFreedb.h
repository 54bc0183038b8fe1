#pragma once
// A freedb server for the tests on 127.0.0.1: one answer per connection, in
// order; a stalling answer takes the request and sends nothing, a trickling
// one sends its head and then one byte of its body a second, and an answer
// may carry another HTTP status. Records each request (head and body).
// Everything ends within 20 s.
#include <QByteArray>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace cdtest {

class LoopbackFreedb {
 public:
  struct Answer {
    QByteArray body;
    bool stall = false;
    bool trickle = false;
    int status = 200;
  };
  explicit LoopbackFreedb(std::vector<Answer> answers);
  ~LoopbackFreedb();
  int port() const { return port_; }
  std::vector<QByteArray> requests();

 private:
  void Serve();
  QByteArray ReadRequest(int client, std::chrono::steady_clock::time_point end);

  std::vector<Answer> answers_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<QByteArray> requests_;
  std::thread thread_;
};

}  // namespace cdtest

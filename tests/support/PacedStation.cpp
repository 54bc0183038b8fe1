/*
 * Plays one scripted station connection on a background thread that the constructor starts only
 * when there is MP3 data and a listening socket. Serve waits for a single connect, reads the
 * request, and sends ICY headers. It then keeps topping up an output buffer to a byte count set by
 * the clock, and sends that buffer without blocking. It publishes connected_, listenerGone_ and
 * audioSent_ as atomics for the test thread to read. The destructor sets stop_ and joins, which
 * ends every loop of Serve within one short poll or sleep.
 */
#include "PacedStation.h"
#include "TestUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace testutil {

namespace {
constexpr double BurstSeconds = 3.0;
}

// Both clamps keep the arithmetic sound: a zero rate would divide by zero in SecondsSent, and a
// metaint below 16 is raised to 16.
PacedStation::PacedStation(QByteArray mp3, QByteArray title, int bytesPerSecond, int maxSeconds, int metaint)
    : mp3_(std::move(mp3)), title_(std::move(title)), bytesPerSecond_(std::max(bytesPerSecond, 1)),
      maxSeconds_(maxSeconds), metaint_(std::max(metaint, 16)) {
  listenFd_ = ListenOnLoopback(1, port_);
  if (listenFd_ < 0) return;
  if (!mp3_.isEmpty()) thread_ = std::thread([this] { Serve(); });
}

PacedStation::~PacedStation() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
}

std::string PacedStation::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/stream"; }

void PacedStation::Serve() {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the wait for a connect, the request and the stream, so the thread never
  // outlives maxSeconds.
  const auto deadline = Clock::now() + std::chrono::seconds(maxSeconds_);
  pollfd waiting{listenFd_, POLLIN, 0};
  while (!stop_ && Clock::now() < deadline && poll(&waiting, 1, 50) == 0) {
  }
  // Leaving without accepting leaves connected_ and listenerGone_ false, which a test reads as
  // "never connected".
  if (stop_ || !(waiting.revents & POLLIN)) return;
  const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  connected_ = true;
  // The request, up to its blank line.
  std::string request;
  char buffer[2048];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384 && Clock::now() < deadline &&
         !stop_) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, size_t(n));
  }
  // icy-br is in kbit/s: 16000 bytes/s gives 16000*8/1000 = 128.
  std::string out = "ICY 200 OK\r\nicy-name: Paced Test Station\r\nicy-genre: Test\r\nicy-br: " +
                    std::to_string(bytesPerSecond_ * 8 / 1000) + "\r\nContent-Type: audio/mpeg\r\nicy-metaint: " +
                    std::to_string(metaint_) + "\r\n\r\n";
  const auto start = Clock::now();
  long long audio = 0;    // audio bytes put into out so far
  int untilMeta = metaint_;
  bool titled = false;
  while (!stop_ && Clock::now() < deadline) {
    // A listener that closed its end: the socket reads as ended.
    pollfd state{fd, POLLIN, 0};
    if (poll(&state, 1, 0) > 0) {
      char probe;
      const ssize_t n = recv(fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
      if (n > 0) recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);  // nothing more is expected: dropped
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The byte count due runs three seconds ahead of the clock, and that lead is the connect
    // burst. At 16000 bytes/s and 1.0 s elapsed, 64000 bytes are due, 48000 of them burst.
    const long long due = (long long)((BurstSeconds + elapsed) * bytesPerSecond_);
    while (audio < due) {
      // Each run stops at the next metadata point, so a block is inserted after exactly metaint
      // audio bytes.
      const int n = int(std::min<long long>(untilMeta, due - audio));
      // The index wraps modulo the MP3's size, so the file plays in a loop for as long as the
      // stream lasts.
      for (int k = 0; k < n; ++k) out.push_back(mp3_[int((audio + k) % mp3_.size())]);
      audio += n;
      untilMeta -= n;
      if (untilMeta == 0) {
        std::string meta;
        if (!titled) meta = "StreamTitle='" + title_.toStdString() + "';StreamUrl='';";
        titled = true;
        // The length byte counts 16-byte blocks. A title of "Ab" makes a 30-byte text, so 2 blocks
        // padded to 32. Every later block has empty text, so it is sent as a single zero byte.
        const size_t blocks = (meta.size() + 15) / 16;
        meta.resize(blocks * 16, '\0');
        out.push_back(char(blocks));
        out += meta;
        untilMeta = metaint_;
      }
    }
    if (!out.empty()) {
      // The send does not block, so a slow listener only makes out grow. Its unsent tail is sent
      // again on the next pass.
      const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
      if (n > 0) out.erase(0, size_t(n));
      // Only what left counts as sent (the meta bytes are few).
      audioSent_ = audio - (long long)out.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The stream can end early only when the listener closes or a send fails. Any other way out is
  // the stop flag or the deadline, and that does not count as gone.
  listenerGone_ = !stop_ && Clock::now() < deadline;
  connected_ = false;
  close(fd);
}

}  // namespace testutil

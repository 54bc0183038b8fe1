#pragma once
// A live radio station on 127.0.0.1 for one listener: ICY headers, then an
// MP3 (looped) at its own bit rate, as a station sends it: a burst of a few
// seconds at connect, then in real time, with a metadata block every metaint
// bytes (the title in the first, empty blocks after). It serves one
// connection, for at most maxSeconds, and tells whether the listener is
// still connected.
#include <QByteArray>

#include <atomic>
#include <string>
#include <thread>

namespace testutil {

class PacedStation {
public:
  // title: the bytes of the title as sent (e.g. Latin-1); bytesPerSecond:
  // the MP3's bit rate / 8.
  PacedStation(QByteArray mp3, QByteArray title, int bytesPerSecond, int maxSeconds = 60, int metaint = 8192);
  ~PacedStation();
  PacedStation(const PacedStation &) = delete;
  PacedStation &operator=(const PacedStation &) = delete;

  std::string Url() const;
  // A listener connected and has not closed the connection.
  bool ListenerConnected() const { return connected_; }
  // The listener connected and has closed the connection since.
  bool ListenerGone() const { return listenerGone_; }
  // Seconds of audio sent (burst included).
  double SecondsSent() const { return double(audioSent_) / bytesPerSecond_; }

private:
  void Serve();
  QByteArray mp3_;
  QByteArray title_;
  int bytesPerSecond_;
  int maxSeconds_;
  int metaint_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> listenerGone_{false};
  std::atomic<long long> audioSent_{0};
  std::thread thread_;
};

}  // namespace testutil

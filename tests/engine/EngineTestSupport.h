#pragma once
// Fixtures and helpers of the engine tests: generated media files, an engine
// started on the no-sound path, and a loopback ICY radio server.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "core/UserPrompts.h"

namespace enginetest {

// A small four-channel tracker module: one note held for 16 rows, then a
// pattern break ends the song (about two seconds).
QByteArray MakeModule();

// Polls the engine as the deck's timer does (state first, then position)
// until PlayState leaves 0 or the bound runs out; processes events meanwhile.
bool WaitForEnd(int boundMs);

// Starts the engine the way the deck does and shuts it down afterwards. The
// output device is made to fail, so every test runs on the no-sound device.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens a file as the play-entry routine does; returns the open's result.
  bool Open(const QString &fileName, int sectionStart = 0, int sectionEnd = 0);
  QString Fixture(const QString &name) const { return dir.filePath(name); }

  QTemporaryDir dir;
  RecordingPrompts *prompts = nullptr;  // owned by the prompts slot
  std::unique_ptr<UserPrompts> previousPrompts;
};

// ICY server on 127.0.0.1: serves one body (with a station name and, when
// the client asks, a title in metadata blocks) or, when silent, accepts and
// never answers. Serves at most a few connections and stops with the object.
class LoopbackIcyServer {
 public:
  // StreamWithoutTitles: the body without metadata blocks, even when asked.
  // File: a web server's answer with a file (Content-Length, no icy headers).
  enum class Mode { Stream, StreamWithoutTitles, Silent, File };
  // statusLine: "ICY 200 OK" (SHOUTcast) or "HTTP/1.0 200 OK" (Icecast).
  LoopbackIcyServer(Mode mode, QByteArray body, QByteArray statusLine = "ICY 200 OK");
  ~LoopbackIcyServer();
  int port() const { return portNumber; }
  QString url() const;
  // A client's connection was taken in.
  bool clientArrived() const { return arrived; }
  // The client closed the connection it made (Silent).
  bool clientClosed() const { return closedByClient; }

 private:
  void Run();
  void Serve(int client);
  Mode mode;
  QByteArray body;
  QByteArray statusLine;
  int listenSocket = -1;
  int portNumber = 0;
  std::atomic<bool> stopping{false};
  std::atomic<bool> arrived{false};
  std::atomic<bool> closedByClient{false};
  std::thread worker;
};

// A loopback port that refuses connections (nothing listens on it).
int RefusingPort();

}  // namespace enginetest

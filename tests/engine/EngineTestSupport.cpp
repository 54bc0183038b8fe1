/*
 * Supports the audio engine tests: it builds a tiny tracker module in memory, polls the engine
 * until playback ends, prepares and restores engine state around each test, and runs a loopback
 * HTTP/ICY server on a worker thread. EngineTest::SetUp installs recording prompts and binds the
 * BASS API, and TearDown stops, closes, shuts down and restores the earlier prompts. The server
 * binds an OS-chosen port in its constructor and starts its thread only if listening works. Its
 * destructor raises the stopping flag, which the worker's short poll steps notice, then joins and
 * closes the socket.
 */
#include "EngineTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "core/ProgramPaths.h"
#include "engine/BassBackEnd.h"

namespace enginetest {

// Stores the value high byte first; bits above 0xFFFF are dropped.
static void PutBigEndian16(QByteArray &bytes, int offset, int value) {
  bytes[offset] = char((value >> 8) & 0xFF);
  bytes[offset + 1] = char(value & 0xFF);
}

QByteArray MakeModule() {
  const int sampleWords = 2000;
  // 1084 header bytes, one 1024-byte pattern (64 rows × 4 channels × 4 bytes), then 4000 sample
  // bytes for 2000 words.
  QByteArray mod(1084 + 1024 + sampleWords * 2, '\0');
  mod.replace(0, 10, "enginetest");
  // Sample 1: a looped square wave at full volume.
  const int sample = 20;
  mod.replace(sample, 4, "tone");
  // The sample header starts at offset 20: length in words at +22, volume at +25, loop start at
  // +26, loop length at +28.
  PutBigEndian16(mod, sample + 22, sampleWords);
  mod[sample + 25] = 64;
  PutBigEndian16(mod, sample + 26, 0);
  PutBigEndian16(mod, sample + 28, sampleWords);
  // The other 30 headers sit 30 bytes apart, so sample 2's loop length is at 20 + 30 + 28 = 78.
  for (int s = 1; s < 31; ++s) PutBigEndian16(mod, 20 + s * 30 + 28, 1);  // no loop
  mod[950] = 1;    // song length: one order
  mod[951] = 127;  // restart byte
  mod.replace(1080, 4, "M.K.");
  // Row 0, channel 0: sample 1 at period 428; row 15, channel 0: pattern break.
  const int pattern = 1084;
  mod[pattern + 0] = char(428 >> 8);
  mod[pattern + 1] = char(428 & 0xFF);
  // Sample number 1 goes in the high nibble of the third byte, giving 0x10.
  mod[pattern + 2] = char(1 << 4);
  // A row is 4 channels × 4 bytes, so row 15 starts at 1084 + 240 = 1324.
  const int row15 = pattern + 15 * 16;
  mod[row15 + 2] = 0x0D;
  mod[row15 + 3] = 0;
  for (int i = 0; i < sampleWords * 2; ++i)
    mod[pattern + 1024 + i] = char((i / 16) % 2 ? 100 : -100);
  return mod;
}

// Returns true once PlayState becomes nonzero, or false after boundMs. Each pass refreshes engine
// state, handles Qt events for up to 20 ms and sleeps 50 ms.
bool WaitForEnd(int boundMs) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < boundMs) {
    BASSAPI_UpdatePlaybackState();
    BASSAPI_UpdatePosition();
    if (PlayState != 0) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void EngineTest::SetUp() {
  ASSERT_TRUE(dir.isValid());
  // The raw pointer stays usable while SetPrompts takes ownership; previousPrompts holds the old
  // object until TearDown gives it back.
  auto recorder = std::make_unique<RecordingPrompts>();
  prompts = recorder.get();
  previousPrompts = SetPrompts(std::move(recorder));
  // The program folder with the real add-ons; the output device refuses to
  // open, so the engine falls back to the no-sound device.
  SetProgramExecutablePath(QStringLiteral(VELMORA_PROGRAM_DIR "/velmap5"));
  qputenv("SDL_AUDIODRIVER", "velmora-no-such-driver");
  ResetEngineStateToDefaults();
  RegisterBassAudioApi();
  BASSAPI_AddPluginFileTypes();
  ASSERT_TRUE(BindBassAudioApi());
  VolumeSetting = 100;
  PanSetting = PitchSetting = TempoSetting = RateSetting = 50;
}

void EngineTest::TearDown() {
  BASSAPI_Stop();
  BASSAPI_CloseCurrentFile();
  BASSAPI_Shutdown();
  ClearAudioApiProcedureVariables();
  SetPrompts(std::move(previousPrompts));
  SetProgramExecutablePath(QString());
}

// Sets the globals the engine reads when opening a file, with section bounds in seconds.
bool EngineTest::Open(const QString &fileName, int sectionStart, int sectionEnd) {
  CurrentFileName = fileName;
  SectionStartSeconds = sectionStart;
  SectionEndSeconds = sectionEnd;
  return BASSAPI_OpenCurrentFile();
}

// ---------------------------------------------------------------------------
// Loopback ICY server
// ---------------------------------------------------------------------------

static int ListenOnLoopback(int &port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  const int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the OS choose a free port, which getsockname reads back. On failure it returns -1
  // and leaves port unchanged.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    close(s);
    return -1;
  }
  port = ntohs(address.sin_port);
  return s;
}

// Returns 0 if no socket could be bound.
int RefusingPort() {
  int port = 0;
  const int s = ListenOnLoopback(port);
  if (s >= 0) close(s);  // bound but never listening: connections are refused
  return port;
}

LoopbackIcyServer::LoopbackIcyServer(Mode mode_, QByteArray body_, QByteArray statusLine_)
    : mode(mode_), body(std::move(body_)), statusLine(std::move(statusLine_)) {
  listenSocket = ListenOnLoopback(portNumber);
  // If listen fails, no worker runs and url() still reports the port.
  if (listenSocket >= 0 && listen(listenSocket, 4) == 0) worker = std::thread(&LoopbackIcyServer::Run, this);
}

LoopbackIcyServer::~LoopbackIcyServer() {
  stopping = true;
  if (worker.joinable()) worker.join();
  if (listenSocket >= 0) close(listenSocket);
}

QString LoopbackIcyServer::url() const {
  return QStringLiteral("http://127.0.0.1:%1/stream").arg(portNumber);
}

// Waits for a socket to be readable, in short steps so that stopping is seen.
static bool WaitReadable(int s, const std::atomic<bool> &stopping, int boundMs) {
  // Polls in 50 ms steps, so a 20000 ms bound is at most 400 polls.
  for (int waited = 0; waited < boundMs && !stopping; waited += 50) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) return true;
  }
  return false;
}

void LoopbackIcyServer::Run() {
  const int maxConnections = 4;  // the engine probes and connects: a few suffice
  for (int served = 0; served < maxConnections && !stopping; ++served) {
    // Serving stops after 20 s without a connection or when accept fails; arrived records that
    // some client connected.
    if (!WaitReadable(listenSocket, stopping, 20000)) return;
    const int client = accept(listenSocket, nullptr, nullptr);
    if (client < 0) return;
    arrived = true;
    Serve(client);
    close(client);
  }
}

static bool SendAll(int s, const QByteArray &bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes writing to a closed peer return an error instead of raising SIGPIPE in
    // the test process.
    const ssize_t n = send(s, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

void LoopbackIcyServer::Serve(int client) {
  QByteArray request;
  // Reads only up to the end of the headers, with a 16 KiB cap.
  while (!request.contains("\r\n\r\n") && request.size() < 16384) {
    if (!WaitReadable(client, stopping, 5000)) return;
    char buffer[2048];
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, n);
  }
  if (mode == Mode::Silent) {
    // Never answer; hold the connection until the client gives up or we stop.
    if (WaitReadable(client, stopping, 30000)) {
      char rest[256];
      // Only a hang-up or an error sets closedByClient; received bytes do not.
      if (recv(client, rest, sizeof rest, 0) <= 0) closedByClient = true;
    }
    return;
  }
  if (mode == Mode::File) {
    SendAll(client, "HTTP/1.1 200 OK\r\ncontent-type: audio/mpeg\r\ncontent-length: " +
                        QByteArray::number(body.size()) + "\r\nconnection: close\r\n\r\n" + body);
    return;
  }
  // Only Stream mode honours a metadata request. Any other mode that gets here sends the body raw
  // after the given status line.
  const bool wantsMeta = mode == Mode::Stream && request.toLower().contains("icy-metadata: 1");
  const int metaInterval = 4096;
  QByteArray answer = statusLine +
                      "\r\nicy-name: Loopback Radio\r\nicy-genre: Test\r\nicy-br: 128\r\n"
                      "content-type: audio/mpeg\r\n";
  if (wantsMeta) answer += "icy-metaint: " + QByteArray::number(metaInterval) + "\r\n";
  answer += "\r\n";
  if (!wantsMeta) {
    answer += body;
  } else {
    QByteArray meta = "StreamTitle='Loopback Artist - Loopback Song';";
    // The 46-byte title is padded to 48, so its length byte is 48 / 16 = 3.
    meta.append(QByteArray((16 - meta.size() % 16) % 16, '\0'));
    for (qsizetype at = 0; at < body.size(); at += metaInterval) {
      answer += body.mid(at, metaInterval);
      // Only full 4096-byte chunks get a metadata block: the first carries the title and later
      // ones a zero length byte. A 10000-byte body gets blocks after the chunks at 0 and 4096, and
      // none after its last 1808 bytes.
      if (body.size() - at >= metaInterval) {
        answer += char(at == 0 ? meta.size() / 16 : 0);
        if (at == 0) answer += meta;
      }
    }
  }
  SendAll(client, answer);
}

}  // namespace enginetest

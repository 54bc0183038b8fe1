// The freedb client's handling of server answers: a look-up (query, a
// choice among matches, read, or the editor and a submission) and the
// published server list, against a server on 127.0.0.1 that gives the
// input's parts (FuzzSplitParts) as its answers, in order, and empty
// answers after them. The input's first byte picks the action, the match
// chosen and whether the editor submits. Whatever the answers, the local
// database only ever gets files named by a disc id in a category folder, a
// look-up that succeeds leaves the entry in a freedb category, and the
// server list holds at most 100 servers, only HTTP ones from the answer.
#include "FuzzSupport.h"
#include "cd/FreedbServers.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// One answer per connection from a queue the run fills; lives as long as
// the process.
class AnswerServer {
 public:
  AnswerServer() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listen_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listen_, 8) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      FuzzFail("no loopback server");
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  int Port() const { return port_; }
  void SetAnswers(QList<QByteArray> answers) {
    std::lock_guard<std::mutex> guard(mutex_);
    answers_ = std::move(answers);
  }

 private:
  void Serve() {
    for (;;) {
      const int client = accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      ReadRequest(client);
      QByteArray body;
      {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!answers_.isEmpty()) body = answers_.takeFirst();
      }
      const QByteArray reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
      [[maybe_unused]] const ssize_t sent = send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
      close(client);
    }
  }
  // The head and as much body as it announces (a second at most).
  static void ReadRequest(int client) {
    QByteArray data;
    char buffer[4096];
    for (int waits = 0; waits < 20;) {
      const qsizetype headEnd = data.indexOf("\r\n\r\n");
      if (headEnd >= 0) {
        static const QRegularExpression lengthHeader(QStringLiteral("(?i)content-length: *(\\d+)"));
        const auto match = lengthHeader.match(QString::fromLatin1(data.left(headEnd)));
        if (data.size() >= headEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0)) return;
      }
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        ++waits;
        continue;
      }
      const ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      data.append(buffer, got);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  QList<QByteArray> answers_;
};

AnswerServer &Server() {
  static AnswerServer *server = new AnswerServer;
  return *server;
}

const QString DiscId = QStringLiteral("7a0b9c0a");

// Every file below the local database: <category>/<disc id>.
void CheckLocalDatabase(const QString &root) {
  static const QRegularExpression discId(QStringLiteral("^[0-9A-Fa-f]{8}$"));
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QStringList parts = QDir(root).relativeFilePath(it.next()).split(QLatin1Char('/'));
    FUZZ_CHECK(parts.size() == 2 && IsFreedbCategory(parts[0]) && discId.match(parts[1]).hasMatch());
  }
}

}  // namespace

QList<QByteArray> FuzzSeeds() {
  return {
      // Exact match, read.
      FuzzJoinParts({"\x00" "200 rock 7a0b9c0a Lanterns / Night\r\n",
                     "210 rock 7a0b9c0a CD database entry follows (until terminating `.')\r\n# xmcd\r\n#\r\n"
                     "# Revision: 2\r\nDISCID=7a0b9c0a\r\nDTITLE=Lanterns / Night\r\nDYEAR=2001\r\n"
                     "TTITLE0=One\r\nTTITLE1=Two\r\nEXTD=\r\nEXTT0=\r\nEXTT1=\r\nPLAYORDER=\r\n.\r\n"}),
      // Inexact matches, the second one chosen.
      FuzzJoinParts({"\x02" "211 Found inexact matches, list follows (until terminating `.')\r\n"
                     "rock 7a0b9c0a Lanterns / Night\r\njazz 7a0b9c0b Lanterns / Night (live)\r\n.\r\n",
                     "210 jazz 7a0b9c0b CD database entry follows\r\nDTITLE=Live\r\nTTITLE0=A\r\n.\r\n"}),
      // No match: the editor submits.
      FuzzJoinParts({"\x08" "202 No match for disc ID 7a0b9c0a.\r\n", "200 Submission OK\r\n"}),
      // The published server list.
      QByteArray("\x01" "210 OK, site information follows (until terminating `.')\r\n"
                 "freedb.example.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Random server\r\n"
                 "cddbp.example.org cddbp 8880 - N000.00 W000.00 Old kind\r\n.\r\nafter.example.org http 80 / x y z\r\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  QDir(FuzzScratchFolder()).removeRecursively();
  QDir().mkpath(FuzzScratchFolder());
  SetProgramExecutablePath(FuzzScratchFolder() + QStringLiteral("/velmap5"));
  Server().SetAnswers(FuzzSplitParts(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))));

  TCDDBConnect client;
  client.UserName = QStringLiteral("listener");
  client.HostName = QStringLiteral("mailhost");
  client.ClientName = QStringLiteral("Velmora");
  client.ClientVersion = QStringLiteral("5.0");
  client.ServerAddress = QStringLiteral("127.0.0.1");
  client.ServerPort = Server().Port();
  client.ConnectTimeoutSeconds = 5;
  client.TotalTimeoutSeconds = 10;
  client.LocalCDDBPath = FuzzScratchFolder() + QStringLiteral("/localcddatabase");
  client.ChooseMatch = [pick](const QStringList &matches) { return int((pick >> 1) & 3) % (int(matches.size()) + 1) - 1; };
  client.EditEntry = [pick](TCDDBEntry &entry) {
    entry.Category = FreedbCategories()[(pick >> 4) % FreedbCategories().size()];
    return (pick & 8) != 0;
  };

  if (pick & 1) {
    QStringList defaults;
    ResetServerListToDefault(defaults);
    UpdatefreedbServersFromLines(defaults);
    Options_freedbLastUsedServer.Value = 0;
    // The list is asked of the chosen server: this one.
    freedbServers.servers[0].host = QStringLiteral("127.0.0.1");
    freedbServers.servers[0].port = QString::number(Server().Port());
    LoadfreedbServersFromInternet(client);
    FUZZ_CHECK(freedbServers.count >= 1 && freedbServers.count <= MaxfreedbServers);
    return 0;
  }

  TCDDBEntry entry;
  entry.DiscID = DiscId;
  entry.QueryString = DiscId + QStringLiteral(" 2 150 21052 645");
  entry.DiscTitle = QStringLiteral("Before");
  if (client.CDDBQuery(entry)) FUZZ_CHECK(IsFreedbCategory(entry.Category));
  CheckLocalDatabase(client.LocalCDDBPath);
  return 0;
}

#include "player/UniqueInstance.h"

#include "core/CommonRoutines.h"
#include "player/TestEventLog.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a second start keeps trying while the lock holder is still coming
// up, and how long it waits for the running copy to confirm the hand-over.
constexpr auto ConnectDeadline = std::chrono::seconds(10);
constexpr int AcknowledgeTimeoutMs = 10000;
// A connection of the running copy that does not complete its message in
// this time is dropped, so a stalled peer cannot hold resources.
constexpr int ConnectionIdleTimeoutMs = 5000;

bool LockHeld = false;

QString RuntimeFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(QFile::decodeName(runtime)).exists())
    return QFile::decodeName(runtime);
  return QStringLiteral("/tmp");
}

void AppendUInt32(QByteArray &bytes, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
}

quint32 ReadUInt32(const QByteArray &bytes, qsizetype at) {
  quint32 value = 0;
  for (int i = 0; i < 4; ++i) value |= quint32(quint8(bytes[at + i])) << (8 * i);
  return value;
}

// The user id at the other end of a connected local socket; -1 when unknown.
long PeerUserId(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return long(credentials.uid);
}

bool WriteAll(int fd, const QByteArray &bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Connects to the running copy's socket; -1 when nobody listens there.
int ConnectToRunningCopy(const QString &socketPath) {
  const QByteArray path = QFile::encodeName(socketPath);
  sockaddr_un address{};
  if (size_t(path.size()) >= sizeof(address.sun_path)) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the message and waits for the running copy's one-byte answer. The
// socket must belong to our own user: parameters are private file names.
bool SendToRunningCopy(int fd, const QStringList &params) {
  if (PeerUserId(fd) != long(getuid())) return false;
  const QByteArray body = EncodeInstanceMessage(params);
  QByteArray message;
  AppendUInt32(message, quint32(body.size()));
  message += body;
  if (!WriteAll(fd, message)) return false;
  pollfd waitFor{fd, POLLIN, 0};
  if (::poll(&waitFor, 1, AcknowledgeTimeoutMs) <= 0) return false;
  char answer = 0;
  return ::recv(fd, &answer, 1, 0) == 1;
}

// Takes the per-user lock without waiting. The lock file must be ours: in a
// shared folder another user could otherwise hold it for us.
bool TryTakeLock(int &fd) {
  if (fd < 0) {
    fd = ::open(QFile::encodeName(UniqueInstanceLockPath()).constData(),
                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_uid != getuid()) {
      ::close(fd);
      fd = -1;
      return false;
    }
  }
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

QString UniqueInstanceLockPath() {
  return RuntimeFolder() + QStringLiteral("/velmap5-%1.lock").arg(getuid());
}

QString UniqueInstanceSocketPath() {
  return RuntimeFolder() + QStringLiteral("/velmap5-%1.socket").arg(getuid());
}

QByteArray EncodeInstanceMessage(const QStringList &params) {
  QByteArray body;
  AppendUInt32(body, quint32(params.size()));
  for (const QString &param : params) {
    const QByteArray text = param.toUtf8();
    AppendUInt32(body, quint32(text.size()));
    body += text;
  }
  return body;
}

bool DecodeInstanceMessage(const QByteArray &body, QStringList &params) {
  if (body.size() < 4 || body.size() > MaxInstanceMessageBytes) return false;
  const quint32 count = ReadUInt32(body, 0);
  // Every parameter takes at least its four length bytes.
  if (count > quint32((body.size() - 4) / 4)) return false;
  QStringList decoded;
  qsizetype at = 4;
  for (quint32 i = 0; i < count; ++i) {
    if (body.size() - at < 4) return false;
    const quint32 length = ReadUInt32(body, at);
    at += 4;
    if (length > quint32(body.size() - at)) return false;
    decoded.append(QString::fromUtf8(body.constData() + at, qsizetype(length)));
    at += length;
  }
  if (at != body.size()) return false;
  params = decoded;
  return true;
}

QStringList MakeParametersAbsolute(const QStringList &params, const QString &workingFolder) {
  QStringList result;
  for (const QString &param : params) {
    if (param.isEmpty() || IsUrl(param))
      result.append(param);
    else if (param.startsWith(QLatin1Char('/')))
      result.append(QDir::cleanPath(param));
    else  // joined by hand: QDir takes a leading ":" for a resource path and keeps it as given
      result.append(QDir::cleanPath(workingFolder + QLatin1Char('/') + param));
  }
  return result;
}

UniqueInstanceClaim ClaimUniqueInstance(const QStringList &params) {
  static int lockFd = -1;
  const QString socketPath = UniqueInstanceSocketPath();
  const QStringList absolute = MakeParametersAbsolute(params, QDir::currentPath());
  const auto deadline = std::chrono::steady_clock::now() + ConnectDeadline;
  for (;;) {
    if (TryTakeLock(lockFd)) {
      LockHeld = true;
      return UniqueInstanceClaim::RunningCopy;
    }
    if (lockFd < 0) {
      // No usable lock file (not ours, or the folder refuses it): there is no
      // way to agree on one copy, so this start simply runs.
      return UniqueInstanceClaim::RunningCopy;
    }
    // Someone holds the lock: it is starting up or running. Its socket may
    // not be listening yet, so keep trying until the deadline.
    const int fd = ConnectToRunningCopy(socketPath);
    if (fd >= 0) {
      const bool sent = SendToRunningCopy(fd, absolute);
      ::close(fd);
      return sent ? UniqueInstanceClaim::HandedOver : UniqueInstanceClaim::Failed;
    }
    if (std::chrono::steady_clock::now() > deadline) return UniqueInstanceClaim::Failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool UniqueInstanceLockHeld() { return LockHeld; }

TUniqueInstance::TUniqueInstance(QObject *parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TUniqueInstance::AcceptConnection);
}

bool TUniqueInstance::Listen(const QString &socketPath) {
  // Only the lock holder gets here, so a socket file that exists now was left
  // by a copy that is gone.
  QLocalServer::removeServer(socketPath);
  if (!server_->listen(socketPath)) {
    qWarning("velmap5: cannot listen on %s: %s", qPrintable(socketPath),
             qPrintable(server_->errorString()));
    return false;
  }
  // Qt's user-only access leaves the execute bit; read and write are all a
  // socket needs.
  ::chmod(QFile::encodeName(socketPath).constData(), 0600);
  TestEventLog("listening", socketPath);
  return true;
}

void TUniqueInstance::AcceptConnection() {
  while (QLocalSocket *socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Qt stops reading from the peer once this much waits unread.
    socket->setReadBufferSize(4 + qint64(MaxInstanceMessageBytes));
    if (PeerUserId(int(socket->socketDescriptor())) != long(getuid())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto *idle = new QTimer(socket);
    idle->setObjectName(QStringLiteral("idle"));
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    idle->start(ConnectionIdleTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFromConnection(socket); });
    if (socket->bytesAvailable() > 0) ReadFromConnection(socket);
  }
}

void TUniqueInstance::ReadFromConnection(QLocalSocket *socket) {
  // Nothing is read until the whole message is there; the size is checked
  // before any of it is buffered beyond the cap.
  if (socket->bytesAvailable() < 4) return;
  const QByteArray header = socket->peek(4);
  const quint32 length = ReadUInt32(header, 0);
  if (length > quint32(MaxInstanceMessageBytes)) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  if (socket->bytesAvailable() < 4 + qint64(length)) return;
  socket->read(4);
  const QByteArray body = socket->read(length);
  QStringList params;
  if (!DecodeInstanceMessage(body, params)) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // The message is complete: the handlers may take their time (a dialog of
  // their own), and the socket may go while they run.
  if (auto *idle = socket->findChild<QTimer *>(QStringLiteral("idle"))) idle->stop();
  QPointer<QLocalSocket> alive(socket);
  emit OtherInstance(this, int(params.size()), params);
  if (!alive) return;
  // The answer tells the other start it may end now.
  socket->write("1", 1);
  socket->flush();
  socket->disconnectFromServer();
}

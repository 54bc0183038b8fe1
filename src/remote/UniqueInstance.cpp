#include "remote/UniqueInstance.h"

#include "core/CommonRoutines.h"
#include "core/TestEventLog.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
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
// The running copy answers as soon as the message is in, also while it shows
// a dialog, so a copy that stays silent for seconds is stopped or hung.
constexpr auto ConnectDeadline = std::chrono::seconds(10);
constexpr int AcknowledgeTimeoutMs = 3000;
// A connection of the running copy that does not complete its message in
// this time is dropped, so a stalled peer cannot hold resources.
constexpr int ConnectionIdleTimeoutMs = 5000;

bool LockHeld = false;
bool TakenOver = false;

QString RuntimeFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(QFile::decodeName(runtime)).exists())
    return QFile::decodeName(runtime);
  return QStringLiteral("/tmp");
}

void AppendUInt32(QByteArray &bytes, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
}

quint32 ReadUInt32(QByteArrayView bytes, qsizetype at) {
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

// The address of a local socket file; false when the path does not fit.
bool LocalAddress(const QByteArray &path, sockaddr_un &address) {
  address = sockaddr_un{};
  if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  return true;
}

// Connects to the running copy's socket; -1 when nobody listens there.
int ConnectToRunningCopy(const QString &socketPath) {
  sockaddr_un address{};
  if (!LocalAddress(QFile::encodeName(socketPath), address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the other end of a connection has closed it. A later start waits
// for the answer only a while (AcknowledgeTimeoutMs) and then closes its end:
// when this copy was stopped or hung meanwhile, the message it reads later
// belongs to a start that gave up on it and may run as a copy of its own.
bool PeerHasClosed(int fd) {
  char next = 0;
  for (;;) {
    const ssize_t n = ::recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
  }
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

// Sends every part of the parameters, the first on the connection given and
// each further one on a new connection once the one before was answered.
// True when the running copy took the first part: from then on it has the
// parameters, and this start must not run as a copy of its own.
bool SendAllToRunningCopy(int fd, const QString &socketPath, const QStringList &params) {
  const QList<QStringList> parts = SplitInstanceMessages(params);
  const bool first = SendToRunningCopy(fd, parts.first());
  ::close(fd);
  if (!first) return false;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const int next = ConnectToRunningCopy(socketPath);
    const bool sent = next >= 0 && SendToRunningCopy(next, parts[i]);
    if (next >= 0) ::close(next);
    if (!sent) {
      qWarning("velmap5: the running copy took %lld of %lld parts of the files given", static_cast<long long>(i),
               static_cast<long long>(parts.size()));
      break;
    }
  }
  return true;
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

bool DecodeInstanceMessage(QByteArrayView body, QStringList &params) {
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
  params = std::move(decoded);
  return true;
}

QList<QStringList> SplitInstanceMessages(const QStringList &params) {
  QList<QStringList> parts{QStringList()};
  qsizetype size = 4;  // the parameter count
  for (const QString &param : params) {
    const qsizetype bytes = 4 + param.toUtf8().size();
    if (!parts.last().isEmpty() && size + bytes > MaxInstanceMessageBytes) {
      parts.append(QStringList());
      size = 4;
    }
    parts.last().append(param);
    size += bytes;
  }
  return parts;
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
      // A copy that took over from a silent one runs without the lock; when
      // it answers on the socket, it is the running copy. A socket file
      // nobody listens on refuses at once.
      const int fd = ConnectToRunningCopy(socketPath);
      if (fd >= 0) {
        const bool sent = SendAllToRunningCopy(fd, socketPath, absolute);
        if (sent) {
          ::close(lockFd);
          lockFd = -1;
          return UniqueInstanceClaim::HandedOver;
        }
      }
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
      const bool sent = SendAllToRunningCopy(fd, socketPath, absolute);
      return sent ? UniqueInstanceClaim::HandedOver : UniqueInstanceClaim::Failed;
    }
    if (std::chrono::steady_clock::now() > deadline) return UniqueInstanceClaim::Failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool UniqueInstanceLockHeld() { return LockHeld; }

void TakeOverUniqueInstance() { TakenOver = true; }

bool UniqueInstanceShouldListen() { return LockHeld || TakenOver; }

// One accepted connection of the running copy: its descriptor, the bytes of
// the message read so far, and the watch and idle timer that go with it.
class TUniqueInstance::Connection : public QObject {
public:
  Connection(int fd, QObject *parent)
      : QObject(parent), fd(fd), readable(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
        idle(new QTimer(this)) {
    idle->setSingleShot(true);
  }
  ~Connection() override {
    // The watch goes before the descriptor it watches.
    delete readable;
    ::close(fd);
  }

  const int fd;
  QSocketNotifier *const readable;
  QTimer *const idle;
  QByteArray message;  // length prefix, then as much of the body as has come
};

TUniqueInstance::TUniqueInstance(QObject *parent) : QObject(parent) {}

TUniqueInstance::~TUniqueInstance() {
  // The connections are children and close with this object.
  StopListening();
}

void TUniqueInstance::StopListening() {
  if (listenFd_ < 0) return;
  delete listenNotifier_;
  listenNotifier_ = nullptr;
  ::close(listenFd_);
  listenFd_ = -1;
  // Nobody answers there any more. A copy that took the socket over
  // meanwhile has a file of its own at the same path: that one stays.
  struct stat file {};
  if (::stat(listenPath_.constData(), &file) == 0 && file.st_dev == listenDevice_ && file.st_ino == listenInode_)
    ::unlink(listenPath_.constData());
  listenPath_.clear();
}

bool TUniqueInstance::Listen(const QString &socketPath) {
  StopListening();
  const QByteArray path = QFile::encodeName(socketPath);
  const auto fail = [&socketPath](const char *reason) {
    qWarning("velmap5: cannot listen on %s: %s", qPrintable(socketPath), reason);
    return false;
  };
  sockaddr_un address{};
  if (!LocalAddress(path, address)) return fail("the path is too long");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(std::strerror(errno));
  // Only the lock holder (or a start the user let take over from a copy that
  // does not answer) gets here, so a socket file that exists now belongs to
  // a copy that is gone or hung: it is replaced.
  ::unlink(path.constData());
  // The socket file is made read-write for the user alone from the start:
  // a chmod afterwards would leave a moment in which others could connect.
  const mode_t previousMask = ::umask(0177);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  const int bindError = errno;
  ::umask(previousMask);
  if (bound != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int error = bound != 0 ? bindError : errno;
    ::close(fd);
    if (bound == 0) ::unlink(path.constData());
    return fail(std::strerror(error));
  }
  struct stat file {};
  if (::stat(path.constData(), &file) == 0) {
    listenDevice_ = file.st_dev;
    listenInode_ = file.st_ino;
  }
  listenFd_ = fd;
  listenPath_ = path;
  listenNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(listenNotifier_, &QSocketNotifier::activated, this, &TUniqueInstance::AcceptConnection);
  TestEventLog("listening", socketPath);
  return true;
}

void TUniqueInstance::AcceptConnection() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;  // the next one may be fine
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;    // all taken
      // Out of descriptors or memory: the pending start stays queued, so rest
      // a moment instead of waking on it again at once.
      qWarning("velmap5: cannot accept a start: %s", std::strerror(errno));
      listenNotifier_->setEnabled(false);
      QTimer::singleShot(1000, listenNotifier_, [notifier = listenNotifier_] { notifier->setEnabled(true); });
      return;
    }
    if (PeerUserId(fd) != long(getuid())) {
      ::close(fd);
      continue;
    }
    auto *connection = new Connection(fd, this);
    connect(connection->readable, &QSocketNotifier::activated, connection,
            [this, connection] { ReadFromConnection(connection); });
    // A peer that does not complete its message in time cannot hold resources.
    connect(connection->idle, &QTimer::timeout, connection, &QObject::deleteLater);
    connection->idle->start(ConnectionIdleTimeoutMs);
  }
}

void TUniqueInstance::ReadFromConnection(Connection *connection) {
  // Reads only what the message still needs: the length prefix first, and the
  // size is checked before any of the body is buffered.
  QByteArray &message = connection->message;
  for (;;) {
    qsizetype wanted = 4 - message.size();
    if (wanted <= 0) {
      const quint32 length = ReadUInt32(message, 0);
      if (length > quint32(MaxInstanceMessageBytes)) {
        delete connection;
        return;
      }
      wanted = 4 + qsizetype(length) - message.size();
    }
    if (wanted == 0) break;
    char chunk[65536];
    const ssize_t n = ::recv(connection->fd, chunk, size_t(std::min<qsizetype>(wanted, sizeof(chunk))), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
    if (n <= 0) {  // the peer gave up before its message was complete
      delete connection;
      return;
    }
    message.append(chunk, qsizetype(n));
  }
  QStringList params;
  // Decoded where it lies: a message of megabytes is not copied first.
  if (!DecodeInstanceMessage(QByteArrayView(message).sliced(4), params)) {
    delete connection;
    return;
  }
  if (PeerHasClosed(connection->fd)) {
    // Not answered in time: that start did not hand its parameters over.
    TestEventLog("hand-over-expired", QString::number(params.size()));
    delete connection;
    return;
  }
  // The message is complete: the handlers may take their time (a dialog of
  // their own, with a message loop in which other starts are served), and
  // the connection or this object may be gone when they return.
  connection->readable->setEnabled(false);
  connection->idle->stop();
  message = QByteArray();
  const QPointer<Connection> alive(connection);
  emit OtherInstance(this, int(params.size()), params);
  if (!alive) return;
  // The answer tells the other start it may end now. A fresh connection
  // always has room for one byte; when it fails the peer is gone anyway.
  while (::send(connection->fd, "1", 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  delete connection;
}

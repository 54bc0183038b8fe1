#pragma once
// The single-instance component. Only one copy of the player runs per user:
// the first start holds a per-user lock and listens on a per-user local
// socket; a later start sends its parameters there and ends without opening
// a window, starting audio or saving anything.
//
// The lock decides who is the running copy, never the socket: a socket file
// left behind by a killed copy is removed by the next lock holder before it
// listens. Both ends check that the other end belongs to the same user.
// A copy that holds the lock but does not answer (stopped, hung) cannot lock
// the user out: when the user agrees, the new start takes the socket over
// and runs without the lock; the old copy, should it come back, leaves the
// new socket file in place when it ends. So a start that gets the lock still
// hands over when a copy answers on the socket.
//
// Message (all integers unsigned 32-bit little-endian):
//   body length, then the body: parameter count, then for each parameter its
//   length in bytes and its UTF-8 bytes.
//   More parameters than one body holds go in several messages, in order.
// The running copy answers one byte once the parameters have been handed on.
// A message whose sender has closed its end already (it gave up waiting for
// the answer, as when this copy was stopped for a while) is not acted on.
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// Largest message body either side accepts.
constexpr int MaxInstanceMessageBytes = 4 * 1024 * 1024;

// The per-user lock file and socket: in $XDG_RUNTIME_DIR when it is set,
// else in /tmp; the names carry the user id.
QString UniqueInstanceLockPath();
QString UniqueInstanceSocketPath();

// Message body for a parameter list, and back. Decoding fails (false, params
// untouched) on anything that is not exactly one well-formed message body.
QByteArray EncodeInstanceMessage(const QStringList &params);
bool DecodeInstanceMessage(QByteArrayView body, QStringList &params);
// A long parameter list (a file manager's whole selection) goes over as
// several messages in order, each within MaxInstanceMessageBytes; an empty
// list is one empty message. Each part is sent on a connection of its own
// and answered before the next one goes.
QList<QStringList> SplitInstanceMessages(const QStringList &params);

// What a second start sends: local paths made absolute against its own
// working folder, URLs and empty parameters unchanged.
QStringList MakeParametersAbsolute(const QStringList &params, const QString &workingFolder);

enum class UniqueInstanceClaim {
  RunningCopy,  // this start holds the lock: it is the player
  HandedOver,   // another copy runs and has received the parameters
  Failed        // another copy holds the lock but could not be reached
};

// Decides, before any window exists and without a display connection, whether
// this start is the running copy (the lock is then held until the process
// ends) or hands params to the copy that runs.
UniqueInstanceClaim ClaimUniqueInstance(const QStringList &params);
// True after ClaimUniqueInstance returned RunningCopy.
bool UniqueInstanceLockHeld();
// After Failed, when the user chose to start anyway: this copy listens on
// the socket in place of the one that does not answer.
void TakeOverUniqueInstance();
// Whether this copy's message server listens: it holds the lock or took over.
bool UniqueInstanceShouldListen();

// The message server of the running copy: a plain local stream socket watched
// by the message loop, so the player needs no network library. Lives on the
// main thread; the parameters of another start arrive through OtherInstance in
// the message loop. Its destruction closes every connection and removes the
// socket file.
class TUniqueInstance : public QObject {
  Q_OBJECT
public:
  explicit TUniqueInstance(QObject *parent = nullptr);
  ~TUniqueInstance() override;
  // Removes a stale socket file and listens (only user access). False when
  // listening failed; the player then runs without receiving other starts.
  bool Listen(const QString &socketPath);

signals:
  void OtherInstance(QObject *Sender, int ParamCount, const QStringList &Parameters);

private:
  class Connection;
  void StopListening();
  void AcceptConnection();
  void ReadFromConnection(Connection *connection);

  int listenFd_ = -1;
  QByteArray listenPath_;
  // The socket file this object made, so that it never removes another's.
  quint64 listenDevice_ = 0, listenInode_ = 0;
  QSocketNotifier *listenNotifier_ = nullptr;
};

#include "remote/MprisService.h"

#include "core/TestEventLog.h"
#include "engine/EngineApi.h"
#include "skin/SkinControlValues.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

const QString TMprisService::ServiceName = QStringLiteral("org.mpris.MediaPlayer2.velmora");
const QString TMprisService::ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {

// The root interface: who we are; the player cannot be raised or quit remotely.
class TMprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
  explicit TMprisRootAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
  bool CanQuit() const { return false; }
  bool CanRaise() const { return false; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return QStringLiteral("Velmora Audio Player"); }
  QStringList SupportedUriSchemes() const { return {}; }
  QStringList SupportedMimeTypes() const { return {}; }
public slots:
  void Raise() {}
  void Quit() {}
};

// The player interface: the transport commands, run through the control
// table exactly as the deck's buttons run them.
class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(bool CanGoNext READ CanControl)
  Q_PROPERTY(bool CanGoPrevious READ CanControl)
  Q_PROPERTY(bool CanPlay READ CanControl)
  Q_PROPERTY(bool CanPause READ CanControl)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)
public:
  explicit TMprisPlayerAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
  QString PlaybackStatus() const {
    switch (PlayState.load()) {
      case 0: return QStringLiteral("Playing");
      case 1: return QStringLiteral("Paused");
      default: return QStringLiteral("Stopped");
    }
  }
  bool CanControl() const { return true; }
  bool CanSeek() const { return false; }
public slots:
  void Previous() { CallSkinControlHandler(DeckForm_BackwardButton); }
  void Next() { CallSkinControlHandler(DeckForm_ForwardButton); }
  void Stop() { CallSkinControlHandler(DeckForm_StopButton); }
  // As the play/pause media key: pause or resume while playing or paused, else play.
  void PlayPause() {
    const uint8_t state = PlayState.load();
    CallSkinControlHandler(state == 0 || state == 1 ? DeckForm_PauseButton : DeckForm_PlayButton);
  }
  void Play() { CallSkinControlHandler(DeckForm_PlayButton); }
  void Pause() {
    if (PlayState.load() == 0) CallSkinControlHandler(DeckForm_PauseButton);
  }
  // Positions are not offered (CanSeek is false); the calls do nothing.
  void Seek(qlonglong) {}
  void SetPosition(const QDBusObjectPath &, qlonglong) {}
  void OpenUri(const QString &) {}
};

TMprisService *RunningService = nullptr;

}  // namespace

TMprisService::TMprisService(const QDBusConnection &Connection) : connection_(Connection) {
  new TMprisRootAdaptor(this);
  new TMprisPlayerAdaptor(this);
  if (!connection_.isConnected()) return;
  if (!connection_.registerObject(ObjectPath, this)) return;
  if (!connection_.registerService(ServiceName)) {
    connection_.unregisterObject(ObjectPath);
    return;
  }
  registered_ = true;
}

TMprisService::~TMprisService() {
  if (!registered_) return;
  // The name goes back without waiting for the bus's answer: this runs in
  // the close, which a bus that answers late would otherwise hold (for up to
  // the bus library's 25 s). A release the bus has not read by the time the
  // program ends changes nothing: the name goes with the connection.
  connection_.send(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"))
                   << ServiceName);
  connection_.unregisterObject(ObjectPath);
}

void StartMprisService() {
  if (RunningService) return;
  RunningService = new TMprisService();
  TestEventLog("mpris", RunningService->Registered() ? QStringLiteral("registered") : QStringLiteral("no session bus"));
}

void StopMprisService() {
  delete RunningService;
  RunningService = nullptr;
}

#include "MprisService.moc"

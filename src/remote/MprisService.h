#pragma once
// Remote control on the session bus (MPRIS, "org.mpris.MediaPlayer2.velmora"),
// so that media keys and desktop controls work where the desktop itself owns
// the keys. Previous, PlayPause, Play, Pause, Stop and Next run the same
// control handlers as the deck's buttons. Main thread only.
#include <QDBusConnection>
#include <QObject>
#include <QString>

class TMprisService : public QObject {
  Q_OBJECT
public:
  // Registers the service and its object on the connection (the session bus
  // when none is given). Registered() tells whether that worked.
  explicit TMprisService(const QDBusConnection &Connection = QDBusConnection::sessionBus());
  ~TMprisService() override;
  bool Registered() const { return registered_; }

  static const QString ServiceName;  // "org.mpris.MediaPlayer2.velmora"
  static const QString ObjectPath;   // "/org/mpris/MediaPlayer2"

private:
  QDBusConnection connection_;
  bool registered_ = false;
};

// The service of the running player, started with the media keys and
// stopped at shut-down.
void StartMprisService();
void StopMprisService();

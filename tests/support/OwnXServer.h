#pragma once
// Xvfb on a free display number (it picks one itself and tells it), with a
// screen of the given size; stopped when the object goes.
//
// -noreset: an X server resets when its last client leaves, and closes a
// connection that arrives during the reset. A test's short probe of the
// display (a property read, an xdotool call) followed by the next program's
// connect would otherwise lose that connect now and then.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

namespace testutil {

class OwnXServer {
public:
  explicit OwnXServer(const QString &screen = QStringLiteral("1280x1024x24")) {
    server_.start(QStringLiteral("Xvfb"),
                  {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
    if (!server_.waitForStarted(WaitMs)) return;
    QElapsedTimer timer;
    timer.start();
    while (!server_.canReadLine() && timer.elapsed() < WaitMs && server_.state() == QProcess::Running)
      server_.waitForReadyRead(200);
    const QString number = QString::fromUtf8(server_.readLine()).trimmed();
    if (!number.isEmpty()) display_ = QLatin1Char(':') + number;
  }
  ~OwnXServer() { Stop(); }
  OwnXServer(const OwnXServer &) = delete;
  OwnXServer &operator=(const OwnXServer &) = delete;
  // The display's name once it listens; empty when none could be started.
  QString Display() const { return display_; }
  // The display goes away, as when its server crashes or the session ends.
  void Stop() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(WaitMs)) server_.kill();
  }

private:
  // A bound for waiting on the server; never a measured duration.
  static constexpr int WaitMs = 30000;
  QProcess server_;
  QString display_;
};

}  // namespace testutil

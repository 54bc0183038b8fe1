// The whole program driven from another program over a private session bus:
// started with a generated file on its command line, D-Bus PlayPause plays
// it and Stop stops it, as the deck's buttons would.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "support/TestUtil.h"

namespace {

constexpr int WaitMs = 30000;

// dbus-send's output, or an empty string when it fails.
QString DbusSend(const QString &address, const QStringList &arguments) {
  QProcess send;
  send.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--bus=") + address, QStringLiteral("--print-reply")} + arguments);
  if (!send.waitForFinished(10000) || send.exitCode() != 0) return QString();
  return QString::fromUtf8(send.readAllStandardOutput());
}

QString PlaybackStatus(const QString &address) {
  return DbusSend(address, {QStringLiteral("--dest=org.mpris.MediaPlayer2.velmora"), QStringLiteral("/org/mpris/MediaPlayer2"),
                            QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                            QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:PlaybackStatus")});
}

bool WaitFor(const std::function<bool()> &done) {
  QElapsedTimer bound;
  bound.start();
  while (!done()) {
    if (bound.elapsed() > WaitMs) return false;
    QThread::msleep(100);
  }
  return true;
}

TEST(RemoteControlProgram, PlayPauseAndStopFromAnotherProgram) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString folder = root.filePath(QStringLiteral("program"));
  ASSERT_TRUE(testutil::CopyProgramFolder(folder));
  const QString tone = root.filePath(QStringLiteral("tone.wav"));
  ASSERT_TRUE(testutil::MakeTone(tone, 440, 20.0));
  const QString runtime = root.filePath(QStringLiteral("runtime"));
  ASSERT_TRUE(QDir().mkpath(runtime));
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  QProcess bus;
  bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
  ASSERT_TRUE(bus.waitForStarted(10000));
  while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
  }
  const QString address = QString::fromUtf8(bus.readLine()).trimmed();
  ASSERT_FALSE(address.isEmpty());

  QProcess player;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);  // a single-instance lock of its own
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
  player.setProcessEnvironment(environment);
  player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  player.start(folder + QStringLiteral("/velmap5"), {tone});
  ASSERT_TRUE(player.waitForStarted(10000));

  // The remote control is on the bus once the first show has run.
  EXPECT_TRUE(WaitFor([&] { return PlaybackStatus(address).contains(QLatin1String("\"Stopped\"")); }));
  DbusSend(address, {QStringLiteral("--dest=org.mpris.MediaPlayer2.velmora"), QStringLiteral("/org/mpris/MediaPlayer2"),
                     QStringLiteral("org.mpris.MediaPlayer2.Player.PlayPause")});
  EXPECT_TRUE(WaitFor([&] { return PlaybackStatus(address).contains(QLatin1String("\"Playing\"")); }));
  DbusSend(address, {QStringLiteral("--dest=org.mpris.MediaPlayer2.velmora"), QStringLiteral("/org/mpris/MediaPlayer2"),
                     QStringLiteral("org.mpris.MediaPlayer2.Player.Stop")});
  EXPECT_TRUE(WaitFor([&] { return PlaybackStatus(address).contains(QLatin1String("\"Stopped\"")); }));

  // A close request ends the program normally; the remote control leaves the bus.
  player.terminate();
  EXPECT_TRUE(player.waitForFinished(WaitMs));
  EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(player.exitCode(), 0);
  EXPECT_TRUE(PlaybackStatus(address).isEmpty());
  bus.kill();
  bus.waitForFinished(5000);
}

}  // namespace

// The D-Bus remote control on a private session bus: dbus-send's PlayPause
// starts the generated file on the no-sound device, Stop stops it.
#include "CommandsTestSupport.h"

#include "engine/EngineApi.h"
#include "remote/MprisService.h"
#include "skin/SkinControlValues.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>

using namespace commandstest;

namespace {

class MprisTest : public PlayingEngineTest {
protected:
  void SetUp() override {
    PlayingEngineTest::SetUp();
    // When the base setup failed, no bus is started, so TearDown only kills a process that never
    // ran.
    if (HasFatalFailure()) return;
    // With --print-address, the daemon writes its bus address as its first output line. --nofork
    // keeps it a child of this process, so kill() ends it.
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForStarted(10000));
    // Waits until a whole line is readable, or until a 10 s wait brings nothing.
    while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
    }
    address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
  }
  void TearDown() override {
    // The test's connection is opened under this name, so it is dropped before the daemon it talks
    // to is killed.
    QDBusConnection::disconnectFromBus(QStringLiteral("velmora-mpris-test"));
    bus.kill();
    bus.waitForFinished(5000);
    PlayingEngineTest::TearDown();
  }
  // A method of the player interface called by another program; events are
  // processed meanwhile, since the service answers from this thread.
  int Send(const QString &method) {
    QProcess send;
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.mpris.MediaPlayer2.velmora"), QStringLiteral("/org/mpris/MediaPlayer2"),
                QStringLiteral("org.mpris.MediaPlayer2.Player.") + method});
    QElapsedTimer bound;
    bound.start();
    // Polls in 20 ms steps, handling events between them, and gives up after 20 s.
    while (send.state() != QProcess::NotRunning && bound.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      send.waitForFinished(20);
    }
    // A dbus-send that crashed gives -1 instead of an exit code.
    return send.exitStatus() == QProcess::NormalExit ? send.exitCode() : -1;
  }
  QProcess bus;
  QString address;
};

}  // namespace

TEST_F(MprisTest, PlayPauseFromAnotherProgramStartsPlayback) {
  QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("velmora-mpris-test"));
  ASSERT_TRUE(connection.isConnected());
  TMprisService service(connection);
  ASSERT_TRUE(service.Registered());

  // The test pairs states with status texts: 0 is Playing, 1 is Paused, 2 is Stopped.
  ASSERT_EQ(PlayState.load(), 2);
  ASSERT_EQ(Send(QStringLiteral("PlayPause")), 0);
  EXPECT_EQ(PlayState.load(), 0) << "the tone plays";
  EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), "Playing");

  ASSERT_EQ(Send(QStringLiteral("PlayPause")), 0);
  EXPECT_EQ(PlayState.load(), 1) << "the second press pauses";
  EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), "Paused");

  ASSERT_EQ(Send(QStringLiteral("Stop")), 0);
  EXPECT_EQ(PlayState.load(), 2);
  EXPECT_EQ(GetControlText(DeckForm_PlayerStatusWindow), "Stopped");
}

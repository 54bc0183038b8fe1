#pragma once
// Fixtures of the visuals tests: the real engine playing a 440 Hz tone on the
// no-sound device, with a program folder of the test's own whose
// visplugins/ holds the default module and the recording test modules.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "commands/CommandsTestSupport.h"
#include "sonique_vis.h"

namespace vistest {

// The calls a recording test module logged, read through the test's own
// reference to the library (so they outlive the host's unload).
class RecordingModule {
public:
  explicit RecordingModule(const QString &path);
  ~RecordingModule();
  QStringList Calls() const;
  SoniqueVisData LastData() const;
  uint32_t LastPixelOnEntry(int index) const;
  void Reset() const;

private:
  void *handle_ = nullptr;
};

class VisHostTest : public commandstest::PlayingEngineTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // visplugins/<name>: the test module of that tag, or the default module.
  QString Module(const QString &tag) const;
  QString DefaultModule() const;
  // Serves the main thread until `count` more pictures reached the target
  // (false after a few seconds without them).
  bool WaitForFrames(int count);
  bool WaitUntil(const std::function<bool()> &done, int boundMs = 5000);
  QTemporaryDir program;
  QImage lastPicture;
  int picturesSeen = 0;
};

// Whether a thread of this process has the render thread's name (one joined a
// moment ago is gone once it has left /proc, within 2 s).
bool RenderThreadAlive();

}  // namespace vistest

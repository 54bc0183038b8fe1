/*
 * Fixtures for the visuals host tests. RecordingModule opens its own handle on a test module and
 * reads back what it logged through the module's TestVis exports. VisHostTest lays out a temporary
 * program folder holding the default module and the test modules, points the program path at it,
 * and collects the host's pictures in lastPicture and picturesSeen. RenderThreadAlive looks for
 * the render thread's name under /proc.
 */
#include "visuals/VisTestSupport.h"

#include <dlfcn.h>

#include <QDir>
#include <QThread>
#include <QFile>
#include <QTest>

#include "core/ProgramPaths.h"
#include "engine/EngineApi.h"
#include "deck/PlayPlaylistEntry.h"
#include "plugins/VisualPluginHost.h"
#include "support/TestUtil.h"

namespace vistest {

// Opening the same file the host loads adds a reference, so the module's static record stays
// readable after the host unloads it.
RecordingModule::RecordingModule(const QString &path)
    : handle_(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {}

RecordingModule::~RecordingModule() {
  if (handle_) dlclose(handle_);
}

// An unopened library gives an empty list; each call is read through a 512-byte buffer.
QStringList RecordingModule::Calls() const {
  QStringList calls;
  if (!handle_) return calls;
  auto count = reinterpret_cast<int (*)()>(dlsym(handle_, "TestVisCallCount"));
  auto call = reinterpret_cast<void (*)(int, char *, int)>(dlsym(handle_, "TestVisCall"));
  char line[512];
  for (int i = 0; i < count(); ++i) {
    call(i, line, sizeof line);
    calls << QString::fromUtf8(line);
  }
  return calls;
}

SoniqueVisData RecordingModule::LastData() const {
  SoniqueVisData data{};
  reinterpret_cast<void (*)(SoniqueVisData *)>(dlsym(handle_, "TestVisLastData"))(&data);
  return data;
}

// The module answers 0xFFFFFFFF for an index past the buffer it saved at its last Render.
uint32_t RecordingModule::LastPixelOnEntry(int index) const {
  return reinterpret_cast<uint32_t (*)(int)>(dlsym(handle_, "TestVisLastPixelOnEntry"))(index);
}

// Only the call log is cleared; the last data and pixels stay.
void RecordingModule::Reset() const { reinterpret_cast<void (*)()>(dlsym(handle_, "TestVisReset"))(); }

// The copies expect fresh destinations, since QFile::copy does not overwrite an existing file.
void VisHostTest::SetUp() {
  commandstest::PlayingEngineTest::SetUp();
  ASSERT_TRUE(program.isValid());
  const QDir folder(QDir(program.path()).canonicalPath());
  folder.mkpath(QStringLiteral("visplugins/default"));
  folder.mkpath(QStringLiteral("visplugins/tests"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_DEFAULT_VIS_MODULE),
                          folder.filePath(QStringLiteral("visplugins/default/SoniqueVisTemplates.svp"))));
  for (const char *tag : {"recording", "clearing", "silent", "noinit", "noexport", "still"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_VIS_FIXTURE_DIR "/") + QString::fromLatin1(tag) + ".svp",
                            folder.filePath(QStringLiteral("visplugins/tests/") + QString::fromLatin1(tag) + ".svp")));
  // The engine was started from the build's program folder; the modules
  // come from the test's own.
  SetProgramExecutablePath(folder.filePath(QStringLiteral("velmap5")));
  // A deep copy, so lastPicture keeps its pixels whatever the host later does with its image.
  SetSoniqueVisTarget([this](const QImage &picture) {
    lastPicture = picture.copy();
    ++picturesSeen;
  });
  SetSoniqueVisShowing(true, true);
}

// Showing state and target are reset so the next test starts as SetUp leaves it.
void VisHostTest::TearDown() {
  StopSoniqueVisPlugin();
  SetSoniqueVisShowing(true, true);
  SetSoniqueVisTarget(nullptr);
  commandstest::PlayingEngineTest::TearDown();
}

QString VisHostTest::Module(const QString &tag) const {
  return QDir(program.path()).canonicalPath() + QStringLiteral("/visplugins/tests/") + tag + QStringLiteral(".svp");
}

QString VisHostTest::DefaultModule() const {
  return QDir(program.path()).canonicalPath() + QStringLiteral("/visplugins/default/SoniqueVisTemplates.svp");
}

bool VisHostTest::WaitUntil(const std::function<bool()> &done, int boundMs) {
  return QTest::qWaitFor(done, boundMs);
}

bool VisHostTest::WaitForFrames(int count) {
  // The target is counted from now: with 3 pictures seen and a count of 5, it waits for 8.
  const int target = picturesSeen + count;
  return WaitUntil([&] { return picturesSeen >= target; });
}

bool RenderThreadAlive() {
  const auto listed = [] {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (testutil::ReadFile(tasks.filePath(task + QStringLiteral("/comm"))).trimmed() == "vm5-visrender") return true;
    return false;
  };
  // A joined thread leaves /proc a moment after the join returns (the
  // kernel reaps it last); a thread left running stays.
  for (int i = 0; i < 2000 && listed(); ++i) QThread::usleep(1000);
  return listed();
}

}  // namespace vistest

// The DSP plug-in host with a test plug-in that logs its calls, and the
// engine's bridge that hands it the samples of a channel.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>

#include "FxTestSupport.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/BassEffects.h"
#include "engine/EngineApi.h"
#include "plugins/DspPluginHost.h"

using namespace fxtest;

namespace {

// Fixture that builds a throwaway program folder: the executable path points into a temporary
// directory, and both test plug-ins are copied into its dspplugins subfolder. The logging plug-in
// appends one line per entry call to the file named by VPDSP_TEST_LOG, and VPDSP_TEST_MODE selects
// how it misbehaves.
class DspHost : public ::testing::Test {
 protected:
  QTemporaryDir program;
  // The unique_ptr is moved into SetPrompts. This raw pointer is kept only so tests can read the
  // prompts that were shown, and TearDown replaces the service with null.
  RecordingPrompts *prompts = nullptr;

  void SetUp() override {
    ASSERT_TRUE(program.isValid());
    // The executable name only has to lie inside the temporary folder. The tests expect plug-ins
    // to be found in the dspplugins folder beside it.
    SetProgramExecutablePath(program.filePath("velmap5"));
    QDir().mkpath(program.filePath("dspplugins"));
    // A failed copy, for example a plug-in missing from FX_TEST_PLUGIN_DIR, stops SetUp before any
    // test body runs.
    for (const char *name : {"vpdsp_testlog.so", "vpdsp_testnoentry.so"})
      ASSERT_TRUE(QFile::copy(QString(FX_TEST_PLUGIN_DIR) + "/" + name,
                              program.filePath("dspplugins/") + name));
    // Overwrite is 1, so each test logs into its own temporary folder and never into one left by
    // an earlier test.
    setenv("VPDSP_TEST_LOG", LogPath().toUtf8().constData(), 1);
    // Cleared so the plug-in runs without a failure mode unless a test sets one.
    unsetenv("VPDSP_TEST_MODE");
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    SetPrompts(std::move(recorder));
    // The selected plug-in is the logging one, and both the stored and the live enabled flags
    // start off, so each test sees the same starting state.
    Options_VPDSPCurrentPluginName.Value = "vpdsp_testlog.so";
    Options_LastVPDSPState.Value = false;
    DSPPluginEnabled = false;
    // The bridge tests call BASSAPI_ApplyDSPPluginState directly, and the host reaches it through
    // this hook.
    VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState = BASSAPI_ApplyDSPPluginState;
  }
  void TearDown() override {
    // Runs even when nothing is loaded (the failed-load cases). It comes before CloseCurrent, so
    // no bridge is left attached to the channel that is freed next.
    ReleaseDspPlugin();
    CloseCurrent();
    SetPrompts(nullptr);
    SetProgramExecutablePath(QString());
    // Only the mode is cleared here. VPDSP_TEST_LOG is overwritten by the next SetUp.
    unsetenv("VPDSP_TEST_MODE");
  }
  QString LogPath() { return program.filePath("calls.log"); }
  // A missing log file, meaning no call yet or removed by a test, reads as an empty list.
  // SkipEmptyParts drops the empty piece after the final newline.
  QStringList Log() {
    QFile f(LogPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // The log without the Process lines (their count depends on block sizes).
  QStringList Calls() {
    QStringList calls;
    for (const QString &line : Log())
      if (!line.startsWith("Process ")) calls << line;
    return calls;
  }
  // One line per block handed to the plug-in.
  int ProcessCalls() { return Log().filter(QRegularExpression("^Process ")).size(); }
  QString PluginPath(const char *name = "vpdsp_testlog.so") {
    return program.filePath("dspplugins/") + name;
  }
};

}  // namespace

// A successful load gives one loaded record whose plug-in structure carries the record's dlopen
// handle. Release then runs BeforeQuit and Quit and unloads the library.
TEST_F(DspHost, LoadInitAndReleaseInOrder) {
  LoadSelectedDspPlugin();
  ASSERT_EQ(DspPluginTable.LoadedDspPluginCount, 1);
  EXPECT_TRUE(DSPPluginEnabled);
  TDspPluginRecord *record = ActiveDspPlugin();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->Loaded);
  EXPECT_EQ(record->FileName, PluginPath());
  EXPECT_EQ(record->Plugin->ModuleHandle, record->LibHandle);
  // Copies the live flag into the stored option. It is true here because the load turned
  // DSPPluginEnabled on.
  StoreDspActiveState();
  EXPECT_TRUE(Options_LastVPDSPState.Value);
  CallDspPluginConfig(record);

  ReleaseDspPlugin();
  EXPECT_EQ(DspPluginTable.LoadedDspPluginCount, 0);
  EXPECT_FALSE(DSPPluginEnabled);
  // Init receives the plug-in folder with its trailing slash. Config appears only because the test
  // called it.
  EXPECT_EQ(Calls(), QStringList({"Interface", "Init " + program.filePath("dspplugins/"),
                                  "AfterInit", "Config", "BeforeQuit", "Quit"}));
  EXPECT_TRUE(prompts->shown.isEmpty());
  // The library is gone.
  EXPECT_EQ(dlopen(PluginPath().toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// Every case must fail the same way: nothing loaded, no active record, the flag still off and
// exactly one prompt. The calls column shows how far the plug-in got before failing.
TEST_F(DspHost, FailedLoadsAreReportedAndLeaveNothingLoaded) {
  struct Case {
    const char *name;
    const char *mode;
    QStringList calls;
  };
  // init_fail and init_throw fail inside Init, and no_init stops after Interface. The remaining
  // names produce no call at all, including "../dspplugins/vpdsp_testlog.so", which would resolve
  // to the real plug-in, and a name inside a subfolder.
  const Case cases[] = {
      {"vpdsp_testlog.so", "init_fail", {"Interface", "Init"}},
      {"vpdsp_testlog.so", "init_throw", {"Interface", "Init"}},
      {"vpdsp_testlog.so", "no_init", {"Interface"}},
      {"vpdsp_testnoentry.so", nullptr, {}},
      {"vpdsp_missing.so", nullptr, {}},
      {"../dspplugins/vpdsp_testlog.so", nullptr, {}},
      {"sub/vpdsp_testlog.so", nullptr, {}},
      {"..", nullptr, {}},
  };
  for (const Case &c : cases) {
    // Removing the log makes each case's call list stand alone.
    QFile::remove(LogPath());
    prompts->shown.clear();
    if (c.mode)
      setenv("VPDSP_TEST_MODE", c.mode, 1);
    else
      unsetenv("VPDSP_TEST_MODE");
    Options_VPDSPCurrentPluginName.Value = c.name;
    DSPPluginEnabled = false;
    LoadSelectedDspPlugin();
    EXPECT_EQ(DspPluginTable.LoadedDspPluginCount, 0) << c.name;
    EXPECT_EQ(ActiveDspPlugin(), nullptr) << c.name;
    EXPECT_FALSE(DSPPluginEnabled) << c.name;
    QStringList calls;
    // Only the first word is compared, so "Init /tmp/.../dspplugins/" counts as "Init" and the
    // folder path does not matter.
    for (const QString &line : Calls()) calls << line.section(' ', 0, 0);
    EXPECT_EQ(calls, c.calls) << c.name << " " << (c.mode ? c.mode : "");
    ASSERT_EQ(prompts->shown.size(), 1) << c.name;
    // The message joins the folder and the name as given, so "../dspplugins/vpdsp_testlog.so"
    // appears unnormalised.
    EXPECT_EQ(prompts->shown[0].text,
              "Error Loading dsp plugin: " + program.filePath("dspplugins/") + c.name);
  }
}

// In throw_all mode every entry throws. The host must drop each exception: the load still
// succeeds, and the later entries are still called in order.
TEST_F(DspHost, FailuresInsideEntriesAreDropped) {
  setenv("VPDSP_TEST_MODE", "throw_all", 1);
  LoadSelectedDspPlugin();  // AfterInit throws: dropped, the plug-in is loaded
  TDspPluginRecord *record = ActiveDspPlugin();
  ASSERT_NE(record, nullptr);
  float block[4] = {1, 1, 1, 1};
  CallDspPluginConfig(record);
  CallDspPluginChannelAttach(record, 7);
  // sizeof block is 16, the length in bytes of the 4 floats.
  CallDspPluginProcess(record, block, sizeof block, 4, 2, 44100);
  CallDspPluginChannelDetach(record, 7);
  ReleaseDspPlugin();
  EXPECT_EQ(Calls(), QStringList({"Interface", "Init " + program.filePath("dspplugins/"),
                                  "AfterInit", "Config", "ChannelAttach 7", "ChannelDetach 7",
                                  "BeforeQuit", "Quit"}));
  // Nothing is called on a record that is not loaded.
  TDspPluginRecord idle;
  // A default record and a null pointer must both be no-ops, and GuardedDspPluginInit on null
  // returns 65535 without calling anything.
  CallDspPluginConfig(&idle);
  CallDspPluginConfig(nullptr);
  EXPECT_EQ(GuardedDspPluginInit(nullptr, "x"), 65535);
}

// Loading into a record that is already loaded must first run BeforeQuit and Quit on the old
// instance. UnloadDspPlugin then quits the second instance and resets the caller's pointer to
// null.
TEST_F(DspHost, LoadingAgainReleasesTheOldLibraryFirst) {
  TDspPluginRecord *record = nullptr;
  // The record starts null, and LoadDspPlugin fills it through the reference.
  ASSERT_TRUE(LoadDspPlugin(record, PluginPath(), DspPluginFolder(), 0));
  ASSERT_TRUE(LoadDspPlugin(record, PluginPath(), DspPluginFolder(), 0));
  UnloadDspPlugin(record);
  EXPECT_EQ(record, nullptr);
  QStringList calls;
  for (const QString &line : Calls()) calls << line.section(' ', 0, 0);
  EXPECT_EQ(calls, QStringList({"Interface", "Init", "AfterInit", "BeforeQuit", "Quit",
                                "Interface", "Init", "AfterInit", "BeforeQuit", "Quit"}));
}

TEST_F(DspHost, BridgeHandsFloatBlocksToProcessAndReleaseDetachesFirst) {
  QString path = MakeWave("bridge.wav", "0.4*sin(2*PI*441*t)|0.2*sin(2*PI*441*t)", 44100, 1.0);
  // The first pass without the plug-in gives the reference samples. A decoding channel is pulled
  // on this thread, so both passes read the same frames.
  DWORD plainHandle = OpenAsCurrent(path, true);
  std::vector<float> plain = ReadFrames(plainHandle, 4096, 2);
  CloseCurrent();

  LoadSelectedDspPlugin();
  ASSERT_TRUE(DSPPluginEnabled);
  DWORD handle = OpenAsCurrent(path, true);
  // The load left DSPPluginEnabled true, so the apply call attaches the bridge to the current
  // channel.
  BASSAPI_ApplyDSPPluginState();
  ASSERT_NE(DSPPluginBridgeHandle.Handle, 0u);
  std::vector<float> processed = ReadFrames(handle, 4096, 2);
  ASSERT_EQ(processed.size(), plain.size());
  // The logging plug-in halves every sample. ASSERT_FLOAT_EQ allows only rounding, so the block
  // reaching the plug-in must carry the channel's float samples themselves.
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_FLOAT_EQ(processed[i], plain[i] * 0.5f);
  QStringList process = Log().filter(QRegularExpression("^Process "));
  ASSERT_FALSE(process.isEmpty());
  for (const QString &line : process) {
    QStringList f = line.split(' ');
    // A stereo float frame is 2 × 4 = 8 bytes, so a multiple of 8 means whole frames only. The
    // remaining fields must be 4, 2 and 44100.
    EXPECT_EQ(f[1].toUInt() % 8, 0u);  // whole stereo float frames, length in bytes
    EXPECT_EQ(f.mid(2), QStringList({"4", "2", "44100"}));
  }

  // The stored state says off, yet the plug-in is attached: release detaches
  // it before the library goes, and no block reaches it afterwards.
  Options_LastVPDSPState.Value = false;
  ReleaseDspPlugin();
  int processBefore = ProcessCalls();
  // This read pulls more blocks through the channel, and none of them may reach the plug-in.
  ReadFrames(handle, 4096, 2);
  EXPECT_EQ(ProcessCalls(), processBefore);
  EXPECT_EQ(DSPPluginBridgeHandle.Handle, 0u);
  EXPECT_EQ(Calls(), QStringList({"Interface", "Init " + program.filePath("dspplugins/"),
                                  "AfterInit", QString("ChannelAttach %1").arg(handle),
                                  QString("ChannelDetach %1").arg(handle), "BeforeQuit",
                                  "Quit"}));
}

// Each mode covers one case in which the bridge must never call Process: no_process on stereo, and
// the plain mode on a six-channel file. Attach and detach are still logged.
TEST_F(DspHost, WithoutProcessOrOnSixChannelsOnlyAttachAndDetach) {
  for (const char *mode : {"no_process", "plain"}) {
    QFile::remove(LogPath());
    setenv("VPDSP_TEST_MODE", mode, 1);
    bool six = QString(mode) == "plain";
    QString path = six ? MakeWave("six.wav", "0.1*sin(2*PI*440*t)|0|0|0|0|0", 44100, 0.2)
                       : MakeWave("bridge.wav", "0.4*sin(2*PI*441*t)|0.2*sin(2*PI*441*t)",
                                  44100, 1.0);
    LoadSelectedDspPlugin();
    DWORD handle = OpenAsCurrent(path, true);
    // Set explicitly, so the apply call attaches whatever state the load left.
    DSPPluginEnabled = true;
    BASSAPI_ApplyDSPPluginState();
    ReadFrames(handle, 2048, six ? 6 : 2);
    DSPPluginEnabled = false;
    BASSAPI_ApplyDSPPluginState();
    ReleaseDspPlugin();
    CloseCurrent();
    EXPECT_EQ(ProcessCalls(), 0) << mode;
    EXPECT_TRUE(Calls().contains(QString("ChannelAttach %1").arg(handle))) << mode;
    EXPECT_TRUE(Calls().contains(QString("ChannelDetach %1").arg(handle))) << mode;
  }
}

// A playing channel is fed by BASS's own mixing thread, so release runs while the bridge may be
// called at the same moment. No Process line may follow Quit, and no ProcessAfterQuit line may
// appear.
TEST_F(DspHost, NoProcessCallAfterReleaseOnAPlayingChannel) {
  QString path = MakeWave("long.wav", "0.4*sin(2*PI*441*t)|0.2*sin(2*PI*441*t)", 44100, 10.0);
  LoadSelectedDspPlugin();
  DWORD handle = OpenAsCurrent(path, false);
  BASSAPI_ApplyDSPPluginState();
  ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
  QElapsedTimer waited;
  waited.start();
  while (ProcessCalls() == 0 && waited.elapsed() < 5000) QThread::msleep(10);
  ASSERT_GT(ProcessCalls(), 0);
  ReleaseDspPlugin();  // while the mixing thread keeps calling the bridge
  // The 200 ms pause gives the mixing thread time to call the bridge again if release had left it
  // attached.
  QThread::msleep(200);
  QStringList log = Log();
  EXPECT_FALSE(log.contains("ProcessAfterQuit"));
  // indexOf matches whole lines, so "BeforeQuit" is not taken for "Quit".
  qsizetype quitAt = log.indexOf("Quit");
  ASSERT_GE(quitAt, 0);
  for (qsizetype i = quitAt; i < log.size(); ++i) EXPECT_FALSE(log[i].startsWith("Process"));
}

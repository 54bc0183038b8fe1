// The effect bridge loaded by the real DSP host, attaching LV2 effects through
// the effect add-on to libbass channels on the no-sound device; its chooser
// window and settings file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QElapsedTimer>

#include <cmath>
#include <functional>

#include <dlfcn.h>

#include "FxTestSupport.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "BassVstBinding.h"
#include "engine/BassEffects.h"
#include "engine/EngineApi.h"
#include "plugins/DspPluginHost.h"
#include "support/TestUtil.h"

using namespace fxtest;
namespace vst = dyn_Bassvst;

namespace {

const char *kBridge = "vpdsp_vstbridge.so";
float AmpGain(double db) { return float((db + 90.0) / 114.0); }

class VstBridge : public ::testing::Test {
protected:
    QTemporaryDir program;
    RecordingPrompts *prompts = nullptr;

    void SetUp() override {
        ASSERT_TRUE(program.isValid());
        SetProgramExecutablePath(program.filePath("velmap5"));
        QDir().mkpath(Plugins() + "effects");
        ASSERT_TRUE(QFile::copy(VSTBRIDGE_LIBRARY, Plugins() + kBridge));
        // Bundles in nested folders, as links to the packaged ones.
        ASSERT_TRUE(QFile::link("/usr/lib/lv2/eg-amp.lv2", Plugins() + "effects/eg-amp.lv2"));
        ASSERT_TRUE(QFile::link("/usr/lib/lv2/mda.lv2", Plugins() + "mda.lv2"));
        auto recorder = std::make_unique<RecordingPrompts>();
        prompts = recorder.get();
        SetPrompts(std::move(recorder));
        // The system's LV2 folders as on a fresh machine, unless a test says otherwise.
        qunsetenv("LV2_PATH");
        Options_VPDSPCurrentPluginName.Value = kBridge;
        Options_LastVPDSPState.Value = false;
        DSPPluginEnabled = false;
        VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState = BASSAPI_ApplyDSPPluginState;
        std::string error;
        ASSERT_TRUE(vst::LoadBassVstLibrary(std::string(VELMORA_BINARY_DIR) + "/tests/bass_vst.so", &error)) << error;
    }
    void TearDown() override {
        ReleaseDspPlugin();
        CloseCurrent();
        qunsetenv("LV2_PATH");
        SetPrompts(nullptr);
        SetProgramExecutablePath(QString());
    }
    QString Plugins() { return program.filePath("dspplugins/"); }
    QString Ini() { return Plugins() + "vpdsp_vstbridge.ini"; }
    QString AmpPath() { return Plugins() + "effects/eg-amp.lv2"; }
    QString SplitterPath() { return Plugins() + "mda.lv2#http://drobilla.net/plugins/mda/Splitter"; }

    // Loads the bridge as the player does; the chooser must be up.
    QWidget *Load() {
        LoadSelectedDspPlugin();
        EXPECT_TRUE(DSPPluginEnabled);
        return Form();
    }
    static QWidget *Form() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "BASS_VST_wrapper_Form") return w;
        return nullptr;
    }
    template <typename T>
    static T *Child(const char *name) {
        QWidget *form = Form();
        return form ? form->findChild<T *>(name) : nullptr;
    }
    static QStringList Lines() {
        QStringList lines;
        auto *list = Child<QListWidget>("ListBox1");
        for (int i = 0; list && i < list->count(); ++i) lines << list->item(i)->text();
        return lines;
    }
    // Clicks a chooser line as the user does.
    static void Choose(const QString &text) {
        auto *list = Child<QListWidget>("ListBox1");
        ASSERT_NE(list, nullptr);
        auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->scrollToItem(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }
    static void ChooseProgram(int index) {
        auto *combo = Child<QComboBox>("ComboBox1");
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static DWORD Effect() { return Form() ? Form()->property("vstHandle").toUInt() : 0; }
    // A decoding stream made the engine's current one, with the bridge attached.
    DWORD Attach(const QString &wave) {
        DWORD handle = OpenAsCurrent(wave, true);
        BASSAPI_ApplyDSPPluginState();
        return handle;
    }
    void Detach() {
        DSPPluginEnabled = false;
        BASSAPI_ApplyDSPPluginState();
        DSPPluginEnabled = true;
    }
    QString Tone() { return MakeWave("tone.wav", "0.5*sin(2*PI*441*t)|0.5*sin(2*PI*441*t)", 44100, 4.0); }
    // The system's LV2 folders are only this one (made empty).
    QString OwnSystemFolder() {
        QString folder = program.filePath("system-lv2");
        QDir().mkpath(folder);
        qputenv("LV2_PATH", folder.toUtf8());
        return folder + "/";
    }
    // The level of the current stream's next frames against the plain tone's.
    static double Level(DWORD handle) {
        std::vector<float> frames = ReadFrames(handle, 8192, 2);
        return Rms(frames, 2, 0, 4096) / (0.5 / std::sqrt(2.0));
    }
};

TEST_F(VstBridge, RecordEntriesAndTheBindingOfTheAddOn) {
    void *lib = dlopen(VSTBRIDGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    auto entry = reinterpret_cast<Tvpdsp_Plugin_InterfaceProc>(dlsym(lib, VPDSP_PLUGIN_INTERFACE_NAME));
    ASSERT_NE(entry, nullptr);
    Tvpdsp_plugin_structure *record = entry();
    EXPECT_EQ(entry(), record);
    EXPECT_EQ(record->Info->Version, 1u);
    EXPECT_STREQ(record->Info->Description, "VST Plugin Support for Velmora Audio Player v3.0");
    EXPECT_EQ(record->Process, nullptr) << "the add-on processes on the channel itself";
    for (auto proc : {record->Config, record->Quit, record->BeforeQuit, record->AfterInit})
        EXPECT_NE(proc, nullptr);
    dlclose(lib);
}

TEST_F(VstBridge, ListsNestedBundlesAndAnEmptyFolderOnlyNone) {
    QWidget *form = Load();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "VST Plugin Support for Velmora Audio Player");
    QStringList lines = Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "None");
    EXPECT_TRUE(lines.contains("eg-amp.lv2 (Simple Amplifier)"));
    EXPECT_TRUE(lines.contains("mda.lv2 (MDA Splitter)"));
    EXPECT_FALSE(lines.contains("eg-amp.lv2 (Metronome)")) << "no audio in: not an effect";
    EXPECT_EQ(Child<QLabel>("Label1")->text(), "Available DSP Plugins: " + QString::number(lines.size()));
    EXPECT_TRUE(prompts->shown.isEmpty());
    ReleaseDspPlugin();

    QDir(Plugins() + "effects").removeRecursively();
    QFile::remove(Plugins() + "mda.lv2");
    OwnSystemFolder();
    Load();
    EXPECT_EQ(Lines(), QStringList{"None"});
    EXPECT_EQ(Child<QLabel>("Label1")->text(), "Available DSP Plugins: 1");
}

TEST_F(VstBridge, AmpAtMinusSixDecibelsHalvesTheToneAndAChangeTakesEffectWhilePlaying) {
    Load();
    Choose("eg-amp.lv2 (Simple Amplifier)");
    EXPECT_EQ(Effect(), 0u) << "no stream yet";
    DWORD handle = Attach(Tone());
    DWORD effect = Effect();
    ASSERT_NE(effect, 0u);
    ASSERT_TRUE(vst::BASS_VST_SetParam(effect, 0, AmpGain(-6)));
    std::vector<float> half = ReadFrames(handle, 44100, 2);
    EXPECT_NEAR(Rms(half, 2, 0, 1024) / (0.5 / std::sqrt(2.0)), 0.5, 0.005);
    EXPECT_NEAR(Rms(half, 2, 1, 1024) / (0.5 / std::sqrt(2.0)), 0.5, 0.005);
    ASSERT_TRUE(vst::BASS_VST_SetParam(effect, 0, AmpGain(-20)));
    std::vector<float> lower = ReadFrames(handle, 22050, 2);
    EXPECT_NEAR(Rms(lower, 2, 0, 0) / (0.5 / std::sqrt(2.0)), 0.1, 0.001);

    // Choosing None takes the effect off the playing stream.
    Choose("None");
    EXPECT_EQ(Effect(), 0u);
    EXPECT_EQ(Child<QLabel>("StatusBar1")->text(), "None");
    EXPECT_EQ(Child<QLabel>("Label2")->text(), "Available Modules: 0");
    std::vector<float> plain = ReadFrames(handle, 22050, 2);
    EXPECT_NEAR(Rms(plain, 2, 0, 0), 0.5 / std::sqrt(2.0), 0.002);
}

TEST_F(VstBridge, ProgramsAreListedAndSwitchingThemChangesTheSound) {
    Load();
    Choose("mda.lv2 (MDA Splitter)");
    DWORD handle = Attach(Tone());
    DWORD effect = Effect();
    ASSERT_NE(effect, 0u);
    auto *combo = Child<QComboBox>("ComboBox1");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(Child<QLabel>("Label2")->text(), "Available Programs: 3");
    EXPECT_EQ(vst::BASS_VST_GetProgram(effect), 0);
    std::vector<float> first = ReadFrames(handle, 8192, 2);
    QString other = combo->itemText(2);
    ChooseProgram(2);
    EXPECT_EQ(vst::BASS_VST_GetProgram(effect), 2);
    EXPECT_EQ(combo->currentText(), other);
    std::vector<float> second = ReadFrames(handle, 8192, 2);
    double most = 0;
    for (size_t i = 0; i < std::min(first.size(), second.size()); ++i)
        most = std::max(most, double(std::fabs(first[i] - second[i])));
    EXPECT_GT(most, 0.01);
}

TEST_F(VstBridge, TheSameEffectKeepsItsProgramAndParametersFromStreamToStream) {
    Load();
    Choose("mda.lv2 (MDA Splitter)");
    Attach(Tone());
    ChooseProgram(1);
    ASSERT_TRUE(vst::BASS_VST_SetParam(Effect(), 3, 0.8f));
    Detach();
    EXPECT_EQ(Effect(), 0u);
    CloseCurrent();
    Attach(Tone());
    DWORD again = Effect();
    ASSERT_NE(again, 0u);
    EXPECT_EQ(vst::BASS_VST_GetProgram(again), 1);
    EXPECT_EQ(Child<QComboBox>("ComboBox1")->currentIndex(), 1);
    EXPECT_NEAR(vst::BASS_VST_GetParam(again, 3), 0.8f, 1e-6);

    // Another effect starts at its defaults, and one without programs stays at program 0.
    Choose("eg-amp.lv2 (Simple Amplifier)");
    DWORD amp = Effect();
    ASSERT_NE(amp, 0u);
    EXPECT_NE(amp, again);
    EXPECT_EQ(vst::BASS_VST_GetParamCount(again), 0) << "the previous effect was freed";
    EXPECT_NEAR(vst::BASS_VST_GetParam(amp, 0), AmpGain(0), 1e-6);
    EXPECT_EQ(Child<QComboBox>("ComboBox1")->count(), 0);
    ReleaseDspPlugin();
    QString ini = QString::fromUtf8(testutil::ReadFile(Ini()));
    EXPECT_TRUE(ini.contains("Module_Selected = 0")) << ini.toStdString();
}

TEST_F(VstBridge, TheChoiceIsKeptInTheSettingsFileAndRestoredAtTheNextLoad) {
    Load();
    Choose("eg-amp.lv2 (Simple Amplifier)");
    ReleaseDspPlugin();
    QString ini = QString::fromUtf8(testutil::ReadFile(Ini()));
    EXPECT_TRUE(ini.contains("[VST_wrapper]"));
    EXPECT_TRUE(ini.contains("Plugin_Selected = " + AmpPath())) << ini.toStdString();

    Load();
    EXPECT_EQ(Child<QListWidget>("ListBox1")->currentItem()->text(), "eg-amp.lv2 (Simple Amplifier)");
    Attach(Tone());
    EXPECT_NE(Effect(), 0u);
    ReleaseDspPlugin();
    CloseCurrent();

    // A saved effect that is no longer listed selects nothing and is never loaded.
    QFile::remove(AmpPath());
    Load();
    EXPECT_EQ(Child<QListWidget>("ListBox1")->currentItem(), nullptr);
    Attach(Tone());
    EXPECT_EQ(Effect(), 0u);
}

TEST_F(VstBridge, AnEffectOutsideTheListingIsNotLoaded) {
    OwnSystemFolder();
    testutil::WriteFile(Ini(), "[VST_wrapper]\nPlugin_Selected = /usr/lib/lv2/eg-amp.lv2\nModule_Selected = 0\n");
    Load();
    Attach(Tone());
    EXPECT_EQ(Effect(), 0u);
}

// Effects installed on the system are offered after the program's own, each
// plug-in once, and chosen there without copying anything; the folders are
// read again each time the chooser opens.
TEST_F(VstBridge, SystemEffectsAreListedAfterTheProgramsOwnAndReadAgainWhenTheChooserOpens) {
    QWidget *form = Load();
    ASSERT_NE(form, nullptr);
    QStringList lines = Lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 2), QStringList({"None", "eg-amp.lv2 (Simple Amplifier)"})) << "the program's folder first";
    EXPECT_TRUE(lines.contains("3BandEQ.lv2 (3 Band EQ)")) << "from /usr/lib/lv2";
    EXPECT_EQ(lines.count("eg-amp.lv2 (Simple Amplifier)"), 1) << "the linked system bundle is not listed twice";
    EXPECT_EQ(lines.count("mda.lv2 (MDA Splitter)"), 1);
    EXPECT_LT(lines.indexOf("mda.lv2 (MDA Splitter)"), lines.indexOf("3BandEQ.lv2 (3 Band EQ)"));

    // Chosen from the system folder as it lies there.
    Choose("3BandEQ.lv2 (3 Band EQ)");
    DWORD handle = Attach(Tone());
    ASSERT_NE(Effect(), 0u);
    ASSERT_GT(vst::BASS_VST_GetParamCount(Effect()), 0);
    ReadFrames(handle, 1024, 2);
    ReleaseDspPlugin();
    CloseCurrent();
    QString ini = QString::fromUtf8(testutil::ReadFile(Ini()));
    EXPECT_TRUE(ini.contains("Plugin_Selected = /usr/lib/lv2/3BandEQ.lv2")) << ini.toStdString();

    // LV2_PATH names the system's folders; one installed while the chooser
    // was closed, or while it stays open, shows when it opens again.
    QString system = OwnSystemFolder();
    form = Load();
    EXPECT_FALSE(Lines().contains("3BandEQ.lv2 (3 Band EQ)"));
    ASSERT_TRUE(QFile::link("/usr/lib/lv2/3BandEQ.lv2", system + "3BandEQ.lv2"));
    form->close();
    CallDspPluginConfig(ActiveDspPlugin());
    EXPECT_TRUE(Lines().contains("3BandEQ.lv2 (3 Band EQ)"));
    ASSERT_TRUE(QFile::link("/usr/lib/lv2/MaBitcrush.lv2", system + "MaBitcrush.lv2"));
    CallDspPluginConfig(ActiveDspPlugin());
    EXPECT_EQ(Lines().filter("MaBitcrush.lv2").size(), 1) << Lines().join(", ").toStdString();
}

// Sequences of chooser clicks and streams, judged by the level the listener
// hears: the amplifier set to -6 dB halves the tone. Detaching and attaching
// the same effect brings back its program and every parameter, also across
// "None" and a new stream; another effect starts at its defaults.
TEST_F(VstBridge, ChooserSequencesKeepTheSameEffectsSettings) {
    struct Case {
        const char *name;
        QStringList steps;  // amp, splitter, none: chooser lines; stream: the next track; -6db: the amp's gain
        double level;       // of the tone after the last step
    };
    const Case cases[] = {
        {"next track", {"amp", "stream", "-6db", "stream"}, 0.5},
        {"None, then the same effect on the same track", {"amp", "stream", "-6db", "none", "amp"}, 0.5},
        {"None, next track, the same effect", {"amp", "stream", "-6db", "none", "stream", "amp"}, 0.5},
        {"None, two tracks, the same effect", {"amp", "stream", "-6db", "none", "stream", "stream", "amp"}, 0.5},
        {"None stays off on the next track", {"amp", "stream", "-6db", "none", "stream"}, 1.0},
        {"the same effect chosen again while it runs", {"amp", "stream", "-6db", "amp"}, 0.5},
        {"another effect in between starts at its defaults",
         {"amp", "stream", "-6db", "none", "stream", "splitter", "amp"}, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Load();
        DWORD handle = 0;
        for (const QString &step : c.steps) {
            if (step == "amp") Choose("eg-amp.lv2 (Simple Amplifier)");
            else if (step == "splitter") Choose("mda.lv2 (MDA Splitter)");
            else if (step == "none") Choose("None");
            else if (step == "-6db") ASSERT_TRUE(vst::BASS_VST_SetParam(Effect(), 0, AmpGain(-6)));
            else if (step == "stream") {
                if (handle) Detach();
                CloseCurrent();
                handle = Attach(Tone());
            }
        }
        ASSERT_NE(handle, 0u);
        EXPECT_NEAR(Level(handle), c.level, 0.01);
        ReleaseDspPlugin();
        CloseCurrent();
        QFile::remove(Ini());
    }
}

// The program chosen in the chooser comes back after a restart: the first
// attach takes the restored program, with that program's own values (no
// saved parameters are applied).
TEST_F(VstBridge, TheRestoredProgramIsTheOneTheFirstAttachTakes) {
    Load();
    Choose("mda.lv2 (MDA Splitter)");
    DWORD handle = Attach(Tone());
    ASSERT_NE(Effect(), 0u);
    ChooseProgram(0);
    const double first = Level(handle);
    ChooseProgram(1);  // "Pass Peaks Only": the tone almost goes
    const double chosen = Level(handle);
    ASSERT_GT(std::fabs(chosen - first), 0.05) << "the programs sound different";
    ReleaseDspPlugin();
    CloseCurrent();
    QString ini = QString::fromUtf8(testutil::ReadFile(Ini()));
    ASSERT_TRUE(ini.contains("Module_Selected = 1")) << ini.toStdString();

    Load();
    handle = Attach(Tone());
    ASSERT_NE(Effect(), 0u);
    EXPECT_EQ(vst::BASS_VST_GetProgram(Effect()), 1);
    EXPECT_EQ(Child<QComboBox>("ComboBox1")->currentIndex(), 1);
    EXPECT_NEAR(Level(handle), chosen, 0.01);
    // From then on the program carries over from track to track.
    Detach();
    CloseCurrent();
    handle = Attach(Tone());
    EXPECT_EQ(vst::BASS_VST_GetProgram(Effect()), 1);
    EXPECT_NEAR(Level(handle), chosen, 0.01);
}

// The arrow keys move the chosen line as a click does, and the choice acts at
// once: the effect of the line left stops, the one of the line reached starts.
TEST_F(VstBridge, TheKeysChooseAnEffectAsAClickDoes) {
    Load();
    DWORD handle = Attach(Tone());
    auto *list = Child<QListWidget>("ListBox1");
    ASSERT_NE(list, nullptr);
    const int amp = int(Lines().indexOf("eg-amp.lv2 (Simple Amplifier)"));
    ASSERT_GT(amp, 0);
    Choose("eg-amp.lv2 (Simple Amplifier)");
    ASSERT_NE(Effect(), 0u);
    ASSERT_TRUE(vst::BASS_VST_SetParam(Effect(), 0, AmpGain(-6)));
    EXPECT_NEAR(Level(handle), 0.5, 0.01);

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(Effect(), 0u) << "None chosen by a key";
    EXPECT_EQ(Child<QLabel>("StatusBar1")->text(), "None");
    EXPECT_NEAR(Level(handle), 1.0, 0.01) << "the amplifier left the stream";

    for (int step = 0; step < list->count() && list->currentRow() != amp; ++step) QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), amp);
    EXPECT_NE(Effect(), 0u) << "the amplifier chosen by a key";
    EXPECT_EQ(Child<QLabel>("StatusBar1")->text(), "eg-amp.lv2 (Simple Amplifier)");
    // Back on the same effect: its gain carried over.
    EXPECT_NEAR(Level(handle), 0.5, 0.01);
}

// "Config" says why no settings window shows instead of doing nothing.
TEST_F(VstBridge, ConfigTellsWhyThereIsNoSettingsWindow) {
    Load();
    auto *config = Child<QPushButton>("Button2");
    ASSERT_NE(config, nullptr);
    const struct {
        const char *what;
        std::function<void()> step;
        const char *says;
    } cases[] = {
        {"no effect chosen", [] { Choose("None"); }, "No effect is chosen"},
        {"an effect waiting for a stream", [] { Choose("eg-amp.lv2 (Simple Amplifier)"); }, "while it plays"},
        {"a running effect without an editor", [this] { Attach(Tone()); }, "has no settings window"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.step();
        prompts->shown.clear();
        config->click();
        ASSERT_EQ(prompts->shown.size(), 1);
        EXPECT_TRUE(prompts->shown[0].text.contains(c.says)) << prompts->shown[0].text.toStdString();
    }
}

// The choice reaches the settings file a moment after it was made, while
// the bridge stays loaded: a crash a second or two later keeps the effect
// and its program. The file is whole at every moment.
TEST_F(VstBridge, TheChoiceReachesTheSettingsFileAMomentAfterItWasMade) {
    const auto settingsHold = [this](const QString &plugin, int module) {
        QElapsedTimer bound;
        bound.start();
        const auto holds = [&] {
            const QString ini = QString::fromUtf8(testutil::ReadFile(Ini()));
            return ini.startsWith("[VST_wrapper]") && ini.contains("Plugin_Selected = " + plugin + "\n") &&
                   ini.contains(QStringLiteral("Module_Selected = %1\n").arg(module));
        };
        while (!holds() && bound.elapsed() < 10000) QTest::qWait(20);
        return holds();
    };
    Load();
    Choose("mda.lv2 (MDA Splitter)");
    EXPECT_TRUE(settingsHold(SplitterPath(), 0)) << testutil::ReadFile(Ini()).toStdString();
    Attach(Tone());
    ASSERT_NE(Effect(), 0u);
    ChooseProgram(1);
    EXPECT_TRUE(settingsHold(SplitterPath(), 1)) << testutil::ReadFile(Ini()).toStdString();
    Choose("None");
    EXPECT_TRUE(settingsHold(Plugins() + "None", 0)) << testutil::ReadFile(Ini()).toStdString();
}

TEST_F(VstBridge, TheChooserCanBeReopenedAfterItWasClosed) {
    QWidget *form = Load();
    ASSERT_NE(form, nullptr);
    Choose("eg-amp.lv2 (Simple Amplifier)");
    Attach(Tone());
    DWORD effect = Effect();
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Effect(), effect) << "the effect keeps running";
    CallDspPluginConfig(ActiveDspPlugin());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Effect(), effect) << "reopening does not restart the effect";
    EXPECT_EQ(Child<QListWidget>("ListBox1")->currentItem()->text(), "eg-amp.lv2 (Simple Amplifier)");
}

TEST_F(VstBridge, UnloadingWhilePlayingLeavesTheStreamPlaying) {
    Load();
    Choose("eg-amp.lv2 (Simple Amplifier)");
    DWORD handle = OpenAsCurrent(Tone(), false);
    BASSAPI_ApplyDSPPluginState();
    ASSERT_NE(Effect(), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(handle, FALSE));
    QElapsedTimer waited;
    waited.start();
    while (BASS_ChannelGetPosition(handle, BASS_POS_BYTE) == 0 && waited.elapsed() < 5000) QThread::msleep(10);
    ReleaseDspPlugin();
    EXPECT_EQ(Form(), nullptr);
    QWORD at = BASS_ChannelGetPosition(handle, BASS_POS_BYTE);
    waited.restart();
    while (BASS_ChannelGetPosition(handle, BASS_POS_BYTE) == at && waited.elapsed() < 5000) QThread::msleep(10);
    EXPECT_GT(BASS_ChannelGetPosition(handle, BASS_POS_BYTE), at);
    EXPECT_EQ(BASS_ChannelIsActive(handle), DWORD(BASS_ACTIVE_PLAYING));
}

}  // namespace

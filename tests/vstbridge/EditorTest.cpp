// An effect's X11 editor embedded by the bridge: it opens for a newly chosen
// effect, stays closed on the next track once the user closed it, and goes
// with the bridge's Quit. A screenshot is written to the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "FxTestSupport.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/BassEffects.h"
#include "engine/EngineApi.h"
#include "plugins/DspPluginHost.h"

using namespace fxtest;

namespace {

QWidget *TopLevel(const std::function<bool(QWidget *)> &match) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (match(w)) return w;
    return nullptr;
}
QWidget *Editor() {
    return TopLevel([](QWidget *w) { return w->windowTitle().endsWith("3 Band EQ "); });
}

TEST(VstBridgeEditor, OpensForANewChoiceStaysClosedOnTheNextTrackAndGoesWithQuit) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    QTemporaryDir program;
    SetProgramExecutablePath(program.filePath("velmap5"));
    QString plugins = program.filePath("dspplugins/");
    QDir().mkpath(plugins);
    ASSERT_TRUE(QFile::copy(VSTBRIDGE_LIBRARY, plugins + "vpdsp_vstbridge.so"));
    ASSERT_TRUE(QFile::link("/usr/lib/lv2/3BandEQ.lv2", plugins + "3BandEQ.lv2"));
    SetPrompts(std::make_unique<RecordingPrompts>());
    Options_VPDSPCurrentPluginName.Value = "vpdsp_vstbridge.so";
    VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState = BASSAPI_ApplyDSPPluginState;
    LoadSelectedDspPlugin();
    QWidget *form = TopLevel([](QWidget *w) { return w->objectName() == "BASS_VST_wrapper_Form"; });
    ASSERT_NE(form, nullptr);
    auto *list = form->findChild<QListWidget *>("ListBox1");
    auto found = list->findItems("3BandEQ.lv2 (3 Band EQ)", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());

    QString tone = MakeWave("tone.wav", "0.5*sin(2*PI*441*t)|0.5*sin(2*PI*441*t)", 44100, 2.0);
    DWORD handle = OpenAsCurrent(tone, true);
    BASSAPI_ApplyDSPPluginState();
    ASSERT_NE(form->property("vstHandle").toUInt(), 0u);
    QWidget *editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->size(), QSize(300, 150)) << "the editor gives no size";
    QTest::qWait(500);
    QImage shot = editor->screen()->grabWindow(editor->winId()).toImage();
    EXPECT_TRUE(shot.save(QString(VELMORA_BINARY_DIR) + "/vstbridge_editor.png"));

    // The next track: the editor the user closed stays closed; Config brings it back.
    editor->close();
    DSPPluginEnabled = false;
    BASSAPI_ApplyDSPPluginState();
    CloseCurrent();
    DSPPluginEnabled = true;
    handle = OpenAsCurrent(tone, true);
    BASSAPI_ApplyDSPPluginState();
    ASSERT_NE(form->property("vstHandle").toUInt(), 0u);
    editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isVisible());
    QTest::mouseClick(form->findChild<QPushButton *>("Button2"), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    ReadFrames(handle, 4096, 2);

    ReleaseDspPlugin();
    EXPECT_EQ(Editor(), nullptr);
    CloseCurrent();

    // Restored from the settings file at the next load: the editor waits for Config.
    LoadSelectedDspPlugin();
    OpenAsCurrent(tone, true);
    BASSAPI_ApplyDSPPluginState();
    ASSERT_NE(Editor(), nullptr);
    EXPECT_FALSE(Editor()->isVisible());
    ReleaseDspPlugin();
    CloseCurrent();
    SetPrompts(nullptr);
    SetProgramExecutablePath(QString());
}

// The chooser is owned by the host's main window, reached as a foreign
// window of the bridge's own: each load makes one and its Quit frees it.
TEST(VstBridgeEditor, EachLoadFreesTheHostWindowItMadeForTheChooser) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    QTemporaryDir program;
    SetProgramExecutablePath(program.filePath("velmap5"));
    QString plugins = program.filePath("dspplugins/");
    QDir().mkpath(plugins);
    ASSERT_TRUE(QFile::copy(VSTBRIDGE_LIBRARY, plugins + "vpdsp_vstbridge.so"));
    SetPrompts(std::make_unique<RecordingPrompts>());
    Options_VPDSPCurrentPluginName.Value = "vpdsp_vstbridge.so";
    QWidget host;
    host.winId();
    MainWindowHandle = &host;
    auto foreignWindows = [] {
        int n = 0;
        for (QWindow *w : QGuiApplication::allWindows()) n += w->type() == Qt::ForeignWindow;
        return n;
    };
    const int before = foreignWindows();
    for (int load = 0; load < 3; ++load) {
        LoadSelectedDspPlugin();
        QWidget *form = TopLevel([](QWidget *w) { return w->objectName() == "BASS_VST_wrapper_Form"; });
        ASSERT_NE(form, nullptr);
        ASSERT_NE(form->windowHandle(), nullptr);
        ASSERT_NE(form->windowHandle()->transientParent(), nullptr) << "owned by the host's window";
        EXPECT_EQ(form->windowHandle()->transientParent()->winId(), host.winId());
        EXPECT_EQ(foreignWindows(), before + 1);
        ReleaseDspPlugin();
        EXPECT_EQ(foreignWindows(), before) << "load " << load;
    }
    MainWindowHandle = nullptr;
    SetPrompts(nullptr);
    SetProgramExecutablePath(QString());
}

}  // namespace

// The entry points of the effect bridge and its attach/detach of effects.
#include "VstBridge.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariant>
#include <QWindow>

#include <dlfcn.h>

#include <algorithm>

#include "VstChooserWindow.h"
#include "core/UserPrompts.h"
#include "BassVstBinding.h"

namespace vst = dyn_Bassvst;
using vstbridge::State;

namespace vstbridge {

BridgeState &State() {
    static BridgeState state;
    return state;
}

}  // namespace vstbridge

namespace {

constexpr int kEditorWidth = 300, kEditorHeight = 150;  // when the editor gives no size

Tvpdsp_plugin_INFO gInfo{1, "VST Plugin Support for Velmora Audio Player v3.0", 0};

Tvpdsp_plugin_structure gPlugin{0,       nullptr, &gInfo, VstBridgeInit, VstBridgeConfig, nullptr, VstBridgeChannelAttach,
                                VstBridgeChannelDetach, VstBridgeQuit, VstBridgeBeforeQuit, VstBridgeAfterInit};

// Messages go through the host's prompts, which it publishes on the
// application object; a plug-in cannot link the host's own copy.
void BridgeMessage(const QString &text) {
    QVariant published = qApp ? qApp->property(kPluginPromptsProperty) : QVariant();
    if (published.isValid()) {
        auto prompts = reinterpret_cast<UserPrompts &(*)()>(published.value<quintptr>());
        prompts().message(PromptKind::Information, QString(), text);
    } else {
        qWarning("%s", qPrintable(text));
    }
}

QString ExecutableFolder() {
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}

// The settings file: this library's own path with ".ini" for its extension.
QString SettingsPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&VstBridgeInit), &info) || !info.dli_fname) return QString();
    QFileInfo library(QString::fromUtf8(info.dli_fname));
    return library.absolutePath() + "/" + library.completeBaseName() + ".ini";
}

void DestroyEditorWindow() {
    auto &s = State();
    if (!s.editorWindow) return;
    delete s.editorWindow;
    s.editorWindow = nullptr;
}

void OpenEditor(const BASS_VST_INFO &info) {
    auto &s = State();
    QWidget *w = s.editorWindow;
    w->setWindowTitle(QString::fromUtf8(info.vendorName) + " - " + QString::fromUtf8(info.effectName) + " ");
    int height = info.editorHeight ? int(info.editorHeight) : kEditorHeight;
    int width = info.editorWidth ? int(info.editorWidth) : kEditorWidth;
    if (info.editorWidth && info.editorHeight) w->setFixedSize(width, height);
    else w->resize(width, height);
    // The editors are X11 windows: they can only live in an X11 window.
    if (QGuiApplication::platformName() != "xcb") return;
    if (vst::BASS_VST_EmbedEditor(s.vstHandle, static_cast<BASS_VST_WINDOW>(w->winId())) && s.showEditorAtAttach)
        w->show();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) Tvpdsp_plugin_structure *vpdsp_Plugin_Interface() {
    return &gPlugin;
}

int32_t VstBridgeInit(const char *root) {
    auto &s = State();
    s.addonReady = vst::LoadBassVstLibrary((ExecutableFolder() + "/" + vst::kLibraryName).toStdString());
    if (!s.addonReady) {
        BridgeMessage(QStringLiteral("Error: bass_vst.so not found"));
        return 0;
    }
    try {
        s.form = new TBASS_VST_wrapper_Form(SettingsPath());
        s.form->Parent_Window_Handle = gPlugin.HostWindowHandle;
        if (gPlugin.HostWindowHandle && QGuiApplication::platformName() == "xcb") {
            s.form->winId();
            // The host's window as a foreign window of our own, freed at Quit.
            delete s.hostWindow;
            s.hostWindow = QWindow::fromWinId(gPlugin.HostWindowHandle);
            if (s.hostWindow) s.form->windowHandle()->setTransientParent(s.hostWindow);
        }
        s.form->Available_Plugins_Root_Dir = QString::fromUtf8(root ? root : "");
        s.form->show();
    } catch (...) {
        return VPDSP_INIT_FAILED;
    }
    return 0;
}

// Reopens the chooser after the user closed it; the effects are listed
// again either way.
void VstBridgeConfig() {
    auto &s = State();
    if (!s.addonReady || !s.form) return;
    if (s.form->isVisible()) s.form->FormShow();
    else s.form->show();
    s.form->raise();
}

void VstBridgeBeforeQuit() {}
void VstBridgeAfterInit() {}

void SelectVstProgram(int32_t index) {
    auto &s = State();
    s.form->Current_VST_DSPCurrentPluginModule = index;
    vst::BASS_VST_SetProgram(s.vstHandle, index);
    s.form->Current_VST_DSPCurrentPluginInitialized = true;
}

void VstBridgeChannelAttach(uint32_t channel) {
    auto &s = State();
    if (!s.addonReady || !s.form) return;
    // One effect at a time: a new attach first frees the one before.
    if (s.vstHandle) VstBridgeChannelDetach(s.effectChannel);
    DestroyEditorWindow();
    s.programCount = 0;
    s.paramCount = 0;
    s.editorWindow = new QWidget(nullptr, Qt::Window);
    TBASS_VST_wrapper_Form &f = *s.form;
    if (channel != 0) {
        // Only an effect from the chooser's listing is ever loaded.
        if (f.IsListed(f.Current_VST_DSPCurrentPluginName)) {
            QByteArray name = f.Current_VST_DSPCurrentPluginName.toUtf8();
            s.vstHandle = vst::BASS_VST_ChannelSetDSP(channel, name.constData(), BASS_UNICODE, 0);
            s.effectChannel = s.vstHandle ? channel : 0;
        }
        s.hasEditor = false;
        BASS_VST_INFO info;
        if (s.vstHandle && vst::BASS_VST_GetInfo(s.vstHandle, &info) && info.hasEditor == 1) {
            s.hasEditor = true;
            OpenEditor(info);
        }
        s.showEditorAtAttach = false;
        s.programCount = s.vstHandle ? vst::BASS_VST_GetProgramCount(s.vstHandle) : 0;
        f.ComboBox1->clear();
        if (s.programCount > 0) {
            for (int i = 0; i < s.programCount; ++i)
                f.ComboBox1->addItem(QString::fromUtf8(vst::BASS_VST_GetProgramName(s.vstHandle, i)));
            f.Label2->setText("Available Programs: " + QString::number(s.programCount));
        }
        s.paramCount = s.vstHandle ? vst::BASS_VST_GetParamCount(s.vstHandle) : 0;
        const bool same = s.vstHandle && f.Current_VST_DSPCurrentPluginName.compare(
                                             f.Previous_VST_DSPCurrentPluginName, Qt::CaseInsensitive) == 0;
        int32_t program = same ? f.Previous_VST_DSPCurrentPluginModule : 0;
        if (program < 0 || program >= s.programCount) program = 0;
        f.ComboBox1->setCurrentIndex(s.programCount > 0 ? program : -1);
        // An effect without programs stands at program 0: -1 is never set or stored.
        if (f.ComboBox1->currentIndex() >= 0) SelectVstProgram(f.ComboBox1->currentIndex());
        else f.Current_VST_DSPCurrentPluginModule = 0;
        // The values saved at the last detach of this effect, one per
        // parameter; an attach without an effect leaves them alone, and a set
        // that is empty or of another size is never applied.
        if (same && s.paramCount > 0 && s.savedParams.size() == size_t(s.paramCount))
            for (int i = 0; i < s.paramCount; ++i) vst::BASS_VST_SetParam(s.vstHandle, i, s.savedParams[size_t(i)]);
    }
    s.currentChannel = channel;
    f.setProperty("vstHandle", s.vstHandle);  // the running effect, for inspection
    // An attach may have set the program (a new effect starts at 0).
    f.ChoiceChanged();
}

void VstBridgeChannelDetach(uint32_t channel) {
    auto &s = State();
    if (!s.addonReady || !s.form) return;
    if (s.vstHandle) {
        s.savedParams.assign(size_t(std::max(s.paramCount, 0)), 0.0f);
        for (int i = 0; i < s.paramCount; ++i) s.savedParams[size_t(i)] = vst::BASS_VST_GetParam(s.vstHandle, i);
        s.form->Previous_VST_DSPCurrentPluginName = s.form->Current_VST_DSPCurrentPluginName;
        s.form->Previous_VST_DSPCurrentPluginModule = s.form->Current_VST_DSPCurrentPluginModule;
        vst::BASS_VST_EmbedEditor(s.vstHandle, 0);
        // The effect's own channel: it is the one the host gives back here.
        vst::BASS_VST_ChannelRemoveDSP(s.effectChannel ? s.effectChannel : channel, s.vstHandle);
        s.vstHandle = 0;
        s.effectChannel = 0;
        s.form->setProperty("vstHandle", 0u);
    }
    if (s.editorWindow) {
        // An editor the user kept open comes back with the next stream.
        if (s.editorWindow->isVisible()) s.showEditorAtAttach = true;
        DestroyEditorWindow();
    }
}

void DetachFromCurrentChannel() { VstBridgeChannelDetach(State().currentChannel); }

void ShowVstEditorWindow() {
    auto &s = State();
    if (s.vstHandle && s.hasEditor && s.editorWindow) {
        s.editorWindow->show();
        s.editorWindow->raise();
        return;
    }
    const bool chosen = s.form && s.form->IsListed(s.form->Current_VST_DSPCurrentPluginName);
    if (!chosen)
        BridgeMessage(QStringLiteral("No effect is chosen: choose one in the list first."));
    else if (!s.vstHandle && !s.currentChannel)
        BridgeMessage(QStringLiteral("The effect's settings can be changed while it plays: start a song first."));
    else if (!s.vstHandle)
        BridgeMessage(QStringLiteral("The effect could not be started, so it has no settings to show."));
    else
        BridgeMessage(QStringLiteral("This effect has no settings window of its own."));
}

void VstBridgeQuit() {
    auto &s = State();
    if (!s.addonReady) return;
    DetachFromCurrentChannel();
    DestroyEditorWindow();
    delete s.form;  // writes the settings file
    s.form = nullptr;
    delete s.hostWindow;
    s.hostWindow = nullptr;
    s.currentChannel = 0;
    s.showEditorAtAttach = false;
}

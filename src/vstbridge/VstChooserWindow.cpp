#include "VstChooserWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

// Values are kept as the UTF-8 bytes we hand over, so no conversion layer.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include "EffectListing.h"
#include "VstBridge.h"

namespace {

const char *kSection = "VST_wrapper";
const char *kPluginKey = "Plugin_Selected";
const char *kModuleKey = "Module_Selected";

}  // namespace

TBASS_VST_wrapper_Form::TBASS_VST_wrapper_Form(const QString &settingsPath, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), settingsPath_(settingsPath) {
    setWindowTitle("VST Plugin Support for Velmora Audio Player");
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel("Available VST Plugins:", this);
    ListBox1 = new QListWidget(this);
    Label2 = new QLabel("Available Modules:", this);
    ComboBox1 = new QComboBox(this);
    Button2 = new QPushButton("Config", this);
    StatusBar1 = new QLabel(this);
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    setObjectName("BASS_VST_wrapper_Form");
    Label1->setObjectName("Label1");
    ListBox1->setObjectName("ListBox1");
    Label2->setObjectName("Label2");
    ComboBox1->setObjectName("ComboBox1");
    Button2->setObjectName("Button2");
    StatusBar1->setObjectName("StatusBar1");
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(ListBox1),
                       static_cast<QWidget *>(Label2), static_cast<QWidget *>(ComboBox1),
                       static_cast<QWidget *>(Button2), static_cast<QWidget *>(StatusBar1)})
        layout->addWidget(w);
    setFixedSize(360, 320);
    // The keys move the current line as a click does, and act as it does; a
    // click on the line that is already current chooses it again (a restart
    // of the running effect), which no change of the current line reports.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
        if (!fillingList_) ListBox1Click();
    });
    ListBox1->viewport()->installEventFilter(this);
    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (ListBox1->row(item) == rowAtPress_) ListBox1Click();
    });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    LoadDataFromIniFile();
}

TBASS_VST_wrapper_Form::~TBASS_VST_wrapper_Form() { SaveDataToIniFile(); }

QString TBASS_VST_wrapper_Form::NoneName() const {
    QString root = Available_Plugins_Root_Dir;
    while (root.endsWith('/')) root.chop(1);
    return root + "/None";
}

bool TBASS_VST_wrapper_Form::IsListed(const QString &name) const {
    for (qsizetype i = 1; i < paths_.size(); ++i)
        if (paths_[i].compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void TBASS_VST_wrapper_Form::LoadDataFromIniFile() {
    CSimpleIniA ini;
    ini.SetUnicode();
    QByteArray path = settingsPath_.toUtf8();
    if (settingsPath_.isEmpty() || ini.LoadFile(path.constData()) < 0) ini.Reset();
    Current_VST_DSPCurrentPluginName = QString::fromUtf8(ini.GetValue(kSection, kPluginKey, "None"));
    Current_VST_DSPCurrentPluginModule = int32_t(ini.GetLongValue(kSection, kModuleKey, 0));
    savedName_ = Current_VST_DSPCurrentPluginName;
    savedModule_ = Current_VST_DSPCurrentPluginModule;
}

void TBASS_VST_wrapper_Form::ChoiceChanged() {
    if (Current_VST_DSPCurrentPluginName != savedName_ || Current_VST_DSPCurrentPluginModule != savedModule_)
        save_.Changed();
}

// Keeps whatever else the file holds; written whole (temporary file, rename).
void TBASS_VST_wrapper_Form::SaveDataToIniFile() {
    save_.Cancel();
    if (settingsPath_.isEmpty()) return;
    CSimpleIniA ini;
    ini.SetUnicode();
    QByteArray path = settingsPath_.toUtf8();
    if (ini.LoadFile(path.constData()) < 0) ini.Reset();
    ini.SetValue(kSection, kPluginKey, Current_VST_DSPCurrentPluginName.toUtf8().constData());
    ini.SetLongValue(kSection, kModuleKey, Current_VST_DSPCurrentPluginModule);
    std::string text;
    if (ini.Save(text) < 0) return;
    QSaveFile file(settingsPath_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(text.data(), qint64(text.size()));
    if (!file.commit()) return;
    savedName_ = Current_VST_DSPCurrentPluginName;
    savedModule_ = Current_VST_DSPCurrentPluginModule;
}

void TBASS_VST_wrapper_Form::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (QScreen *screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

bool TBASS_VST_wrapper_Form::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonPress)
        rowAtPress_ = ListBox1->currentRow();
    return QWidget::eventFilter(watched, event);
}

void TBASS_VST_wrapper_Form::FormShow() {
    // Refilling the list moves its current line without a choice of the user.
    fillingList_ = true;
    ListBox1->clear();
    paths_.clear();
    paths_ << NoneName();
    QStringList lines{"None"};
    // Read again at every show: effects installed meanwhile are offered.
    for (const vstbridge::ListedEffect &e :
         vstbridge::ListEffects(Available_Plugins_Root_Dir, vstbridge::SystemEffectFolders())) {
        paths_ << e.path;
        lines << e.display;
    }
    auto &s = vstbridge::State();
    for (qsizetype i = 0; i < paths_.size(); ++i) {
        ListBox1->addItem(lines[i]);
        if (i == 0 || paths_[i].compare(Current_VST_DSPCurrentPluginName, Qt::CaseInsensitive) != 0) continue;
        ListBox1->setCurrentRow(int(i));
        // Shown again while it runs: the list is refreshed, the effect left alone.
        if (s.vstHandle) continue;
        int32_t program = Current_VST_DSPCurrentPluginModule;
        ListBox1Click();
        s.showEditorAtAttach = false;  // restored, not chosen: the editor waits for Config
        if (program >= 0) {
            Current_VST_DSPCurrentPluginModule = program;
            ComboBox1->setCurrentIndex(program);
            ComboBox1Change();
        }
        // Restored from the settings file, nothing detached yet: the first
        // attach takes the restored program (with no saved parameters, the
        // effect's own values for it).
        if (Previous_VST_DSPCurrentPluginName.isEmpty()) {
            Previous_VST_DSPCurrentPluginName = Current_VST_DSPCurrentPluginName;
            Previous_VST_DSPCurrentPluginModule = std::max(program, 0);
            s.savedParams.clear();
        }
    }
    fillingList_ = false;
    Label1->setText("Available DSP Plugins: " + QString::number(ListBox1->count()));
}

void TBASS_VST_wrapper_Form::ListBox1Click() {
    int row = ListBox1->currentRow();
    DetachFromCurrentChannel();
    if (row <= 0) {
        Current_VST_DSPCurrentPluginName = NoneName();
        Label2->setText("Available Modules: 0");
        StatusBar1->setText("None");
        ComboBox1->clear();
        ComboBox1->addItem("None");
        ComboBox1->setCurrentIndex(0);
        Current_VST_DSPCurrentPluginModule = 0;
        ChoiceChanged();
        return;
    }
    Current_VST_DSPCurrentPluginName = paths_.value(row);
    StatusBar1->setText(ListBox1->item(row)->text());
    vstbridge::State().showEditorAtAttach = true;
    RestartVstOnChannel();
    ChoiceChanged();
}

void TBASS_VST_wrapper_Form::RestartVstOnChannel() {
    try {
        auto &s = vstbridge::State();
        if (s.vstHandle) DetachFromCurrentChannel();
        VstBridgeChannelAttach(s.currentChannel);
        Label2->setText("Available Modules: " + QString::number(s.programCount));
        ComboBox1->setCurrentIndex(Current_VST_DSPCurrentPluginModule);
    } catch (...) {
    }
}

void TBASS_VST_wrapper_Form::ComboBox1Change() {
    try {
        if (ComboBox1->currentIndex() >= 0 && vstbridge::State().vstHandle) SelectVstProgram(ComboBox1->currentIndex());
    } catch (...) {
    }
    ChoiceChanged();
}

void TBASS_VST_wrapper_Form::Button2Click() { ShowVstEditorWindow(); }

// Closing only hides the chooser; the effect keeps running and Config
// brings the window back.
void TBASS_VST_wrapper_Form::closeEvent(QCloseEvent *event) {
    event->accept();
}

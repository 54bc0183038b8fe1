#pragma once
// The chooser window of the effect bridge: the user picks the effect (an LV2
// plug-in under the DSP plug-in folder) and its program. The choice is kept in
// a settings file beside the bridge library, written whole a moment after
// the choice changed (and when the window goes), so a crash keeps it.
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <cstdint>

#include "core/DelayedSave.h"

class QComboBox;
class QListWidget;
class QPushButton;

class TBASS_VST_wrapper_Form : public QWidget {
    Q_OBJECT
public:
    // Reads the settings file (settingsPath: the bridge's own with ".ini").
    explicit TBASS_VST_wrapper_Form(const QString &settingsPath, QWidget *parent = nullptr);
    // Writes the settings file.
    ~TBASS_VST_wrapper_Form() override;

    QString Available_Plugins_Root_Dir;
    uintptr_t Parent_Window_Handle = 0;
    QString Previous_VST_DSPCurrentPluginName;
    int32_t Previous_VST_DSPCurrentPluginModule = 0;
    QString Current_VST_DSPCurrentPluginName;
    int32_t Current_VST_DSPCurrentPluginModule = 0;
    bool Current_VST_DSPCurrentPluginInitialized = false;

    QLabel *Label1;
    QListWidget *ListBox1;
    QLabel *Label2;
    QComboBox *ComboBox1;
    QPushButton *Button2;
    QLabel *StatusBar1;

    // Full paths behind the ListBox1 lines, in the same order.
    const QStringList &Paths() const { return paths_; }
    // Whether name is one of the listed effects (ignoring case).
    bool IsListed(const QString &name) const;
    // The name that stands for no effect.
    QString NoneName() const;

    void LoadDataFromIniFile();
    void SaveDataToIniFile();
    // The chosen effect or program may have changed: when it differs from
    // what the file holds, the file is written a moment later.
    void ChoiceChanged();
    // Lists the effects and selects the current one (when shown).
    void FormShow();
    void ListBox1Click();
    void ComboBox1Change();
    void Button2Click();
    void RestartVstOnChannel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString settingsPath_;
    QStringList paths_;
    bool fillingList_ = false;
    int rowAtPress_ = -1;  // the current line when the mouse was last pressed on the list
    // The choice as the settings file holds it.
    QString savedName_;
    int32_t savedModule_ = 0;
    TDelayedSave save_{[this] { SaveDataToIniFile(); }};
};

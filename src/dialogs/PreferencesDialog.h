#pragma once
// The preferences dialog: a plain (not skinned) window created once at
// start-up, a tree of 19 nodes on the left choosing one of 16 pages on the
// right. Every control writes its setting the moment it changes (and the
// engine's own copy where the engine keeps one); there is no OK or Cancel
// step, closing only hides the window. Each show refills every page from
// the settings. What the pages show and do without a window lives in
// PreferencesPages; what the dialog asks of the player's windows goes
// through PreferencesDialogHooks(). Every way in shows it through ShowAtPage
// (wired by CreatePreferencesWindow, MainProgramBlock.h). Each control
// carries its member's name as its object name ("CheckBox1", "ListBox3"...),
// which is how the tests find it.
#include <QDialog>
#include <QStringList>
#include <functional>

class TCDDBConnect;

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;

// What the dialog needs of the player's windows; empty hooks do nothing.
struct TPreferencesDialogHooks {
  // Loads a skin into the skinned windows; the name of the skin now loaded.
  // A skin that fails leaves the loaded one (and says why).
  std::function<QString(const QString &SkinPath)> LoadSkin;
  // The application title back to its plain text (title scrolling changed).
  std::function<void()> RestoreApplicationTitle;
  // The settings file is to be deleted at shut-down.
  std::function<void()> ResetSettingsOnExit;
  // The visuals window starts the plug-in named by Options_VisExCurrentPluginName
  // (true when a module is running afterwards), or stops it.
  std::function<bool()> StartVisPlugin;
  std::function<void()> StopVisPlugin;
  // The deck's artist and title hints rebuilt after a skin load.
  std::function<void()> RefreshSongHints;
};
TPreferencesDialogHooks &PreferencesDialogHooks();

class TPreferencesDialogForm : public QDialog {
  Q_OBJECT
public:
  explicit TPreferencesDialogForm(QWidget *parent = nullptr);

  // Show, turn the notebook to the page, select its node.
  void ShowAtPage(int Page);
  // Selects the tree node of a page (nothing when no node shows it); does
  // not turn the page itself.
  void ShowPreferencesPage(int Page);
  void SetAllPreferencesDialogOptions();
  int CurrentPage() const;
  // Turns the notebook without showing the window.
  void SetNotebookPage(int Page);

  // The page fills, in the order SetAllPreferencesDialogOptions runs them.
  void FillAboutPage();
  void FillWhatsNewPage();
  void FillCreditsPage();
  void FillFAQPage();
  void FillSkinsPage();
  void FillInputPluginsPage();
  void FillVisPluginsPage();
  void FillDSPPluginsPage();
  void FillGenericPluginsPage();
  void FillGeneralOptionsCaption();
  void FillGeneralAndAudioOptions();
  void FillEncodersOptionsPage();
  void FillfreedbOptionsPage();
  void FillUtilitiesCaption();
  void FillExtensionsPage();
  void FillHelpPage();

  // Page handlers a test can call like a click.
  void ListBox2Click();   // skin preview
  void Button3Click();    // Load Skin
  void ListBox1Click();   // VIS information
  void Button1Click();    // Start Plugin
  void Button2Click();    // Stop Plugin
  void ListBox3Click();   // DSP plug-in chosen
  void Button6Click();    // DSP Configure
  void ListBox4Click();   // input plug-in information
  void ListBox5Click();   // generic plug-in information
  void Button25Click();   // generic Configure
  void Button18Click();   // Default Options
  void Button22Click();   // Default Sliders
  // The encoder list (page 11).
  void EncodersComboBoxClick();  // shows the chosen encoder and makes it the current one
  void StoreEncoderFromControls(int n);
  void Button19Click();  // New
  void Button20Click();  // Remove
  void Button28Click();  // output folder
  // The freedb server list (page 12).
  void freedbServerAddressComboBoxClick();  // shows the chosen server and makes it the current one
  void StoreServerFromControls(int n);
  void NewServerButtonClick();
  void RemoveServerButtonClick();
  void ShowDSPPluginInfo();
  void ClearDSPPluginInfo();
  void ClearVisPluginInfo();
  // The CPU figure the deck's timer writes.
  void SetCPUUsageText(const QString &Text);

  QTreeWidget *TreeView1 = nullptr;
  QStackedWidget *Notebook1 = nullptr;
  // The working lists, alive only while the dialog shows.
  QStringList *VisPluginFiles = nullptr;
  QStringList *SkinEntries = nullptr;
  QStringList *DspPluginFiles = nullptr;
  QStringList *SpareList = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  QWidget *BuildInformationPage(QGroupBox *&Group, QPlainTextEdit *&Memo, const char *GroupName, const char *MemoName);
  QWidget *BuildSkinsPage();
  QWidget *BuildInputPluginsPage();
  QWidget *BuildVisPluginsPage();
  QWidget *BuildDSPPluginsPage();
  QWidget *BuildGenericPluginsPage();
  QWidget *BuildGeneralOptionsPage();
  QWidget *BuildAudioOptionsPage();
  QWidget *BuildEncodersOptionsPage();
  QWidget *BuildfreedbOptionsPage();
  QWidget *BuildUtilitiesPage();
  QWidget *BuildExtensionsPage();
  void FormShow();
  void FillEncoderList();
  void FillServerList();
  void FormHide();
  void TreeNodeChosen();
  QString CaptionText() const;
  bool Filling = false;  // fills set controls without writing settings back
  // The server-list download under way ("Get Servers List"): hiding the
  // dialog ends it.
  TCDDBConnect *ServersDownload = nullptr;

  QGroupBox *GroupBox1 = nullptr, *GroupBox4 = nullptr, *GroupBox3 = nullptr, *GroupBox24 = nullptr,
            *GroupBox2 = nullptr, *GroupBox12 = nullptr, *GroupBox13 = nullptr, *GroupBox9 = nullptr,
            *GroupBox15 = nullptr, *GroupBox33 = nullptr, *GeneralGroup = nullptr, *UtilitiesGroup = nullptr;
  QPlainTextEdit *Memo1 = nullptr, *Memo3 = nullptr, *Memo2 = nullptr, *Memo4 = nullptr, *Memo5 = nullptr,
                 *RichEdit1 = nullptr, *Memo6 = nullptr;
  QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr, *ListBox3 = nullptr, *ListBox4 = nullptr, *ListBox5 = nullptr;
  QLabel *Label31 = nullptr, *Label7 = nullptr, *Label9 = nullptr, *Label34 = nullptr, *Label40 = nullptr,
         *Label43 = nullptr, *Label45 = nullptr, *Label47 = nullptr, *Label49 = nullptr, *Label13 = nullptr;
  QLineEdit *LabeledEdit1 = nullptr, *LabeledEdit2 = nullptr, *LabeledEdit3 = nullptr, *LabeledEdit4 = nullptr,
            *LabeledEdit5 = nullptr, *LabeledEdit6 = nullptr, *LabeledEdit7 = nullptr, *LabeledEdit8 = nullptr,
            *LabeledEdit9 = nullptr, *EmailSubmitEdit = nullptr, *EncoderOutputFileEdit = nullptr,
            *CDTracksFormattingEdit = nullptr, *EncodersCmdLineLabeledEdit = nullptr,
            *EncoderOutputFileExtLabeledEdit = nullptr, *EncoderOutputDirLabeledEdit = nullptr,
            *freedbServerPortEdit = nullptr, *freedbServerPathEdit = nullptr, *freedbServerLatitudeEdit = nullptr,
            *freedbServerLongitudeEdit = nullptr, *freedbServerLocationEdit = nullptr;
  QComboBox *ComboBox3 = nullptr, *ComboBox4 = nullptr, *RecordingInputsComboBox = nullptr,
            *RecordingSampleRateComboBox = nullptr, *RecordingChannelsComboBox = nullptr, *EncodersComboBox = nullptr,
            *freedbServerAddressComboBox = nullptr, *EncoderInputBitsComboBox = nullptr,
            *freedbServerTypeComboBox = nullptr;
  QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr,
            *CheckBox5 = nullptr, *CheckBox6 = nullptr, *CheckBox7 = nullptr, *CheckBox8 = nullptr,
            *CheckBox9 = nullptr, *CheckBox10 = nullptr, *CheckBox11 = nullptr,
            *EncoderConvertUseOutputDirCheckBox = nullptr;
  QSlider *TrackBar1 = nullptr, *TrackBar2 = nullptr, *TrackBar3 = nullptr, *TrackBar4 = nullptr,
          *TrackBar5 = nullptr, *TrackBar6 = nullptr;
  QTableWidget *ExtensionsStringGrid = nullptr;
};

extern TPreferencesDialogForm *PreferencesDialogForm;
void CreatePreferencesDialogForm();

// The text of the What's New page: the file's lines, or the two-line note
// when the file cannot be read.
QStringList WhatsNewText(const QString &FileName);

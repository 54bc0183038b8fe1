/*
 * Builds and runs the non-modal preferences dialog: a tree on the left picks one of the stacked
 * pages on the right. Each page edits global settings records or the encoder and freedb server
 * lists, or it shows skin and plug-in information. Every page is built once in the constructor and
 * refilled from the settings on each show by SetAllPreferencesDialogOptions, with Filling set so
 * that the controls' change signals write nothing back. A control the person changes writes its
 * setting at once, and often the engine's matching variable too. Work outside the dialog (loading
 * a skin, starting a visual plug-in, resetting settings) goes through PreferencesDialogHooks,
 * whose empty hooks do nothing.
 */
#include "dialogs/PreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "cd/FreedbClient.h"
#include "cd/FreedbServers.h"
#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/ProgramVersionInfo.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "dialogs/PreferencesPages.h"
#include "dialogs/RecordingDialog.h"
#include "engine/BassBackEnd.h"
#include "engine/EncoderList.h"
#include "engine/EngineApi.h"
#include "plugins/VisualPluginHost.h"
#include "plugins/DspPluginHost.h"
#include "plugins/GeneralPluginHost.h"
#include "plugins/InputPluginHost.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinFiles.h"
#include "skin/SkinLoading.h"
#include "skin/SkinState.h"

// The single dialog. CreatePreferencesDialogForm sets it once and returns early if it already
// exists.
TPreferencesDialogForm *PreferencesDialogForm = nullptr;

// A function-local static, created on first use, so there is one hook set for the whole program
// and it exists before the dialog does.
TPreferencesDialogHooks &PreferencesDialogHooks() {
  static TPreferencesDialogHooks hooks;
  return hooks;
}

namespace {

// Fixed text of the About page. FillAboutPage appends the version record's lines after it.
const char *const AboutText =
    "Velmora Audio Player plays music files, Internet radio, audio CDs and videos, "
    "in windows drawn from skins you can change.\n\n"
    "Everything it keeps (settings, playlist, library, presets, lists) lives in the "
    "folder of the program, so a copy of that folder is a complete copy of the player.\n\n"
    "Plug-ins extend it: input plug-ins read archives, playlists and pictures, DSP "
    "plug-ins change the sound, visualisation plug-ins draw the music, and general "
    "plug-ins add whatever their makers chose.";
// Fixed text of the Credits page, shown as is.
const char *const CreditsText =
    "Sound: the player's own sound library over libmpg123, FFmpeg, libopenmpt, "
    "SoundTouch, FFTW, TagLib, libcdio and SDL2.\n"
    "Video: GStreamer.  Windows: Qt.  Effects: LV2 through lilv.\n\n"
    "Thanks to everyone who made a skin or a plug-in.";
// Fixed text of the FAQ page, shown as is by FillFAQPage.
const char *const FAQText =
    "Q: Where are my settings kept?\n"
    "A: In velmap5.ini beside the program. \"Default Options\" on the General Options "
    "page deletes it when the program closes.\n\n"
    "Q: How do I install a skin?\n"
    "A: Put its folder or .vsk file into the \"skins\" folder, or open a .vsk file with "
    "the player; then choose it on the Skins page.\n\n"
    "Q: Where do plug-ins go?\n"
    "A: DSP plug-ins (vpdsp_*.so) into \"dspplugins\", general plug-ins (vpgen_*.so) into "
    "\"genplugins\", input plug-ins into \"inputplugins\" and visualisations (.svp) under "
    "\"visplugins\", all beside the program; the plug-in pages list what they find.\n\n"
    "Q: Why is there no sound from an analog CD track?\n"
    "A: Analog playback goes through the drive's own output, not the sound card.";
// Fixed text of the Help page, shown as is by FillHelpPage.
const char *const HelpText =
    "Shortcut keys (while a window of the player has the focus):\n"
    "  Ctrl+Alt+Z  previous      Ctrl+Alt+X  play      Ctrl+Alt+C  pause\n"
    "  Ctrl+Alt+V  stop          Ctrl+Alt+B  next      Ctrl+Alt+N  add files\n"
    "  Ctrl+Alt+Q / Ctrl+Alt+A  volume up / down       Ctrl+Alt+R  record\n"
    "  Ctrl+E  equalizer   Ctrl+P  playlist   Ctrl+G  visuals   Ctrl+D  library\n"
    "  F1  this help\n\n"
    "The keyboard's media keys work everywhere when \"Global Hotkeys support\" is on "
    "(General Options, from the next start).\n\n"
    "Right-click the main window for the menu: every page of this dialog, the "
    "windows of the player, the update check and Exit.\n\n"
    "Every change on these pages takes effect at once; options marked \"*\" on the "
    "Audio Options page apply from the next song.";

// One line of a label and its read-only field.
QLineEdit *AddLabeledEdit(QFormLayout *form, const QString &label, const char *name) {
  // The field is read-only because the plug-in pages fill it from the selected plug-in. Nothing
  // typed there would be stored anywhere.
  auto *edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  form->addRow(label, edit);
  return edit;
}

// Each of these helpers gives the new widget an object name, which is what a lookup by name such
// as findChild matches. The widget has no parent until a layout takes it.
QListWidget *NewListBox(const char *name) {
  auto *list = new QListWidget;
  list->setObjectName(QString::fromLatin1(name));
  return list;
}

QPushButton *NewButton(const QString &caption, const char *name) {
  auto *button = new QPushButton(caption);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QLabel *NewLabel(const char *name) {
  auto *label = new QLabel;
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// The page step is 1, so a click in the groove moves the bar one unit. For the MOD bars with a
// maximum of 2, that is one mode per click. The minimum defaults to 0; a caller that needs another
// one, as for TrackBar1, sets it afterwards.
QSlider *NewTrackBar(const char *name, int maximum, int minimum = 0) {
  auto *bar = new QSlider(Qt::Horizontal);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(minimum, maximum);
  bar->setPageStep(1);
  bar->setTickPosition(QSlider::TicksBelow);
  return bar;
}

// A plug-in page: a group box holding a list, the information fields under
// it, and whatever the caller adds below.
struct TListPage {
  // Page is the widget handed to the notebook. Group and List become the caller's members. Inner
  // takes extra rows such as buttons, and Fields takes the label-and-field rows.
  QWidget *Page;
  QGroupBox *Group;
  QVBoxLayout *Inner;
  QListWidget *List;
  QFormLayout *Fields;
};
// The list gets stretch 1 inside the group so it takes the spare height, while the field rows keep
// their natural height below it.
TListPage NewListPage(const char *groupName, const char *listName) {
  TListPage p;
  p.Page = new QWidget;
  auto *layout = new QVBoxLayout(p.Page);
  p.Group = new QGroupBox;
  p.Group->setObjectName(QString::fromLatin1(groupName));
  p.Inner = new QVBoxLayout(p.Group);
  p.List = NewListBox(listName);
  p.Fields = new QFormLayout;
  p.Inner->addWidget(p.List, 1);
  p.Inner->addLayout(p.Fields);
  layout->addWidget(p.Group);
  return p;
}

// Strips the program folder and its slash from the front, comparing case-sensitively. With the
// folder /opt/p, the path /opt/p/skins/Blue becomes skins/Blue; a path outside the folder comes
// back whole.
QString RelativeToProgramFolder(const QString &path) {
  const QString folder = ProgramFolderPath() + QLatin1Char('/');
  return path.startsWith(folder) ? path.mid(folder.size()) : path;
}

// A stored plug-in name and a listed one name the same file: letter case
// aside, and with backslashes (names stored by older versions) read as "/".
bool SamePluginName(QString stored, const QString &listed) {
  // stored is taken by value, so the replace changes only a copy. Example: a stored Sub\Foo.svp
  // matches a listed sub/foo.svp.
  return stored.replace(QLatin1Char('\\'), QLatin1Char('/')).compare(listed, Qt::CaseInsensitive) == 0;
}

// Calls a std::function hook only when it is set. An empty hook yields a value-initialised result
// instead: an empty QString for LoadSkin, false for StartVisPlugin, and nothing for void hooks.
// The callers below read those defaults as "nothing happened".
template <typename Hook, typename... Args>
auto CallHook(const Hook &hook, Args &&...args) {
  using Result = decltype(hook(std::forward<Args>(args)...));
  if (!hook) return Result();
  return hook(std::forward<Args>(args)...);
}

}  // namespace

// Returns the file's text split at each newline, or two fixed lines when the file cannot be
// opened. FillWhatsNewPage joins the lines back with newlines.
QStringList WhatsNewText(const QString &FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return {QStringLiteral("File What's New.txt  was NOT found !!!"),
            QStringLiteral("Make sure Velmora Audio Player was installed properly.")};
  return DecodeFileText(file.readAll()).split(QLatin1Char('\n'));
}

// ---- Construction ----------------------------------------------------------------

TPreferencesDialogForm::TPreferencesDialogForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PreferencesDialogForm"));
  setWindowTitle(QStringLiteral("Velmora Audio Player Preferences Dialog"));
  // Non-modal, so the player's other windows stay usable while the dialog shows.
  setModal(false);
  auto *outer = new QVBoxLayout(this);
  auto *panel1 = new QHBoxLayout;
  TreeView1 = new QTreeWidget;
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setFixedWidth(170);
  // The node table is flat. A level-0 node, or any node before the first top-level item, starts a
  // top-level item; any other node becomes a child of the last top-level item. The tree therefore
  // has at most two levels, which TreeItemAt relies on.
  QTreeWidgetItem *parentItem = nullptr;
  for (const TPreferencesTreeNode &node : PreferencesTreeNodes) {
    QTreeWidgetItem *item = nullptr;
    if (node.Level == 0 || !parentItem) {
      item = new QTreeWidgetItem(TreeView1);
      parentItem = item;
    } else {
      item = new QTreeWidgetItem(parentItem);
    }
    item->setText(0, QString::fromLatin1(node.Text));
  }
  TreeView1->expandAll();
  Notebook1 = new QStackedWidget;
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  // Pages are added in the order 0 to PreferencesPageCount-1, so each page constant is also its
  // index in the stack. SetNotebookPage, CurrentPage and TreeNodeChosen all rely on that.
  for (int page = 0; page < PreferencesPageCount; ++page) {
    QWidget *widget = nullptr;
    switch (page) {
      // The four information pages and Help share one builder. Its reference parameters store the
      // group box and memo into whichever members are passed.
      case PageAbout: widget = BuildInformationPage(GroupBox1, Memo1, "GroupBox1", "Memo1"); break;
      case PageWhatsNew: widget = BuildInformationPage(GroupBox4, Memo3, "GroupBox4", "Memo3"); break;
      case PageCredits: widget = BuildInformationPage(GroupBox3, Memo2, "GroupBox3", "Memo2"); break;
      case PageFAQ: widget = BuildInformationPage(GroupBox24, Memo4, "GroupBox24", "Memo4"); break;
      case PageSkins: widget = BuildSkinsPage(); break;
      case PageInputPlugins: widget = BuildInputPluginsPage(); break;
      case PageVisPlugins: widget = BuildVisPluginsPage(); break;
      case PageDSPPlugins: widget = BuildDSPPluginsPage(); break;
      case PageGenericPlugins: widget = BuildGenericPluginsPage(); break;
      case PageGeneralOptions: widget = BuildGeneralOptionsPage(); break;
      case PageAudioOptions: widget = BuildAudioOptionsPage(); break;
      case PageEncodersOptions: widget = BuildEncodersOptionsPage(); break;
      case PagefreedbOptions: widget = BuildfreedbOptionsPage(); break;
      case PageUtilities: widget = BuildUtilitiesPage(); break;
      case PageExtensions: widget = BuildExtensionsPage(); break;
      case PageHelp: widget = BuildInformationPage(GroupBox2, Memo5, "GroupBox2", "Memo5"); break;
    }
    // Object names Page0, Page1 and so on follow the same page numbers.
    widget->setObjectName(QStringLiteral("Page%1").arg(page));
    Notebook1->addWidget(widget);
  }
  panel1->addWidget(TreeView1);
  panel1->addWidget(Notebook1, 1);
  outer->addLayout(panel1, 1);
  // Panel2: the maker's links.
  auto *panel2 = new QHBoxLayout;
  auto *web = new QLabel(QStringLiteral("<a href=\"https://velmora.org/\">velmora.org</a>"));
  auto *mail = new QLabel(QStringLiteral("<a href=\"mailto:player@velmora.org\">player@velmora.org</a>"));
  for (QLabel *link : {web, mail}) {
    // External opening is off, so an activated link goes to OpenWebAddress instead of Qt's own
    // handler.
    link->setOpenExternalLinks(false);
    connect(link, &QLabel::linkActivated, this, [](const QString &address) { OpenWebAddress(address); });
    panel2->addWidget(link);
  }
  panel2->addStretch(1);
  outer->addLayout(panel2);
  // Clicks and arrow keys on the tree turn the page; a heading keeps it.
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeNodeChosen(); });
  // The size is fixed before centring, so rect() already has the final size. The dialog is centred
  // on the primary screen's work area, not on the deck.
  setFixedSize(760, 520);
  if (QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// Group and Memo refer to the caller's member pointers, so one builder fills whichever pair the
// constructor names.
QWidget *TPreferencesDialogForm::BuildInformationPage(QGroupBox *&Group, QPlainTextEdit *&Memo, const char *GroupName,
                                                      const char *MemoName) {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  Group = new QGroupBox;
  Group->setObjectName(QString::fromLatin1(GroupName));
  auto *inner = new QVBoxLayout(Group);
  Memo = new QPlainTextEdit;
  Memo->setObjectName(QString::fromLatin1(MemoName));
  Memo->setReadOnly(true);
  inner->addWidget(Memo);
  layout->addWidget(Group);
  return page;
}

QWidget *TPreferencesDialogForm::BuildSkinsPage() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  GroupBox12 = new QGroupBox;
  GroupBox12->setObjectName(QStringLiteral("GroupBox12"));
  auto *inner = new QVBoxLayout(GroupBox12);
  ListBox2 = NewListBox("ListBox2");
  Label31 = NewLabel("Label31");
  RichEdit1 = new QPlainTextEdit;
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setReadOnly(true);
  auto *buttons = new QHBoxLayout;
  QPushButton *load = NewButton(QStringLiteral("Load Skin"), "Button3");
  QPushButton *making = NewButton(QStringLiteral("Making Skins"), "Button7");
  buttons->addWidget(load);
  buttons->addWidget(making);
  buttons->addStretch(1);
  inner->addWidget(ListBox2, 2);
  inner->addWidget(Label31);
  inner->addWidget(RichEdit1, 1);
  inner->addLayout(buttons);
  layout->addWidget(GroupBox12);
  // A click shows the line's readme; a double click and the Load Skin button both load the skin
  // through Button3Click.
  connect(ListBox2, &QListWidget::itemClicked, this, [this] { ListBox2Click(); });
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { Button3Click(); });
  connect(load, &QPushButton::clicked, this, [this] { Button3Click(); });
  // The Making Skins button only shows a fixed message.
  connect(making, &QPushButton::clicked, this, [] {
    ShowMessage(QStringLiteral("Made a skin for Velmora Audio Player? Send it to skins@velmora.org and "
                               "we will share it with everyone."));
  });
  return page;
}

QWidget *TPreferencesDialogForm::BuildInputPluginsPage() {
  const TListPage p = NewListPage("GroupBox13", "ListBox4");
  GroupBox13 = p.Group;
  ListBox4 = p.List;
  LabeledEdit8 = AddLabeledEdit(p.Fields, QStringLiteral("Description"), "LabeledEdit8");
  LabeledEdit9 = AddLabeledEdit(p.Fields, QStringLiteral("Version"), "LabeledEdit9");
  // The input and generic plug-in lists react to currentRowChanged, so arrow keys update their
  // fields too. The visual and DSP lists react only to clicks.
  connect(ListBox4, &QListWidget::currentRowChanged, this, [this] { ListBox4Click(); });
  return p.Page;
}

QWidget *TPreferencesDialogForm::BuildVisPluginsPage() {
  const TListPage p = NewListPage("GroupBox9", "ListBox1");
  GroupBox9 = p.Group;
  ListBox1 = p.List;
  LabeledEdit3 = AddLabeledEdit(p.Fields, QStringLiteral("Format"), "LabeledEdit3");
  LabeledEdit4 = AddLabeledEdit(p.Fields, QStringLiteral("Name"), "LabeledEdit4");
  LabeledEdit5 = AddLabeledEdit(p.Fields, QStringLiteral("Version"), "LabeledEdit5");
  Memo6 = new QPlainTextEdit;
  Memo6->setObjectName(QStringLiteral("Memo6"));
  Memo6->setReadOnly(true);
  Memo6->setMaximumHeight(90);
  p.Fields->addRow(QStringLiteral("Data handled"), Memo6);
  auto *buttons = new QHBoxLayout;
  QPushButton *start = NewButton(QStringLiteral("Start Plugin"), "Button1");
  QPushButton *stop = NewButton(QStringLiteral("Stop Plugin"), "Button2");
  buttons->addWidget(start);
  buttons->addWidget(stop);
  buttons->addStretch(1);
  p.Inner->addLayout(buttons);
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  // A double click starts the plug-in just as Start Plugin does.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Button1Click(); });
  connect(start, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(stop, &QPushButton::clicked, this, [this] { Button2Click(); });
  return p.Page;
}

QWidget *TPreferencesDialogForm::BuildDSPPluginsPage() {
  const TListPage p = NewListPage("GroupBox15", "ListBox3");
  GroupBox15 = p.Group;
  ListBox3 = p.List;
  LabeledEdit1 = AddLabeledEdit(p.Fields, QStringLiteral("Description"), "LabeledEdit1");
  LabeledEdit2 = AddLabeledEdit(p.Fields, QStringLiteral("Version"), "LabeledEdit2");
  QPushButton *configure = NewButton(QStringLiteral("Configure"), "Button6");
  p.Inner->addWidget(configure, 0, Qt::AlignLeft);
  connect(ListBox3, &QListWidget::itemClicked, this, [this] { ListBox3Click(); });
  // Configure acts on the active DSP plug-in, not on the selected line.
  connect(configure, &QPushButton::clicked, this, [this] { Button6Click(); });
  return p.Page;
}

QWidget *TPreferencesDialogForm::BuildGenericPluginsPage() {
  const TListPage p = NewListPage("GroupBox33", "ListBox5");
  GroupBox33 = p.Group;
  ListBox5 = p.List;
  LabeledEdit6 = AddLabeledEdit(p.Fields, QStringLiteral("Description"), "LabeledEdit6");
  LabeledEdit7 = AddLabeledEdit(p.Fields, QStringLiteral("Version"), "LabeledEdit7");
  QPushButton *configure = NewButton(QStringLiteral("Configure"), "Button25");
  p.Inner->addWidget(configure, 0, Qt::AlignLeft);
  connect(ListBox5, &QListWidget::currentRowChanged, this, [this] { ListBox5Click(); });
  connect(configure, &QPushButton::clicked, this, [this] { Button25Click(); });
  return p.Page;
}

QWidget *TPreferencesDialogForm::BuildGeneralOptionsPage() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  GeneralGroup = new QGroupBox;
  GeneralGroup->setObjectName(QStringLiteral("GeneralGroup"));
  auto *grid = new QGridLayout(GeneralGroup);
  // (check box, caption, setting, what else the change does)
  struct Option {
    // box is a reference to a member pointer, so the loop below creates each check box straight
    // into CheckBox1 and the others. setting names the settings record that the box edits.
    QCheckBox *&box;
    const char *name;
    const char *caption;
    SettingsVariableBooleanRecord &setting;
    std::function<void(bool)> also;
  };
  // The array order fixes the grid rows, from row 0 (Always on Top) to row 8 (Advanced Playlist
  // mode). The note placed at row 3 and the ? button placed at row 8 depend on that order.
  const Option options[] = {
      {CheckBox1, "CheckBox1", "Always on Top", Options_StayOnTopState,
       [this](bool on) {
         SetStayOnTopForAllSkinForms(SkinForms, on);
         ApplyStayOnTopToAllSkinForms();
         const bool shown = isVisible();
         // In Qt, changing a window flag on a shown window hides it, so the dialog is shown again
         // when it was visible before.
         setWindowFlag(Qt::WindowStaysOnTopHint, on);
         if (shown) show();
       }},
      {CheckBox4, "CheckBox4", "Show Splash Screen", Options_ShowSplashScreen, nullptr},
      {CheckBox5, "CheckBox5", "Screen Saver Enabled", Options_ScreenSaverState, nullptr},
      {CheckBox8, "CheckBox8", "Global Hotkeys support", Options_EnableWideHotkeysSupport, nullptr},
      {CheckBox10, "CheckBox10", "Application Title scrolling", Options_ApplicationTitleScrolling,
       [](bool) { CallHook(PreferencesDialogHooks().RestoreApplicationTitle); }},
      {CheckBox11, "CheckBox11", "Minimize to Tray", Options_MinimizeToTrayState, nullptr},
      {CheckBox6, "CheckBox6", "Halt Playback on Defective File", Options_PlaylistHaltOnDefectiveFile,
       [](bool on) { PlaylistHaltOnDefectiveFile = on; }},
      {CheckBox7, "CheckBox7", "Add Subdirectories too on ADD-DIR", Options_PlaylistAddSubDirectories, nullptr},
      {CheckBox9, "CheckBox9", "Advanced Playlist mode", Options_PlaylistAdvancedMode, nullptr},
  };
  int row = 0;
  for (const Option &option : options) {
    option.box = new QCheckBox(QString::fromLatin1(option.caption));
    option.box->setObjectName(QString::fromLatin1(option.name));
    SettingsVariableBooleanRecord *setting = &option.setting;
    const std::function<void(bool)> also = option.also;
    // While Filling, a toggle only moves the box. Neither the setting nor the extra action runs,
    // so refilling the page from the settings cannot rewrite them or repeat side effects such as
    // stay-on-top.
    connect(option.box, &QCheckBox::toggled, this, [this, setting, also](bool on) {
      if (Filling) return;
      setting->Value = on;
      if (also) also(on);
    });
    grid->addWidget(option.box, row++, 0);
  }
  // Placed at row 3, column 1, beside Global Hotkeys support, which is the fourth entry of the
  // array.
  auto *hotkeysNote = new QLabel(QStringLiteral("--> Restart application to take affect"));
  grid->addWidget(hotkeysNote, 3, 1);
  QPushButton *explain = NewButton(QStringLiteral("?"), "Button26");
  explain->setFixedWidth(28);
  // Row 8 holds the ninth entry, Advanced Playlist mode, which this button explains.
  grid->addWidget(explain, 8, 1, Qt::AlignLeft);
  connect(explain, &QPushButton::clicked, this, [] {
    ShowMessage(QStringLiteral("With Advanced Playlist mode on, the playlist remembers pitch, tempo, equalizer "
                               "sample rate, equalizer and preamp for each song, and changes affect only the "
                               "playing song."));
  });
  auto *buttons = new QHBoxLayout;
  QPushButton *defaults = NewButton(QStringLiteral("Default Options"), "Button18");
  QPushButton *sliders = NewButton(QStringLiteral("Default Sliders"), "Button22");
  sliders->setToolTip(QStringLiteral("Reset Volume, Balance, Pitch, Tempo, Samplerate, EQ Preamp Controls"));
  buttons->addWidget(defaults);
  buttons->addWidget(sliders);
  buttons->addStretch(1);
  connect(defaults, &QPushButton::clicked, this, [this] { Button18Click(); });
  connect(sliders, &QPushButton::clicked, this, [this] { Button22Click(); });
  layout->addWidget(GeneralGroup);
  layout->addLayout(buttons);
  layout->addStretch(1);
  return page;
}

QWidget *TPreferencesDialogForm::BuildAudioOptionsPage() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  auto *bass = new QGroupBox(QStringLiteral("BASS Audio Library Options"));
  auto *form = new QFormLayout(bass);
  ComboBox3 = new QComboBox;
  ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
  ComboBox4 = new QComboBox;
  ComboBox4->setObjectName(QStringLiteral("ComboBox4"));
  form->addRow(QStringLiteral("DSP Sampling Rate *"), ComboBox3);
  form->addRow(QStringLiteral("CD Playback Method"), ComboBox4);
  // A track bar with its label on the right.
  auto addBar = [&](QFormLayout *to, const QString &caption, QSlider *&bar, const char *name, int maximum,
                    QLabel *&label, const char *labelName) {
    // bar and label are references to member pointers, so the widgets created here land in
    // TrackBar1, Label40 and the other members.
    bar = NewTrackBar(name, maximum);
    label = NewLabel(labelName);
    label->setMinimumWidth(90);
    auto *row = new QHBoxLayout;
    row->addWidget(bar, 1);
    row->addWidget(label);
    to->addRow(caption, row);
  };
  // addBar gives the range 0 to 5000; the minimum is then raised to 1, so the buffer bar cannot
  // reach 0.
  addBar(form, QStringLiteral("Buffer Length *"), TrackBar1, "TrackBar1", 5000, Label40, "Label40");
  TrackBar1->setMinimum(1);
  TrackBar1->setTickInterval(500);
  addBar(form, QStringLiteral("Fade In/Out"), TrackBar6, "TrackBar6", 10000, Label13, "Label13");
  TrackBar6->setTickInterval(1000);
  Label7 = NewLabel("Label7");
  Label9 = NewLabel("Label9");
  Label34 = NewLabel("Label34");
  form->addRow(QStringLiteral("BASS Version :"), Label7);
  form->addRow(QStringLiteral("Floating-point DSP :"), Label9);
  form->addRow(QStringLiteral("CPU Usage :"), Label34);
  auto *mod = new QGroupBox(QStringLiteral("MOD Options"));
  auto *modForm = new QFormLayout(mod);
  CheckBox3 = new QCheckBox(QStringLiteral("Disable Interpolation"));
  CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
  modForm->addRow(CheckBox3);
  // Each of the three MOD mode bars runs 0 to 2, one position per mode, and its label text comes
  // from the matching LabelText function.
  addBar(modForm, QStringLiteral("Ramping *"), TrackBar2, "TrackBar2", 2, Label43, "Label43");
  addBar(modForm, QStringLiteral("Surround *"), TrackBar3, "TrackBar3", 2, Label45, "Label45");
  addBar(modForm, QStringLiteral("Playback Mode *"), TrackBar4, "TrackBar4", 2, Label47, "Label47");
  addBar(modForm, QStringLiteral("Pan Separation"), TrackBar5, "TrackBar5", 100, Label49, "Label49");
  TrackBar5->setTickInterval(10);
  auto *note = new QLabel(QStringLiteral(
      "* Does not affect the current song. The DSP sampling rate applies after a restart.\n"
      "Analog CD playback bypasses volume, balance, DSPs and visuals."));
  note->setWordWrap(true);
  layout->addWidget(bass);
  layout->addWidget(mod);
  layout->addWidget(note);
  layout->addStretch(1);

  connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The index is checked against DSPSamplingRates because the box is filled from that list. With
    // a list of two rates, index 1 stores the second rate.
    if (Filling || index < 0 || index >= int(DSPSamplingRates.size())) return;
    Options_DSPSamplingRate.Value = DSPSamplingRates[size_t(index)];
  });
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (Filling || index < 0) return;
    // The method index goes both into the settings record and into the engine variable.
    Options_CDPlaybackMethod.Value = index;
    CDPlaybackModeSetting = index;
  });
  connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
    if (Filling) return;
    Options_NonInterpolatedMixingState.Value = on;
    ModuleNonInterpolatedSetting = on;
  });
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int value) {
    // The label is set before the Filling check, so it follows the bar even while the page is
    // being filled. The engine entry point is called only when it is set, after the engine
    // variable has changed. An exception from it is swallowed, and the setting is stored either
    // way.
    Label40->setText(BufferLengthLabelText(value));
    if (Filling) return;
    BufferLengthSetting = value;
    try {
      if (VELMAP_AUDIOVIDEO_API_SetBufferLength) VELMAP_AUDIOVIDEO_API_SetBufferLength();
    } catch (...) {
    }
    Options_BufferLength.Value = value;
  });
  connect(TrackBar2, &QSlider::valueChanged, this, [this](int value) {
    Label43->setText(RampingModeLabelText(value));
    if (Filling) return;
    // The engine's MOD variables are 16-bit; the bar ranges 0 to 2 and 0 to 100 fit easily.
    ModuleRampingSetting = int16_t(value);
    Options_RampingMode.Value = value;
  });
  connect(TrackBar3, &QSlider::valueChanged, this, [this](int value) {
    Label45->setText(SurroundModeLabelText(value));
    if (Filling) return;
    ModuleSurroundSetting = int16_t(value);
    Options_SurroundMode.Value = value;
  });
  connect(TrackBar4, &QSlider::valueChanged, this, [this](int value) {
    Label47->setText(MODPlaybackModeLabelText(value));
    if (Filling) return;
    ModulePlaybackModeSetting = int16_t(value);
    Options_MODPlaybackMode.Value = value;
  });
  connect(TrackBar5, &QSlider::valueChanged, this, [this](int value) {
    Label49->setText(QString::number(value));
    if (Filling) return;
    ModulePanSeparationSetting = int16_t(value);
    try {
      if (VELMAP_AUDIOVIDEO_API_SetModulePanSeparation) VELMAP_AUDIOVIDEO_API_SetModulePanSeparation();
    } catch (...) {
    }
    Options_MODPanSeperationLevel.Value = value;
  });
  connect(TrackBar6, &QSlider::valueChanged, this, [this](int value) {
    Label13->setText(QString::number(value) + QStringLiteral(" ms"));
    if (Filling) return;
    // Fade length in milliseconds, 0 to 10000, with ticks every second. It is only stored; no
    // engine entry point is called.
    FadeLengthSetting = value;
    Options_FadeIn_Out_Msecs.Value = value;
  });
  return page;
}

QWidget *TPreferencesDialogForm::BuildEncodersOptionsPage() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  auto *encoders = new QGroupBox(QStringLiteral("Encoders"));
  auto *encForm = new QFormLayout(encoders);
  // The list: an editable name box (Enter renames), the entry's command line,
  // extension and input bits (Enter or a choice stores them), and its buttons.
  EncodersComboBox = new QComboBox;
  EncodersComboBox->setObjectName(QStringLiteral("EncodersComboBox"));
  EncodersComboBox->setEditable(true);
  // NoInsert means that pressing Enter in the editable box adds no item. The returnPressed handler
  // below renames the shown entry instead.
  EncodersComboBox->setInsertPolicy(QComboBox::NoInsert);
  encForm->addRow(QStringLiteral("Encoder"), EncodersComboBox);
  EncodersCmdLineLabeledEdit = new QLineEdit;
  EncodersCmdLineLabeledEdit->setObjectName(QStringLiteral("EncodersCmdLineLabeledEdit"));
  // A field with its "?" button, which shows the field's note.
  auto withHelp = [this](QWidget *field, const char *name, QString (*text)()) {
    auto *row = new QHBoxLayout;
    row->addWidget(field, 1);
    QPushButton *help = NewButton(QStringLiteral("?"), name);
    help->setFixedWidth(28);
    row->addWidget(help);
    connect(help, &QPushButton::clicked, this, [text] { ShowMessage(text()); });
    return row;
  };
  encForm->addRow(QStringLiteral("Command line"), withHelp(EncodersCmdLineLabeledEdit, "Button24", CommandLineHelpText));
  EncoderOutputFileExtLabeledEdit = new QLineEdit;
  EncoderOutputFileExtLabeledEdit->setObjectName(QStringLiteral("EncoderOutputFileExtLabeledEdit"));
  EncoderInputBitsComboBox = new QComboBox;
  EncoderInputBitsComboBox->setObjectName(QStringLiteral("EncoderInputBitsComboBox"));
  // The input-bit choices. EncodersComboBoxClick selects the one whose text equals the entry's
  // EncInputBits, or none (-1) when no text matches.
  EncoderInputBitsComboBox->addItems({QStringLiteral("32"), QStringLiteral("24"), QStringLiteral("16"), QStringLiteral("8")});
  auto *extRow = new QHBoxLayout;
  extRow->addWidget(EncoderOutputFileExtLabeledEdit, 1);
  extRow->addWidget(new QLabel(QStringLiteral("Input bits")));
  extRow->addWidget(EncoderInputBitsComboBox);
  encForm->addRow(QStringLiteral("Extension"), extRow);
  auto *bitsNote = new QLabel(QStringLiteral("*Note: Try a lower Input Bits value if encoder doesn't work."));
  bitsNote->setObjectName(QStringLiteral("InputBitsNoteLabel"));
  encForm->addRow(bitsNote);
  auto *listButtons = new QHBoxLayout;
  QPushButton *newEncoder = NewButton(QStringLiteral("New"), "Button19");
  QPushButton *removeEncoder = NewButton(QStringLiteral("Remove"), "Button20");
  QPushButton *resetEncoders = NewButton(QStringLiteral("Reset List"), "Button17");
  for (QPushButton *button : {newEncoder, removeEncoder, resetEncoders}) listButtons->addWidget(button);
  listButtons->addStretch(1);
  encForm->addRow(listButtons);
  EncoderOutputDirLabeledEdit = new QLineEdit;
  EncoderOutputDirLabeledEdit->setObjectName(QStringLiteral("EncoderOutputDirLabeledEdit"));
  EncoderOutputDirLabeledEdit->setReadOnly(true);
  QPushButton *chooseFolder = NewButton(QStringLiteral("..."), "Button28");
  chooseFolder->setFixedWidth(32);
  QPushButton *openFolder = NewButton(QStringLiteral("Open"), "SpeedButton2");
  openFolder->setToolTip(QStringLiteral("Open the output folder"));
  // withHelp adds the field and then its ? button. The choose and Open buttons are inserted at
  // positions 1 and 2, so the row reads field, ..., Open, ?.
  QHBoxLayout *dirRow = withHelp(EncoderOutputDirLabeledEdit, "Button23", OutputFolderHelpText);
  dirRow->insertWidget(1, chooseFolder);
  dirRow->insertWidget(2, openFolder);
  encForm->addRow(QStringLiteral("Output folder"), dirRow);
  EncoderOutputFileEdit = new QLineEdit;
  EncoderOutputFileEdit->setObjectName(QStringLiteral("EncoderOutputFileEdit"));
  encForm->addRow(QStringLiteral("Output file"), EncoderOutputFileEdit);
  connect(EncodersComboBox, &QComboBox::activated, this, [this] { EncodersComboBoxClick(); });
  connect(EncodersComboBox->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    // Renames the entry numbered Options_LastUsedEncoder, the one whose fields are shown, because
    // the edited text may not match any item. A number out of range does nothing.
    const int n = Options_LastUsedEncoder.Value;
    if (n < 0 || n >= EncodersComboBox->count()) return;
    const QString name = EncodersComboBox->currentText();
    EncodersComboBox->setItemText(n, name);
    StoreEncoderFromControls(n);
  });
  // Enter in the command line or the extension field stores all four fields of the shown encoder.
  for (QLineEdit *edit : {EncodersCmdLineLabeledEdit, EncoderOutputFileExtLabeledEdit})
    connect(edit, &QLineEdit::returnPressed, this, [this] { StoreEncoderFromControls(Options_LastUsedEncoder.Value); });
  connect(EncoderInputBitsComboBox, &QComboBox::activated, this,
          [this] { StoreEncoderFromControls(Options_LastUsedEncoder.Value); });
  connect(newEncoder, &QPushButton::clicked, this, [this] { Button19Click(); });
  connect(removeEncoder, &QPushButton::clicked, this, [this] { Button20Click(); });
  connect(resetEncoders, &QPushButton::clicked, this, [this] {
    // Replaces the whole list with the default lines and refills the box, which selects the
    // last-used entry, or entry 0 when that number is now out of range.
    SetEncodersFromList(DefaultEncoderLines());
    FillEncoderList();
  });
  connect(chooseFolder, &QPushButton::clicked, this, [this] { Button28Click(); });
  connect(openFolder, &QPushButton::clicked, this, [] {
    QString folder = Options_RecordingOutputDir.Value;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    OpenFolderOfPath(folder + QLatin1Char('/'));
  });
  CDTracksFormattingEdit = new QLineEdit;
  CDTracksFormattingEdit->setObjectName(QStringLiteral("CDTracksFormattingEdit"));
  encForm->addRow(QStringLiteral("CD track names"),
                  withHelp(CDTracksFormattingEdit, "Button27", CDTracksFormatHelpText));
  EncoderConvertUseOutputDirCheckBox = new QCheckBox(QStringLiteral("Always to Output Dir"));
  EncoderConvertUseOutputDirCheckBox->setObjectName(QStringLiteral("EncoderConvertUseOutputDirCheckBox"));
  encForm->addRow(EncoderConvertUseOutputDirCheckBox);
  auto *recording = new QGroupBox(QStringLiteral("Recording Settings"));
  auto *recForm = new QFormLayout(recording);
  RecordingSampleRateComboBox = new QComboBox;
  RecordingSampleRateComboBox->setObjectName(QStringLiteral("RecordingSampleRateComboBox"));
  // Recording rates come from the same list as the DSP rates, so the box index doubles as an index
  // into DSPSamplingRates in the handler below and in DSPSamplingRateIndex.
  for (int rate : DSPSamplingRates) RecordingSampleRateComboBox->addItem(QString::number(rate) + QStringLiteral(" Hz"));
  RecordingChannelsComboBox = new QComboBox;
  RecordingChannelsComboBox->setObjectName(QStringLiteral("RecordingChannelsComboBox"));
  RecordingChannelsComboBox->addItems({QStringLiteral("Mono"), QStringLiteral("Stereo")});
  RecordingInputsComboBox = new QComboBox;
  RecordingInputsComboBox->setObjectName(QStringLiteral("RecordingInputsComboBox"));
  recForm->addRow(QStringLiteral("Sampling rate"), RecordingSampleRateComboBox);
  recForm->addRow(QStringLiteral("Channels"), RecordingChannelsComboBox);
  recForm->addRow(QStringLiteral("Source"), RecordingInputsComboBox);
  layout->addWidget(encoders);
  layout->addWidget(recording);
  layout->addStretch(1);
  // Enter stores the field; leaving it without Enter puts the stored value back.
  const struct {
    QLineEdit *edit;
    SettingsVariableStringRecord *setting;
  } storedOnEnter[] = {{EncoderOutputFileEdit, &Options_EncoderOutputFile},
                       {CDTracksFormattingEdit, &Options_CDTracksFormatting}};
  for (const auto &field : storedOnEnter) {
    QLineEdit *edit = field.edit;
    SettingsVariableStringRecord *setting = field.setting;
    connect(edit, &QLineEdit::returnPressed, this, [this, edit, setting] {
      setting->Value = edit->text();
      // Only a change to the output file setting refreshes the recording dialog's fields, and only
      // while that dialog is visible.
      if (setting == &Options_EncoderOutputFile && RecordingDialogForm && RecordingDialogForm->isVisible())
        RecordingDialogForm->UpdateLabeledEditControlsForRecording();
    });
    // Qt emits editingFinished after returnPressed on Enter, so after Enter the value put back is
    // the one just stored and the field keeps what was typed.
    connect(edit, &QLineEdit::editingFinished, this, [edit, setting] { edit->setText(setting->Value); });
  }
  connect(EncoderConvertUseOutputDirCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    if (!Filling) Options_EncoderConvertUseOutputDir.Value = on;
  });
  connect(RecordingSampleRateComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (Filling || index < 0) return;
    Options_RecordingSamplingRate.Value = DSPSamplingRates[size_t(index)];
    RecordingSampleRateSetting = uint32_t(Options_RecordingSamplingRate.Value);
  });
  connect(RecordingChannelsComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (Filling || index < 0) return;
    // Index 0 (Mono) stores 1 channel and index 1 (Stereo) stores 2. FillEncodersOptionsPage maps
    // them back the same way.
    Options_RecordingChannels.Value = index + 1;
    RecordingChannelsSetting = uint8_t(index + 1);
  });
  connect(RecordingInputsComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (Filling || index < 0) return;
    // The source index is stored before SelectRecordingInputs runs, and the recording dialog is
    // refreshed after both.
    Options_RecordingSourceInput.Value = index;
    SelectRecordingInputs();
    if (RecordingDialogForm && RecordingDialogForm->isVisible()) RecordingDialogForm->UpdateLabeledEditControlsForRecording();
  });
  return page;
}

QWidget *TPreferencesDialogForm::BuildfreedbOptionsPage() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  auto *group = new QGroupBox(QStringLiteral("freedb Options"));
  auto *form = new QFormLayout(group);
  CheckBox2 = new QCheckBox(QStringLiteral("Use freedb Support"));
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  EmailSubmitEdit = new QLineEdit;
  EmailSubmitEdit->setObjectName(QStringLiteral("EmailSubmitEdit"));
  form->addRow(CheckBox2);
  form->addRow(QStringLiteral("User Login E-mail "), EmailSubmitEdit);
  // The server list: an editable address box (Enter renames), the entry's
  // fields (Enter stores them), and the list's buttons.
  freedbServerAddressComboBox = new QComboBox;
  freedbServerAddressComboBox->setObjectName(QStringLiteral("freedbServerAddressComboBox"));
  freedbServerAddressComboBox->setEditable(true);
  freedbServerAddressComboBox->setInsertPolicy(QComboBox::NoInsert);
  form->addRow(QStringLiteral("Server"), freedbServerAddressComboBox);
  freedbServerTypeComboBox = new QComboBox;
  freedbServerTypeComboBox->setObjectName(QStringLiteral("freedbServerTypeComboBox"));
  freedbServerTypeComboBox->addItem(QStringLiteral("http"));
  form->addRow(QStringLiteral("Type"), freedbServerTypeComboBox);
  const struct {
    // edit is a reference to a member pointer, so each new line edit is stored straight into its
    // member.
    QLineEdit *&edit;
    const char *name;
    const char *label;
  } fields[] = {{freedbServerPortEdit, "freedbServerPortEdit", "Port"},
                {freedbServerPathEdit, "freedbServerPathEdit", "Path"},
                {freedbServerLatitudeEdit, "freedbServerLatitudeEdit", "Latitude"},
                {freedbServerLongitudeEdit, "freedbServerLongitudeEdit", "Longitude"},
                {freedbServerLocationEdit, "freedbServerLocationEdit", "Location"}};
  for (const auto &field : fields) {
    field.edit = new QLineEdit;
    field.edit->setObjectName(QString::fromLatin1(field.name));
    form->addRow(QString::fromLatin1(field.label), field.edit);
    // Enter in any of the five fields stores the whole shown server, numbered
    // Options_freedbLastUsedServer.
    connect(field.edit, &QLineEdit::returnPressed, this,
            [this] { StoreServerFromControls(Options_freedbLastUsedServer.Value); });
  }
  auto *buttons = new QHBoxLayout;
  QPushButton *getServers = NewButton(QStringLiteral("Get Servers List"), "GetServersButton");
  QPushButton *newServer = NewButton(QStringLiteral("New Server"), "NewServerButton");
  QPushButton *removeServer = NewButton(QStringLiteral("Remove Server"), "RemoveServerButton");
  QPushButton *resetServers = NewButton(QStringLiteral("Reset Server List"), "ResetServersButton");
  for (QPushButton *button : {getServers, newServer, removeServer, resetServers}) buttons->addWidget(button);
  form->addRow(buttons);
  form->addRow(new QLabel(QStringLiteral("Note : cddbp servers are NOT supported, only http servers.")));
  layout->addWidget(group);
  layout->addStretch(1);
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
    if (!Filling) Options_UsefreedbSupportState.Value = on;
  });
  // An address without "@" gives way to the one before it.
  connect(EmailSubmitEdit, &QLineEdit::editingFinished, this, [this] {
    // Example: with a@b stored, typing nobody puts a@b back into the field. When the stored value
    // lacks @ as well, the default is stored and shown first. Text containing @ is stored as
    // typed.
    if (!EmailSubmitEdit->text().contains(QLatin1Char('@'))) {
      if (!Options_freedbUserEmail.Value.contains(QLatin1Char('@')))
        Options_freedbUserEmail.Value = Options_freedbUserEmail.Default;
      EmailSubmitEdit->setText(Options_freedbUserEmail.Value);
    }
    Options_freedbUserEmail.Value = EmailSubmitEdit->text();
  });
  connect(freedbServerAddressComboBox, &QComboBox::activated, this, [this] { freedbServerAddressComboBoxClick(); });
  connect(freedbServerAddressComboBox->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    const int n = Options_freedbLastUsedServer.Value;
    if (n < 0 || n >= freedbServerAddressComboBox->count()) return;
    freedbServerAddressComboBox->setItemText(n, freedbServerAddressComboBox->currentText());
    StoreServerFromControls(n);
  });
  connect(freedbServerTypeComboBox, &QComboBox::activated, this,
          [this] { StoreServerFromControls(Options_freedbLastUsedServer.Value); });
  connect(getServers, &QPushButton::clicked, this, [this, getServers] {
    // The dialog stays live while the list downloads: one download at a time.
    if (ServersDownload) return;
    // client lives on this lambda's stack. ServersDownload points to it only while the download
    // runs, so hideEvent can cancel it and a second click returns at once. The button is also
    // disabled meanwhile.
    TCDDBConnect client;
    ServersDownload = &client;
    getServers->setEnabled(false);
    LoadfreedbServersFromInternet(client);
    ServersDownload = nullptr;
    getServers->setEnabled(true);
    // The box is refilled from freedbServers afterwards, whatever the download did.
    FillServerList();
  });
  connect(newServer, &QPushButton::clicked, this, [this] { NewServerButtonClick(); });
  connect(removeServer, &QPushButton::clicked, this, [this] { RemoveServerButtonClick(); });
  connect(resetServers, &QPushButton::clicked, this, [this] {
    QStringList lines;
    // ResetServerListToDefault fills lines with the default server lines. They then replace the
    // list, and the box is refilled.
    ResetServerListToDefault(lines);
    UpdatefreedbServersFromLines(lines);
    FillServerList();
  });
  return page;
}

void TPreferencesDialogForm::FillServerList() {
  // Refills the address box from the list and resets an out-of-range last-used number to 0. It
  // then selects that server and shows its fields. An empty list leaves the box empty and the
  // number unchanged.
  freedbServerAddressComboBox->clear();
  for (int i = 0; i < freedbServers.count; ++i) freedbServerAddressComboBox->addItem(freedbServers.servers[i].host);
  if (freedbServers.count == 0) return;
  if (Options_freedbLastUsedServer.Value < 0 || Options_freedbLastUsedServer.Value >= freedbServers.count)
    Options_freedbLastUsedServer.Value = 0;
  freedbServerAddressComboBox->setCurrentIndex(Options_freedbLastUsedServer.Value);
  freedbServerAddressComboBoxClick();
}

void TPreferencesDialogForm::freedbServerAddressComboBoxClick() {
  const int i = freedbServerAddressComboBox->currentIndex();
  if (i < 0 || i >= freedbServers.count) return;
  const freedbServerStructure &server = freedbServers.servers[i];
  // The type box has one choice, so it always returns to http. Selecting a server also makes it
  // the last used.
  freedbServerTypeComboBox->setCurrentIndex(0);
  freedbServerPortEdit->setText(server.port);
  freedbServerPathEdit->setText(server.path);
  freedbServerLatitudeEdit->setText(server.latitude);
  freedbServerLongitudeEdit->setText(server.longitude);
  freedbServerLocationEdit->setText(server.description);
  Options_freedbLastUsedServer.Value = i;
}

void TPreferencesDialogForm::StoreServerFromControls(int n) {
  if (n < 0 || n >= freedbServers.count) return;
  freedbServerStructure &server = freedbServers.servers[n];
  // The line form is compared before and after the write, so the list counts as changed only when
  // a field really changed. An Enter that changes nothing marks nothing.
  const QString before = freedbServerLine(server);
  server.host = freedbServerAddressComboBox->currentText();
  server.serverType = TServerType1::HTTP;  // the only type the box offers
  server.protocolLevel = 5;
  server.port = freedbServerPortEdit->text();
  server.path = freedbServerPathEdit->text();
  server.latitude = freedbServerLatitudeEdit->text();
  server.longitude = freedbServerLongitudeEdit->text();
  server.description = freedbServerLocationEdit->text();
  if (freedbServerLine(server) != before) MarkfreedbServersChanged();
}

void TPreferencesDialogForm::NewServerButtonClick() {
  // At MaxfreedbServers the button does nothing. The placeholder values go into the controls first
  // and are then stored, so StoreServerFromControls reads them, including the placeholder name now
  // current in the box.
  if (freedbServers.count >= MaxfreedbServers) return;
  MarkfreedbServersChanged();
  // count is raised before the store, because StoreServerFromControls ignores any n at or past
  // count.
  const int n = freedbServers.count++;
  freedbServerAddressComboBox->addItem(QStringLiteral("Enter freedb server name"));
  freedbServerAddressComboBox->setCurrentIndex(n);
  freedbServerTypeComboBox->setCurrentIndex(0);
  freedbServerPortEdit->setText(QStringLiteral("80"));
  freedbServerPathEdit->setText(QStringLiteral("/~cddb/cddb.cgi"));
  freedbServerLatitudeEdit->setText(QStringLiteral("N000.00"));
  freedbServerLongitudeEdit->setText(QStringLiteral("W000.00"));
  freedbServerLocationEdit->setText(QStringLiteral("Random freedb server"));
  StoreServerFromControls(n);
  freedbServerAddressComboBoxClick();
}

void TPreferencesDialogForm::RemoveServerButtonClick() {
  const int i = freedbServerAddressComboBox->currentIndex();
  // The last server cannot be removed. Later entries move down one place and the freed slot is
  // reset. Example: with three servers, removing 1 moves 2 into 1, leaves two servers, and selects
  // 0.
  if (freedbServers.count < 2 || i < 0 || i >= freedbServers.count) return;
  for (int k = i; k + 1 < freedbServers.count; ++k) freedbServers.servers[k] = freedbServers.servers[k + 1];
  freedbServers.servers[--freedbServers.count] = freedbServerStructure{};
  MarkfreedbServersChanged();
  freedbServerAddressComboBox->removeItem(i);
  freedbServerAddressComboBox->setCurrentIndex(i > 0 ? i - 1 : 0);
  freedbServerAddressComboBoxClick();
}

QWidget *TPreferencesDialogForm::BuildUtilitiesPage() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  UtilitiesGroup = new QGroupBox;
  UtilitiesGroup->setObjectName(QStringLiteral("UtilitiesGroup"));
  auto *inner = new QHBoxLayout(UtilitiesGroup);
  QPushButton *device = NewButton(QStringLiteral("Sound Device Info"), "Button4");
  QPushButton *drives = NewButton(QStringLiteral("CD Drives Info"), "Button15");
  inner->addWidget(device);
  inner->addWidget(drives);
  inner->addStretch(1);
  layout->addWidget(UtilitiesGroup);
  layout->addStretch(1);
  // Both reports show themselves; a failure inside leaves the dialog usable.
  connect(device, &QPushButton::clicked, this, [] {
    // Each engine entry point is called only when set; any exception is swallowed.
    try {
      if (VELMAP_AUDIOVIDEO_API_GetSoundDeviceReport) VELMAP_AUDIOVIDEO_API_GetSoundDeviceReport();
    } catch (...) {
    }
  });
  connect(drives, &QPushButton::clicked, this, [] {
    try {
      if (VELMAP_AUDIOVIDEO_API_GetCDDriveReport) VELMAP_AUDIOVIDEO_API_GetCDDriveReport();
    } catch (...) {
    }
  });
  return page;
}

QWidget *TPreferencesDialogForm::BuildExtensionsPage() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  // Two columns with both headers hidden. The last column stretches to the grid's width, and the
  // first is 300 pixels wide.
  ExtensionsStringGrid = new QTableWidget(0, 2);
  ExtensionsStringGrid->setObjectName(QStringLiteral("ExtensionsStringGrid"));
  ExtensionsStringGrid->horizontalHeader()->hide();
  ExtensionsStringGrid->verticalHeader()->hide();
  // Row height is the font height plus 6 pixels.
  ExtensionsStringGrid->verticalHeader()->setDefaultSectionSize(ExtensionsStringGrid->fontMetrics().height() + 6);
  ExtensionsStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Read-only: there is no edit trigger, and a click selects the whole row.
  ExtensionsStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ExtensionsStringGrid->horizontalHeader()->setStretchLastSection(true);
  ExtensionsStringGrid->setColumnWidth(0, 300);
  layout->addWidget(ExtensionsStringGrid);
  return page;
}

// ---- Show, hide and the tree ---------------------------------------------------------

void TPreferencesDialogForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // The base class runs first; then every page is refilled from the current settings, each time
  // the dialog shows.
  FormShow();
}

void TPreferencesDialogForm::hideEvent(QHideEvent *event) {
  QDialog::hideEvent(event);
  // A running server download is told to cancel before the working lists are deleted.
  if (ServersDownload) ServersDownload->CancelRequest();
  FormHide();
}

void TPreferencesDialogForm::FormShow() {
  // SkinEntries stands for all four lists, which are created together here and deleted together in
  // FormHide. Handlers test their own list for null, so a click that arrives while the dialog is
  // hidden does nothing.
  if (!SkinEntries) {
    VisPluginFiles = new QStringList;
    SkinEntries = new QStringList;
    DspPluginFiles = new QStringList;
    SpareList = new QStringList;
  }
  TreeView1->expandAll();
  SetAllPreferencesDialogOptions();
}

void TPreferencesDialogForm::FormHide() {
  for (QStringList **list : {&VisPluginFiles, &SkinEntries, &DspPluginFiles, &SpareList}) {
    delete *list;
    *list = nullptr;
  }
}

namespace {
// Counts items depth-first over two levels, each parent before its children. With top items A
// (children a1, a2) and B, node 0 is A, 1 is a1, 2 is a2 and 3 is B. A number past the end gives
// nullptr.
QTreeWidgetItem *TreeItemAt(QTreeWidget *tree, int node) {
  int n = 0;
  for (int top = 0; top < tree->topLevelItemCount(); ++top) {
    QTreeWidgetItem *item = tree->topLevelItem(top);
    if (n++ == node) return item;
    for (int child = 0; child < item->childCount(); ++child)
      if (n++ == node) return item->child(child);
  }
  return nullptr;
}
// The reverse of TreeItemAt, found by trying every node number. A null item, or one that is not
// found, gives -1.
int TreeNodeIndex(QTreeWidget *tree, QTreeWidgetItem *wanted) {
  for (int node = 0; node < PreferencesTreeNodeCount; ++node)
    if (wanted && TreeItemAt(tree, node) == wanted) return node;
  return -1;
}
}  // namespace

void TPreferencesDialogForm::TreeNodeChosen() {
  // TreeNodeIndex gives -1 when no item is current. Only a mapped page of 0 or more turns the
  // notebook.
  const int page = PreferencesTreeNodeToPage(TreeNodeIndex(TreeView1, TreeView1->currentItem()));
  if (page >= 0) Notebook1->setCurrentIndex(page);
}

void TPreferencesDialogForm::ShowPreferencesPage(int Page) {
  const int node = PreferencesPageToTreeNode(Page);
  if (node < 0) return;
  // Signals are blocked so that moving the selection does not run TreeNodeChosen; the caller sets
  // the notebook page itself.
  const QSignalBlocker block(TreeView1);
  TreeView1->setCurrentItem(TreeItemAt(TreeView1, node));
}

void TPreferencesDialogForm::ShowAtPage(int Page) {
  // show() triggers showEvent, which refills every page; the page and its tree node are selected
  // after that.
  show();
  raise();
  activateWindow();
  SetNotebookPage(Page);
  ShowPreferencesPage(Page);
}

int TPreferencesDialogForm::CurrentPage() const { return Notebook1->currentIndex(); }

void TPreferencesDialogForm::SetNotebookPage(int Page) {
  // A number outside the page range leaves the page as it is.
  if (Page >= 0 && Page < PreferencesPageCount) Notebook1->setCurrentIndex(Page);
}

QString TPreferencesDialogForm::CaptionText() const {
  return ProgramVersion.ProductName + QStringLiteral(" v") + ProgramVersion.ProductVersion;
}

void TPreferencesDialogForm::SetAllPreferencesDialogOptions() {
  // Runs on every show. The option fills set and clear Filling themselves, so their handlers store
  // nothing.
  FillAboutPage();
  FillWhatsNewPage();
  FillCreditsPage();
  FillFAQPage();
  FillSkinsPage();
  FillInputPluginsPage();
  FillVisPluginsPage();
  FillDSPPluginsPage();
  FillGenericPluginsPage();
  FillGeneralOptionsCaption();
  FillGeneralAndAudioOptions();
  FillEncodersOptionsPage();
  FillfreedbOptionsPage();
  FillUtilitiesCaption();
  FillExtensionsPage();
  FillHelpPage();
}

// ---- Information pages -------------------------------------------------------------------

void TPreferencesDialogForm::FillAboutPage() {
  GroupBox1->setTitle(CaptionText());
  const ProgramVersionRecord &v = ProgramVersion;
  Memo1->setPlainText(QString::fromLatin1(AboutText) + QStringLiteral("\n\n") +
                      QStringList({v.ProductName + QStringLiteral(" ") + v.ProductVersion,
                                   QStringLiteral("File version: ") + v.FileVersion, v.FileDescription,
                                   v.LegalCopyright, v.CompanyName, v.Comments})
                          .join(QLatin1Char('\n')));
}

void TPreferencesDialogForm::FillWhatsNewPage() {
  GroupBox4->setTitle(CaptionText());
  // What's New.txt is read from the program folder on each show; a missing file shows two fixed
  // lines instead.
  Memo3->setPlainText(WhatsNewText(ProgramFolderPath() + QStringLiteral("/What's New.txt")).join(QLatin1Char('\n')));
}

void TPreferencesDialogForm::FillCreditsPage() {
  GroupBox3->setTitle(CaptionText());
  Memo2->setPlainText(QString::fromLatin1(CreditsText));
}

void TPreferencesDialogForm::FillFAQPage() {
  GroupBox24->setTitle(CaptionText());
  Memo4->setPlainText(QString::fromLatin1(FAQText));
}

void TPreferencesDialogForm::FillHelpPage() {
  GroupBox2->setTitle(CaptionText());
  Memo5->setPlainText(QString::fromLatin1(HelpText));
}

void TPreferencesDialogForm::FillGeneralOptionsCaption() { GeneralGroup->setTitle(CaptionText()); }
void TPreferencesDialogForm::FillUtilitiesCaption() { UtilitiesGroup->setTitle(CaptionText()); }

// ---- General and Audio options ----------------------------------------------------------

void TPreferencesDialogForm::FillGeneralAndAudioOptions() {
  // Filling stays set for the whole fill, so the toggled and index handlers store nothing. It is
  // cleared at the end so that later changes by the person are stored.
  Filling = true;
  CheckBox1->setChecked(Options_StayOnTopState.Value);
  CheckBox4->setChecked(Options_ShowSplashScreen.Value);
  CheckBox5->setChecked(Options_ScreenSaverState.Value);
  CheckBox8->setChecked(Options_EnableWideHotkeysSupport.Value);
  CheckBox10->setChecked(Options_ApplicationTitleScrolling.Value);
  CheckBox11->setChecked(Options_MinimizeToTrayState.Value);
  CheckBox6->setChecked(Options_PlaylistHaltOnDefectiveFile.Value);
  CheckBox7->setChecked(Options_PlaylistAddSubDirectories.Value);
  CheckBox9->setChecked(Options_PlaylistAdvancedMode.Value);

  // The rate box is cleared and refilled on each show. DSPSamplingRateIndex gives the index of the
  // stored rate.
  ComboBox3->clear();
  for (int rate : DSPSamplingRates) ComboBox3->addItem(QString::number(rate) + QStringLiteral(" Hz"));
  ComboBox3->setCurrentIndex(DSPSamplingRateIndex(Options_DSPSamplingRate.Value));
  ComboBox4->clear();
  ComboBox4->addItems(CDPlaybackMethods);
  // Only a stored method of 0 or 1 is selected; any other number leaves no selection (-1).
  ComboBox4->setCurrentIndex(Options_CDPlaybackMethod.Value >= 0 && Options_CDPlaybackMethod.Value < 2
                                 ? Options_CDPlaybackMethod.Value
                                 : -1);
  CheckBox3->setChecked(Options_NonInterpolatedMixingState.Value);
  EncoderConvertUseOutputDirCheckBox->setChecked(Options_EncoderConvertUseOutputDir.Value);
  CheckBox2->setChecked(Options_UsefreedbSupportState.Value);
  // The labels follow the bars even while filling.
  TrackBar1->setValue(Options_BufferLength.Value);
  // valueChanged fires only when the value differs, so the label is also set here. A stored value
  // outside the bar's range is clamped by the slider, and the label shows the clamped value.
  Label40->setText(BufferLengthLabelText(TrackBar1->value()));
  TrackBar2->setValue(Options_RampingMode.Value);
  Label43->setText(RampingModeLabelText(TrackBar2->value()));
  TrackBar3->setValue(Options_SurroundMode.Value);
  Label45->setText(SurroundModeLabelText(TrackBar3->value()));
  TrackBar4->setValue(Options_MODPlaybackMode.Value);
  Label47->setText(MODPlaybackModeLabelText(TrackBar4->value()));
  TrackBar5->setValue(Options_MODPanSeperationLevel.Value);
  Label49->setText(QString::number(TrackBar5->value()));
  TrackBar6->setValue(Options_FadeIn_Out_Msecs.Value);
  Label13->setText(QString::number(TrackBar6->value()) + QStringLiteral(" ms"));
  // Both fields are read from engine state on each fill.
  Label7->setText(BassVersionText);
  Label9->setText(FloatDSPEnabled ? QStringLiteral("Supported") : QStringLiteral("Unsupported"));
  Filling = false;
}

// Only the text passed in is shown; nothing here computes it.
void TPreferencesDialogForm::SetCPUUsageText(const QString &Text) { Label34->setText(Text); }

void TPreferencesDialogForm::Button18Click() {
  const PromptResult answer = Prompts().message(
      PromptKind::Warning, windowTitle(),
      QStringLiteral(" Default options will take affect  \nthe next time you start application\n"
                     "       Do you wish to Continue?    "),
      PromptButtons::YesNo);
  // Only a Yes runs the ResetSettingsOnExit hook; nothing else changes now.
  if (answer == PromptResult::Yes) CallHook(PreferencesDialogHooks().ResetSettingsOnExit);
}

void TPreferencesDialogForm::Button22Click() {
  // Sixteen sliders: volume, balance and pitch on the deck, plus tempo, sample rate, preamp and
  // the ten bands on the equalizer. Each goes to SetControlValueInRange with 0, 100 and 50.
  for (int id : {int(DeckForm_BalanceImage), int(DeckForm_PitchImage), int(DeckForm_VolumeImage),
                 int(EqualizerForm_EQTempoImage), int(EqualizerForm_EQSampleRateImage),
                 int(EqualizerForm_EQPreAmpImage), int(EqualizerForm_EQBand1Image), int(EqualizerForm_EQBand2Image),
                 int(EqualizerForm_EQBand3Image), int(EqualizerForm_EQBand4Image), int(EqualizerForm_EQBand5Image),
                 int(EqualizerForm_EQBand6Image), int(EqualizerForm_EQBand7Image), int(EqualizerForm_EQBand8Image),
                 int(EqualizerForm_EQBand9Image), int(EqualizerForm_EQBand10Image)})
    SetControlValueInRange(id, 0, 100, 50);
}

// ---- Encoders and freedb ------------------------------------------------------------------

void TPreferencesDialogForm::FillEncoderList() {
  // Same pattern as FillServerList: refill the names, reset an out-of-range last-used number to 0,
  // then select that entry and show its fields. An empty list leaves the box empty.
  EncodersComboBox->clear();
  for (int i = 0; i < Encoders.Count; ++i) EncodersComboBox->addItem(Encoders.Items[i].EncName);
  if (Encoders.Count == 0) return;
  if (Options_LastUsedEncoder.Value < 0 || Options_LastUsedEncoder.Value >= Encoders.Count)
    Options_LastUsedEncoder.Value = 0;
  EncodersComboBox->setCurrentIndex(Options_LastUsedEncoder.Value);
  EncodersComboBoxClick();
}

void TPreferencesDialogForm::EncodersComboBoxClick() {
  const int i = EncodersComboBox->currentIndex();
  if (i < 0 || i >= Encoders.Count) return;
  const EncoderStructure &encoder = Encoders.Items[i];
  EncodersCmdLineLabeledEdit->setText(encoder.EncCmdLine);
  EncoderOutputFileExtLabeledEdit->setText(encoder.EncOutputFileExt);
  // findText gives -1 when no choice matches, which leaves the bits box without a selection.
  EncoderInputBitsComboBox->setCurrentIndex(EncoderInputBitsComboBox->findText(encoder.EncInputBits));
  Options_LastUsedEncoder.Value = i;
  // The chosen encoder changed, so the recording dialog's fields are refreshed while that dialog
  // is visible.
  if (RecordingDialogForm && RecordingDialogForm->isVisible()) RecordingDialogForm->UpdateLabeledEditControlsForRecording();
}

void TPreferencesDialogForm::StoreEncoderFromControls(int n) {
  // Writes all four controls into entry n, which callers take from Options_LastUsedEncoder. The
  // list is marked changed only when the entry's line form differs, so an Enter that changes
  // nothing marks nothing.
  if (n < 0 || n >= Encoders.Count) return;
  EncoderStructure &encoder = Encoders.Items[n];
  const QString before = EncoderToLine(encoder);
  encoder.EncName = EncodersComboBox->currentText();
  encoder.EncCmdLine = EncodersCmdLineLabeledEdit->text();
  encoder.EncOutputFileExt = EncoderOutputFileExtLabeledEdit->text();
  encoder.EncInputBits = EncoderInputBitsComboBox->currentText();
  if (EncoderToLine(encoder) != before) MarkEncodersChanged();
}

void TPreferencesDialogForm::Button19Click() {
  // At MaxEncoders the button does nothing. The count is raised first, and the new entry starts
  // with placeholder texts and 32 input bits. EncodersComboBoxClick then copies it into the
  // controls and makes it the last used.
  if (Encoders.Count >= MaxEncoders) return;
  MarkEncodersChanged();
  const int n = Encoders.Count++;
  Encoders.Items[n] = EncoderStructure{QStringLiteral("Enter Encoder Name"), QStringLiteral("Enter Encoder Command Line"),
                                       QStringLiteral("Empty"), QStringLiteral("32")};
  EncodersComboBox->addItem(Encoders.Items[n].EncName);
  EncodersComboBox->setCurrentIndex(n);
  EncodersComboBoxClick();
}

void TPreferencesDialogForm::Button20Click() {
  const int i = EncodersComboBox->currentIndex();
  // At least one encoder stays. Later entries move down one place, and the freed slot is reset.
  // Example: with three encoders, removing 0 leaves two and selects the new entry 0.
  if (Encoders.Count < 2 || i < 0 || i >= Encoders.Count) return;
  for (int k = i; k + 1 < Encoders.Count; ++k) Encoders.Items[k] = Encoders.Items[k + 1];
  Encoders.Items[--Encoders.Count] = EncoderStructure{};
  MarkEncodersChanged();
  EncodersComboBox->removeItem(i);
  EncodersComboBox->setCurrentIndex(i > 0 ? i - 1 : 0);
  EncodersComboBoxClick();
}

void TPreferencesDialogForm::Button28Click() {
  if (RecordingState == 0) {
    ShowMessage(QStringLiteral("Changing Output Directory is NOT allowed when Recording is in progress"));
    return;
  }
  // RecordingFolderChooser returns a function, which is called with the current folder. An empty
  // answer keeps the folder as it was.
  const QString chosen = RecordingFolderChooser()(Options_RecordingOutputDir.Value);
  if (chosen.isEmpty()) return;
  QString folder = chosen;
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  Options_RecordingOutputDir.Value = folder;
  EncoderOutputDirLabeledEdit->setText(folder + QLatin1Char('/'));
  if (RecordingDialogForm && RecordingDialogForm->isVisible()) RecordingDialogForm->UpdateLabeledEditControlsForRecording();
}

void TPreferencesDialogForm::FillEncodersOptionsPage() {
  Filling = true;
  FillEncoderList();
  // The output folder is shown with a slash appended, matching what Button28Click shows.
  EncoderOutputDirLabeledEdit->setText(Options_RecordingOutputDir.Value + QLatin1Char('/'));
  EncoderOutputFileEdit->setText(Options_EncoderOutputFile.Value);
  CDTracksFormattingEdit->setText(Options_CDTracksFormatting.Value);
  RecordingSampleRateComboBox->setCurrentIndex(DSPSamplingRateIndex(Options_RecordingSamplingRate.Value));
  // A stored channel count of 1 selects Mono and 2 selects Stereo; any other count selects
  // nothing.
  RecordingChannelsComboBox->setCurrentIndex(Options_RecordingChannels.Value == 1   ? 0
                                             : Options_RecordingChannels.Value == 2 ? 1
                                                                                    : -1);
  RecordingInputsComboBox->clear();
  RecordingInputsComboBox->addItems(RecordingInputNames);
  RecordingInputsComboBox->setCurrentIndex(
      Options_RecordingSourceInput.Value < RecordingInputNames.size() ? Options_RecordingSourceInput.Value : -1);
  Filling = false;
}

void TPreferencesDialogForm::FillfreedbOptionsPage() {
  Filling = true;
  // Filling keeps the handlers quiet while the e-mail field and the server list are refilled.
  EmailSubmitEdit->setText(Options_freedbUserEmail.Value);
  FillServerList();
  Filling = false;
}

// ---- Extensions ---------------------------------------------------------------------------

void TPreferencesDialogForm::FillExtensionsPage() {
  // Each pair fills one row: the first text goes to column 0 and the second to column 1.
  // clearContents drops the old items, and setRowCount fits the new number of rows.
  const QList<QPair<QString, QString>> rows = ExtensionsGridRows();
  ExtensionsStringGrid->clearContents();
  ExtensionsStringGrid->setRowCount(int(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    ExtensionsStringGrid->setItem(i, 0, new QTableWidgetItem(rows[i].first));
    ExtensionsStringGrid->setItem(i, 1, new QTableWidgetItem(rows[i].second));
  }
}

// ---- Skins ---------------------------------------------------------------------------------

void TPreferencesDialogForm::FillSkinsPage() {
  ListBox2->clear();
  // The working copy, when present, lets the click and load handlers map a row back to its full
  // path.
  QStringList entries = ListSkinEntries();
  if (SkinEntries) *SkinEntries = entries;
  for (int i = 0; i < entries.size(); ++i)
    ListBox2->addItem(i == 0 ? QStringLiteral("Default") : RelativeToProgramFolder(entries[i]));
  ListBox2->setCurrentRow(0);
  // Row 0 is selected first, then the entry whose full path equals the stored skin's path,
  // ignoring letter case. With no match, Default stays selected.
  const QString current = ProgramFolderPath() + QLatin1Char('/') + Options_SkinToBeLoaded.Value;
  for (int i = 1; i < entries.size(); ++i)
    if (entries[i].compare(current, Qt::CaseInsensitive) == 0) ListBox2->setCurrentRow(i);
  // The memo shows the readme of the skin loaded now, not of the selected line.
  RichEdit1->setPlainText(SkinReadme.join(QLatin1Char('\n')));
  // The count includes the Default row.
  GroupBox12->setTitle(QStringLiteral("Available Skins: ") + QString::number(entries.size()));
}

void TPreferencesDialogForm::ListBox2Click() {
  const int row = ListBox2->currentRow();
  if (!SkinEntries || row < 0 || row >= SkinEntries->size()) return;
  const QString entry = (*SkinEntries)[row];
  const QString noComment = QStringLiteral("No comment found.");
  // Row 0 is always kind 0. Kinds 0 and 1 set the type label; other kinds leave the previous label
  // in place.
  const uint8_t kind = row == 0 ? 0 : GetSkinSourceKind(entry);
  if (kind == 0) Label31->setText(QStringLiteral("VELMAP Skin"));
  if (kind == 1) Label31->setText(QStringLiteral("VELMAP Compressed Skin"));
  RichEdit1->clear();
  QStringList lines;
  try {
    if (kind == 1 || kind == 2) {
      const QString folder = SkinWorkingFolder();
      QString readmeFolder = folder;
      // Unpacked on the skin's thread; a close there shows no comment.
      RunSkinUnpacking(entry, [&](const std::atomic<bool> &cancelled) {
        // Only readme.txt is extracted first. If that finds nothing and the whole archive unpacks,
        // the readme is looked for in the folder the archive holds.
        if (!ExtractArchiveEntries(entry, QStringLiteral("readme.txt"), folder, &cancelled) &&
            ExtractAllArchiveEntries(entry, folder, &cancelled))
          readmeFolder = SkinFolderOfArchive(folder);  // a zipped folder: its readme lies inside
      });
      QFile readme(FindSkinFile(readmeFolder, QStringLiteral("readme.txt")));
      if (readme.open(QIODevice::ReadOnly)) lines = DecodeFileText(readme.readAll()).split(QLatin1Char('\n'));
      // The working folder is emptied after the readme is read, so the unpacked files do not stay
      // behind.
      DeleteFolderContents(folder);
    } else if (row == 0) {
      // The default skin's readme is loaded with an empty folder. Any other folder skin's readme
      // comes from the folder of its entry.
      LoadSkinTextFile(lines, QString(), QStringLiteral("readme.txt"), false);
    } else {
      LoadSkinTextFile(lines, QFileInfo(entry).absolutePath() + QLatin1Char('/'), QStringLiteral("readme.txt"), true);
    }
  } catch (...) {
    // Any exception while reading leaves no lines, and the memo shows the no-comment text.
    lines.clear();
  }
  RichEdit1->setPlainText(lines.isEmpty() ? noComment : lines.join(QLatin1Char('\n')));
}

void TPreferencesDialogForm::Button3Click() {
  const int row = ListBox2->currentRow();
  if (!SkinEntries || row < 0 || row >= SkinEntries->size()) return;
  // The setting is changed before the hook runs. The hook gets the absolute path and returns a
  // non-empty result only when a skin has loaded.
  const QString previous = Options_SkinToBeLoaded.Value;
  const QString chosen = row == 0 ? QStringLiteral("Default") : MakeSkinPathRelative((*SkinEntries)[row]);
  Options_SkinToBeLoaded.Value = chosen;
  const QString loaded = CallHook(PreferencesDialogHooks().LoadSkin, MakeSkinPathAbsolute(chosen));
  // A skin that did not load leaves the one that shows, and its setting.
  if (loaded.isEmpty()) Options_SkinToBeLoaded.Value = previous;
  // When the setting now names the default skin, whether chosen or restored after a failure, row 0
  // is selected and its readme shown.
  if (IsDefaultSkinName(Options_SkinToBeLoaded.Value)) {
    ListBox2->setCurrentRow(0);
    ListBox2Click();
  }
  RichEdit1->setPlainText(SkinReadme.join(QLatin1Char('\n')));
  raise();
  // The hook runs after every load attempt, successful or not.
  CallHook(PreferencesDialogHooks().RefreshSongHints);
}

// ---- Input plug-ins -------------------------------------------------------------------------

// The files the input plug-in host loads, in its order.
void TPreferencesDialogForm::FillInputPluginsPage() {
  ListBox4->clear();
  const QStringList files = ListInputPluginFiles();
  // Each line shows the file relative to the inputplugins folder; ListBox4Click later matches only
  // its file name.
  for (const QString &file : files) ListBox4->addItem(ShownPluginName(file, QStringLiteral("inputplugins")));
  GroupBox13->setTitle(QStringLiteral("Available Input Plugins: ") + QString::number(files.size()));
}

// The loaded plug-in of the line's file: a file the host did not load shows nothing.
void TPreferencesDialogForm::ListBox4Click() {
  const int row = ListBox4->currentRow();
  LabeledEdit8->clear();
  LabeledEdit9->clear();
  if (row < 0) return;
  // Matches on the file name alone, so the first loaded record with that name supplies the fields.
  // A record whose information cannot be read leaves both fields empty.
  const QString fileName = QFileInfo(ListBox4->item(row)->text()).fileName();
  for (const tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *record : InputPluginTable.LoadedInputPlugins) {
    if (!record || QFileInfo(record->FileName).fileName() != fileName) continue;
    TInputPluginInfo info;
    if (!ReadInputPluginInfo(record, info)) return;
    LabeledEdit8->setText(info.Description);
    LabeledEdit9->setText(QString::number(info.Version));
    return;
  }
}

// ---- Visualisation plug-ins ------------------------------------------------------------------

void TPreferencesDialogForm::FillVisPluginsPage() {
  ListBox1->clear();
  // Lists the *.svp files of the visplugins folder, sorted. The working copy maps rows back to
  // paths in ListBox1Click and Button1Click.
  const QStringList files =
      ListFolderFilesSorted(ProgramFolderPath() + QStringLiteral("/visplugins"), QStringLiteral("*.svp"), true);
  if (VisPluginFiles) *VisPluginFiles = files;
  for (int i = 0; i < files.size(); ++i) {
    const QString shown = ShownPluginName(files[i], QStringLiteral("visplugins"));
    ListBox1->addItem(shown);
    // Selects the row whose name matches the stored plug-in name. With no match no row is
    // selected, and ListBox1Click shows the unavailable text.
    if (SamePluginName(Options_VisExCurrentPluginName.Value, shown)) ListBox1->setCurrentRow(i);
  }
  ListBox1Click();
  GroupBox9->setTitle(QStringLiteral("Available Visualization Plugins: ") + QString::number(files.size()));
}

void TPreferencesDialogForm::ClearVisPluginInfo() {
  LabeledEdit3->setText(QStringLiteral("Info not available"));
  LabeledEdit4->setText(QStringLiteral("Info not available"));
  LabeledEdit5->setText(QStringLiteral("0"));
  Memo6->setPlainText(QStringLiteral("Info not available"));
}

void TPreferencesDialogForm::ListBox1Click() {
  const int row = ListBox1->currentRow();
  if (!VisPluginFiles || row < 0 || row >= VisPluginFiles->size()) {
    ClearVisPluginInfo();
    return;
  }
  const QString path = (*VisPluginFiles)[row];
  // The query leaves its answer in SoniqueVisPluginQueryResult, which is read right after.
  QuerySoniqueVisPluginInfo(path);
  const TSoniqueVisPluginInfo &info = SoniqueVisPluginQueryResult;
  LabeledEdit3->setText(QFileInfo(path).suffix().compare(QLatin1String("svp"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("Sonique Visual Plugin")
                            : QStringLiteral("Unknown Visual Plugin Type"));
  LabeledEdit4->setText(info.Name);
  LabeledEdit5->setText(QString::number(info.Version));
  QStringList lines;
  // Flags is a bit set: 1 for wave form data, 2 for spectrum data, 4 for player data. For example,
  // 3 lists the first two. Any version other than 0 counts as supporting button clicks.
  if (info.Flags & 1) lines << QStringLiteral("- WaveForm Data");
  if (info.Flags & 2) lines << QStringLiteral("- Spectrum Data");
  if (info.Flags & 4) lines << QStringLiteral("- Player Vis Proc Data");
  lines << (info.Version != 0 ? QStringLiteral("- Button Clicks Supported")
                              : QStringLiteral("- Button Clicks NOT Supported"));
  Memo6->setPlainText(lines.join(QLatin1Char('\n')));
}

void TPreferencesDialogForm::Button1Click() {
  const int row = ListBox1->currentRow();
  if (!VisPluginFiles || row < 0 || row >= VisPluginFiles->size()) return;
  const QString path = (*VisPluginFiles)[row];
  // A file without the .svp suffix is refused. When the dialog is hidden, it opens at the visual
  // plug-ins page so another plug-in can be chosen.
  if (QFileInfo(path).suffix().compare(QLatin1String("svp"), Qt::CaseInsensitive) != 0) {
    ShowError(QStringLiteral("Error: The plugin's extension is not .svp. \nSelect new plugin :"));
    ClearVisPluginInfo();
    if (!isVisible()) ShowAtPage(PageVisPlugins);
    return;
  }
  // The name is stored before the start is tried, and it stays stored even when the start fails.
  Options_VisExCurrentPluginName.Value = ShownPluginName(path, QStringLiteral("visplugins"));
  // The media type is read once; for a video stream, the start below serves only as a test.
  const bool video = CurrentMediaType.load() == VELMAP_AUDIOVIDEO_API_mtVIDEOStream;
  bool running = false;
  try {
    running = CallHook(PreferencesDialogHooks().StartVisPlugin);
    // The visuals window shows the video and starts no module: start it here,
    // so a module that does not load is still told about, and stop it below.
    if (!running && video) {
      StartSoniqueVisPlugin(path);
      running = SoniqueVisModuleRecord() != nullptr;
    }
  } catch (...) {
    running = false;
  }
  // On failure, the hook's plug-in is stopped, and so is the module started here for video; the
  // information fields are cleared.
  if (!running) {
    CallHook(PreferencesDialogHooks().StopVisPlugin);
    if (video) StopSoniqueVisPlugin();
    ShowError(path + QStringLiteral(" was not found."));
    ClearVisPluginInfo();
    return;
  }
  // A video plays: no module runs beside it.
  if (video) {
    CallHook(PreferencesDialogHooks().StopVisPlugin);
    StopSoniqueVisPlugin();
  }
}

void TPreferencesDialogForm::Button2Click() {
  // Stops through the hook, which does nothing when the hook is empty, and resets the information
  // fields.
  CallHook(PreferencesDialogHooks().StopVisPlugin);
  ClearVisPluginInfo();
}

// ---- DSP plug-ins -----------------------------------------------------------------------------

void TPreferencesDialogForm::FillDSPPluginsPage() {
  ListBox3->clear();
  const QStringList entries = ListDspPluginEntries();
  if (DspPluginFiles) *DspPluginFiles = entries;
  for (int i = 0; i < entries.size(); ++i) {
    const QString shown = ShownPluginName(entries[i], QStringLiteral("dspplugins"));
    ListBox3->addItem(shown);
    if (SamePluginName(Options_VPDSPCurrentPluginName.Value, shown)) ListBox3->setCurrentRow(i);
  }
  // Information is shown only when a line matched the stored plug-in name.
  if (ListBox3->currentRow() >= 0) ShowDSPPluginInfo();
  GroupBox15->setTitle(QStringLiteral("Available DSP Plugins: ") + QString::number(entries.size()));
}

void TPreferencesDialogForm::ListBox3Click() {
  const int row = ListBox3->currentRow();
  if (!DspPluginFiles || row < 0 || row >= DspPluginFiles->size()) return;
  // The old plug-in is deactivated before the stored name changes, and the new one is activated
  // after it.
  DeactivateDSPPluginFromPreferences();
  Options_VPDSPCurrentPluginName.Value = ShownPluginName((*DspPluginFiles)[row], QStringLiteral("dspplugins"));
  ActivateDSPPluginFromPreferences();
  // The playing entry gets the plug-in at once.
  if (Options_LastVPDSPState.Value) {
    DSPPluginEnabled = true;
    if (VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState) VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState();
  }
  ShowDSPPluginInfo();
}

void TPreferencesDialogForm::ShowDSPPluginInfo() {
  const TDspPluginRecord *record = ActiveDspPlugin();
  // The fields are cleared when nothing is active, or when the record did not load or has no
  // plug-in. A plug-in without Info shows an empty description and version 0.
  if (!record || !record->Loaded || !record->Plugin) {
    ClearDSPPluginInfo();
    return;
  }
  const Tvpdsp_plugin_INFO *info = record->Plugin->Info;
  LabeledEdit1->setText(info && info->Description ? QString::fromUtf8(info->Description) : QString());
  LabeledEdit2->setText(QString::number(info ? info->Version : 0));
}

void TPreferencesDialogForm::ClearDSPPluginInfo() {
  LabeledEdit1->setText(QStringLiteral("Info NOT available"));
  LabeledEdit2->setText(QStringLiteral("0"));
}

void TPreferencesDialogForm::Button6Click() {
  // Does nothing when no DSP plug-in is active.
  if (TDspPluginRecord *record = ActiveDspPlugin()) CallDspPluginConfig(record);
}

// ---- General plug-ins ---------------------------------------------------------------------------

void TPreferencesDialogForm::FillGenericPluginsPage() {
  ListBox5->clear();
  // Lines follow LoadedGenPlugins in order, so a row number is also that table's index in
  // ListBox5Click and Button25Click.
  for (const TGenPluginRecord *record : GenPluginTable.LoadedGenPlugins)
    ListBox5->addItem(GenericPluginListName(record->FileName));
  GroupBox33->setTitle(QStringLiteral("Available Generic Plugins: ") +
                       QString::number(GenPluginTable.LoadedGenPlugins.size()));
}

void TPreferencesDialogForm::ListBox5Click() {
  const int row = ListBox5->currentRow();
  LabeledEdit6->clear();
  LabeledEdit7->clear();
  // Both fields stay empty when no row, or a row out of range, is current.
  if (row < 0 || row >= GenPluginTable.LoadedGenPlugins.size()) return;
  LabeledEdit6->setText(GenPluginDescription(GenPluginTable.LoadedGenPlugins[row]));
  LabeledEdit7->setText(QString::number(GenPluginVersion(GenPluginTable.LoadedGenPlugins[row])));
}

void TPreferencesDialogForm::Button25Click() {
  const int row = ListBox5->currentRow();
  if (row >= 0 && row < GenPluginTable.LoadedGenPlugins.size())
    CallGenPluginConfig(GenPluginTable.LoadedGenPlugins[row]);
}

// ---- Creation ---------------------------------------------------------------------------------------

void CreatePreferencesDialogForm() {
  // Creates the dialog only once. The hooks set here let the plug-in code open the dialog at a
  // page or refresh its DSP fields.
  if (PreferencesDialogForm) return;
  PreferencesDialogForm = new TPreferencesDialogForm();
  TPreferencesPluginHooks &hooks = PreferencesPluginHooks();
  hooks.ShowPageWhenHidden = [](int page) {
    // Only a hidden dialog is opened at the page; a dialog already showing keeps its page.
    if (PreferencesDialogForm && !PreferencesDialogForm->isVisible()) PreferencesDialogForm->ShowAtPage(page);
  };
  hooks.DspPluginChanged = [] {
    // Refreshes only while the dialog shows, since the next show refills the page anyway.
    if (PreferencesDialogForm && PreferencesDialogForm->isVisible()) PreferencesDialogForm->ShowDSPPluginInfo();
  };
}

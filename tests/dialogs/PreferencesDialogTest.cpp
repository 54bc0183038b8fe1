// The preferences dialog offscreen: the page tree and its table, each
// control writing its setting and the engine's copy, the settings surviving a
// save and a fresh start of the settings store, the Extensions grid, and the
// plug-in pages with the general plug-in and DSP plug-in hosts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QMap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <functional>

#include "FxTestSupport.h"
#include "app/MainProgramBlock.h"
#include "deck/PlayPlaylistEntry.h"
#include "engine/BassRecording.h"
#include "skin/DefaultSkin.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinLoading.h"
#include "skin/SkinState.h"
#include "skin/SkinWindow.h"
#include "cd/FreedbServers.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "dialogs/PreferencesDialog.h"
#include "dialogs/PreferencesPages.h"
#include "dialogs/RecordingDialog.h"
#include "engine/BassBackEnd.h"
#include "engine/BassEffects.h"
#include "engine/EncoderList.h"
#include "engine/EngineApi.h"
#include "plugins/DspPluginHost.h"
#include "plugins/VisualPluginHost.h"
#include "plugins/GeneralPluginHost.h"
#include "plugins/InputPluginHost.h"
#include "support/TestUtil.h"
#include "tests/cd/LoopbackFreedb.h"

namespace {

// Fixture for every dialog test. SetUp turns a temporary folder into the program folder, with
// empty plug-in and skin subfolders. It swaps in a prompt recorder, fills the settings and
// file-type tables, and only then builds the dialog. TearDown drops the dialog, unloads the
// plug-ins, resets the hooks and prompts, and clears the executable path, so each test starts from
// the same state.
class PreferencesDialog : public ::testing::Test {
protected:
  // The test's program folder. The plug-in folders listed by the dialog and the files the tests
  // write under it all live here and are removed when the fixture ends.
  QTemporaryDir program;
  // Non-owning view of the recorder handed to SetPrompts. It is valid until TearDown calls
  // SetPrompts(nullptr). Tests read its shown list and preset its answers through it.
  RecordingPrompts *prompts = nullptr;
  // The dialog under test, owned here. Some tests also store it in the global
  // PreferencesDialogForm, which TearDown clears before the reset.
  std::unique_ptr<TPreferencesDialogForm> form;

  void SetUp() override {
    ASSERT_TRUE(program.isValid());
    // The executable path points at a file inside the temporary folder, so the folders created
    // below are the ones beside the program.
    SetProgramExecutablePath(program.filePath(QStringLiteral("velmap5")));
    // The dialog's plug-in and skin pages list these folders, so each must exist even when a test
    // leaves it empty.
    for (const char *folder : {"skins", "dspplugins", "genplugins", "visplugins", "inputplugins", "tempunzipped/skins"})
      QDir().mkpath(program.filePath(QString::fromLatin1(folder)));
    // The raw pointer is taken before the move, because SetPrompts takes the unique_ptr and the
    // fixture keeps no other handle.
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    SetPrompts(std::move(recorder));
    // Settings and the built-in file types are filled before the dialog is constructed. Each test
    // then changes single Options_ values before it shows the dialog.
    InitSettingsTable();
    AddBuiltInStreamFileTypes();
    AddBuiltInModuleAndVideoFileTypes();
    form = std::make_unique<TPreferencesDialogForm>();
  }
  void TearDown() override {
    // The global is cleared only when it still points at this form, so it never keeps the address
    // of the dialog destroyed on the next line.
    if (PreferencesDialogForm == form.get()) PreferencesDialogForm = nullptr;
    form.reset();
    // Plug-ins are unloaded and the DSP plug-in released after the dialog is gone. The hooks are
    // then reset to a default TPreferencesDialogHooks, so lambdas that capture a finished test's
    // locals are never called again.
    UnloadAllGenericPlugins();
    ReleaseDspPlugin();
    PreferencesDialogHooks() = TPreferencesDialogHooks();
    // This frees the recorder, so prompts dangles from here until the next SetUp.
    SetPrompts(nullptr);
    SetProgramExecutablePath(QString());
  }
  // Finds a child widget of the given type by its object name. A missing one adds a non-fatal
  // failure naming it and returns null, so callers that go on to use the control assert it first.
  template <typename T>
  T *Control(const char *name) {
    T *control = form->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  // Maps a flat node number to a tree item, counting each top-level item and then its children,
  // two levels deep. Example: with a first heading that has one child, node 0 is the heading, node
  // 1 its child and node 2 the next top-level item. A number past the end gives null.
  QTreeWidgetItem *Node(int n) {
    int index = 0;
    for (int top = 0; top < form->TreeView1->topLevelItemCount(); ++top) {
      QTreeWidgetItem *item = form->TreeView1->topLevelItem(top);
      if (index++ == n) return item;
      for (int c = 0; c < item->childCount(); ++c)
        if (index++ == n) return item->child(c);
    }
    return nullptr;
  }
};

TEST_F(PreferencesDialog, EveryTreeNodeShowsItsPageAndHeadingsKeepThePage) {
  form->show();
  // The tree has six top-level items, and the notebook has one page per entry of the page table.
  ASSERT_EQ(form->TreeView1->topLevelItemCount(), 6);
  EXPECT_EQ(form->Notebook1->count(), PreferencesPageCount);
  int shown = 0;
  for (int n = 0; n < PreferencesTreeNodeCount; ++n) {
    QTreeWidgetItem *item = Node(n);
    ASSERT_NE(item, nullptr) << n;
    EXPECT_EQ(item->text(0), QString::fromLatin1(PreferencesTreeNodes[n].Text));
    // Each child's parent must already be expanded, so every node can be reached without opening a
    // branch.
    EXPECT_TRUE(item->parent() == nullptr || item->parent()->isExpanded());
    form->TreeView1->setCurrentItem(item);
    const int page = PreferencesTreeNodes[n].Page;
    // A node whose table page is negative is a heading. Choosing it leaves the previous page
    // showing, which is why shown only moves on non-negative pages and starts at page 0.
    if (page >= 0) shown = page;
    EXPECT_EQ(form->CurrentPage(), shown) << "node " << n;
  }
  // The arrow keys walk the tree and the pages follow: from "Help" up to "Extensions".
  form->TreeView1->setFocus();
  // After the loop the last node is current. Each Up moves one node back, and the page follows the
  // node as it does for a click.
  QTest::keyClick(form->TreeView1, Qt::Key_Up);
  EXPECT_EQ(form->CurrentPage(), PageExtensions);
  QTest::keyClick(form->TreeView1, Qt::Key_Up);
  EXPECT_EQ(form->CurrentPage(), PageUtilities);
}

TEST_F(PreferencesDialog, PagesMapToTheirLastNode) {
  // The tree node of each page, indexed by page. The missing numbers 1, 6 and 11 are the headings.
  // For example, page 1 is node 2 because node 1 is a heading, and page 5 is node 7 because node 6
  // is one.
  const int nodes[PreferencesPageCount] = {0, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18};
  for (int page = 0; page < PreferencesPageCount; ++page) {
    EXPECT_EQ(PreferencesPageToTreeNode(page), nodes[page]) << page;
    EXPECT_EQ(PreferencesTreeNodeToPage(nodes[page]), page);
  }
  // Page numbers below 0 or at PreferencesPageCount and above have no node and give -1.
  for (int page : {-1, 16, 100}) EXPECT_EQ(PreferencesPageToTreeNode(page), -1) << page;
  // Headings and node numbers outside the tree both map to -1, not to a page.
  for (int heading : {1, 6, 11, -1, 19}) EXPECT_EQ(PreferencesTreeNodeToPage(heading), -1) << heading;
  // Captions are matched whole: "DSP Plugins" finds its page, while the shorter "Plugins" finds
  // none.
  EXPECT_EQ(PreferencesPageForCaption(QStringLiteral("DSP Plugins")), PageDSPPlugins);
  EXPECT_EQ(PreferencesPageForCaption(QStringLiteral("Plugins")), -1);

  // Opening at a page shows it and selects its node; a page without a node selects nothing.
  form->ShowAtPage(PageDSPPlugins);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->CurrentPage(), PageDSPPlugins);
  EXPECT_EQ(form->TreeView1->currentItem(), Node(9));
  // An unknown page number changes neither the shown page nor the selected node.
  form->ShowPreferencesPage(42);
  EXPECT_EQ(form->TreeView1->currentItem(), Node(9));
  EXPECT_EQ(form->CurrentPage(), PageDSPPlugins);
}

// One control change: what it does, the setting it writes and its value,
// and the engine's copy.
struct ControlCase {
  // Object name of the control, looked up with Control<QWidget>.
  const char *control;
  // Applies the new value to the control, as a user change would.
  std::function<void(QWidget *)> change;
  // Reads the written Options_ value back as an int, so check boxes compare as 0 or 1.
  std::function<int()> setting;
  // Value that both the setting and the engine's copy must hold after the change.
  int expected;
  std::function<int()> engine;  // null: the engine keeps no copy
  const char *label = nullptr;  // the label beside the control and its text
  // Expected text of the label named above. It is checked only when that label is set.
  const char *labelText = nullptr;
};

// These helpers cast without checking, so each one is used only on controls that the table names
// for that widget type.
void Check(QWidget *w, bool on) { static_cast<QCheckBox *>(w)->setChecked(on); }
void Choose(QWidget *w, int i) { static_cast<QComboBox *>(w)->setCurrentIndex(i); }
void Slide(QWidget *w, int v) { static_cast<QSlider *>(w)->setValue(v); }

TEST_F(PreferencesDialog, EachControlWritesItsSettingAndTheEngineCopy) {
  // The hooks are given lambdas without captures, so they reach these local counters through the
  // static pointers. The pointers are aimed at this call's locals before any change runs.
  int bufferCalls = 0, panCalls = 0;
  static int *bufferCounter = nullptr, *panCounter = nullptr;
  bufferCounter = &bufferCalls;
  panCounter = &panCalls;
  VELMAP_AUDIOVIDEO_API_SetBufferLength = [] { ++*bufferCounter; };
  VELMAP_AUDIOVIDEO_API_SetModulePanSeparation = [] { ++*panCounter; };
  PlaylistHaltOnDefectiveFile = true;  // the engine's copies start where the settings do
  // The general options page is shown before the changes, so its controls are filled and
  // connected.
  form->ShowAtPage(PageGeneralOptions);
  // Worked values: ComboBox3 at index 0 writes 96000 and at index 2 writes 44100. Recording
  // channels at index 0 writes 1, and the sample-rate box at index 3 writes 22050. TrackBar2 at 2
  // labels itself "Sensitive", and TrackBar4 at 2 labels itself "FastTracker 2".
  const ControlCase cases[] = {
      {"CheckBox4", [](QWidget *w) { Check(w, false); }, [] { return int(Options_ShowSplashScreen.Value); }, 0, nullptr},
      {"CheckBox5", [](QWidget *w) { Check(w, false); }, [] { return int(Options_ScreenSaverState.Value); }, 0, nullptr},
      {"CheckBox8", [](QWidget *w) { Check(w, true); }, [] { return int(Options_EnableWideHotkeysSupport.Value); }, 1, nullptr},
      {"CheckBox10", [](QWidget *w) { Check(w, true); }, [] { return int(Options_ApplicationTitleScrolling.Value); }, 1, nullptr},
      {"CheckBox11", [](QWidget *w) { Check(w, true); }, [] { return int(Options_MinimizeToTrayState.Value); }, 1, nullptr},
      {"CheckBox6", [](QWidget *w) { Check(w, false); }, [] { return int(Options_PlaylistHaltOnDefectiveFile.Value); }, 0,
       [] { return int(PlaylistHaltOnDefectiveFile); }},
      {"CheckBox7", [](QWidget *w) { Check(w, false); }, [] { return int(Options_PlaylistAddSubDirectories.Value); }, 0, nullptr},
      {"CheckBox9", [](QWidget *w) { Check(w, true); }, [] { return int(Options_PlaylistAdvancedMode.Value); }, 1, nullptr},
      {"ComboBox3", [](QWidget *w) { Choose(w, 0); }, [] { return Options_DSPSamplingRate.Value; }, 96000, nullptr},
      {"ComboBox4", [](QWidget *w) { Choose(w, 1); }, [] { return Options_CDPlaybackMethod.Value; }, 1,
       [] { return CDPlaybackModeSetting; }},
      {"CheckBox3", [](QWidget *w) { Check(w, true); }, [] { return int(Options_NonInterpolatedMixingState.Value); }, 1,
       [] { return int(ModuleNonInterpolatedSetting); }},
      {"TrackBar1", [](QWidget *w) { Slide(w, 1500); }, [] { return Options_BufferLength.Value; }, 1500,
       [] { return BufferLengthSetting; }, "Label40", "1500 ms"},
      {"TrackBar2", [](QWidget *w) { Slide(w, 2); }, [] { return Options_RampingMode.Value; }, 2,
       [] { return int(ModuleRampingSetting); }, "Label43", "Sensitive"},
      {"TrackBar3", [](QWidget *w) { Slide(w, 1); }, [] { return Options_SurroundMode.Value; }, 1,
       [] { return int(ModuleSurroundSetting); }, "Label45", "1"},
      {"TrackBar4", [](QWidget *w) { Slide(w, 2); }, [] { return Options_MODPlaybackMode.Value; }, 2,
       [] { return int(ModulePlaybackModeSetting); }, "Label47", "FastTracker 2"},
      {"TrackBar5", [](QWidget *w) { Slide(w, 70); }, [] { return Options_MODPanSeperationLevel.Value; }, 70,
       [] { return int(ModulePanSeparationSetting); }, "Label49", "70"},
      {"TrackBar6", [](QWidget *w) { Slide(w, 3000); }, [] { return Options_FadeIn_Out_Msecs.Value; }, 3000,
       [] { return FadeLengthSetting; }, "Label13", "3000 ms"},
      {"EncoderConvertUseOutputDirCheckBox", [](QWidget *w) { Check(w, false); },
       [] { return int(Options_EncoderConvertUseOutputDir.Value); }, 0, nullptr},
      {"CheckBox2", [](QWidget *w) { Check(w, false); }, [] { return int(Options_UsefreedbSupportState.Value); }, 0, nullptr},
      {"RecordingChannelsComboBox", [](QWidget *w) { Choose(w, 0); }, [] { return Options_RecordingChannels.Value; }, 1,
       [] { return int(RecordingChannelsSetting); }},
      {"RecordingSampleRateComboBox", [](QWidget *w) { Choose(w, 3); },
       [] { return Options_RecordingSamplingRate.Value; }, 22050, [] { return int(RecordingSampleRateSetting); }},
  };
  // Cases run in order on one dialog, so each change is made with all the earlier ones still in
  // place.
  for (const ControlCase &c : cases) {
    QWidget *control = Control<QWidget>(c.control);
    ASSERT_NE(control, nullptr);
    c.change(control);
    EXPECT_EQ(c.setting(), c.expected) << c.control;
    // Only cases with an engine reader check the engine's variable. The others keep their value in
    // the settings alone.
    if (c.engine) {
      EXPECT_EQ(c.engine(), c.expected) << c.control << " (engine)";
    }
    if (c.label) {
      EXPECT_EQ(Control<QLabel>(c.label)->text(), QString::fromLatin1(c.labelText)) << c.label;
    }
  }
  // Over the whole table the buffer-length and pan-separation engine calls each fire exactly once.
  EXPECT_EQ(bufferCalls, 1);
  EXPECT_EQ(panCalls, 1);
  // The hooks are cleared here, while this test's counters still exist, so no later test calls
  // into them.
  VELMAP_AUDIOVIDEO_API_SetBufferLength = nullptr;
  VELMAP_AUDIOVIDEO_API_SetModulePanSeparation = nullptr;

  // The settings survive a save and a fresh start of the settings store.
  QList<int> before;
  // A snapshot of every setting is taken after all the changes. The store is then saved,
  // re-initialised and loaded, and each value must come back equal.
  for (const ControlCase &c : cases) before << c.setting();
  SaveSettings();
  InitSettingsTable();
  LoadSettings();
  for (int i = 0; i < int(std::size(cases)); ++i) EXPECT_EQ(cases[i].setting(), before[i]) << cases[i].control;
  // And the dialog shows them again at its next show.
  form->hide();
  // Showing again refills the controls from the loaded settings rather than keeping the old widget
  // state.
  form->show();
  EXPECT_EQ(Control<QSlider>("TrackBar1")->value(), 1500);
  EXPECT_EQ(Control<QComboBox>("ComboBox3")->currentIndex(), 0);
  EXPECT_TRUE(Control<QCheckBox>("CheckBox9")->isChecked());
}

TEST_F(PreferencesDialog, FillingShowsSettingsWithoutWritingThemBack) {
  // 32000 is in no entry of ComboBox3. Filling then leaves the box with no selection and does not
  // overwrite the setting.
  Options_DSPSamplingRate.Value = 32000;  // not in the list
  Options_BufferLength.Value = 500;
  form->show();
  EXPECT_EQ(Control<QComboBox>("ComboBox3")->currentIndex(), -1);
  EXPECT_EQ(Options_DSPSamplingRate.Value, 32000);
  // The buffer label is filled from the setting at show time, with no slider change needed.
  EXPECT_EQ(Control<QLabel>("Label40")->text(), QStringLiteral("500 ms"));
  Choose(Control<QComboBox>("ComboBox3"), 2);
  // A user choice does write: index 2 stores 44100.
  EXPECT_EQ(Options_DSPSamplingRate.Value, 44100);
  // A NaN length formats as "0000", not as a NaN text.
  EXPECT_EQ(BufferLengthLabelText(std::nan("")), QStringLiteral("0000"));
  // What's New without its file: the two-line note.
  EXPECT_EQ(form->findChild<QWidget *>(QStringLiteral("Memo3"))->property("plainText").toString(),
            QStringLiteral("File What's New.txt  was NOT found !!!\nMake sure Velmora Audio Player was installed properly."));
}

TEST_F(PreferencesDialog, DefaultOptionsAsksAndOnlyMarksTheReset) {
  bool reset = false;
  // The hook only records the call, so the test can see whether a reset on exit was requested.
  PreferencesDialogHooks().ResetSettingsOnExit = [&reset] { reset = true; };
  form->show();
  // Answers are used in order: No for the first click, Yes for the second.
  prompts->answers = {PromptResult::No, PromptResult::Yes};
  const bool splash = Options_ShowSplashScreen.Value;
  Control<QPushButton>("Button18")->click();
  // A No answer requests no reset.
  EXPECT_FALSE(reset);
  Control<QPushButton>("Button18")->click();
  EXPECT_TRUE(reset);
  // Even after Yes, the current settings stay unchanged; only the reset on exit is marked.
  EXPECT_EQ(Options_ShowSplashScreen.Value, splash);
  // Each click raises one question, and the first holds the default-options warning.
  ASSERT_EQ(prompts->shown.size(), 2);
  EXPECT_TRUE(prompts->shown[0].text.contains(QStringLiteral("Default options will take affect")));
}

TEST_F(PreferencesDialog, ExtensionsGridHasOneRowPerFileType) {
  // The sound library is registered before the file types are added again, so their rows can carry
  // its version.
  RegisterBassAudioApi();
  AddBuiltInStreamFileTypes();
  AddBuiltInModuleAndVideoFileTypes();
  // The library's entry must have a version, or the CD check below would compare empty strings.
  ASSERT_FALSE(AudioAPIToLoadTable[1].Version.isEmpty());
  form->ShowAtPage(PageExtensions);
  auto *grid = Control<QTableWidget>("ExtensionsStringGrid");
  // The grid holds exactly one row per supported file type, in table order.
  ASSERT_EQ(grid->rowCount(), SupportedFileTypeCount());
  ASSERT_GT(grid->rowCount(), 0);
  for (int i = 0; i < grid->rowCount(); ++i) {
    const TSupportedFileTypeStructure &row = SupportedFileTypes[i];
    const QString handler = grid->item(i, 1)->text();
    // The handler column is the bare name when the version is blank. Otherwise it is the name, a
    // space and the version in brackets, followed by one trailing space.
    if (row.HandlerVersion.trimmed().isEmpty())
      EXPECT_EQ(handler, row.HandlerName.trimmed()) << i;
    else
      EXPECT_EQ(handler, row.HandlerName + " (" + row.HandlerVersion + ") ") << i;
    // A blank version never shows as an empty pair of brackets.
    EXPECT_FALSE(handler.contains("( )")) << i;
    // Column 0 of every row is filled.
    EXPECT_FALSE(grid->item(i, 0)->text().isEmpty()) << i;
  }
  // CD tracks are read by the sound library itself, and say its version.
  int cd = -1;
  // The loop keeps the last ".cda" row, and one must exist.
  for (int i = 0; i < SupportedFileTypes.size(); ++i)
    if (SupportedFileTypes[i].Extension == ".cda") cd = i;
  ASSERT_GE(cd, 0);
  EXPECT_EQ(SupportedFileTypes[cd].HandlerName, "libbass.so");
  EXPECT_EQ(SupportedFileTypes[cd].HandlerVersion, AudioAPIToLoadTable[1].Version);
}

TEST_F(PreferencesDialog, PluginPagesListTheirFoldersSortedIgnoringCase) {
  // Two DSP files that differ only in case, a text file that is not a plug-in, one visual module
  // in a subfolder and one with an upper-case extension. Every file holds a single "x", so none of
  // them loads.
  for (const char *name : {"dspplugins/vpdsp_b.so", "dspplugins/VPDSP_A.SO", "dspplugins/readme.txt",
                           "visplugins/Zeta/z.svp", "visplugins/alpha.SVP", "inputplugins/vpinput_x.so"})
    testutil::WriteFile(program.filePath(QString::fromLatin1(name)), "x");
  // The stored choices select rows by name. The visual one is stored with a backslash and other
  // letter case, yet still selects "Zeta/z.svp".
  Options_VPDSPCurrentPluginName.Value = QStringLiteral("vpdsp_b.so");
  Options_VisExCurrentPluginName.Value = QStringLiteral("zeta\\Z.svp");  // as older versions stored it
  form->show();
  auto texts = [](QListWidget *list) {
    QStringList t;
    for (int i = 0; i < list->count(); ++i) t << list->item(i)->text();
    return t;
  };
  auto *dsp = Control<QListWidget>("ListBox3");
  // "None" always leads the DSP list, and the files follow sorted without regard to case. The .txt
  // file is not listed.
  EXPECT_EQ(texts(dsp), QStringList({"None", "VPDSP_A.SO", "vpdsp_b.so"}));
  // Row 2 is the stored "vpdsp_b.so".
  EXPECT_EQ(dsp->currentRow(), 2);
  // A plug-in that could not be read shows the no-info text.
  EXPECT_EQ(Control<QLineEdit>("LabeledEdit1")->text(), QStringLiteral("Info NOT available"));
  auto *vis = Control<QListWidget>("ListBox1");
  // Visual modules are listed with forward slashes, and "alpha" sorts before "Zeta" without regard
  // to case.
  EXPECT_EQ(texts(vis), QStringList({"alpha.SVP", "Zeta/z.svp"}));
  EXPECT_EQ(vis->currentRow(), 1);
  EXPECT_EQ(texts(Control<QListWidget>("ListBox4")), QStringList({"vpinput_x.so"}));
  // The group title counts every row of the list, "None" included, so three rows give 3.
  EXPECT_EQ(form->findChild<QWidget *>(QStringLiteral("GroupBox15"))->property("title").toString(),
            QStringLiteral("Available DSP Plugins: 3"));

  // Choosing "None" releases the DSP plug-in without a message.
  dsp->setCurrentRow(0);
  // After setting the row, the click handler is called directly.
  form->ListBox3Click();
  EXPECT_EQ(Options_VPDSPCurrentPluginName.Value, QStringLiteral("None"));
  EXPECT_TRUE(prompts->shown.isEmpty());
  // A broken plug-in is told about by its setting, then the page asks for another.
  dsp->setCurrentRow(1);
  // Row 1 is the "x" file. Loading it fails, which gives two messages: the not-found line and then
  // the request to choose again.
  form->ListBox3Click();
  ASSERT_EQ(prompts->shown.size(), 2);
  EXPECT_EQ(prompts->shown[0].text, QStringLiteral("VPDSP_A.SO was not found."));
  EXPECT_EQ(prompts->shown[1].text, QStringLiteral("Error: DSP Plugin Error. \nSelect new plugin :"));
}

TEST_F(PreferencesDialog, GenericPluginsPageListsLoadedPluginsAndConfigures) {
  // Both test plug-ins from the build are copied into the program's genplugins folder. They append
  // each call to the file named by VPGEN_TEST_LOG.
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_GEN_PLUGIN_DIR "/vpgen_a.so"), program.filePath("genplugins/vpgen_a.so")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_GEN_PLUGIN_DIR "/vpgen_b.so"), program.filePath("genplugins/vpgen_b.so")));
  const QString log = program.filePath(QStringLiteral("gen.log"));
  qputenv("VPGEN_TEST_LOG", log.toUtf8());
  // The host loads the plug-ins before the page is shown, since the page lists what is loaded.
  ReloadAllGenericPlugins();
  form->ShowAtPage(PageGenericPlugins);
  auto *list = Control<QListWidget>("ListBox5");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("vpgen_a.so"));
  list->setCurrentRow(1);
  // The description and version fields follow the selected row, here plug-in b.
  EXPECT_EQ(Control<QLineEdit>("LabeledEdit6")->text(), QStringLiteral("Test plug-in b"));
  EXPECT_EQ(Control<QLineEdit>("LabeledEdit7")->text(), QStringLiteral("2"));
  // Configure goes only to the selected plug-in, so the log's only Config line is b's.
  Control<QPushButton>("Button25")->click();
  UnloadAllGenericPlugins();
  const QStringList calls = QString::fromUtf8(testutil::ReadFile(log)).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(calls.filter(QStringLiteral("Config")), QStringList({"b Config"}));
  // Unloading calls Quit in the reverse of loading order, b then a, as the log's last two lines
  // show.
  EXPECT_EQ(calls.mid(calls.size() - 2), QStringList({"b Quit", "a Quit"}));
  qunsetenv("VPGEN_TEST_LOG");
}

TEST_F(PreferencesDialog, SkinsPageLoadsTheChosenSkinAndABrokenOneKeepsTheCurrent) {
  // A skin folder with a config file that holds no skin, and a readme that the page shows as the
  // skin's notes.
  testutil::WriteFile(program.filePath("skins/Broken/velmapskin.ini"), "not a skin");
  testutil::WriteFile(program.filePath("skins/Broken/readme.txt"), "A broken skin");
  QStringList asked;
  // The hook records each path asked for and returns an empty string, which the dialog reads as a
  // failed load.
  PreferencesDialogHooks().LoadSkin = [&asked](const QString &path) {
    asked << path;
    return QString();  // the load failed: the loaded skin stays
  };
  Options_SkinToBeLoaded.Value = QStringLiteral("Default");
  form->ShowAtPage(PageSkins);
  auto *list = Control<QListWidget>("ListBox2");
  ASSERT_EQ(list->count(), 2);
  // List entries are paths relative to the program folder.
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("skins/Broken/velmapskin.ini"));
  list->setCurrentRow(1);
  form->ListBox2Click();
  // The skin type label and the readme text are shown on selection, before any load is attempted.
  EXPECT_EQ(Control<QLabel>("Label31")->text(), QStringLiteral("VELMAP Skin"));
  EXPECT_EQ(form->findChild<QWidget *>(QStringLiteral("RichEdit1"))->property("plainText").toString(),
            QStringLiteral("A broken skin"));
  Control<QPushButton>("Button3")->click();
  // Load Skin passes the absolute path of the chosen file to the hook.
  EXPECT_EQ(asked, QStringList({program.filePath("skins/Broken/velmapskin.ini")}));
  // After a failed load the stored skin name stays at the one already loaded.
  EXPECT_EQ(Options_SkinToBeLoaded.Value, QStringLiteral("Default"));
}

// Choosing the test DSP plug-in on the DSP page attaches it to the playing
// channel at once (its Process halves what the channel gives); choosing
// "None" detaches and releases it.
TEST_F(PreferencesDialog, DspPageAttachesAndDetachesThePluginOnThePlayingChannel) {
  // The test plug-in logs its calls to the file named by VPDSP_TEST_LOG, and its Process halves
  // the samples it is given.
  ASSERT_TRUE(QFile::copy(QStringLiteral(FX_TEST_PLUGIN_DIR "/vpdsp_testlog.so"),
                          program.filePath("dspplugins/vpdsp_testlog.so")));
  const QString log = program.filePath(QStringLiteral("dsp.log"));
  qputenv("VPDSP_TEST_LOG", log.toUtf8());
  // The apply hook is wired to the BASS implementation, so choosing a plug-in reaches the real
  // playing channel.
  VELMAP_AUDIOVIDEO_API_ApplyDSPPluginState = BASSAPI_ApplyDSPPluginState;
  // One second of stereo audio at 44100 Hz, with a 441 Hz sine at 0.4 on the left and 0.2 on the
  // right.
  const QString wave = fxtest::MakeWave("page.wav", "0.4*sin(2*PI*441*t)|0.2*sin(2*PI*441*t)", 44100, 1.0);
  // Reference frames are read untouched and the file is reopened, so the processed read below
  // starts at the same point and can be compared sample by sample.
  DWORD handle = fxtest::OpenAsCurrent(wave, true);
  const std::vector<float> plain = fxtest::ReadFrames(handle, 2048, 2);
  fxtest::CloseCurrent();
  handle = fxtest::OpenAsCurrent(wave, true);

  form->ShowAtPage(PageDSPPlugins);
  auto *list = Control<QListWidget>("ListBox3");
  // Two rows: "None" and the copied plug-in.
  ASSERT_EQ(list->count(), 2);
  list->setCurrentRow(1);
  form->ListBox3Click();
  EXPECT_EQ(Options_VPDSPCurrentPluginName.Value, QStringLiteral("vpdsp_testlog.so"));
  // Choosing a plug-in also stores the DSP state as on.
  EXPECT_TRUE(Options_LastVPDSPState.Value);
  EXPECT_EQ(Control<QLineEdit>("LabeledEdit1")->text(), QStringLiteral("Test plug-in that logs its calls"));
  const std::vector<float> processed = fxtest::ReadFrames(handle, 2048, 2);
  ASSERT_EQ(processed.size(), plain.size());
  // Every 97th sample is checked. Each one must be exactly half its reference, which shows the
  // plug-in runs on the playing channel at once.
  for (size_t i = 0; i < plain.size(); i += 97) ASSERT_FLOAT_EQ(processed[i], plain[i] * 0.5f) << i;
  Control<QPushButton>("Button6")->click();  // Configure

  list->setCurrentRow(0);
  form->ListBox3Click();
  EXPECT_EQ(Options_VPDSPCurrentPluginName.Value, QStringLiteral("None"));
  // Choosing "None" releases the plug-in, so no active DSP plug-in remains and its information is
  // cleared.
  EXPECT_EQ(ActiveDspPlugin(), nullptr);
  EXPECT_EQ(Control<QLineEdit>("LabeledEdit1")->text(), QStringLiteral("Info NOT available"));
  const QStringList calls = QString::fromUtf8(testutil::ReadFile(log)).split('\n', Qt::SkipEmptyParts);
  // The Process lines are counted now and compared after a further read, to show the detached
  // plug-in is no longer called.
  const qsizetype processCalls = calls.filter(QStringLiteral("Process ")).size();
  EXPECT_GT(processCalls, 0);
  // The attach and detach lines carry the channel handle, so both must name this channel.
  EXPECT_TRUE(calls.contains(QStringLiteral("ChannelAttach %1").arg(handle)));
  EXPECT_TRUE(calls.contains(QStringLiteral("Config")));
  EXPECT_TRUE(calls.contains(QStringLiteral("ChannelDetach %1").arg(handle)));
  // Quit is the last logged call, so release comes after detach.
  EXPECT_EQ(calls.last(), QStringLiteral("Quit"));
  // Detached: the channel's samples pass unchanged.
  fxtest::ReadFrames(handle, 2048, 2);
  // Reading more frames after detaching adds no Process line.
  EXPECT_EQ(QString::fromUtf8(testutil::ReadFile(log)).split('\n', Qt::SkipEmptyParts).filter("Process ").size(),
            processCalls);
  EXPECT_TRUE(prompts->shown.isEmpty());
  fxtest::CloseCurrent();
  qunsetenv("VPDSP_TEST_LOG");
}

// Start Plugin stores the chosen module and asks the visuals to start it; a
// module that does not run is stopped, named in a message and its
// information cleared. Stop Plugin stops it.
TEST_F(PreferencesDialog, VisPageStartsTheChosenModuleAndReportsOneThatDoesNotRun) {
  // A file that is not a library, in a subfolder of the visual plug-ins.
  testutil::WriteFile(program.filePath("visplugins/Broken/b.svp"), "not a library");
  QStringList started;
  int stops = 0;
  bool runs = true;
  // The hook records the stored module name at the moment of the start and reports success or
  // failure through runs.
  PreferencesDialogHooks().StartVisPlugin = [&] {
    started << Options_VisExCurrentPluginName.Value;
    return runs;
  };
  PreferencesDialogHooks().StopVisPlugin = [&stops] { ++stops; };
  form->ShowAtPage(PageVisPlugins);
  auto *list = Control<QListWidget>("ListBox1");
  // Only the broken module is listed.
  ASSERT_EQ(list->count(), 1);
  list->setCurrentRow(0);
  form->ListBox1Click();
  // The type field and the notes are filled when the module is selected, before any start.
  EXPECT_EQ(Control<QLineEdit>("LabeledEdit3")->text(), QStringLiteral("Sonique Visual Plugin"));
  EXPECT_EQ(form->findChild<QWidget *>(QStringLiteral("Memo6"))->property("plainText").toString(),
            QStringLiteral("- Button Clicks NOT Supported"));

  // A start that runs stores the relative name, stops nothing and shows no message.
  Control<QPushButton>("Button1")->click();
  EXPECT_EQ(started, QStringList({"Broken/b.svp"}));
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(prompts->shown.isEmpty());

  // When the start fails, the dialog stops the module, names its absolute path in a message and
  // clears its information field.
  runs = false;
  Control<QPushButton>("Button1")->click();
  EXPECT_EQ(stops, 1);
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, program.filePath("visplugins/Broken/b.svp") + " was not found.");
  EXPECT_EQ(Control<QLineEdit>("LabeledEdit4")->text(), QStringLiteral("Info not available"));

  // Stop Plugin calls the stop hook again.
  Control<QPushButton>("Button2")->click();
  EXPECT_EQ(stops, 2);
}

// The encoder list on page 11: choosing shows an entry and makes it current,
// Enter stores an edit (leaving without Enter stores nothing), New and Remove
// keep the list and the box in step, and the list survives its file.
TEST_F(PreferencesDialog, EncodersPageEditsTheEncoderList) {
  // The default encoder lines, built with a check that accepts every name, give at least four
  // encoders.
  SetEncodersFromList(DefaultEncoderLines([](const QString &) { return true; }));
  const int count = Encoders.Count;
  ASSERT_GE(count, 4);
  Options_LastUsedEncoder.Value = 57;  // beyond the list: the first entry
  form->ShowAtPage(PageEncodersOptions);
  auto *box = Control<QComboBox>("EncodersComboBox");
  auto *command = Control<QLineEdit>("EncodersCmdLineLabeledEdit");
  auto *extension = Control<QLineEdit>("EncoderOutputFileExtLabeledEdit");
  ASSERT_EQ(box->count(), count);
  // Showing the page clamps the out-of-range encoder index to 0.
  EXPECT_EQ(Options_LastUsedEncoder.Value, 0);
  // The click handler makes the chosen encoder current and fills its fields from Encoders.Items.
  box->setCurrentIndex(2);
  form->EncodersComboBoxClick();
  EXPECT_EQ(Options_LastUsedEncoder.Value, 2);
  EXPECT_EQ(command->text(), Encoders.Items[2].EncCmdLine);
  EXPECT_EQ(extension->text(), Encoders.Items[2].EncOutputFileExt);
  EXPECT_EQ(Control<QComboBox>("EncoderInputBitsComboBox")->currentText(), Encoders.Items[2].EncInputBits);

  const QString before = Encoders.Items[2].EncCmdLine;
  // setText alone fires no Enter, so the list keeps the old command line until Return.
  command->setText(QStringLiteral("myenc - %outputfile%"));
  EXPECT_EQ(Encoders.Items[2].EncCmdLine, before) << "stored without Enter";
  QTest::keyClick(command, Qt::Key_Return);
  EXPECT_EQ(Encoders.Items[2].EncCmdLine, QStringLiteral("myenc - %outputfile%"));
  // The combo box is editable: Return in its line edit renames the current encoder, both in the
  // list and in the box.
  box->lineEdit()->setText(QStringLiteral("My Encoder"));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Encoders.Items[2].EncName, QStringLiteral("My Encoder"));
  EXPECT_EQ(box->itemText(2), QStringLiteral("My Encoder"));

  // New appends an encoder with placeholder name and extension, makes it current at index count,
  // and grows the box to match.
  Control<QPushButton>("Button19")->click();  // New
  ASSERT_EQ(Encoders.Count, count + 1);
  EXPECT_EQ(Encoders.Items[count].EncName, QStringLiteral("Enter Encoder Name"));
  EXPECT_EQ(Encoders.Items[count].EncOutputFileExt, QStringLiteral("Empty"));
  EXPECT_EQ(Options_LastUsedEncoder.Value, count);
  EXPECT_EQ(box->count(), count + 1);

  // Removing index 1 shifts the renamed encoder from 2 to 1. The current index then goes back to
  // 0.
  box->setCurrentIndex(1);
  Control<QPushButton>("Button20")->click();  // Remove the second
  ASSERT_EQ(Encoders.Count, count);
  EXPECT_EQ(Encoders.Items[1].EncName, QStringLiteral("My Encoder"));
  EXPECT_EQ(Options_LastUsedEncoder.Value, 0);
  EXPECT_EQ(box->count(), count);

  // The list written and read back is the same.
  ASSERT_TRUE(SaveEncodersToFile());
  // The list is saved, cleared and loaded from file again, and must match what was saved.
  const QStringList saved = EncodersToList();
  SetEncodersFromList({});
  LoadEncodersFromFile();
  EXPECT_EQ(EncodersToList(), saved);

  // Remove stops at one entry.
  SetEncodersFromList({saved.first()});
  form->hide();
  form->ShowAtPage(PageEncodersOptions);
  // With one encoder left, Remove leaves it in place.
  Control<QPushButton>("Button20")->click();
  EXPECT_EQ(Encoders.Count, 1);

  // The output folder: refused while recording, else the chooser's answer.
  const auto chooser = RecordingFolderChooser();
  // The chooser is replaced for this test and restored at the end. Its answer ends with a slash.
  RecordingFolderChooser() = [this](const QString &) { return program.filePath(QStringLiteral("out/")); };
  // With RecordingState at 0 the button shows the refusal message and changes nothing. At 2 it
  // takes the chooser's folder.
  RecordingState = 0;
  Control<QPushButton>("Button28")->click();
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, QStringLiteral("Changing Output Directory is NOT allowed when Recording is in progress"));
  RecordingState = 2;
  Control<QPushButton>("Button28")->click();
  // The stored folder drops the trailing slash, while the page's field shows the chooser's answer
  // as given.
  EXPECT_EQ(Options_RecordingOutputDir.Value, program.filePath(QStringLiteral("out")));
  EXPECT_EQ(Control<QLineEdit>("EncoderOutputDirLabeledEdit")->text(), program.filePath(QStringLiteral("out/")));
  RecordingFolderChooser() = chooser;
}

// "Get Servers List" from a server that sends one byte a second: the button
// stays off while the list downloads (no second download), and hiding the
// dialog ends the download, keeping the list as it was without a message.
TEST_F(PreferencesDialog, HidingTheDialogEndsASlowServerListDownload) {
  // A local server scripted with one server-list answer, which the test's comment above says it
  // sends at one byte a second.
  cdtest::LoopbackFreedb server({{"210 OK, site information follows (until terminating `.')\r\n"
                                  "a.example.org http 80 /~cddb/cddb.cgi N0 E0 A\r\n.\r\n",
                                  false, true}});
  ASSERT_NE(server.port(), 0);
  // The current list holds one server, "Mine", pointing at the local server. It must survive the
  // interrupted download.
  UpdatefreedbServersFromLines({QStringLiteral("127.0.0.1 http %1 /~cddb/cddb.cgi N0 E0 Mine").arg(server.port())});
  Options_freedbLastUsedServer.Value = 0;
  form->ShowAtPage(PagefreedbOptions);
  auto *get = Control<QPushButton>("GetServersButton");
  bool offWhileRunning = false;
  // The timer fires while the click is still downloading. It records whether the button is off and
  // hides the dialog, which must end the download.
  QTimer::singleShot(1000, form.get(), [&] {
    offWhileRunning = !get->isEnabled();
    form->hide();
  });
  const auto start = std::chrono::steady_clock::now();
  // The click returns only once the download has ended. Its time is measured from here.
  get->click();
  // A generous bound: the whole answer would take minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_TRUE(offWhileRunning);
  // The button is enabled again after the download ends.
  EXPECT_TRUE(get->isEnabled());
  ASSERT_EQ(freedbServers.count, 1);
  EXPECT_EQ(freedbServers.servers[0].description, QStringLiteral("Mine"));
  EXPECT_TRUE(prompts->shown.isEmpty());
  // The disabled button let exactly one request reach the server.
  EXPECT_EQ(server.requests().size(), 1u);
}

// The freedb server list on page 12, the same way as the encoders; and the
// e-mail field, which keeps the last address that has an "@".
TEST_F(PreferencesDialog, FreedbPageEditsTheServerListAndKeepsAValidEmail) {
  QStringList lines;
  // The default list has twelve servers.
  ResetServerListToDefault(lines);
  UpdatefreedbServersFromLines(lines);
  ASSERT_EQ(freedbServers.count, 12);
  Options_freedbLastUsedServer.Value = 57;  // beyond the list: the first server
  Options_freedbUserEmail.Value = QStringLiteral("me@example.org");
  form->ShowAtPage(PagefreedbOptions);
  auto *box = Control<QComboBox>("freedbServerAddressComboBox");
  auto *port = Control<QLineEdit>("freedbServerPortEdit");
  ASSERT_EQ(box->count(), 12);
  // An out-of-range index is clamped to the first server when the page is shown.
  EXPECT_EQ(Options_freedbLastUsedServer.Value, 0);
  box->setCurrentIndex(11);
  form->freedbServerAddressComboBoxClick();
  EXPECT_EQ(Options_freedbLastUsedServer.Value, 11);
  EXPECT_EQ(Control<QLineEdit>("freedbServerLocationEdit")->text(), QStringLiteral("Launceston, Australia"));
  port->setText(QStringLiteral("8080"));
  // The port is stored on Return, into the current server's entry.
  QTest::keyClick(port, Qt::Key_Return);
  EXPECT_EQ(freedbServers.servers[11].port, QStringLiteral("8080"));

  // New appends a server with a placeholder host and the default path, and makes it current at
  // index 12.
  Control<QPushButton>("NewServerButton")->click();
  ASSERT_EQ(freedbServers.count, 13);
  EXPECT_EQ(freedbServers.servers[12].host, QStringLiteral("Enter freedb server name"));
  EXPECT_EQ(freedbServers.servers[12].path, QStringLiteral("/~cddb/cddb.cgi"));
  EXPECT_EQ(Options_freedbLastUsedServer.Value, 12);
  box->setCurrentIndex(0);
  // Removing index 0 shifts everything down, so the edited server is now at index 10 with its port
  // 8080.
  Control<QPushButton>("RemoveServerButton")->click();
  EXPECT_EQ(freedbServers.count, 12);
  EXPECT_EQ(box->count(), 12);
  EXPECT_EQ(freedbServers.servers[10].port, QStringLiteral("8080"));
  // Reset restores the twelve defaults, which drops the port edit.
  Control<QPushButton>("ResetServersButton")->click();
  EXPECT_EQ(freedbServers.count, 12);
  EXPECT_NE(freedbServers.servers[11].port, QStringLiteral("8080"));

  // With a single server left, Remove keeps it.
  UpdatefreedbServersFromLines({lines.first()});
  form->hide();
  form->ShowAtPage(PagefreedbOptions);
  Control<QPushButton>("RemoveServerButton")->click();
  EXPECT_EQ(freedbServers.count, 1) << "the last server stays";

  auto *email = Control<QLineEdit>("EmailSubmitEdit");
  EXPECT_EQ(email->text(), QStringLiteral("me@example.org"));
  // A value without "@" is not stored, so the setting keeps the last address that had one.
  email->setText(QStringLiteral("nobody"));
  emit email->editingFinished();
  EXPECT_EQ(Options_freedbUserEmail.Value, QStringLiteral("me@example.org"));
  email->setText(QStringLiteral("you@example.org"));
  emit email->editingFinished();
  EXPECT_EQ(Options_freedbUserEmail.Value, QStringLiteral("you@example.org"));
}

}  // namespace

namespace {

// The Generic Plugins line of a plug-in: its folder's part goes, its own
// name stays whole, also when that name holds the folder's word.
TEST(GenericPluginListName, CutsTheFolderNotThePluginsOwnName) {
  // In every case the list line is the bare file name. Folder parts are cut at slashes or
  // backslashes, and a name that contains the folder's word is left whole.
  const struct {
    const char *file, *line;
  } cases[] = {
      {"/opt/velmora/genplugins/vpgen_a.so", "vpgen_a.so"},
      {"/opt/velmora/genplugins/vpgen_genplugins_tools.so", "vpgen_genplugins_tools.so"},
      {"/home/me/genplugins/velmora/GenPlugins/vpgen_b.so", "vpgen_b.so"},
      {".\\genplugins\\vpgen_c.so", "vpgen_c.so"},
      {"vpgen_d.so", "vpgen_d.so"},
  };
  for (const auto &c : cases) EXPECT_EQ(GenericPluginListName(QString::fromUtf8(c.file)), QString::fromUtf8(c.line)) << c.file;
}

// The program folder's "What's New.txt", as the build installs it, is what the page shows.
TEST_F(PreferencesDialog, WhatsNewShowsTheProgramsNotes) {
  // The notes file the build places in the program directory. It is copied into the test's program
  // folder, which is where the page reads it.
  const QString notes = QStringLiteral(VELMORA_PROGRAM_DIR "/What's New.txt");
  ASSERT_TRUE(QFileInfo::exists(notes)) << "installed by the build";
  ASSERT_TRUE(QFile::copy(notes, program.filePath(QStringLiteral("What's New.txt"))));
  form->ShowAtPage(PageWhatsNew);
  const QString shown = form->findChild<QWidget *>(QStringLiteral("Memo3"))->property("plainText").toString();
  // The page shows the file's text, compared without surrounding whitespace.
  EXPECT_EQ(shown.trimmed(), QString::fromUtf8(testutil::ReadFile(notes)).trimmed());
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Velmora Audio Player"))) << shown.left(80).toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("NOT found")));
}

// Page 11's notes: three "?" buttons with the output folder's uses and the
// placeholder vocabularies, the button that opens the output folder, and
// the input-bits note.
TEST_F(PreferencesDialog, EncodersPageHasItsHelpButtonsAndNotes) {
  form->ShowAtPage(PageEncodersOptions);
  // Each "?" button raises one message that contains all of its listed phrases.
  const struct {
    const char *button;
    QStringList says;
  } helps[] = {
      {"Button23", {"Recordings", "Always to Output Dir", "beside their source", "CD tracks", "archives"}},
      {"Button24", {"%outputfile%", "%01 - title", "%02 - artist", "%03 - album", "%04 - year", "%05 - genre",
                    "%06 - file name", "%09 - CD track index", "standard input", "\"-\""}},
      {"Button27", {"%01 - title", "%02 - artist", "%09 - CD track index", "subfolder"}},
  };
  for (const auto &help : helps) {
    auto *button = Control<QPushButton>(help.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("?"));
    // The recorder is cleared per button, so shown[0] is always the message of the button just
    // clicked.
    prompts->shown.clear();
    button->click();
    ASSERT_EQ(prompts->shown.size(), 1) << help.button;
    for (const QString &text : help.says) EXPECT_TRUE(prompts->shown[0].text.contains(text)) << help.button << " " << text.toStdString();
  }
  // After the loop shown[0] belongs to Button27, the CD-name help, which must not list the
  // command-line placeholder.
  EXPECT_FALSE(prompts->shown[0].text.contains(QStringLiteral("%outputfile%"))) << "CD names are not command lines";
  EXPECT_NE(form->findChild<QPushButton *>(QStringLiteral("SpeedButton2")), nullptr);
  bool note = false;
  // The input-bits note is found by scanning every label for its exact text.
  for (QLabel *label : form->findChildren<QLabel *>())
    note |= label->text() == QStringLiteral("*Note: Try a lower Input Bits value if encoder doesn't work.");
  EXPECT_TRUE(note);
  EXPECT_EQ(Control<QCheckBox>("EncoderConvertUseOutputDirCheckBox")->text(), QStringLiteral("Always to Output Dir"));
}

// Every tag placeholder the command line's help lists reaches the encoder
// replaced, each inside its own argument, never as the placeholder itself.
TEST_F(PreferencesDialog, EveryPlaceholderTheCommandLineHelpListsIsReplaced) {
  // The placeholders are taken from the help text itself: each line that starts with "%0" and a
  // digit followed by " - ". Any placeholder later added to the help is tested with no change
  // here.
  const QString help = CommandLineHelpText();
  const QRegularExpression listed(QStringLiteral("^(%0\\d) - "), QRegularExpression::MultilineOption);
  QStringList placeholders;
  for (auto match = listed.globalMatch(help); match.hasNext();) placeholders << match.next().captured(1);
  ASSERT_TRUE(placeholders.contains(QStringLiteral("%06"))) << help.toStdString();
  TVELMAP_AUDIOVIDEO_API_AudioFileTags tags;
  // A file name with quotes and spaces, to check that each replaced value stays one argument.
  tags.FileName = QStringLiteral("/music/Some \"Band\"/Live at the Hall.flac");
  tags.Title = QStringLiteral("A title");
  tags.Artist = QStringLiteral("An artist");
  tags.Album = QStringLiteral("An album");
  tags.Year = QStringLiteral("1999");
  tags.Genre = QStringLiteral("Rock");
  tags.Track = QStringLiteral("7");
  for (const QString &placeholder : placeholders) {
    const QStringList args =
        SplitEncoderCommandLine(BuildEncoderCommandLine("enc --x=" + placeholder + " -o %outputfile% -", "/o/f.ogg", &tags));
    ASSERT_EQ(args.size(), 5) << placeholder.toStdString();
    // The placeholder must be gone from the argument, and must not be replaced by nothing.
    EXPECT_FALSE(args[1].contains(placeholder)) << placeholder.toStdString() << " reached the encoder as it is";
    EXPECT_NE(args[1], QStringLiteral("--x=")) << placeholder.toStdString();
  }
  // %06 gives the file name without its folder or extension, so "%06.txt" becomes "Live at the
  // Hall.txt". The quotes keep it one argument and are removed by the split.
  EXPECT_EQ(SplitEncoderCommandLine(BuildEncoderCommandLine("enc \"%06.txt\" %outputfile%", "/o/f.ogg", &tags)),
            (QStringList{"enc", "Live at the Hall.txt", "/o/f.ogg"}));
}

// "Load Skin" while a song plays: the skin load puts its welcome texts into
// the deck's artist and title hints, and the dialog then rebuilds them from
// the playing entry. Before any entry has played the welcome texts stay.
TEST_F(PreferencesDialog, LoadSkinShowsThePlayingSongAgain) {
  // The global form pointer is set to this dialog before the preferences window is created.
  // TearDown clears it.
  PreferencesDialogForm = form.get();
  CreatePreferencesWindow();
  // The hook loads the real default skin into the skin forms, so the deck's hint windows exist and
  // are refilled.
  PreferencesDialogHooks().LoadSkin = [](const QString &) { return LoadSkin(QStringLiteral("Default"), SkinForms); };
  TPlayListBoxItem song;
  song.PlaylistItemFileName = QStringLiteral("/music/song.mp3");
  song.PlaylistItemArtist = QStringLiteral("Some Artist");
  song.PlaylistItemTitle = QStringLiteral("Some Song");
  const struct {
    const char *what;
    TPlayListBoxItem playing;
    QString artist, title;
  } cases[] = {
      {"nothing played yet", TPlayListBoxItem(), SkinWelcomeText(), SkinCopyrightText()},
      {"a song playing", song, QStringLiteral("Some Artist"), QStringLiteral("Some Song")},
  };
  Options_SkinToBeLoaded.Value = QStringLiteral("Default");
  form->ShowAtPage(PageSkins);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The playing entry and the list index are set before each Load Skin click.
    CurrentPlaylistItem = c.playing;
    Options_PlayListBoxCurrentSongIndex.Value = 2;
    Control<QListWidget>("ListBox2")->setCurrentRow(0);
    Control<QPushButton>("Button3")->click();
    EXPECT_TRUE(GetControlHint(DeckForm_SongArtistWindow).contains(c.artist))
        << GetControlHint(DeckForm_SongArtistWindow).toStdString();
    EXPECT_TRUE(GetControlHint(DeckForm_SongTitleWindow).contains(c.title))
        << GetControlHint(DeckForm_SongTitleWindow).toStdString();
  }
  CurrentPlaylistItem = TPlayListBoxItem();
  // The playing entry is reset and the skin unloaded, so later tests start without either.
  UnloadSkin();
}

// With "Always on Top" on, the dialogs and tool windows shown (this dialog,
// a plug-in's window, a message box) stay on top too, else the window manager
// keeps them under the skinned windows; skinned windows and menus are left
// to their own rules. Off, a dialog shown again no longer stays on top.
TEST_F(PreferencesDialog, DialogsShownWhileThePlayerStaysOnTopStayOnTopToo) {
  // The returned object filters the whole application's window events. The unique_ptr deletes it,
  // and so removes it, when the test ends.
  std::unique_ptr<QObject> filter(KeepDialogsAboveStayOnTopWindows(*qApp));
  TSkinUnitTemplateForm skinned;
  QWidget tool(nullptr, Qt::Tool);
  QMenu menu;
  menu.addAction(QStringLiteral("x"));
  // Reads the flag from the native window. A widget that was never shown has no window handle and
  // counts as not on top.
  auto onTop = [](QWidget &w) {
    return w.windowHandle() && w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
  };
  // Both states run on the same widgets, so "off" also shows that the flag is taken away again.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    Options_StayOnTopState.Value = on;
    form->ShowAtPage(PageSkins);
    tool.show();
    skinned.show();
    menu.popup(QPoint(0, 0));
    EXPECT_EQ(onTop(*form), on);
    EXPECT_EQ(onTop(tool), on);
    EXPECT_FALSE(onTop(skinned));
    EXPECT_FALSE(onTop(menu));
    // Everything is hidden, so the next round shows each window afresh.
    for (QWidget *w : std::initializer_list<QWidget *>{form.get(), &tool, &skinned, &menu}) w->hide();
  }
  Options_StayOnTopState.Value = false;
}

// The output file name and the CD track format are stored by Enter; a field
// left without Enter shows the stored value again.
TEST_F(PreferencesDialog, NameFieldsStoreOnEnterAndShowTheStoredValueWhenLeft) {
  const struct {
    const char *edit;
    // The setting the field stores into, read before and after each step.
    SettingsVariableStringRecord *setting;
  } fields[] = {{"EncoderOutputFileEdit", &Options_EncoderOutputFile}, {"CDTracksFormattingEdit", &Options_CDTracksFormatting}};
  form->ShowAtPage(PageEncodersOptions);
  for (const auto &field : fields) {
    auto *edit = Control<QLineEdit>(field.edit);
    const QString stored = field.setting->Value;
    ASSERT_EQ(edit->text(), stored) << field.edit;
    // Typed text is appended to the field but not stored.
    QTest::keyClicks(edit, QStringLiteral("_typed"));
    EXPECT_EQ(field.setting->Value, stored) << field.edit << ": stored without Enter";
    // The focus-out event is sent straight to the field. Leaving it without Enter puts the stored
    // value back.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &leave);
    EXPECT_EQ(edit->text(), stored) << field.edit;
    edit->setText(QStringLiteral("new %01"));
    // Return stores the text, and a later focus-out keeps it because it is now the stored value.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(field.setting->Value, QStringLiteral("new %01")) << field.edit;
    QCoreApplication::sendEvent(edit, &leave);
    EXPECT_EQ(edit->text(), QStringLiteral("new %01")) << field.edit;
  }
}

// The recording window and the page show the same source and folder: a
// change in either is seen in the other at once, and the window's "..." is
// the page's own folder choice.
TEST_F(PreferencesDialog, RecordingWindowAndPageRefreshEachOther) {
  PreferencesDialogForm = form.get();
  SetEncodersFromList(DefaultEncoderLines([](const QString &) { return true; }));
  // The input names are replaced for this test and restored at the end.
  const QStringList inputs = RecordingInputNames;
  RecordingInputNames = {QStringLiteral("Line In"), QStringLiteral("Microphone")};
  Options_RecordingSourceInput.Value = 0;
  Options_RecordingOutputDir.Value = program.filePath(QStringLiteral("first"));
  CreateRecordingDialogForm();
  RecordingDialogForm->show();
  form->ShowAtPage(PageEncodersOptions);
  EXPECT_EQ(RecordingDialogForm->LabeledEdit1->text(), QStringLiteral("Line In"));

  // A change on the page writes the setting and updates the recording window at once.
  Control<QComboBox>("RecordingInputsComboBox")->setCurrentIndex(1);
  EXPECT_EQ(Options_RecordingSourceInput.Value, 1);
  EXPECT_EQ(RecordingDialogForm->LabeledEdit1->text(), QStringLiteral("Microphone"));

  const auto chooser = RecordingFolderChooser();
  RecordingFolderChooser() = [this](const QString &) { return program.filePath(QStringLiteral("second/")); };
  RecordingState = 2;
  // The window's "..." uses the same chooser as the page. The setting and the window show the
  // folder without a trailing slash, while the page's field keeps the chooser's slash.
  RecordingDialogForm->ChangeOutputDirButton->click();
  EXPECT_EQ(Options_RecordingOutputDir.Value, program.filePath(QStringLiteral("second")));
  EXPECT_EQ(RecordingDialogForm->LabeledEdit3->text(), program.filePath(QStringLiteral("second")));
  EXPECT_EQ(Control<QLineEdit>("EncoderOutputDirLabeledEdit")->text(), program.filePath(QStringLiteral("second/")));
  // Refused while recording, with the page's message, from either window.
  RecordingState = 0;
  // With RecordingState at 0 the window's button is refused with the page's message. The state is
  // set back to 2 before the check.
  RecordingDialogForm->ChangeOutputDirButton->click();
  RecordingState = 2;
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, QStringLiteral("Changing Output Directory is NOT allowed when Recording is in progress"));

  auto *file = Control<QLineEdit>("EncoderOutputFileEdit");
  // The output file name typed on the page is stored on Return. The window shows it at once,
  // followed by a dot and the extension.
  file->setText(QStringLiteral("take"));
  QTest::keyClick(file, Qt::Key_Return);
  EXPECT_TRUE(RecordingDialogForm->LabeledEdit4->text().startsWith(QStringLiteral("take."))) << "shown at once";
  RecordingDialogForm->hide();
  RecordingFolderChooser() = chooser;
  RecordingInputNames = inputs;
}

// Start Plugin while a video plays: the module is started and stopped again
// (the video keeps the screen), without a message and with its information
// left in place.
TEST_F(PreferencesDialog, StartPluginWhileAVideoPlaysStartsAndStopsTheModuleQuietly) {
  // A real module from the build is copied into the default subfolder, so it loads and its
  // information can be read.
  const QString module = program.filePath(QStringLiteral("visplugins/default/SoniqueVisTemplates.svp"));
  QDir().mkpath(QFileInfo(module).absolutePath());
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_PROGRAM_DIR "/visplugins/default/SoniqueVisTemplates.svp"), module));
  int stops = 0;
  // The visuals window starts nothing while a video shows, as the real one does.
  PreferencesDialogHooks().StartVisPlugin = [] { return SoniqueVisModuleRecord() != nullptr; };
  // The stop hook only counts its calls.
  PreferencesDialogHooks().StopVisPlugin = [&stops] { ++stops; };
  form->ShowAtPage(PageVisPlugins);
  auto *list = Control<QListWidget>("ListBox1");
  ASSERT_EQ(list->count(), 1);
  list->setCurrentRow(0);
  form->ListBox1Click();
  // The module's name from its own information. It must stay in place after the quiet stop below.
  const QString name = Control<QLineEdit>("LabeledEdit4")->text();
  ASSERT_NE(name, QStringLiteral("Info not available"));

  // The media type is set to video only for the click and put back straight after.
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtVIDEOStream;
  Control<QPushButton>("Button1")->click();
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
  EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->shown.value(0).text.toStdString();
  EXPECT_EQ(stops, 1);
  // The module was started and then stopped again, so no module record remains.
  EXPECT_EQ(SoniqueVisModuleRecord(), nullptr) << "stopped again";
  EXPECT_EQ(Control<QLineEdit>("LabeledEdit4")->text(), name);
  // The chosen module is still stored, by its path relative to the visual plug-in folder.
  EXPECT_EQ(Options_VisExCurrentPluginName.Value, QStringLiteral("default/SoniqueVisTemplates.svp"));

  // A module that does not load is still told about while a video plays.
  testutil::WriteFile(program.filePath(QStringLiteral("visplugins/zz.svp")), "not a library");
  // The page is refilled, so the new file appears, as row 1 after "default/...".
  form->FillVisPluginsPage();
  list->setCurrentRow(1);
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtVIDEOStream;
  Control<QPushButton>("Button1")->click();
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
  ASSERT_EQ(prompts->shown.size(), 1);
  // A module that fails to load is reported by its absolute path, even while a video plays.
  EXPECT_EQ(prompts->shown[0].text, program.filePath(QStringLiteral("visplugins/zz.svp")) + " was not found.");
}

// The Input Plugins page lists what the host loads, and a line shows the
// plug-in of its own file, whatever loaded before it.
TEST_F(PreferencesDialog, InputPluginsPageMatchesLinesByFileName) {
  // Two real input plug-ins from the build are copied into the test's folder.
  for (const char *name : {"vpinput_playlist.so", "vpinput_archive.so"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_PROGRAM_DIR "/inputplugins/") + name,
                            program.filePath(QStringLiteral("inputplugins/")) + name));
  // Not loaded by the host: a file that is no library, and one in a subfolder.
  testutil::WriteFile(program.filePath(QStringLiteral("inputplugins/vpinput_broken.so")), "not a library");
  testutil::WriteFile(program.filePath(QStringLiteral("inputplugins/Old/vpinput_aaa.so")), "x");
  // The host loads what it can from the folder. The broken file and the one in the subfolder are
  // not loaded.
  LoadAllInputPlugins(0);
  prompts->shown.clear();
  // Loaded plug-ins are keyed by bare file name. A null record, or one whose information cannot be
  // read, is skipped.
  QMap<QString, TInputPluginInfo> loaded;
  for (const auto *record : InputPluginTable.LoadedInputPlugins) {
    TInputPluginInfo info;
    if (record && ReadInputPluginInfo(record, info)) loaded[QFileInfo(record->FileName).fileName()] = info;
  }
  ASSERT_EQ(loaded.size(), 2);
  form->ShowAtPage(PageInputPlugins);
  auto *list = Control<QListWidget>("ListBox4");
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  // The page lists every top-level .so file, sorted, the broken one included. The subfolder's file
  // is not listed.
  EXPECT_EQ(lines, QStringList({"vpinput_archive.so", "vpinput_broken.so", "vpinput_playlist.so"}));
  for (int i = 0; i < list->count(); ++i) {
    list->setCurrentRow(i);
    form->ListBox4Click();
    const QString description = Control<QLineEdit>("LabeledEdit8")->text();
    // Each line shows the information of the plug-in with the same file name. A line with no
    // loaded plug-in shows an empty description.
    if (loaded.contains(lines[i])) {
      EXPECT_EQ(description, loaded[lines[i]].Description) << lines[i].toStdString();
      EXPECT_EQ(Control<QLineEdit>("LabeledEdit9")->text(), QString::number(loaded[lines[i]].Version));
    } else {
      EXPECT_TRUE(description.isEmpty()) << lines[i].toStdString() << ": not loaded, nothing to show";
    }
  }
  // The two descriptions differ, so a line showing another file's plug-in would fail the checks
  // above.
  EXPECT_NE(loaded["vpinput_archive.so"].Description, loaded["vpinput_playlist.so"].Description);
  UnloadAllInputPlugins();
}

}  // namespace

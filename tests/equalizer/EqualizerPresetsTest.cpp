#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/BassEqualizer.h"
#include "engine/EqualizerFilters.h"
#include "engine/EngineApi.h"
#include "equalizer/EqualizerPresets.h"
#include "deck/PlayPlaylistEntry.h"
#include "playlist/PlaylistBox.h"
#include "deck/PlayerCommands.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinState.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

namespace {

using Values = std::array<int32_t, 11>;  // pre-amp, then bands 1 to 10

EQPresetsRecord PresetOf(const Values &v) {
  EQPresetsRecord preset;
  preset.PreAmp = v[0];
  for (int i = 0; i < 10; ++i) preset.Bands[size_t(i)] = v[size_t(i + 1)];
  return preset;
}

Values ValuesOf(const EQPresetsRecord &preset) {
  Values v{};
  v[0] = preset.PreAmp;
  for (int i = 0; i < 10; ++i) v[size_t(i + 1)] = preset.Bands[size_t(i)];
  return v;
}

int SliderId(int i) { return i == 0 ? int(EqualizerForm_EQPreAmpImage) : int(EqualizerForm_EQBand1Image) + 2 * (i - 1); }

Values SliderValues() {
  Values v{};
  for (int i = 0; i < 11; ++i) v[size_t(i)] = GetControlValue(SliderId(i));
  return v;
}

// What the engine's equalizer holds: the slider values handed to it and the
// levels its filters were designed from.
struct EngineEqualizer {
  Values handed{};
  std::array<double, 11> levels{};
  bool operator==(const EngineEqualizer &) const = default;
};
void PrintTo(const EngineEqualizer &e, std::ostream *out) {
  *out << "handed";
  for (int32_t v : e.handed) *out << ' ' << v;
  *out << ", levels";
  for (double v : e.levels) *out << ' ' << v;
}
EngineEqualizer EngineState() {
  EngineEqualizer e;
  e.handed[0] = EqualizerPreAmpValue;
  for (int i = 0; i < 10; ++i) e.handed[size_t(i + 1)] = EqualizerBandValues[i];
  for (int i = 0; i < 11; ++i) e.levels[size_t(i)] = EqualizerBandSettings[i];
  return e;
}

// The equalizer window's hand-over of its sliders to the engine, as the
// slider handlers call it; the window itself is not part of these tests.
int HandOvers = 0;  // how often the filters were recomputed
void HandSlidersToEngine() {
  ++HandOvers;
  EqualizerPreAmpValue = GetControlValue(EqualizerForm_EQPreAmpImage);
  for (int i = 0; i < 10; ++i) EqualizerBandValues[i] = GetControlValue(EqualizerForm_EQBand1Image + 2 * i);
  BASSAPI_UpdateEqualizerBands();
}

constexpr Values Flat{50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
constexpr Values Rock{50, 75, 75, 67, 30, 23, 33, 67, 78, 78, 87};

class EqualizerPresetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    previousPrompts = SetPrompts(std::move(recorder));
    SetProgramExecutablePath(folder.filePath(QStringLiteral("velmap5")));
    InitSettingsTable();
    ResetEngineStateToDefaults();
    RegisterDefaultSkinControls();
    RegisterSkinControlHandlers();
    PlayEntryHooks().EqualizerHandSlidersToEngine = HandSlidersToEngine;
  }
  void TearDown() override {
    RemoveAllPlaylistEntries(PlayListBox);
    delete EqualizerPresetsForm;
    EqualizerPresetsForm = nullptr;
    PlayEntryHooks() = TPlayEntryHooks();
    CommandHooks() = TCommandHooks();
    SetProgramExecutablePath(QString());
    SetPrompts(std::move(previousPrompts));
  }

  QString PresetsFile() const { return folder.filePath(QStringLiteral("velmap5.eqp")); }

  // Sliders moved by the user: each through its handler, as a drag does.
  static void MoveSliders(const Values &v) {
    for (int i = 0; i < 11; ++i) SetControlValueInRange(SliderId(i), 0, 100, v[size_t(i)]);
  }

  TEqualizerPresetsForm &ShownDialog() {
    CreateEqualizerPresetsForm();
    ShowEqualizerPresetsDialog();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(EqualizerPresetsForm));
    return *EqualizerPresetsForm;
  }

  // A real mouse click on a line of the list.
  static void ClickLine(TEqualizerPresetsForm &dialog, int line) {
    QListWidget *list = dialog.EQPresetsListBox;
    list->scrollToItem(list->item(line));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(line)).center());
  }

  QTemporaryDir folder;  // the program folder
  RecordingPrompts *prompts = nullptr;
  std::unique_ptr<UserPrompts> previousPrompts;
};

// ---- The table ---------------------------------------------------------------------

TEST_F(EqualizerPresetsTest, BuiltInPresetsHoldTheirValues) {
  struct Row {
    const char *name;
    Values values;
  };
  const Row rows[] = {
      {"Flat        (Predefined)", {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},
      {"Classical   (Predefined)", {50, 50, 50, 50, 50, 50, 50, 50, 25, 25, 12}},
      {"Club        (Predefined)", {50, 50, 50, 50, 67, 70, 70, 70, 67, 67, 50}},
      {"Dance       (Predefined)", {50, 82, 82, 73, 63, 50, 50, 30, 25, 25, 50}},
      {"Pop         (Predefined)", {50, 37, 37, 67, 73, 75, 68, 38, 37, 37, 37}},
      {"Reggae      (Predefined)", {50, 50, 50, 50, 38, 30, 50, 73, 73, 73, 50}},
      {"Rock        (Predefined)", {50, 75, 75, 67, 30, 23, 33, 67, 78, 78, 87}},
      {"Techno      (Predefined)", {50, 75, 75, 70, 50, 30, 32, 50, 75, 75, 78}},
      {"Live        (Predefined)", {50, 32, 32, 50, 67, 68, 70, 70, 67, 67, 63}},
      {"Full Bass   (Predefined)", {50, 82, 82, 82, 82, 70, 62, 33, 22, 22, 17}},
      {"Full Treble (Predefined)", {50, 12, 12, 12, 12, 33, 63, 87, 100, 100, 100}},
  };
  EQPresetsStructure table;
  ResetEqualizerPresets(table);
  ASSERT_EQ(table.Count, 30);
  for (int i = 0; i < 11; ++i) {
    const EQPresetsRecord &slot = table.Presets[size_t(i)];
    EXPECT_EQ(slot.Name, rows[i].name);
    EXPECT_EQ(ValuesOf(slot), rows[i].values) << rows[i].name;
    EXPECT_TRUE(slot.PresetUsed);
    EXPECT_FALSE(slot.PresetUserDefined);
  }
  for (int i = 11; i < 30; ++i) {
    const EQPresetsRecord &slot = table.Presets[size_t(i)];
    EXPECT_EQ(slot.Name, "User Preset <Empty>");
    EXPECT_EQ(ValuesOf(slot), Flat);
    EXPECT_FALSE(slot.PresetUsed);
    EXPECT_TRUE(slot.PresetUserDefined);
  }
}

TEST_F(EqualizerPresetsTest, SavingAndClearingChooseTheirSlots) {
  EQPresetsStructure table;
  ResetEqualizerPresets(table);
  const EQPresetsRecord sliders = PresetOf({40, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

  // A built-in line saves a copy into the first empty user slot.
  QString name = QStringLiteral("ignored");
  EXPECT_EQ(SaveCurrentPreset(table, 6, name, sliders), 11);
  EXPECT_EQ(name, "Copy of Rock        (Predefined)");
  EXPECT_EQ(table.Presets[11].Name, name);
  EXPECT_TRUE(table.Presets[11].PresetUsed);
  EXPECT_EQ(ValuesOf(table.Presets[11]), ValuesOf(sliders));
  EXPECT_EQ(ValuesOf(table.Presets[6]), Rock);  // the built-in one is untouched
  EXPECT_EQ(FindFreeUserPreset(table), 12);

  // A used user line is overwritten in place with the typed name.
  name = QStringLiteral("Night");
  EXPECT_EQ(SaveCurrentPreset(table, 11, name, PresetOf({50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})), 11);
  EXPECT_EQ(table.Presets[11].Name, "Night");
  EXPECT_EQ(table.Presets[11].Bands[0], 0);

  // Nothing selected saves nothing; clearing works on user lines only.
  EXPECT_EQ(SaveCurrentPreset(table, -1, name, sliders), -1);
  EXPECT_FALSE(ClearUserPreset(table, 6));
  EXPECT_EQ(ValuesOf(table.Presets[6]), Rock);
  EXPECT_TRUE(ClearUserPreset(table, 11));
  EXPECT_EQ(table.Presets[11].Name, "User Preset <Empty>");
  EXPECT_FALSE(table.Presets[11].PresetUsed);
  EXPECT_EQ(FindFreeUserPreset(table), 11);

  // With every user slot in use, a built-in line saves nothing, but the
  // name box still shows the copy's name.
  for (int i = 11; i < 30; ++i) table.Presets[size_t(i)].PresetUsed = true;
  name = QStringLiteral("x");
  EXPECT_EQ(SaveCurrentPreset(table, 0, name, sliders), -1);
  EXPECT_EQ(name, "Copy of Flat        (Predefined)");
}

TEST_F(EqualizerPresetsTest, MatchingFindsTheFirstSlotWithTheSameValues) {
  EQPresetsStructure table;
  ResetEqualizerPresets(table);
  EXPECT_EQ(FindMatchingPreset(table, PresetOf(Rock)), 6);
  // All 50 is both "Flat" and every empty user slot: the built-in one wins.
  EXPECT_EQ(FindMatchingPreset(table, PresetOf(Flat)), 0);
  EXPECT_EQ(FindMatchingPreset(table, PresetOf({51, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50})), -1);
}

// ---- The presets file --------------------------------------------------------------

TEST_F(EqualizerPresetsTest, FirstStartWritesTheEmptyUserSlots) {
  CreateEqualizerPresetsForm();
  const QByteArray bytes = testutil::ReadFile(PresetsFile());
  const QList<QByteArray> lines = bytes.split('\n');
  ASSERT_EQ(lines.size(), 267);  // 266 lines, each ended by CR LF
  EXPECT_TRUE(lines.last().isEmpty());
  for (int slot = 0; slot < 19; ++slot) {
    EXPECT_EQ(lines[slot * 14], "User Preset <Empty>\r");
    for (int i = 1; i <= 11; ++i) EXPECT_EQ(lines[slot * 14 + i], "50\r");
    EXPECT_EQ(lines[slot * 14 + 12], "False\r");
    EXPECT_EQ(lines[slot * 14 + 13], "True\r");
  }
  EXPECT_TRUE(prompts->shown.isEmpty());
  EXPECT_EQ(EqualizerPresetsForm->EQPresetsListBox->count(), 30);
  EXPECT_EQ(EqualizerPresetsForm->Label4->text(), "30");
}

// Two slots saved through the dialog give exactly the file of the described
// layout, which reads back into the same slots.
TEST_F(EqualizerPresetsTest, SavedSlotsGiveTheGoldenFile) {
  TEqualizerPresetsForm &dialog = ShownDialog();
  ClickLine(dialog, 6);  // Rock, then band 10 and the pre-amp moved
  MoveSliders({40, 75, 75, 67, 30, 23, 33, 67, 78, 78, 100});
  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  EXPECT_EQ(dialog.Edit1->text(), "Copy of Rock        (Predefined)");
  EXPECT_EQ(dialog.EQPresetsListBox->currentRow(), 11);

  ClickLine(dialog, 13);
  MoveSliders({62, 0, 10, 20, 30, 40, 60, 70, 80, 90, 100});
  dialog.Edit1->setText(QStringLiteral("Evening"));
  QTest::keyClick(dialog.Edit1, Qt::Key_Return);  // Enter in the name box saves
  EXPECT_EQ(dialog.EQPresetsListBox->item(13)->text(), "Evening");
  QTest::mouseClick(dialog.Button3, Qt::LeftButton);  // Load: keeps Evening and hides, which writes

  EXPECT_FALSE(dialog.isVisible());
  const QByteArray golden = testutil::ReadFile(QStringLiteral(EQPRESETS_TEST_DATA "/two-slots.eqp"));
  ASSERT_EQ(golden.count('\n'), 266);
  EXPECT_EQ(testutil::ReadFile(PresetsFile()), golden);
  EXPECT_FALSE(QFile::exists(PresetsFile() + QStringLiteral(".bak")));

  EQPresetsStructure table;
  const EQPresetsLoadResult result = LoadEqualizerPresetsFile(PresetsFile(), table);
  EXPECT_TRUE(result.FileRead);
  EXPECT_TRUE(result.Message.isEmpty());
  EXPECT_EQ(table.Presets[13].Name, "Evening");
  EXPECT_EQ(ValuesOf(table.Presets[13]), (Values{62, 0, 10, 20, 30, 40, 60, 70, 80, 90, 100}));
  EXPECT_EQ(EqualizerPresetsFileBytes(PresetsToStringList(table)), golden);
}

// A saved or cleared slot reaches the file a moment later while the dialog
// stays open, so a crash then keeps it.
TEST_F(EqualizerPresetsTest, SavedAndClearedSlotsReachTheFileWhileTheDialogStaysOpen) {
  TEqualizerPresetsForm &dialog = ShownDialog();
  const auto stored = [&](const char *name) {
    EQPresetsStructure table;
    return QTest::qWaitFor(
        [&] { return LoadEqualizerPresetsFile(PresetsFile(), table).FileRead && table.Presets[13].Name == name; },
        10000);
  };
  ClickLine(dialog, 13);
  MoveSliders({62, 0, 10, 20, 30, 40, 60, 70, 80, 90, 100});
  dialog.Edit1->setText(QStringLiteral("Evening"));
  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  EXPECT_TRUE(stored("Evening"));
  QTest::mouseClick(dialog.Button4, Qt::LeftButton);
  EXPECT_TRUE(stored("User Preset <Empty>"));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(EqualizerPresetsTest, OlderLineBreaksAndEightBitNamesRead) {
  QByteArray bytes = testutil::ReadFile(QStringLiteral(EQPRESETS_TEST_DATA "/two-slots.eqp"));
  bytes.replace("\r\n", "\n");
  bytes.replace("Evening", "Soir\xe9""e");  // CP1252, as an 8-bit editor writes it
  bytes.append("a line after the last slot\n");
  testutil::WriteFile(PresetsFile(), bytes);
  EQPresetsStructure table;
  const EQPresetsLoadResult result = LoadEqualizerPresetsFile(PresetsFile(), table);
  EXPECT_FALSE(result.Damaged);
  EXPECT_EQ(table.Presets[13].Name, QStringLiteral("Soir\u00e9e"));
  EXPECT_EQ(table.Presets[11].Bands[9], 100);
}

// One bad line keeps the slots before it, leaves the file as it was beside
// it, says so once, and the rewritten file reads without complaint.
TEST_F(EqualizerPresetsTest, DamagedLineKeepsEarlierSlotsAndABackup) {
  struct Case {
    const char *what;
    int line;              // 1-based line replaced (or the first line cut off)
    QByteArray text;       // replacement; empty with cut = true
    bool cut;
    int slotsKept;
  };
  const Case cases[] = {
      {"letter in a band of slot 15", 3 * 14 + 5, "5x", false, 3},
      {"flag of slot 14 neither True nor False", 2 * 14 + 13, "Maybe", false, 2},
      {"pre-amp of slot 12 empty", 2, "", false, 0},
      {"file ends inside slot 20", 8 * 14 + 6, "", true, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Slots 12, 14, 15 ... 20 in use, so kept slots can be told from empty ones.
    EQPresetsStructure written;
    ResetEqualizerPresets(written);
    for (int i = 11; i < 20; ++i) {
      if (i == 12) continue;
      written.Presets[size_t(i)].Name = QStringLiteral("Mine %1").arg(i);
      written.Presets[size_t(i)].Bands[0] = i;
      written.Presets[size_t(i)].PresetUsed = true;
    }
    QList<QByteArray> lines = EqualizerPresetsFileBytes(PresetsToStringList(written)).split('\n');
    if (c.cut)
      lines = lines.mid(0, c.line - 1);
    else
      lines[c.line - 1] = c.text + "\r";
    const QByteArray damaged = lines.join('\n') + (c.cut ? "\n" : "");
    testutil::WriteFile(PresetsFile(), damaged);
    QFile::remove(PresetsFile() + QStringLiteral(".bak"));
    prompts->shown.clear();

    CreateEqualizerPresetsForm();
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_TRUE(prompts->shown[0].text.startsWith(QStringLiteral("Invalid ") + PresetsFile()));
    EXPECT_TRUE(prompts->shown[0].text.contains(QStringLiteral("Line %1 ").arg(c.line)));
    EXPECT_EQ(testutil::ReadFile(PresetsFile() + QStringLiteral(".bak")), damaged);
    for (int i = 11; i < 30; ++i) {
      const bool kept = i < 11 + c.slotsKept;
      EXPECT_EQ(EqualizerPresetTable.Presets[size_t(i)].Name, kept ? written.Presets[size_t(i)].Name
                                                                     : QStringLiteral("User Preset <Empty>"))
          << "slot " << i + 1;
      EXPECT_EQ(EqualizerPresetsForm->EQPresetsListBox->item(i)->text(), EqualizerPresetTable.Presets[size_t(i)].Name);
    }

    // The repaired file holds what was kept and reads cleanly.
    EQPresetsStructure reread;
    const EQPresetsLoadResult again = LoadEqualizerPresetsFile(PresetsFile(), reread);
    EXPECT_FALSE(again.Damaged);
    EXPECT_EQ(PresetsToStringList(reread), PresetsToStringList(EqualizerPresetTable));
    delete EqualizerPresetsForm;
    EqualizerPresetsForm = nullptr;
  }
}

TEST_F(EqualizerPresetsTest, ASecondDamagedFileKeepsTheFirstBackup) {
  EQPresetsStructure table;
  ResetEqualizerPresets(table);
  QByteArray first = EqualizerPresetsFileBytes(PresetsToStringList(table));
  first.replace("50\r\n", "fifty\r\n");
  QByteArray second = EqualizerPresetsFileBytes(PresetsToStringList(table));
  second.replace("False\r\n", "Nope\r\n");
  const QString backup = PresetsFile() + QStringLiteral(".bak");

  testutil::WriteFile(PresetsFile(), first);
  EXPECT_TRUE(LoadEqualizerPresetsFile(PresetsFile(), table).Damaged);
  testutil::WriteFile(PresetsFile(), second);
  const EQPresetsLoadResult result = LoadEqualizerPresetsFile(PresetsFile(), table);
  EXPECT_TRUE(result.Damaged);
  EXPECT_TRUE(result.Message.contains(backup + QStringLiteral("2")));
  EXPECT_EQ(testutil::ReadFile(backup), first);
  EXPECT_EQ(testutil::ReadFile(backup + QStringLiteral("2")), second);
}

TEST_F(EqualizerPresetsTest, ADamagedFileThatCannotBeBackedUpIsNeverWritten) {
  EQPresetsStructure table;
  ResetEqualizerPresets(table);
  table.Presets[11].Name = QStringLiteral("Mine");
  table.Presets[11].PresetUsed = true;
  QByteArray damaged = EqualizerPresetsFileBytes(PresetsToStringList(table));
  damaged.replace("False\r\n", "Nope\r\n");
  testutil::WriteFile(PresetsFile(), damaged);
  // The backup's name is taken by a link into a folder that does not exist:
  // the copy fails, while the folder itself stays writable.
  ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("gone/velmap5.eqp")), PresetsFile() + ".bak"));

  TEqualizerPresetsForm &dialog = ShownDialog();
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_TRUE(prompts->shown[0].text.contains(QStringLiteral("is left as it is")));
  EXPECT_EQ(dialog.EQPresetsListBox->item(11)->text(), "Mine");
  EXPECT_EQ(testutil::ReadFile(PresetsFile()), damaged);

  // Saving a preset, then Load and Cancel (each hides the dialog): the file
  // the user was told is kept stays as it was.
  ClickLine(dialog, 6);
  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  QTest::mouseClick(dialog.Button3, Qt::LeftButton);
  ShownDialog();
  QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  EXPECT_EQ(testutil::ReadFile(PresetsFile()), damaged);
  EXPECT_EQ(prompts->shown.size(), 1);
}

TEST_F(EqualizerPresetsTest, ANameWithALineBreakStaysOnOneLine) {
  EQPresetsStructure table;
  ResetEqualizerPresets(table);
  table.Presets[11].Name = QStringLiteral("Two\nLines\r");
  table.Presets[11].PresetUsed = true;
  table.Presets[12].Name = QStringLiteral("Next");
  table.Presets[12].PresetUsed = true;
  ASSERT_TRUE(WriteEqualizerPresetsFile(PresetsFile(), PresetsToStringList(table)));
  EXPECT_EQ(testutil::ReadFile(PresetsFile()).count("\r\n"), 266);

  EQPresetsStructure reread;
  EXPECT_FALSE(LoadEqualizerPresetsFile(PresetsFile(), reread).Damaged);
  EXPECT_EQ(reread.Presets[11].Name, "Two Lines ");
  EXPECT_EQ(reread.Presets[12].Name, "Next");
}

// ---- The dialog on the sliders and the sound ---------------------------------------

TEST_F(EqualizerPresetsTest, PreviewThenCancelOrEscapeRestoresSlidersAndSound) {
  const Values before{55, 50, 50, 50, 50, 70, 50, 50, 50, 50, 40};
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    MoveSliders(before);
    const EngineEqualizer soundBefore = EngineState();
    ASSERT_EQ(soundBefore.handed, before);

    TEqualizerPresetsForm &dialog = ShownDialog();
    ClickLine(dialog, 6);
    EXPECT_EQ(dialog.Edit1->text(), "Rock        (Predefined)");
    EXPECT_EQ(SliderValues(), Rock);
    EXPECT_EQ(EngineState().handed, Rock);  // the sound follows the preview at once
    EXPECT_NE(EngineState().levels, soundBefore.levels);

    if (escape)
      QTest::keyClick(&dialog, Qt::Key_Escape);
    else
      QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(SliderValues(), before);
    EXPECT_EQ(EngineState(), soundBefore);
  }
}

TEST_F(EqualizerPresetsTest, PreviewReachesSlidersAndSoundNeverThePlayingEntry) {
  // Advanced playlist mode: each entry keeps its own slider values, and the
  // sliders' handlers store into the playing one.
  Options_PlaylistAdvancedMode.Value = true;
  auto entry = [](const QString &name, int32_t eq) {
    TPlayListBoxItem item;
    item.PlaylistItemFileName = name;
    for (int k = 0; k < PlaylistItemSliderCount; ++k) item.PlaylistItemSliderValues[size_t(k)] = k >= 3 ? eq : 50;
    return item;
  };
  AddPlaylistEntry(PlayListBox, entry(QStringLiteral("/music/first.mp3"), 40));
  AddPlaylistEntry(PlayListBox, entry(QStringLiteral("/music/second.mp3"), 60));
  const TPlayListBoxItem first = PlayListBox.Item(0), second = PlayListBox.Item(1);
  SetCurrentPlaylistIndex(0);
  AdvancedPlaylist_SetALLValuesToPlayerFromCurrentPlayListBoxItem();
  const Values firstSliders = SliderValues();
  ASSERT_EQ(firstSliders[1], 40);

  TEqualizerPresetsForm &dialog = ShownDialog();
  HandOvers = 0;
  ClickLine(dialog, 6);  // Rock
  EXPECT_EQ(SliderValues(), Rock);
  EXPECT_EQ(EngineState().handed, Rock);
  EXPECT_EQ(HandOvers, 1) << "one preview, one recomputation of the filters";
  EXPECT_EQ(PlayListBox.Item(0), first);

  // The next track starts while the dialog is open; Cancel puts back the
  // sliders and sound of the dialog's opening, and no entry changes.
  SetCurrentPlaylistIndex(1);
  AdvancedPlaylist_SetALLValuesToPlayerFromCurrentPlayListBoxItem();
  QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  EXPECT_EQ(SliderValues(), firstSliders);
  EXPECT_EQ(EngineState().handed, firstSliders);
  EXPECT_EQ(PlayListBox.Item(1), second);
  EXPECT_EQ(PlayListBox.Item(0), first);

  // "Load Preset" keeps the preset: the playing entry holds it, as after a
  // move of the sliders.
  ShownDialog();
  ClickLine(dialog, 6);
  QTest::mouseClick(dialog.Button3, Qt::LeftButton);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(PlayListBox.Item(1).PlaylistItemSliderValues[size_t(3 + i)], Rock[size_t(i)]);
  EXPECT_EQ(PlayListBox.Item(0), first);
  Options_PlaylistAdvancedMode.Value = false;
}

TEST_F(EqualizerPresetsTest, AnEmptySlotClickLeavesTheSlidersSoSaveStoresWhatIsHeard) {
  const Values heard{58, 64, 60, 55, 50, 45, 50, 55, 60, 64, 70};
  MoveSliders(heard);
  TEqualizerPresetsForm &dialog = ShownDialog();
  // No preset holds these values: nothing is chosen, nothing previewed (the
  // list taking the focus makes a line current, which is no choice), and
  // Save and Load do nothing.
  EXPECT_TRUE(dialog.EQPresetsListBox->selectedItems().isEmpty());
  EXPECT_EQ(SliderValues(), heard);
  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  QTest::mouseClick(dialog.Button3, Qt::LeftButton);
  EXPECT_EQ(FindFreeUserPreset(EqualizerPresetTable), 11);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(SliderValues(), heard);
  HandOvers = 0;
  ClickLine(dialog, 14);
  EXPECT_EQ(dialog.Edit1->text(), "User Preset <Empty>");
  EXPECT_EQ(SliderValues(), heard);
  EXPECT_EQ(EngineState().handed, heard);
  EXPECT_EQ(HandOvers, 0);

  dialog.Edit1->setText(QStringLiteral("Mine"));
  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  EXPECT_EQ(ValuesOf(EqualizerPresetTable.Presets[14]), heard);
  QTest::mouseClick(dialog.Button3, Qt::LeftButton);  // Load on the saved line keeps it
  EXPECT_EQ(SliderValues(), heard);

  // Reopened: the current state, which is the saved preset, not "Flat".
  ShownDialog();
  EXPECT_EQ(dialog.EQPresetsListBox->currentRow(), 14);
  EXPECT_EQ(dialog.Edit1->text(), "Mine");
  EXPECT_EQ(SliderValues(), heard);

  // "Load Preset" on an empty slot keeps the sliders too.
  ClickLine(dialog, 20);
  QTest::mouseClick(dialog.Button3, Qt::LeftButton);
  EXPECT_EQ(SliderValues(), heard);
  EXPECT_EQ(EngineState().handed, heard);
  ShownDialog();
  EXPECT_EQ(dialog.EQPresetsListBox->currentRow(), 14);
}

TEST_F(EqualizerPresetsTest, LoadKeepsThePresetForTheNextCancel) {
  TEqualizerPresetsForm &dialog = ShownDialog();
  ClickLine(dialog, 9);  // Full Bass
  QTest::mouseClick(dialog.Button3, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  const Values fullBass{50, 82, 82, 82, 82, 70, 62, 33, 22, 22, 17};
  EXPECT_EQ(SliderValues(), fullBass);
  EXPECT_EQ(EngineState().handed, fullBass);

  // Opened again: the sliders match Full Bass, which is selected; a preview
  // then Cancel goes back to it.
  ShownDialog();
  EXPECT_EQ(dialog.EQPresetsListBox->currentRow(), 9);
  EXPECT_EQ(dialog.Edit1->text(), "Full Bass   (Predefined)");
  ClickLine(dialog, 1);
  QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  EXPECT_EQ(SliderValues(), fullBass);
  EXPECT_EQ(EngineState().handed, fullBass);
}

TEST_F(EqualizerPresetsTest, ClearPresetEmptiesAUserLineAndFlattensTheSound) {
  EQPresetsStructure table;
  ResetEqualizerPresets(table);
  table.Presets[12].Name = QStringLiteral("Loud");
  table.Presets[12].PreAmp = 90;
  table.Presets[12].PresetUsed = true;
  ASSERT_TRUE(WriteEqualizerPresetsFile(PresetsFile(), PresetsToStringList(table)));

  TEqualizerPresetsForm &dialog = ShownDialog();
  ClickLine(dialog, 12);
  EXPECT_EQ(EngineState().handed[0], 90);
  QTest::mouseClick(dialog.Button4, Qt::LeftButton);
  EXPECT_EQ(dialog.Edit1->text(), "User Preset <Empty>");
  EXPECT_EQ(dialog.EQPresetsListBox->item(12)->text(), "User Preset <Empty>");
  EXPECT_EQ(dialog.EQPresetsListBox->currentRow(), 12);
  EXPECT_EQ(EngineState().handed, Flat);

  // On a built-in line it does nothing.
  ClickLine(dialog, 6);
  QTest::mouseClick(dialog.Button4, Qt::LeftButton);
  EXPECT_EQ(dialog.EQPresetsListBox->item(6)->text(), "Rock        (Predefined)");
  EXPECT_EQ(SliderValues(), Rock);
}

TEST_F(EqualizerPresetsTest, PresetsButtonShowsTheDialog) {
  CreateEqualizerPresetsForm();
  ASSERT_FALSE(EqualizerPresetsForm->isVisible());
  CallSkinControlHandler(EqualizerForm_EQPresetsButton);
  EXPECT_TRUE(EqualizerPresetsForm->isVisible());
  EXPECT_EQ(EqualizerPresetsForm->windowTitle(), "Equalizer Presets");
  EXPECT_FALSE(EqualizerPresetsForm->isModal());
}

}  // namespace

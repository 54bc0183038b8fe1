#pragma once
// Equalizer presets: 30 slots of pre-amp and ten band values for the
// equalizer window's sliders. Slots 1 to 11 are built in and never stored;
// slots 12 to 30 belong to the user and live in "velmap5.eqp" beside the
// program, 14 lines per slot (name, pre-amp, bands 1 to 10, "True"/"False"
// used, "True"/"False" user-defined), every line ended by CR LF: 266 lines.
//
// The table, the file format and the preset maths are plain functions; the
// dialog (TEqualizerPresetsForm) only wires its widgets to them. The sliders
// are the skin controls 58 (pre-amp) and 60, 62, ..., 78 (bands); a preset
// that must be heard is set on them and handed to the engine in one go.
//
// A damaged file loses only what is damaged: the slots read before the bad
// line are kept, the file as it was is copied beside it as "<file>.bak"
// (an older backup is kept too), and the user is told once. Files are written through a temporary file.
#include "core/DelayedSave.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

constexpr int EqualizerPresetSlots = 30;
constexpr int PredefinedEqualizerPresets = 11;
constexpr int UserEqualizerPresets = EqualizerPresetSlots - PredefinedEqualizerPresets;
constexpr int EqualizerPresetBands = 10;
constexpr int EqualizerPresetFileLinesPerSlot = 14;

struct EQPresetsRecord {
  QString Name;
  int32_t PreAmp = 50;
  std::array<int32_t, EqualizerPresetBands> Bands{50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
  bool PresetUsed = false;
  bool PresetUserDefined = false;
};

// Slot n (1 to 30) is Presets[n - 1]; list line i of the dialog is slot i + 1.
struct EQPresetsStructure {
  int32_t Count = 0;
  std::array<EQPresetsRecord, EqualizerPresetSlots> Presets;
};
extern EQPresetsStructure EqualizerPresetTable;

// The eleven built-in presets, in slot order (flags already set).
const std::array<EQPresetsRecord, PredefinedEqualizerPresets> &PredefinedEqualizerPresetRecords();
// "User Preset <Empty>", all values 50, unused, user-defined.
EQPresetsRecord EmptyUserPreset();

// Name, pre-amp and bands from Source; the flags from the arguments.
void SetEqualizerPreset(const EQPresetsRecord &Source, EQPresetsRecord &Target, bool Used, bool UserDefined);
void SetPredefinedPresets(EQPresetsStructure &Table);
// Built-in slots, then 19 empty user slots: Count 30.
void ResetEqualizerPresets(EQPresetsStructure &Table);
// True when pre-amp and the ten bands are equal (names and flags aside).
bool SamePresetValues(const EQPresetsRecord &A, const EQPresetsRecord &B);

// ---- The presets file ------------------------------------------------------------

// The 14 lines of every user slot (12 to Count).
QStringList PresetsToStringList(const EQPresetsStructure &Table);

struct EQPresetsParseResult {
  bool Valid = true;
  int SlotsRead = 0;    // user slots filled from the lines, in order
  int DamagedLine = 0;  // 1-based line that did not convert (or was missing); 0 when valid
};
// Fills user slots 12 to Count from Lines. At the first line that does not
// convert (or is missing) it stops: the slots before it keep what was read,
// the damaged slot and the ones after it are left as they were.
EQPresetsParseResult StringListToPresets(const QStringList &Lines, EQPresetsStructure &Table);

// The bytes of the file: every line followed by CR LF, UTF-8.
QByteArray EqualizerPresetsFileBytes(const QStringList &Lines);
// The lines of a file's bytes (CR LF, LF or CR breaks; UTF-8, else CP1252).
QStringList EqualizerPresetsFileLines(const QByteArray &Bytes);
// Written whole through a temporary file and a rename; false when that fails.
bool WriteEqualizerPresetsFile(const QString &FileName, const QStringList &Lines);

// The program's path with ".eqp" for its extension.
QString EqualizerPresetsFileName();

// What loading found. Message is empty when the user need not be told.
struct EQPresetsLoadResult {
  bool FileRead = false;   // the file existed and was read
  bool Damaged = false;    // it held a line that did not convert
  bool Written = true;     // the rebuilt or repaired file was written (true when nothing had to be)
  bool KeepFile = false;   // unreadable, or damaged and not backed up: never write over it
  QString Message;
};
// Resets Table, then reads the user slots from FileName. A missing or
// unreadable file is rebuilt from the empty slots and written. A damaged one
// keeps the slots read before the bad line, is copied to the backup name and
// rewritten with what was kept. A damaged file that cannot be backed up, or
// one that exists but cannot be read, is left as it is (KeepFile).
EQPresetsLoadResult LoadEqualizerPresetsFile(const QString &FileName, EQPresetsStructure &Table);

// ---- Editing the table -------------------------------------------------------------

// The lowest list index (0 to 29) of an empty user slot; -1 when none.
int FindFreeUserPreset(const EQPresetsStructure &Table);
// The lowest list index whose values equal Values; -1 when none.
int FindMatchingPreset(const EQPresetsStructure &Table, const EQPresetsRecord &Values);

// "Save Preset" on list line Selected with EditText in the name box and the
// sliders' values. A built-in line turns EditText into "Copy of <its name>"
// and saves into the first empty user slot. Returns the line saved into, or
// -1 when nothing was saved.
int SaveCurrentPreset(EQPresetsStructure &Table, int Selected, QString &EditText, const EQPresetsRecord &Sliders);
// "Clear Preset": empties user line Selected; false for built-in lines.
bool ClearUserPreset(EQPresetsStructure &Table, int Selected);

// ---- The equalizer's sliders -------------------------------------------------------

// The pre-amp and band values of controls 58 and 60, 62, ..., 78.
void ReadSlidersIntoPreset(EQPresetsRecord &Preset);
// Sets the eleven slider controls (value and thumb only, no handler).
void ApplyPresetToSliders(const EQPresetsRecord &Preset);
// Sets the sliders, then hands them to the engine once, so the sound
// follows; the playing entry is not touched.
void ApplyPresetToEqualizer(const EQPresetsRecord &Preset);
// The eleven sliders into the playing entry (advanced playlist mode only).
void StoreSlidersInPlayingEntry();
// A user slot that holds no preset.
bool IsEmptyUserPreset(const EQPresetsRecord &Preset);

// ---- The dialog --------------------------------------------------------------------

class TEqualizerPresetsForm : public QDialog {
  Q_OBJECT
public:
  explicit TEqualizerPresetsForm(QWidget *parent = nullptr);

  QListWidget *EQPresetsListBox = nullptr;
  QLineEdit *Edit1 = nullptr;
  QPushButton *Button1 = nullptr;  // Save Preset
  QPushButton *Button2 = nullptr;  // Cancel
  QPushButton *Button3 = nullptr;  // Load Preset
  QPushButton *Button4 = nullptr;  // Clear Preset
  QLabel *Label4 = nullptr;        // slot count
  QLabel *Label5 = nullptr;        // built-in count
  QLabel *Label6 = nullptr;        // user count

  // The sliders as they were when the dialog opened (or "Load Preset" ran).
  EQPresetsRecord PresetsDialogSliderState;

  void LoadEqualizerPresets();
  void SaveEqualizerPresets();
  void FillPresetListBox();
  void ShowPresetCounts();
  void SelectMatchingPreset();

  void EQPresetsListBoxClick();
  void Button1Click();  // Save Preset
  void Button2Click();  // Cancel
  void Button3Click();  // Load Preset
  void Button4Click();  // Clear Preset

  // Escape and the window's close both cancel.
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  int SelectedLine() const;
  void SelectLine(int Line);
  bool filling_ = false;
  bool rowJustChanged_ = false;
  bool keepPresetsFile_ = false;  // the user was told the file is left as it is
  // A saved or cleared slot reaches the file a moment later, not only at
  // the next hide: a crash meanwhile keeps it.
  TDelayedSave PresetsSave_{[this] { SaveEqualizerPresets(); }};
};

extern TEqualizerPresetsForm *EqualizerPresetsForm;
// Start-up: creates the dialog, which reads the presets file, and lets the
// equalizer's presets button show it.
void CreateEqualizerPresetsForm();
// Shows the dialog without making it modal.
void ShowEqualizerPresetsDialog();

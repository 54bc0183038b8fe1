#include "equalizer/EqualizerPresets.h"

#include "core/CommonRoutines.h"
#include "core/OwnFiles.h"
#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"
#include "deck/PlayPlaylistEntry.h"
#include "deck/PlayerCommands.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinWindow.h"
#include "skin/SkinState.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

EQPresetsStructure EqualizerPresetTable;
TEqualizerPresetsForm *EqualizerPresetsForm = nullptr;

namespace {

const QString TrueText = QStringLiteral("True");
const QString FalseText = QStringLiteral("False");

EQPresetsRecord Predefined(const char *Word, std::array<int32_t, EqualizerPresetBands> Bands) {
  EQPresetsRecord record;
  // The word padded to 12 characters, so the "(Predefined)" marks line up.
  record.Name = QString::fromLatin1(Word).leftJustified(12, QLatin1Char(' ')) + QStringLiteral("(Predefined)");
  record.PreAmp = 50;
  record.Bands = Bands;
  record.PresetUsed = true;
  record.PresetUserDefined = false;
  return record;
}

// The eleven slider controls: pre-amp first, then bands 1 to 10.
int SliderControl(int Index) {
  return Index == 0 ? int(EqualizerForm_EQPreAmpImage) : int(EqualizerForm_EQBand1Image) + 2 * (Index - 1);
}
int32_t &PresetValue(EQPresetsRecord &Preset, int Index) {
  return Index == 0 ? Preset.PreAmp : Preset.Bands[size_t(Index - 1)];
}
int32_t PresetValue(const EQPresetsRecord &Preset, int Index) {
  return Index == 0 ? Preset.PreAmp : Preset.Bands[size_t(Index - 1)];
}
constexpr int SliderCount = EqualizerPresetBands + 1;

// A whole decimal number, blanks around it allowed.
bool ReadInteger(const QString &Line, int32_t &Value) {
  bool ok = false;
  const int v = Line.trimmed().toInt(&ok, 10);
  if (ok) Value = v;
  return ok;
}

// "True"/"False" in any case, or a number (0 false, any other true).
bool ReadFlag(const QString &Line, bool &Value) {
  const QString text = Line.trimmed();
  if (text.compare(TrueText, Qt::CaseInsensitive) == 0) {
    Value = true;
    return true;
  }
  if (text.compare(FalseText, Qt::CaseInsensitive) == 0) {
    Value = false;
    return true;
  }
  int32_t number = 0;
  if (!ReadInteger(text, number)) return false;
  Value = number != 0;
  return true;
}

// One slot's 14 lines from First on; the number of the first line that does
// not convert (1-based, counted in the whole list) or 0 when all do.
int ReadSlot(const QStringList &Lines, int First, EQPresetsRecord &Slot) {
  auto line = [&](int Offset, QString &Text) {
    if (First + Offset >= Lines.size()) return false;
    Text = Lines[First + Offset];
    return true;
  };
  EQPresetsRecord read;
  QString text;
  if (!line(0, text)) return First + 1;
  read.Name = text;
  for (int i = 0; i < SliderCount; ++i)
    if (!line(1 + i, text) || !ReadInteger(text, PresetValue(read, i))) return First + 2 + i;
  if (!line(12, text) || !ReadFlag(text, read.PresetUsed)) return First + 13;
  if (!line(13, text) || !ReadFlag(text, read.PresetUserDefined)) return First + 14;
  Slot = read;
  return 0;
}

void RepaintEqualizerWindow() {
  if (TSkinUnitTemplateForm *window = SkinWindowOf(SkinForms.Equalizer)) window->InvalidateSkinForm();
}

}  // namespace

// ---- The table -------------------------------------------------------------------

const std::array<EQPresetsRecord, PredefinedEqualizerPresets> &PredefinedEqualizerPresetRecords() {
  static const std::array<EQPresetsRecord, PredefinedEqualizerPresets> records{
      Predefined("Flat", {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}),
      Predefined("Classical", {50, 50, 50, 50, 50, 50, 50, 25, 25, 12}),
      Predefined("Club", {50, 50, 50, 67, 70, 70, 70, 67, 67, 50}),
      Predefined("Dance", {82, 82, 73, 63, 50, 50, 30, 25, 25, 50}),
      Predefined("Pop", {37, 37, 67, 73, 75, 68, 38, 37, 37, 37}),
      Predefined("Reggae", {50, 50, 50, 38, 30, 50, 73, 73, 73, 50}),
      Predefined("Rock", {75, 75, 67, 30, 23, 33, 67, 78, 78, 87}),
      Predefined("Techno", {75, 75, 70, 50, 30, 32, 50, 75, 75, 78}),
      Predefined("Live", {32, 32, 50, 67, 68, 70, 70, 67, 67, 63}),
      Predefined("Full Bass", {82, 82, 82, 82, 70, 62, 33, 22, 22, 17}),
      Predefined("Full Treble", {12, 12, 12, 12, 33, 63, 87, 100, 100, 100}),
  };
  return records;
}

EQPresetsRecord EmptyUserPreset() {
  EQPresetsRecord record;
  record.Name = QStringLiteral("User Preset <Empty>");
  record.PresetUsed = false;
  record.PresetUserDefined = true;
  return record;
}

void SetEqualizerPreset(const EQPresetsRecord &Source, EQPresetsRecord &Target, bool Used, bool UserDefined) {
  Target.Name = Source.Name;
  Target.PreAmp = Source.PreAmp;
  Target.Bands = Source.Bands;
  Target.PresetUsed = Used;
  Target.PresetUserDefined = UserDefined;
}

void SetPredefinedPresets(EQPresetsStructure &Table) {
  const auto &records = PredefinedEqualizerPresetRecords();
  for (size_t i = 0; i < records.size(); ++i) SetEqualizerPreset(records[i], Table.Presets[i], true, false);
}

void ResetEqualizerPresets(EQPresetsStructure &Table) {
  SetPredefinedPresets(Table);
  Table.Count = PredefinedEqualizerPresets;
  const EQPresetsRecord empty = EmptyUserPreset();
  for (int i = 0; i < UserEqualizerPresets; ++i) {
    SetEqualizerPreset(empty, Table.Presets[size_t(Table.Count)], false, true);
    ++Table.Count;
  }
}

bool SamePresetValues(const EQPresetsRecord &A, const EQPresetsRecord &B) {
  return A.PreAmp == B.PreAmp && A.Bands == B.Bands;
}

// ---- The presets file ------------------------------------------------------------

QStringList PresetsToStringList(const EQPresetsStructure &Table) {
  QStringList lines;
  for (int slot = PredefinedEqualizerPresets; slot < Table.Count; ++slot) {
    const EQPresetsRecord &preset = Table.Presets[size_t(slot)];
    // A line break inside a name would shift every line after it.
    QString name = preset.Name;
    name.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines << name;
    for (int i = 0; i < SliderCount; ++i) lines << QString::number(PresetValue(preset, i));
    lines << (preset.PresetUsed ? TrueText : FalseText) << (preset.PresetUserDefined ? TrueText : FalseText);
  }
  return lines;
}

EQPresetsParseResult StringListToPresets(const QStringList &Lines, EQPresetsStructure &Table) {
  EQPresetsParseResult result;
  for (int slot = PredefinedEqualizerPresets; slot < Table.Count; ++slot) {
    const int first = (slot - PredefinedEqualizerPresets) * EqualizerPresetFileLinesPerSlot;
    const int damaged = ReadSlot(Lines, first, Table.Presets[size_t(slot)]);
    if (damaged) {
      result.Valid = false;
      result.DamagedLine = damaged;
      return result;
    }
    ++result.SlotsRead;
  }
  return result;
}

QByteArray EqualizerPresetsFileBytes(const QStringList &Lines) {
  QByteArray bytes;
  for (const QString &line : Lines) bytes += line.toUtf8() + "\r\n";
  return bytes;
}

QStringList EqualizerPresetsFileLines(const QByteArray &Bytes) {
  QString text = DecodeFileText(Bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the break after the last line
  return lines;
}

bool WriteEqualizerPresetsFile(const QString &FileName, const QStringList &Lines) {
  return WriteOwnFile(FileName, EqualizerPresetsFileBytes(Lines), QStringLiteral("equalizer presets"));
}

QString EqualizerPresetsFileName() { return ProgramFileWithExtension(QStringLiteral(".eqp")); }

EQPresetsLoadResult LoadEqualizerPresetsFile(const QString &FileName, EQPresetsStructure &Table) {
  EQPresetsLoadResult result;
  ResetEqualizerPresets(Table);
  QString oversized, movedTo;
  if (SetAsideOversizedOwnFile(OwnFileName(FileName), MaxOwnTextFileBytes, QStringLiteral("presets"), oversized,
                               &movedTo)) {
    result.Damaged = true;
    result.KeepFile = movedTo.isEmpty();
    // Moved aside: the empty user slots make a new file, as at a first start.
    if (!result.KeepFile) NoteOwnFileRead(FileName, nullptr);
    if (!result.KeepFile) result.Written = WriteEqualizerPresetsFile(FileName, PresetsToStringList(Table));
    result.Message = oversized;
    return result;
  }
  QFile file(OwnFileName(FileName));
  if (!file.open(QIODevice::ReadOnly)) {
    if (QFileInfo::exists(file.fileName())) {
      // There but not readable: nothing may replace what cannot be kept.
      result.KeepFile = true;
      result.Message = QStringLiteral("Cannot read file ") + FileName +
                       QStringLiteral(". It is left as it is; presets saved now are not written to it.");
      return result;
    }
    // A first start (or a file gone): the empty user slots make the file.
    NoteOwnFileRead(FileName, nullptr);
    result.Written = WriteEqualizerPresetsFile(FileName, PresetsToStringList(Table));
    if (!result.Written) result.Message = QStringLiteral("Cannot create file ") + FileName;
    return result;
  }
  result.FileRead = true;
  const QByteArray bytes = file.readAll();
  file.close();
  NoteOwnFileRead(FileName, &bytes);
  const QStringList lines = EqualizerPresetsFileLines(bytes);
  const EQPresetsParseResult parsed = StringListToPresets(lines, Table);
  if (parsed.Valid) return result;

  // The slots read before the bad line stay; the file as it was is kept
  // beside it before the repaired one replaces it.
  result.Damaged = true;
  QString backup;
  const bool backedUp = KeepDamagedFileCopy(FileName, backup);
  result.KeepFile = !backedUp;
  result.Written = backedUp && WriteEqualizerPresetsFile(FileName, PresetsToStringList(Table));
  result.Message = QStringLiteral("Invalid ") + FileName + QLatin1Char('\n') +
                   QStringLiteral("Line %1 cannot be read; the %2 presets before it are kept.")
                       .arg(parsed.DamagedLine)
                       .arg(parsed.SlotsRead) +
                   QLatin1Char('\n') +
                   (backedUp ? QStringLiteral("The file as it was is saved as ") + backup
                             : QStringLiteral("The file could not be copied to ") + backup +
                                   QStringLiteral(" and is left as it is; presets saved now are not written to it."));
  return result;
}

// ---- Editing the table -------------------------------------------------------------

int FindFreeUserPreset(const EQPresetsStructure &Table) {
  for (int i = 0; i < Table.Count; ++i) {
    const EQPresetsRecord &preset = Table.Presets[size_t(i)];
    if (preset.PresetUserDefined && !preset.PresetUsed) return i;
  }
  return -1;
}

int FindMatchingPreset(const EQPresetsStructure &Table, const EQPresetsRecord &Values) {
  for (int i = 0; i < Table.Count; ++i)
    if (SamePresetValues(Table.Presets[size_t(i)], Values)) return i;
  return -1;
}

int SaveCurrentPreset(EQPresetsStructure &Table, int Selected, QString &EditText, const EQPresetsRecord &Sliders) {
  if (Selected < 0 || Selected >= Table.Count) return -1;
  int target = Selected;
  if (!Table.Presets[size_t(target)].PresetUserDefined) {
    EditText = QStringLiteral("Copy of ") + Table.Presets[size_t(target)].Name;
    target = FindFreeUserPreset(Table);
    if (target < 0) return -1;
  }
  EQPresetsRecord &slot = Table.Presets[size_t(target)];
  slot.Name = EditText;
  slot.PreAmp = Sliders.PreAmp;
  slot.Bands = Sliders.Bands;
  slot.PresetUsed = true;
  return target;
}

bool ClearUserPreset(EQPresetsStructure &Table, int Selected) {
  if (Selected < PredefinedEqualizerPresets || Selected >= Table.Count) return false;
  SetEqualizerPreset(EmptyUserPreset(), Table.Presets[size_t(Selected)], false, true);
  return true;
}

// ---- The equalizer's sliders -------------------------------------------------------

void ReadSlidersIntoPreset(EQPresetsRecord &Preset) {
  for (int i = 0; i < SliderCount; ++i) PresetValue(Preset, i) = GetControlValue(SliderControl(i));
}

void ApplyPresetToSliders(const EQPresetsRecord &Preset) {
  for (int i = 0; i < SliderCount; ++i) SetControlValue(SliderControl(i), PresetValue(Preset, i));
  RepaintEqualizerWindow();
}

void ApplyPresetToEqualizer(const EQPresetsRecord &Preset) {
  // Not through the sliders' handlers: those also store each value into the
  // playing entry (advanced playlist) and recompute the filters per slider.
  ApplyPresetToSliders(Preset);
  if (PlayEntryHooks().EqualizerHandSlidersToEngine) PlayEntryHooks().EqualizerHandSlidersToEngine();
}

void StoreSlidersInPlayingEntry() {
  for (int i = 0; i < SliderCount; ++i) AdvancedPlaylist_SetValueToCurrentPlayListBoxItemFromPlayer(SliderControl(i));
}

bool IsEmptyUserPreset(const EQPresetsRecord &Preset) { return Preset.PresetUserDefined && !Preset.PresetUsed; }

// ---- The dialog --------------------------------------------------------------------

TEqualizerPresetsForm::TEqualizerPresetsForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Equalizer Presets"));
  auto *layout = new QVBoxLayout(this);
  EQPresetsListBox = new QListWidget(this);
  EQPresetsListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  EQPresetsListBox->setMinimumSize(260, 300);
  layout->addWidget(EQPresetsListBox);

  auto *nameRow = new QHBoxLayout();
  nameRow->addWidget(new QLabel(QStringLiteral("Preset Name:"), this));
  Edit1 = new QLineEdit(this);
  nameRow->addWidget(Edit1);
  layout->addLayout(nameRow);

  auto *counts = new QGridLayout();
  Label4 = new QLabel(this);
  Label5 = new QLabel(this);
  Label6 = new QLabel(this);
  counts->addWidget(new QLabel(QStringLiteral("Total Presets :"), this), 0, 0);
  counts->addWidget(Label4, 0, 1);
  counts->addWidget(new QLabel(QStringLiteral("PreDefined :"), this), 1, 0);
  counts->addWidget(Label5, 1, 1);
  counts->addWidget(new QLabel(QStringLiteral("User Defined :"), this), 2, 0);
  counts->addWidget(Label6, 2, 1);
  layout->addLayout(counts);

  auto *buttons = new QHBoxLayout();
  Button3 = new QPushButton(QStringLiteral("Load Preset"), this);
  Button1 = new QPushButton(QStringLiteral("Save Preset"), this);
  Button4 = new QPushButton(QStringLiteral("Clear Preset"), this);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  for (QPushButton *button : {Button3, Button1, Button4, Button2}) {
    button->setAutoDefault(false);  // Enter in the name box saves; it presses no button
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(Button1, &QPushButton::clicked, this, &TEqualizerPresetsForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TEqualizerPresetsForm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TEqualizerPresetsForm::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TEqualizerPresetsForm::Button4Click);
  connect(Edit1, &QLineEdit::returnPressed, this, &TEqualizerPresetsForm::Button1Click);
  // A new line chosen by mouse or keys previews it; a click on the line
  // already chosen previews it again (the sliders may have moved since).
  // A line that only becomes current (the list taking the focus makes its
  // first line current) is not chosen and previews nothing.
  connect(EQPresetsListBox, &QListWidget::itemSelectionChanged, this, [this] {
    if (filling_ || SelectedLine() < 0) return;
    rowJustChanged_ = true;
    EQPresetsListBoxClick();
  });
  connect(EQPresetsListBox, &QListWidget::itemClicked, this, [this] {
    if (!rowJustChanged_) EQPresetsListBoxClick();
    rowJustChanged_ = false;
  });

  ResetEqualizerPresets(EqualizerPresetTable);
  FillPresetListBox();
  ShowPresetCounts();
  LoadEqualizerPresets();
  FillPresetListBox();
}

// The list selects one line at most, and the selected line is the current
// one (a mouse press makes the line current before it selects it). A current
// line that is not selected is no choice.
int TEqualizerPresetsForm::SelectedLine() const {
  const QListWidgetItem *item = EQPresetsListBox->currentItem();
  return item && item->isSelected() ? EQPresetsListBox->currentRow() : -1;
}

void TEqualizerPresetsForm::SelectLine(int Line) {
  filling_ = true;
  EQPresetsListBox->clearSelection();
  if (Line >= 0 && Line < EQPresetsListBox->count()) {
    EQPresetsListBox->setCurrentRow(Line);
    EQPresetsListBox->item(Line)->setSelected(true);
  } else {
    EQPresetsListBox->setCurrentRow(-1);
  }
  filling_ = false;
}

void TEqualizerPresetsForm::LoadEqualizerPresets() {
  const EQPresetsLoadResult result = LoadEqualizerPresetsFile(EqualizerPresetsFileName(), EqualizerPresetTable);
  keepPresetsFile_ = result.KeepFile;
  // Read while the program starts: the box waits until the start is done.
  if (!result.Message.isEmpty()) ShowStartUpMessage(result.Message, PromptKind::Error);
}

void TEqualizerPresetsForm::SaveEqualizerPresets() {
  // The user was told that the file is kept as it is.
  if (keepPresetsFile_) return;
  // A failure here is not reported: the dialog hides on every Load and
  // Cancel, and the next hide tries again.
  WriteEqualizerPresetsFile(EqualizerPresetsFileName(), PresetsToStringList(EqualizerPresetTable));
}

void TEqualizerPresetsForm::FillPresetListBox() {
  filling_ = true;
  EQPresetsListBox->clear();
  for (int i = 0; i < EqualizerPresetTable.Count; ++i)
    EQPresetsListBox->addItem(EqualizerPresetTable.Presets[size_t(i)].Name);
  filling_ = false;
}

void TEqualizerPresetsForm::ShowPresetCounts() {
  Label4->setText(QString::number(EqualizerPresetTable.Count));
  Label5->setText(QStringLiteral("11"));
  Label6->setText(QStringLiteral("19"));
}

void TEqualizerPresetsForm::SelectMatchingPreset() {
  const int line = FindMatchingPreset(EqualizerPresetTable, PresetsDialogSliderState);
  SelectLine(line);
  if (line >= 0) Edit1->setText(EqualizerPresetTable.Presets[size_t(line)].Name);
}

void TEqualizerPresetsForm::EQPresetsListBoxClick() {
  const int line = SelectedLine();
  if (line < 0 || line >= EqualizerPresetTable.Count) return;
  const EQPresetsRecord &preset = EqualizerPresetTable.Presets[size_t(line)];
  Edit1->setText(preset.Name);
  // An empty slot has nothing to preview: the sliders stay as they are, so
  // "Save Preset" then stores what is heard.
  if (!IsEmptyUserPreset(preset)) ApplyPresetToEqualizer(preset);
}

void TEqualizerPresetsForm::Button1Click() {
  const int selected = SelectedLine();
  if (selected < 0) return;
  QString name = Edit1->text();
  EQPresetsRecord sliders;
  ReadSlidersIntoPreset(sliders);
  const bool builtIn = !EqualizerPresetTable.Presets[size_t(selected)].PresetUserDefined;
  const int saved = SaveCurrentPreset(EqualizerPresetTable, selected, name, sliders);
  Edit1->setText(name);
  if (builtIn) Edit1->setFocus();
  if (saved < 0) return;
  EQPresetsListBox->item(saved)->setText(name);
  SelectLine(saved);
  PresetsSave_.Changed();
}

void TEqualizerPresetsForm::Button2Click() {
  ApplyPresetToEqualizer(PresetsDialogSliderState);
  hide();
}

void TEqualizerPresetsForm::Button3Click() {
  if (SelectedLine() < 0) return;
  EQPresetsListBoxClick();
  ReadSlidersIntoPreset(PresetsDialogSliderState);
  // Kept, unlike a preview: the playing entry holds it as if the sliders had
  // been moved (advanced playlist).
  StoreSlidersInPlayingEntry();
  hide();
}

void TEqualizerPresetsForm::Button4Click() {
  const int selected = SelectedLine();
  if (!ClearUserPreset(EqualizerPresetTable, selected)) return;
  const EQPresetsRecord &slot = EqualizerPresetTable.Presets[size_t(selected)];
  ApplyPresetToEqualizer(slot);
  Edit1->setText(slot.Name);
  EQPresetsListBox->item(selected)->setText(Edit1->text());
  SelectLine(selected);
  PresetsSave_.Changed();
}

void TEqualizerPresetsForm::reject() {
  // The dialog has no close box, but Escape or the window manager still
  // closes it: the sliders and the sound go back as with "Cancel".
  if (isVisible()) Button2Click();
  QDialog::reject();
}

void TEqualizerPresetsForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // a window brought back from a minimise
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  ReadSlidersIntoPreset(PresetsDialogSliderState);
  SelectMatchingPreset();
}

void TEqualizerPresetsForm::hideEvent(QHideEvent *event) {
  QDialog::hideEvent(event);
  if (event->spontaneous()) return;
  ApplyPresetToSliders(PresetsDialogSliderState);
  SaveEqualizerPresets();
  PresetsSave_.Cancel();
}

void CreateEqualizerPresetsForm() {
  if (EqualizerPresetsForm) return;
  EqualizerPresetsForm = new TEqualizerPresetsForm();
  CommandHooks().ShowEqualizerPresets = ShowEqualizerPresetsDialog;
}

void ShowEqualizerPresetsDialog() {
  CreateEqualizerPresetsForm();
  EqualizerPresetsForm->show();
  EqualizerPresetsForm->raise();
  EqualizerPresetsForm->activateWindow();
}

/*
 * Builds the library window's Sort, Search, visible-columns and progress dialogs in code. Sort and
 * Search list the grid's columns from 1 onward as radio buttons whose ids are the grid columns.
 * The buttons are rebuilt each time a dialog opens, and picking one makes that column current on
 * the grid. Search then looks for its text in that column and keeps a history of searches in the
 * settings file. The columns dialog reads the grid's widths when shown and applies the boxes when
 * hidden. The progress dialog shows a position and text, and lets a long loop poll for Cancel
 * while keeping the screen answering.
 */
#include "library/LibraryDialogs.h"

#include "core/SearchHistory.h"
#include "core/Settings.h"
#include "library/LibraryGridView.h"
#include "library/LibrarySearch.h"
#include "library/LibraryTableModel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

TSortDialogForm *SortDialogForm = nullptr;
TFindDialogForm1 *FindDialogForm1 = nullptr;
TLibraryDisplayItemsForm *LibraryDisplayItemsForm = nullptr;

namespace {

// Radio items for the header titles of grid columns 1 onward; the grid's
// current column is checked.
void FillColumnRadioItems(QTableView *Grid, QButtonGroup *Buttons, QVBoxLayout *Items) {
  // The old buttons are removed and deleted first, so a rebuild after the grid's columns change
  // does not pile up stale buttons.
  for (QAbstractButton *Button : Buttons->buttons()) {
    Buttons->removeButton(Button);
    delete Button;
  }
  if (!Grid || !Grid->model()) return;
  const int Count = Grid->model()->columnCount();
  for (int Column = 1; Column < Count; ++Column) {
    auto *Button = new QRadioButton(Grid->model()->headerData(Column, Qt::Horizontal).toString(), Items->parentWidget());
    Buttons->addButton(Button, Column);
    Items->addWidget(Button);
  }
  // Without a current cell the artist column is chosen, so "Find" and "Ok"
  // always have a column to act on.
  QAbstractButton *Current = Buttons->button(Grid->currentIndex().column());
  if (!Current)
    if (const TLibraryTableModel *Model = LibraryModelOf(*Grid)) Current = Buttons->button(Model->GridColumnOf(idLib_ArtistName));
  if (Current) Current->setChecked(true);
}

// The chosen column becomes the grid's current one, on its first row.
void MakeColumnCurrent(QTableView *Grid, int Column) {
  if (!Grid || !Grid->model() || Column < 0) return;
  // The column becomes current on row 0; with no rows the index is invalid.
  Grid->setCurrentIndex(Grid->model()->index(0, Column));
}

// Items is an out parameter: it receives the layout that the radio buttons are added to later.
QGroupBox *RadioGroupBox(const QString &Title, QVBoxLayout *&Items) {
  auto *Box = new QGroupBox(Title);
  Items = new QVBoxLayout(Box);
  Items->setSpacing(2);
  return Box;
}

}  // namespace

// ---- Sort ----

TSortDialogForm::TSortDialogForm(QTableView *Grid, QWidget *Parent) : QDialog(Parent), Grid_(Grid) {
  setWindowTitle(QStringLiteral("Sort"));
  auto *Layout = new QVBoxLayout(this);
  RadioGroup1 = RadioGroupBox(QStringLiteral("Sort by"), Items_);
  Buttons_ = new QButtonGroup(this);
  OKBtn = new QPushButton(QStringLiteral("Ok"));
  OKBtn->setDefault(true);
  Layout->addWidget(RadioGroup1);
  Layout->addWidget(OKBtn, 0, Qt::AlignRight);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  // idClicked passes the button id, which is the grid column itself.
  connect(Buttons_, &QButtonGroup::idClicked, this, [this](int Column) { MakeColumnCurrent(Grid_, Column); });
}

void TSortDialogForm::setVisible(bool Visible) {
  // The buttons are filled only when the dialog goes from hidden to shown, so each opening
  // reflects the grid's current columns and cell, and a repeated show does not reset the user's
  // choice.
  if (Visible && !isVisible()) FillColumnRadioItems(Grid_, Buttons_, Items_);
  QDialog::setVisible(Visible);
}

void TSortDialogForm::showEvent(QShowEvent *Event) {
  CentreDialogOnScreen(*this);
  QDialog::showEvent(Event);
}

int TSortDialogForm::ChosenGridColumn() const { return Buttons_->checkedId(); }

void TSortDialogForm::ChooseGridColumn(int GridColumn) {
  // This may run before the dialog was ever shown, so the buttons are built here if needed.
  // click() emits idClicked, so the column becomes current just as with a user's click.
  if (Buttons_->buttons().isEmpty()) FillColumnRadioItems(Grid_, Buttons_, Items_);
  if (QAbstractButton *Button = Buttons_->button(GridColumn)) Button->click();
}

// ---- Search ----

TFindDialogForm1::TFindDialogForm1(QTableView *Grid, QWidget *Parent) : QDialog(Parent), Grid_(Grid) {
  setWindowTitle(QStringLiteral("Search Library"));
  auto *Layout = new QVBoxLayout(this);
  auto *Line = new QHBoxLayout;
  Line->addWidget(new QLabel(QStringLiteral("Search for:")));
  ComboBoxWithMemory = new QComboBox;
  ComboBoxWithMemory->setEditable(true);
  ComboBoxWithMemory->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxWithMemory->setMinimumWidth(180);
  Line->addWidget(ComboBoxWithMemory, 1);
  Layout->addLayout(Line);
  RadioGroup1 = RadioGroupBox(QStringLiteral("Search for "), Items_);
  Buttons_ = new QButtonGroup(this);
  Layout->addWidget(RadioGroup1);
  auto *ButtonsLine = new QHBoxLayout;
  ExecuteButton = new QPushButton(QStringLiteral("Find"));
  ExecuteButton->setDefault(true);
  OKBtn = new QPushButton(QStringLiteral("OK"));
  OKBtn->setAutoDefault(false);
  ButtonsLine->addStretch();
  ButtonsLine->addWidget(ExecuteButton);
  ButtonsLine->addWidget(OKBtn);
  Layout->addLayout(ButtonsLine);
  connect(ExecuteButton, &QPushButton::clicked, this, &TFindDialogForm1::ExecuteButtonClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  // Enter in the text is one click on "Find": the key stops here, so the
  // dialog's default button does not search a second time.
  ComboBoxWithMemory->lineEdit()->installEventFilter(this);
  connect(Buttons_, &QButtonGroup::idClicked, this, [this](int Column) {
    MakeColumnCurrent(Grid_, Column);
    // After a new column is chosen, the next Find does not pass the current row, so the search
    // starts over.
    FromFirstRow_ = true;
  });
}

void TFindDialogForm1::setVisible(bool Visible) {
  if (Visible && !isVisible()) {
    LoadComboBoxRecent();
    FillColumnRadioItems(Grid_, Buttons_, Items_);
    // Each opening first searches from the grid's current cell.
    FromFirstRow_ = false;
  }
  QDialog::setVisible(Visible);
}

bool TFindDialogForm1::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == ComboBoxWithMemory->lineEdit() && Event->type() == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent *>(Event)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      ExecuteButton->click();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TFindDialogForm1::showEvent(QShowEvent *Event) {
  CentreDialogOnScreen(*this);
  QDialog::showEvent(Event);
}

void TFindDialogForm1::hideEvent(QHideEvent *Event) {
  SaveComboBoxRecent();
  QDialog::hideEvent(Event);
}

void TFindDialogForm1::ChooseGridColumn(int GridColumn) {
  if (Buttons_->buttons().isEmpty()) FillColumnRadioItems(Grid_, Buttons_, Items_);
  if (QAbstractButton *Button = Buttons_->button(GridColumn)) Button->click();
}

QStringList TFindDialogForm1::History() const {
  QStringList Items;
  for (int i = 0; i < ComboBoxWithMemory->count(); ++i) Items << ComboBoxWithMemory->itemText(i);
  return Items;
}

void TFindDialogForm1::LoadComboBoxRecent() {
  // clear() would wipe the typed text, so it is saved and put back after the history is reloaded.
  const QString Text = ComboBoxWithMemory->currentText();
  ComboBoxWithMemory->clear();
  ComboBoxWithMemory->addItems(LoadSearchHistory(SettingsFileName(), HistoryKey, HistoryMax));
  ComboBoxWithMemory->setEditText(Text);
}

void TFindDialogForm1::SaveComboBoxRecent() const { SaveSearchHistory(SettingsFileName(), HistoryKey, History()); }

void TFindDialogForm1::ExecuteButtonClick() {
  const QString Text = ComboBoxWithMemory->currentText();
  QStringList Remembered = History();
  // The history is updated on a copy and the combo box is refilled only when the list changed.
  // Clearing the box loses the edit text, so it is set again afterwards.
  AddToSearchHistory(Remembered, Text, HistoryMax);
  if (Remembered != History()) {
    ComboBoxWithMemory->clear();
    ComboBoxWithMemory->addItems(Remembered);
  }
  ComboBoxWithMemory->setEditText(Text);
  const TLibraryTableModel *Model = Grid_ ? LibraryModelOf(*Grid_) : nullptr;
  const int GridColumn = Buttons_->checkedId();
  if (!Model || GridColumn < 0) return;
  // -1 is passed when there is no valid current cell or a new column was just chosen; otherwise
  // the search is given the current row.
  const int Current = Grid_->currentIndex().isValid() && !FromFirstRow_ ? Grid_->currentIndex().row() : -1;
  const int Row = SearchLibraryGrid(Model->List(), Model->Rows(), Model->ColumnId(GridColumn), Text, Current);
  // A failed search leaves the grid's cell and FromFirstRow_ as they were.
  if (Row < 0) return;
  FromFirstRow_ = false;
  const QModelIndex Found = Grid_->model()->index(Row, GridColumn);
  Grid_->setCurrentIndex(Found);
  Grid_->scrollTo(Found);
}

// ---- Visible columns ----

namespace {

// Check boxes in the dialog's order, with the columns they control.
struct ColumnBox {
  const char *Caption;
  int Column;
};
const ColumnBox ColumnBoxes[16] = {
    {"Index", idLib_Index},
    {"Artist", idLib_ArtistName},
    {"Song Title", idLib_TitleName},
    {"Album", idLib_AlbumName},
    {"Album Genre", idLib_TitleAlbumGenre},
    {"Album Year", idLib_TitleAlbumYear},
    {"Track Number", idLib_TitleCDIndex},
    {"Filename", idLib_Filename},
    {"File Extension", idLib_FileExtension},
    {"File Playback Length", idLib_FilePlaybackLength},
    {"File Size", idLib_FileSize},
    {"File Date", idLib_FileDate},
    {"Title Rating", idLib_TitleRating},
    {"CDDB ID", idLib_CDDB_ID},
    {"Display ArtWork", idLib_DisplayArtWork},
    {"Full Filename", idLib_FullPathAndFilename},
};

}  // namespace

TLibraryDisplayItemsForm::TLibraryDisplayItemsForm(QTableView *Grid, QWidget *Parent) : QDialog(Parent), Grid_(Grid) {
  setWindowTitle(QStringLiteral("Select Library Columns to Display"));
  auto *Layout = new QVBoxLayout(this);
  auto *Group = new QGroupBox(QStringLiteral("Columns To Display"));
  auto *Boxes = new QGridLayout(Group);
  for (int i = 0; i < 16; ++i) {
    auto *Box = new QCheckBox(QString::fromLatin1(ColumnBoxes[i].Caption));
    // Boxes_ is indexed by column id, not by position in the dialog, so the loops below can
    // address it by id.
    Boxes_[ColumnBoxes[i].Column] = Box;
    // The first eight boxes fill the first column and the rest the second: i = 9 ("File Playback
    // Length") goes to row 1, column 1.
    Boxes->addWidget(Box, i % 8, i / 8);
  }
  Layout->addWidget(Group);
  Button1 = new QPushButton(QStringLiteral("OK"));
  Layout->addWidget(Button1, 0, Qt::AlignRight);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TLibraryDisplayItemsForm::LoadLibraryVisibleColumns() {
  for (int Id = 0; Id < 16; ++Id) {
    const int Width = Grid_ ? LibraryGridColumnWidth(*Grid_, Id) : 0;
    // Only a shown column (width not 0) updates its record, so a hidden column keeps the width it
    // last had.
    if (Width != 0) LibraryColumnRecords()[size_t(Id)].Width = Width;
    Boxes_[Id]->setChecked(Width != 0);
  }
}

void TLibraryDisplayItemsForm::ApplyLibraryVisibleColumns() {
  if (!Grid_) return;
  for (int Id = 0; Id < 16; ++Id) {
    int32_t Width = LibraryGridColumnWidth(*Grid_, Id);
    // Width is read from the grid, goes through SetLibraryColumnVisible with the box's state, and
    // is then written back to the grid.
    SetLibraryColumnVisible(LibraryColumnRecords()[size_t(Id)], Boxes_[Id]->isChecked(), Width);
    SetLibraryGridColumnWidth(*Grid_, Id, Width);
  }
  StoreLibraryColumnWidths(*Grid_);
  Grid_->viewport()->update();
}

void TLibraryDisplayItemsForm::showEvent(QShowEvent *Event) {
  LoadLibraryVisibleColumns();
  CentreDialogOnScreen(*this);
  QDialog::showEvent(Event);
}

void TLibraryDisplayItemsForm::hideEvent(QHideEvent *Event) {
  // The boxes are applied whenever the dialog hides, so closing it any way applies the choices,
  // not only OK.
  ApplyLibraryVisibleColumns();
  QDialog::hideEvent(Event);
}

// ---- Progress ----

TProgressDialogForm::TProgressDialogForm(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Loading progress..."));
  auto *Layout = new QVBoxLayout(this);
  Label11 = new QLabel;
  ProgressBar1 = new QProgressBar;
  ProgressBar1->setRange(0, 10);
  ProgressBar1->setTextVisible(false);
  Button1 = new QPushButton(QStringLiteral("Cancel"));
  Layout->addWidget(Label11);
  Layout->addWidget(ProgressBar1);
  Layout->addWidget(Button1, 0, Qt::AlignHCenter);
  setMinimumWidth(300);
  // Cancel only sets the flag and leaves the dialog open; the running loop must poll KeepAnswering
  // or Cancelled to stop.
  connect(Button1, &QPushButton::clicked, this, [this] { Cancelled = true; });
}

void TProgressDialogForm::showEvent(QShowEvent *Event) {
  CentreDialogOnScreen(*this);
  QDialog::showEvent(Event);
}

void TProgressDialogForm::UpdateProgressDialog(int Position, const QString &Text) {
  ProgressBar1->setValue(Position);
  Label11->setText(Text);
  // Processing events here repaints the bar and label and lets a Cancel click land. Restarting the
  // timer keeps KeepAnswering from processing events again within 40 ms.
  QApplication::processEvents();
  SinceEvents_.start();
}

bool TProgressDialogForm::KeepAnswering() {
  // Often enough for a click to feel answered.
  constexpr qint64 EventsEveryMs = 40;
  // Before the first start the timer is invalid, so the first call always processes events. After
  // that, a loop calling this for every item handles events at most once per 40 ms.
  if (!SinceEvents_.isValid() || SinceEvents_.elapsed() >= EventsEveryMs) {
    QApplication::processEvents();
    SinceEvents_.start();
  }
  return Cancelled;
}

void TProgressDialogForm::reject() {
  // Escape or closing the window also counts as a cancel for the loop that is polling.
  Cancelled = true;
  QDialog::reject();
}

/*
 * A skinned library window whose table view shows the library model. FormShow reads the library
 * file into LibraryItems, sizes LibraryRows and builds a model over them. FormHide writes the file
 * back, points a fresh model at EmptyItems_ and frees the list, so a model never reads items that
 * are gone. Other code reaches the window through the global LibraryForm and through the deck's
 * timer hook; the 400 ms timer keeps the song count up to date.
 */
#include "player/VELMAP_Database.h"

#include "core/SettingsFunctionsToINIFiles.h"
#include "player/deck.h"
#include "skin/SkinControlValues.h"
#include "skin/skinunittemplatevariables.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

// Set by CreateDatabaseForm and cleared by the destructor; it is null while no window exists.
TVELMAP_DatabaseForm *LibraryForm = nullptr;

TVELMAP_DatabaseForm::TVELMAP_DatabaseForm(QWidget *parent) : TSkinUnitTemplateForm(parent) {
  setWindowTitle(QStringLiteral("VELMAP_Database"));
  DBScrollBox = new QWidget(this);
  CDDatabaseStringGrid = new QTableView(DBScrollBox);
  // The model reads an empty list until the show loads the library.
  Model_ = new TLibraryTableModel(EmptyItems_, LibraryRows, this);
  CDDatabaseStringGrid->setModel(Model_);
  CDDatabaseStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  CDDatabaseStringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CDDatabaseStringGrid->verticalHeader()->hide();
  // Fixed row heights: the view never measures 100,000 rows.
  CDDatabaseStringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  CDDatabaseStringGrid->verticalHeader()->setDefaultSectionSize(18);
  CDDatabaseStringGrid->horizontalHeader()->setSectionsMovable(true);
  connect(CDDatabaseStringGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int logical) { CDDatabaseStringGridHeaderClick(logical); });
  // Created stopped: EnableLibraryTimer, reached through the deck's hook, starts and stops it.
  Timer1 = new QTimer(this);
  Timer1->setInterval(400);
  connect(Timer1, &QTimer::timeout, this, &TVELMAP_DatabaseForm::Timer1Timer);
}

TVELMAP_DatabaseForm::~TVELMAP_DatabaseForm() {
  // Each global is cleared only when it points at this window, so neither is left pointing at a
  // deleted form.
  if (LibraryForm == this) LibraryForm = nullptr;
  if (SkinForms.Library == this) SkinForms.Library = nullptr;
}

void TVELMAP_DatabaseForm::FormShow() {
  TSkinUnitTemplateForm::FormShow();
  // An order the model rejects is replaced by the default, and the new model below then takes that
  // default.
  if (!Model_->SetColumnsOrder(Options_Lib_ColumnsOrderString.Value))
    Options_Lib_ColumnsOrderString.Value = QString::fromLatin1(DefaultLibraryColumnsOrder);
  // A fresh load starts unsorted; with SortAscending false, the first header click sorts
  // ascending.
  SortAscending = false;
  SortColumn = -1;
  LibraryItems = std::make_unique<TLibraryItems>();
  LoadLibraryFromFile(*LibraryItems, LibraryFileName());
  LibraryRows.Reset(LibraryItems->Count());
  delete Model_;
  // The model is built over the new list and rows, so it replaces the one that read the empty
  // list.
  Model_ = new TLibraryTableModel(*LibraryItems, LibraryRows, this);
  Model_->SetColumnsOrder(Options_Lib_ColumnsOrderString.Value);
  CDDatabaseStringGrid->setModel(Model_);
}

void TVELMAP_DatabaseForm::FormHide() {
  TSkinUnitTemplateForm::FormHide();
  if (LibraryItems) {
    SaveLibraryToFile(*LibraryItems, LibraryFileName());
    // The view goes back to an empty list before the library is freed.
    delete Model_;
    LibraryRows.Clear();
    Model_ = new TLibraryTableModel(EmptyItems_, LibraryRows, this);
    CDDatabaseStringGrid->setModel(Model_);
    LibraryItems.reset();
  }
  if (SkinForms.Deck)
    if (QWidget *deck = SkinForms.Deck->SkinFormWidget()) deck->update();
}

void TVELMAP_DatabaseForm::resizeEvent(QResizeEvent *event) {
  TSkinUnitTemplateForm::resizeEvent(event);
  FormResize();
}

void TVELMAP_DatabaseForm::FormResize() {
  if (!SkinLoaded) return;
  const int left = SkinControls[CDDatabaseForm_DBVerticalLeftImage].Width;
  const int top = SkinControls[CDDatabaseForm_DBTitleBarLeftImage].Height;
  // Clamped at 0, so a window smaller than the skin's borders gives an empty box rather than a
  // negative size.
  const int width = std::max(0, this->width() - left - SkinControls[CDDatabaseForm_DBVerticalRightImage].Width);
  const int height = std::max(0, this->height() - top - SkinControls[CDDatabaseForm_DBBottomLeftImage].Height);
  DBScrollBox->setGeometry(left, top, width, height);
  // 20 pixels wider than the box: the grid's own scroll bar lies outside it;
  // the skin's slider scrolls the grid.
  CDDatabaseStringGrid->setGeometry(0, 0, width + 20, height);
  HideMenuPanel();
  InvalidateSkinForm();
}

void TVELMAP_DatabaseForm::Timer1Timer() {
  const QString Text = QStringLiteral("Total Songs: %1").arg(LibraryItems ? LibraryItems->Count() : 0);
  // Unchanged text skips the repaint, so the 400 ms tick redraws only when the count has changed.
  if (GetControlText(CDDatabaseForm_DBTextWindow) == Text) return;
  SetControlText(CDDatabaseForm_DBTextWindow, Text);
  InvalidateSkinForm();
}

void TVELMAP_DatabaseForm::CDDatabaseStringGridHeaderClick(int GridColumn) {
  // One direction flag serves every column: after an ascending sort of one column, a click on
  // another column sorts it descending.
  SortAscending = !SortAscending;
  Model_->SortByGridColumn(GridColumn, SortAscending);
  SortColumn = GridColumn;
}

void CreateDatabaseForm() {
  // A second call does nothing; the first also fills the deck's hook so the deck can switch the
  // count timer.
  if (LibraryForm) return;
  LibraryForm = new TVELMAP_DatabaseForm();
  SkinForms.Library = LibraryForm;
  DeckHooks().EnableLibraryTimer = EnableLibraryTimer;
}

void EnableLibraryTimer(bool Enabled) {
  // Without a window the call is ignored.
  if (!LibraryForm) return;
  if (Enabled) LibraryForm->Timer1->start();
  else LibraryForm->Timer1->stop();
}

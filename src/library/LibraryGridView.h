#pragma once
// The library grid as the user sees it: cells and headers drawn in the
// skin's library colours (DatabaseTextSettings), the sort triangle on the
// sorted column's header, column widths between the view and the settings
// (a width of 0 hides a column), and the modal runner every library dialog
// goes through.
#include <QDialog>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <functional>

#include "core/Settings.h"

class TLibraryTableModel;

// The grid selects whole rows. A jump to the first or last row (Ctrl+Home,
// Ctrl+End) keeps the current column, so the grid does not scroll sideways
// and hide the Index column; with Shift it extends the selection from its
// anchor to that row like any other Shift move (Qt would take Ctrl to mean
// "move without selecting" and select the one row).
class TLibraryGridTable : public QTableView {
  Q_OBJECT
public:
  using QTableView::QTableView;

protected:
  QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &Index,
                                                       const QEvent *Event = nullptr) const override;
};

// Cells on the skin's library background, the selected ones on its
// "SelectedBG" colour, text in its text colour and the grid's font.
class TLibraryCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
};

// Header cells on the skin's library "Headers" colour; the sorted column's
// header carries an upward (ascending) or downward triangle in its right 15
// pixels.
class TLibraryHeaderView : public QHeaderView {
  Q_OBJECT
public:
  explicit TLibraryHeaderView(QWidget *Parent = nullptr);
  int SortColumn = -1;  // logical (= grid) column
  bool SortAscending = false;

protected:
  void paintSection(QPainter *Painter, const QRect &Rect, int LogicalIndex) const override;
};

// The remembered width of each column (enumeration value), given back when a
// hidden column is shown again; 64 until a width is known.
std::array<Lib_ColumnRecord, 16> &LibraryColumnRecords();

// A column's width in the grid (0 when hidden or not shown at all), and
// setting it (0 hides it).
int LibraryGridColumnWidth(const QTableView &Grid, int Id);
void SetLibraryGridColumnWidth(QTableView &Grid, int Id, int Width);
// The 16 width settings into the grid, and back. A shown Length column gets
// at least the width of a time in the grid's font.
void SetLibraryColumnWidths(QTableView &Grid);
int LibraryLengthColumnMinimumWidth(const QTableView &Grid);
void StoreLibraryColumnWidths(const QTableView &Grid);

// Every modal library dialog runs through this (default: exec()); tests
// replace it so nothing modal blocks an offscreen run.
std::function<int(QDialog &)> &LibraryDialogRunner();
int RunLibraryDialog(QDialog &Dialog);
// Sizes a dialog to its contents and centres it on the screen of its parent
// (the dialogs are tall: centred on a window near the screen's edge they
// would run off it).
void CentreDialogOnScreen(QDialog &Dialog);
// The grid's model, when it is the library's.
TLibraryTableModel *LibraryModelOf(const QTableView &Grid);

#pragma once
// The library grid's model for a Qt item view: it reads cells straight from
// the list through the rows, so the view stays quick with 100,000 entries
// (nothing is copied into per-cell items). Grid column 0 is the Index column;
// the others follow the column order setting.
#include <QAbstractTableModel>
#include <vector>

#include "library/LibraryGrid.h"

class TLibraryTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  TLibraryTableModel(TLibraryItems &List, TLibraryGridRows &Rows, QObject *Parent = nullptr);

  // Applies an order setting; false when it did not place all 15 columns (the
  // default order is applied then).
  bool SetColumnsOrder(const QString &Setting);
  // The enumeration value shown in a grid column (-1 outside).
  int ColumnId(int GridColumn) const;
  // The grid column showing an enumeration value (-1 when none; the last one
  // when it is listed twice).
  int GridColumnOf(int Id) const;
  const std::vector<int> &Columns() const { return Columns_; }
  const TLibraryItems &List() const { return List_; }
  const TLibraryGridRows &Rows() const { return Rows_; }

  // After the list and rows were filled or emptied from outside.
  void Reload();
  // Sorts by a grid column, the next grid column breaking ties.
  void SortByGridColumn(int GridColumn, bool Ascending);
  // Removes the entry a data row shows; false when the row names none.
  bool DeleteRow(int Row);
  // Removes the entries of data rows First..Last: one pass over the list,
  // one renumbering, one reset of the view. Returns the number removed.
  int DeleteRows(int First, int Last);
  bool AddSong(TLibraryForSongsItem Item);

  int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
  TLibraryItems &List_;
  TLibraryGridRows &Rows_;
  std::vector<int> Columns_;
};

// The order every fresh settings file holds.
extern const char *const DefaultLibraryColumnsOrder;

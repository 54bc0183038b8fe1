/*
 * Serves the library list to a Qt table view without copying it into per-cell items. Rows_ maps
 * each view row to a list entry, and Columns_ maps each grid column to a column enumeration value,
 * with idLib_Index always at grid column 0. Every add or removal goes through the model, so the
 * view is told by row insertion or removal, a reset, or dataChanged. An empty list still shows one
 * blank row.
 */
#include "library/LibraryTableModel.h"

const char *const DefaultLibraryColumnsOrder = "14,1,2,3,9,4,5,6,7,8,10,11,12,13,15,";

TLibraryTableModel::TLibraryTableModel(TLibraryItems &List, TLibraryGridRows &Rows, QObject *Parent)
    : QAbstractTableModel(Parent), List_(List), Rows_(Rows) {
  SetColumnsOrder(QString::fromLatin1(DefaultLibraryColumnsOrder));
}

bool TLibraryTableModel::SetColumnsOrder(const QString &Setting) {
  TLibraryColumnsOrder Order = ParseLibraryColumnsOrder(Setting);
  if (!Order.Complete) Order = ParseLibraryColumnsOrder(QString::fromLatin1(DefaultLibraryColumnsOrder));
  beginResetModel();
  Columns_ = {idLib_Index};
  Columns_.insert(Columns_.end(), Order.Columns.begin(), Order.Columns.end());
  endResetModel();
  // Parses Setting again instead of reading Order, because Order may have been replaced by the
  // default above; the caller thus learns whether its own setting was complete.
  return ParseLibraryColumnsOrder(Setting).Complete;
}

int TLibraryTableModel::ColumnId(int GridColumn) const {
  return GridColumn >= 0 && GridColumn < int(Columns_.size()) ? Columns_[size_t(GridColumn)] : -1;
}

int TLibraryTableModel::GridColumnOf(int Id) const {
  // Scanning from the end means an id listed twice yields its last grid column.
  for (int c = int(Columns_.size()) - 1; c >= 0; --c)
    if (Columns_[size_t(c)] == Id) return c;
  return -1;
}

void TLibraryTableModel::Reload() {
  beginResetModel();
  endResetModel();
}

void TLibraryTableModel::SortByGridColumn(int GridColumn, bool Ascending) {
  if (ColumnId(GridColumn) < 0) return;
  emit layoutAboutToBeChanged();
  // The next grid column breaks ties; past the last grid column ColumnId gives -1.
  Rows_.Sort(List_, ColumnId(GridColumn), ColumnId(GridColumn + 1), Ascending);
  emit layoutChanged();
}

bool TLibraryTableModel::DeleteRow(int Row) {
  const int Index = Rows_.IndexOfRow(Row);
  if (Index < 0 || Index >= List_.Count()) return false;
  // rowCount never drops below 1, so removing the sole entry cannot remove a view row; the
  // remaining blank row is refreshed instead.
  if (Rows_.Count() == 1) {
    // The last entry leaves the one blank row standing.
    DeleteLibraryRow(List_, Rows_, Row);
    emit dataChanged(index(0, 0), index(0, columnCount() - 1));
    return true;
  }
  // The view sees the row go while every other row still shows what it
  // showed; then the entry leaves the list and the index cells above it drop.
  beginRemoveRows(QModelIndex(), Row, Row);
  Rows_.RemoveRowOnly(Row);
  endRemoveRows();
  List_.Delete(Index);
  // Entries after the removed one are renumbered one lower, so any cell may now read differently,
  // hence the full-range dataChanged.
  Rows_.LowerIndexesAbove(Index);
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  return true;
}

int TLibraryTableModel::DeleteRows(int First, int Last) {
  First = std::max(First, 0);
  Last = std::min(Last, Rows_.Count() - 1);
  if (First > Last) return 0;
  // One row keeps the view's own row removal (its scroll place and current cell).
  if (First == Last) return DeleteRow(First) ? 1 : 0;
  // Several rows are removed in one pass with one renumbering, so a single reset replaces per-row
  // removals.
  beginResetModel();
  const int Removed = DeleteLibraryRows(List_, Rows_, First, Last);
  endResetModel();
  return Removed;
}

bool TLibraryTableModel::AddSong(TLibraryForSongsItem Item) {
  if (List_.Exists(Item.FullPathAndFilename, Item.CDDB_ID)) return false;
  // With no rows the view already shows the blank row: the first song fills row 0 through
  // dataChanged, whereas with 5 rows it is inserted at row 5.
  const bool FirstOne = Rows_.Count() == 0;
  if (!FirstOne) beginInsertRows(QModelIndex(), Rows_.Count(), Rows_.Count());
  AddSongToLibrary(List_, Rows_, std::move(Item));
  if (!FirstOne) endInsertRows();
  else emit dataChanged(index(0, 0), index(0, columnCount() - 1));
  return true;
}

int TLibraryTableModel::rowCount(const QModelIndex &Parent) const {
  return Parent.isValid() ? 0 : std::max(Rows_.Count(), 1);
}

int TLibraryTableModel::columnCount(const QModelIndex &Parent) const {
  return Parent.isValid() ? 0 : int(Columns_.size());
}

QVariant TLibraryTableModel::data(const QModelIndex &Index, int Role) const {
  if (Role != Qt::DisplayRole || !Index.isValid()) return QVariant();
  const int Entry = Rows_.IndexOfRow(Index.row());
  const int Id = ColumnId(Index.column());
  // With an empty list every Entry fails this check, so the blank row shows nothing; an
  // out-of-range column does too.
  if (Entry < 0 || Entry >= List_.Count() || Id < 0) return QVariant();
  const TLibraryEntry &Item = List_.Entry(Entry);
  // Lengths are kept as seconds (and sort so); the view shows minutes and seconds.
  if (Id == idLib_FilePlaybackLength) return LibraryLengthText(Item.FilePlaybackLength());
  return LibraryCellText(Item, Entry, Id);
}

QVariant TLibraryTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal) return QVariant();
  // A Section beyond the columns passes -1 on to LibraryColumnTitle.
  return LibraryColumnTitle(ColumnId(Section));
}

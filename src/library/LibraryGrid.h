#pragma once
// The library grid as data: which entry each row shows, what its cells say,
// row deletion, sorting and the column order kept in the settings. The
// window's view only draws what this says, so a library of 100,000 entries
// costs one int per row instead of sixteen text cells.
//
// Rows here are data rows (0 = the first row below the header). Each row
// names its entry by index into the list; the rows are not in list order once
// the grid is sorted, and sorting never reorders the list.
#include <QString>
#include <QStringList>
#include <vector>

#include "core/Settings.h"
#include "library/LibraryForSongs.h"

constexpr int LibraryColumnCount = 16;

// The title of each column, by its enumeration value.
QString LibraryColumnTitle(int Column);
// The enumeration value whose title matches (ASCII case-insensitive); -1 when none.
int LibraryColumnOfTitle(const QString &Title);

// The text of one cell of entry Index. The Length cell holds the seconds (the
// view shows them as minutes and seconds); the ArtWork cell is empty.
QString LibraryCellText(const TLibraryEntry &Entry, int Index, int Column);
// "Unknown" for 0 or less, else the packed DOS date in the short date and time format.
QString LibraryFileDateText(int32_t PackedDate);
// Seconds as "%.2d:%.2d" (minutes, seconds).
QString LibraryLengthText(int64_t Seconds);

// The column order setting ("14,1,2,...,"): enumeration values of grid
// columns 1 onward, each followed by a comma. Out-of-range and non-numeric
// values are skipped, at most 16 values are taken. Complete is false unless
// all 15 columns were placed.
struct TLibraryColumnsOrder {
  std::vector<int> Columns;  // grid column 1 onward
  bool Complete = false;
};
TLibraryColumnsOrder ParseLibraryColumnsOrder(const QString &Setting);
QString LibraryColumnsOrderText(const std::vector<int> &Columns);
// The grid column of the last sort after a column was dragged from grid
// column From to To, so the sort marker stays on the column it sorted.
int SortColumnAfterMove(int SortColumn, int From, int To);

class TLibraryGridRows {
public:
  int Count() const { return int(Rows_.size()); }
  // The entry index of a data row; -1 when the row does not exist.
  int IndexOfRow(int Row) const;
  // The data row showing entry Index; -1 when none.
  int RowOfIndex(int Index) const;
  void Append(int Index) { Rows_.push_back(Index); }
  void Clear() { Rows_.clear(); }
  // Rows for every entry of a list, in list order.
  void Reset(int EntryCount);
  // Removes a data row and lowers every index above the removed one, so the
  // rows stay true to a list that lost that entry. False for a missing row.
  bool DeleteRow(int Row);
  // The two halves of DeleteRow, for a view that must see the row go before
  // the list changes: the row leaves, then the indices above it drop by one.
  void RemoveRowOnly(int Row);
  void LowerIndexesAbove(int Removed);
  // Removes data rows First..Last and renumbers the rest once for a list
  // that lost the entries marked in RemovedEntries (by entry index).
  void RemoveRowsAndRenumber(int First, int Last, const std::vector<bool> &RemovedEntries);
  // Orders the rows by the text of Column followed by that of NextColumn
  // (-1: none), in the locale's collation without regard to letter case
  // (TextOrderLocale); equal keys keep their row order.
  // Descending is the exact reverse of ascending. Whole rows move, so each
  // row keeps showing its entry.
  void Sort(const TLibraryItems &List, int Column, int NextColumn, bool Ascending);

private:
  std::vector<int> Rows_;
};

// Adds an entry to the list and, when it was new, a row for it. False for a duplicate.
bool AddSongToLibrary(TLibraryItems &List, TLibraryGridRows &Rows, TLibraryForSongsItem Item);
// Removes the entry a data row shows, and the row. False (nothing changed)
// when the row names no entry.
bool DeleteLibraryRow(TLibraryItems &List, TLibraryGridRows &Rows, int Row);
// Removes the entries data rows First..Last show, and those rows, in one
// pass over the list and one over the rows (a selection of 46,000 rows goes
// as fast as one). Returns the number of entries removed.
int DeleteLibraryRows(TLibraryItems &List, TLibraryGridRows &Rows, int First, int Last);
// Empties the list and the rows.
void ClearLibraryItems(TLibraryItems &List, TLibraryGridRows &Rows);

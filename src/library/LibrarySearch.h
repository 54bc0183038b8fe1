#pragma once
// The library search and column visibility, without their dialogs.
#include "library/LibraryGrid.h"

constexpr int LibrarySearchHistoryLimit = 10;
extern const char *const LibrarySearchHistorySection;  // "CDDBSearchHistory"

// Looks at the cells of Column (enumeration value) in the rows below
// CurrentRow (data rows; -1 = from the first) and returns the first row whose
// cell holds Text (ASCII case-insensitive); no wrap-around. When none does,
// "Search String '<text>' NOT Found" is shown (caption "Information") and -1
// returned.
int SearchLibraryGrid(const TLibraryItems &List, const TLibraryGridRows &Rows, int Column,
                      const QString &Text, int CurrentRow);

// Column visibility: a width of 0 hides a column. Showing gives back the last
// width (64 when none was ever known); hiding remembers the width in Record.
void SetLibraryColumnVisible(Lib_ColumnRecord &Record, bool Show, int32_t &GridWidth);

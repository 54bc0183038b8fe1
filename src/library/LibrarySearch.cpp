/*
 * Finds the first row after CurrentRow whose cell in Column contains Text, comparing ASCII
 * upper-cased text; the search does not wrap, and a miss shows an information message. Also
 * switches a column between shown and hidden, keeping its width.
 */
#include "library/LibrarySearch.h"

#include "core/UserPrompts.h"

const char *const LibrarySearchHistorySection = "CDDBSearchHistory";

int SearchLibraryGrid(const TLibraryItems &List, const TLibraryGridRows &Rows, int Column,
                      const QString &Text, int CurrentRow) {
  const QString Wanted = AsciiUpperCase(Text);
  for (int Row = std::max(CurrentRow + 1, 0); Row < Rows.Count(); ++Row) {
    const int Index = Rows.IndexOfRow(Row);
    if (Index < 0 || Index >= List.Count()) continue;
    if (AsciiUpperCase(LibraryCellText(List.Entry(Index), Index, Column)).contains(Wanted)) return Row;
  }
  Prompts().message(PromptKind::Information, QStringLiteral("Information"),
                    QStringLiteral("Search String '%1' NOT Found").arg(Text));
  return -1;
}

void SetLibraryColumnVisible(Lib_ColumnRecord &Record, bool Show, int32_t &GridWidth) {
  if (Show) {
    // Showing restores the remembered width, or 64 when none is known; hiding remembers a non-zero
    // current width.
    if (Record.Width == 0) Record.Width = 64;
    GridWidth = Record.Width;
  } else {
    if (GridWidth != 0) Record.Width = GridWidth;
    GridWidth = 0;
  }
}

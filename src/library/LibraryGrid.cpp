/*
 * Turns library entries into grid rows and cell text, and keeps the row-to-entry map in step with
 * the list. TLibraryGridRows holds one entry index per data row; deleting, renumbering and sorting
 * edit only that vector, and the list itself is never reordered. The free functions that change
 * the list (add, delete one, delete a range, clear) always update the list first and then the
 * rows, so both agree afterwards. The column titles, the column-order setting text and the sort
 * marker's position after a header drag are also worked out here.
 */
#include "library/LibraryGrid.h"
#include "core/OwnThreads.h"

#include "core/CommonRoutines.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <iterator>
#include <numeric>
#include <system_error>
#include <thread>

namespace {

const char *const ColumnTitles[LibraryColumnCount] = {
    "Index",  "Artist",     "Album",          "Title",              "Genre",  "Year",
    "Track",  "Filename",   "File Ext",       "Length",             "File Size (Kb)",
    "File Date and Time",   "Rating",         "CDDB ID",            "ArtWork", "Full Filename"};

}  // namespace

QString LibraryColumnTitle(int Column) {
  if (Column < 0 || Column >= LibraryColumnCount) return QString();
  return QString::fromLatin1(ColumnTitles[Column]);
}

// Scans from the last column down, so a title matching two columns would give the higher one.
int LibraryColumnOfTitle(const QString &Title) {
  const QString Upper = AsciiUpperCase(Title);
  for (int Column = LibraryColumnCount - 1; Column >= 0; --Column)
    if (AsciiUpperCase(LibraryColumnTitle(Column)) == Upper) return Column;
  return -1;
}

QString LibraryFileDateText(int32_t PackedDate) {
  if (PackedDate <= 0) return QStringLiteral("Unknown");
  const uint32_t P = uint32_t(PackedDate);
  // DOS packing: year offset in bits 25 to 31, month in 21 to 24, day in 16 to 20; a positive
  // int32 keeps bit 31 clear, so years run 1980 to 2043.
  const QDate Date(int(1980 + (P >> 25)), int((P >> 21) & 15), int((P >> 16) & 31));
  // Hour in bits 11 to 15, minute in 5 to 10, and seconds stored halved in bits 0 to 4, hence the
  // doubling.
  const QTime Time(int((P >> 11) & 31), int((P >> 5) & 63), int((P & 31) * 2));
  const QLocale Locale;
  // A packed value that names no real day still shows what it says.
  if (!Date.isValid() || !Time.isValid()) return QStringLiteral("Unknown");
  return Locale.toString(QDateTime(Date, Time), QLocale::ShortFormat);
}

QString LibraryLengthText(int64_t Seconds) {
  int32_t Minutes = 0, Secs = 0;
  SecondsToMinutesSeconds(Seconds, Minutes, Secs);
  // Both fields are padded to at least two digits, so 5 minutes 7 seconds gives "05:07" and 125
  // minutes still gives "125:07".
  return QStringLiteral("%1:%2").arg(Minutes, 2, 10, QLatin1Char('0')).arg(Secs, 2, 10, QLatin1Char('0'));
}

QString LibraryCellText(const TLibraryEntry &Entry, int Index, int Column) {
  switch (Column) {
    case idLib_Index: return QString::number(Index);
    case idLib_ArtistName: return Entry.ArtistName();
    case idLib_AlbumName: return Entry.AlbumName();
    case idLib_TitleName: return Entry.TitleName();
    case idLib_TitleAlbumGenre: return Entry.TitleAlbumGenre();
    case idLib_TitleAlbumYear: return Entry.TitleAlbumYear();
    case idLib_TitleCDIndex: return QString::number(Entry.TitleCDIndex());
    case idLib_Filename: return ExtractFileNameOnly(Entry.FullPathAndFilename());
    case idLib_FileExtension: return ExtractFileExtension(Entry.FullPathAndFilename());
    case idLib_FilePlaybackLength: return QString::number(Entry.FilePlaybackLength());
    // Integer division truncates: a 1500-byte file shows as 1.
    case idLib_FileSize: return QString::number(Entry.FileSize() / 1024);
    case idLib_FileDate: return LibraryFileDateText(Entry.FileDate());
    case idLib_TitleRating: return QString::number(Entry.TitleRating());
    case idLib_CDDB_ID: return Entry.CDDB_ID();
    case idLib_FullPathAndFilename: return Entry.FullPathAndFilename();
    default: return QString();  // ArtWork: the artwork panel covers it
  }
}

TLibraryColumnsOrder ParseLibraryColumnsOrder(const QString &Setting) {
  TLibraryColumnsOrder Order;
  QString Rest = Setting;
  // At most 16 tokens are read. Only text that is followed by a comma counts as a token, so
  // "3,x,5" yields 3; x is skipped as non-numeric, and 5 is dropped because no comma follows it.
  for (int Taken = 0; Taken < LibraryColumnCount; ++Taken) {
    const int Comma = Rest.indexOf(QLatin1Char(','));
    if (Comma < 0) break;  // no comma left: the last token is empty
    bool IsNumber = false;
    const int Value = Rest.left(Comma).trimmed().toInt(&IsNumber);
    Rest = Rest.mid(Comma + 1);
    // Value 0 (Index) is refused because the Index column never moves from grid column 0.
    // Duplicates are kept, and they count toward Complete.
    if (IsNumber && Value > 0 && Value < LibraryColumnCount) Order.Columns.push_back(Value);
  }
  Order.Complete = Order.Columns.size() >= size_t(LibraryColumnCount - 1);
  return Order;
}

QString LibraryColumnsOrderText(const std::vector<int> &Columns) {
  QString Text;
  // Every value gets a trailing comma, which the parser needs to accept the last one: {14,1} gives
  // "14,1,".
  for (int Column : Columns) Text += QString::number(Column) + QLatin1Char(',');
  return Text;
}

// Worked cases: if the sort is on 3 and column 1 is dragged to 5, the columns shift left and the
// result is 2. If the sort is on 2 and column 5 is dragged to 2, the old column 2 is pushed right
// and the result is 3.
int SortColumnAfterMove(int SortColumn, int From, int To) {
  if (SortColumn == From) return To;
  if (SortColumn == To) return From < To ? To - 1 : To + 1;
  if (From > SortColumn && SortColumn > To) return SortColumn + 1;
  if (From < SortColumn && SortColumn < To) return SortColumn - 1;
  return SortColumn;
}

int TLibraryGridRows::IndexOfRow(int Row) const {
  return Row >= 0 && Row < Count() ? Rows_[size_t(Row)] : -1;
}

int TLibraryGridRows::RowOfIndex(int Index) const {
  // Linear search over the rows, costing one pass per call.
  const auto It = std::find(Rows_.begin(), Rows_.end(), Index);
  return It == Rows_.end() ? -1 : int(It - Rows_.begin());
}

void TLibraryGridRows::Reset(int EntryCount) {
  Rows_.resize(size_t(std::max(EntryCount, 0)));
  std::iota(Rows_.begin(), Rows_.end(), 0);
}

bool TLibraryGridRows::DeleteRow(int Row) {
  const int Removed = IndexOfRow(Row);
  if (Removed < 0) return false;
  RemoveRowOnly(Row);
  // Example: with rows {1,2,0}, deleting row 0 (entry 1) leaves {2,0}, which renumbers to {1,0}.
  LowerIndexesAbove(Removed);
  return true;
}

void TLibraryGridRows::RemoveRowOnly(int Row) {
  if (Row >= 0 && Row < Count()) Rows_.erase(Rows_.begin() + Row);
}

void TLibraryGridRows::LowerIndexesAbove(int Removed) {
  for (int &Index : Rows_)
    if (Index > Removed) --Index;
}

void TLibraryGridRows::RemoveRowsAndRenumber(int First, int Last, const std::vector<bool> &RemovedEntries) {
  First = std::max(First, 0);
  Last = std::min(Last, Count() - 1);
  // The range is clamped first, so an out-of-range First or Last still removes only rows that
  // exist.
  if (First <= Last) Rows_.erase(Rows_.begin() + First, Rows_.begin() + Last + 1);
  // The new index of every entry: its old one less the removed entries before it.
  std::vector<int> NewIndex(RemovedEntries.size());
  int Gone = 0;
  for (size_t i = 0; i < RemovedEntries.size(); ++i) {
    // Example: removal marks {F,T,F,T,F} give new indices {0,1,1,2,2}. The entries that were
    // removed get values too, but their rows are already gone.
    NewIndex[i] = int(i) - Gone;
    if (RemovedEntries[i]) ++Gone;
  }
  for (int &Index : Rows_)
    if (Index >= 0 && size_t(Index) < NewIndex.size()) Index = NewIndex[size_t(Index)];
}

void TLibraryGridRows::Sort(const TLibraryItems &List, int Column, int NextColumn, bool Ascending) {
  // Keys are built once; rows are carried beside them, never parsed back out
  // of the key text, so no cell content can send a row elsewhere.
  struct Keyed {
    QCollatorSortKey Key;
    // The entry index the row showed; after the sort it is written back into Rows_ in its new
    // position.
    int Index;
  };
  // The text order of the user's locale, letter case aside ("Åse" before
  // "Zappa"), as the platform's list sort gave.
  const QLocale Locale = TextOrderLocale();
  // The keys of rows Begin..End-1, with a collator of the part's own (one
  // collator is not to be shared between threads).
  const auto KeysOfRows = [&](size_t Begin, size_t End) {
    QCollator Collator(Locale);
    Collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<Keyed> Part;
    Part.reserve(End - Begin);
    for (size_t Row = Begin; Row < End; ++Row) {
      const int Index = Rows_[Row];
      QString Key;
      // A row whose index lies outside the list gets an empty key and therefore sorts to the front
      // when ascending.
      if (Index >= 0 && Index < List.Count()) {
        const TLibraryEntry &Entry = List.Entry(Index);
        Key = LibraryCellText(Entry, Index, Column);
        // The two texts are joined with no separator between them.
        if (NextColumn >= 0) Key += LibraryCellText(Entry, Index, NextColumn);
      }
      // One collation key per row: comparing them is the collator's order.
      Part.push_back({Collator.sortKey(Key), Index});
    }
    return Part;
  };
  // Making the keys is most of a sort's time: a large grid makes them in
  // parts on a few threads, all joined before the sort goes on.
  const size_t Count = Rows_.size();
  // Fewer than 20000 rows are handled in one part; otherwise the thread count is clamped to 1..4
  // parts, and a hardware_concurrency of 0 counts as 1. With 30000 rows and 3 parts, the ranges
  // are 0..10000, 10000..20000 and 20000..30000.
  const size_t Parts = Count < 20000 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::vector<Keyed>> PartKeys(Parts);
  std::vector<std::thread> Threads;
  std::vector<bool> Started(Parts, false);
  for (size_t p = 1; p < Parts; ++p) {
    try {
      Threads.emplace_back([&, p] {
        NameOwnThread("vm5-libsort");
        // Each thread writes only its own PartKeys slot and reads Rows_ and List, neither of which
        // changes until the join.
        PartKeys[p] = KeysOfRows(Count * p / Parts, Count * (p + 1) / Parts);
      });
      Started[p] = true;
    } catch (const std::system_error &) {
      // Later parts stay unstarted and are filled in after the join; Threads holds only the
      // threads that did start.
      break;  // no thread to be had: this thread makes the rest
    }
  }
  PartKeys[0] = KeysOfRows(0, Count / Parts);
  for (std::thread &Thread : Threads) Thread.join();
  for (size_t p = 1; p < Parts; ++p)
    if (!Started[p]) PartKeys[p] = KeysOfRows(Count * p / Parts, Count * (p + 1) / Parts);
  std::vector<Keyed> Keys;
  Keys.reserve(Count);
  // The parts are joined back in row order, so stable_sort leaves tied keys in their previous row
  // order.
  for (std::vector<Keyed> &Part : PartKeys) std::move(Part.begin(), Part.end(), std::back_inserter(Keys));

  std::stable_sort(Keys.begin(), Keys.end(), [](const Keyed &A, const Keyed &B) { return A.Key.compare(B.Key) < 0; });
  // Reversing the whole sorted vector also reverses the order of tied rows.
  if (!Ascending) std::reverse(Keys.begin(), Keys.end());
  for (size_t i = 0; i < Keys.size(); ++i) Rows_[i] = Keys[i].Index;
}

bool AddSongToLibrary(TLibraryItems &List, TLibraryGridRows &Rows, TLibraryForSongsItem Item) {
  if (!List.Add(std::move(Item))) return false;
  // The new row is given the list's last index after Add.
  Rows.Append(List.Count() - 1);
  return true;
}

bool DeleteLibraryRow(TLibraryItems &List, TLibraryGridRows &Rows, int Row) {
  const int Index = Rows.IndexOfRow(Row);
  if (Index < 0 || Index >= List.Count()) return false;
  // The list loses the entry first; DeleteRow then drops the row and lowers the indices above it.
  List.Delete(Index);
  Rows.DeleteRow(Row);
  return true;
}

int DeleteLibraryRows(TLibraryItems &List, TLibraryGridRows &Rows, int First, int Last) {
  First = std::max(First, 0);
  Last = std::min(Last, Rows.Count() - 1);
  if (First > Last) return 0;
  // One flag per entry, set from the rows in the range, so DeleteMarked and the renumbering both
  // work from the same marks.
  std::vector<bool> Removed(size_t(List.Count()), false);
  for (int Row = First; Row <= Last; ++Row) {
    const int Index = Rows.IndexOfRow(Row);
    if (Index >= 0 && Index < List.Count()) Removed[size_t(Index)] = true;
  }
  const int Count = List.DeleteMarked(Removed);
  Rows.RemoveRowsAndRenumber(First, Last, Removed);
  return Count;
}

void ClearLibraryItems(TLibraryItems &List, TLibraryGridRows &Rows) {
  List.Clear();
  Rows.Clear();
}

#pragma once
// The playlist: one list of lines, each line the entry's file name with its
// TPlayListBoxItem record, owned by the line. Every window works on the one
// global PlayListBox through the plain operations below; the playlist editor
// window only shows it (it draws the lines with DrawPlaylistEntry and is told
// to repaint through OnChange).
//
// The current entry (Options_PlayListBoxCurrentSongIndex) keeps naming the
// same entry through every removal, move, sort, shuffle and reverse, and the
// total playing time is kept by the list itself: each change of a record's
// length goes through SetPlaylistEntry, so the total never drifts.
//
// A change of ManyLinesChange lines or more, and a save of that many, hands
// the heap memory it went through back to the system (malloc_trim): the
// allocator would otherwise keep it for the rest of the run.
#include "plugins/PlaylistEntry.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSharedData>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QPainter;

// One line of a playlist or of a temporary entry list: the entry's record
// as the list keeps it. A long list holds hundreds of thousands of lines,
// so a line keeps inline only what most entries have (the file name, the
// artist and title that its name or tags give, the numbers), and the rest of
// the record (album, genre, year, a section, sliders not all at 50) in a part
// of its own that a line without any of it does not have. Its strings are
// the record's, shared, never copied, and a copy of the line shares that
// part too.
class TPlaylistLine {
public:
  TPlaylistLine() = default;
  explicit TPlaylistLine(const TPlayListBoxItem &Item) { SetItem(Item); }

  // The whole record (built from the line's parts).
  TPlayListBoxItem Item() const;
  void SetItem(const TPlayListBoxItem &Item);
  const QString &FileName() const { return FileName_; }
  int32_t PlaybackLength() const { return PlaybackLength_; }
  void SetPlaybackLength(int32_t Seconds) { PlaybackLength_ = Seconds; }
  uint8_t TagsRead() const { return TagsRead_; }
  // The record written at the end of Out, as WritePlayListBoxItem does.
  void AppendRecord(TPlaylistStream &Out) const;

  bool Selected = false;

private:
  // Never changed once made: a copy of the line (the automatic save's
  // snapshot) shares it, and a change of the record makes a new one.
  struct TRest : QSharedData {
    QString Album, Genre, Year;
    int32_t SectionStart = 0, SectionEnd = 0;
    std::array<int32_t, PlaylistItemSliderCount> SliderValues{};
  };
  QString FileName_, Artist_, Title_;
  QExplicitlySharedDataPointer<TRest> Rest_;  // none: those fields empty, 0 and 50
  int64_t FileSize_ = 0;
  int32_t Track_ = 0, PlaybackLength_ = 0, FileDate_ = 0;
  uint8_t TagsRead_ = 0;
};

// A plain list of entries (text and record), used to collect entries before
// they go into the playlist; it keeps no total.
using TPlaylistItemList = std::vector<TPlaylistLine>;

class TPlayListBox {
public:
  int Count() const { return int(Lines.size()); }
  // Line text (the entry's file name), record and selection of line i
  // (0 <= i < Count()). The record is built from the line's parts.
  const QString &Text(int i) const { return Lines[size_t(i)].FileName(); }
  TPlayListBoxItem Item(int i) const { return Lines[size_t(i)].Item(); }
  const TPlaylistLine &Line(int i) const { return Lines[size_t(i)]; }
  bool Selected(int i) const { return Lines[size_t(i)].Selected; }
  void SetSelected(int i, bool selected);

  // The focused line (-1: none) and the first visible line.
  int ItemIndex = -1;
  int TopIndex = 0;
  // How many lines the window shows whole (the playlist window fills it in);
  // empty: one.
  std::function<int()> WholeLinesShown;
  // The largest first visible line: the last line then lies at the bottom,
  // so scrolling stops when the last page is shown.
  int LastTopIndex() const;

  // Sum of the lengths (seconds) of all entries whose length is not negative.
  int64_t PlaylistTotalSeconds() const { return TotalSeconds; }
  // Goes up with every change of the lines or their records.
  uint64_t ContentGeneration() const { return Generation; }
  // Goes up with every length stored through SetItemLength (no edit, but
  // the file has it only once it is saved again).
  uint64_t LengthsStoredCount() const { return LengthsStored; }
  // Entries whose length is not known yet: never read (tags unread) and a
  // length of 0.
  int64_t EntriesWithoutLength() const { return WithoutLength; }
  // Called after the record of line i was replaced (SetPlaylistEntry): the
  // deck follows a change of the playing entry's texts there.
  std::function<void(int i)> OnItemReplaced;

  // Called after every change (once per update bracket); the playlist editor
  // repaints its list there.
  std::function<void()> OnChange;
  // Called at once after every change of the lines or their records (not of
  // the selection); the playlist's automatic save listens here.
  std::function<void()> OnContentChange;
  void BeginUpdate();
  void EndUpdate();
  // Asks for a repaint without a change.
  void Invalidate();

  // ---- Line primitives (the operations below are built on them) ----
  void AppendLine(const TPlayListBoxItem &Item);
  // The line itself goes into the list (moved, not copied).
  void AppendLine(TPlaylistLine &&Line);
  // Room for Count more lines at once, so a long adding does not move the
  // lines from one ever larger block to the next as it goes.
  void ReserveMoreLines(qsizetype Count);
  void DeleteLine(int i);
  void ExchangeLines(int i, int j);
  // Moves a line; the focused line (ItemIndex) goes on naming the same line.
  void MoveLine(int from, int to);
  // Replaces the record of line i, keeping the total right.
  void ReplaceItem(int i, const TPlayListBoxItem &Item);
  // Stores the length found for line i's entry, keeping the total right: a
  // fact read from its file, not an edit, so the automatic save is not
  // called for it (the next save writes it) and the generation stays.
  // Without Repaint, OnChange is not called: the caller repaints what shows.
  void SetItemLength(int i, int32_t Seconds, bool Repaint = true);
  // Puts the lines in the order given: NewOrder[k] is the old index of the
  // line that becomes line k (a permutation of 0..Count()-1).
  void Reorder(const std::vector<int> &NewOrder);

  // Loads, removals and saves of this many lines give the heap memory they
  // freed back to the system.
  static constexpr int ManyLinesChange = 1000;

  // Lines appended past MaxPlaylistEntries are refused and counted here;
  // the adding that met the bound takes the count and tells the user.
  void NoteEntriesRefused(qsizetype Count) { EntriesRefused += Count; }
  qsizetype TakeEntriesRefused() { return std::exchange(EntriesRefused, 0); }

private:
  std::vector<TPlaylistLine> Lines;
  int64_t TotalSeconds = 0;
  uint64_t Generation = 0;
  uint64_t LengthsStored = 0;
  int64_t WithoutLength = 0;
  qsizetype EntriesRefused = 0;
  int UpdateDepth = 0;
  int CountAtUpdateStart = 0;
  bool ChangedInUpdate = false;
  void Changed();
  void ContentChanged();
};

// The program's playlist.
extern TPlayListBox PlayListBox;

// Chosen by the sort menu items before they call SortPlaylist:
// 0 path and file name, 1 artist, 2 title, 3 album, 4 file name,
// 5 extension, 6 file size, 7 file date.
extern uint8_t PlaylistSortMode;
// True only while a line is being deleted.
extern bool PlaylistEntryRemoving;

// ---- Adding ----
// Appends a line for the record (text = its file name); a full playlist
// (MaxPlaylistEntries) refuses it and counts it (NoteEntriesRefused).
void AddPlaylistEntry(TPlayListBox &ListBox, const TPlayListBoxItem &Item);
// The same for a line collected before (moved into the list).
void AddPlaylistLine(TPlayListBox &ListBox, TPlaylistLine &&Line);
// The same into a temporary list; no total.
void AddEntryToItemList(TPlaylistItemList &List, const TPlayListBoxItem &Item);
// Deletes line Index of the list; other indexes do nothing.
void DeleteItemListEntry(TPlaylistItemList &List, int Index);
void FreeItemList(TPlaylistItemList &List);

// ---- Current entry ----
// Options_PlayListBoxCurrentSongIndex.
int CurrentPlaylistIndex();
void SetCurrentPlaylistIndex(int Index);
// A list without a focused line focuses and selects the current entry, so
// that Play (which starts the focused line) starts the entry drawn as
// current, as after a restart. A focused line, or no current entry: nothing.
void FocusCurrentPlaylistEntry(TPlayListBox &ListBox);
// Stores a changed record (tags read, length found, sliders, station name)
// into line Index; the total follows. Out of range: nothing.
void SetPlaylistEntry(TPlayListBox &ListBox, int Index, const TPlayListBoxItem &Item);

// While a conversion runs (it processes messages between its blocks and
// reads the selected lines) or an adding waits (PlaylistAddingWaits),
// the commands that remove, reorder or add lines are refused; paths from
// outside wait until it returns.
bool PlaylistEditsRefused();

// ---- Removing ----
void RemovePlaylistEntry(TPlayListBox &ListBox, int Index);
void RemoveAllPlaylistEntries(TPlayListBox &ListBox);
void RemoveSelectedPlaylistEntries(TPlayListBox &ListBox);
void CropPlaylistEntries(TPlayListBox &ListBox);

// ---- Selecting ----
void SelectAllPlaylistEntries(TPlayListBox &ListBox);
void SelectNoPlaylistEntries(TPlayListBox &ListBox);
void InvertPlaylistSelection(TPlayListBox &ListBox);

// ---- Keyboard ----
// The line a navigation key focuses in a list of Count lines that shows
// PageLines whole lines, from the focused line Focused (-1: none): Up and
// Down one line, Home and End the first and last, Page Up and Page Down a
// page less one line, so the line left stays in view. -1 for any other key
// and for an empty list.
int PlaylistLineAfterKey(int Key, int Focused, int Count, int PageLines);
// Scrolls the least that shows line Line whole (nothing when it shows); the
// skin's slider of the program's list follows.
void ScrollListBoxToShowLine(TPlayListBox &ListBox, int Line);

// ---- Reordering (the current index follows its entry) ----
// Where a line index points after the line at From moved to To: the moved
// line goes with it, the lines in between shift one step towards From to
// make room. -1 (none) stays -1.
int IndexAfterLineMove(int Index, int From, int To);
void SortPlaylist(TPlayListBox &ListBox);
// The sort key of a record under PlaylistSortMode.
QString PlaylistSortKey(const TPlayListBoxItem &Item, uint8_t SortMode);
// ASCII case-insensitive comparison of the two lines' keys (negative, 0, positive).
int ComparePlaylistEntries(const TPlayListBox &ListBox, int Index1, int Index2);
void RandomizePlaylist(TPlayListBox &ListBox);
void ReversePlaylist(TPlayListBox &ListBox);
// Moves every selected line by Delta (> 0 down, <= 0 up), keeping the block's
// order; a line that would leave the list stops the move of it and the rest.
void MoveSelectedPlaylistEntries(TPlayListBox &ListBox, int Delta);

// ---- Drawing ----
// The bracketed length text of a line: " [mm:ss] ".
QString PlaylistEntryLengthText(const TPlayListBoxItem *Item);
// The title text of a line without shortening (method 0 gives the full path).
QString PlaylistEntryTitleText(const TPlayListBox &ListBox, int Index, int DrawMethod);
// Draws line Index into Rect with the list's font; DrawBitmap copies the
// skin's list image under the line first and draws the texts over it.
void DrawPlaylistEntry(const TPlayListBox &ListBox, int Index, QPainter &Canvas, const QRect &Rect,
                       const QFont &Font, const QColor &BackColour, const QColor &TextColour,
                       int DrawMethod, bool DrawBitmap);
// One cell of the media library grid.
void DrawLibraryGridCell(QPainter &Canvas, const QRect &Rect, const QString &FontName, int FontSize,
                         const QColor &BackColour, const QColor &TextColour, const QString &Text);

// ---- Scrolling from skin sliders ----
// First visible line for the value (0-100) of skin control ControlId: 100
// shows the top, 0 the last page (LastTopIndex), the values between the
// lines in between.
void ScrollListBoxToSlider(int ControlId, TPlayListBox &ListBox);
// The slider value (0-100) that shows the list's first visible line: the
// other way round, for scrolling that does not come from the slider.
int SliderValueForListBoxTop(const TPlayListBox &ListBox);
// First visible row of a grid of RowCount rows (row 0 is the fixed title row).
int GridTopRowForSlider(int ControlId, int RowCount);
// The slider value (0-100) for a grid whose first visible data row is TopRow
// (0-based) of RowCount, AtEnd when it shows its last page: the other way
// round, for scrolling that does not come from the slider (keys, wheel).
int SliderValueForGridTop(int TopRow, int RowCount, bool AtEnd);

// ---- Playlist files ----
void WritePlaylistToStream(const TPlayListBox &ListBox, TPlaylistStream &Stream);
// "Loading Playlist Failed..." when the file cannot be read (the list stays).
// A damaged file keeps the entries before the damage. The program's own
// playlist file, which it writes, is then copied to "<file>.bak" (".bak2",
// ... beside older ones) and the user is told; when that copy fails the file
// is never written over in this run. One larger than MaxOwnListFileBytes is
// not read: the program's own is moved aside, another refused. A file the
// person only opened is never written, so never backed up.
void LoadPlaylistFile(TPlayListBox &ListBox, const QString &FileName, bool ClearFirst);
// The same in three steps, for a reading on another thread (the start's, of
// the program's own file, in PlaylistAdding):
// 1. Main thread, before: false when the file is not to be read (the
//    program's own one oversized, moved aside; another one that large
//    refused), told why.
bool PlaylistFileToBeRead(const QString &FileName);
// 2. Any thread: reads the records a part at a time, each straight into its
//    line, and hands Take the lines of each part (at most PartLines, or
//    about a part of the file) with the lines the whole file is likely to
//    hold (0 until known). Room: the lines the list can still take; one more
//    is read, to tell a full list. The program's own file is hashed whole
//    (OwnFiles), past the last entry read too. Take false, or Cancel set,
//    ends the reading (Cancelled).
struct TPlaylistFileRead {
  bool Opened = false;
  bool Whole = true;  // no damaged record, no failed read
  bool Full = false;  // records past Room were left out
  bool Cancelled = false;
  QByteArray Hash;  // the program's own file, read whole
};
TPlaylistFileRead ReadPlaylistFileInParts(const QString &FileName, int Room, int PartLines,
                                          const std::function<bool(TPlaylistItemList &Part, qsizetype Expected)> &Take,
                                          const std::atomic<bool> *Cancel = nullptr);
// 3. Main thread, after (not after a cancelled reading): the program's own
//    file noted as read, a damaged or full one kept as "<file>.bak" first;
//    the message to show (empty: none). Added: the lines the reading added.
QString FinishPlaylistFileRead(const QString &FileName, const TPlaylistFileRead &Read, int Added);
// "Saving Playlist Failed..." when the file cannot be written (the old file stays).
void SavePlaylistFile(const TPlayListBox &ListBox, const QString &FileName);
// The same without the message: false when the file could not be written
// (a damaged file kept as it is, see above, counts as written).
bool WritePlaylistFile(const TPlayListBox &ListBox, const QString &FileName);
// A damaged file kept as it is (main thread): nothing writes over it.
bool PlaylistFileKeptAsItIs(const QString &FileName);
// A copy of the list's lines for a writer on another thread: the lines'
// strings are shared with the list's, so it costs the compact lines alone.
std::vector<TPlaylistLine> PlaylistSnapshot(const TPlayListBox &ListBox);
// The records of a snapshot of a list written whole to FileName; any thread
// (the caller asked PlaylistFileKeptAsItIs first). The snapshot is freed
// here, its memory given back to the system.
bool WritePlaylistSnapshot(std::vector<TPlaylistLine> &&Lines, const QString &FileName);
// The program's playlist file is one of its own files (core/OwnFiles): the
// start-up's LoadPlaylistFile notes it, and a write never replaces what
// another copy wrote there.
// The playlist file beside the program ("velmap5.vpl").
QString ProgramPlaylistFileName();

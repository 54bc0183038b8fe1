#include "playlist/PlaylistBox.h"

#include "core/CommonRoutines.h"
#include "core/OwnFiles.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/BassRecording.h"
#include "playlist/PlaylistAdding.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinFiles.h"
#include "skin/SkinTextWindows.h"
#include "skin/SkinState.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <malloc.h>
#include <random>
#include <sys/stat.h>

TPlayListBox PlayListBox;
uint8_t PlaylistSortMode = 4;  // file name, until a sort menu item picks another
bool PlaylistEntryRemoving = false;

namespace {
int64_t CountedLength(int32_t PlaybackLength) { return PlaybackLength >= 0 ? PlaybackLength : 0; }
int64_t CountedLength(const TPlaylistLine &Line) { return CountedLength(Line.PlaybackLength()); }
int64_t LengthUnknown(uint8_t TagsRead, int32_t PlaybackLength) {
  return TagsRead == 0 && PlaybackLength == 0 ? 1 : 0;
}
int64_t LengthUnknown(const TPlaylistLine &Line) { return LengthUnknown(Line.TagsRead(), Line.PlaybackLength()); }
}  // namespace

// ---- TPlaylistLine ---------------------------------------------------------

namespace {
bool SlidersAtDefault(const std::array<int32_t, PlaylistItemSliderCount> &Values) {
  return std::all_of(Values.begin(), Values.end(), [](int32_t v) { return v == PlaylistItemSliderDefault; });
}
}  // namespace

TPlayListBoxItem TPlaylistLine::Item() const {
  TPlayListBoxItem item;
  item.PlaylistItemFileName = FileName_;
  item.PlaylistItemArtist = Artist_;
  item.PlaylistItemTitle = Title_;
  item.PlaylistItemTrack = Track_;
  item.PlaylistItemPlaybackLength = PlaybackLength_;
  item.PlaylistItemFileSize = FileSize_;
  item.PlaylistItemFileDate = FileDate_;
  item.PlaylistItemTagsRead = TagsRead_;
  if (Rest_) {
    item.PlaylistItemAlbum = Rest_->Album;
    item.PlaylistItemGenre = Rest_->Genre;
    item.PlaylistItemYear = Rest_->Year;
    item.PlaylistItemSectionStart = Rest_->SectionStart;
    item.PlaylistItemSectionEnd = Rest_->SectionEnd;
    item.PlaylistItemSliderValues = Rest_->SliderValues;
  }
  return item;
}

void TPlaylistLine::SetItem(const TPlayListBoxItem &Item) {
  FileName_ = Item.PlaylistItemFileName;
  Artist_ = Item.PlaylistItemArtist;
  Title_ = Item.PlaylistItemTitle;
  Track_ = Item.PlaylistItemTrack;
  PlaybackLength_ = Item.PlaylistItemPlaybackLength;
  FileSize_ = Item.PlaylistItemFileSize;
  FileDate_ = Item.PlaylistItemFileDate;
  TagsRead_ = Item.PlaylistItemTagsRead;
  // An empty string (null or not) is kept as none: the record written and
  // read back is the same either way.
  const bool rest = !Item.PlaylistItemAlbum.isEmpty() || !Item.PlaylistItemGenre.isEmpty() ||
                    !Item.PlaylistItemYear.isEmpty() || Item.PlaylistItemSectionStart != 0 ||
                    Item.PlaylistItemSectionEnd != 0 || !SlidersAtDefault(Item.PlaylistItemSliderValues);
  if (!rest) {
    Rest_.reset();
    return;
  }
  Rest_ = new TRest;
  Rest_->Album = Item.PlaylistItemAlbum;
  Rest_->Genre = Item.PlaylistItemGenre;
  Rest_->Year = Item.PlaylistItemYear;
  Rest_->SectionStart = Item.PlaylistItemSectionStart;
  Rest_->SectionEnd = Item.PlaylistItemSectionEnd;
  Rest_->SliderValues = Item.PlaylistItemSliderValues;
}

void TPlaylistLine::AppendRecord(TPlaylistStream &Out) const { WritePlayListBoxItem(Out, Item()); }

// ---- TPlayListBox ----------------------------------------------------------

void TPlayListBox::SetSelected(int i, bool selected) {
  if (i < 0 || i >= Count() || Lines[size_t(i)].Selected == selected) return;
  Lines[size_t(i)].Selected = selected;
  Changed();
}

void TPlayListBox::BeginUpdate() {
  if (UpdateDepth++ == 0) CountAtUpdateStart = Count();
}

void TPlayListBox::EndUpdate() {
  if (UpdateDepth > 0) --UpdateDepth;
  // A load or removal of many lines leaves the memory of everything it went
  // through (file bytes, decoded records, removed lines) free inside the
  // heap, where the allocator keeps it: it goes back to the system.
  if (UpdateDepth == 0 && std::abs(Count() - CountAtUpdateStart) >= ManyLinesChange) malloc_trim(0);
  if (UpdateDepth == 0 && ChangedInUpdate) {
    ChangedInUpdate = false;
    if (OnChange) OnChange();
  }
}

void TPlayListBox::Invalidate() { Changed(); }

void TPlayListBox::Changed() {
  if (UpdateDepth > 0) {
    ChangedInUpdate = true;
    return;
  }
  if (OnChange) OnChange();
}

void TPlayListBox::ContentChanged() {
  ++Generation;
  if (OnContentChange) OnContentChange();
  Changed();
}

void TPlayListBox::AppendLine(const TPlayListBoxItem &Item) { AppendLine(TPlaylistLine(Item)); }

void TPlayListBox::AppendLine(TPlaylistLine &&Line) {
  if (Count() >= MaxPlaylistEntries) {
    NoteEntriesRefused(1);
    return;
  }
  Line.Selected = false;
  TotalSeconds += CountedLength(Line);
  WithoutLength += LengthUnknown(Line);
  Lines.push_back(std::move(Line));
  ContentChanged();
}

void TPlayListBox::ReserveMoreLines(qsizetype Count) {
  const size_t wanted = std::min(Lines.size() + size_t(std::max<qsizetype>(Count, 0)), size_t(MaxPlaylistEntries));
  if (wanted > Lines.capacity()) Lines.reserve(wanted);
}

void TPlayListBox::DeleteLine(int i) {
  if (i < 0 || i >= Count()) return;
  TotalSeconds -= CountedLength(Lines[size_t(i)]);
  WithoutLength -= LengthUnknown(Lines[size_t(i)]);
  Lines.erase(Lines.begin() + i);
  if (ItemIndex >= Count()) ItemIndex = Count() - 1;
  if (TopIndex > LastTopIndex()) TopIndex = LastTopIndex();
  ContentChanged();
}

int TPlayListBox::LastTopIndex() const {
  const int shown = WholeLinesShown ? std::max(1, WholeLinesShown()) : 1;
  return std::max(0, Count() - shown);
}

void TPlayListBox::ExchangeLines(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count() || i == j) return;
  std::swap(Lines[size_t(i)], Lines[size_t(j)]);
  ContentChanged();
}

int IndexAfterLineMove(int Index, int From, int To) {
  if (Index < 0) return Index;
  if (Index == From) return To;
  if (From < To && Index > From && Index <= To) return Index - 1;
  if (From > To && Index < From && Index >= To) return Index + 1;
  return Index;
}

void TPlayListBox::MoveLine(int from, int to) {
  if (from < 0 || to < 0 || from >= Count() || to >= Count() || from == to) return;
  TPlaylistLine line = std::move(Lines[size_t(from)]);
  Lines.erase(Lines.begin() + from);
  Lines.insert(Lines.begin() + to, std::move(line));
  // The focus stays on its line, as the selection does, so Enter and the
  // file information act on the line the user sees highlighted.
  ItemIndex = IndexAfterLineMove(ItemIndex, from, to);
  ContentChanged();
}

void TPlayListBox::ReplaceItem(int i, const TPlayListBoxItem &Item) {
  if (i < 0 || i >= Count()) return;
  TPlaylistLine &line = Lines[size_t(i)];
  TotalSeconds += CountedLength(Item.PlaylistItemPlaybackLength) - CountedLength(line);
  WithoutLength += LengthUnknown(Item.PlaylistItemTagsRead, Item.PlaylistItemPlaybackLength) - LengthUnknown(line);
  line.SetItem(Item);
  ContentChanged();
  if (OnItemReplaced) OnItemReplaced(i);
}

void TPlayListBox::SetItemLength(int i, int32_t Seconds, bool Repaint) {
  if (i < 0 || i >= Count()) return;
  TPlaylistLine &line = Lines[size_t(i)];
  TotalSeconds -= CountedLength(line);
  WithoutLength -= LengthUnknown(line);
  line.SetPlaybackLength(Seconds);
  TotalSeconds += CountedLength(line);
  WithoutLength += LengthUnknown(line);
  ++LengthsStored;
  if (Repaint) Changed();
}

void TPlayListBox::Reorder(const std::vector<int> &NewOrder) {
  if (int(NewOrder.size()) != Count()) return;
  // In place, one cycle of the permutation after another: a second block
  // of lines as large as the list is never needed.
  std::vector<bool> placed(Lines.size(), false);
  for (size_t start = 0; start < Lines.size(); ++start) {
    if (placed[start]) continue;
    TPlaylistLine first = std::move(Lines[start]);
    size_t at = start;
    for (;;) {
      placed[at] = true;
      const size_t from = size_t(NewOrder[at]);
      if (from == start) break;
      Lines[at] = std::move(Lines[from]);
      at = from;
    }
    Lines[at] = std::move(first);
  }
  ContentChanged();
}

// ---- Adding --------------------------------------------------------------------

void AddPlaylistEntry(TPlayListBox &ListBox, const TPlayListBoxItem &Item) { ListBox.AppendLine(Item); }

void AddPlaylistLine(TPlayListBox &ListBox, TPlaylistLine &&Line) { ListBox.AppendLine(std::move(Line)); }

void AddEntryToItemList(TPlaylistItemList &List, const TPlayListBoxItem &Item) { List.emplace_back(Item); }

void DeleteItemListEntry(TPlaylistItemList &List, int Index) {
  if (Index < 0 || Index >= int(List.size())) return;
  List.erase(List.begin() + Index);
}

void FreeItemList(TPlaylistItemList &List) {
  for (int i = int(List.size()) - 1; i >= 0; --i) DeleteItemListEntry(List, i);
}

// ---- Current entry ---------------------------------------------------------------

int CurrentPlaylistIndex() { return Options_PlayListBoxCurrentSongIndex.Value; }
void SetCurrentPlaylistIndex(int Index) { Options_PlayListBoxCurrentSongIndex.Value = Index; }

void FocusCurrentPlaylistEntry(TPlayListBox &ListBox) {
  const int current = CurrentPlaylistIndex();
  if (ListBox.ItemIndex >= 0 || current < 0 || current >= ListBox.Count()) return;
  ListBox.BeginUpdate();
  ListBox.ItemIndex = current;
  ListBox.SetSelected(current, true);
  ListBox.Invalidate();
  ListBox.EndUpdate();
}

void SetPlaylistEntry(TPlayListBox &ListBox, int Index, const TPlayListBoxItem &Item) {
  ListBox.ReplaceItem(Index, Item);
}

bool PlaylistEditsRefused() { return ConversionRunning() || PlaylistAddingWaits(); }

namespace {
// The skin's slider that scrolls the program's list shows where its view
// stands after a scroll that did not come from the slider.
void ShowListBoxTopOnSlider(const TPlayListBox &ListBox) {
  if (&ListBox == &PlayListBox)
    SetControlValue(PlayListEditorForm_PLScrollImage, SliderValueForListBoxTop(ListBox));
}
}  // namespace

// ---- Removing ----------------------------------------------------------------------

void RemovePlaylistEntry(TPlayListBox &ListBox, int Index) {
  if (Index < 0 || Index >= ListBox.Count()) return;
  const int current = CurrentPlaylistIndex();
  if (Index < current) SetCurrentPlaylistIndex(current - 1);
  else if (Index == current) SetCurrentPlaylistIndex(-1);
  PlaylistEntryRemoving = true;
  ListBox.DeleteLine(Index);
  PlaylistEntryRemoving = false;
}

void RemoveAllPlaylistEntries(TPlayListBox &ListBox) {
  if (PlaylistEditsRefused()) return;
  ListBox.BeginUpdate();
  for (int i = ListBox.Count() - 1; i >= 0; --i) RemovePlaylistEntry(ListBox, i);
  // An emptied (or replaced) list starts at its top, and its slider says so.
  ListBox.TopIndex = 0;
  ShowListBoxTopOnSlider(ListBox);
  ListBox.Invalidate();
  ListBox.EndUpdate();
}

void RemoveSelectedPlaylistEntries(TPlayListBox &ListBox) {
  if (PlaylistEditsRefused()) return;
  ListBox.BeginUpdate();
  for (int i = ListBox.Count() - 1; i >= 0; --i)
    if (ListBox.Selected(i)) RemovePlaylistEntry(ListBox, i);
  ListBox.EndUpdate();
}

void CropPlaylistEntries(TPlayListBox &ListBox) {
  if (PlaylistEditsRefused()) return;
  ListBox.BeginUpdate();
  for (int i = ListBox.Count() - 1; i >= 0; --i)
    if (!ListBox.Selected(i)) RemovePlaylistEntry(ListBox, i);
  ListBox.EndUpdate();
}

// ---- Selecting ----------------------------------------------------------------------

namespace {
template <typename F>
void SetEverySelection(TPlayListBox &ListBox, F newState) {
  ListBox.BeginUpdate();
  for (int i = 0; i < ListBox.Count(); ++i) ListBox.SetSelected(i, newState(ListBox.Selected(i)));
  ListBox.EndUpdate();
}
}  // namespace

void SelectAllPlaylistEntries(TPlayListBox &ListBox) {
  SetEverySelection(ListBox, [](bool) { return true; });
}
void SelectNoPlaylistEntries(TPlayListBox &ListBox) {
  SetEverySelection(ListBox, [](bool) { return false; });
}
void InvertPlaylistSelection(TPlayListBox &ListBox) {
  SetEverySelection(ListBox, [](bool selected) { return !selected; });
}

// ---- Keyboard ----------------------------------------------------------------------------

int PlaylistLineAfterKey(int Key, int Focused, int Count, int PageLines) {
  if (Count <= 0) return -1;
  const int page = std::max(1, PageLines - 1);
  int line = Focused;
  switch (Key) {
    case Qt::Key_Up: line = Focused < 0 ? 0 : Focused - 1; break;
    case Qt::Key_Down: line = Focused + 1; break;
    case Qt::Key_Home: line = 0; break;
    case Qt::Key_End: line = Count - 1; break;
    case Qt::Key_PageUp: line = Focused < 0 ? 0 : Focused - page; break;
    case Qt::Key_PageDown: line = Focused < 0 ? 0 : Focused + page; break;
    default: return -1;
  }
  return std::clamp(line, 0, Count - 1);
}

void ScrollListBoxToShowLine(TPlayListBox &ListBox, int Line) {
  if (Line < 0 || Line >= ListBox.Count()) return;
  const int shown = ListBox.WholeLinesShown ? std::max(1, ListBox.WholeLinesShown()) : 1;
  int top = ListBox.TopIndex;
  if (Line < top) top = Line;
  else if (Line >= top + shown) top = Line - shown + 1;
  top = std::clamp(top, 0, ListBox.LastTopIndex());
  const bool moved = top != ListBox.TopIndex;
  ListBox.TopIndex = top;
  ShowListBoxTopOnSlider(ListBox);
  if (moved) ListBox.Invalidate();
}

// ---- Reordering ----------------------------------------------------------------------

namespace {
// Puts the lines into the new order and moves the current index with its
// entry, so that the playing entry stays the current one.
void ApplyOrderKeepingCurrent(TPlayListBox &ListBox, const std::vector<int> &NewOrder) {
  const int current = CurrentPlaylistIndex();
  ListBox.Reorder(NewOrder);
  if (current < 0 || current >= int(NewOrder.size())) return;
  const auto it = std::find(NewOrder.begin(), NewOrder.end(), current);
  SetCurrentPlaylistIndex(int(it - NewOrder.begin()));
}

std::vector<int> IdentityOrder(int count) {
  std::vector<int> order(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) order[size_t(i)] = i;
  return order;
}

// ASCII letters compared without case; other characters by code unit.
int CompareAsciiCaseInsensitive(const QString &a, const QString &b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t ca = a[i].unicode(), cb = b[i].unicode();
    if (ca >= 'a' && ca <= 'z') ca = char16_t(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = char16_t(cb - 'a' + 'A');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

QString FileNamePart(const QString &path) {
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(slash + 1);
}
}  // namespace

QString PlaylistSortKey(const TPlayListBoxItem &Item, uint8_t SortMode) {
  switch (SortMode) {
    case 0: return Item.PlaylistItemFileName;
    case 1: return Item.PlaylistItemArtist;
    case 2: return Item.PlaylistItemTitle;
    case 3: return Item.PlaylistItemAlbum;
    case 4: return FileNamePart(Item.PlaylistItemFileName);
    case 5: {
      const QString name = FileNamePart(Item.PlaylistItemFileName);
      const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
      return dot < 0 ? QString() : name.mid(dot);
    }
    case 6: return QString::number(Item.PlaylistItemFileSize);
    case 7: return QString::number(Item.PlaylistItemFileDate);
    default: return QString();
  }
}

int ComparePlaylistEntries(const TPlayListBox &ListBox, int Index1, int Index2) {
  return CompareAsciiCaseInsensitive(PlaylistSortKey(ListBox.Item(Index1), PlaylistSortMode),
                                     PlaylistSortKey(ListBox.Item(Index2), PlaylistSortMode));
}

void SortPlaylist(TPlayListBox &ListBox) {
  if (PlaylistEditsRefused()) return;
  // Keys once per line; a stable sort keeps equal keys in their order.
  std::vector<QString> keys;
  keys.reserve(size_t(ListBox.Count()));
  for (int i = 0; i < ListBox.Count(); ++i) keys.push_back(PlaylistSortKey(ListBox.Item(i), PlaylistSortMode));
  std::vector<int> order = IdentityOrder(ListBox.Count());
  std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
    return CompareAsciiCaseInsensitive(keys[size_t(a)], keys[size_t(b)]) < 0;
  });
  ApplyOrderKeepingCurrent(ListBox, order);
}

void RandomizePlaylist(TPlayListBox &ListBox) {
  if (PlaylistEditsRefused()) return;
  const int count = ListBox.Count();
  if (count < 2) return;
  std::mt19937 generator{uint32_t(QDateTime::currentMSecsSinceEpoch())};
  std::uniform_int_distribution<int> pick(0, count - 1);
  std::vector<int> order = IdentityOrder(count);
  for (int k = 0; k < count; ++k) std::swap(order[size_t(pick(generator))], order[size_t(pick(generator))]);
  ApplyOrderKeepingCurrent(ListBox, order);
}

void ReversePlaylist(TPlayListBox &ListBox) {
  if (PlaylistEditsRefused()) return;
  std::vector<int> order = IdentityOrder(ListBox.Count());
  std::reverse(order.begin(), order.end());
  ApplyOrderKeepingCurrent(ListBox, order);
}

void MoveSelectedPlaylistEntries(TPlayListBox &ListBox, int Delta) {
  if (PlaylistEditsRefused()) return;
  const int count = ListBox.Count();
  ListBox.BeginUpdate();
  bool movable = true;
  for (int step = 0; step < count && movable; ++step) {
    const int i = Delta > 0 ? count - 1 - step : step;
    if (!ListBox.Selected(i)) continue;
    const int target = i + Delta;
    if (target < 0 || target >= count) {
      movable = false;
      break;
    }
    SetCurrentPlaylistIndex(IndexAfterLineMove(CurrentPlaylistIndex(), i, target));
    ListBox.MoveLine(i, target);
    ListBox.SetSelected(target, true);
  }
  ListBox.EndUpdate();
}

// ---- Drawing --------------------------------------------------------------------------

QString PlaylistEntryLengthText(const TPlayListBoxItem *Item) {
  int32_t minutes = 0, seconds = 0;
  if (Item) SecondsToMinutesSeconds(Item->PlaylistItemPlaybackLength, minutes, seconds);
  // Fixed digits whatever the locale: "%.2d:%.2d".
  return QStringLiteral(" [") + QStringLiteral("%1:%2")
                                    .arg(minutes, 2, 10, QLatin1Char('0'))
                                    .arg(seconds, 2, 10, QLatin1Char('0')) +
         QStringLiteral("] ");
}

QString PlaylistEntryTitleText(const TPlayListBox &ListBox, int Index, int DrawMethod) {
  if (Index < 0 || Index >= ListBox.Count()) return QString();
  const TPlayListBoxItem &item = ListBox.Item(Index);
  const QString prefix =
      Options_PlayListBoxShowCounter.Value ? QString::number(Index + 1) + QStringLiteral(". ") : QString();
  switch (DrawMethod) {
    case 0: return prefix + item.PlaylistItemFileName;
    case 1:
      return prefix + (IsUrl(item.PlaylistItemFileName) ? item.PlaylistItemFileName
                                                        : FileNamePart(item.PlaylistItemFileName));
    case 2: return prefix + item.PlaylistItemArtist + QStringLiteral(" - ") + item.PlaylistItemTitle;
    default: return QString();
  }
}

void DrawPlaylistEntry(const TPlayListBox &ListBox, int Index, QPainter &Canvas, const QRect &Rect,
                       const QFont &Font, const QColor &BackColour, const QColor &TextColour,
                       int DrawMethod, bool DrawBitmap) {
  Canvas.save();
  Canvas.fillRect(Rect, BackColour);
  Canvas.setFont(Font);
  Canvas.setPen(TextColour);
  const bool hasItem = Index >= 0 && Index < ListBox.Count();
  const std::optional<TPlayListBoxItem> line = hasItem ? std::optional(ListBox.Item(Index)) : std::nullopt;
  const TPlayListBoxItem *item = line ? &*line : nullptr;
  if (DrawBitmap) {
    const QImage &image = SkinBitmaps[SkinBmp_Playlist_ListBoxImage];
    if (!image.isNull() && image.height() >= Rect.top())
      CopySkinBitmapRect(Canvas, Rect.left(), Rect.top(), Rect.width(), Rect.height(), image, Rect.left(),
                         Rect.top());
  }
  const QFontMetrics metrics(Font);
  const QString lengthText = PlaylistEntryLengthText(item);
  const int lengthWidth = metrics.horizontalAdvance(lengthText);
  const QRect lengthRect(QPoint(Rect.right() + 1 - lengthWidth - 2, Rect.top()), Rect.bottomRight());
  const QRect titleRect(QPoint(Rect.left(), Rect.top()), QPoint(lengthRect.left() - 2 - 1, Rect.bottom()));
  QString title;
  if (item) {
    if (DrawMethod == 0) {
      const QString prefix = Options_PlayListBoxShowCounter.Value
                                 ? QString::number(Index + 1) + QStringLiteral(". ")
                                 : QString();
      title = prefix + ShortenPathToWidth(item->PlaylistItemFileName, metrics, titleRect.width());
    } else {
      title = PlaylistEntryTitleText(ListBox, Index, DrawMethod);
    }
  }
  // Texts are drawn from their top-left corner plus the skin's offset.
  const int y = Rect.top() + SkinParameters.PlaylistEditorForm_PlayListBoxFontTopOffset1 + metrics.ascent();
  Canvas.setClipRect(titleRect);
  Canvas.drawText(titleRect.left() + 2, y, title);
  Canvas.setClipRect(lengthRect);
  Canvas.drawText(lengthRect.left(), y, lengthText);
  Canvas.restore();
}

void DrawLibraryGridCell(QPainter &Canvas, const QRect &Rect, const QString &FontName, int FontSize,
                         const QColor &BackColour, const QColor &TextColour, const QString &Text) {
  Canvas.save();
  Canvas.fillRect(Rect, BackColour);
  QFont font(FontName);
  if (FontSize > 0) font.setPointSize(FontSize);
  Canvas.setFont(font);
  Canvas.setPen(TextColour);
  Canvas.setClipRect(Rect);
  Canvas.drawText(Rect.left() + 2, Rect.top() - 1 + QFontMetrics(font).ascent(), Text);
  Canvas.restore();
}

// ---- Scrolling ---------------------------------------------------------------------------

void ScrollListBoxToSlider(int ControlId, TPlayListBox &ListBox) {
  // The slider's whole travel spans the lines that can come first: its
  // lowest position shows the last page, whole.
  const int v = ClampPercent(GetControlValue(ControlId));
  const int64_t last = ListBox.LastTopIndex();
  ListBox.TopIndex = int(last * (100 - v) / 100);
  ListBox.Invalidate();
}

int SliderValueForListBoxTop(const TPlayListBox &ListBox) {
  const int64_t last = ListBox.LastTopIndex();
  if (last <= 0 || ListBox.TopIndex <= 0) return 100;
  if (ListBox.TopIndex >= last) return 0;
  // The smallest distance from the top (percent) whose first line is
  // TopIndex or a later one: a list scrolled at all leaves the top, and up
  // to 100 lines that can come first the slider gives exactly this line back.
  const int64_t fromTop = (int64_t(ListBox.TopIndex) * 100 + last - 1) / last;
  return ClampPercent(int(100 - fromTop));
}

int GridTopRowForSlider(int ControlId, int RowCount) {
  const int v = ClampPercent(GetControlValue(ControlId));
  return int(int64_t(RowCount) * (100 - v) / 100) + 1;
}

int SliderValueForGridTop(int TopRow, int RowCount, bool AtEnd) {
  if (RowCount <= 0 || TopRow <= 0) return 100;
  if (AtEnd) return 0;
  // The largest value whose row (GridTopRowForSlider) is TopRow or a later
  // one: given back to the slider, it shows this row again.
  const int64_t fromTop = (int64_t(TopRow) * 100 + RowCount - 1) / RowCount;
  return ClampPercent(int(100 - fromTop));
}

// ---- Playlist files ------------------------------------------------------------------------

namespace {
// Damaged playlist files that could not be backed up: the user was told they
// are left as they are, so nothing writes over them in this run.
QSet<QString> &PlaylistFilesKeptAsTheyAre() {
  static QSet<QString> files;
  return files;
}
QString PlaylistFileKey(const QString &FileName) { return QFileInfo(FileName).absoluteFilePath(); }

}  // namespace

void WritePlaylistToStream(const TPlayListBox &ListBox, TPlaylistStream &Stream) {
  for (int i = 0; i < ListBox.Count(); ++i) WritePlayListBoxItem(Stream, ListBox.Item(i));
}

namespace {
// Records read before the lines of a long file are reserved.
constexpr int LinesBeforeEstimate = 1024;
// Lines handed over at a time by the synchronous load.
constexpr int LoadPartLines = 4096;

bool IsProgramPlaylistFile(const QString &FileName) {
  return PlaylistFileKey(FileName) == PlaylistFileKey(ProgramPlaylistFileName());
}
}  // namespace

bool PlaylistFileToBeRead(const QString &FileName) {
  // Only the program's own playlist file is ever written by it: that one is
  // moved aside when oversized and backed up when damaged; a file the
  // person only opened is left as it is.
  if (IsProgramPlaylistFile(FileName)) {
    QString oversized, movedTo;
    if (SetAsideOversizedOwnFile(OwnFileName(FileName), MaxOwnListFileBytes, QStringLiteral("playlist"), oversized,
                                 &movedTo)) {
      // Moved aside: there is no file now, and the next save makes one.
      if (movedTo.isEmpty()) PlaylistFilesKeptAsTheyAre().insert(PlaylistFileKey(FileName));
      else NoteOwnFileRead(FileName, nullptr);
      ShowStartUpMessage(oversized);
      return false;
    }
  } else if (QFileInfo(FileName).size() > MaxOwnListFileBytes) {
    ShowMessage(TooBigFileText(QStringLiteral("playlist"), FileName, QFileInfo(FileName).size(), MaxOwnListFileBytes,
                               QStringLiteral("a playlist of its kind")));
    return false;
  }
  return true;
}

TPlaylistFileRead ReadPlaylistFileInParts(const QString &FileName, int Room, int PartLines,
                                          const std::function<bool(TPlaylistItemList &Part, qsizetype Expected)> &Take,
                                          const std::atomic<bool> *Cancel) {
  TPlaylistFileRead read;
  // Neither the file nor a second list of its records is ever in memory
  // whole: a part of the file, and the lines of a part.
  const bool own = IsProgramPlaylistFile(FileName);
  QCryptographicHash hash(OwnFileHashAlgorithm);
  TPlaylistFileReader reader(FileName, own ? &hash : nullptr);
  read.Opened = reader.IsOpen();
  if (!read.Opened) return read;
  const qint64 fileBytes = QFileInfo(FileName).size();
  TPlaylistItemList part;
  int64_t partStart = 0;  // record bytes read before the part
  int added = 0;
  qsizetype expected = 0;
  const auto handOver = [&] {
    if (part.empty()) return true;
    const bool goOn = Take(part, expected) && !(Cancel && *Cancel);
    part.clear();
    partStart = reader.RecordBytesRead();
    return goOn;
  };
  for (;;) {
    if (added == LinesBeforeEstimate) {
      // As many lines as the first records promise, and a twentieth more
      // for records a little longer than the first ones: one block for the
      // lines of a long file rather than one ever larger block after another.
      const int64_t recordBytes = std::max<int64_t>(reader.RecordBytesRead() / LinesBeforeEstimate, 1);
      expected = added + qsizetype((fileBytes - reader.RecordBytesRead()) / recordBytes * 21 / 20);
    }
    // A full playlist reads no further; the records left are counted once.
    if (added >= Room) {
      TPlayListBoxItem past;
      read.Full = reader.Next(past) == TPlaylistFileReader::TStep::Record;
      break;
    }
    TPlayListBoxItem record;
    const TPlaylistFileReader::TStep step = reader.Next(record);
    if (step == TPlaylistFileReader::TStep::End) break;
    // A damaged record (or a failed read) ends the reading; the entries before it stay.
    if (step == TPlaylistFileReader::TStep::Damaged) {
      read.Whole = false;
      break;
    }
    part.emplace_back(record);
    ++added;
    if ((int(part.size()) >= PartLines || reader.RecordBytesRead() - partStart >= TPlaylistFileReader::PartBytes) &&
        !handOver()) {
      read.Cancelled = true;
      return read;
    }
  }
  if (!handOver()) {
    read.Cancelled = true;
    return read;
  }
  // The program's own file: its hash takes in every byte of it.
  if (own) {
    if (reader.ReadRest(Cancel)) read.Hash = hash.result();
    else if (Cancel && *Cancel) read.Cancelled = true;
    else read.Whole = false;
  }
  return read;
}

QString FinishPlaylistFileRead(const QString &FileName, const TPlaylistFileRead &Read, int Added) {
  if (!Read.Opened) return QStringLiteral("Loading Playlist Failed...");
  const bool own = IsProgramPlaylistFile(FileName);
  // The program's own file: from now on a write checks for another writer.
  if (own && !Read.Hash.isEmpty()) NoteOwnFileReadByHash(FileName, Read.Hash);
  if (Read.Whole && !Read.Full) return QString();
  const QString what = Read.Full ? PlaylistFullText(FileName) + QLatin1Char('\n')
                                 : QStringLiteral("The playlist file %1 is damaged; the %2 entries before the damage are loaded.\n")
                                       .arg(FileName, QString::number(Added));
  if (!own) return what + QStringLiteral("The file itself is left as it is.");
  // The records after the damage (or past what the playlist holds) are not
  // in the list, and the next save would write the shorter list: the file as
  // it was is kept beside it first.
  QString backup;
  const bool backedUp = KeepDamagedFileCopy(FileName, backup);
  if (!backedUp) PlaylistFilesKeptAsTheyAre().insert(PlaylistFileKey(FileName));
  return what + (backedUp ? QStringLiteral("The file as it was is saved as %1.").arg(backup)
                          : QStringLiteral("It could not be copied to %1, so it is left as it is and the playlist "
                                           "is not saved to it.")
                                .arg(backup));
}

void LoadPlaylistFile(TPlayListBox &ListBox, const QString &FileName, bool ClearFirst) {
  if (!PlaylistFileToBeRead(FileName)) return;
  // A file that cannot be opened leaves the list as it is.
  if (!TPlaylistFileReader(FileName).IsOpen()) {
    ShowStartUpMessage(QStringLiteral("Loading Playlist Failed..."));
    return;
  }
  ListBox.BeginUpdate();
  if (ClearFirst) RemoveAllPlaylistEntries(ListBox);
  const int countBefore = ListBox.Count();
  bool reserved = false;
  const TPlaylistFileRead read = ReadPlaylistFileInParts(
      FileName, MaxPlaylistEntries - countBefore, LoadPartLines,
      [&ListBox, &reserved, countBefore](TPlaylistItemList &Part, qsizetype Expected) {
        if (!reserved && Expected > 0) {
          ListBox.ReserveMoreLines(Expected - (ListBox.Count() - countBefore));
          reserved = true;
        }
        for (TPlaylistLine &line : Part) AddPlaylistLine(ListBox, std::move(line));
        return true;
      });
  ListBox.EndUpdate();
  const QString told = FinishPlaylistFileRead(FileName, read, ListBox.Count() - countBefore);
  if (!told.isEmpty()) ShowStartUpMessage(told);
}

namespace {
// Bytes of records made at a time while a list is written.
constexpr qsizetype WritePartBytes = 1 << 20;

// Count records, the I-th from Line(I), written whole to FileName a part
// at a time: the file's bytes are never in memory whole.
template <typename TLineAt>
bool WritePlaylistRecords(int Count, TLineAt Line, const QString &FileName) {
  const auto records = [Count, &Line](const std::function<bool(QByteArrayView)> &Put) {
    TPlaylistStream part;
    part.Data.reserve(WritePartBytes + 4096);
    for (int i = 0; i < Count; ++i) {
      Line(i).AppendRecord(part);
      if (part.Size() < WritePartBytes && i + 1 < Count) continue;
      if (!Put(part.Data)) return false;
      part.Data.resize(0);
      part.Position = 0;
    }
    return true;
  };
  const bool saved = WriteOwnFileInParts(FileName, records, QStringLiteral("playlist"));
  // The parts of a long list (grown, then freed) would stay inside the heap
  // after the save: they go back to the system.
  if (Count >= TPlayListBox::ManyLinesChange) malloc_trim(0);
  return saved;
}
}  // namespace

bool PlaylistFileKeptAsItIs(const QString &FileName) {
  return PlaylistFilesKeptAsTheyAre().contains(PlaylistFileKey(FileName));
}

bool WritePlaylistFile(const TPlayListBox &ListBox, const QString &FileName) {
  if (PlaylistFileKeptAsItIs(FileName)) return true;  // as the user was told
  return WritePlaylistRecords(
      ListBox.Count(), [&ListBox](int i) -> const TPlaylistLine & { return ListBox.Line(i); }, FileName);
}

std::vector<TPlaylistLine> PlaylistSnapshot(const TPlayListBox &ListBox) {
  std::vector<TPlaylistLine> lines;
  lines.reserve(size_t(ListBox.Count()));
  for (int i = 0; i < ListBox.Count(); ++i) lines.push_back(ListBox.Line(i));
  return lines;
}

bool WritePlaylistSnapshot(std::vector<TPlaylistLine> &&Lines, const QString &FileName) {
  std::vector<TPlaylistLine> lines = std::move(Lines);
  const bool saved = WritePlaylistRecords(
      int(lines.size()), [&lines](int i) -> const TPlaylistLine & { return lines[size_t(i)]; }, FileName);
  // The snapshot goes before the heap is given back, so its block goes too.
  const bool many = lines.size() >= size_t(TPlayListBox::ManyLinesChange);
  std::vector<TPlaylistLine>().swap(lines);
  if (many) malloc_trim(0);
  return saved;
}

void SavePlaylistFile(const TPlayListBox &ListBox, const QString &FileName) {
  if (!WritePlaylistFile(ListBox, FileName)) ShowMessage(QStringLiteral("Saving Playlist Failed..."));
}

QString ProgramPlaylistFileName() { return ProgramFileWithExtension(QStringLiteral(".vpl")); }

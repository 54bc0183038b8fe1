#include "playlist/PlaylistLengthCount.h"
#include "core/OwnThreads.h"

#include "core/CommonRoutines.h"
#include "engine/EngineApi.h"
#include "playlist/PlaylistBox.h"

#include <QString>

#include <algorithm>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct TCountedEntry {
  int Index = 0;
  QString FileName;  // the line's file name when the batch was made
  int64_t Seconds = 0;
};

using TLengthReader = int64_t (*)(const QString &);

// Main thread only, except Batch while the worker runs (it owns it then,
// until Done is set) and Cancel.
std::thread Worker;
std::vector<TCountedEntry> Batch;
TLengthReader ReadLength = nullptr;
std::atomic<bool> Done{false};
std::atomic<bool> Cancel{false};
bool Running = false;
// Next line to look at, and the list's generation when the last pass
// started: a change by anyone but the count starts the pass again.
int Cursor = 0;
uint64_t SeenGeneration = 0;
const TPlayListBox *SeenList = nullptr;
int64_t Counted = 0;

bool WaitsForItsLength(const TPlayListBoxItem &Item) {
  return Item.PlaylistItemTagsRead == 0 && Item.PlaylistItemPlaybackLength == 0;
}

void ReadBatch() {
  for (TCountedEntry &entry : Batch) {
    if (Cancel) break;
    entry.Seconds = ReadLength(entry.FileName);
  }
  Done = true;
}

// Stores the finished batch where its lines still hold the same entries,
// still unread. Lengths are facts read from the files: they neither start
// a pass again nor call the playlist's automatic save. The list is repainted
// only when a stored line is on screen: the lines counted are those never
// drawn, and the total's text follows in the step's caller, so a repaint of
// the whole window at every batch would show nothing new.
void StoreBatch(TPlayListBox &List) {
  Worker.join();
  Running = false;
  const int firstShown = List.TopIndex;
  const int lastShown = firstShown + (List.WholeLinesShown ? List.WholeLinesShown() : 1);
  bool shownLineStored = false;
  for (const TCountedEntry &entry : Batch) {
    if (entry.Index >= List.Count() || List.Text(entry.Index) != entry.FileName) continue;
    if (!WaitsForItsLength(List.Item(entry.Index))) continue;
    List.SetItemLength(entry.Index, entry.Seconds > 0 ? int32_t(entry.Seconds) : -1, false);
    shownLineStored = shownLineStored || (entry.Index >= firstShown && entry.Index <= lastShown);
    ++Counted;
  }
  if (shownLineStored) List.Invalidate();
  Batch.clear();
}

}  // namespace

bool StepPlaylistLengthCount(TPlayListBox &List) {
  if (Running) {
    if (!Done) return true;
    StoreBatch(List);
  }
  if (&List != SeenList || List.ContentGeneration() != SeenGeneration) {
    SeenList = &List;
    SeenGeneration = List.ContentGeneration();
    Cursor = 0;
  }
  if (!VELMAP_AUDIOVIDEO_API_GetFileLength || List.EntriesWithoutLength() == 0) return false;
  const int count = List.Count();
  const int scanEnd = std::min(count, Cursor + PlaylistLengthScanLines);
  for (; Cursor < scanEnd && int(Batch.size()) < PlaylistLengthBatch; ++Cursor) {
    const TPlayListBoxItem &item = List.Item(Cursor);
    if (!WaitsForItsLength(item) || IsUrl(item.PlaylistItemFileName)) continue;
    const auto type = MediaFileTypeOfFile(item.PlaylistItemFileName);
    if (type != VELMAP_AUDIOVIDEO_API_mtStream && type != VELMAP_AUDIOVIDEO_API_mtMOD) continue;
    Batch.push_back({Cursor, List.Text(Cursor), 0});
  }
  if (Batch.empty()) return Cursor < count;
  // The engine's own length reader: for a stream or a module it reads the
  // file through the sound library and the file-type table, which changes
  // only while the engine starts or shuts down (the count is stopped then).
  ReadLength = VELMAP_AUDIOVIDEO_API_GetFileLength;
  Done = false;
  Cancel = false;
  try {
    Worker = std::thread([] {
      NameOwnThread("vm5-lengths");
      ReadBatch();
    });
    Running = true;
  } catch (...) {
    Batch.clear();  // no thread: the lines are read when drawn, as before
    return false;
  }
  return true;
}

void StopPlaylistLengthCount() {
  if (!Running) return;
  Cancel = true;
  Worker.join();
  Running = false;
  Batch.clear();
  // What was looked at but not stored is looked at again by a later pass.
  SeenList = nullptr;
}

int64_t PlaylistLengthsCounted() { return Counted; }

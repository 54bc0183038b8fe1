// The heap a long playlist costs, per entry: a list of 250,000 entries as a
// folder adding makes them (a path, and the title its file name gives),
// kept, written by the automatic save (a snapshot on the writer thread) and
// loaded back from its file. Every block the process allocates is counted
// (malloc and its kin are wrapped below, so Qt's strings count too) at its
// real size in the heap; the figures are the bytes in use per entry after
// each step and the highest count during it, both over the count before.
// The last step loads the program's own file of four times the records the
// list holds, as a start does (it takes what fits and hashes the rest).
//
//   build-bench/bench/playlist_memory_bench [entries]
//
// It uses only the playlist's outward calls, so the same file measures any
// older version of the playlist as well.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "playlist/PlaylistAutoSave.h"
#include "playlist/PlaylistBox.h"

// ---- Counting every heap block ------------------------------------------------

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {
std::atomic<int64_t> LiveBytes{0}, PeakBytes{0};

// A block's size in the heap: what it can hold and the allocator's word.
int64_t BlockBytes(void *p) { return p ? int64_t(malloc_usable_size(p) + sizeof(size_t)) : 0; }

void Counted(void *p) {
  const int64_t now = LiveBytes += BlockBytes(p);
  int64_t peak = PeakBytes.load();
  while (now > peak && !PeakBytes.compare_exchange_weak(peak, now)) {
  }
}
void Uncounted(void *p) { LiveBytes -= BlockBytes(p); }
}  // namespace

extern "C" {
void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  Counted(p);
  return p;
}
void *calloc(size_t a, size_t b) {
  void *p = __libc_calloc(a, b);
  Counted(p);
  return p;
}
void *realloc(void *old, size_t n) {
  const int64_t before = BlockBytes(old);
  void *p = __libc_realloc(old, n);
  if (p || n == 0) {
    LiveBytes -= before;
    Counted(p);
  }
  return p;
}
void free(void *p) {
  Uncounted(p);
  __libc_free(p);
}
void *memalign(size_t alignment, size_t n) {
  void *p = __libc_memalign(alignment, n);
  Counted(p);
  return p;
}
void *aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void **out, size_t alignment, size_t n) {
  void *p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace {

// One step's figures over the bytes in use before it.
struct TStep {
  int64_t Start = LiveBytes.load();
  TStep() { PeakBytes = Start; }
  void Print(const char *What, int Entries) const {
    std::printf("%-44s %8.0f %8.0f\n", What, double(LiveBytes - Start) / Entries, double(PeakBytes - Start) / Entries);
  }
};

TPlayListBoxItem FolderEntry(int i) {
  // As the stall bench's folder tree names its 116 x 1,000 files.
  TPlayListBoxItem item = NewPlayListBoxItem(
      QStringLiteral("/tmp/velmap5-stall-inputs/tree/d%1/f%2.mp3").arg(i / 1000 % 1000, 3, 10, QLatin1Char('0')).arg(i % 1000, 4, 10, QLatin1Char('0')));
  SplitArtistAndTitleFromFileName(item.PlaylistItemFileName, item.PlaylistItemArtist, item.PlaylistItemTitle);
  return item;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const int entries = argc > 1 ? std::atoi(argv[1]) : MaxPlaylistEntries;
  if (entries <= 0 || entries > MaxPlaylistEntries) {
    std::fprintf(stderr, "entries: 1 to %d\n", MaxPlaylistEntries);
    return 2;
  }
  SetPrompts(std::make_unique<RecordingPrompts>());
  InitSettingsTable();
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("long.vpl"));
  std::printf("heap bytes per entry, %d entries            in use     peak\n", entries);

  {
    // The records' strings in a block reserved before: what no list of these
    // entries can do without.
    std::vector<TPlayListBoxItem> held;
    held.reserve(size_t(entries));
    TStep step;
    for (int i = 0; i < entries; ++i) held.push_back(FolderEntry(i));
    std::printf("%-44s %8.0f\n", "the entries' strings alone", double(LiveBytes - step.Start) / entries);
  }

  auto *box = new TPlayListBox;
  {
    TStep step;
    box->BeginUpdate();
    for (int i = 0; i < entries; ++i) AddPlaylistEntry(*box, FolderEntry(i));
    box->EndUpdate();
    step.Print("list filled entry by entry", entries);
  }
  {
    TStep step;
    {
      // The automatic save: the snapshot, then the write on its thread; the
      // end waits for the writer.
      TPlaylistAutoSave save(*box, file, 0);
      save.SaveNow();
    }
    malloc_trim(0);
    step.Print("automatic save of the list (over the list)", entries);
  }
  delete box;
  malloc_trim(0);
  {
    TStep step;
    TPlayListBox loaded;
    LoadPlaylistFile(loaded, file, true);
    step.Print("list loaded from its file", entries);
    if (loaded.Count() != entries) {
      std::fprintf(stderr, "the file gave %d entries back\n", loaded.Count());
      return 1;
    }
  }
  {
    // The program's own file with four times the records the list holds,
    // as at a start: the list takes what fits, the file is hashed whole and
    // kept as a backup. Per entry of the full list.
    SetProgramExecutablePath(folder.filePath(QStringLiteral("velmap5")));
    {
      QFile own(ProgramPlaylistFileName());
      own.open(QIODevice::WriteOnly);
      TPlaylistStream one;
      WritePlayListBoxItem(one, FolderEntry(0));
      for (int i = 0; i < 4 * MaxPlaylistEntries; ++i) own.write(one.Data);
    }
    TStep step;
    TPlayListBox loaded;
    LoadPlaylistFile(loaded, ProgramPlaylistFileName(), true);
    step.Print("own file of 4 x 250,000 records loaded", loaded.Count());
  }
  return 0;
}

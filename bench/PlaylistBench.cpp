// Playlist file benchmarks: a 100,000-entry playlist saved and loaded
// through the playlist box, each against writing or reading the same bytes
// as one plain file in the same run (the reference); the ratios are printed.
#include <benchmark/benchmark.h>

#include "BenchTiming.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "playlist/PlaylistBox.h"

namespace {

// BM_LoadPlaylist checks that a load brings back exactly this many entries.
constexpr int EntryCount = 100000;
QTemporaryDir *Folder = nullptr;
TPlayListBox *Filled = nullptr;
// main prints the ratios only when both reference slots are above zero.
double Seconds[4] = {};  // save, raw write, load, raw read (mean per iteration)

QString PlaylistPath() { return Folder->filePath(QStringLiteral("big.vpl")); }
QString RawPath() { return Folder->filePath(QStringLiteral("raw.bin")); }

// Built once in main before the benchmarks, so BM_SavePlaylist times only the writing. Artists
// repeat every 500 entries and albums every 37.
void Fill() {
  Filled = new TPlayListBox;
  for (int i = 0; i < EntryCount; ++i) {
    TPlayListBoxItem item = NewPlayListBoxItem(QStringLiteral("/home/user/Music/Artist %1/Album %2/%3 - Track title number %3.mp3")
                                                   .arg(i % 500)
                                                   .arg(i % 37)
                                                   .arg(i));
    item.PlaylistItemArtist = QStringLiteral("Artist %1").arg(i % 500);
    item.PlaylistItemTitle = QStringLiteral("Track title number %1").arg(i);
    item.PlaylistItemAlbum = QStringLiteral("Album %1").arg(i % 37);
    item.PlaylistItemPlaybackLength = 180 + i % 120;
    item.PlaylistItemFileSize = 4000000 + i;
    AddPlaylistEntry(*Filled, item);
  }
}

template <typename F>
void Timed(benchmark::State &state, int slot, F body) {
  Seconds[slot] = MeanSeconds(state, body);
}

void BM_SavePlaylist(benchmark::State &state) {
  Timed(state, 0, [] { SavePlaylistFile(*Filled, PlaylistPath()); });
}

// Reads the file left by BM_SavePlaylist, registered before it, so the plain write uses exactly
// the same bytes.
void BM_RawWriteSameBytes(benchmark::State &state) {
  QFile file(PlaylistPath());
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  Timed(state, 1, [&bytes] {
    QFile out(RawPath());
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
  });
}

// The same box is reused across iterations; the count check after the loop sees it as the last
// load left it.
void BM_LoadPlaylist(benchmark::State &state) {
  TPlayListBox box;
  Timed(state, 2, [&box] { LoadPlaylistFile(box, PlaylistPath(), true); });
  if (box.Count() != EntryCount) state.SkipWithError("the playlist lost entries");
}

void BM_RawReadSameBytes(benchmark::State &state) {
  Timed(state, 3, [] {
    // raw.bin is the copy written by BM_RawWriteSameBytes, so the plain read covers the same
    // bytes.
    QFile in(RawPath());
    in.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(in.readAll());
  });
}

BENCHMARK(BM_SavePlaylist)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlaylist)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Initialize comes first so the benchmark flags are taken out of argv; the prompts and settings
  // are set up before Fill makes the box.
  benchmark::Initialize(&argc, argv);
  SetPrompts(std::make_unique<RecordingPrompts>());
  InitSettingsTable();
  Folder = new QTemporaryDir;
  Fill();
  benchmark::RunSpecifiedBenchmarks();
  if (Seconds[1] > 0 && Seconds[3] > 0)
    std::printf("100,000 entries: save %.1f ms (%.1fx a plain write), load %.1f ms (%.1fx a plain read)\n",
                Seconds[0] * 1e3, Seconds[0] / Seconds[1], Seconds[2] * 1e3, Seconds[2] / Seconds[3]);
  // The filled box is deleted before the folder that holds its files is removed.
  delete Filled;
  delete Folder;
  benchmark::Shutdown();
  return 0;
}

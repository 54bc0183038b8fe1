// Library file benchmarks: a 100,000-entry library read into the list, its
// grid rows built, sorted by artist and written back, each step printed, and
// reading and writing against doing the same with the same bytes as one plain
// file in the same run (the reference).
#include <benchmark/benchmark.h>

#include "BenchTiming.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include "core/UserPrompts.h"
#include "library/LibraryGrid.h"

namespace {

constexpr int EntryCount = 100000;
QTemporaryDir *Folder = nullptr;
// load, build rows, sort by artist, save, plain read, plain write (mean per iteration)
enum Slot { Load, BuildRows, SortArtist, Save, RawRead, RawWrite, SlotCount };
double Seconds[SlotCount] = {};

QString LibraryPath() { return Folder->filePath(QStringLiteral("velmap5.sdb")); }
QString RawPath() { return Folder->filePath(QStringLiteral("raw.bin")); }

void WriteLibrary() {
  TLibraryItems List;
  for (int i = 0; i < EntryCount; ++i) {
    TLibraryForSongsItem Item;
    Item.ArtistName = QStringLiteral("Artist %1").arg((i * 7919) % 5000);
    Item.AlbumName = QStringLiteral("Album %1").arg(i % 37);
    Item.TitleName = QStringLiteral("Track title number %1").arg(i);
    Item.TitleAlbumGenre = QStringLiteral("Rock");
    Item.TitleAlbumYear = QStringLiteral("1999");
    Item.TitleCDIndex = i % 20 + 1;
    Item.FilePlaybackLength = 180 + i % 120;
    Item.FileSize = 4000000 + i;
    Item.FileDate = 0x5A2B0000 + i % 1000;
    Item.FullPathAndFilename =
        QStringLiteral("/home/user/Music/%1/%2/%3.mp3").arg(Item.ArtistName, Item.AlbumName).arg(i);
    List.Add(std::move(Item));
  }
  SaveLibraryToFile(List, LibraryPath());
}

template <typename F>
void Timed(benchmark::State &state, Slot slot, F body) {
  Seconds[slot] = MeanSeconds(state, body);
}

void BM_LoadLibrary(benchmark::State &state) {
  TLibraryItems List;
  Timed(state, Load, [&List] { LoadLibraryFromFile(List, LibraryPath()); });
  if (List.Count() != EntryCount) state.SkipWithError("the library lost entries");
}

void BM_BuildRows(benchmark::State &state) {
  TLibraryItems List;
  LoadLibraryFromFile(List, LibraryPath());
  TLibraryGridRows Rows;
  Timed(state, BuildRows, [&] { Rows.Reset(List.Count()); });
}

void BM_SortByArtist(benchmark::State &state) {
  TLibraryItems List;
  LoadLibraryFromFile(List, LibraryPath());
  TLibraryGridRows Rows;
  Timed(state, SortArtist, [&] {
    Rows.Reset(List.Count());
    Rows.Sort(List, idLib_ArtistName, idLib_AlbumName, true);
  });
}

void BM_SaveLibrary(benchmark::State &state) {
  TLibraryItems List;
  LoadLibraryFromFile(List, LibraryPath());
  Timed(state, Save, [&List] { SaveLibraryToFile(List, LibraryPath()); });
}

void BM_RawReadSameBytes(benchmark::State &state) {
  Timed(state, RawRead, [] {
    QFile in(LibraryPath());
    in.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(in.readAll());
  });
}

void BM_RawWriteSameBytes(benchmark::State &state) {
  QFile file(LibraryPath());
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  Timed(state, RawWrite, [&bytes] {
    QFile out(RawPath());
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
  });
}

BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByArtist)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  SetPrompts(std::make_unique<RecordingPrompts>());
  Folder = new QTemporaryDir;
  WriteLibrary();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("100,000 entries: load %.1f ms, rows %.2f ms, sort by artist %.1f ms, save %.1f ms\n",
              Seconds[Load] * 1e3, Seconds[BuildRows] * 1e3, Seconds[SortArtist] * 1e3, Seconds[Save] * 1e3);
  if (Seconds[RawRead] > 0 && Seconds[RawWrite] > 0)
    std::printf("load %.1fx a plain read, save %.1fx a plain write; load plus sort %.1f ms (goal: under 200 ms)\n",
                Seconds[Load] / Seconds[RawRead], Seconds[Save] / Seconds[RawWrite],
                (Seconds[Load] + Seconds[SortArtist]) * 1e3);
  delete Folder;
  benchmark::Shutdown();
  return 0;
}

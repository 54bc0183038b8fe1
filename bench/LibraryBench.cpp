// Library file benchmarks: a 100,000-entry library read into the list, its
// grid rows built, sorted by artist and written back, each step printed, and
// reading and writing against doing the same with the same bytes as one plain
// file in the same run (the reference). Then "Import Local CDDB" of a local
// CD database of 3,000 discs into a library shown in a grid, against reading
// the same files plainly. Last, the library window's clicks at 20,000 and
// 100,000 entries, each the time the main thread is busy (the window frozen):
// opening it, a header click's sort, "Remove Selected" of one row and of
// 46,000 of 50,000 rows, the file written a moment after a change, and the
// sort dialog (shown, then Ok, which sorts); the median of three windows.
#include <benchmark/benchmark.h>

#include "BenchTiming.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "cd/CDDBEntry.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "library/LibraryActions.h"
#include "library/LibraryDialogs.h"
#include "library/LibraryGrid.h"
#include "library/LibraryGridView.h"
#include "library/LibraryWindow.h"

namespace {

constexpr int EntryCount = 100000;
QTemporaryDir *Folder = nullptr;
// load, build rows, sort by artist, save, plain read, plain write (mean per iteration)
enum Slot { Load, BuildRows, SortArtist, Save, RawRead, RawWrite, CDImport, CDRawRead, SlotCount };
constexpr int DiscCount = 3000;
constexpr int TracksPerDisc = 10;
double Seconds[SlotCount] = {};

QString LibraryPath() { return Folder->filePath(QStringLiteral("velmap5.sdb")); }
QString RawPath() { return Folder->filePath(QStringLiteral("raw.bin")); }

void WriteLibrary(int Entries = EntryCount, const QString &FileName = LibraryPath()) {
  TLibraryItems List;
  for (int i = 0; i < Entries; ++i) {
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
  SaveLibraryToFile(List, FileName);
}

QString CDDatabasePath() { return Folder->filePath(QStringLiteral("localcddatabase")); }

// Discs spread over the eleven category folders, in the text the program writes.
void WriteLocalCDDatabase() {
  const QStringList &Categories = FreedbCategories();
  for (const QString &Category : Categories) QDir().mkpath(CDDatabasePath() + QLatin1Char('/') + Category);
  for (int d = 0; d < DiscCount; ++d) {
    const QString Id = QStringLiteral("%1").arg(0x20000000u + uint32_t(d) * 7919u, 8, 16, QLatin1Char('0'));
    QByteArray Text = "# xmcd\n#\n# Track frame offsets:\n";
    for (int t = 0; t < TracksPerDisc; ++t) Text += "# " + QByteArray::number(150 + t * 18000) + "\n";
    Text += "#\n# Disc length: 2400 seconds\n#\n# Revision: 0\n# Submitted via: bench 1.0\n#\n";
    Text += "DISCID=" + Id.toLatin1() + "\nDTITLE=Artist " + QByteArray::number(d % 700) + " / Album " +
            QByteArray::number(d) + "\nDYEAR=1999\nDGENRE=Rock\n";
    for (int t = 0; t < TracksPerDisc; ++t)
      Text += "TTITLE" + QByteArray::number(t) + "=Song number " + QByteArray::number(t + 1) + "\n";
    Text += "EXTD=\n";
    for (int t = 0; t < TracksPerDisc; ++t) Text += "EXTT" + QByteArray::number(t) + "=\n";
    Text += "PLAYORDER=\n";
    QFile File(CDDatabasePath() + QLatin1Char('/') + Categories[d % Categories.size()] + QLatin1Char('/') + Id);
    File.open(QIODevice::WriteOnly);
    File.write(Text);
  }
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

// The whole import as the window runs it: a fresh library, its model shown
// in a grid, every category folder, a cancel check before every disc.
void BM_ImportLocalCDDB(benchmark::State &state) {
  int Added = 0;
  Timed(state, CDImport, [&Added] {
    TLibraryItems List;
    TLibraryGridRows Rows;
    TLibraryTableModel Model(List, Rows);
    QTableView Grid;
    Grid.setModel(&Model);
    Added = ImportLocalCDDBFiles(Model, CDDatabasePath(), nullptr, [] { return false; });
  });
  if (Added != DiscCount * TracksPerDisc) state.SkipWithError("the import lost entries");
}

// The reference: the same folders listed and their files read, nothing else.
void BM_RawReadDiscFiles(benchmark::State &state) {
  Timed(state, CDRawRead, [] {
    for (const QString &Category : FreedbCategories()) {
      const QDir Dir(CDDatabasePath() + QLatin1Char('/') + Category);
      for (const QString &Name : Dir.entryList(QDir::Files)) {
        QFile File(Dir.filePath(Name));
        File.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(File.readAll());
      }
    }
  });
}

// ---- The window ----

double SecondsOf(const std::function<void()> &Body) {
  const auto Start = std::chrono::steady_clock::now();
  Body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// A step of the window and what it left for the message loop (its repaint).
double ClickSeconds(const std::function<void()> &Body) {
  return SecondsOf([&Body] {
    Body();
    QCoreApplication::processEvents();
  });
}

struct WindowFigures {
  double Open = 0, HeaderSort = 0, RemoveOne = 0, RemoveMost = 0, SaveAfterChange = 0, SortDialog = 0;
};

// The window of a program folder whose library holds Entries entries.
WindowFigures MeasureWindow(int Entries) {
  WindowFigures Out;
  QTemporaryDir Program;
  SetProgramExecutablePath(Program.filePath(QStringLiteral("velmap5")));
  InitSettingsTable();
  WriteLibrary(Entries, LibraryFileName());
  auto Form = std::make_unique<TVELMAP_DatabaseForm>();
  LibraryForm = Form.get();
  CreateSortDialogForm();
  // The sort dialog shown and answered with Ok.
  LibraryDialogRunner() = [](QDialog &Dialog) {
    Dialog.show();
    QCoreApplication::processEvents();
    Dialog.hide();
    return int(QDialog::Accepted);
  };
  Form->resize(620, 400);
  Out.Open = ClickSeconds([&Form] {
    Form->show();
    Form->DBScrollBox->setGeometry(0, 0, 600, 380);
    Form->CDDatabaseStringGrid->setGeometry(0, 0, 620, 380);
  });
  const int Artist = Form->Model()->GridColumnOf(idLib_ArtistName);
  constexpr int Clicks = 3;
  for (int i = 0; i < Clicks; ++i) Out.HeaderSort += ClickSeconds([&] { Form->CDDatabaseStringGridHeaderClick(Artist); }) / Clicks;
  // The one row in the middle, then the file a moment later: the time the
  // main thread spends when the delayed save comes due.
  Out.RemoveOne = ClickSeconds([&Form, Entries] {
    Form->SelectionTop = Form->SelectionBottom = Entries / 2;
    Form->Remove1Click();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(TDelayedSave::DefaultDelayMs + 200));
  Out.SaveAfterChange = ClickSeconds([] {});
  Out.SortDialog = ClickSeconds([&Form] { Form->Sort1Click(); });
  // 46,000 of 50,000 rows, as the tester did, on a library of that size.
  if (Entries == 50000) {
    Out.RemoveMost = ClickSeconds([&Form] {
      Form->SelectionTop = 2000;
      Form->SelectionBottom = 2000 + 46000 - 1;
      Form->Remove1Click();
    });
  }
  Form->hide();
  LibraryForm = nullptr;
  delete SortDialogForm;
  SortDialogForm = nullptr;
  Form.reset();
  SetProgramExecutablePath(QString());
  return Out;
}

// The median of each figure over a few windows: a shared machine's load
// shows as outliers of single runs.
WindowFigures MedianWindow(int Entries) {
  constexpr int Runs = 3;
  std::vector<WindowFigures> All;
  for (int i = 0; i < Runs; ++i) All.push_back(MeasureWindow(Entries));
  WindowFigures Out;
  for (double WindowFigures::*Figure : {&WindowFigures::Open, &WindowFigures::HeaderSort, &WindowFigures::RemoveOne,
                                        &WindowFigures::RemoveMost, &WindowFigures::SaveAfterChange,
                                        &WindowFigures::SortDialog}) {
    std::vector<double> Values;
    for (const WindowFigures &F : All) Values.push_back(F.*Figure);
    std::sort(Values.begin(), Values.end());
    Out.*Figure = Values[Values.size() / 2];
  }
  return Out;
}

void PrintWindowFigures() {
  for (int Entries : {20000, 100000, 50000}) {
    const WindowFigures F = MedianWindow(Entries);
    if (Entries == 50000) {
      std::printf("window, 50,000 entries: Remove Selected of 46,000 rows %.0f ms (goal: under 500 ms)\n",
                  F.RemoveMost * 1e3);
      continue;
    }
    std::printf("window, %d entries: open %.0f ms, header-click sort %.0f ms, remove one row %.0f ms, "
                "its file written a moment later %.0f ms, sort dialog %.0f ms (goal: every click under %d ms)\n",
                Entries, F.Open * 1e3, F.HeaderSort * 1e3, F.RemoveOne * 1e3, F.SaveAfterChange * 1e3,
                F.SortDialog * 1e3, Entries <= 20000 ? 100 : 200);
  }
}

BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByArtist)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportLocalCDDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadDiscFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // The import fills a grid, which needs the application object; no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  benchmark::Initialize(&argc, argv);
  SetPrompts(std::make_unique<RecordingPrompts>());
  Folder = new QTemporaryDir;
  WriteLibrary();
  WriteLocalCDDatabase();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("100,000 entries: load %.1f ms, rows %.2f ms, sort by artist %.1f ms, save %.1f ms\n",
              Seconds[Load] * 1e3, Seconds[BuildRows] * 1e3, Seconds[SortArtist] * 1e3, Seconds[Save] * 1e3);
  if (Seconds[RawRead] > 0 && Seconds[RawWrite] > 0)
    std::printf("load %.1fx a plain read, save %.1fx a plain write; load plus sort %.1f ms (goal: under 200 ms)\n",
                Seconds[Load] / Seconds[RawRead], Seconds[Save] / Seconds[RawWrite],
                (Seconds[Load] + Seconds[SortArtist]) * 1e3);
  if (Seconds[CDImport] > 0 && Seconds[CDRawRead] > 0)
    std::printf("Import Local CDDB of %d discs (%d entries): %.1f ms, %.1fx reading the same files (goal: under 2 s)\n",
                DiscCount, DiscCount * TracksPerDisc, Seconds[CDImport] * 1e3, Seconds[CDImport] / Seconds[CDRawRead]);
  PrintWindowFigures();
  delete Folder;
  benchmark::Shutdown();
  return 0;
}

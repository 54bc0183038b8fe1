// Reading an xmcd entry: entries of 4,000, 16,000 and 64,000 lines (about
// 57 KB, 230 KB and 1 MB, what a damaged local file or a freedb server's
// largest accepted answer may hold) parsed into an entry, against splitting
// the same text into lines in the same run (the reference). Reading grows
// with the lines, not with lines times tracks: the three figures grow by four
// each. Goal: the 16,000-line entry under 50 ms.
#include <benchmark/benchmark.h>

#include "BenchTiming.h"

#include <cstdio>

#include "cd/CDDBEntry.h"

namespace {

constexpr int Sizes[] = {4000, 16000, 64000};
constexpr int SizeCount = 3;
double ParseSeconds[SizeCount] = {};
double SplitSeconds[SizeCount] = {};

// Half track titles, half extended track texts, as numbered as the lines go.
QString EntryText(int Lines) {
  QString Text = QStringLiteral("# xmcd\n#\n# Revision: 1\n#\nDISCID=7a0b9c0a\nDTITLE=Many / Tracks\n");
  for (int i = 0; i < Lines / 2; ++i)
    Text += QStringLiteral("TTITLE%1=Title %1\nEXTT%1=\n").arg(i);
  return Text;
}

void BM_ParseXmcdEntry(benchmark::State &state) {
  const int Index = int(state.range(0));
  const QStringList Lines = EntryText(Sizes[Index]).split(QLatin1Char('\n'));
  TCDDBEntry Entry;
  ParseSeconds[Index] = MeanSeconds(state, [&] { ParseXmcdEntry(Entry, Lines, QStringLiteral("7a0b9c0a")); });
  if (Entry.TrackTitles.size() != 99) state.SkipWithError("the entry lost its titles");
}

// The reference: the same text split into its lines, nothing else.
void BM_SplitSameText(benchmark::State &state) {
  const int Index = int(state.range(0));
  const QString Text = EntryText(Sizes[Index]);
  SplitSeconds[Index] = MeanSeconds(state, [&] { benchmark::DoNotOptimize(Text.split(QLatin1Char('\n'))); });
}

BENCHMARK(BM_ParseXmcdEntry)->DenseRange(0, SizeCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitSameText)->DenseRange(0, SizeCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (int i = 0; i < SizeCount; ++i)
    if (ParseSeconds[i] > 0 && SplitSeconds[i] > 0)
      std::printf("xmcd entry of %d lines: parsed in %.2f ms, %.1fx splitting its text into lines%s\n", Sizes[i],
                  ParseSeconds[i] * 1e3, ParseSeconds[i] / SplitSeconds[i],
                  Sizes[i] == 16000 ? " (goal: under 50 ms)" : "");
  benchmark::Shutdown();
  return 0;
}

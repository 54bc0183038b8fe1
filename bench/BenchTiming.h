#pragma once
// The mean wall time of one run of body over a benchmark's iterations, for
// the benches that print their own table of times and ratios.
#include <benchmark/benchmark.h>

#include <chrono>

template <typename F>
double MeanSeconds(benchmark::State &state, F body) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return total / double(state.iterations());
}

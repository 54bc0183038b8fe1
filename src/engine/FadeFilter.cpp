#include "engine/FadeFilter.h"

#include <algorithm>
#include <cmath>

std::atomic<int64_t> FadeLengthBytes{0};
std::atomic<int64_t> FadeOutStartBytes{0};
std::atomic<int64_t> FadeMediaLengthBytes{0};
std::atomic<int64_t> FadeDSPByteCounter{0};

namespace {
// Mixing thread only: the part of a source frame the counter could not hold
// yet, and the counter value it belongs to (play and seek start afresh).
double CounterFraction = 0;
int64_t CounterAfterLastBlock = 0;
}  // namespace

void SetFadePositions(int64_t FadeBytes, int64_t MediaLengthBytes) {
  int64_t n = std::max<int64_t>(FadeBytes, 0);
  int64_t length = 0, outStart = 0;
  if (MediaLengthBytes > 0) {
    length = MediaLengthBytes;
    outStart = std::min(length - n, length);
    if (outStart < 0) length = outStart = 0;
  }
  FadeLengthBytes = n;
  FadeMediaLengthBytes = length;
  FadeOutStartBytes = outStart;
  FadeDSPByteCounter = 0;
}

double FadeFactorAt(double P, int64_t LengthBytes, int64_t OutStartBytes, int64_t MediaBytes) {
  double factor = 1.0;
  if (LengthBytes > 0 && P < LengthBytes)
    factor = P / LengthBytes;
  else if (P > OutStartBytes && OutStartBytes > 0 && MediaBytes > 0 && OutStartBytes < MediaBytes)
    factor = (MediaBytes - P) / double(MediaBytes - OutStartBytes);
  return std::clamp(factor, 0.0, 1.0);
}

void FadeFilterBlock(float *Samples, size_t Frames, int Channels, int SourceBytesPerFrame,
                     double SpeedRatio) {
  if (Channels < 1 || SourceBytesPerFrame < 1) return;
  if (!(SpeedRatio > 0) || !std::isfinite(SpeedRatio)) SpeedRatio = 1.0;
  const int64_t length = FadeLengthBytes, outStart = FadeOutStartBytes,
                media = FadeMediaLengthBytes;
  int64_t counter = FadeDSPByteCounter.load();
  if (counter != CounterAfterLastBlock) CounterFraction = 0;
  const double start = counter + CounterFraction * SourceBytesPerFrame;
  const double step = SpeedRatio * SourceBytesPerFrame;
  for (size_t frame = 0; frame < Frames; ++frame) {
    float factor = static_cast<float>(FadeFactorAt(start + frame * step, length, outStart, media));
    for (int c = 0; c < Channels; ++c) Samples[frame * Channels + c] *= factor;
  }
  // Whole source frames go into the counter, the rest is carried.
  double sourceFrames = CounterFraction + Frames * SpeedRatio;
  double whole = std::floor(sourceFrames);
  CounterFraction = sourceFrames - whole;
  int64_t advanced = counter + static_cast<int64_t>(whole) * SourceBytesPerFrame;
  // A seek that moved the counter meanwhile wins over this block's advance.
  if (!FadeDSPByteCounter.compare_exchange_strong(counter, advanced)) {
    CounterFraction = 0;
    advanced = counter;
  }
  CounterAfterLastBlock = advanced;
}

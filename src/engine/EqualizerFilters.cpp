/*
 * Designs a ten-band bank of band-pass filters plus a preamp, and runs it over interleaved float
 * blocks. The main thread writes the design into EqualizerBands and EqualizerPreampFactor.
 * PublishEqualizerCoefficients then copies that design under PublishedLock and raises
 * PublishedGeneration. At the start of each block, EqualizerFilterBlock compares generations and,
 * only when the lock is free, copies the set into its own EqualizerFilterState. Each output sample
 * is the input plus every band's output weighted by its Gain, scaled by the preamp. During static
 * initialisation the module designs flat bands at 44100 Hz and publishes them.
 */
#include "engine/EqualizerFilters.h"

#include <atomic>
#include <cmath>
#include <mutex>

// Index i here is band i, while the labels and Levels put the preamp at 0 and band i at i + 1.
const double EqualizerCentreFrequencies[EqualizerBandCount] = {31,   62,   125,  250,  500,
                                                               1000, 2000, 4000, 8000, 16000};

EqualizerBandRecord EqualizerBands[EqualizerBandCount];
double EqualizerPreampFactor = 1.0;

namespace {

// The set handed to the mixing thread.
struct PublishedSet {
  // Same layout as the coefficient arrays in EqualizerFilterState, so a copy goes element by
  // element.
  double Alpha[EqualizerBandCount] = {}, Beta[EqualizerBandCount] = {},
         Gamma[EqualizerBandCount] = {}, Gain[EqualizerBandCount] = {};
  double Preamp = 1.0;
};
std::mutex PublishedLock;
PublishedSet Published;
// Raised once per publish, under the lock. A filter state whose Generation matches already holds
// the latest set, so blocks skip the lock entirely until the next publish.
std::atomic<uint64_t> PublishedGeneration{0};

const char *const TextLabels[EqualizerBandCount + 1] = {
    "EQ PreAmp:",       "EQ Band 31 Hz:",   "EQ Band 62 Hz:",   "EQ Band 125 Hz:",
    "EQ Band 250 Hz:",  "EQ Band 500 Hz:",  "EQ Band 1000 Hz:", "EQ Band 2000 Hz:",
    "EQ Band 4000 Hz:", "EQ Band 8000 Hz:", "EQ Band 16000 Hz:"};

// A full slider (level 1) designs a band at 14 dB, which ComputeEqualizerBandCoefficients maps to
// a weight of about 2.0; level -1 gives -14 dB and a weight of about -0.5.
constexpr double DefaultGainDB = 14.0;
constexpr double DefaultQ = 1.4;

void TakePublishedSet(EqualizerFilterState &State) {
  // Acquire pairs with the release increment in PublishEqualizerCoefficients.
  uint64_t generation = PublishedGeneration.load(std::memory_order_acquire);
  if (generation == State.Generation) return;
  std::unique_lock<std::mutex> lock(PublishedLock, std::try_to_lock);
  if (!lock.owns_lock()) return;  // being written: keep the old set for this block
  for (int i = 0; i < EqualizerBandCount; ++i) {
    State.Alpha[i] = Published.Alpha[i];
    State.Beta[i] = Published.Beta[i];
    State.Gamma[i] = Published.Gamma[i];
    State.Gain[i] = Published.Gain[i];
  }
  State.Preamp = Published.Preamp;
  // Read again under the lock: the publisher increments only while holding it, so this value
  // belongs to exactly the set just copied, even if it moved since the first load.
  State.Generation = PublishedGeneration.load(std::memory_order_relaxed);
}

bool HistoryIsFinite(const EqualizerFilterState &State) {
  for (int c = 0; c < 2; ++c) {
    if (!std::isfinite(State.x1[c]) || !std::isfinite(State.x2[c])) return false;
    for (int i = 0; i < EqualizerBandCount; ++i)
      if (!std::isfinite(State.y1[i][c]) || !std::isfinite(State.y2[i][c])) return false;
  }
  return true;
}

void ClearHistory(EqualizerFilterState &State) {
  for (int c = 0; c < 2; ++c) {
    State.x1[c] = State.x2[c] = 0;
    for (int i = 0; i < EqualizerBandCount; ++i) State.y1[i][c] = State.y2[i][c] = 0;
  }
}

}  // namespace

double DecibelToGain(double Decibels) { return std::pow(10.0, Decibels / 20.0); }

void ComputeEqualizerBandCoefficients(int /*Channels*/, EqualizerBandRecord &Band,
                                      double SampleRate, double GainDB, double Q,
                                      double Frequency) {
  Band.Frequency = Frequency;
  Band.Q = Q;
  // The dB figure becomes a linear weight by a straight line, not a power: 14 dB gives 14 * 1.995
  // / 14 ≈ 1.995, 7 dB about 1.0, and -14 dB about -0.501. Zero dB gives weight 0, so the band
  // adds nothing.
  if (GainDB > 0)
    Band.Gain = GainDB * DecibelToGain(6) / 14;
  else
    Band.Gain = GainDB * DecibelToGain(-6) / 14;
  // Zero or negative Frequency or Q also lands in the else branch, so theta / (2 * Q) never
  // divides by zero.
  if (Frequency < SampleRate * 0.5 && Frequency > 0 && Q > 0) {
    // For example, 1000 Hz at 44100 Hz with Q 1.4 gives theta ≈ 0.1425, halfK ≈ 0.0509, Beta ≈
    // 0.4516, Gamma ≈ 0.942 and Alpha ≈ 0.0242.
    double theta = 2 * M_PI * Frequency / SampleRate;
    double halfK = std::tan(theta / (2 * Q));  // 0.5 * k * sin(theta)
    Band.Beta = 0.5 * (1 - halfK) / (1 + halfK);
    Band.Gamma = (0.5 + Band.Beta) * std::cos(theta);
    Band.Alpha = (0.5 - Band.Beta) * 0.5;
  } else {
    // At or above half the sample rate the band contributes nothing.
    Band.Alpha = Band.Beta = Band.Gamma = 0;
  }
}

// Keeps the band's stored Frequency, so centres come from the last SetEqualizerSampleRate. An
// out-of-range band index is ignored.
void SetEqualizerBand(int Band, int Channels, double SampleRate, double GainDB, double Q) {
  if (Band < 0 || Band >= EqualizerBandCount) return;
  ComputeEqualizerBandCoefficients(Channels, EqualizerBands[Band], SampleRate, GainDB, Q,
                                   EqualizerBands[Band].Frequency);
}

void SetEqualizerSampleRate(int Channels, const double CentreFrequencies[EqualizerBandCount],
                            double SampleRate) {
  for (int i = 0; i < EqualizerBandCount; ++i)
    ComputeEqualizerBandCoefficients(Channels, EqualizerBands[i], SampleRate, DefaultGainDB,
                                     DefaultQ, CentreFrequencies[i]);
}

void InitEqualizerFilters() {
  SetEqualizerSampleRate(2, EqualizerCentreFrequencies, 44100);
  // Flat until the first band update: the design's default gain would boost
  // every band by 6 dB while the sliders still say flat.
  for (auto &band : EqualizerBands) band.Gain = 0;
  EqualizerPreampFactor = 1.0;
  PublishEqualizerCoefficients();
}

// Integer maths first: 0 gives -1, 75 gives 0.5 and 100 gives 1.
double EqualizerSliderToLevel(int Value) { return (Value - 50) * 2 / 100.0; }

// Linear on each side of 0: level 1 gives 5, 0.5 gives 3, 0 gives 1, -0.5 gives 0.6 and -1 gives
// 0.2.
double EqualizerPreampFactorOfLevel(double Level) {
  if (Level > 0) return 1 + 4 * Level;
  return 1 - (4.0 / 5.0) * (-Level);
}

// Levels[0] is the preamp and Levels[1..10] are the bands. Only the main thread's table changes
// until the publish at the end, so the mixing thread never sees a half-designed set.
void DesignEqualizer(const double Levels[EqualizerBandCount + 1], double SampleRate) {
  for (int i = 0; i < EqualizerBandCount; ++i)
    SetEqualizerBand(i, 2, SampleRate, Levels[i + 1] * DefaultGainDB, DefaultQ);
  EqualizerPreampFactor = EqualizerPreampFactorOfLevel(Levels[0]);
  PublishEqualizerCoefficients();
}

void PublishEqualizerCoefficients() {
  // This is the lock the filter tries; a block that arrives while this copy runs keeps its
  // previous set.
  std::lock_guard<std::mutex> lock(PublishedLock);
  for (int i = 0; i < EqualizerBandCount; ++i) {
    Published.Alpha[i] = EqualizerBands[i].Alpha;
    Published.Beta[i] = EqualizerBands[i].Beta;
    Published.Gamma[i] = EqualizerBands[i].Gamma;
    Published.Gain[i] = EqualizerBands[i].Gain;
  }
  Published.Preamp = EqualizerPreampFactor;
  PublishedGeneration.fetch_add(1, std::memory_order_release);
}

void EqualizerFilterBlock(EqualizerFilterState &State, float *Samples, size_t Frames,
                          int Channels) {
  // Other channel counts leave the samples untouched, since the history holds only two channels.
  if (Channels != 1 && Channels != 2) return;
  TakePublishedSet(State);
  for (size_t frame = 0; frame < Frames; ++frame) {
    float *sample = Samples + frame * Channels;
    for (int c = 0; c < Channels; ++c) {
      double x0 = sample[c];
      // Accumulated in long double, so the ten weighted band outputs add to the dry signal with
      // less rounding.
      long double sum = x0;
      for (int i = 0; i < EqualizerBandCount; ++i) {
        // Band-pass recursion: every band shares the input difference x0 - x2, and each band uses
        // its own two past outputs.
        double y0 = 2 * (State.Alpha[i] * (x0 - State.x2[c]) + State.Gamma[i] * State.y1[i][c] -
                         State.Beta[i] * State.y2[i][c]);
        sum += static_cast<long double>(State.Gain[i]) * y0;
        State.y2[i][c] = State.y1[i][c];
        State.y1[i][c] = y0;
      }
      sample[c] = static_cast<float>(static_cast<float>(sum) * State.Preamp);
      // The input history is shared across bands and updated only after all ten have used the old
      // x2.
      State.x2[c] = State.x1[c];
      State.x1[c] = x0;
    }
  }
  // Checked once per block, not per sample, so a NaN can run through the rest of the block it
  // appeared in.
  if (!HistoryIsFinite(State)) ClearHistory(State);
}

// Eleven labels: 0 is the preamp and 1..10 are the bands; any other index gives "".
const char *EqualizerTextLabel(int Index) {
  if (Index < 0 || Index > EqualizerBandCount) return "";
  return TextLabels[Index];
}

namespace {
// The maths module starts with its bands designed and published.
const bool EqualizerFiltersStarted = (InitEqualizerFilters(), true);
}  // namespace

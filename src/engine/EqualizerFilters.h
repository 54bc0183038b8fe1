#pragma once
// The player's own ten-band equalizer: band design, slider conversion and the
// filter itself. Pure maths, no sound library: the back end's DSP callbacks
// (BassEqualizer.h) run EqualizerFilterBlock on the float samples.
//
// Threads: the band design runs on the main thread and writes EqualizerBands
// and EqualizerPreampFactor. PublishEqualizerCoefficients hands a copy of them
// to the mixing thread under a small mutex; the filter picks the copy up with
// try_lock at the start of a block, so it never waits and never reads a half
// written set (it keeps the previous set for that block instead).
#include <cstddef>
#include <cstdint>

constexpr int EqualizerBandCount = 10;

// Band centres in Hz, bands 1 to 10.
extern const double EqualizerCentreFrequencies[EqualizerBandCount];

struct EqualizerBandRecord {
  double Frequency = 0;  // Hz
  double Q = 0;
  double Gain = 0;  // linear weight of the band's output added to the signal
  double Alpha = 0, Beta = 0, Gamma = 0;
};

// The design table and the preamp factor (main thread).
extern EqualizerBandRecord EqualizerBands[EqualizerBandCount];
extern double EqualizerPreampFactor;

double DecibelToGain(double Decibels);
// Channels is accepted for the interface's sake and not used.
void ComputeEqualizerBandCoefficients(int Channels, EqualizerBandRecord &Band, double SampleRate,
                                      double GainDB, double Q, double Frequency);
void SetEqualizerBand(int Band, int Channels, double SampleRate, double GainDB, double Q);
void SetEqualizerSampleRate(int Channels, const double CentreFrequencies[EqualizerBandCount],
                            double SampleRate);
// Start-up: bands designed for 44100 Hz, flat (all weights 0, preamp 1) and
// published, so an equalizer attached before the first band update passes
// the sound through unchanged.
void InitEqualizerFilters();

// Slider 0..100 (50 flat) -> level -1..1.
double EqualizerSliderToLevel(int Value);
// Preamp level -1..1 -> factor 0.2..5.0.
double EqualizerPreampFactorOfLevel(double Level);
// Band update from eleven levels (preamp, then the ten bands): designs every
// band for the sample rate, sets the preamp factor and publishes the set.
void DesignEqualizer(const double Levels[EqualizerBandCount + 1], double SampleRate);

// Copies EqualizerBands and EqualizerPreampFactor for the mixing thread.
void PublishEqualizerCoefficients();

// Filter history of one channel (left, right) and the working copy of the
// coefficients; owned by the mixing thread.
struct EqualizerFilterState {
  double x1[2] = {0, 0}, x2[2] = {0, 0};
  double y1[EqualizerBandCount][2] = {}, y2[EqualizerBandCount][2] = {};
  double Alpha[EqualizerBandCount] = {}, Beta[EqualizerBandCount] = {},
         Gamma[EqualizerBandCount] = {}, Gain[EqualizerBandCount] = {};
  double Preamp = 1.0;
  uint64_t Generation = 0;  // of the published set copied last
};

// Filters `frames` interleaved float frames in place (Channels 1 or 2; the
// mono filter uses the left history). History that has turned NaN or
// infinite (a damaged block) is cleared after the block, so the next block
// comes out finite again.
void EqualizerFilterBlock(EqualizerFilterState &State, float *Samples, size_t Frames, int Channels);

// "EQ PreAmp:" for index 0, "EQ Band 31 Hz:" .. "EQ Band 16000 Hz:" for 1..10.
const char *EqualizerTextLabel(int Index);

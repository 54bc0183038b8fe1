#pragma once
// The analyser of the program: turns the engine's analysis buffers (spectrum,
// wave, level) into the value arrays of SkinVisualEffects that the skin engine
// paints on the deck's canvas (43), the equalizer's canvas (81) and the
// equalizer's two level meters. The equalizer window's 20 ms timer drives it;
// nothing here needs a window, so the maths is tested on its own.
//
// Main thread only. The engine buffers are read under AnalysisDataMutex,
// because the visualisation host's thread fills them too.
#include <array>
#include <cstdint>

// Level meter values 0..100 (left and right), as last read from the engine.
extern int32_t LeftLevelValue;
extern int32_t RightLevelValue;
// How many times the analyser's work ran (once per working tick); an idle
// player must leave it alone.
extern uint64_t AnalyserWorkCount;

// Number of magnitudes in the engine's FFT buffer (a 1024-point FFT).
constexpr int FFTBinCount = 512;

// The bin of a frequency in a 1024-point FFT at a sample rate: round(Hz *
// 1024 / rate), halves to even.
int FFTBinOfFrequency(double Hz, uint32_t SampleRate);
// The largest magnitude of the bins from LowHz to HighHz inclusive; 0 for a
// sample rate of 0 or an empty range. Bins past the end of the data (the top
// band reaches bin 512 at 44.1 kHz, lower rates reach further) are not read:
// the range is cut at the last bin that exists.
double FFTBandPeak(const float *Buffer, int BinCount, double LowHz, double HighHz, uint32_t SampleRate);
// A wave sample -1..+1 as a display value: -1 gives 0, silence 50, +1 100.
int16_t ScaleWaveSample(float X);
// The engine's level word (left in the low 16 bits, right in the high ones,
// each 0..32768) as meter values 0..100.
void LevelWordToPercents(uint32_t LevelWord, int32_t &Left, int32_t &Right);

// The ten band peaks of a spectrum and the bars drawn from them.
void ComputeFFT10Peaks(const float *FFT, uint32_t SampleRate, double Peaks[10]);
void ComputeFFT10Values(const double Peaks[10], std::array<int32_t, 10> &Values);

// Visual effect numbers whose picture is drawn from analyser data (2..6);
// 0 none, 1 the equalizer curve and 7 the canvas's picture need none.
bool VisualEffectNeedsData(int Effect);

// One tick's work: fetches from the engine what the two effects need (each
// kind of data once, however many effects use it), fills their arrays, then
// refreshes the level values. The meters' controls receive the levels of the
// previous tick first, so that a tick never waits on the engine to show them.
// Levels false: the meters show nothing of it (switched off or hidden), so
// the level is neither fetched nor handed to them.
void RunAnalyserWork(int DeckEffect, int EqualizerEffect, bool Levels = true);

// Decides, tick by tick, whether the analyser works. While something plays
// it always does. While nothing plays the arrays only fall to silence: the
// work runs for a couple of ticks after anything that changes what the
// screen shows (playing stopped, an effect switched, the equalizer window or
// the deck shown or hidden), then stops, so an idle player costs nothing
// even with its visuals on screen. With the equalizer window hidden and no
// data visual on the deck, nothing is computed at all; the same when the
// equalizer window shows neither a data visual nor its switched-on meters.
class TAnalyserSchedule {
public:
  // Ticks of work after a change: the meters show the previous tick's levels,
  // so silence needs two ticks to reach them.
  static constexpr int SettleTicks = 2;

  bool ShouldWork(bool Playing, bool EqualizerVisible, bool DeckVisible, int DeckEffect, int EqualizerEffect,
                  bool MetersOn = true);

private:
  struct TShown {
    bool EqualizerVisible = false, DeckVisible = false, MetersOn = false;
    int DeckEffect = -1, EqualizerEffect = -1;
    bool operator==(const TShown &) const = default;
  };
  TShown shown_;
  int settleTicksLeft_ = SettleTicks;
};

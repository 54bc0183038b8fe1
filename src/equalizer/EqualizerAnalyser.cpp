/*
 * Turns the engine's spectrum, wave and level buffers into the display arrays of the visual
 * effects and the two meter values. Each call of RunAnalyserWork builds a fresh TFetchedData, so
 * every kind of buffer is fetched and copied at most once per tick even when the deck and the
 * equalizer use the same data, and PrepareVisualEffectData maps an effect number to the arrays it
 * fills. The meters run one tick behind: they receive the values of the previous tick before the
 * new level word is read. TAnalyserSchedule decides whether a tick runs this work at all.
 */
#include "equalizer/EqualizerAnalyser.h"

#include "engine/BassAnalysis.h"
#include "engine/EngineApi.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinVisualEffects.h"
#include "skin/SkinState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

int32_t LeftLevelValue = 0;
int32_t RightLevelValue = 0;
uint64_t AnalyserWorkCount = 0;

namespace {

// Under the default rounding mode halves go to even: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// A negative magnitude counts as 0; a magnitude of 0.25 gives a root of 0.5, so 50.
int32_t SqrtPercent(double magnitude) { return RoundHalfEven(std::sqrt(std::max(0.0, magnitude)) * 100); }

void Call(VELMAP_AUDIOVIDEO_API_Procedure procedure) {
  if (procedure) procedure();
}

// One kind of engine data, fetched at most once per tick and copied out
// under the lock the visualisation thread takes.
template <size_t N>
struct TFetchOnce {
  // A reference to the engine's procedure pointer, so the pointer is read when Get runs, not when
  // the data is built.
  VELMAP_AUDIOVIDEO_API_Procedure &Fetch;
  const float *Source;
  bool Fetched = false;
  std::array<float, N> Data{};

  const std::array<float, N> &Get() {
    if (!Fetched) {
      // The fetch lock is taken first and held over both the engine call and the copy; the data
      // lock covers only the copy.
      std::lock_guard<std::mutex> fetching(AnalysisFetchMutex);
      Call(Fetch);
      std::lock_guard<std::mutex> lock(AnalysisDataMutex);
      std::memcpy(Data.data(), Source, sizeof(float) * N);
      Fetched = true;
    }
    return Data;
  }
};

// What one tick fetched from the engine.
struct TFetchedData {
  TFetchOnce<FFTBinCount> FFT{VELMAP_AUDIOVIDEO_API_GetFFTData, FFTBuffer};
  TFetchOnce<512> ChannelFFT{VELMAP_AUDIOVIDEO_API_GetChannelFFTData, ChannelFFTBuffer};
  TFetchOnce<512> VisualWave{VELMAP_AUDIOVIDEO_API_GetVisualWaveData, &VisualWaveBuffer[0][0]};
  TFetchOnce<512> Wave{VELMAP_AUDIOVIDEO_API_GetWaveData, WaveBuffer};
};

void PrepareVisualEffectData(int effect, TFetchedData &data) {
  switch (effect) {
    case 2:
      ComputeFFT10Peaks(data.FFT.Get().data(), CurrentChannelFormat.SampleRate, FFT10BandPeaks);
      ComputeFFT10Values(FFT10BandPeaks, FFT10BandValues);
      break;
    case 3: {
      const auto &fft = data.FFT.Get();
      // Band i takes bin 4*i: band 3 reads bin 12.
      for (size_t i = 0; i < FFT128BandValues.size(); ++i) FFT128BandValues[i] = SqrtPercent(fft[4 * i]);
      break;
    }
    case 4: {
      const auto &buffer = data.ChannelFFT.Get();
      for (size_t i = 0; i < ChannelFFTValues.size(); ++i) {
        const size_t bin = 4 * i;
        // Two floats per bin, one per channel: entry 2 reads bin 8, that is floats 16 and 17.
        ChannelFFTValues[i] = {SqrtPercent(buffer[2 * bin]), SqrtPercent(buffer[2 * bin + 1])};
      }
      break;
    }
    case 5: {
      const auto &wave = data.VisualWave.Get();
      for (size_t i = 0; i < VisualWaveValues.size(); ++i) VisualWaveValues[i] = ScaleWaveSample(wave[i]);
      break;
    }
    case 6: {
      const auto &wave = data.Wave.Get();
      for (size_t i = 0; i < ChannelWaveValues.size(); ++i)
        ChannelWaveValues[i] = {ScaleWaveSample(wave[2 * i]), ScaleWaveSample(wave[2 * i + 1])};
      break;
    }
    default:
      break;  // 0, 1 and 7 draw without analyser data
  }
}

}  // namespace

int FFTBinOfFrequency(double Hz, uint32_t SampleRate) {
  // 1000 Hz at 44100 Hz: 1024000 / 44100 = 23.2, so bin 23.
  return SampleRate == 0 ? 0 : RoundHalfEven(Hz * 1024 / SampleRate);
}

double FFTBandPeak(const float *Buffer, int BinCount, double LowHz, double HighHz, uint32_t SampleRate) {
  if (SampleRate == 0 || BinCount <= 0) return 0;
  const int first = std::max(0, FFTBinOfFrequency(LowHz, SampleRate));
  // When the low bin lies past the clamped high bin the loop runs zero times and the peak is 0.
  const int last = std::min(BinCount - 1, FFTBinOfFrequency(HighHz, SampleRate));
  double peak = 0;
  for (int bin = first; bin <= last; ++bin) peak = std::max(peak, double(Buffer[bin]));
  return peak;
}

// X = 0 gives 50, X = 0.5 gives 75.
int16_t ScaleWaveSample(float X) { return static_cast<int16_t>(RoundHalfEven((1.0 + double(X)) * 100 * 0.5)); }

void LevelWordToPercents(uint32_t LevelWord, int32_t &Left, int32_t &Right) {
  // Unsigned 32-bit maths: 32768 gives 100, 16384 gives 50, and 0xFFFF * 100 still fits.
  Left = int32_t(((LevelWord & 0xFFFFu) * 100u) >> 15);
  Right = int32_t(((LevelWord >> 16) * 100u) >> 15);
}

void ComputeFFT10Peaks(const float *FFT, uint32_t SampleRate, double Peaks[10]) {
  for (int band = 0; band < 9; ++band) {
    const double f = EqualizerBandFrequencies[band];
    // A band spans 0.7 to 1.4 times its centre frequency.
    Peaks[band] = FFTBandPeak(FFT, FFTBinCount, 0.7 * f, 1.4 * f, SampleRate);
  }
  // The top band runs from 11200 Hz to 22050 Hz; at 44.1 kHz the high end is bin 512, cut to 511.
  Peaks[9] = FFTBandPeak(FFT, FFTBinCount, 0.7 * 16000, 22050, SampleRate);
}

void ComputeFFT10Values(const double Peaks[10], std::array<int32_t, 10> &Values) {
  for (int band = 0; band < 10; ++band) Values[band] = SqrtPercent(Peaks[band]);
}

bool VisualEffectNeedsData(int Effect) { return Effect >= 2 && Effect <= 6; }

void RunAnalyserWork(int DeckEffect, int EqualizerEffect, bool Levels) {
  ++AnalyserWorkCount;
  TFetchedData data;
  PrepareVisualEffectData(DeckEffect, data);
  // The same effect twice would fill its arrays twice for nothing, so it runs once.
  if (EqualizerEffect != DeckEffect) PrepareVisualEffectData(EqualizerEffect, data);
  if (!Levels) return;
  // Handed over before the engine is asked, so these are last tick's values.
  SetControlValueRaw(EqualizerForm_EQLeftVolLevelCanvas, LeftLevelValue);
  SetControlValueRaw(EqualizerForm_EQRightVolLevelCanvas, RightLevelValue);
  Call(VELMAP_AUDIOVIDEO_API_GetLevel);
  uint32_t level = 0;
  {
    std::lock_guard<std::mutex> lock(AnalysisDataMutex);
    level = LevelValue;
  }
  LevelWordToPercents(level, LeftLevelValue, RightLevelValue);
}

bool TAnalyserSchedule::ShouldWork(bool Playing, bool EqualizerVisible, bool DeckVisible, int DeckEffect,
                                   int EqualizerEffect, bool MetersOn) {
  const TShown shown{EqualizerVisible, DeckVisible, MetersOn, DeckEffect, EqualizerEffect};
  // Nothing on screen shows the arrays or the meters, playing or not: they
  // wait until something does (showing the equalizer, switching its meters
  // on or switching an effect wakes the timer).
  const bool equalizerShowsData = EqualizerVisible && (MetersOn || VisualEffectNeedsData(EqualizerEffect));
  if (!equalizerShowsData && !(DeckVisible && VisualEffectNeedsData(DeckEffect))) return false;
  if (Playing) {
    shown_ = shown;
    settleTicksLeft_ = SettleTicks;
    return true;
  }
  // While idle, any change of what is shown restarts the two settle ticks.
  if (!(shown == shown_)) {
    shown_ = shown;
    settleTicksLeft_ = SettleTicks;
  }
  // After playback stops with nothing else changed, the two ticks left by the last playing tick
  // still run, then work stops.
  if (settleTicksLeft_ == 0) return false;
  --settleTicksLeft_;
  return true;
}

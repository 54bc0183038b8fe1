// The analyser's maths and one tick's work on fake engine data, and the
// hand-over of the equalizer sliders to the engine.
#include "CommandsTestSupport.h"

#include "engine/EngineApi.h"
#include "equalizer/EqualizerWindow.h"
#include "equalizer/EqualizerAnalyser.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinVisualEffects.h"
#include "skin/SkinState.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstring>

using namespace commandstest;

namespace {

// These are the ten band centres in Hz, in band order. SetBandFrequencies truncates them to
// integers in EqualizerBandFrequencies, which the peak computation reads.
constexpr double Centres[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

void SetBandFrequencies() {
  for (int band = 0; band < 10; ++band) EqualizerBandFrequencies[band] = int32_t(Centres[band]);
}

TEST(AnalyserMaths, BandPeakSearchesOnlyTheBinsThatExist) {
  // The 512 fetched magnitudes, followed by a value that must never be read.
  std::array<float, FFTBinCount + 1> buffer{};
  // This sentinel sits one past the 512 magnitudes and is far larger than any real value. A search
  // that ran past the last bin would return it.
  buffer[FFTBinCount] = 1000.0f;
  buffer[500] = 0.25f;
  // At 44.1 kHz the top band runs up to bin 512.
  EXPECT_EQ(FFTBinOfFrequency(22050, 44100), 512);
  EXPECT_DOUBLE_EQ(FFTBandPeak(buffer.data(), FFTBinCount, 11200, 22050, 44100), 0.25);
  // At 22.05 kHz the top band starts past the last bin, the ninth ends past it.
  buffer[511] = 0.5f;
  // At 22050 Hz, 11200 Hz maps to about bin 520, past 511, so the band holds no bins and the peak
  // is 0.
  EXPECT_DOUBLE_EQ(FFTBandPeak(buffer.data(), FFTBinCount, 11200, 22050, 22050), 0.0);
  // The ninth band runs from about bin 260 to 520, clipped to 511. It sees 0.25 at bin 500 and 0.5
  // at bin 511, and the larger value wins.
  EXPECT_DOUBLE_EQ(FFTBandPeak(buffer.data(), FFTBinCount, 5600, 11200, 22050), 0.5);
  // Nothing opened: no sample rate, nothing found.
  EXPECT_DOUBLE_EQ(FFTBandPeak(buffer.data(), FFTBinCount, 0, 22050, 0), 0.0);
}

TEST(AnalyserMaths, TenBandsOfASpectrum) {
  SetBandFrequencies();
  std::array<float, FFTBinCount> fft{};
  double peaks[10];
  std::array<int32_t, 10> values{};
  // 1000 * 1024 / 44100 is about 23.2, so bin 23 falls in the 1 kHz band. Its value is sqrt(0.25)
  // * 100 = 50.
  fft[23] = 0.25f;  // 1 kHz at 44.1 kHz: the sixth band
  ComputeFFT10Peaks(fft.data(), 44100, peaks);
  ComputeFFT10Values(peaks, values);
  const std::array<int32_t, 10> onlyTheSixthBand = {0, 0, 0, 0, 0, 50, 0, 0, 0, 0};
  EXPECT_EQ(values, onlyTheSixthBand);
  ComputeFFT10Peaks(fft.data(), 0, peaks);
  ComputeFFT10Values(peaks, values);
  const std::array<int32_t, 10> none{};
  EXPECT_EQ(values, none) << "a sample rate of 0 gives 0 in every band";
}

TEST(AnalyserMaths, WaveSamplesAndLevelWords) {
  struct WaveCase {
    float sample;
    int16_t value;
  };
  // Halves go to the even neighbour: 12.5 -> 12, 37.5 -> 38.
  for (const WaveCase &c : {WaveCase{-1.0f, 0}, {0.0f, 50}, {1.0f, 100}, {-0.75f, 12}, {-0.25f, 38}, {-0.5f, 25}})
    EXPECT_EQ(ScaleWaveSample(c.sample), c.value) << c.sample;

  // The low 16 bits hold the left level and the high 16 the right, with 32768 as 100 percent. So
  // 16384 gives 50.
  struct LevelCase {
    uint32_t word;
    int32_t left, right;
  };
  for (const LevelCase &c : {LevelCase{0, 0, 0}, {32768u | (32768u << 16), 100, 100},
                             {16384u | (16384u << 16), 50, 50}, {32768u, 100, 0}, {16384u << 16, 0, 50}}) {
    int32_t left = -1, right = -1;
    LevelWordToPercents(c.word, left, right);
    EXPECT_EQ(left, c.left) << std::hex << c.word;
    EXPECT_EQ(right, c.right) << std::hex << c.word;
  }
}

TEST(AnalyserSchedule, IdlePlayerSettlesThenStopsWorking) {
  // Each step is one tick: what plays and shows, and whether the tick works.
  struct Step {
    bool playing, equalizerVisible;
    int deckEffect, equalizerEffect;
    bool work;
    const char *why;
  };
  // After stopping, or after a data-using visual starts to show, the schedule works two more ticks
  // and then rests. Effect 7 on both canvases, 1 or 0 on the deck, and an equalizer visual hidden
  // with its window need no fetched data.
  const Step steps[] = {
      {false, false, 7, 7, false, "stopped, nothing shows the arrays"},
      {false, false, 1, 7, false, "the equalizer curve needs no data"},
      {false, false, 0, 2, false, "the equalizer's own visual is hidden with its window"},
      {true, false, 7, 7, false, "playing, but nothing shows the arrays or the meters"},
      {true, false, 0, 2, false, "playing, the equalizer's visual hidden with its window"},
      {true, false, 3, 7, true, "playing, a spectrum on the deck"},
      {true, false, 3, 7, true, "playing"},
      {false, false, 7, 7, false, "stopped, hidden"},
      {false, false, 3, 7, true, "a spectrum on the deck: settles"},
      {false, false, 3, 7, true, "the meters take one more tick"},
      {false, false, 3, 7, false, "settled"},
      {false, false, 3, 7, false, "settled"},
      {false, true, 3, 7, true, "the equalizer window shows"},
      {false, true, 3, 7, true, ""},
      {false, true, 3, 7, false, "settled"},
      {false, true, 3, 5, true, "the equalizer's effect switched"},
      {false, true, 3, 5, true, ""},
      {false, true, 3, 5, false, "settled"},
      {true, true, 3, 5, true, "playing again"},
      {false, true, 3, 5, true, "stopped: falls to silence"},
      {false, true, 3, 5, true, ""},
      {false, true, 3, 5, false, "settled"},
  };
  // One schedule is used for all steps because its settling count carries over from tick to tick.
  TAnalyserSchedule schedule;
  int tick = 0;
  for (const Step &s : steps) {
    EXPECT_EQ(schedule.ShouldWork(s.playing, s.equalizerVisible, true, s.deckEffect, s.equalizerEffect), s.work)
        << "tick " << tick << ": " << s.why;
    ++tick;
  }
}

TEST(AnalyserSchedule, AShownEqualizerWithoutDataOrMetersLeavesItResting) {
  // Playing all along; the deck's canvas and the equalizer's both shown.
  struct Row {
    int deckEffect, equalizerEffect;
    bool metersOn, work;
    const char *why;
  };
  const Row rows[] = {
      {7, 7, false, false, "the two canvases' own pictures, meters off"},
      {0, 1, false, false, "no visual and the equalizer curve, meters off"},
      {7, 7, true, true, "the meters on"},
      {7, 3, false, true, "a spectrum on the equalizer"},
      {5, 7, false, true, "a waveform on the deck"},
  };
  for (const Row &r : rows) {
    // Each row gets a fresh schedule, so it is judged on its first tick with no settling left from
    // other rows.
    TAnalyserSchedule schedule;
    EXPECT_EQ(schedule.ShouldWork(true, true, true, r.deckEffect, r.equalizerEffect, r.metersOn), r.work) << r.why;
  }
}

// Fake engine data: a spectrum with one line, a wave at a quarter of full
// scale on the left and silence on the right, and a fixed level word.
int Fetches[4];  // FFT, channel FFT, visual wave, wave
void FakeFFT() {
  ++Fetches[0];
  std::fill(std::begin(FFTBuffer), std::end(FFTBuffer), 0.0f);
  // Bin 24 is about 1033 Hz, in the sixth band. sqrt(0.04) * 100 gives 20.
  FFTBuffer[24] = 0.04f;
}
void FakeChannelFFT() {
  ++Fetches[1];
  std::fill(std::begin(ChannelFFTBuffer), std::end(ChannelFFTBuffer), 0.0f);
  // sqrt(0.09) * 100 gives the 30 expected for the left channel.
  ChannelFFTBuffer[2 * 12] = 0.09f;  // bin 12, left
}
void FakeVisualWave() {
  ++Fetches[2];
  // (0.25 + 1) * 50 = 62.5, which rounds to the even neighbour, 62.
  for (auto &pair : VisualWaveBuffer) pair[0] = pair[1] = 0.25f;
}
void FakeWave() {
  ++Fetches[3];
  for (int i = 0; i < 256; ++i) {
    // The scale maps 0.5 to 75 on the left and 0.0 to 50 on the right.
    WaveBuffer[2 * i] = 0.5f;
    WaveBuffer[2 * i + 1] = 0.0f;
  }
}
// 32768 on the left gives 100 percent. 8192 on the right gives 25.
void FakeLevel() { LevelValue = 32768u | (8192u << 16); }

class AnalyserTick : public CommandsTest {
protected:
  void SetUp() override {
    CommandsTest::SetUp();
    SetBandFrequencies();
    CurrentChannelFormat.SampleRate = 44100;
    VELMAP_AUDIOVIDEO_API_GetFFTData = FakeFFT;
    VELMAP_AUDIOVIDEO_API_GetChannelFFTData = FakeChannelFFT;
    VELMAP_AUDIOVIDEO_API_GetVisualWaveData = FakeVisualWave;
    VELMAP_AUDIOVIDEO_API_GetWaveData = FakeWave;
    VELMAP_AUDIOVIDEO_API_GetLevel = FakeLevel;
    std::fill(std::begin(Fetches), std::end(Fetches), 0);
    // The level globals are zeroed so the meter checks see only what this test's ticks wrote.
    LeftLevelValue = RightLevelValue = 0;
  }
  void TearDown() override {
    // The channel format is global, so the 44100 Hz rate set here is cleared for later tests.
    CurrentChannelFormat = TChannelFormat();
    CommandsTest::TearDown();
  }
};

TEST_F(AnalyserTick, EachKindOfDataIsFetchedOncePerTick) {
  struct Case {
    int deck, equalizer;
    int fetches[4];
  };
  // Effects 2 and 3 use the FFT, 4 the channel FFT, 5 the visual wave and 6 the wave. Two canvases
  // needing the same data still cause one fetch, and effects 0, 1 and 7 fetch nothing.
  const Case cases[] = {
      {2, 3, {1, 0, 0, 0}}, {3, 3, {1, 0, 0, 0}}, {4, 6, {0, 1, 0, 1}}, {5, 2, {1, 0, 1, 0}},
      {0, 7, {0, 0, 0, 0}}, {1, 0, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    std::fill(std::begin(Fetches), std::end(Fetches), 0);
    RunAnalyserWork(c.deck, c.equalizer);
    for (int kind = 0; kind < 4; ++kind)
      EXPECT_EQ(Fetches[kind], c.fetches[kind]) << "effects " << c.deck << "/" << c.equalizer << " kind " << kind;
  }
}

TEST_F(AnalyserTick, ArraysOfEveryEffectAndTheMetersOneTickLater) {
  RunAnalyserWork(2, 3);
  EXPECT_EQ(FFT10BandValues[5], 20) << "sqrt(0.04) * 100 in the 1 kHz band";
  // 512 bins over 128 bands gives four bins per band, so bin 24 lands in band 6 and band 5 stays
  // 0.
  EXPECT_EQ(FFT128BandValues[6], 20);
  EXPECT_EQ(FFT128BandValues[5], 0);
  RunAnalyserWork(4, 5);
  EXPECT_EQ(ChannelFFTValues[3].Left, 30);
  EXPECT_EQ(ChannelFFTValues[3].Right, 0);
  EXPECT_EQ(VisualWaveValues[0], 62);  // (1.25 * 50) rounded
  EXPECT_EQ(VisualWaveValues[511], 62);
  RunAnalyserWork(6, 0);
  EXPECT_EQ(ChannelWaveValues[255].Left, 75);
  EXPECT_EQ(ChannelWaveValues[255].Right, 50);

  // The meters' controls show what the previous tick read.
  EXPECT_EQ(LeftLevelValue, 100);
  EXPECT_EQ(RightLevelValue, 25);
  // Zeroing the control first shows that the next tick copies in the 100 read on the tick before.
  SetControlValueRaw(EqualizerForm_EQLeftVolLevelCanvas, 0);
  // From here the level word reads 0. The controls still show the previous 100/25, while
  // LeftLevelValue drops to 0.
  VELMAP_AUDIOVIDEO_API_GetLevel = [] { LevelValue = 0; };
  RunAnalyserWork(0, 0);
  EXPECT_EQ(GetControlValue(EqualizerForm_EQLeftVolLevelCanvas), 100);
  EXPECT_EQ(GetControlValue(EqualizerForm_EQRightVolLevelCanvas), 25);
  EXPECT_EQ(LeftLevelValue, 0);
}

TEST_F(CommandsTest, SlidersGoToTheEngineInBandOrder) {
  // A captureless lambda is needed to convert to the procedure pointer, so the counter is static
  // rather than captured.
  static int updates = 0;
  updates = 0;
  VELMAP_AUDIOVIDEO_API_UpdateEqualizerBands = [] { ++updates; };
  SetControlValueRaw(EqualizerForm_EQPreAmpImage, 37);
  // Band slider ids are two apart, starting at EqualizerForm_EQBand1Image.
  for (int band = 0; band < 10; ++band) SetControlValueRaw(EqualizerForm_EQBand1Image + 2 * band, 10 * band + 5);
  ApplyEqualizerBands();
  EXPECT_EQ(EqualizerPreAmpValue, 37);
  for (int band = 0; band < 10; ++band) EXPECT_EQ(EqualizerBandValues[band], 10 * band + 5) << band;
  // All ten bands and the pre-amp are written before the engine is told once.
  EXPECT_EQ(updates, 1);
}

}  // namespace

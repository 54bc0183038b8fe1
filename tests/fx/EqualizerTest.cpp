// The equalizer: band design, slider texts, the filter on buffers, the
// hand-over of coefficients to the mixing thread, and sine tones through the
// real DSP chain of a decoding channel.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "FxTestSupport.h"
#include "engine/BassBackEnd.h"
#include "engine/BassEqualizer.h"
#include "engine/EqualizerFilters.h"
#include "engine/EngineApi.h"

using namespace fxtest;

namespace {

// Going by the expected texts below, 50 is the flat position: 0 % and a preamp factor of 1.
void SetAllSliders(int value) {
  EqualizerPreAmpValue = value;
  for (int &band : EqualizerBandValues) band = value;
}

// The band values, preamp and filter state are shared globals, so TearDown puts everything back to
// flat and disabled before the next test.
class EqualizerChain : public ::testing::Test {
 protected:
  void TearDown() override {
    EqualizerEnabled = false;
    BASSAPI_ApplyEqualizerState();
    CloseCurrent();
    SetAllSliders(50);
    BASSAPI_UpdateEqualizerBands();
  }
  // The whole file through the equalizer with the sliders as they are set.
  std::vector<float> ReadEqualized(const QString &path, size_t frames) {
    // The channel is opened first so CurrentChannelFormat holds its sample rate when the bands are
    // designed. The coefficients depend on that rate: the 16000 Hz band has none at 22050 Hz.
    DWORD handle = OpenAsCurrent(path, true);
    BASSAPI_UpdateEqualizerBands();
    EqualizerEnabled = true;
    BASSAPI_ApplyEqualizerState();
    // A nonzero handle means the equalizer DSP was attached to the channel.
    EXPECT_NE(EqualizerDSPHandle.Handle, 0u);
    // The channel count comes from the opened file, so mono fixtures are read as mono.
    std::vector<float> samples = ReadFrames(handle, frames, CurrentChannelFormat.Channels);
    EqualizerEnabled = false;
    BASSAPI_ApplyEqualizerState();
    CloseCurrent();
    return samples;
  }
  std::vector<float> ReadPlain(const QString &path, size_t frames) {
    DWORD handle = OpenAsCurrent(path, true);
    std::vector<float> samples = ReadFrames(handle, frames, CurrentChannelFormat.Channels);
    CloseCurrent();
    return samples;
  }
};

}  // namespace

// Sliders map linearly around 50, two percent per step. For the preamp, 0, 50, 75 and 100 give
// factors 0.2, 1, 3 and 5 and texts -100 %, 0 %, 50 % and 100 %. Band gains are linear below 50:
// slider 30 expects 0.4 times the magnitude of slider 0.
TEST(EqualizerMaths, SliderTextsPreampAndBandWeights) {
  // Band design reads the rate from CurrentChannelFormat.
  CurrentChannelFormat.SampleRate = 44100;
  struct Case {
    int preamp, band1;
    double factor;
    const char *preampText, *band1Text;
    double band1Gain;
  };
  const Case cases[] = {
      {50, 50, 1.0, "EQ PreAmp:0%", "EQ Band 31 Hz:0%", 0.0},
      {0, 30, 0.2, "EQ PreAmp:-100%", "EQ Band 31 Hz:-40%", -0.4 * 14 * DecibelToGain(-6) / 14},
      {100, 100, 5.0, "EQ PreAmp:100%", "EQ Band 31 Hz:100%", DecibelToGain(6)},
      {75, 0, 3.0, "EQ PreAmp:50%", "EQ Band 31 Hz:-100%", -DecibelToGain(-6)},
  };
  for (const Case &c : cases) {
    SetAllSliders(50);
    EqualizerPreAmpValue = c.preamp;
    EqualizerBandValues[0] = c.band1;
    BASSAPI_UpdateEqualizerBands();
    EXPECT_DOUBLE_EQ(EqualizerPreampFactor, c.factor);
    // Index 6 holds the preamp text, index 7 the first band (31 Hz) and index 16 the last (16000
    // Hz). The last stays at 0 % because only band 0 moved.
    EXPECT_EQ(ControlValueTexts[6].toStdString(), c.preampText);
    EXPECT_EQ(ControlValueTexts[7].toStdString(), c.band1Text);
    EXPECT_NEAR(EqualizerBands[0].Gain, c.band1Gain, 1e-12);
    EXPECT_EQ(ControlValueTexts[16].toStdString(), "EQ Band 16000 Hz:0%");
  }
  SetAllSliders(50);
  BASSAPI_UpdateEqualizerBands();
}

// The 16000 Hz band at exactly half the rate (32000), above it (22050) and at rate 0 gets all-zero
// coefficients. At 44100 it gets real ones.
TEST(EqualizerMaths, BandAtOrAboveHalfTheSampleRateHasNoCoefficients) {
  for (double rate : {32000.0, 22050.0, 0.0}) {
    EqualizerBandRecord band;
    ComputeEqualizerBandCoefficients(2, band, rate, 14, 1.4, 16000);
    EXPECT_EQ(band.Alpha, 0.0) << rate;
    EXPECT_EQ(band.Beta, 0.0) << rate;
    EXPECT_EQ(band.Gamma, 0.0) << rate;
  }
  EqualizerBandRecord band;
  ComputeEqualizerBandCoefficients(2, band, 44100, 14, 1.4, 16000);
  EXPECT_NE(band.Alpha, 0.0);
}

TEST(EqualizerMaths, FlatBeforeTheFirstBandUpdate) {
  // Attaching the equalizer before the window sent its sliders must not
  // silence (or boost) the sound.
  InitEqualizerFilters();
  // After InitEqualizerFilters and before any band update, the filter must leave samples exactly
  // as they were.
  EqualizerFilterState state;
  std::vector<float> block = {0.5f, -0.25f, 0.125f, 0.75f, -1.0f, 0.3f};
  std::vector<float> input = block;
  EqualizerFilterBlock(state, block.data(), 3, 2);
  EXPECT_EQ(block, input);
}

TEST(EqualizerMaths, NaNBlockIsFollowedByFiniteOutput) {
  double levels[11] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  DesignEqualizer(levels, 44100);
  EqualizerFilterState state;
  // The same state is reused for mono and stereo. NaN and infinity in one block must not stay in
  // the filter's history and poison the next block.
  for (int channels : {1, 2}) {
    std::vector<float> damaged(64 * channels, 0.1f);
    damaged[5] = NAN;
    damaged[9] = INFINITY;
    EqualizerFilterBlock(state, damaged.data(), 64, channels);
    std::vector<float> next(64 * channels, 0.1f);
    EqualizerFilterBlock(state, next.data(), 64, channels);
    for (float sample : next) EXPECT_TRUE(std::isfinite(sample)) << channels;
  }
  InitEqualizerFilters();
}

TEST(EqualizerMaths, FilterNeverSeesAHalfWrittenCoefficientSet) {
  // Every published set is whole: a constant block comes out scaled by one
  // preamp factor or the other, never a mix within a block.
  InitEqualizerFilters();
  // A mixer thread filters constant blocks while this thread alternates the preamp between 0.5 and
  // 2 and publishes. A sample that differs from its block's first sample means a coefficient set
  // changed within a block.
  std::atomic<bool> stop{false};
  std::atomic<int> mixedBlocks{0};
  std::thread mixer([&] {
    EqualizerFilterState state;
    while (!stop) {
      std::vector<float> block(256, 1.0f);
      EqualizerFilterBlock(state, block.data(), 128, 2);
      // Counts differing samples, so any single one fails the test.
      for (float sample : block)
        if (sample != block[0]) ++mixedBlocks;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    EqualizerPreampFactor = (i % 2) ? 2.0 : 0.5;
    PublishEqualizerCoefficients();
  }
  stop = true;
  mixer.join();
  EXPECT_EQ(mixedBlocks, 0);
  // The last publication left factor 2.0 (i = 1999 is odd), so the filters are reset.
  InitEqualizerFilters();
}

// Flat sliders must give output identical to the plain read, not merely close.
TEST_F(EqualizerChain, AllSlidersAtFiftyPassSamplesUnchanged) {
  QString path = MakeWave("mix.wav", "0.4*sin(2*PI*440*t)+0.2*sin(2*PI*5000*t)|0.3*sin(2*PI*90*t)",
                          44100, 1.0);
  SetAllSliders(50);
  std::vector<float> plain = ReadPlain(path, 44100);
  std::vector<float> equalized = ReadEqualized(path, 44100);
  ASSERT_EQ(plain.size(), 44100u * 2);
  EXPECT_EQ(equalized, plain);
}

// EqualizerBandValues[5] is the 1000 Hz band. The RMS ratio is measured per channel from frame
// 4410 (0.1 s) on, which skips the filter's start-up.
TEST_F(EqualizerChain, BoostedBandRaisesItsFrequencyOnly) {
  // Band 6 (1000 Hz) at 75: +6 dB at its centre; tones two octaves away
  // (250 Hz and 4000 Hz) move by less than 1 dB.
  struct Case {
    int frequency;
    double minDb, maxDb;
  };
  const Case cases[] = {{1000, 5.5, 6.5}, {250, -1.0, 1.0}, {4000, -1.0, 1.0}};
  for (const Case &c : cases) {
    QString path = MakeWave(QString("tone%1.wav").arg(c.frequency),
                            QString("0.1*sin(2*PI*%1*t)|0.1*sin(2*PI*%1*t)").arg(c.frequency),
                            44100, 1.0);
    SetAllSliders(50);
    std::vector<float> plain = ReadPlain(path, 44100);
    EqualizerBandValues[5] = 75;
    std::vector<float> equalized = ReadEqualized(path, 44100);
    for (int channel = 0; channel < 2; ++channel) {
      double change = Decibels(Rms(equalized, 2, channel, 4410) / Rms(plain, 2, channel, 4410));
      EXPECT_GT(change, c.minDb) << c.frequency << " Hz";
      EXPECT_LT(change, c.maxDb) << c.frequency << " Hz";
    }
  }
}

// At 22050 Hz the 16000 Hz band lies above 11025 Hz, so raising it changes nothing. The preamp at
// 100 then scales a 0.2 sine to a 1.0 peak, which must come out exactly ×5.
TEST_F(EqualizerChain, BandAboveNyquistDoesNothingAndPreampScales) {
  QString path = MakeWave("tone22k.wav", "0.2*sin(2*PI*5000*t)", 22050, 0.5);
  SetAllSliders(50);
  std::vector<float> plain = ReadPlain(path, 11025);
  EqualizerBandValues[9] = 100;  // 16000 Hz at 22050 Hz
  EXPECT_EQ(ReadEqualized(path, 11025), plain);
  // Band 9 stays at 100 here, but it has no effect at this rate.
  EqualizerPreAmpValue = 100;  // factor 5, not clipped
  std::vector<float> loud = ReadEqualized(path, 11025);
  ASSERT_EQ(loud.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_FLOAT_EQ(loud[i], plain[i] * 5.0f);
}

// The equalizer must refuse a six-channel stream, so no DSP handle is set.
TEST_F(EqualizerChain, MultichannelStreamGetsNoEqualizer) {
  QString path = MakeWave("six.wav", "0.1*sin(2*PI*440*t)|0|0|0|0|0", 44100, 0.2);
  OpenAsCurrent(path, true);
  EqualizerEnabled = true;
  BASSAPI_ApplyEqualizerState();
  EXPECT_EQ(EqualizerDSPHandle.Handle, 0u);
}

namespace {
// A user stream whose first block is damaged, then a quiet tone.
DWORD DamagedThenTone(HSTREAM, void *buffer, DWORD length, void *user) {
  // user points at a call counter. The first callback fills the block with NaN, and later ones
  // with a quiet sine; length / 4 is the count of floats.
  auto *calls = static_cast<int *>(user);
  float *samples = static_cast<float *>(buffer);
  for (DWORD i = 0; i < length / 4; ++i)
    samples[i] = (*calls == 0) ? NAN : 0.1f * std::sin(0.05f * i);
  ++*calls;
  // Returning the full length keeps the stream from ever ending.
  return length;
}
}  // namespace

// Sliders at 60 make the filters non-flat, so the NaN block really passes through filter state.
// The channel is made current by hand, the way OpenAsCurrent does it.
TEST_F(EqualizerChain, NaNBlockThroughTheChainIsFollowedByFiniteOutput) {
  StartNoSoundLibrary();
  int calls = 0;
  DWORD handle = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE,
                                   DamagedThenTone, &calls);
  ASSERT_NE(handle, 0u);
  StreamHandle = handle;
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtStream;
  CurrentChannelFormat.SampleRate = 44100;
  SetAllSliders(60);
  BASSAPI_UpdateEqualizerBands();
  EqualizerEnabled = true;
  BASSAPI_ApplyEqualizerState();
  std::vector<float> first = ReadFrames(handle, 256, 2);  // the damaged block
  ASSERT_GE(calls, 1);
  std::vector<float> later;
  // Only the last of four reads is checked, by which time the filter must have recovered.
  for (int i = 0; i < 4; ++i) later = ReadFrames(handle, 4096, 2);
  ASSERT_FALSE(later.empty());
  for (float sample : later) ASSERT_TRUE(std::isfinite(sample));
}

/*
 * Shared helpers for the effect tests. StartNoSoundLibrary brings up BASS on its no-sound device
 * once per process and registers an environment that frees it at exit. MakeWave generates fixtures
 * with ffmpeg into one temporary folder that lasts for the process. OpenAsCurrent starts the
 * library itself, opens a float stream and writes it into the engine globals StreamHandle,
 * CurrentMediaType and CurrentChannelFormat; CloseCurrent undoes that. ReadFrames pulls samples
 * through the channel's DSP chain, and Rms and Decibels measure them.
 */
#include "FxTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "support/TestUtil.h"
#include "engine/BassBackEnd.h"
#include "engine/EngineApi.h"

namespace fxtest {

namespace {
// A function-local static, made on first use and kept for the whole process, so MakeWave files
// survive across tests.
QTemporaryDir &FixtureFolder() {
  static QTemporaryDir folder;
  return folder;
}
}  // namespace

// Frees the library before the process ends, so its threads stop in order.
class NoSoundLibrary : public ::testing::Environment {
 public:
  void TearDown() override { BASS_Free(); }
};

void StartNoSoundLibrary() {
  static bool started = false;
  if (started) return;
  // BASS_ERROR_ALREADY counts as success. On failure, started stays false and the environment is
  // not registered.
  started = BASS_Init(0, 44100, 0, nullptr, nullptr) || BASS_ErrorGetCode() == BASS_ERROR_ALREADY;
  ASSERT_TRUE(started) << "BASS_Init(0) failed: " << BASS_ErrorGetCode();
  ::testing::AddGlobalTestEnvironment(new NoSoundLibrary);
}

QString MakeWave(const QString &name, const QString &expression, int sampleRate, double seconds) {
  QString path = FixtureFolder().filePath(name);
  // Files are cached by name only: a later call with the same name but another expression returns
  // the old file.
  if (QFile::exists(path)) return path;
  int rc = testutil::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QString("aevalsrc=%1:s=%2:d=%3").arg(expression).arg(sampleRate).arg(seconds),
                          "-c:a", "pcm_f32le", path});
  EXPECT_EQ(rc, 0) << "ffmpeg could not make " << name.toStdString();
  return path;
}

DWORD OpenAsCurrent(const QString &path, bool decode) {
  StartNoSoundLibrary();
  QByteArray name = path.toUtf8();
  DWORD flags = BASS_SAMPLE_FLOAT | (decode ? BASS_STREAM_DECODE : 0);
  DWORD handle = BASS_StreamCreateFile(FALSE, name.constData(), 0, 0, flags);
  EXPECT_NE(handle, 0u) << "cannot open " << path.toStdString() << ": " << BASS_ErrorGetCode();
  StreamHandle = handle;
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_mtStream;
  GetChannelFormat(handle, CurrentChannelFormat);
  return handle;
}

void CloseCurrent() {
  // The exchange clears the handle first, so a second call frees nothing.
  DWORD handle = StreamHandle.exchange(0);
  if (handle) BASS_StreamFree(handle);
  CurrentMediaType = VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE;
  PlayState = 2;
}

std::vector<float> ReadFrames(DWORD handle, size_t frames, int channels) {
  std::vector<float> samples(frames * channels);
  size_t filled = 0;
  while (filled < samples.size()) {
    // At most 4096 floats per call, asked for in bytes.
    DWORD want = static_cast<DWORD>(std::min<size_t>(samples.size() - filled, 4096) * sizeof(float));
    DWORD got = BASS_ChannelGetData(handle, samples.data() + filled, want | BASS_DATA_FLOAT);
    // An error (-1) or the end of data (0) stops the loop, and the vector is cut to what was read.
    if (got == static_cast<DWORD>(-1) || got == 0) break;
    filled += got / sizeof(float);
  }
  samples.resize(filled);
  return samples;
}

double Rms(const std::vector<float> &samples, int channels, int channel, size_t from) {
  double sum = 0;
  size_t count = 0;
  // from is a frame index. Samples of one channel lie channels floats apart, starting at from ×
  // channels + channel.
  for (size_t i = from * channels + channel; i < samples.size(); i += channels, ++count)
    sum += double(samples[i]) * samples[i];
  // An empty range gives 0 instead of dividing by zero.
  return count ? std::sqrt(sum / count) : 0;
}

double Decibels(double ratio) { return 20 * std::log10(ratio); }

}  // namespace fxtest

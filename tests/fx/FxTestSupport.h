#pragma once
// Shared set-up of the effect tests: the sound library on its no-sound
// device, generated fixtures, and a channel made the engine's current one.
#include <QString>
#include <vector>

#include "bass.h"

namespace fxtest {

// BASS_Init on device 0 (no sound, real-time clock), once per process.
void StartNoSoundLibrary();

// A WAV fixture from an ffmpeg aevalsrc expression ("0.5*sin(2*PI*1000*t)",
// "|" between channels), written once into the test's temporary folder.
QString MakeWave(const QString &name, const QString &expression, int sampleRate, double seconds);

// Opens a file as a float stream and makes it the engine's current channel
// (media type 0, its channel format). Decoding channels are pulled with
// ReadFrames; playing ones go to the no-sound output.
DWORD OpenAsCurrent(const QString &path, bool decode);
// Frees the current channel and clears the engine's stream state.
void CloseCurrent();

// Pulls up to frames frames of float samples from a decoding channel
// (through its DSP chain).
std::vector<float> ReadFrames(DWORD handle, size_t frames, int channels);

// Root mean square of one channel of interleaved samples, from frame `from` on.
double Rms(const std::vector<float> &samples, int channels, int channel, size_t from);
double Decibels(double ratio);

}  // namespace fxtest

#pragma once
// Fade-in at the start and fade-out at the end of a file: the positions, the
// factor and the per-block fade. Pure maths; the back end's fade DSP
// (BassEffects.h) runs FadeFilterBlock on the float samples.
//
// Positions are byte positions of the SOURCE channel (the decoder under a
// tempo stream), the same units play and seek write into the counter. The DSP
// sees output frames; at a changed tempo or rate each output frame moves the
// source by SpeedRatio frames, so the counter advances by that much, and the
// factor is clamped to 0..1 whatever the counter says.
#include <atomic>
#include <cstddef>
#include <cstdint>

// Written by open (positions) and by play and seek (counter) on the main or
// the connect thread, read and advanced by the fade DSP on the mixing thread.
extern std::atomic<int64_t> FadeLengthBytes;
extern std::atomic<int64_t> FadeOutStartBytes;
extern std::atomic<int64_t> FadeMediaLengthBytes;
extern std::atomic<int64_t> FadeDSPByteCounter;

// Positions from a fade length and a channel length in bytes (negative values
// as the sound library gives them on failure); clears the counter.
void SetFadePositions(int64_t FadeBytes, int64_t MediaLengthBytes);

// The factor at source byte position P, within 0..1.
double FadeFactorAt(double P, int64_t LengthBytes, int64_t OutStartBytes, int64_t MediaBytes);

// Fades `Frames` interleaved float frames in place and advances the counter.
// SourceBytesPerFrame: bytes of one frame of the source channel; SpeedRatio:
// source frames per output frame (1 at normal tempo and rate).
void FadeFilterBlock(float *Samples, size_t Frames, int Channels, int SourceBytesPerFrame,
                     double SpeedRatio);

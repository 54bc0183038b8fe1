#pragma once
// The equalizer on the playing channel: the DSP callbacks (priority 3) that
// run the filter of EqualizerFilters on the float samples, and the two API
// operations. Main thread, except the callbacks (mixing thread).
#include <QString>

#include "bass.h"
#include "engine/BassEffects.h"

extern TChannelDsp EqualizerDSPHandle;

// Variable 29: attaches the DSP when EqualizerEnabled is set, else removes it.
void BASSAPI_ApplyEqualizerState();
// Variable 36: slider values -> levels, display texts, coefficients for the
// sample rate of the open channel.
void BASSAPI_UpdateEqualizerBands();

// Mono or stereo channels of media types 0 to 3 only; others get nothing.
void SetEqualizerDSP();
void RemoveEqualizerDSP();

void EqualizerDSPProcStereo(HDSP handle, DWORD channel, void *buffer, DWORD length, void *user);
void EqualizerDSPProcMono(HDSP handle, DWORD channel, void *buffer, DWORD length, void *user);

// Display text of a level: the label directly followed by round(level * 100)
// and "%" (index 0 the preamp, 1..10 the bands).
QString EqualizerLevelText(int Index, double Level);

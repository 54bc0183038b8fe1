/*
 * Runs the equalizer filter on the current channel's float samples and turns the slider values
 * into levels, display texts and filter coefficients.
 */
#include "engine/BassEqualizer.h"

#include <cmath>

#include "engine/EqualizerFilters.h"
#include "engine/EngineApi.h"

TChannelDsp EqualizerDSPHandle;

namespace {
// Filter history shared by both callbacks; mixing thread only.
EqualizerFilterState EqualizerHistory;
}  // namespace

void EqualizerDSPProcStereo(HDSP, DWORD, void *buffer, DWORD length, void *) {
  EqualizerFilterBlock(EqualizerHistory, static_cast<float *>(buffer), length / 8, 2);
}

void EqualizerDSPProcMono(HDSP, DWORD, void *buffer, DWORD length, void *) {
  EqualizerFilterBlock(EqualizerHistory, static_cast<float *>(buffer), length / 4, 1);
}

void SetEqualizerDSP() {
  SetChannelDsp(EqualizerDSPHandle, EqualizerDSPProcMono, EqualizerDSPProcStereo,
                EqualizerDSPPriority);
}

void RemoveEqualizerDSP() { RemoveChannelDsp(EqualizerDSPHandle); }

void BASSAPI_ApplyEqualizerState() {
  if (EqualizerEnabled)
    SetEqualizerDSP();
  else
    RemoveEqualizerDSP();
}

QString EqualizerLevelText(int Index, double Level) {
  // Halves round to even: a level of 0.125 shows as 12%.
  return QString::fromLatin1(EqualizerTextLabel(Index)) +
         QString::number(static_cast<long long>(std::nearbyint(Level * 100))) + "%";
}

void BASSAPI_UpdateEqualizerBands() {
  // Slot 0 holds the preamp and slots 1 to EqualizerBandCount hold the bands, the same indexing
  // EqualizerLevelText uses.
  EqualizerBandSettings[0] = EqualizerSliderToLevel(EqualizerPreAmpValue);
  for (int i = 0; i < EqualizerBandCount; ++i)
    EqualizerBandSettings[i + 1] = EqualizerSliderToLevel(EqualizerBandValues[i]);
  // The eleven texts follow the six slider texts.
  for (int i = 0; i <= EqualizerBandCount; ++i)
    ControlValueTexts[6 + i] = EqualizerLevelText(i, EqualizerBandSettings[i]);
  // The design uses the sample rate of the channel that is open at the time of the call.
  DesignEqualizer(EqualizerBandSettings, CurrentChannelFormat.SampleRate);
}

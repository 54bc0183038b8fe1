#pragma once
// Effects on the playing channel besides the equalizer: the fade DSP
// (priority 2), dynamic amplification (priority 4, the library's effect) and
// the bridge that hands the samples to the loaded DSP plug-in (priority 5).
// Also the helpers that attach one of the player's DSP callbacks to the
// current channel, shared with the equalizer.
//
// Threads: the operations run on the main thread (ComputeFadePositions also
// on the Internet-stream connect thread); the callbacks run on the mixing
// thread and read only atomics and their own state. They never call the sound
// library, which holds the channel's lock while it runs them.
#include "bass.h"

// Priorities on one channel, first to last.
constexpr int DSPPluginBridgePriority = 5;
constexpr int DynamicAmplificationPriority = 4;
constexpr int EqualizerDSPPriority = 3;
constexpr int FadeDSPPriority = 2;

// A DSP callback attached to a channel (0 and 0 when none).
struct TChannelDsp {
  DWORD Channel = 0;
  HDSP Handle = 0;
};

// Mono or stereo channel count of a channel, or 0 for any other count.
int MonoOrStereoChannels(DWORD Handle);
// Attaches MonoProc or StereoProc to the current channel (media types 0 to 3)
// by its channel count; an old attachment of the same DSP is removed first.
// Other channel counts and media types attach nothing. True when attached.
bool SetChannelDsp(TChannelDsp &Dsp, DSPPROC *MonoProc, DSPPROC *StereoProc, int Priority);
// Removes it from the channel it was attached to; returns once a running
// callback has finished.
void RemoveChannelDsp(TChannelDsp &Dsp);

// ---- fades -----------------------------------------------------------------
extern TChannelDsp FadeDSPHandle;
void BASSAPI_ApplyFadeState();  // variable 30
void SetFadeDSP();
void RemoveFadeDSP();
// Open: fade length and positions from FadeLengthSetting on the source handle.
void ComputeFadePositions(DWORD Handle);
// Source frames per output frame from the tempo and rate sliders (1 when the
// media plays without the tempo processor). Main thread; call after changing
// tempo or rate and after an open.
void UpdateFadeSpeedRatio();
double FadeSpeedRatio();
void FadeDSPProcStereo(HDSP handle, DWORD channel, void *buffer, DWORD length, void *user);
void FadeDSPProcMono(HDSP handle, DWORD channel, void *buffer, DWORD length, void *user);

// ---- dynamic amplification -------------------------------------------------
extern BASS_BFX_DAMP DynamicAmplificationParameters;
extern HFX DynamicAmplificationFXHandle;
void BASSAPI_ApplyDynamicAmplificationState();  // variable 31
void SetDynamicAmplification();
void RemoveDynamicAmplification();

// ---- DSP plug-in bridge ----------------------------------------------------
extern TChannelDsp DSPPluginBridgeHandle;
void BASSAPI_ApplyDSPPluginState();  // variable 32
void AttachDSPPluginBridge();
void DetachDSPPluginBridge();
void DSPPluginBridgeDSPProc(HDSP handle, DWORD channel, void *buffer, DWORD length, void *user);

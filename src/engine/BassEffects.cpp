/*
 * Attaches the fade DSP, the library's dynamic amplification effect and the DSP plug-in bridge to
 * the current channel. Each attachment records the channel it sits on, so a later removal still
 * reaches it after the current channel has changed. The main thread writes the atomics the
 * mixing-thread callbacks read before attaching them, so the first processed block already sees
 * the new values. Each BASSAPI_Apply operation attaches or removes one stage by its enabled flag,
 * and every attach removes the previous one first.
 */
#include "engine/BassEffects.h"

#include <atomic>

#include "engine/BassBackEnd.h"
#include "engine/FadeFilter.h"
#include "engine/EngineApi.h"
#include "plugins/DspPluginHost.h"

TChannelDsp FadeDSPHandle;
BASS_BFX_DAMP DynamicAmplificationParameters;
HFX DynamicAmplificationFXHandle = 0;
TChannelDsp DSPPluginBridgeHandle;

namespace {

// What the callbacks need of the channel, set on the main thread at attach.
std::atomic<int> FadeSourceBytesPerFrame{8};
std::atomic<double> FadeSpeed{1.0};
std::atomic<int> BridgeChannels{0};
std::atomic<int> BridgeSampleRate{0};

// The channel the dynamic amplification effect sits on.
DWORD DynamicAmplificationChannel = 0;

// Bytes of one frame of the channel whose byte positions the fade counts:
// the decoding source under a tempo stream, else the channel itself.
int SourceBytesPerFrame(DWORD Handle) {
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(Handle, &info)) return 0;
  // The fade counts positions of the decoding source, so a tempo stream's format is replaced by
  // its source's whenever that can be read.
  if (info.ctype == BASS_CTYPE_STREAM_TEMPO) {
    DWORD source = BASS_FX_TempoGetSource(Handle);
    BASS_CHANNELINFO sourceInfo{};
    if (source && BASS_ChannelGetInfo(source, &sourceInfo)) info = sourceInfo;
  }
  // Float samples take 4 bytes, 8-bit take 1, and all others 2. A 16-bit stereo source gives 4,
  // and a failed info read gives 0.
  int sampleBytes = (info.flags & BASS_SAMPLE_FLOAT) ? 4 : (info.flags & BASS_SAMPLE_8BITS) ? 1 : 2;
  return sampleBytes * static_cast<int>(info.chans);
}

}  // namespace

int MonoOrStereoChannels(DWORD Handle) {
  BASS_CHANNELINFO info{};
  if (!Handle || !BASS_ChannelGetInfo(Handle, &info)) return 0;
  // A null handle, a failed read or more than two channels give 0, which SetChannelDsp takes as
  // nothing to attach.
  return (info.chans == 1 || info.chans == 2) ? static_cast<int>(info.chans) : 0;
}

bool SetChannelDsp(TChannelDsp &Dsp, DSPPROC *MonoProc, DSPPROC *StereoProc, int Priority) {
  // The old attachment is removed even when the new one then fails, so a failure leaves none.
  RemoveChannelDsp(Dsp);
  DWORD handle = CurrentChannelHandle();
  int channels = MonoOrStereoChannels(handle);
  if (channels == 0) return false;
  Dsp.Handle = BASS_ChannelSetDSP(handle, channels == 1 ? MonoProc : StereoProc, nullptr, Priority);
  // The channel is kept only on success, so removal later targets this channel even after
  // CurrentChannelHandle has moved on.
  Dsp.Channel = Dsp.Handle ? handle : 0;
  return Dsp.Handle != 0;
}

void RemoveChannelDsp(TChannelDsp &Dsp) {
  if (Dsp.Handle) BASS_ChannelRemoveDSP(Dsp.Channel, Dsp.Handle);
  Dsp = TChannelDsp{};
}

// ---- fades -----------------------------------------------------------------

void ComputeFadePositions(DWORD Handle) {
  // 2000 ms on a 44100 Hz stereo float channel gives 705600 bytes.
  QWORD fadeBytes = BASS_ChannelSeconds2Bytes(Handle, FadeLengthSetting / 1000.0);
  QWORD length = BASS_ChannelGetLength(Handle, BASS_POS_BYTE);
  // The library's failure value (all bits set) reads as -1: no fade, no length.
  SetFadePositions(static_cast<int64_t>(fadeBytes), static_cast<int64_t>(length));
}

void UpdateFadeSpeedRatio() {
  double ratio = 1.0;
  uint32_t fileRate = CurrentChannelFormat.SampleRate;
  if (TempoProcessingEnabled && fileRate > 0) {
    // Slider 50 is 0% and each step is 1.9%. Tempo 60 with the rate slider at 50 gives a ratio of
    // 1.19.
    double tempoPercent = (TempoSetting - 50) * 1.9;
    double rate = RateSliderToSampleRate(RateSetting, fileRate);
    ratio = (1 + tempoPercent / 100) * (rate / fileRate);
  }
  // A zero, negative or NaN ratio falls back to 1, so the callbacks never receive one.
  if (!(ratio > 0)) ratio = 1.0;
  FadeSpeed = ratio;
}

double FadeSpeedRatio() { return FadeSpeed; }

void FadeDSPProcStereo(HDSP, DWORD, void *buffer, DWORD length, void *) {
  // The buffer is taken as float: 8 bytes per stereo frame, so length / 8 frames.
  FadeFilterBlock(static_cast<float *>(buffer), length / 8, 2, FadeSourceBytesPerFrame, FadeSpeed);
}

void FadeDSPProcMono(HDSP, DWORD, void *buffer, DWORD length, void *) {
  FadeFilterBlock(static_cast<float *>(buffer), length / 4, 1, FadeSourceBytesPerFrame, FadeSpeed);
}

void SetFadeDSP() {
  DWORD handle = CurrentChannelHandle();
  int bytesPerFrame = SourceBytesPerFrame(handle);
  // An unreadable format falls back to 8, a stereo float frame. It is stored before the attach, so
  // the first block uses it.
  FadeSourceBytesPerFrame = bytesPerFrame > 0 ? bytesPerFrame : 8;
  UpdateFadeSpeedRatio();
  SetChannelDsp(FadeDSPHandle, FadeDSPProcMono, FadeDSPProcStereo, FadeDSPPriority);
}

void RemoveFadeDSP() { RemoveChannelDsp(FadeDSPHandle); }

void BASSAPI_ApplyFadeState() {
  if (FadeEnabled)
    SetFadeDSP();
  else
    RemoveFadeDSP();
}

// ---- dynamic amplification -------------------------------------------------

void SetDynamicAmplification() {
  RemoveDynamicAmplification();
  DWORD handle = CurrentChannelHandle();
  if (!handle) return;
  DynamicAmplificationParameters.fTarget = 0.92f;
  DynamicAmplificationParameters.fQuiet = 0.02f;
  DynamicAmplificationParameters.fRate = 0.01f;
  DynamicAmplificationParameters.fGain = 1.0f;
  DynamicAmplificationParameters.fDelay = 0.5f;
  DynamicAmplificationParameters.lChannel = BASS_BFX_CHANALL;
  DynamicAmplificationFXHandle =
      BASS_ChannelSetFX(handle, BASS_FX_BFX_DAMP, DynamicAmplificationPriority);
  if (!DynamicAmplificationFXHandle) return;
  // The channel is recorded only when the effect was set, and the parameters go to the new effect
  // handle after that.
  DynamicAmplificationChannel = handle;
  BASS_FXSetParameters(DynamicAmplificationFXHandle, &DynamicAmplificationParameters);
}

void RemoveDynamicAmplification() {
  if (DynamicAmplificationFXHandle)
    BASS_ChannelRemoveFX(DynamicAmplificationChannel, DynamicAmplificationFXHandle);
  DynamicAmplificationFXHandle = 0;
  DynamicAmplificationChannel = 0;
}

void BASSAPI_ApplyDynamicAmplificationState() {
  if (DynamicAmplificationEnabled)
    SetDynamicAmplification();
  else
    RemoveDynamicAmplification();
}

// ---- DSP plug-in bridge ----------------------------------------------------

void DSPPluginBridgeDSPProc(HDSP, DWORD, void *buffer, DWORD length, void *) {
  ProcessActiveDspPlugin(buffer, length, 4, BridgeChannels, BridgeSampleRate);
}

void AttachDSPPluginBridge() {
  DWORD handle = CurrentChannelHandle();
  if (!handle) return;
  // The format is stored before the callback is attached, so its first call reads this channel's
  // values.
  BridgeChannels = CurrentChannelFormat.Channels;
  BridgeSampleRate = static_cast<int>(CurrentChannelFormat.SampleRate);
  // One callback serves both mono and stereo, so only channels with other counts go without it.
  SetChannelDsp(DSPPluginBridgeHandle, DSPPluginBridgeDSPProc, DSPPluginBridgeDSPProc,
                DSPPluginBridgePriority);
  // The plug-in hears of every stream, also one it gets no samples of; an
  // attachment it still holds is ended first so attach and detach pair up.
  if (TDspPluginRecord *plugin = ActiveDspPlugin()) {
    if (plugin->ChannelAttached) CallDspPluginChannelDetach(plugin, plugin->AttachedChannel);
    CallDspPluginChannelAttach(plugin, handle);
  }
}

void DetachDSPPluginBridge() {
  // Removing the callback waits for a running Process call to return.
  RemoveChannelDsp(DSPPluginBridgeHandle);
  TDspPluginRecord *plugin = ActiveDspPlugin();
  if (!plugin) return;
  // With no attachment recorded, the detach is still sent for the current channel.
  if (plugin->ChannelAttached)
    CallDspPluginChannelDetach(plugin, plugin->AttachedChannel);
  else if (DWORD handle = CurrentChannelHandle())
    CallDspPluginChannelDetach(plugin, handle);
}

void BASSAPI_ApplyDSPPluginState() {
  if (DSPPluginEnabled)
    AttachDSPPluginBridge();
  else
    DetachDSPPluginBridge();
}

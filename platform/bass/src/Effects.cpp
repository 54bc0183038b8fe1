// Built-in effects. BFX_DAMP, the dynamic amplification: a peak follower
// with a look-back of fDelay seconds sets a wanted gain of fTarget / peak;
// the gain drops at once when the signal would pass the target and rises
// towards the wanted gain by fRate of the gap every 10 ms. Below fQuiet the
// gain holds, so silence and fades are not pumped up.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Internal.h"

namespace bass {

struct Effect {
    DWORD type = 0;
    DWORD freq = 44100;
    DWORD chans = 2;
    BASS_BFX_DAMP params{0.92f, 0.02f, 0.01f, 1.0f, 0.5f, BASS_BFX_CHANALL};
    float gain = 1.0f;
    float peak = 0.0f;
    std::mutex mutex;   // parameters change on the caller's thread
};

namespace {
constexpr float kMaxGain = 16.0f;  // never amplify noise beyond this
}

Effect *CreateEffect(DWORD type, DWORD freq, DWORD chans) {
    if (type != BASS_FX_BFX_DAMP) return nullptr;
    auto *fx = new Effect;
    fx->type = type;
    fx->freq = std::max<DWORD>(freq, 1);
    fx->chans = std::max<DWORD>(chans, 1);
    fx->gain = fx->params.fGain;
    return fx;
}

void DestroyEffect(Effect *fx) { delete fx; }

bool SetEffectParameters(Effect *fx, const void *params) {
    BASS_BFX_DAMP p;
    memcpy(&p, params, sizeof p);
    if (!(p.fTarget > 0.0f) || p.fQuiet < 0.0f || p.fRate < 0.0f || !(p.fGain > 0.0f) || p.fDelay < 0.0f)
        return false;
    std::lock_guard<std::mutex> guard(fx->mutex);
    fx->params = p;
    fx->gain = std::min(p.fGain, kMaxGain);
    return true;
}

bool GetEffectParameters(Effect *fx, void *params) {
    std::lock_guard<std::mutex> guard(fx->mutex);
    memcpy(params, &fx->params, sizeof fx->params);
    return true;
}

void ProcessEffect(Effect *fx, float *buf, DWORD frames) {
    std::lock_guard<std::mutex> guard(fx->mutex);
    const BASS_BFX_DAMP &p = fx->params;
    const DWORD ch = fx->chans;
    // Peak decay so that a peak is forgotten after about fDelay seconds.
    const float decay = p.fDelay > 0.0f ? std::exp(-1.0f / (p.fDelay * fx->freq)) : 0.0f;
    const DWORD step = std::max<DWORD>(fx->freq / 100, 1);  // 10 ms
    for (DWORD start = 0; start < frames; start += step) {
        DWORD end = std::min(frames, start + step);
        float blockPeak = 0.0f;
        for (DWORD i = start; i < end; ++i)
            for (DWORD c = 0; c < ch; ++c) blockPeak = std::max(blockPeak, std::fabs(buf[i * ch + c]));
        fx->peak = std::max(blockPeak, fx->peak * std::pow(decay, static_cast<float>(end - start)));
        float from = fx->gain;
        if (fx->peak > p.fQuiet) {
            float wanted = std::min(p.fTarget / fx->peak, kMaxGain);
            if (wanted < fx->gain) fx->gain = wanted;
            else fx->gain += (wanted - fx->gain) * std::min(p.fRate, 1.0f);
        }
        // Ramp within the block so gain changes do not click.
        const float span = static_cast<float>(end - start);
        for (DWORD i = start; i < end; ++i) {
            float g = from + (fx->gain - from) * static_cast<float>(i - start + 1) / span;
            for (DWORD c = 0; c < ch; ++c) {
                if (p.lChannel != BASS_BFX_CHANALL && !(p.lChannel & (1 << c))) continue;
                buf[i * ch + c] *= g;
            }
        }
    }
}

}  // namespace bass

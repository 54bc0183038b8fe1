// BASS_ChannelGetData and BASS_ChannelGetLevel. Playing channels answer
// from the ring of samples most recently sent to the output; decoding
// channels are pulled (decoded and processed) by these calls.
#include <algorithm>
#include <cmath>
#include <map>

#include "FftwLibrary.h"
#include "Internal.h"

using namespace bass;

namespace {

constexpr DWORD kFail = static_cast<DWORD>(-1);

// FFTW plans are made once per size; making them is not thread-safe,
// executing them with fresh arrays is.
struct FftPlan {
    fftwf_plan plan = nullptr;
    std::vector<float> window;
};

// Plans live until the library is unloaded; there are none unless FFTW
// was loaded.
struct PlanCache {
    std::map<int, FftPlan> plans;
    ~PlanCache() {
        for (auto &entry : plans) Fftw().fftwf_destroy_plan(entry.second.plan);
    }
};

std::mutex g_planMutex;
PlanCache g_planCache;

const FftPlan &PlanFor(int n) {
    std::lock_guard<std::mutex> guard(g_planMutex);
    FftPlan &p = g_planCache.plans[n];
    if (!p.plan) {
        const FftwFunctions &fftw = Fftw();
        float *in = fftw.fftwf_alloc_real(static_cast<size_t>(n));
        fftwf_complex *out = fftw.fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
        p.plan = fftw.fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
        fftw.fftwf_free(in);
        fftw.fftwf_free(out);
        p.window.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) p.window[static_cast<size_t>(i)] = 0.5f - 0.5f * std::cos(2.0f * static_cast<float>(M_PI) * i / (n - 1));
    }
    return p;
}

// Copies the last frames of the ring (zeros where it has none yet).
void ReadRing(const Channel &ch, float *out, DWORD frames) {
    const size_t chans = ch.Chans();
    const size_t want = static_cast<size_t>(frames) * chans;
    const size_t cap = ch.ring.size();
    const size_t have = cap ? std::min(want, ch.ringFilled) : 0;
    float *dst = out + (want - have);
    std::fill(out, dst, 0.0f);
    if (!have) return;
    size_t start = (ch.ringWrite + cap - have) % cap;
    // In two pieces: up to the ring's end, then from its start.
    const size_t first = std::min(have, cap - start);
    std::copy_n(ch.ring.data() + start, first, dst);
    std::copy_n(ch.ring.data(), have - first, dst + first);
}

// Gets frames of processed samples; false when there are none.
bool Samples(Channel &ch, std::vector<float> &buf, DWORD frames, DWORD *got) {
    if (ch.IsDecode()) {
        buf.assign(static_cast<size_t>(frames) * ch.Chans(), 0.0f);
        long n = ch.Pull(buf.data(), frames);
        if (n == kStalled) n = 0;  // nothing yet: an empty answer, not an error
        if (n <= 0 && ch.ended) return false;
        *got = static_cast<DWORD>(n);
        return true;
    }
    if (ch.state == BASS_ACTIVE_STOPPED) return false;
    buf.resize(static_cast<size_t>(frames) * ch.Chans());  // every value written by ReadRing
    ReadRing(ch, buf.data(), frames);
    *got = frames;
    return true;
}

// Magnitudes scaled so that a full-scale sine gives about 1 in its bin.
void Fft(const float *samples, DWORD frames, DWORD stride, DWORD channel, bool mix, bool window, float *out,
         DWORD outStride) {
    const int n = static_cast<int>(frames);
    const FftPlan &plan = PlanFor(n);
    const FftwFunctions &fftw = Fftw();
    // At most 2048 points (BASS_DATA_FFT2048): on the stack, aligned at least
    // as FFTW's own arrays the plan was made with.
    alignas(64) float in[2048];
    alignas(64) fftwf_complex spec[2048 / 2 + 1];
    // An analyser asks 50 times a second: the common cases (one channel, a
    // stereo mix) as plain loops the compiler can keep in registers. The
    // same operations in the same order as the general loop, so the same
    // values.
    const size_t count = static_cast<size_t>(n);
    if (mix && stride == 1) {
        std::copy_n(samples, count, in);
    } else if (mix && stride == 2) {
        for (size_t i = 0; i < count; ++i) in[i] = (samples[2 * i] + samples[2 * i + 1]) * 0.5f;
    } else {
        for (size_t i = 0; i < count; ++i) {
            float v = 0.0f;
            if (mix) {
                for (DWORD c = 0; c < stride; ++c) v += samples[i * stride + c];
                v /= static_cast<float>(stride);
            } else {
                v = samples[i * stride + channel];
            }
            in[i] = v;
        }
    }
    if (window)
        for (size_t i = 0; i < count; ++i) in[i] *= plan.window[i];
    fftw.fftwf_execute_dft_r2c(plan.plan, in, spec);
    const float scale = (window ? 4.0f : 2.0f) / static_cast<float>(n);
    for (int k = 0; k < n / 2; ++k)
        out[static_cast<size_t>(k) * outStride] = std::sqrt(spec[k][0] * spec[k][0] + spec[k][1] * spec[k][1]) * scale;
}

}  // namespace

extern "C" {

BASSDEF(DWORD) BASS_ChannelGetData(DWORD handle, void *buffer, DWORD length) {
    return Guarded<DWORD>(kFail, [&]() -> DWORD {
        ChannelPtr ch = FindChannel(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, kFail);
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        const DWORD chans = ch->Chans();
        if (length == BASS_DATA_AVAILABLE) {
            SetError(BASS_OK);
            return ch->IsDecode() ? 0 : static_cast<DWORD>(ch->ringFilled / chans) * ch->FrameBytes();
        }
        if (!buffer) return Fail(BASS_ERROR_ILLPARAM, kFail);
        std::vector<float> samples;
        DWORD got = 0;
        if (length & 0x80000000u) {
            DWORD size = length & 7u;
            if (size > 3) return Fail(BASS_ERROR_ILLPARAM, kFail);
            // Checked before any samples are taken, so a decoding channel loses none.
            if (!LoadFftw()) return Fail(BASS_ERROR_NOTAVAIL, kFail);
            DWORD n = 256u << size;
            if (!Samples(*ch, samples, n, &got))
                return Fail(ch->IsDecode() ? BASS_ERROR_ENDED : BASS_ERROR_NOPLAY, kFail);
            bool window = !(length & BASS_DATA_FFT_NOWINDOW);
            auto *out = static_cast<float *>(buffer);
            if ((length & BASS_DATA_FFT_INDIVIDUAL) && chans > 1) {
                for (DWORD c = 0; c < chans; ++c) Fft(samples.data(), n, chans, c, false, window, out + c, chans);
                SetError(BASS_OK);
                return n / 2 * chans * sizeof(float);
            }
            Fft(samples.data(), n, chans, 0, true, window, out, 1);
            SetError(BASS_OK);
            return n / 2 * sizeof(float);
        }
        const bool asFloat = (length & BASS_DATA_FLOAT) || (ch->flags & BASS_SAMPLE_FLOAT);
        const DWORD sampleBytes = asFloat ? 4 : ch->SampleBytes();
        const DWORD frames = (length & 0x0fffffffu) / (sampleBytes * chans);
        if (frames == 0) {
            SetError(BASS_OK);
            return 0;
        }
        if (!Samples(*ch, samples, frames, &got)) return Fail(ch->IsDecode() ? BASS_ERROR_ENDED : BASS_ERROR_NOPLAY, kFail);
        FloatsToFormat(samples.data(), static_cast<size_t>(got) * chans, sampleBytes, buffer);
        SetError(BASS_OK);
        return got * chans * sampleBytes;
    });
}

BASSDEF(DWORD) BASS_ChannelGetLevel(DWORD handle) {
    return Guarded<DWORD>(kFail, [&]() -> DWORD {
        ChannelPtr ch = FindChannel(handle);
        if (!ch) return Fail(BASS_ERROR_HANDLE, kFail);
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        if (!ch->IsDecode() && ch->state != BASS_ACTIVE_PLAYING) return Fail(BASS_ERROR_NOPLAY, kFail);
        const DWORD chans = ch->Chans();
        const DWORD frames = std::max<DWORD>(ch->Freq() / 50, 1);  // 20 ms
        std::vector<float> samples;
        DWORD got = 0;
        if (!Samples(*ch, samples, frames, &got)) return Fail(ch->IsDecode() ? BASS_ERROR_ENDED : BASS_ERROR_NOPLAY, kFail);
        float left = 0.0f, right = 0.0f;
        for (DWORD i = 0; i < got; ++i) {
            const float *f = samples.data() + static_cast<size_t>(i) * chans;
            left = std::max(left, std::fabs(f[0]));
            right = std::max(right, std::fabs(f[chans > 1 ? 1 : 0]));
        }
        auto level = [](float v) { return static_cast<DWORD>(std::lround(std::min(v, 1.0f) * 32768.0f)); };
        SetError(BASS_OK);
        return level(left) | (level(right) << 16);
    });
}

}  // extern "C"

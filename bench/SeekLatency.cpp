// Seek latency inside the sound library: the time from BASS_ChannelSetPosition
// to the first block of the new position passing the channel's DSP chain in
// the mixer, the step right before it is mixed into the device's buffer.
// The deck's display plays no part in it.
//
// Usage: seek_latency FILE [SEEKS]   (a file of at least three minutes)
// Output device: SDL's default (-1); run with SDL_AUDIODRIVER=dummy for a
// device that consumes in real time without a sound card. Prints one line per
// seek in milliseconds, then "min <ms> median <ms>".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bass.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_armed{false};
std::atomic<QWORD> g_targetBytes{0};
std::atomic<QWORD> g_windowBytes{0};
std::atomic<Clock::rep> g_seenAt{0};

// Mixer thread: the first block whose position lies within a second after the
// seek target is the first block of the new position.
void WatchBlocks(HDSP, DWORD channel, void *, DWORD, void *) {
    if (!g_armed.load()) return;
    const QWORD position = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    const QWORD target = g_targetBytes.load();
    if (position >= target && position < target + g_windowBytes.load()) {
        g_seenAt.store(Clock::now().time_since_epoch().count());
        g_armed.store(false);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: seek_latency FILE [SEEKS]\n");
        return 2;
    }
    const int seeks = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        fprintf(stderr, "BASS_Init failed: %d\n", BASS_ErrorGetCode());
        return 1;
    }
    HSTREAM stream = BASS_StreamCreateFile(FALSE, argv[1], 0, 0, BASS_SAMPLE_FLOAT);
    if (!stream) {
        fprintf(stderr, "cannot open %s: %d\n", argv[1], BASS_ErrorGetCode());
        return 1;
    }
    const double seconds = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    if (seconds < 180.0) {
        fprintf(stderr, "the file must last at least three minutes\n");
        return 1;
    }
    g_windowBytes = BASS_ChannelSeconds2Bytes(stream, 1.0);
    BASS_ChannelSetDSP(stream, WatchBlocks, nullptr, 0);
    BASS_ChannelPlay(stream, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<double> times;
    for (int k = 0; k < seeks; ++k) {
        // Targets far apart, so no block of the old position falls in the window.
        const double at = (k % 2 == 0) ? 120.0 + k : 30.0 + k;
        g_targetBytes = BASS_ChannelSeconds2Bytes(stream, at);
        g_armed = true;
        const Clock::time_point start = Clock::now();
        if (!BASS_ChannelSetPosition(stream, g_targetBytes, BASS_POS_BYTE)) {
            fprintf(stderr, "seek failed: %d\n", BASS_ErrorGetCode());
            return 1;
        }
        while (g_armed.load() && Clock::now() - start < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (g_armed.exchange(false)) {
            fprintf(stderr, "no block of the new position within 2 s\n");
            return 1;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::duration(g_seenAt.load()) - start.time_since_epoch())
                .count();
        times.push_back(ms);
        printf("%.2f\n", ms);
        // Let the device run a few buffers at the new place before the next seek.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    BASS_Free();
    std::sort(times.begin(), times.end());
    printf("min %.2f median %.2f\n", times.front(), times[times.size() / 2]);
    return 0;
}

// Sound library benchmarks.
//  - Decode: a 10-minute MP3 pulled through a decoding channel (no DSP, no
//    tempo) against `ffmpeg -i same.mp3 -f null -` in the same run; the
//    ratio of the two times is printed (goal: at most 1.15).
//  - Playback: CPU seconds per minute of real-time playback on the
//    no-sound device.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bass.h"

extern char **environ;

namespace {

std::string g_mp3;
double g_bassSeconds = 0.0;
double g_ffmpegSeconds = 0.0;
double g_cpuPerMinute = 0.0;

// Runs a program from an argv list and waits for it; true on exit code 0.
bool RunProgram(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void BM_DecodeMp3Bass(benchmark::State &state) {
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        HSTREAM h = BASS_StreamCreateFile(FALSE, g_mp3.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        if (!h) {
            state.SkipWithError("cannot open the MP3");
            return;
        }
        QWORD total = 0;
        for (;;) {
            DWORD got = BASS_ChannelGetData(h, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (got == static_cast<DWORD>(-1)) break;
            total += got;
        }
        BASS_StreamFree(h);
        benchmark::DoNotOptimize(total);
        g_bassSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(g_bassSeconds);
    }
}

void BM_DecodeMp3Ffmpeg(benchmark::State &state) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", g_mp3, "-f", "null", "-"})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        g_ffmpegSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(g_ffmpegSeconds);
    }
}

void BM_PlaybackCpuNoSound(benchmark::State &state) {
    const double seconds = 10.0;
    for (auto _ : state) {
        HSTREAM h = BASS_StreamCreateFile(FALSE, g_mp3.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
        double cpuBefore = ProcessCpuSeconds();
        BASS_ChannelPlay(h, FALSE);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        double cpu = ProcessCpuSeconds() - cpuBefore;
        BASS_StreamFree(h);
        g_cpuPerMinute = cpu * 60.0 / seconds;
        state.counters["cpu_s_per_min"] = g_cpuPerMinute;
    }
}

BENCHMARK(BM_DecodeMp3Bass)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3Ffmpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackCpuNoSound)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    char dir[] = "/tmp/bass_bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    g_mp3 = std::string(dir) + "/ten-minutes.mp3";
    // Music-like material: a chord with a slow tremolo, 10 minutes, 44.1 kHz stereo.
    if (!RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "aevalsrc=exprs='0.3*sin(2*PI*220*t)*(1+0.5*sin(t))+0.2*sin(2*PI*331*t)|"
                     "0.3*sin(2*PI*277*t)+0.2*sin(2*PI*440*t)*(1+0.5*cos(t))':s=44100:d=600",
                     "-c:a", "libmp3lame", "-b:a", "192k", g_mp3})) {
        fprintf(stderr, "could not make the test MP3 with ffmpeg\n");
        return 1;
    }
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) {
        fprintf(stderr, "BASS_Init failed: %d\n", BASS_ErrorGetCode());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BASS_Free();
    if (g_ffmpegSeconds > 0.0 && g_bassSeconds > 0.0)
        printf("Decode time ratio libbass / ffmpeg: %.3f (goal <= 1.15)\n", g_bassSeconds / g_ffmpegSeconds);
    if (g_cpuPerMinute > 0.0) printf("CPU seconds per minute of playback on the no-sound device: %.3f\n", g_cpuPerMinute);
    unlink(g_mp3.c_str());
    rmdir(dir);
    return 0;
}

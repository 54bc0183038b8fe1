// Sound library benchmarks.
//  - Decode: a 10-minute MP3 pulled through a decoding channel (no DSP, no
//    tempo) against `ffmpeg -i same.mp3 -f null -` in the same run; the
//    ratio of the two times is printed (goal: at most 1.15).
//  - Playback: CPU seconds per minute of real-time playback on the
//    no-sound device.
//  - Hostile tags: the calling thread's CPU seconds to open a file and read
//    its twelve tag fields, for files whose metadata is built to be slow (a
//    94 MB ID3v2.2 tag, six 15 MiB FLAC pictures, 100,000 repeated FLAC
//    comments, a 16 MB FLAC title, 100,000 distinct MP4 keys, 65,536 APE
//    items, 100,000 distinct ID3v2 keys before a FLAC stream and in a WAV
//    file's "id3 " chunk), against a plain FLAC file of the same audio
//    (goal: each at most 0.5 s more).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bass.h"

// The child processes started by RunProgram get this process's environment through environ,
// including the PATH that posix_spawnp searches for the program name.
extern char **environ;

namespace {

// Path of the 10-minute MP3 made in main; the decode benchmarks and the playback benchmark all
// open this one file.
std::string g_mp3;
// The results below hold the last iteration's figures and are read by main after the runs; a value
// left at 0 (benchmark skipped or not selected) makes main drop that printed line.
double g_bassSeconds = 0.0;
double g_ffmpegSeconds = 0.0;
double g_cpuPerMinute = 0.0;

// Runs a program from an argv list and waits for it; true on exit code 0.
bool RunProgram(std::vector<std::string> args) {
    // The char pointers point into the strings of args, which is why args is a local copy that
    // outlives the spawn; the list must end with nullptr for posix_spawnp.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null so ffmpeg's messages do not mix with the
    // benchmark tables; stdin is left alone, and every ffmpeg call passes -nostdin.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // A nonzero rc means no child was started, so there is nothing to wait for and the run counts
    // as failed.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal fails WIFEXITED and so counts as a failure like a nonzero exit
    // code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// CPU time of every thread in the process, so the library's own playback threads are counted; the
// playback benchmark uses this.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// CPU time of the calling thread only, so work on other threads is left out of the hostile-tag
// figures.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::string g_dir;
// Order set by MakeHostileFiles: plain.flac, id3v22.mp3, pictures.flac, comments.flac, title.flac,
// keys.m4a, items.tta, keys.flac, keys.wav; these nine entries match DenseRange(0, 8).
std::vector<std::string> g_hostile;   // [0] is the plain reference
// Same index as g_hostile; main sizes it before the benchmarks run, and BM_HostileTags writes one
// slot per file.
std::vector<double> g_hostileSeconds;

// A file that cannot be opened yields an empty string.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// Writes the low bytes of v, most significant first: Big(6, 3) gives 00 00 06. Higher bytes beyond
// the given count are dropped.
std::string Big(uint32_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}
// Least significant byte first: Little32(5) gives 05 00 00 00.
std::string Little32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}
// A Vorbis comment block body in little-endian order: vendor length and vendor "bench", comment
// count, then each comment with its length. For {"A=b"}: 05000000 "bench" 01000000 03000000 "A=b".
std::string Comments(const std::vector<std::string> &list) {
    std::string out = Little32(5) + "bench" + Little32(static_cast<uint32_t>(list.size()));
    for (const std::string &c : list) out += Little32(static_cast<uint32_t>(c.size())) + c;
    return out;
}
// flac (as ffmpeg wrote it) with its stream info and the given blocks.
std::string FlacWith(const std::string &flac, const std::vector<std::pair<int, std::string>> &blocks) {
    // Offset 4 skips the "fLaC" marker; each block header is one byte (bit 7 last-block flag, low
    // 7 bits type) plus a 24-bit big-endian length.
    size_t at = 4;
    std::string info;
    for (;;) {
        const bool last = (static_cast<unsigned char>(flac[at]) & 0x80) != 0;
        const uint32_t length = (uint32_t(static_cast<unsigned char>(flac[at + 1])) << 16) |
                                (uint32_t(static_cast<unsigned char>(flac[at + 2])) << 8) |
                                static_cast<unsigned char>(flac[at + 3]);
        // Type 0 is STREAMINFO; it is the only block kept, every other block of the input is
        // dropped.
        if ((flac[at] & 0x7f) == 0) info = flac.substr(at + 4, length);
        at += 4 + length;
        // After the last metadata block, at is the offset of the first audio frame.
        if (last) break;
    }
    // STREAMINFO goes first with its last flag clear; only the final given block gets the 0x80
    // flag.
    std::string out = "fLaC" + std::string(1, '\0') + Big(static_cast<uint32_t>(info.size()), 3) + info;
    for (size_t i = 0; i < blocks.size(); ++i)
        out += static_cast<char>(blocks[i].first | (i + 1 == blocks.size() ? 0x80 : 0)) +
               Big(static_cast<uint32_t>(blocks[i].second.size()), 3) + blocks[i].second;
    // The audio frames are copied unchanged after the new metadata.
    return out + flac.substr(at);
}

// An MP4 file (moov last, as ffmpeg writes it) with items added at the end
// of its moov/udta/meta/ilst; empty when it has no such list.
std::string Mp4WithItems(const std::string &mp4, const std::string &items) {
    // Reads the 32-bit big-endian size field of the box at the given offset.
    const auto size = [&](size_t at) { return (uint32_t(static_cast<unsigned char>(mp4[at])) << 24) |
                                              (uint32_t(static_cast<unsigned char>(mp4[at + 1])) << 16) |
                                              (uint32_t(static_cast<unsigned char>(mp4[at + 2])) << 8) |
                                              uint32_t(static_cast<unsigned char>(mp4[at + 3])); };
    // Offsets of the four enclosing boxes are kept so each one's size can be enlarged once the
    // items are in.
    std::vector<size_t> path;  // moov, udta, meta, ilst
    size_t at = 0, end = mp4.size();
    // At each level the siblings are walked by size until the wanted type or the parent's end;
    // then end narrows to the found box and at moves past its header. meta has 4 bytes of version
    // and flags after its 8-byte header, so its children start at 12.
    for (const char *type : {"moov", "udta", "meta", "ilst"}) {
        while (at + 8 <= end && mp4.compare(at + 4, 4, type) != 0) at += size(at);
        // If any of the four boxes is missing, the result is empty; written out, that file fails
        // to open and its benchmark is skipped.
        if (at + 8 > end) return std::string();
        path.push_back(at);
        end = at + size(at);
        at += std::string(type) == "meta" ? 12 : 8;
    }
    // The items go right after the last child of ilst. With moov last, the bytes this insertion
    // shifts are still inside moov.
    std::string out = mp4.substr(0, end) + items + mp4.substr(end);
    // Each enclosing box grows by the items' length; the offsets lie before the insertion point,
    // and size(a) still reads the original mp4, so both stay correct.
    for (size_t a : path) out.replace(a, 4, Big(size(a) + static_cast<uint32_t>(items.size()), 4));
    return out;
}

// An ID3v2.4 tag of count TXXX frames, each of its own description.
std::string ManyKeysId3(int count) {
    // Body: encoding byte 3, description "key<i>" ending in a zero byte, and value "v". For i =
    // 99999 that is 1 + 8 + 1 + 1 = 11 bytes. Below 128, a plain size and a syncsafe size have the
    // same bytes.
    std::string frames;
    for (int i = 0; i < count; ++i) {
        const std::string body = std::string(1, '\3') + "key" + std::to_string(i) + std::string(1, '\0') + "v";
        frames += "TXXX" + Big(static_cast<uint32_t>(body.size()), 4) + std::string(2, '\0') + body;
    }
    // The tag size in the header is syncsafe, seven bits per byte, so it holds sizes below 2^28.
    const uint32_t n = static_cast<uint32_t>(frames.size());
    return std::string("ID3\4\0\0", 6) + static_cast<char>((n >> 21) & 0x7f) + static_cast<char>((n >> 14) & 0x7f) +
           static_cast<char>((n >> 7) & 0x7f) + static_cast<char>(n & 0x7f) + frames;
}

bool MakeHostileFiles() {
    // Both plain files are 5 seconds of a 440 Hz sine with all metadata removed.
    const std::string flacPath = g_dir + "/plain.flac", mp3Path = g_dir + "/plain.mp3";
    const std::string m4aPath = g_dir + "/plain.m4a", ttaPath = g_dir + "/plain.tta", wavPath = g_dir + "/plain.wav";
    for (const std::string &out : {flacPath, mp3Path})
        if (!RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=5",
                         "-map_metadata", "-1", out}))
            return false;
    // Every FLAC variant below is built from these bytes.
    const std::string flac = ReadAll(flacPath);
    // The plain reference is entry 0; main subtracts its time from each of the others.
    g_hostile = {flacPath};
    // ID3v2.2: six PIC frames of 15.5 MB (the frame size is 24 bits) between two texts.
    std::string frames = "TT2" + Big(6, 3) + std::string(1, '\0') + "Title";
    // Encoding 0, image format "PNG", picture type 3, a zero-byte empty description, then the
    // data: 15,500,006 bytes, under the 24-bit limit of 16,777,215.
    const std::string picture = std::string("\0PNG\3\0", 6) + std::string(15500000, 'p');
    for (int i = 0; i < 6; ++i) frames += "PIC" + Big(static_cast<uint32_t>(picture.size()), 3) + picture;
    frames += "TP1" + Big(7, 3) + std::string(1, '\0') + "Artist";
    // About 93 MB of frames, well within the syncsafe limit of 2^28 bytes.
    const uint32_t n = static_cast<uint32_t>(frames.size());
    const std::string syncSafe{static_cast<char>((n >> 21) & 0x7f), static_cast<char>((n >> 14) & 0x7f),
                               static_cast<char>((n >> 7) & 0x7f), static_cast<char>(n & 0x7f)};
    g_hostile.push_back(g_dir + "/id3v22.mp3");
    // Header "ID3", version 2.0, flags 0, the syncsafe size, then the frames, followed by the
    // plain MP3.
    WriteAll(g_hostile.back(), std::string("ID3\2\0\0", 6) + syncSafe + frames + ReadAll(mp3Path));
    std::vector<std::pair<int, std::string>> pictured = {{4, Comments({"TITLE=Pictured"})}};
    for (int i = 0; i < 6; ++i) {
        // 15 MiB minus 64 is 15,728,576 bytes. With the 41 fixed bytes of the picture block that
        // is 15,728,617, under the 24-bit block length limit. A different letter per picture keeps
        // the six blocks distinct.
        const std::string data((15u << 20) - 64, static_cast<char>('a' + i));
        // Picture block fields in order: picture type 3, MIME length 9 and "image/png", empty
        // description, width 1, height 1, depth 24, colour count 0, data length, data.
        pictured.push_back({6, Big(3, 4) + Big(9, 4) + "image/png" + Big(0, 4) + Big(1, 4) + Big(1, 4) + Big(24, 4) +
                                   Big(0, 4) + Big(static_cast<uint32_t>(data.size()), 4) + data});
    }
    g_hostile.push_back(g_dir + "/pictures.flac");
    WriteAll(g_hostile.back(), FlacWith(flac, pictured));
    // 100,000 identical "A=b" comments in a single Vorbis comment block.
    std::vector<std::string> many(100000, "A=b");
    g_hostile.push_back(g_dir + "/comments.flac");
    WriteAll(g_hostile.back(), FlacWith(flac, {{4, Comments(many)}}));
    g_hostile.push_back(g_dir + "/title.flac");
    // 16,777,152 title bytes plus "TITLE=", the comment length, the vendor fields and the count
    // come to 16,777,175, still under the 24-bit limit of 16,777,215.
    WriteAll(g_hostile.back(), FlacWith(flac, {{4, Comments({"TITLE=" + std::string((16u << 20) - 64, 'T')})}}));
    // The m4a file keeps a title so that ffmpeg writes the udta/meta/ilst path Mp4WithItems needs;
    // the other two have their metadata removed.
    if (!RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=5",
                     "-metadata", "title=Keys", m4aPath}) ||
        !RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=5",
                     "-map_metadata", "-1", ttaPath}) ||
        !RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=5",
                     "-map_metadata", "-1", "-c:a", "pcm_alaw", wavPath}))
        return false;
    // MP4: freeform items, each of its own name.
    std::string items;
    for (int i = 0; i < 100000; ++i) {
        const std::string name = "key" + std::to_string(i);
        // A '----' item: a 28-byte mean box (8-byte header, 4 bytes of version and flags, 16 name
        // bytes), a name box of 12 plus the name, and a 17-byte data box (type 1, locale 0, "v").
        // For key0: 8 + 28 + 16 + 17 = 69.
        items += Big(static_cast<uint32_t>(8 + 28 + 12 + name.size() + 17), 4) + "----" + Big(28, 4) + "mean" +
                 Big(0, 4) + "com.apple.iTunes" + Big(static_cast<uint32_t>(12 + name.size()), 4) + "name" +
                 Big(0, 4) + name + Big(17, 4) + "data" + Big(1, 4) + Big(0, 4) + "v";
    }
    g_hostile.push_back(g_dir + "/keys.m4a");
    WriteAll(g_hostile.back(), Mp4WithItems(ReadAll(m4aPath), items));
    // APE: as many items as FFmpeg takes, each of its own key.
    std::string ape;
    // Each APEv2 item: value length 1, flags 0, key "Key<i>" with a zero terminator, then the
    // value "v".
    for (int i = 0; i < 65536; ++i)
        ape += Little32(1) + Little32(0) + "Key" + std::to_string(i) + std::string(1, '\0') + "v";
    // Footer fields: preamble, version 2000, size of the items plus this 32-byte footer, item
    // count, flags 0 and 8 reserved bytes. It sits at the very end of the file, where APE footers
    // are read from.
    ape += "APETAGEX" + Little32(2000) + Little32(static_cast<uint32_t>(ape.size() + 32)) + Little32(65536) +
           Little32(0) + std::string(8, '\0');
    g_hostile.push_back(g_dir + "/items.tta");
    WriteAll(g_hostile.back(), ReadAll(ttaPath) + ape);
    // ID3v2 before a FLAC stream, and as a WAV file's "id3 " chunk.
    const std::string id3 = ManyKeysId3(100000);
    g_hostile.push_back(g_dir + "/keys.flac");
    // The ID3v2 tag comes before the "fLaC" marker.
    WriteAll(g_hostile.back(), id3 + flac);
    std::string wav = ReadAll(wavPath);
    // RIFF chunk: id, little-endian size, data, plus a pad byte when the size is odd, because
    // chunks are word-aligned.
    wav += "id3 " + Little32(static_cast<uint32_t>(id3.size())) + id3 + std::string(id3.size() % 2, '\0');
    // The RIFF size at offset 4 counts everything after the 8 bytes of "RIFF" and the size itself.
    wav.replace(4, 4, Little32(static_cast<uint32_t>(wav.size() - 8)));
    g_hostile.push_back(g_dir + "/keys.wav");
    WriteAll(g_hostile.back(), wav);
    // Only the intermediate files go here; plain.flac stays as the reference, and plain.mp3 is
    // removed in main.
    for (const std::string &plain : {m4aPath, ttaPath, wavPath}) unlink(plain.c_str());
    return true;
}

void BM_HostileTags(benchmark::State &state) {
    // One run per file, chosen by the range argument; each runs a single iteration.
    const std::string &path = g_hostile[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        // A decode-only float stream, so no output device is needed. The timed span covers open,
        // twelve reads and free.
        HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        if (!h) {
            state.SkipWithError("cannot open the file");
            return;
        }
        // Each of the twelve field formats is read once; DoNotOptimize keeps each result from
        // being discarded.
        for (const char *f : {"%TITL", "%ARTI", "%ALBM", "%GNRE", "%YEAR", "%CMNT", "%TRCK", "%COMP", "%COPY",
                              "%SUBT", "%AART", "%DISC"})
            benchmark::DoNotOptimize(TAGS_Read(h, f));
        BASS_StreamFree(h);
        const double seconds = ThreadCpuSeconds() - start;
        // Kept for main, which compares each file against entry 0.
        g_hostileSeconds[static_cast<size_t>(state.range(0))] = seconds;
        state.SetIterationTime(seconds);
    }
    // The label is the file name without its folder.
    state.SetLabel(path.substr(path.find_last_of('/') + 1));
}

void BM_DecodeMp3Bass(benchmark::State &state) {
    // 64 KiB per read.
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
            // BASS_ChannelGetData returns -1 at the end of the stream or on error, and either case
            // ends the loop.
            DWORD got = BASS_ChannelGetData(h, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (got == static_cast<DWORD>(-1)) break;
            total += got;
        }
        BASS_StreamFree(h);
        benchmark::DoNotOptimize(total);
        // Wall time of open, full decode and free; the last of the three iterations is the one
        // main prints.
        g_bassSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(g_bassSeconds);
    }
}

void BM_DecodeMp3Ffmpeg(benchmark::State &state) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // ffmpeg decodes into the null muxer; the time also includes starting the process.
        if (!RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", g_mp3, "-f", "null", "-"})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        g_ffmpegSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(g_ffmpegSeconds);
    }
}

void BM_PlaybackCpuNoSound(benchmark::State &state) {
    // Ten seconds of playback, scaled to one minute: 0.05 s of CPU becomes 0.05 × 60 / 10 = 0.3 s
    // per minute.
    const double seconds = 10.0;
    for (auto _ : state) {
        // Without the decode flag the stream plays on the device set up by BASS_Init, which main
        // opens as device 0, the no-sound device.
        HSTREAM h = BASS_StreamCreateFile(FALSE, g_mp3.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
        double cpuBefore = ProcessCpuSeconds();
        BASS_ChannelPlay(h, FALSE);
        // The sleeping thread uses no CPU, so the figure is mostly the library's own playback
        // work.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        double cpu = ProcessCpuSeconds() - cpuBefore;
        BASS_StreamFree(h);
        g_cpuPerMinute = cpu * 60.0 / seconds;
        state.counters["cpu_s_per_min"] = g_cpuPerMinute;
    }
}

// With manual time, the reported time is what SetIterationTime gives, not the loop's wall time.
BENCHMARK(BM_DecodeMp3Bass)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3Ffmpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackCpuNoSound)->Iterations(1)->Unit(benchmark::kMillisecond);
// Nine runs, one per entry of g_hostile.
BENCHMARK(BM_HostileTags)->DenseRange(0, 8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // mkdtemp replaces the XXXXXX in place, so dir then holds the real folder name.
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
    // Set before MakeHostileFiles, which builds all its paths from it.
    g_dir = dir;
    if (!MakeHostileFiles()) {
        fprintf(stderr, "could not make the hostile tag files with ffmpeg\n");
        return 1;
    }
    // Sized only now, once the full file list is known.
    g_hostileSeconds.assign(g_hostile.size(), 0.0);
    // Device 0 is the no-sound device; the library must be set up before any stream is made.
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) {
        fprintf(stderr, "BASS_Init failed: %d\n", BASS_ErrorGetCode());
        return 1;
    }
    // If the plugin does not load, addon is 0 and the free after the runs is skipped.
    const HPLUGIN addon = BASS_PluginLoad("bass_ffmpeg.so", 0);
    // The first open loads FFmpeg: done before the figures.
    BASS_StreamFree(BASS_StreamCreateFile(FALSE, g_hostile[0].c_str(), 0, 0, BASS_STREAM_DECODE));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (addon) BASS_PluginFree(addon);
    BASS_Free();
    // Entry 0 is the reference; a line is printed only when both the reference and that file have
    // a time.
    for (size_t i = 1; i < g_hostile.size(); ++i)
        if (g_hostileSeconds[0] > 0.0 && g_hostileSeconds[i] > 0.0)
            printf("Open and tags of %s: %.3f s of the thread's CPU, %.3f s more than a plain file (goal <= 0.5)\n",
                   g_hostile[i].substr(g_hostile[i].find_last_of('/') + 1).c_str(), g_hostileSeconds[i],
                   g_hostileSeconds[i] - g_hostileSeconds[0]);
    for (const std::string &file : g_hostile) unlink(file.c_str());
    // plain.mp3 is not in g_hostile, so it is removed on its own.
    unlink((g_dir + "/plain.mp3").c_str());
    if (g_ffmpegSeconds > 0.0 && g_bassSeconds > 0.0)
        printf("Decode time ratio libbass / ffmpeg: %.3f (goal <= 1.15)\n", g_bassSeconds / g_ffmpegSeconds);
    if (g_cpuPerMinute > 0.0) printf("CPU seconds per minute of playback on the no-sound device: %.3f\n", g_cpuPerMinute);
    unlink(g_mp3.c_str());
    // rmdir succeeds only once every file in the folder has been removed.
    rmdir(dir);
    return 0;
}

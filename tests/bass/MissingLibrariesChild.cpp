// Started by the set-up tests with FFmpeg, libcurl and SDL2 shadowed by an
// empty library: makes the calls that need them, and some that need none,
// and prints one line per call: "<name> <succeeded 0/1> <error code>".
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bass.h"

namespace {

void Report(const char *name, bool succeeded) {
    std::printf("%s %d %d\n", name, succeeded ? 1 : 0, BASS_ErrorGetCode());
}

DWORD Silence(HSTREAM, void *buffer, DWORD length, void *) {
    std::fill_n(static_cast<char *>(buffer), length, 0);
    return length;
}

}  // namespace

// Arguments: a WAV file, a FLAC file, a module, and a file name to encode to.
int main(int argc, char **argv) {
    if (argc != 5) return 2;
    const char *wav = argv[1], *flac = argv[2], *module = argv[3], *encoded = argv[4];

    Report("init_default_device", BASS_Init(-1, 44100, 0, nullptr, nullptr));
    BASS_DEVICEINFO device{};
    Report("default_device_info", BASS_GetDeviceInfo(1, &device));
    Report("record_init", BASS_RecordInit(-1));
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) return 3;
    Report("no_sound_device_info", BASS_GetDeviceInfo(0, &device));

    Report("wav_file", BASS_StreamCreateFile(FALSE, wav, 0, 0, 0) != 0);
    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Report("wav_memory", BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), 0) != 0);
    Report("addon_load", BASS_PluginLoad("bass_ffmpeg.so", 0) != 0);
    Report("flac_file_with_addon", BASS_StreamCreateFile(FALSE, flac, 0, 0, 0) != 0);
    // Never reached: the stream fails before anything connects.
    Report("url", BASS_StreamCreateURL("http://127.0.0.1:9/radio", 0, 0, nullptr, nullptr) != 0);

    const HMUSIC music = BASS_MusicLoad(FALSE, module, 0, 0, 0, 44100);
    Report("module_load", music != 0);
    Report("module_play", BASS_ChannelPlay(music, FALSE));
    const HSTREAM sameRate = BASS_StreamCreate(44100, 2, 0, Silence, nullptr);
    Report("user_stream_play_at_output_rate", BASS_ChannelPlay(sameRate, FALSE));
    const HSTREAM otherRate = BASS_StreamCreate(22050, 2, 0, Silence, nullptr);
    Report("user_stream_play_at_other_rate", BASS_ChannelPlay(otherRate, FALSE));

    BASS_ACMFORMAT format{};
    Report("acm_format", BASS_Encode_GetACMFormat(sameRate, &format, sizeof format, nullptr, 0) != 0);
    format.wFormatTag = WAVE_FORMAT_PCM;
    std::snprintf(format.codec, sizeof format.codec, "pcm_s16le");
    Report("acm_file", BASS_Encode_StartACMFile(sameRate, &format, 0, encoded) != 0);

    BASS_Free();
    return 0;
}

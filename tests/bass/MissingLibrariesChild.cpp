// Started by the set-up tests with some of the libraries the sound library
// opens on first use missing: makes the calls that need them, and some that
// need none, and prints one line per call: "<name> <succeeded 0/1> <error code>".
//
// A library is missing either because an empty library shadows it (on
// LD_LIBRARY_PATH) or because its file name is in BASS_TEST_REFUSED_LIBRARIES
// (separated by ':'), which this program's own dlopen refuses. The second way
// is for libraries others need: Debian's FFmpeg links libopenmpt, which links
// libmpg123, so shadowing those would take FFmpeg away too.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bass.h"

namespace {

bool Refused(const char *file) {
    const char *list = std::getenv("BASS_TEST_REFUSED_LIBRARIES");
    if (!file || !list) return false;
    const std::string names = std::string(":") + list + ":";
    return names.find(std::string(":") + file + ":") != std::string::npos;
}

}  // namespace

// Found before the C library's dlopen by the libraries this program loads
// (the executable comes first in their symbol lookup).
extern "C" void *dlopen(const char *file, int mode) {
    using DlopenFn = void *(*)(const char *, int);
    static const auto next = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
    if (Refused(file)) return nullptr;
    return next(file, mode);
}

namespace {

bool Report(const char *name, bool succeeded) {
    std::printf("%s %d %d\n", name, succeeded ? 1 : 0, BASS_ErrorGetCode());
    return succeeded;
}

DWORD Silence(HSTREAM, void *buffer, DWORD length, void *) {
    std::fill_n(static_cast<char *>(buffer), length, 0);
    return length;
}

// The drive of the CD image named `product`, or 0 when there is none.
DWORD ImageDrive(const char *product) {
    BASS_CD_INFO info;
    for (DWORD i = 0; i < 64 && BASS_CD_GetInfo(i, &info); ++i)
        if (std::strcmp(info.product, product) == 0) return i;
    return 0;
}

}  // namespace

// Arguments: a WAV file, a FLAC file, a module, a file name to encode to, an
// MP3 file, and the file name of a CD image listed in VELMORA_CD_IMAGES.
int main(int argc, char **argv) {
    if (argc != 7) return 2;
    const char *wav = argv[1], *flac = argv[2], *module = argv[3], *encoded = argv[4], *mp3 = argv[5];
    const char *image = argv[6];

    // Where SDL2 loads and finds a device, the rest runs on the no-sound one.
    if (Report("init_default_device", BASS_Init(-1, 44100, 0, nullptr, nullptr))) BASS_Free();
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
    Report("mp3_file", BASS_StreamCreateFile(FALSE, mp3, 0, 0, 0) != 0);
    // Never reached: the stream fails before anything connects.
    Report("url", BASS_StreamCreateURL("http://127.0.0.1:9/radio", 0, 0, nullptr, nullptr) != 0);

    const HMUSIC music = BASS_MusicLoad(FALSE, module, 0, 0, 0, 44100);
    Report("module_load", music != 0);
    Report("module_play", BASS_ChannelPlay(music, FALSE));
    const HSTREAM sameRate = BASS_StreamCreate(44100, 2, 0, Silence, nullptr);
    Report("user_stream_play_at_output_rate", BASS_ChannelPlay(sameRate, FALSE));
    const HSTREAM otherRate = BASS_StreamCreate(22050, 2, 0, Silence, nullptr);
    Report("user_stream_play_at_other_rate", BASS_ChannelPlay(otherRate, FALSE));
    float spectrum[256];
    Report("fft_data", BASS_ChannelGetData(sameRate, spectrum, BASS_DATA_FFT512) != static_cast<DWORD>(-1));
    float samples[256];
    Report("sample_data", BASS_ChannelGetData(sameRate, samples, sizeof samples | BASS_DATA_FLOAT) !=
                              static_cast<DWORD>(-1));

    const DWORD drive = ImageDrive(image);
    BASS_CD_INFO info{};
    Report("cd_info", BASS_CD_GetInfo(drive, &info));
    Report("cd_tracks", BASS_CD_GetTracks(drive) != static_cast<DWORD>(-1));
    Report("cd_stream", BASS_CD_StreamCreate(drive, 0, 0) != 0);

    BASS_ACMFORMAT format{};
    Report("acm_format", BASS_Encode_GetACMFormat(sameRate, &format, sizeof format, nullptr, 0) != 0);
    format.wFormatTag = WAVE_FORMAT_PCM;
    std::snprintf(format.codec, sizeof format.codec, "pcm_s16le");
    Report("acm_file", BASS_Encode_StartACMFile(sameRate, &format, 0, encoded) != 0);

    BASS_Free();
    return 0;
}

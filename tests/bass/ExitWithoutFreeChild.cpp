// Started by the set-up tests: plays on the no-sound device and ends the
// process without BASS_Free, which must still exit cleanly.
#include <cstdlib>

#include "bass.h"

int main() {
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) return 2;
    HSTREAM stream = BASS_StreamCreate(44100, 2, 0, STREAMPROC_DUMMY, nullptr);
    if (!stream || !BASS_ChannelPlay(stream, FALSE)) return 3;
    std::exit(0);
}

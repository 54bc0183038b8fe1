#pragma once
// One LV2 effect running as a DSP on a sound library channel.
#include <lilv/lilv.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bass.h"

namespace bassvst {

class Editor;
struct World;

struct Param {
    uint32_t port = 0;
    std::string name, symbol, unit;
    float min = 0.0f, max = 1.0f, def = 0.0f;
    std::atomic<float> value{0.0f};  // in the port's own units; read by the mixing thread

    float Normalised() const;
    void SetNormalised(float v);
    void SetPlain(float v);
};

struct Program {
    const LilvNode *uri = nullptr;
    std::string label;
};

struct Effect {
    ~Effect();

    DWORD handle = 0;
    DWORD channel = 0;
    HDSP dsp = 0;
    const LilvPlugin *plugin = nullptr;
    World *world = nullptr;  // the lilv world that holds the plug-in
    std::string name, author, uri;
    DWORD freq = 44100, chans = 2;
    std::vector<LilvInstance *> instances;
    std::vector<uint32_t> audioIn, audioOut;
    std::vector<std::unique_ptr<Param>> params;
    std::vector<Program> programs;
    LilvNodes *presetNodes = nullptr;
    int program = 0;
    std::vector<float> programValues;  // answer of BASS_VST_GetProgramParam

    // Per instance: one float per port (control values) and the audio and
    // atom buffers, all allocated before processing starts.
    struct Buffers {
        std::vector<float> controls;
        std::vector<std::vector<float>> audio;  // indexed like audioIn then audioOut
        std::vector<std::vector<uint64_t>> atoms;
        std::vector<std::pair<uint32_t, bool>> atomPorts;  // port, is input
    };
    std::vector<Buffers> buffers;
    std::atomic<bool> bypass{false};
    std::atomic<bool> resetPending{false};
    std::unique_ptr<Editor> editor;

    void Process(float *buf, DWORD frames);
    Param *ParamOfPort(uint32_t port);
    Param *ParamOfSymbol(const char *symbol);
};

}  // namespace bassvst

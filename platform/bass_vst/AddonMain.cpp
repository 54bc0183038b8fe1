// bass_vst.so: runs LV2 effects as DSPs on the channels of libbass.so.
// The entry points keep the add-on's published names and meanings; see
// include/bass_vst.h for how LV2 plug-ins map onto them.
#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "Editor.h"
#include "Effect.h"
#include "Host.h"
#include "bass_vst.h"

namespace bassvst {

float Param::Normalised() const {
    // Maps the plain value onto 0..1 over the range: min -12, max 12 and value 6 give 0.75. A
    // range whose max is not above min gives 0.
    return max > min ? std::clamp((value.load() - min) / (max - min), 0.0f, 1.0f) : 0.0f;
}
// The inverse, after clamping v to 0..1: 0.25 on -12..12 gives -6.
void Param::SetNormalised(float v) { value.store(min + std::clamp(v, 0.0f, 1.0f) * (max - min)); }
// Plain values are clamped into min..max, the path preset values take.
void Param::SetPlain(float v) { value.store(std::clamp(v, min, max)); }

Effect::~Effect() {
    editor.reset();
    // Every instance was activated in MakeEffect, and an activated LV2 instance is deactivated
    // before it is freed.
    for (LilvInstance *inst : instances) {
        lilv_instance_deactivate(inst);
        lilv_instance_free(inst);
    }
    lilv_nodes_free(presetNodes);
}

Param *Effect::ParamOfPort(uint32_t port) {
    // Linear search; the first match wins, and an unknown port gives null.
    for (auto &p : params)
        if (p->port == port) return p.get();
    return nullptr;
}

Param *Effect::ParamOfSymbol(const char *symbol) {
    for (auto &p : params)
        if (p->symbol == symbol) return p.get();
    return nullptr;
}

// Mixing thread: no allocation, no locks.
void Effect::Process(float *buf, DWORD frames) {
    // Bypass returns with the buffer untouched.
    if (bypass.load()) return;
    // exchange reads and clears the flag in one step, so a Resume that lands after it is kept for
    // the next call rather than lost.
    if (resetPending.exchange(false)) {
        for (LilvInstance *inst : instances) {
            lilv_instance_deactivate(inst);
            lilv_instance_activate(inst);
        }
    }
    // Copies every parameter into each instance's control slots once per call. Relaxed loads are
    // enough, since only the value itself is read.
    for (auto &b : buffers)
        for (auto &p : params) b.controls[p->port] = p->value.load(std::memory_order_relaxed);
    const size_t nIn = audioIn.size(), nOut = audioOut.size();
    // More than one instance means MakeEffect made one mono instance per channel.
    const bool perChannel = instances.size() > 1;
    // Works in pieces of at most kBlockFrames, the size of each audio port buffer; whatever is
    // left over runs as a shorter last piece.
    for (DWORD done = 0; done < frames;) {
        const DWORD n = std::min<DWORD>(kBlockFrames, frames - done);
        float *block = buf + size_t(done) * chans;
        for (size_t k = 0; k < instances.size(); ++k) {
            Buffers &b = buffers[k];
            for (size_t j = 0; j < nIn; ++j) {
                // Per-channel instance k reads channel k. Otherwise input j reads channel j, and
                // inputs beyond the channel count repeat the last channel, so a stereo plug-in on
                // a mono channel gets channel 0 on both inputs.
                DWORD c = perChannel ? DWORD(k) : std::min<DWORD>(DWORD(j), chans - 1);
                float *dst = b.audio[j].data();
                for (DWORD f = 0; f < n; ++f) dst[f] = block[size_t(f) * chans + c];
            }
            for (size_t j = 0; j < b.atomPorts.size(); ++j) {
                auto *seq = reinterpret_cast<LV2_Atom_Sequence *>(b.atoms[j].data());
                // Atom sizes are reset before each run: inputs to an empty sequence and outputs to
                // their full capacity, since the plug-in may have written over both.
                seq->atom.size = b.atomPorts[j].second ? sizeof(LV2_Atom_Sequence_Body) : kAtomBytes - sizeof(LV2_Atom);
            }
            lilv_instance_run(instances[k], n);
        }
        // Writes channel c back from instance c's one output, or else from output c. Channels
        // beyond the outputs repeat the last output, so a mono-out plug-in on a stereo channel
        // fills both from output 0.
        for (DWORD c = 0; c < chans; ++c) {
            const float *src = perChannel ? buffers[c].audio[nIn].data()
                                          : buffers[0].audio[nIn + std::min<size_t>(c, nOut - 1)].data();
            for (DWORD f = 0; f < n; ++f) block[size_t(f) * chans + c] = src[f];
        }
        done += n;
    }
}

}  // namespace bassvst

using namespace bassvst;

namespace {

// Guards gEffects and gNextHandle.
std::mutex gLock;
// Never destroyed: an effect left on a channel may still run while the
// process exits.
std::map<DWORD, std::unique_ptr<Effect>> &gEffects = *new std::map<DWORD, std::unique_ptr<Effect>>;
// Each new effect takes the next handle from here.
DWORD gNextHandle = 0x56000001;

Effect *Find(DWORD handle) {
    // The lock is held only for the lookup, and an unknown handle gives null.
    std::lock_guard guard(gLock);
    auto it = gEffects.find(handle);
    return it == gEffects.end() ? nullptr : it->second.get();
}

Param *ParamAt(DWORD handle, int index) {
    Effect *e = Find(handle);
    // Null for an unknown handle or for an index outside params, negative ones included.
    return e && index >= 0 && size_t(index) < e->params.size() ? e->params[index].get() : nullptr;
}

void RunDsp(HDSP, DWORD, void *buffer, DWORD length, void *user) {
    auto *e = static_cast<Effect *>(user);
    // length is in bytes of interleaved floats: 8192 bytes on a stereo channel give 8192 / (4 × 2)
    // = 1024 frames. The max with 1 keeps a zero channel count from dividing by zero.
    e->Process(static_cast<float *>(buffer), length / (sizeof(float) * std::max<DWORD>(e->chans, 1)));
}

void CopyText(char *dst, size_t size, const std::string &src) {
    // snprintf cuts the text to fit and terminates it, so long names arrive truncated.
    std::snprintf(dst, size, "%s", src.c_str());
}

std::string NodeText(LilvNode *node) {
    // Takes ownership of node and frees it; a null node gives an empty string.
    std::string text = node ? lilv_node_as_string(node) : "";
    lilv_node_free(node);
    return text;
}

// The symbol of a standard unit, for when the units vocabulary is not loaded.
std::string UnitOfUri(const std::string &uri) {
    static const std::map<std::string, std::string> kSymbols{
        {"db", "dB"}, {"hz", "Hz"}, {"khz", "kHz"}, {"ms", "ms"}, {"s", "s"}, {"pc", "%"},
        {"bpm", "BPM"}, {"cent", "ct"}, {"semitone12TET", "semi"}, {"degree", "deg"}};
    // The name after the last '#' picks the symbol, so a URI ending in #khz gives kHz. A URI with
    // no '#' or with an unlisted name gives an empty string.
    auto at = uri.rfind('#');
    auto it = at == std::string::npos ? kSymbols.end() : kSymbols.find(uri.substr(at + 1));
    return it == kSymbols.end() ? std::string() : it->second;
}

// Reads the plug-in's ports, makes the instances (one per channel for a
// mono plug-in) and connects every port to buffers made here.
std::unique_ptr<Effect> MakeEffect(const LilvPlugin *plugin, World &w, DWORD freq, DWORD chans) {
    Host &h = Host::Get();
    auto e = std::make_unique<Effect>();
    e->plugin = plugin;
    e->world = &w;
    e->freq = freq;
    e->chans = chans;
    e->name = NodeText(lilv_plugin_get_name(plugin));
    e->author = NodeText(lilv_plugin_get_author_name(plugin));
    e->uri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> mins(ports), maxs(ports), defs(ports);
    // lilv leaves NaN where a port declares no minimum, maximum or default; those gaps are filled
    // in below.
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defs.data());
    std::vector<std::pair<uint32_t, bool>> atoms;
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort *port = lilv_plugin_get_port_by_index(plugin, i);
        const bool input = lilv_port_is_a(plugin, port, w.inputPort);
        // Audio ports are split by direction, atom ports are kept with their direction, and only
        // input control ports become parameters. Every other port still gets a control slot below.
        if (lilv_port_is_a(plugin, port, w.audioPort)) {
            (input ? e->audioIn : e->audioOut).push_back(i);
        } else if (lilv_port_is_a(plugin, port, w.atomPort)) {
            atoms.emplace_back(i, input);
        } else if (lilv_port_is_a(plugin, port, w.controlPort) && input) {
            auto p = std::make_unique<Param>();
            p->port = i;
            p->symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            p->name = NodeText(lilv_port_get_name(plugin, port));
            // A missing minimum becomes 0, a missing maximum 1, and a missing default the minimum.
            p->min = std::isnan(mins[i]) ? 0.0f : mins[i];
            p->max = std::isnan(maxs[i]) ? 1.0f : maxs[i];
            p->def = std::isnan(defs[i]) ? p->min : defs[i];
            p->value.store(p->def);
            if (LilvNode *unit = lilv_port_get(plugin, port, w.unitUnit)) {
                // The unit's symbol comes from the loaded vocabulary first, and from the unit
                // URI's fragment only when that finds none.
                p->unit = NodeText(lilv_world_get(w.world, unit, w.unitSymbol, nullptr));
                if (p->unit.empty() && lilv_node_is_uri(unit)) p->unit = UnitOfUri(lilv_node_as_uri(unit));
                lilv_node_free(unit);
            }
            e->params.push_back(std::move(p));
        }
    }
    // Without at least one audio input and one audio output there is no effect, and the caller
    // returns handle 0.
    if (e->audioIn.empty() || e->audioOut.empty()) return nullptr;
    // A mono plug-in on a channel with several channels runs once per channel, so a stereo channel
    // gets 2 instances. A stereo plug-in on a 6-channel one gets just 1.
    const bool perChannel = e->audioIn.size() == 1 && e->audioOut.size() == 1 && chans > 1;
    const size_t count = perChannel ? chans : 1;
    e->buffers.resize(count);
    for (size_t k = 0; k < count; ++k) {
        LilvInstance *inst = lilv_plugin_instantiate(plugin, freq, h.Features());
        // Returning here destroys e, whose destructor frees the instances already made.
        if (!inst) return nullptr;
        e->instances.push_back(inst);
        auto &b = e->buffers[k];
        // Every port gets a float slot first, so ports other than audio and atom, output controls
        // included, have somewhere to write. Audio and atom ports are reconnected to their own
        // buffers below.
        b.controls.assign(ports, 0.0f);
        for (auto &p : e->params) b.controls[p->port] = p->def;
        for (uint32_t i = 0; i < ports; ++i) lilv_instance_connect_port(inst, i, &b.controls[i]);
        // Inputs come first and outputs after them, the layout Process reads with offset nIn.
        b.audio.assign(e->audioIn.size() + e->audioOut.size(), std::vector<float>(kBlockFrames, 0.0f));
        for (size_t j = 0; j < e->audioIn.size(); ++j) lilv_instance_connect_port(inst, e->audioIn[j], b.audio[j].data());
        for (size_t j = 0; j < e->audioOut.size(); ++j)
            lilv_instance_connect_port(inst, e->audioOut[j], b.audio[e->audioIn.size() + j].data());
        // Atom ports get an empty input sequence and room for output.
        b.atomPorts = atoms;
        // Stored as uint64_t so each sequence is 8-byte aligned.
        b.atoms.assign(atoms.size(), std::vector<uint64_t>(kAtomBytes / sizeof(uint64_t), 0));
        for (size_t j = 0; j < atoms.size(); ++j) {
            auto *seq = reinterpret_cast<LV2_Atom_Sequence *>(b.atoms[j].data());
            seq->atom.type = h.Map(LV2_ATOM__Sequence);
            seq->atom.size = atoms[j].second ? sizeof(LV2_Atom_Sequence_Body) : kAtomBytes - sizeof(LV2_Atom);
            lilv_instance_connect_port(inst, atoms[j].first, seq);
        }
        // Each instance is activated only once every one of its ports is connected.
        lilv_instance_activate(inst);
    }
    // Programs: the plug-in's presets.
    e->presetNodes = lilv_plugin_get_related(plugin, w.presetClass);
    LILV_FOREACH (nodes, i, e->presetNodes) {
        const LilvNode *preset = lilv_nodes_get(e->presetNodes, i);
        lilv_world_load_resource(w.world, preset);
        std::string label = NodeText(lilv_world_get(w.world, preset, w.rdfsLabel, nullptr));
        e->programs.push_back({preset, label.empty() ? lilv_node_as_uri(preset) : label});
    }
    // lilv gives no fixed order; program numbers must not move between streams.
    std::sort(e->programs.begin(), e->programs.end(), [](const Program &a, const Program &b) {
        return std::strcmp(lilv_node_as_uri(a.uri), lilv_node_as_uri(b.uri)) < 0;
    });
    return e;
}

// Where a preset's port values go: the running parameters, or (when values
// is set) a copy in plain units, one per parameter.
struct PresetTarget {
    Effect *effect;
    // A null values means the preset is applied to the running parameters.
    std::vector<float> *values;
};

// Only float, double and int values of matching size are taken, and any other type is ignored.
// Every parameter with the symbol gets the value, clamped to its range on either path.
void SetPortValue(const char *symbol, void *user, const void *value, uint32_t size, uint32_t type) {
    auto *target = static_cast<PresetTarget *>(user);
    Effect *e = target->effect;
    Host &h = Host::Get();
    float v;
    if (type == h.Map(LV2_ATOM__Float) && size == sizeof(float)) v = *static_cast<const float *>(value);
    else if (type == h.Map(LV2_ATOM__Double) && size == sizeof(double)) v = float(*static_cast<const double *>(value));
    else if (type == h.Map(LV2_ATOM__Int) && size == sizeof(int32_t)) v = float(*static_cast<const int32_t *>(value));
    else return;
    for (size_t i = 0; i < e->params.size(); ++i) {
        Param &p = *e->params[i];
        if (p.symbol != symbol) continue;
        if (target->values) (*target->values)[i] = std::clamp(v, p.min, p.max);
        else p.SetPlain(v);
    }
}

bool EmitPreset(Effect *e, int index, std::vector<float> *values = nullptr) {
    // Returns false for a null effect, for an index outside programs, or for a preset lilv cannot
    // turn into a state; values is passed on to SetPortValue.
    if (!e || index < 0 || size_t(index) >= e->programs.size()) return false;
    Host &h = Host::Get();
    LilvState *state = lilv_state_new_from_world(e->world->world, h.UridMap(), e->programs[index].uri);
    if (!state) return false;
    PresetTarget target{e, values};
    lilv_state_emit_port_values(state, SetPortValue, &target);
    lilv_state_free(state);
    return true;
}

}  // namespace

extern "C" {

BASS_VST_EXPORT(DWORD) BASS_VST_ChannelSetDSP(DWORD chan, const void *effect, DWORD, int priority) {
    // The third argument is ignored. The effect is built for the channel's current rate and
    // channel count, and any failure returns 0.
    BASS_CHANNELINFO info{};
    if (!effect || !BASS_ChannelGetInfo(chan, &info) || info.chans == 0) return 0;
    World *world = nullptr;
    const LilvPlugin *plugin = Host::Get().Find(static_cast<const char *>(effect), &world);
    if (!plugin) return 0;
    std::unique_ptr<Effect> e = MakeEffect(plugin, *world, info.freq, info.chans);
    if (!e) return 0;
    e->channel = chan;
    // RunDsp receives e.get(). Moving e into gEffects keeps that address, and the map owns the
    // effect until it is removed.
    e->dsp = BASS_ChannelSetDSP(chan, RunDsp, e.get(), priority);
    // If libbass refuses the DSP, e is freed on return.
    if (!e->dsp) return 0;
    std::lock_guard guard(gLock);
    // The handle is taken under gLock, so concurrent calls get distinct handles.
    e->handle = gNextHandle++;
    DWORD handle = e->handle;
    gEffects.emplace(handle, std::move(e));
    return handle;
}

BASS_VST_EXPORT(BOOL) BASS_VST_ChannelRemoveDSP(DWORD chan, DWORD vstHandle) {
    std::unique_ptr<Effect> e;
    {
        std::lock_guard guard(gLock);
        auto it = gEffects.find(vstHandle);
        // chan 0 matches any channel; otherwise the handle must belong to chan.
        if (it == gEffects.end() || (chan != 0 && it->second->channel != chan)) return FALSE;
        // The effect leaves the map under the lock, but its DSP is removed outside it. The effect
        // itself is freed when this function returns, after that removal.
        e = std::move(it->second);
        gEffects.erase(it);
    }
    // Waits for a running callback; a channel already freed took its DSP along.
    BASS_ChannelRemoveDSP(e->channel, e->dsp);
    return TRUE;
}

BASS_VST_EXPORT(BOOL) BASS_VST_EmbedEditor(DWORD vstHandle, BASS_VST_WINDOW parentWindow) {
    Effect *e = Find(vstHandle);
    if (!e) return FALSE;
    // Any open editor is closed first, so a parent window of 0 only closes it.
    e->editor.reset();
    if (parentWindow == 0) return TRUE;
    e->editor = Editor::Open(*e, parentWindow);
    return e->editor != nullptr;
}

// The scope is accepted and not stored; only the handle is checked.
BASS_VST_EXPORT(BOOL) BASS_VST_SetScope(DWORD vstHandle, DWORD) { return Find(vstHandle) != nullptr; }

BASS_VST_EXPORT(BOOL) BASS_VST_GetInfo(DWORD vstHandle, BASS_VST_INFO *ret) {
    Effect *e = Find(vstHandle);
    if (!e || !ret) return FALSE;
    *ret = BASS_VST_INFO{};
    ret->channelHandle = e->channel;
    CopyText(ret->effectName, sizeof ret->effectName, e->name);
    CopyText(ret->vendorName, sizeof ret->vendorName, e->author);
    // The product name is the plug-in's URI.
    CopyText(ret->productName, sizeof ret->productName, e->uri);
    ret->chansIn = DWORD(e->audioIn.size());
    ret->chansOut = DWORD(e->audioOut.size());
    ret->hasEditor = Editor::Available(*e) ? 1 : 0;
    ret->dspHandle = e->dsp;
    return TRUE;
}

BASS_VST_EXPORT(float) BASS_VST_GetParam(DWORD vstHandle, int paramIndex) {
    Param *p = ParamAt(vstHandle, paramIndex);
    return p ? p->Normalised() : 0.0f;
}

BASS_VST_EXPORT(BOOL) BASS_VST_SetParam(DWORD vstHandle, int paramIndex, float value) {
    Param *p = ParamAt(vstHandle, paramIndex);
    if (!p) return FALSE;
    p->SetNormalised(value);
    // The editor, if one is open, is told the plain value after clamping.
    if (Effect *e = Find(vstHandle); e && e->editor) e->editor->PortChanged(p->port, p->value.load());
    return TRUE;
}

BASS_VST_EXPORT(int) BASS_VST_GetParamCount(DWORD vstHandle) {
    Effect *e = Find(vstHandle);
    return e ? int(e->params.size()) : 0;
}

BASS_VST_EXPORT(BOOL) BASS_VST_GetParamInfo(DWORD vstHandle, int paramIndex, BASS_VST_PARAM_INFO *ret) {
    Param *p = ParamAt(vstHandle, paramIndex);
    if (!p || !ret) return FALSE;
    *ret = BASS_VST_PARAM_INFO{};
    CopyText(ret->name, sizeof ret->name, p->name);
    CopyText(ret->unit, sizeof ret->unit, p->unit);
    // display shows the plain value, not the normalised one.
    std::snprintf(ret->display, sizeof ret->display, "%g", double(p->value.load()));
    // Normalised by the same formula as Normalised, but without the clamp, and 0 for an empty
    // range.
    ret->defaultValue = p->max > p->min ? (p->def - p->min) / (p->max - p->min) : 0.0f;
    return TRUE;
}

BASS_VST_EXPORT(BOOL) BASS_VST_Resume(DWORD vstHandle) {
    Effect *e = Find(vstHandle);
    if (!e) return FALSE;
    // Only sets the flag; the next Process call reactivates every instance on the mixing thread.
    e->resetPending.store(true);
    return TRUE;
}

// The callback is not stored; only the handle is checked.
BASS_VST_EXPORT(BOOL) BASS_VST_SetCallback(DWORD vstHandle, BASS_VST_PROC *, void *) {
    return Find(vstHandle) != nullptr;
}

// Any non-null language is accepted and not used.
BASS_VST_EXPORT(BOOL) BASS_VST_SetLanguage(const char *lang) { return lang != nullptr; }

BASS_VST_EXPORT(BOOL) BASS_VST_GetBypass(DWORD vstHandle) {
    Effect *e = Find(vstHandle);
    return e && e->bypass.load();
}

BASS_VST_EXPORT(BOOL) BASS_VST_SetBypass(DWORD vstHandle, BOOL state) {
    Effect *e = Find(vstHandle);
    if (!e) return FALSE;
    e->bypass.store(state != FALSE);
    return TRUE;
}

BASS_VST_EXPORT(const float *) BASS_VST_GetProgramParam(DWORD vstHandle, int programIndex) {
    Effect *e = Find(vstHandle);
    // The returned array is e->programValues, which the next call on this effect overwrites; its
    // values are normalised to 0..1 over each range.
    if (!e || programIndex < 0 || size_t(programIndex) >= e->programs.size()) return nullptr;
    // Ports the preset leaves out keep their defaults.
    std::vector<float> plain;
    for (auto &p : e->params) plain.push_back(p->def);
    // EmitPreset writes clamped plain values into plain and leaves the running parameters alone.
    EmitPreset(e, programIndex, &plain);
    e->programValues.clear();
    for (size_t i = 0; i < e->params.size(); ++i) {
        const Param &p = *e->params[i];
        e->programValues.push_back(p.max > p.min ? (plain[i] - p.min) / (p.max - p.min) : 0.0f);
    }
    return e->programValues.data();
}

BASS_VST_EXPORT(BOOL) BASS_VST_SetProgramParam(DWORD vstHandle, int programIndex, const float *param, DWORD length) {
    // Presets are read-only; the current program's values can be set.
    Effect *e = Find(vstHandle);
    if (!e || !param || programIndex != e->program) return FALSE;
    // Writes min(length, parameter count) values as normalised ones; a shorter array leaves the
    // remaining parameters unchanged.
    for (DWORD i = 0; i < length && i < e->params.size(); ++i) e->params[i]->SetNormalised(param[i]);
    return TRUE;
}

BASS_VST_EXPORT(int) BASS_VST_GetProgramCount(DWORD vstHandle) {
    Effect *e = Find(vstHandle);
    return e ? int(e->programs.size()) : 0;
}

BASS_VST_EXPORT(int) BASS_VST_GetProgram(DWORD vstHandle) {
    Effect *e = Find(vstHandle);
    return e ? e->program : 0;
}

BASS_VST_EXPORT(BOOL) BASS_VST_SetProgram(DWORD vstHandle, int programIndex) {
    Effect *e = Find(vstHandle);
    // EmitPreset also handles a null e and a bad index, so e is used below only after it returned
    // true.
    if (!EmitPreset(e, programIndex)) return FALSE;
    e->program = programIndex;
    if (e->editor)
        for (auto &p : e->params) e->editor->PortChanged(p->port, p->value.load());
    return TRUE;
}

BASS_VST_EXPORT(const char *) BASS_VST_GetProgramName(DWORD vstHandle, int programIndex) {
    Effect *e = Find(vstHandle);
    if (!e || programIndex < 0 || size_t(programIndex) >= e->programs.size()) return nullptr;
    // The pointer stays valid until the label is changed or the effect is removed.
    return e->programs[programIndex].label.c_str();
}

BASS_VST_EXPORT(BOOL) BASS_VST_SetProgramName(DWORD vstHandle, int programIndex, const char *name) {
    Effect *e = Find(vstHandle);
    if (!e || !name || programIndex < 0 || size_t(programIndex) >= e->programs.size()) return FALSE;
    // Renames only the in-memory label; the preset itself is untouched.
    e->programs[programIndex].label = name;
    return TRUE;
}

// LV2 instruments are not hosted: no channels of their own, no MIDI events.
BASS_VST_EXPORT(DWORD) BASS_VST_ChannelCreate(DWORD, DWORD, const void *, DWORD) { return 0; }
BASS_VST_EXPORT(BOOL) BASS_VST_ChannelFree(DWORD) { return FALSE; }
BASS_VST_EXPORT(BOOL) BASS_VST_ProcessEvent(DWORD, int, int, int) { return FALSE; }
BASS_VST_EXPORT(BOOL) BASS_VST_ProcessEventRaw(DWORD, const void *, DWORD) { return FALSE; }

}  // extern "C"

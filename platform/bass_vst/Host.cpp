// The lilv world of the add-on: created on first use and kept for the
// process, since plug-in descriptors point into it.
#include "Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <sys/stat.h>

namespace bassvst {

namespace {

// Trampolines for the URID features; the handle is the Host that the constructor stores in map_
// and unmap_.
LV2_URID MapUri(LV2_URID_Map_Handle handle, const char *uri) { return static_cast<Host *>(handle)->Map(uri); }
const char *UnmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<Host *>(handle)->Unmap(urid);
}

// True only when the path exists and is a directory; a failing stat counts as not a directory.
bool IsDirectory(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Never destroyed: effects still running on the mixing thread at exit point
// into its worlds.
Host &Host::Get() {
    static Host *host = new Host;
    return *host;
}

// Each world keeps its own URI nodes for querying ports, presets, units and UIs, because nodes
// belong to the world that made them.
World::World() {
    world = lilv_world_new();
    audioPort = lilv_new_uri(world, LV2_CORE__AudioPort);
    controlPort = lilv_new_uri(world, LV2_CORE__ControlPort);
    inputPort = lilv_new_uri(world, LV2_CORE__InputPort);
    outputPort = lilv_new_uri(world, LV2_CORE__OutputPort);
    atomPort = lilv_new_uri(world, LV2_ATOM__AtomPort);
    presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    rdfsLabel = lilv_new_uri(world, LILV_NS_RDFS "label");
    unitUnit = lilv_new_uri(world, LV2_UNITS__unit);
    unitSymbol = lilv_new_uri(world, LV2_UNITS__symbol);
    x11Ui = lilv_new_uri(world, LV2_UI__X11UI);
}

// The nodes are freed before the world that created them.
World::~World() {
    for (LilvNode *n : {audioPort, controlPort, inputPort, outputPort, atomPort, presetClass, rdfsLabel, unitUnit,
                        unitSymbol, x11Ui})
        lilv_node_free(n);
    lilv_world_free(world);
}

// The options point at maxBlock_ and minBlock_, and the features point at map_, unmap_ and
// options_. featureList_ must therefore not grow once features_ holds its addresses. Both the
// options list and features_ end with a zero or null entry.
Host::Host() {
    map_ = {this, MapUri};
    unmap_ = {this, UnmapUrid};
    LV2_URID intType = Map(LV2_ATOM__Int);
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, Map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlock_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    featureList_ = {
        {LV2_URID__map, &map_},
        {LV2_URID__unmap, &unmap_},
        {LV2_OPTIONS__options, options_.data()},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
    };
    for (auto &f : featureList_) features_.push_back(&f);
    features_.push_back(nullptr);
}

// IDs are 1-based positions in names_. The first new URI gets 1 and the second gets 2, while a
// repeated URI returns its old id, so 0 is never handed out.
LV2_URID Host::Map(const char *uri) {
    std::lock_guard guard(lock_);
    auto it = ids_.find(uri);
    if (it != ids_.end()) return it->second;
    names_.emplace_back(uri);
    LV2_URID id = static_cast<LV2_URID>(names_.size());
    ids_.emplace(uri, id);
    return id;
}

const char *Host::Unmap(LV2_URID urid) {
    std::lock_guard guard(lock_);
    // Unmap is the inverse of Map: urid 3 gives names_[2], and 0 or any id beyond those handed out
    // gives null.
    return urid >= 1 && urid <= names_.size() ? names_[urid - 1].c_str() : nullptr;
}

// Take the name "/p/x.lv2#U", where /p/x.lv2 is a folder. Each '#' is tried in turn until the text
// before it is a directory, which gives bundle "/p/x.lv2" and uri "U". A name without a leading
// '/' is taken whole as a URI.
const LilvPlugin *Host::Find(const std::string &name, World **world) {
    if (name.empty()) return nullptr;
    std::string bundle, uri;
    if (name[0] != '/') {
        uri = name;
    } else if (IsDirectory(name)) {
        bundle = name;
    } else {
        // "<bundle folder>#<plug-in URI>": the first '#' after an existing folder.
        for (auto at = name.find('#'); at != std::string::npos; at = name.find('#', at + 1)) {
            if (IsDirectory(name.substr(0, at))) {
                bundle = name.substr(0, at);
                uri = name.substr(at + 1);
                break;
            }
        }
        if (bundle.empty()) return nullptr;
    }
    // The trailing slash makes "/p/x.lv2" and "/p/x.lv2/" share one key, so they share one world.
    if (!bundle.empty() && bundle.back() != '/') bundle += '/';
    // On the first use of a key, operator[] inserts an empty slot, which is then loaded once and
    // reused. The key "" loads all system plug-ins.
    auto &slot = worlds_[bundle];
    if (!slot) {
        slot = std::make_unique<World>();
        if (bundle.empty()) {
            lilv_world_load_all(slot->world);
        } else {
            LilvNode *node = lilv_new_file_uri(slot->world, nullptr, bundle.c_str());
            lilv_world_load_bundle(slot->world, node);
            lilv_node_free(node);
        }
    }
    *world = slot.get();
    const LilvPlugins *all = lilv_world_get_all_plugins(slot->world);
    if (uri.empty()) {
        // A bundle folder alone names its one plug-in.
        if (lilv_plugins_size(all) != 1) return nullptr;
        return lilv_plugins_get(all, lilv_plugins_begin(all));
    }
    // A null node matches nothing, so found stays null.
    LilvNode *node = lilv_new_uri(slot->world, uri.c_str());
    const LilvPlugin *found = node ? lilv_plugins_get_by_uri(all, node) : nullptr;
    lilv_node_free(node);
    return found;
}

}  // namespace bassvst

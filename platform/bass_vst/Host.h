#pragma once
// The add-on's one lilv world, URID map and the features given to plug-ins.
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <mutex>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace bassvst {

constexpr uint32_t kBlockFrames = 1024;  // largest block handed to a plug-in
constexpr uint32_t kAtomBytes = 8192;    // capacity of an atom port buffer

// One lilv world and the nodes used with it. Each bundle folder gets a world
// of its own, so the same plug-in in two folders never clashes.
struct World {
    explicit World();
    ~World();
    LilvWorld *world = nullptr;
    LilvNode *audioPort, *controlPort, *inputPort, *outputPort, *atomPort, *presetClass, *rdfsLabel, *unitUnit,
        *unitSymbol, *x11Ui;
};

class Host {
public:
    static Host &Get();

    LV2_URID Map(const char *uri);
    const char *Unmap(LV2_URID urid);
    const LV2_Feature *const *Features() const { return features_.data(); }
    LV2_URID_Map *UridMap() { return &map_; }
    LV2_URID_Unmap *UridUnmap() { return &unmap_; }

    // Finds the plug-in an effect name stands for (see bass_vst.h) and the
    // world that holds it: the bundle's own, or the system's plug-ins for a
    // bare URI. Null when none.
    const LilvPlugin *Find(const std::string &name, World **world);

private:
    Host();
    std::mutex lock_;
    std::unordered_map<std::string, LV2_URID> ids_;
    std::vector<std::string> names_;
    std::map<std::string, std::unique_ptr<World>> worlds_;  // by bundle folder; "" = system
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    uint32_t maxBlock_ = kBlockFrames, minBlock_ = 0;
    std::vector<LV2_Options_Option> options_;
    std::vector<LV2_Feature> featureList_;
    std::vector<const LV2_Feature *> features_;
};

}  // namespace bassvst

#include "EffectListing.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <algorithm>

namespace vstbridge {

namespace {

QStringList Bundles(const QString &root) {
    QStringList bundles;
    if (root.isEmpty() || !QFileInfo(root).isDir()) return bundles;
    // Followed links are visited once each (the iterator keeps track).
    QDirIterator it(root, {"*.lv2"}, QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        QString dir = it.next();
        if (QFileInfo(dir + "/manifest.ttl").isFile()) bundles << dir;
    }
    std::sort(bundles.begin(), bundles.end());
    return bundles;
}

}  // namespace

QList<ListedEffect> ListEffects(const QString &root) {
    QList<ListedEffect> effects;
    const QStringList bundles = Bundles(root);
    if (bundles.isEmpty()) return effects;
    LilvWorld *world = lilv_world_new();
    LilvNode *audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode *input = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode *output = lilv_new_uri(world, LV2_CORE__OutputPort);
    for (const QString &bundle : bundles) {
        QByteArray dir = (bundle + "/").toUtf8();
        LilvNode *node = lilv_new_file_uri(world, nullptr, dir.constData());
        lilv_world_load_bundle(world, node);
        QList<ListedEffect> found;
        const LilvPlugins *all = lilv_world_get_all_plugins(world);
        LILV_FOREACH (plugins, i, all) {
            const LilvPlugin *p = lilv_plugins_get(all, i);
            if (!lilv_node_equals(lilv_plugin_get_bundle_uri(p), node)) continue;
            if (lilv_plugin_get_num_ports_of_class(p, audio, input, nullptr) == 0 ||
                lilv_plugin_get_num_ports_of_class(p, audio, output, nullptr) == 0)
                continue;
            LilvNode *name = lilv_plugin_get_name(p);
            QString title = name ? QString::fromUtf8(lilv_node_as_string(name)) : QString();
            lilv_node_free(name);
            found.append({QString::fromUtf8(lilv_node_as_uri(lilv_plugin_get_uri(p))),
                          QFileInfo(bundle).fileName() + " (" + title + ")"});
        }
        lilv_node_free(node);
        std::sort(found.begin(), found.end(), [](auto &a, auto &b) { return a.path < b.path; });
        for (ListedEffect &e : found) {
            e.path = found.size() == 1 ? bundle : bundle + "#" + e.path;
            effects.append(e);
        }
    }
    lilv_node_free(audio);
    lilv_node_free(input);
    lilv_node_free(output);
    lilv_world_free(world);
    return effects;
}

}  // namespace vstbridge

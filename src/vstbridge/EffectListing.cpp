/*
 * Finds LV2 bundles and lists the plug-ins in them that have both an audio input and an audio
 * output. SystemEffectFolders picks the system folders from LV2_PATH or a fixed list. Bundles
 * collects the "*.lv2" folders that hold a manifest. ListEffects loads each bundle into one lilv
 * world and turns its effects into entries whose path is the bundle folder, or folder#URI when the
 * bundle holds more than one plug-in.
 */
#include "EffectListing.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cstdlib>

namespace vstbridge {

namespace {

// Bundles under root: in its subfolders too (the program's own folder), or
// only directly inside it (a system LV2 folder).
QStringList Bundles(const QString &root, bool nested) {
    QStringList bundles;
    // An empty root, or one that is not a folder, gives no bundles.
    if (root.isEmpty() || !QFileInfo(root).isDir()) return bundles;
    // Followed links are visited once each (the iterator keeps track).
    QDirIterator it(root, {"*.lv2"}, QDir::Dirs | QDir::NoDotAndDotDot,
                    nested ? QDirIterator::Subdirectories | QDirIterator::FollowSymlinks
                           : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        QString dir = it.next();
        if (QFileInfo(dir + "/manifest.ttl").isFile()) bundles << dir;
    }
    // Sorted by full path, so the order does not depend on how the file system returns entries.
    std::sort(bundles.begin(), bundles.end());
    return bundles;
}

#if defined(__x86_64__)
// The multiarch folder name for this CPU; on other CPUs it is null and those library folders are
// left out.
constexpr const char *kMultiarch = "x86_64-linux-gnu";
#elif defined(__aarch64__)
constexpr const char *kMultiarch = "aarch64-linux-gnu";
#else
constexpr const char *kMultiarch = nullptr;
#endif

}  // namespace

QStringList SystemEffectFolders() {
    QStringList candidates;
    const char *path = std::getenv("LV2_PATH");
    if (path && *path) {
        candidates = QString::fromLocal8Bit(path).split(':', Qt::SkipEmptyParts);
        // Only a leading "~/" is expanded: "~/plugins" becomes the home folder followed by
        // "/plugins"; a bare "~" stays as it is.
        for (QString &folder : candidates)
            if (folder.startsWith("~/")) folder = QDir::homePath() + folder.mid(1);
    } else {
        candidates << QDir::homePath() + "/.lv2" << "/usr/local/lib/lv2";
        if (kMultiarch) candidates << QString("/usr/local/lib/%1/lv2").arg(kMultiarch);
        candidates << "/usr/lib/lv2";
        if (kMultiarch) candidates << QString("/usr/lib/%1/lv2").arg(kMultiarch);
    }
    QStringList folders;
    QSet<QString> seen;
    for (const QString &folder : candidates) {
        QFileInfo info(folder);
        if (!info.isDir()) continue;
        // Two spellings of one folder, or a link to it, count once by canonical path; the cleaned
        // first spelling is what is returned.
        QString canonical = info.canonicalFilePath();
        if (seen.contains(canonical)) continue;
        seen.insert(canonical);
        folders << QDir::cleanPath(folder);
    }
    return folders;
}

QList<ListedEffect> ListEffects(const QString &root, const QStringList &systemFolders) {
    QList<ListedEffect> effects;
    QStringList bundles = Bundles(root, true);
    for (const QString &folder : systemFolders) bundles += Bundles(folder, false);
    // Without bundles no lilv world is made at all.
    if (bundles.isEmpty()) return effects;
    LilvWorld *world = lilv_world_new();
    LilvNode *audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode *input = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode *output = lilv_new_uri(world, LV2_CORE__OutputPort);
    QSet<QString> readBundles, listedUris;
    for (const QString &bundle : bundles) {
        // A system bundle the program's folder links to is read once, there.
        const QString canonical = QFileInfo(bundle).canonicalFilePath();
        if (readBundles.contains(canonical)) continue;
        readBundles.insert(canonical);
        // The trailing slash makes this a folder URI, the form compared with each plug-in's bundle
        // URI below.
        QByteArray dir = (bundle + "/").toUtf8();
        LilvNode *node = lilv_new_file_uri(world, nullptr, dir.constData());
        lilv_world_load_bundle(world, node);
        QList<ListedEffect> found;
        int inBundle = 0;  // plug-ins of any kind: a bundle alone names its only one
        const LilvPlugins *all = lilv_world_get_all_plugins(world);
        // The world holds the plug-ins of every bundle loaded so far, so only those whose bundle
        // URI equals this bundle's are taken.
        LILV_FOREACH (plugins, i, all) {
            const LilvPlugin *p = lilv_plugins_get(all, i);
            if (!lilv_node_equals(lilv_plugin_get_bundle_uri(p), node)) continue;
            ++inBundle;
            // Counted before the audio test: a bundle with one effect and one other plug-in still
            // gives folder#URI paths.
            if (lilv_plugin_get_num_ports_of_class(p, audio, input, nullptr) == 0 ||
                lilv_plugin_get_num_ports_of_class(p, audio, output, nullptr) == 0)
                continue;
            const QString uri = QString::fromUtf8(lilv_node_as_uri(lilv_plugin_get_uri(p)));
            // A URI already listed from an earlier bundle is skipped.
            if (listedUris.contains(uri)) continue;
            listedUris.insert(uri);
            LilvNode *name = lilv_plugin_get_name(p);
            QString title = name ? QString::fromUtf8(lilv_node_as_string(name)) : QString();
            lilv_node_free(name);
            found.append({uri, QFileInfo(bundle).fileName() + " (" + title + ")"});
        }
        lilv_node_free(node);
        // Here path still holds the URI, so a bundle's effects are ordered by URI before path is
        // rewritten.
        std::sort(found.begin(), found.end(), [](auto &a, auto &b) { return a.path < b.path; });
        for (ListedEffect &e : found) {
            // A bundle "/a/b.lv2" with one plug-in gives the path "/a/b.lv2"; with two, each path
            // is "/a/b.lv2#" followed by that plug-in's URI.
            e.path = inBundle == 1 ? bundle : bundle + "#" + e.path;
            effects.append(e);
        }
    }
    // The nodes belong to the world and are freed before it.
    lilv_node_free(audio);
    lilv_node_free(input);
    lilv_node_free(output);
    lilv_world_free(world);
    return effects;
}

}  // namespace vstbridge

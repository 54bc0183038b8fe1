#pragma once
// The effects the chooser offers: every LV2 plug-in with audio in and out in
// the bundles ("*.lv2" folders with a manifest) under a folder and its
// subfolders.
#include <QList>
#include <QString>

namespace vstbridge {

struct ListedEffect {
    QString path;     // what the add-on is given: the bundle folder, or folder#URI when it holds several
    QString display;  // the bundle's folder name and the plug-in's name
};

// In the order of the folder names; plug-ins of one bundle by URI.
QList<ListedEffect> ListEffects(const QString &root);

}  // namespace vstbridge

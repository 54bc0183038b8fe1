#pragma once
// The effects the chooser offers: every LV2 plug-in with audio in and out in
// the bundles ("*.lv2" folders with a manifest) under the program's own
// plug-in folder and its subfolders, then in the system's LV2 folders.
#include <QList>
#include <QString>
#include <QStringList>

namespace vstbridge {

struct ListedEffect {
    QString path;     // what the add-on is given: the bundle folder, or folder#URI when it holds several
    QString display;  // the bundle's folder name and the plug-in's name
};

// The folders where the system's LV2 plug-ins live: those of LV2_PATH (":"
// between them) when it is set, else the user's ~/.lv2 and the usual library
// folders. Only folders that exist, each once.
QStringList SystemEffectFolders();

// The program's folder (and its subfolders) first, then each folder of
// systemFolders (bundles directly inside it, as LV2 places them). In each
// folder in the order of the bundle names, plug-ins of one bundle by URI; a
// plug-in (by URI) or bundle already listed is not listed again.
QList<ListedEffect> ListEffects(const QString &root, const QStringList &systemFolders = {});

}  // namespace vstbridge

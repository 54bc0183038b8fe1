#include "remote/ExternalControlForm.h"

#include "core/CommonRoutines.h"
#include "playlist/PlaylistAdding.h"
#include "core/TestEventLog.h"
#include "remote/UniqueInstance.h"
#include "remote/StatusBlock.h"

#include <QApplication>
#include <QDir>

Tvelmoraplayerapi *velmoraplayerapi = nullptr;

Tvelmoraplayerapi::Tvelmoraplayerapi(QWidget *parent) : QWidget(parent) {
  if (!velmoraplayerapi) velmoraplayerapi = this;
  // FormCreate: the status block for other programs.
  OpenApiMapping();
}

Tvelmoraplayerapi::~Tvelmoraplayerapi() {
  // FormDestroy.
  CloseApiMapping();
  if (velmoraplayerapi == this) velmoraplayerapi = nullptr;
}

void Tvelmoraplayerapi::OpenFile(const QString &Path) {
  // Each path element in its spelling on disk. A URL is no path: rebuilt
  // element by element it would lose its "//". A path that does not exist
  // as a whole stays as given: its deepest existing folder would otherwise
  // be opened in its place, adding a whole folder for one mistyped name.
  QString realPath = MakeParametersAbsolute({Path}, QDir::currentPath()).constFirst();
  if (!IsUrl(realPath) && !realPath.isEmpty()) {
    const QString expanded = ExpandPathToRealNames(realPath);
    if (expanded.compare(realPath, Qt::CaseInsensitive) == 0) realPath = expanded;
  }
  TestEventLog("open", realPath);
  // Added from the message loop once the second phase has run, never inside
  // this call: a later start is answered as soon as its message is in, and
  // the media are probed after the hand-over.
  QueueOpenedFile(realPath);
}

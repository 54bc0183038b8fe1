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
  // No file system work here: a hand-over of any number of paths comes
  // through this call, and each path's spelling on disk is looked up by the
  // adding, on its worker.
  const QString absolutePath = MakeParametersAbsolute({Path}, QDir::currentPath()).constFirst();
  TestEventLog("open", absolutePath);
  // Added from the message loop once the second phase has run, never inside
  // this call: a later start is answered as soon as its message is in, and
  // the media are probed after the hand-over.
  QueueOpenedFile(absolutePath);
}

#include "playlist/PlaylistAutoSave.h"

#include "core/UserPrompts.h"
#include "playlist/PlaylistBox.h"
#include "core/TestEventLog.h"

#include <memory>

TPlaylistAutoSave::TPlaylistAutoSave(TPlayListBox &ListBox, const QString &FileName, int DelayMs)
    : ListBox(ListBox), FileName(FileName) {
  Timer.setSingleShot(true);
  Timer.setInterval(DelayMs);
  connect(&Timer, &QTimer::timeout, this, &TPlaylistAutoSave::SaveNow);
  ListBox.OnContentChange = [this] {
    if (!Timer.isActive()) Timer.start();
  };
}

TPlaylistAutoSave::~TPlaylistAutoSave() { ListBox.OnContentChange = nullptr; }

void TPlaylistAutoSave::SaveNow() {
  Timer.stop();
  TestEventLog("playlist-saving", QString::number(ListBox.Count()));
  if (WritePlaylistFile(ListBox, FileName)) {
    FailureTold = false;
    TestEventLog("playlist-saved", QString::number(ListBox.Count()));
  } else if (!FailureTold) {
    FailureTold = true;
    ShowMessage(QStringLiteral("Saving Playlist Failed..."));
  }
}

namespace {
std::unique_ptr<TPlaylistAutoSave> ProgramAutoSave;
}

void StartPlaylistAutoSave() { ProgramAutoSave = std::make_unique<TPlaylistAutoSave>(PlayListBox, ProgramPlaylistFileName()); }

void StopPlaylistAutoSave() { ProgramAutoSave.reset(); }

void SavePlaylistBeforeExit() {
  if (!ProgramAutoSave) return;
  ProgramAutoSave->SaveNow();
  ProgramAutoSave.reset();
}

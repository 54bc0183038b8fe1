#include "playlist/PlaylistAutoSave.h"

#include "core/OwnFiles.h"
#include "core/UserPrompts.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistBox.h"
#include "core/TestEventLog.h"

#include <QFileInfo>

#include <memory>

TPlaylistAutoSave::TPlaylistAutoSave(TPlayListBox &ListBox, const QString &FileName, int DelayMs)
    : ListBox(ListBox), FileName(FileName) {
  Timer.setSingleShot(true);
  Timer.setInterval(DelayMs);
  connect(&Timer, &QTimer::timeout, this, &TPlaylistAutoSave::SaveNow);
  // No file at start-up is this copy's to make (a file the load read was
  // noted there).
  if (!QFileInfo::exists(FileName)) NoteOwnFileRead(FileName, nullptr);
  ListBox.OnContentChange = [this] {
    if (!Timer.isActive()) Timer.start();
  };
}

TPlaylistAutoSave::~TPlaylistAutoSave() { ListBox.OnContentChange = nullptr; }

void TPlaylistAutoSave::SaveNow() {
  Timer.stop();
  // Half added: the file keeps the list before the adding, and the whole
  // new one is written a moment after it.
  if (PlaylistAddingInParts()) {
    TestEventLog("playlist-save-waits-for-adding");
    Timer.start();
    return;
  }
  TestEventLog("playlist-saving", QString::number(ListBox.Count()));
  if (WritePlaylistFile(ListBox, FileName)) {
    FailureTold = false;
    TestEventLog("playlist-saved", QString::number(ListBox.Count()));
  } else if (!FailureTold) {
    FailureTold = true;
    ShowMessage(QStringLiteral("Saving Playlist Failed..."));
  }
}

void TPlaylistAutoSave::SaveAtClose() {
  FailureTold = false;
  SaveNow();
}

namespace {
std::unique_ptr<TPlaylistAutoSave> ProgramAutoSave;
}

void StartPlaylistAutoSave() { ProgramAutoSave = std::make_unique<TPlaylistAutoSave>(PlayListBox, ProgramPlaylistFileName()); }

void StopPlaylistAutoSave() { ProgramAutoSave.reset(); }

void SavePlaylistBeforeLongAdding() {
  if (ProgramAutoSave && ProgramAutoSave->Pending() && !PlaylistAddingInParts()) ProgramAutoSave->SaveNow();
}

void SavePlaylistAtClose() {
  // Never started: the file was not read yet, and the list is not the
  // person's (an empty one would replace theirs).
  if (ProgramAutoSave) ProgramAutoSave->SaveAtClose();
}

void SavePlaylistBeforeExit() {
  if (!ProgramAutoSave) return;
  // An end from inside a long adding: the half-added list is not saved.
  if (!PlaylistAddingInParts()) ProgramAutoSave->SaveNow();
  ProgramAutoSave.reset();
}

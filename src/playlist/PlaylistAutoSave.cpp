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
  // The file as the start-up load left it (or its absence) is this copy's.
  NotePlaylistFileAsSeen(FileName);
  ListBox.OnContentChange = [this] {
    if (!Timer.isActive()) Timer.start();
  };
}

TPlaylistAutoSave::~TPlaylistAutoSave() { ListBox.OnContentChange = nullptr; }

void TPlaylistAutoSave::SaveNow() {
  Timer.stop();
  if (PlaylistFileChangedElsewhere(FileName)) {
    // Another copy (started while this one did not answer) wrote its
    // playlist here: writing ours over it would lose that one unasked.
    TestEventLog("playlist-kept-for-other-copy", FileName);
    if (!ChangedElsewhereTold) {
      ChangedElsewhereTold = true;
      ShowMessage(QStringLiteral("The playlist file %1 was changed by another copy of Velmora Audio Player.\n"
                                 "This copy no longer saves its playlist there, so that the other copy's "
                                 "playlist is kept.")
                      .arg(FileName));
    }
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

void SavePlaylistAtClose() {
  if (ProgramAutoSave) {
    ProgramAutoSave->SaveAtClose();
    return;
  }
  // Never started (the start-up did not get that far).
  const QString file = ProgramPlaylistFileName();
  if (!PlaylistFileChangedElsewhere(file)) SavePlaylistFile(PlayListBox, file);
}

void SavePlaylistBeforeExit() {
  if (!ProgramAutoSave) return;
  ProgramAutoSave->SaveNow();
  ProgramAutoSave.reset();
}

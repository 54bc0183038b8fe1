#include "playlist/PlaylistAutoSave.h"

#include "core/OwnFiles.h"
#include "core/TestEventLog.h"
#include "core/UserPrompts.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistBox.h"

#include <QFileInfo>

#include <memory>
#include <vector>

TPlaylistAutoSave::TPlaylistAutoSave(TPlayListBox &ListBox, const QString &FileName, int DelayMs)
    : ListBox(ListBox), FileName(FileName), Writer("vm5-plwriter", [this](bool Saved) { Written(Saved); }) {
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

TPlaylistAutoSave::~TPlaylistAutoSave() {
  ListBox.OnContentChange = nullptr;
  Writer.Wait();
}

void TPlaylistAutoSave::SaveNow() {
  Timer.stop();
  // Half added: the file keeps the list before the adding, and the whole
  // new one is written a moment after it.
  if (PlaylistAddingInParts()) {
    TestEventLog("playlist-save-waits-for-adding");
    Timer.start();
    return;
  }
  if (PlaylistFileKeptAsItIs(FileName)) return;  // as the user was told
  TestEventLog("playlist-saving", QString::number(ListBox.Count()));
  // The lines as they are now (their strings shared with the list's); the
  // list goes on changing meanwhile.
  std::vector<TPlaylistLine> items = PlaylistSnapshot(ListBox);
  ++HandedOver;
  SnapshotGeneration = ListBox.ContentGeneration();
  SnapshotLengths = ListBox.LengthsStoredCount();
  SnapshotWritten = std::make_shared<std::atomic<bool>>(false);
  const bool replaced = Writer.Write([items = std::move(items), file = FileName, written = SnapshotWritten]() mutable {
    const size_t count = items.size();
    const bool saved = WritePlaylistSnapshot(std::move(items), file);
    if (saved) TestEventLog("playlist-saved", QString::number(count));
    written->store(saved);
    return saved;
  });
  if (replaced) --HandedOver;
}

void TPlaylistAutoSave::Written(bool Saved) {
  if (HandedOver > 0) --HandedOver;
  if (Saved) {
    FailureTold = false;
  } else if (!FailureTold) {
    FailureTold = true;
    ShowMessage(QStringLiteral("Saving Playlist Failed..."));
  }
}

void TPlaylistAutoSave::WriteHere() {
  Timer.stop();
  // A snapshot on its way is written first; the list now goes after it,
  // unless that snapshot is the list as it is (a long list is not written
  // twice at the end).
  Writer.Wait();
  if (SnapshotWritten->load() && SnapshotGeneration == ListBox.ContentGeneration() &&
      SnapshotLengths == ListBox.LengthsStoredCount() && OwnFileAsLeft(FileName)) {
    FailureTold = false;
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
  WriteHere();
}

void TPlaylistAutoSave::SaveBeforeExit() {
  // An end from inside a long adding: the half-added list is not saved.
  if (PlaylistAddingInParts()) {
    Timer.stop();
    Writer.Wait();
    return;
  }
  WriteHere();
}

namespace {
std::unique_ptr<TPlaylistAutoSave> ProgramAutoSave;
}

void StartPlaylistAutoSave(bool ChangeWaiting) {
  ProgramAutoSave = std::make_unique<TPlaylistAutoSave>(PlayListBox, ProgramPlaylistFileName());
  if (ChangeWaiting && PlayListBox.OnContentChange) PlayListBox.OnContentChange();
}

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
  ProgramAutoSave->SaveBeforeExit();
  ProgramAutoSave.reset();
}

#pragma once
// The program's playlist is written a moment after each change of its lines
// (through a temporary file and a rename, as at exit), so a crash or a kill
// loses at most the last seconds of edits. The first change since the last
// save starts the timer and later ones leave it running: a burst of changes
// (adding a folder) gives one save, and changes that never stop (files handed
// over one after another, a long drag) are still written every DelayMs.
//
// The automatic save takes a snapshot of the records and hands it to a
// writer thread ("vm5-plwriter", core/FileWriterThread), so a long list
// (250,000 entries) never holds the windows while it is written. The saves
// of the end (the close query, an end without it) wait for that thread and
// write on the main thread, so their message is seen before the end.
#include "core/FileWriterThread.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>

class TPlayListBox;

class TPlaylistAutoSave : public QObject {
public:
  static constexpr int DefaultDelayMs = 2000;
  // Listens to ListBox's content changes from now on.
  TPlaylistAutoSave(TPlayListBox &ListBox, const QString &FileName, int DelayMs = DefaultDelayMs);
  ~TPlaylistAutoSave() override;
  TPlaylistAutoSave(const TPlaylistAutoSave &) = delete;
  TPlaylistAutoSave &operator=(const TPlaylistAutoSave &) = delete;

  // A change waits, or a save is on its way (its result not yet taken).
  bool Pending() const { return Timer.isActive() || HandedOver > 0; }
  // Hands the playlist to the writer thread now. A failure is told to the
  // user once, until a save succeeds again (the timer would otherwise repeat
  // it). A file that another copy of the program wrote since this one last
  // read or wrote it is left as it is: this copy's list goes to a file of its
  // own (core/OwnFiles), which is told once.
  void SaveNow();
  // Waits for the writer thread, then writes the playlist on this thread; a
  // failure is told even when it was told before.
  void SaveAtClose();
  // The same for an end without the close query: nothing is written while a
  // long adding has the list half added.
  void SaveBeforeExit();

private:
  void Written(bool Saved);
  void WriteHere();
  TPlayListBox &ListBox;
  QString FileName;
  QTimer Timer;
  bool FailureTold = false;
  int HandedOver = 0;  // saves whose result has not come back
  // The list as the last snapshot took it, and whether that snapshot is on
  // disk (set by the writer thread): an end with nothing changed since
  // needs no second write.
  uint64_t SnapshotGeneration = 0, SnapshotLengths = 0;
  std::shared_ptr<std::atomic<bool>> SnapshotWritten = std::make_shared<std::atomic<bool>>(false);
  TFileWriterThread Writer;
};

// The program's one automatic save of velmap5.vpl: started once the start-up
// has read the playlist file (never before, or an empty or half-read list
// could replace the stored one), stopped at shut-down after the last save.
// ChangeWaiting: the list changed while it was read (the tags of lines
// drawn meanwhile), so a save follows a moment later.
void StartPlaylistAutoSave(bool ChangeWaiting = false);
void StopPlaylistAutoSave();
// A long adding (in parts, the events processed between two) is about to
// change the list: a change waiting to be saved is written now, so the file
// holds the list as it was before the adding. While the adding runs, no save
// writes the half-added list (a lost display in the middle keeps the old
// one); the whole new list is saved after it.
void SavePlaylistBeforeLongAdding();
// The close query's save of velmap5.vpl (after the last automatic one).
void SavePlaylistAtClose();
// The program ends without its close query: the playlist is written as at
// a close (when it was loaded at start-up), and the automatic save stops.
void SavePlaylistBeforeExit();

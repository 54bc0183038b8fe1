#pragma once
// The program's playlist is written a moment after each change of its lines
// (through a temporary file and a rename, as at exit), so a crash or a kill
// loses at most the last seconds of edits. The first change since the last
// save starts the timer and later ones leave it running: a burst of changes
// (adding a folder) gives one save, and changes that never stop (files handed
// over one after another, a long drag) are still written every DelayMs.
#include <QObject>
#include <QString>
#include <QTimer>

class TPlayListBox;

class TPlaylistAutoSave : public QObject {
public:
  static constexpr int DefaultDelayMs = 2000;
  // Listens to ListBox's content changes from now on.
  TPlaylistAutoSave(TPlayListBox &ListBox, const QString &FileName, int DelayMs = DefaultDelayMs);
  ~TPlaylistAutoSave() override;
  TPlaylistAutoSave(const TPlaylistAutoSave &) = delete;
  TPlaylistAutoSave &operator=(const TPlaylistAutoSave &) = delete;

  bool Pending() const { return Timer.isActive(); }
  // Writes the playlist now. A failure is told to the user once,
  // until a save succeeds again (the timer would otherwise repeat it).
  // A file that another copy of the program wrote since this one last read
  // or wrote it is left as it is: this copy's list goes to a file of its own
  // (core/OwnFiles), which is told once.
  void SaveNow();
  // As SaveNow, and a failure is told even when it was told before.
  void SaveAtClose();

private:
  TPlayListBox &ListBox;
  QString FileName;
  QTimer Timer;
  bool FailureTold = false;
};

// The program's one automatic save of velmap5.vpl: started right after the
// start-up load of the playlist file (never before, or an empty list could
// replace the stored one), stopped at shut-down after the last save.
void StartPlaylistAutoSave();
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

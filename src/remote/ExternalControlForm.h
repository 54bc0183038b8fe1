#pragma once
// The hidden external-control form. Its OpenFile is the one entry for paths
// that come from outside the player: the command line and later starts.
// It only queues: the path (made absolute; a URL as given) waits in
// PendingOpenedFiles (PlaylistAdding.h) and is added from the message loop
// once the second start-up phase has started the engine and the plug-ins;
// its spelling on disk is looked up then, off the main thread. The form also holds the status block (StatusBlock.h) while it lives.
#include <QString>
#include <QStringList>
#include <QWidget>

class Tvelmoraplayerapi : public QWidget {
  Q_OBJECT
public:
  explicit Tvelmoraplayerapi(QWidget *parent = nullptr);
  ~Tvelmoraplayerapi() override;
  // Opens one path from outside: a compressed skin is applied, anything else
  // of a supported type is appended to the playlist. Nothing starts playing.
  void OpenFile(const QString &Path);
};

extern Tvelmoraplayerapi *velmoraplayerapi;


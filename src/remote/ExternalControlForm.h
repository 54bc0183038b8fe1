#pragma once
// The hidden external-control form. Its OpenFile is the one entry for paths
// that come from outside the player: the command line and later starts.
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


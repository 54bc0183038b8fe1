#pragma once
// The splash window of start-up: shown right after the deck is created when
// the splash option is on, and destroyed at the end of the deck's first show.
#include <QWidget>

class QLabel;

class TSplashScreenForm : public QWidget {
  Q_OBJECT
public:
  explicit TSplashScreenForm(QWidget *parent = nullptr);
  QLabel *Image1 = nullptr;  // the splash picture, 480 x 200
  QLabel *Label1 = nullptr;  // at 192, 160

protected:
  void showEvent(QShowEvent *event) override;
};

// Exists only between CreateSplashScreenForm and DestroySplashScreenForm.
extern TSplashScreenForm *SplashScreenForm;

// The picture: the program's name and version drawn on a dark panel.
QImage SplashPicture(const QString &Version);
// Created, shown and painted at once.
void CreateSplashScreenForm();
void DestroySplashScreenForm();

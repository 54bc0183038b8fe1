#pragma once
// The recording settings window (TRecordingDialogForm, "Recording Settings",
// not modal; the deck's Record button opens it) and the recording progress
// window (TRecordDialogForm), which opens when a recording starts and closes
// when it stops. Logic sits in plain functions; the windows wire Qt to them.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QTimer;

// Step of the start: CurrentEncoder from encoder Options_LastUsedEncoder,
// output path = output folder + "/" + output file name; the rate and channel
// settings to the engine. False when the chosen encoder does not exist.
bool PrepareRecordingFromSettings();

// The texts the settings window shows: source, encoder, file name, folder.
struct RecordingDialogTexts {
  QString Source, Encoder, FileName, Folder;
};
// False when there is no recording input or the stored input is outside the list.
bool RecordingTextsFromSettings(RecordingDialogTexts &texts);

// Where a window of Size goes beside the window whose frame is Anchor, inside
// Area: right of it, else left, else below, else above (kept inside Area).
QPoint PlaceBesideWindow(const QRect &Anchor, const QSize &Size, const QRect &Area);

// Chooses a folder (a Qt folder dialog by default); empty = cancelled.
std::function<QString(const QString &start)> &RecordingFolderChooser();

class TRecordDialogForm : public QDialog {
 public:
  explicit TRecordDialogForm(QWidget *parent = nullptr);
  void UpdateFigures();  // the 200 ms timer's work
  QLabel *FormatLabel = nullptr;
  QLabel *BytesLabel = nullptr;
  QLabel *TimeLabel = nullptr;
  QTimer *Timer1 = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
};

class TRecordingDialogForm : public QDialog {
 public:
  explicit TRecordingDialogForm(QWidget *parent = nullptr);
  void UpdateLabeledEditControlsForRecording();
  void UpdateLabeledEditControls(const QString &source, const QString &encoder, const QString &filename,
                                 const QString &folder);
  void Button1Click();
  void ChangeOutputDirButtonClick();
  QLineEdit *LabeledEdit1 = nullptr, *LabeledEdit2 = nullptr, *LabeledEdit3 = nullptr, *LabeledEdit4 = nullptr;
  QPushButton *Button1 = nullptr;
  QPushButton *Button2 = nullptr;
  QPushButton *ChangeOutputDirButton = nullptr;
  QPushButton *RecOutDirSpeedButton = nullptr;
  QProgressBar *ProgressBar1 = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;
  // Every way the window goes away (close button, Escape, a hide by the
  // program) stops the recording; a minimise by the window manager does not.
  void hideEvent(QHideEvent *event) override;

 private:
  void ShowRecordDialogBeside();
};

extern TRecordingDialogForm *RecordingDialogForm;
extern TRecordDialogForm *RecordDialogForm;
// Created at start-up; binds the engine's show-recording-dialog operation.
void CreateRecordingDialogForm();
void CreateRecordDialogForm();
void HideRecordDialogForm();
// The Settings button's target (the preferences dialog at its encoder page).
std::function<void()> &ShowRecordingSettingsPage();

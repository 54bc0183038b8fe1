#pragma once
// The progress dialog of a file conversion: a bar, three label-and-text
// lines and Cancel, which sets CancelRequested for the running conversion.
// It opens centred on the desktop and stays until its owner releases it when
// the conversion has returned.
#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TProgressDialogEnhancedForm : public QDialog {
 public:
  explicit TProgressDialogEnhancedForm(QWidget *parent = nullptr);
  // Bar position, the three lines' labels and texts; then pending events are
  // processed once so the dialog repaints and Cancel can be pressed.
  void UpdateProgressDialogEnhanced(int position, const QString &caption1, const QString &text1,
                                    const QString &caption2, const QString &text2, const QString &caption3,
                                    const QString &text3);
  // Escape and the window's close button ask whether to cancel; the dialog
  // stays either way (it would otherwise vanish while the conversion went on).
  void reject() override;
  // The centre of the desktop's work area of the owner's screen.
  void CentreOnDesktop();
  bool CancelRequested = false;
  QProgressBar *ProgressBar1 = nullptr;
  QPushButton *Button1 = nullptr;
  QPushButton *SpeedButton3 = nullptr;
  QLabel *Labels[3] = {};
  QLineEdit *Texts[3] = {};

 protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  bool asking_ = false;
};

/*
 * A progress dialog with three rows of caption and read-only text, a 0..100 progress bar and a
 * Cancel button. The caller's loop calls UpdateProgressDialogEnhanced for each step and checks
 * CancelRequested, which both Cancel and reject set. Each update runs pending events, so clicks
 * are handled while the caller works.
 */
#include "player/ProgressDialogEnhanced.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "core/CommonRoutines.h"

TProgressDialogEnhancedForm::TProgressDialogEnhancedForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Loading progress...");
  resize(382, 151);
  auto *layout = new QGridLayout(this);
  for (int i = 0; i < 3; ++i) {
    Labels[i] = new QLabel(this);
    Texts[i] = new QLineEdit(this);
    Texts[i]->setReadOnly(true);
    layout->addWidget(Labels[i], i, 0);
    layout->addWidget(Texts[i], i, 1);
  }
  SpeedButton3 = new QPushButton("...", this);
  layout->addWidget(SpeedButton3, 2, 2);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 100);
  layout->addWidget(ProgressBar1, 3, 0, 1, 3);
  Button1 = new QPushButton("Cancel", this);
  layout->addWidget(Button1, 4, 2);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { CancelRequested = true; });
  // The "..." button opens the folder of the path in the third row's text.
  QObject::connect(SpeedButton3, &QPushButton::clicked, this, [this] { OpenFolderOfPath(Texts[2]->text()); });
}

void TProgressDialogEnhancedForm::reject() {
  // The flag is set before the base reject closes the dialog, so Escape or closing the window
  // stops the work the same way Cancel does.
  CancelRequested = true;
  QDialog::reject();
}

void TProgressDialogEnhancedForm::UpdateProgressDialogEnhanced(int position, const QString &caption1,
                                                               const QString &text1, const QString &caption2,
                                                               const QString &text2, const QString &caption3,
                                                               const QString &text3) {
  ProgressBar1->setValue(position);
  const QString captions[3] = {caption1, caption2, caption3};
  const QString texts[3] = {text1, text2, text3};
  for (int i = 0; i < 3; ++i) {
    Labels[i]->setText(captions[i]);
    Texts[i]->setText(texts[i]);
  }
  // processEvents inside the caller's loop lets repaints and the Cancel click run, so any handler
  // may run in the middle of the caller's work.
  QCoreApplication::processEvents();
}

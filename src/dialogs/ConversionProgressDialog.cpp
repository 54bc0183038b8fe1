#include "dialogs/ConversionProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "core/CommonRoutines.h"
#include "core/UserPrompts.h"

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
  QObject::connect(SpeedButton3, &QPushButton::clicked, this, [this] { OpenFolderOfPath(Texts[2]->text()); });
}

void TProgressDialogEnhancedForm::showEvent(QShowEvent *event) {
  // Polished and laid out by now: centred at the size it shows with.
  CentreOnDesktop();
  QDialog::showEvent(event);
}

void TProgressDialogEnhancedForm::CentreOnDesktop() {
  const QWidget *owner = parentWidget();
  const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The layout may still grow the window to what its contents need; the
  // window frame (when the window system has told it yet) is centred too.
  const QSize frameMargins = frameGeometry().size() - size();
  QRect frame(QPoint(), size().expandedTo(minimumSizeHint()) + frameMargins);
  frame.moveCenter(area.center());
  move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
}

void TProgressDialogEnhancedForm::reject() {
  // The question waits for its answer while the conversion holds still;
  // a second Escape meanwhile asks nothing more.
  if (CancelRequested || asking_) return;
  asking_ = true;
  if (AskYesNo(windowTitle(), QStringLiteral("Cancel the conversion?"))) CancelRequested = true;
  asking_ = false;
}

void TProgressDialogEnhancedForm::closeEvent(QCloseEvent *event) {
  event->ignore();
  reject();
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
  QCoreApplication::processEvents();
}

/*
 * Draws a 480 by 200 picture with the program's name, version and a row of level bars, and shows
 * it in a frameless splash window centred on the primary screen. CreateSplashScreenForm makes the
 * single global form, shows it, processes events for a short while until the window is exposed,
 * then paints it at once. DestroySplashScreenForm hides, deletes and clears that global.
 */
#include "app/SplashScreen.h"

#include "core/TestEventLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "core/ProgramVersionInfo.h"

TSplashScreenForm *SplashScreenForm = nullptr;

QImage SplashPicture(const QString &Version) {
  QImage picture(480, 200, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 0, 200);
  gradient.setColorAt(0, QColor(28, 36, 58));
  gradient.setColorAt(1, QColor(6, 8, 16));
  painter.fillRect(picture.rect(), gradient);
  painter.setPen(QColor(120, 170, 255));
  for (int x = 0; x < 480; x += 6) {
    // A row of level bars, the player's mark.
    const int h = 10 + int(30 * (0.5 + 0.5 * std::sin(x / 23.0)) * (0.6 + 0.4 * std::cos(x / 61.0)));
    painter.fillRect(x, 132 - h, 4, h, QColor(60, 110, 200));
  }
  QFont title(QStringLiteral("Sans Serif"));
  title.setPixelSize(34);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 36, 480, 44), Qt::AlignCenter, QStringLiteral("Velmora Audio Player"));
  QFont small(QStringLiteral("Sans Serif"));
  small.setPixelSize(13);
  painter.setFont(small);
  painter.setPen(QColor(190, 200, 220));
  painter.drawText(QRect(0, 84, 480, 20), Qt::AlignCenter, QStringLiteral("Version ") + Version);
  return picture;
}

TSplashScreenForm::TSplashScreenForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("SplashScreenForm"));
  setFixedSize(480, 200);
  setAutoFillBackground(true);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, 480, 200);
  Image1->setScaledContents(true);
  Image1->setPixmap(QPixmap::fromImage(SplashPicture(ProgramVersion.ProductVersion)));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(19);
  Label1->setFont(font);
  QPalette palette = Label1->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
  Label1->setPalette(palette);
  Label1->move(192, 160);
  // Subtracting half the fixed size puts the window's centre on the screen's centre; without a
  // primary screen the window keeps its default position.
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(240, 100));
}

void TSplashScreenForm::showEvent(QShowEvent *event) {
  // The text is set at every show, and adjustSize fits the label to it.
  Label1->setText(QStringLiteral("for Linux"));
  Label1->adjustSize();
  QWidget::showEvent(event);
}

void CreateSplashScreenForm() {
  // A second call while the form exists does nothing, so at most one splash exists.
  if (SplashScreenForm) return;
  SplashScreenForm = new TSplashScreenForm();
  SplashScreenForm->show();
  // Mapped and painted now: the rest of start-up runs without an event loop
  // and would otherwise end before the window first appears. Bounded, so a
  // window system that never exposes it costs little.
  TestEventLog("splash-waiting");
  QElapsedTimer waited;
  waited.start();
  // Ends after 300 ms at most; each pass handles events for up to 20 ms and leaves user input
  // waiting.
  while (waited.elapsed() < 300 &&
         !(SplashScreenForm->windowHandle() && SplashScreenForm->windowHandle()->isExposed()))
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  // Paints synchronously, since no event loop runs afterwards to carry out a scheduled paint.
  SplashScreenForm->repaint();
}

void DestroySplashScreenForm() {
  if (!SplashScreenForm) return;
  SplashScreenForm->hide();
  delete SplashScreenForm;
  // Cleared so a later create makes a new form and a second destroy returns early.
  SplashScreenForm = nullptr;
}

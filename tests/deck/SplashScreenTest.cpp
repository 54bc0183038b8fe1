// The splash window of start-up: its size, place and texts, and its end.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/SplashScreen.h"

namespace {

TEST(SplashScreen, ShowsCentredWithItsPictureAndLinuxLineThenGoes) {
  CreateSplashScreenForm();
  ASSERT_NE(SplashScreenForm, nullptr);
  EXPECT_TRUE(SplashScreenForm->isVisible()) << "shown at once";
  EXPECT_EQ(SplashScreenForm->size(), QSize(480, 200));
  EXPECT_TRUE(SplashScreenForm->windowFlags().testFlag(Qt::FramelessWindowHint));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE((SplashScreenForm->geometry().center() - screen.center()).manhattanLength(), 2);
  EXPECT_EQ(SplashScreenForm->Label1->text(), "for Linux");
  EXPECT_EQ(SplashScreenForm->Label1->pos(), QPoint(192, 160));
  EXPECT_EQ(SplashScreenForm->Label1->font().pixelSize(), 19);
  EXPECT_EQ(SplashScreenForm->Image1->geometry(), QRect(0, 0, 480, 200));
  const QImage shot = SplashScreenForm->grab().toImage();
  EXPECT_NE(shot.pixel(240, 20), shot.pixel(240, 58)) << "the picture has the program's name on it";
  CreateSplashScreenForm();  // a second call keeps the one window
  DestroySplashScreenForm();
  EXPECT_EQ(SplashScreenForm, nullptr);
  DestroySplashScreenForm();  // nothing left to destroy
}

}  // namespace

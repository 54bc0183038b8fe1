/*
 * Shows a bare frameless 275 by 116 window and runs Qt's event loop.
 */
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QWidget deck;
  deck.setWindowFlags(Qt::FramelessWindowHint);
  deck.resize(275, 116);
  deck.show();
  return app.exec();
}

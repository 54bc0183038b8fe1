// A plain int written by a std::thread and by a timer's lambda on the main
// thread, with nothing between them: the thread checker must tell it. The
// lambda runs with Qt's event frames below it, as every handler of ours does.
#include <QCoreApplication>
#include <QTimer>

#include <thread>

namespace {
int Shared = 0;
}

int main(int argc, char **argv) {
  QCoreApplication App(argc, argv);
  std::thread Writer([] { Shared = 1; });
  QTimer::singleShot(50, &App, [] {
    Shared = 2;
    QCoreApplication::quit();
  });
  App.exec();
  Writer.join();
  return Shared == 0;  // read, so neither write is optimised away
}

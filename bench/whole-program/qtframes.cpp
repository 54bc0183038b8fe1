// The least a Qt Widgets program spends on an analyser: a window whose 20 ms
// timer repaints one rectangle of the analyser's size, nothing else (no
// sound, no analysis, no skin).
//
//   qtframes SETTLE_SECONDS SECONDS WIDTH HEIGHT
//
// prints "FRAMES CPU_SECONDS": the frames painted and the process's CPU (all
// threads, user plus system) over SECONDS, after SETTLE_SECONDS of the same.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

double Cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class Canvas : public QWidget {
public:
  long Frames = 0;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(int(Frames & 0xff), 0, 0));  // a new picture each frame
  }
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qtframes SETTLE_SECONDS SECONDS WIDTH HEIGHT\n");
    return 2;
  }
  const double settle = std::atof(argv[1]), seconds = std::atof(argv[2]);
  QApplication app(argc, argv);
  Canvas canvas;
  canvas.resize(std::atoi(argv[3]), std::atoi(argv[4]));
  canvas.show();
  double cpu0 = -1;
  QElapsedTimer clock;
  clock.start();
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const double t = clock.elapsed() / 1000.0;
    if (cpu0 < 0 && t >= settle) cpu0 = Cpu(), canvas.Frames = 0;
    if (t >= settle + seconds) {
      std::printf("%ld %.3f\n", canvas.Frames, Cpu() - cpu0);
      app.quit();
      return;
    }
    ++canvas.Frames;
    canvas.repaint();
  });
  timer.start();
  return app.exec();
}

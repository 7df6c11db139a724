// The yardstick of the start-up benchmark: a minimal Qt Widgets program, one main window with a
// label at the application's size, with the application's start-up probe (a line once the event
// loop has taken its first turn with the window shown, then the end).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("A plain window")));
  window.resize(1440, 900);
  window.show();
  QMetaObject::invokeMethod(
      &app,
      [] {
        std::fputs("first window\n", stdout);
        std::fflush(stdout);
        QApplication::quit();
      },
      Qt::QueuedConnection);
  return app.exec();
}

// An empty Qt window that does nothing: what an idle window costs, for comparing wiremon's window
// with no board against it in the same run (bench/monitor_bench).

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Empty"));
  window.resize(300, 200);
  window.show();
  return QApplication::exec();
}

#include "monitor_app.h"

#include <QApplication>

#include "Unit1.h"

namespace wiremon {

int RunMonitor(int& argc, char** argv, ControllerReader& reader) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("wiremon"));
  QApplication::setApplicationVersion(QStringLiteral(WIREMON_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("wiremon"));

  TForm1 form(reader);
  Form1 = &form;
  form.show();
  const int status = QApplication::exec();
  Form1 = nullptr;
  return status;
}

}  // namespace wiremon

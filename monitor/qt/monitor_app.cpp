#include "monitor_app.h"

#include <QApplication>

#include "Unit1.h"
#include "program.h"

namespace wiremon {

int RunMonitor(int& argc, char** argv, const ControllerReader& reader, ReadingLog* log) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("wiremon"));
  QApplication::setApplicationVersion(QStringLiteral(WIREMON_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("wiremon"));

  TForm1 form(reader, log);
  Form1 = &form;
  form.show();
  const int status = QApplication::exec();
  Form1 = nullptr;
  return status;
}

int RunProgram(int argc, char** argv, const ControllerReader& reader) {
  const Start start = StartProgram(std::vector<std::string>(argv + 1, argv + argc), reader);
  if (!start.open_window) return start.exit_code;
  // The toolkit sees no argument: all of them are wiremon's own.
  int toolkit_argc = 1;
  return RunMonitor(toolkit_argc, argv, reader, start.log.get());
}

}  // namespace wiremon

#include "monitor_app.h"

#include <QApplication>
#include <QLocale>
#include <QResource>

#include "Unit1.h"
#include "program.h"

namespace wiremon {

int RunMonitor(int& argc, char** argv, ControllerReader& reader, ReadingLog* log,
               const std::function<int()>& load, std::span<const WatchedValue> watch) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("wiremon"));
  QApplication::setApplicationVersion(QStringLiteral(WIREMON_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("wiremon"));

  TForm1 form(reader, log, nullptr, watch);
  form.show();
  if (load) {
    form.ShowLoading();
    if (const int loaded = load(); loaded != 0) return loaded;
    form.Timer1Timer();
  }
  return QApplication::exec();
}

namespace {

// Qt's own options, documented for its applications; the window honours them.
constexpr ToolkitOption kQtOptions[] = {
    {"-platform", true},   {"-platformpluginpath", true}, {"-platformtheme", true},
    {"-plugin", true},     {"-qwindowgeometry", true},    {"-qwindowicon", true},
    {"-qwindowtitle", true}, {"-reverse", false},         {"-session", true},
    {"-display", true},    {"-geometry", true},           {"-style", true},
    {"-stylesheet", true}, {"-widgetcount", false},
};

// The carried images, as the program holds them: stored uncompressed under /FILE in German, so
// their bytes stay where they are for the life of the program.
std::optional<std::string_view> CarriedImageBytes(std::string_view name) {
  const QResource resource(QStringLiteral(":/FILE/") + QLatin1StringView(name.data(), name.size()),
                           QLocale(QLocale::German));
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(resource.data()),
                          static_cast<std::size_t>(resource.size()));
}

}  // namespace

int RunProgram(int argc, char** argv, ControllerReader& reader) {
  Start start = StartProgram(std::vector<std::string>(argv + 1, argv + argc), reader, kQtOptions,
                             &CarriedImageBytes);
  if (!start.open_window) return start.exit_code;
  // The toolkit sees its own options alone.
  std::vector<char*> toolkit_argv = {argv[0]};
  for (std::string& argument : start.toolkit_arguments) toolkit_argv.push_back(argument.data());
  toolkit_argv.push_back(nullptr);
  int toolkit_argc = static_cast<int>(toolkit_argv.size()) - 1;
  return RunMonitor(toolkit_argc, toolkit_argv.data(), reader, start.log.get(), start.load,
                    start.watch);
}

}  // namespace wiremon

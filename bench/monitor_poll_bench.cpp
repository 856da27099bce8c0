// The cost of one wiremon tick without the device: the poll logic alone, and the window's timer
// handler with its widget updates, each against a driver that answers from memory at once.
// Run through bench/monitor_bench.

#include <QApplication>
#include <QLineEdit>
#include <cstdio>

#include "Unit1.h"
#include "poll.h"
#include "tick_timing.h"

namespace {

class DiscardingView final : public wiremon::PollView {
 public:
  void SetCellText(int, std::string_view text) override { sink_ += text.size(); }
  void SetEditText(std::string_view text) override { sink_ += text.size(); }
  std::size_t sink_ = 0;
};

}  // namespace

using wiremon::bench::MemoryDriver;
using wiremon::bench::MicrosecondsPerTick;

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  MemoryDriver driver;
  wiremon::ControllerReader reader(driver, wiremon::kDevicePath);

  DiscardingView view;
  const double logic = MicrosecondsPerTick(200000, [&](int) { wiremon::Poll(reader, view, "."); });

  TForm1 form(reader);
  form.Timer1->stop();
  form.show();
  application.processEvents();
  const double steady = MicrosecondsPerTick(20000, [&](int) { form.Timer1Timer(); });
  const double changing = MicrosecondsPerTick(20000, [&](int tick) {
    driver.Vary(tick);
    form.Timer1Timer();
  });

  std::printf("poll logic alone (42 reads, 39 cells, temperature):   %8.2f us/tick\n", logic);
  std::printf("timer handler, bytes unchanged between ticks:         %8.2f us/tick\n", steady);
  std::printf("timer handler, every byte changes every tick:         %8.2f us/tick\n", changing);
  std::printf("target: under 50 us/tick of our own work -> %s\n",
              changing < 50.0 ? "met" : "NOT met");
  return view.sink_ == 0;  // keeps the discarded texts observable
}

#pragma once
// The monitor's one window. Everything it shows comes from Unit1.ui, through uic and the layout
// that make_form.py generates; its only behaviour is the timer handler, which runs one poll of
// the controller and says on the status line what it found.

#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "controller_reader.h"
#include "poll.h"
#include "reading_log.h"
#include "tick_scheduler.h"
#include "watch_rows.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The reader (and the device behind it) is borrowed and must outlive the form, and so is `log`,
  // which receives every poll when given. The ticks run as wiremon::TickScheduler has them, from
  // the event loop once it runs: Timer1 (single-shot) wakes the poll when the scheduler asks, the
  // first time after its interval, and the driver's events (HostDriver::Events) wake it when the
  // driver has something to tell. A tick's reads run between the event loop's other work, each
  // started when the one before has ended. While the ticks are stopped (no board attached), Timer1
  // is stopped.
  //
  // With a `watch` list (borrowed too), StringGrid1 shows a row per value as the form's watch
  // layout has it (kStringGrid1WatchLayout), in place of the fixed range, its labels and Edit1.
  explicit TForm1(wiremon::ControllerReader& reader, wiremon::ReadingLog* log = nullptr,
                  QWidget* parent = nullptr, std::span<const wiremon::WatchedValue> watch = {});
  // Cancels the read in flight.
  ~TForm1() override;

  QTimer* const Timer1;

 public slots:
  // Starts one poll (not while one runs): 42 reads; the grid cells are set after their reads,
  // Edit1 after the last one, and the log gets the poll; once it has ended, the status line says
  // what it found (wiremon::StatusLineText). With a watch list, the poll reads its pieces and the
  // rows show the values once it has ended. With a driver whose requests end at once, the whole
  // poll runs within the call.
  void Timer1Timer();

  // Says on the status line that --load runs, and paints the window, for a load that holds the
  // thread next. The ticks wait: Timer1Timer starts them again, with a tick at once, whose end
  // says on the status line what it found.
  void ShowLoading();

 private:
  class FormView;
  void ShowWatchView();
  void TickEnded();
  void SetStatusLine(std::string_view text);
  void DriverEvent();
  void GoOn();
  void Rearm();

  std::unique_ptr<Ui::TForm1> ui_;
  std::unique_ptr<FormView> view_;
  wiremon::ControllerReader& reader_;
  wiremon::TickScheduler scheduler_;
  std::optional<wiremon::WatchRows> watch_rows_;  // with a watch list
  std::unique_ptr<QSocketNotifier> events_;  // the driver's events, where it has them
};

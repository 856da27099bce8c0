#pragma once
// The monitor's one window. Everything it shows comes from Unit1.ui, through uic and the layout
// that make_form.py generates; its only behaviour is the timer handler, which runs one poll of
// the controller.

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "controller_reader.h"
#include "poll.h"
#include "reading_log.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The reader (and the device behind it) is borrowed and must outlive the form, and so is `log`,
  // which receives every poll when given. Timer1 runs from here on; its ticks arrive once the
  // event loop runs. A tick's reads run between the event loop's other work: each is started
  // when the one before has ended, woken by the driver's descriptors. A tick starts
  // PollIntervalMs after the one before started (Timer1, single-shot), or when it ends if later.
  // While the driver knows that no board is attached, no tick runs and Timer1 is stopped (the log
  // records no board, also for a board that left during the tick); the board's arrival, seen on
  // the driver's descriptors, starts the next one.
  explicit TForm1(wiremon::ControllerReader& reader, wiremon::ReadingLog* log = nullptr,
                  QWidget* parent = nullptr);
  // Cancels the read in flight.
  ~TForm1() override;

  QTimer* const Timer1;

 public slots:
  // Starts one poll (not while one runs): 42 reads; the grid cells are set after their reads,
  // Edit1 after the last one, and the log gets the poll. With a driver whose requests end at
  // once, the whole poll runs within the call.
  void Timer1Timer();

 private:
  class FormView;
  void Timer1Due();
  void DriverEvent();
  void GoOn();
  void TickEnded();
  void WatchDriver();

  std::unique_ptr<Ui::TForm1> ui_;
  std::unique_ptr<FormView> view_;
  wiremon::ControllerReader& reader_;
  wiremon::ReadingLog* const log_;
  wiremon::TickRun run_;
  QTimer* const read_deadline_;  // wakes the poll when the driver has not ended a read in time
  QElapsedTimer tick_started_;
  bool tick_due_ = false;  // Timer1 fired while a tick ran
  bool stopped_ = false;   // no board attached: no tick until one arrives
  bool watching_ = false;  // notifiers_ follow the driver's descriptors
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};

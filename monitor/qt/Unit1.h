#pragma once
// The monitor's one window. Everything it shows comes from Unit1.ui, through uic and the layout
// that make_form.py generates; its only behaviour is the timer handler, which runs one poll of
// the controller.

#include <QTimer>
#include <QWidget>
#include <memory>

#include "controller_reader.h"
#include "reading_log.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The reader (and the device behind it) is borrowed and must outlive the form, and so is `log`,
  // which receives every poll when given. Timer1 runs from here on, at the form's interval raised
  // as Windows raises it; its ticks arrive once the event loop runs.
  explicit TForm1(wiremon::ControllerReader& reader, wiremon::ReadingLog* log = nullptr,
                  QWidget* parent = nullptr);
  ~TForm1() override;

  QTimer* const Timer1;

 public slots:
  // One poll: 42 blocking reads, then the grid cells and Edit1 are set and the log gets the poll.
  void Timer1Timer();

 private:
  std::unique_ptr<Ui::TForm1> ui_;
  wiremon::ControllerReader& reader_;
  wiremon::ReadingLog* const log_;
};

#include "Unit1.h"

#include <sys/poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>

#include "Unit1_layout.h"
#include "outer_geometry.h"
#include "ui_Unit1.h"

namespace {

// Draws each grid row as the form measures it, a cell with a line below it, and no vertical
// lines.
class GridRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem cell(option);
    cell.rect.setHeight(kStringGrid1Layout.cell_height());
    QStyledItemDelegate::paint(painter, cell, index);
    painter->fillRect(QRect(option.rect.left(), option.rect.top() + cell.rect.height(),
                            option.rect.width(), kStringGrid1Layout.line_width),
                      option.palette.color(QPalette::Mid));
  }
};

}  // namespace

class TForm1::FormView final : public wiremon::PollView {
 public:
  explicit FormView(Ui::TForm1& ui) : ui_(ui) {}

  void SetCellText(int row, std::string_view text) override {
    const QString cell = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (QTableWidgetItem* item = ui_.StringGrid1->item(row, 0)) {
      item->setText(cell);  // repaints only when the text changes
    } else {
      ui_.StringGrid1->setItem(row, 0, new QTableWidgetItem(cell));
    }
  }

  // Leaves an unchanged text alone so that a selection in the box survives the tick.
  void SetEditText(std::string_view text) override {
    const QString edit = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (ui_.Edit1->text() != edit) ui_.Edit1->setText(edit);
  }

 private:
  Ui::TForm1& ui_;
};

TForm1::TForm1(wiremon::ControllerReader& reader, wiremon::ReadingLog* log, QWidget* parent)
    : QWidget(parent),
      Timer1(new QTimer(this)),
      ui_(std::make_unique<Ui::TForm1>()),
      view_(std::make_unique<FormView>(*ui_)),
      reader_(reader),
      log_(log),
      run_(reader_, *view_),
      read_deadline_(new QTimer(this)) {
  // The design font is a Windows bitmap font that Linux systems lack; fontconfig's own choice for
  // it is much wider. Liberation Sans has Arial's metrics, close to the design font's.
  const QString design_family = QString::fromUtf8(kTForm1Layout.font_family);
  QFont::insertSubstitution(design_family, QStringLiteral("Liberation Sans"));
  QFont font(design_family);
  font.setPixelSize(kTForm1Layout.font_pixel_size);
  setFont(font);
  ui_->setupUi(this);

  // The grid's border covers part of the line below the last row; the last row gets what is left
  // so that all rows fit exactly and the view has no scroll position.
  auto* const grid = ui_->StringGrid1;
  grid->setItemDelegate(new GridRowDelegate(grid));
  const int last_row = grid->rowCount() - 1;
  grid->setRowHeight(last_row, grid->height() - 2 * grid->frameWidth() -
                                   last_row * kStringGrid1Layout.row_height);

  // Captions are sized for the design font. A label whose caption needs more room grows to the
  // left: its right edge stays where the form puts it, clear of the grid, and nothing is cut off.
  for (QLabel* const label : findChildren<QLabel*>()) {
    const QRect designed = label->geometry();
    const int needed = label->sizeHint().width();
    if (needed > designed.width()) {
      label->setGeometry(designed.adjusted(designed.width() - needed, 0, 0, 0));
    }
  }

  const wiremon::LayoutRect& outer = kTForm1Layout.rect;
  wiremon::PlaceByOuterGeometry(*this, QRect(outer.left, outer.top, outer.width, outer.height));

  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(static_cast<int>(wiremon::PollIntervalMs(wiremon::kFormTimerIntervalMs)));
  Timer1->setSingleShot(true);
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Due);
  read_deadline_->setSingleShot(true);
  read_deadline_->setTimerType(Qt::PreciseTimer);
  connect(read_deadline_, &QTimer::timeout, this, &TForm1::GoOn);
  WatchDriver();
  tick_started_.start();
  Timer1->start();
}

TForm1::~TForm1() { run_.Cancel(); }

void TForm1::Timer1Timer() {
  if (run_.Running()) return;
  const QString separator = QLocale().decimalPoint();
  tick_started_.start();
  Timer1->start();
  tick_due_ = false;
  stopped_ = false;
  if (run_.Start(separator.isEmpty() ? std::string(".") : separator.toStdString())) {
    TickEnded();
  } else {
    GoOn();
  }
}

// Starts the due tick, but never sooner than the interval after the last one started: a timer
// may fire a little early.
void TForm1::Timer1Due() {
  const qint64 left = Timer1->interval() - tick_started_.elapsed();
  if (left > 0) {
    QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, this, &TForm1::Timer1Due);
  } else if (run_.Running()) {
    tick_due_ = true;
  } else {
    Timer1Timer();
  }
}

void TForm1::DriverEvent() {
  reader_.Driver().HandleEvents();
  if (run_.Running()) {
    GoOn();
  } else if (stopped_ && !reader_.Driver().KnowsNoDevice()) {
    Timer1Due();  // a board arrived
  }
  WatchDriver();
}

// Goes on with the running tick as far as it goes; while a read runs, wakes up by its deadline
// at the latest.
void TForm1::GoOn() {
  if (run_.Continue()) return TickEnded();
  if (!run_.Running()) return;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(run_.ReadDeadline() -
                                                                 std::chrono::steady_clock::now());
  read_deadline_->start(static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
  WatchDriver();
}

void TForm1::TickEnded() {
  read_deadline_->stop();
  if (log_ != nullptr) log_->Record(run_.Readings());
  WatchDriver();
  if (reader_.Driver().KnowsNoDevice()) {
    if (log_ != nullptr) log_->RecordNoBoard();
    stopped_ = true;
    Timer1->stop();
  } else if (tick_due_) {
    Timer1Due();
  }
}

// Keeps one notifier for each of the driver's descriptors. A notifier that goes may be the one
// whose signal is being handled: it is deleted later.
void TForm1::WatchDriver() {
  wiremon::HostDriver& driver = reader_.Driver();
  if (!driver.TakeDescriptorsChanged() && watching_) return;
  watching_ = true;
  std::vector<std::unique_ptr<QSocketNotifier>> kept;
  for (const wiremon::HostDriver::WatchedDescriptor& descriptor : driver.Descriptors()) {
    for (const auto& [events, type] :
         {std::pair{POLLIN, QSocketNotifier::Read}, std::pair{POLLOUT, QSocketNotifier::Write}}) {
      if ((descriptor.events & events) == 0) continue;
      const auto same = std::find_if(notifiers_.begin(), notifiers_.end(), [&](const auto& n) {
        return n && n->socket() == descriptor.fd && n->type() == type;
      });
      if (same != notifiers_.end()) {
        kept.push_back(std::move(*same));
        continue;
      }
      auto notifier = std::make_unique<QSocketNotifier>(descriptor.fd, type);
      connect(notifier.get(), &QSocketNotifier::activated, this, &TForm1::DriverEvent);
      kept.push_back(std::move(notifier));
    }
  }
  for (std::unique_ptr<QSocketNotifier>& gone : notifiers_) {
    if (!gone) continue;
    gone->setEnabled(false);
    gone.release()->deleteLater();
  }
  notifiers_ = std::move(kept);
}

#include "Unit1.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWindow>

#include "Unit1_layout.h"
#include "outer_geometry.h"
#include "status_line.h"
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

namespace {

// The user's decimal separator; "." when the locale gives none.
std::string DecimalSeparator() {
  const QString separator = QLocale().decimalPoint();
  return separator.isEmpty() ? std::string(".") : separator.toStdString();
}

}  // namespace

TForm1::TForm1(wiremon::ControllerReader& reader, wiremon::ReadingLog* log, QWidget* parent,
               std::span<const wiremon::WatchedValue> watch)
    : QWidget(parent),
      Timer1(new QTimer(this)),
      ui_(std::make_unique<Ui::TForm1>()),
      view_(std::make_unique<FormView>(*ui_)),
      reader_(reader),
      scheduler_(reader_, *view_, log, &DecimalSeparator, &std::chrono::steady_clock::now,
                 wiremon::kTickInterval, {}, watch) {
  if (!watch.empty()) watch_rows_.emplace(watch);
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
  if (watch_rows_) {
    ShowWatchView();
  } else {
    const int last_row = grid->rowCount() - 1;
    grid->setRowHeight(last_row, grid->height() - 2 * grid->frameWidth() -
                                     last_row * kStringGrid1Layout.row_height);
  }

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
  Timer1->setSingleShot(true);
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, &TForm1::GoOn);
  if (const std::optional<wiremon::WaitSource> events = reader_.Driver().Events()) {
    events_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(events->native),
                                                QSocketNotifier::Read);
    connect(events_.get(), &QSocketNotifier::activated, this, &TForm1::DriverEvent);
  }
  Rearm();
}

TForm1::~TForm1() { scheduler_.Cancel(); }

void TForm1::Timer1Timer() {
  if (events_) events_->setEnabled(true);
  if (scheduler_.StartTick()) TickEnded();
  Rearm();
}

void TForm1::ShowLoading() {
  Timer1->stop();
  if (events_) events_->setEnabled(false);
  SetStatusLine(wiremon::kLoadingStatus);
  // Painted before the load holds the thread: once the window is on the screen, if it gets there
  // within a second.
  const QDeadlineTimer deadline(1000);
  while (windowHandle() != nullptr && !windowHandle()->isExposed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  }
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::ShowWatchView() {
  for (QLabel* const label : ui_->GroupBox1->findChildren<QLabel*>()) label->hide();
  ui_->Edit1->hide();
  const wiremon::WatchGridLayout& layout = kStringGrid1WatchLayout;
  auto* const grid = ui_->StringGrid1;
  grid->setGeometry(layout.rect.left, layout.rect.top, layout.rect.width, layout.rect.height);
  grid->setColumnCount(wiremon::kWatchColumns);
  QStringList captions;
  for (int column = 0; column < wiremon::kWatchColumns; ++column) {
    captions << QString::fromUtf8(layout.columns[column].caption);
    grid->setColumnWidth(column, layout.columns[column].width);
  }
  grid->setHorizontalHeaderLabels(captions);
  grid->horizontalHeader()->setVisible(true);
  grid->horizontalHeader()->setFixedHeight(kStringGrid1Layout.row_height);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // for a column the user widens
  const std::vector<wiremon::WatchRow>& rows = watch_rows_->Rows();
  grid->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < grid->rowCount(); ++row) {
    const wiremon::WatchRow& shown = rows[static_cast<std::size_t>(row)];
    grid->setItem(row, wiremon::kWatchNameColumn,
                  new QTableWidgetItem(QString::fromStdString(shown.name)));
    grid->setItem(row, wiremon::kWatchAddressColumn,
                  new QTableWidgetItem(QString::fromStdString(shown.address)));
    grid->setItem(row, wiremon::kWatchValueColumn, new QTableWidgetItem());
  }
}

void TForm1::TickEnded() {
  if (!watch_rows_) {
    SetStatusLine(wiremon::StatusLineText(reader_.LastOpen(), scheduler_.Readings()));
    return;
  }
  watch_rows_->Take(scheduler_.WatchedReadings());
  const QColor changed(static_cast<QRgb>(kStringGrid1WatchLayout.changed_color));
  const std::vector<wiremon::WatchRow>& rows = watch_rows_->Rows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    QTableWidgetItem* const item =
        ui_->StringGrid1->item(static_cast<int>(row), wiremon::kWatchValueColumn);
    const QString value = QString::fromStdString(rows[row].value);
    if (item->text() != value) item->setText(value);  // repaints only what changed
    const QBrush ground = rows[row].changed ? QBrush(changed) : QBrush();
    if (item->background() != ground) item->setBackground(ground);
  }
  SetStatusLine(wiremon::WatchStatusLineText(reader_.LastOpen(), scheduler_.WatchedReadings()));
}

// Leaves an unchanged text alone: most ticks say what the one before said.
void TForm1::SetStatusLine(std::string_view text) {
  const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (ui_->StatusLine->text() != line) ui_->StatusLine->setText(line);
}

void TForm1::DriverEvent() {
  reader_.Driver().HandleEvents();
  GoOn();
}

void TForm1::GoOn() {
  if (scheduler_.GoOn()) TickEnded();
  Rearm();
}

// Arms Timer1 for the scheduler's next wake-up, or stops it while the ticks are stopped. A timer
// may fire a little early: GoOn then starts nothing and Timer1 is armed for the rest.
void TForm1::Rearm() {
  const std::optional<std::chrono::steady_clock::time_point> wake = scheduler_.NextWake();
  if (!wake) return Timer1->stop();
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*wake - std::chrono::steady_clock::now());
  Timer1->start(static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
}

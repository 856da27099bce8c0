#include "Unit1.h"

#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>

#include "outer_geometry.h"
#include "poll.h"
#include "ui_Unit1.h"

TForm1* Form1 = nullptr;

namespace {

constexpr QPoint kFormPosition(509, 1);
constexpr int kFontPixelSize = 11;
constexpr int kTimerIntervalMs = 1;
constexpr int kCellHeight = 14;
constexpr int kGridLineWidth = 2;

// Draws each grid row as a 14-pixel cell with a 2-pixel line below it, and no vertical lines.
class GridRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem cell(option);
    cell.rect.setHeight(kCellHeight);
    QStyledItemDelegate::paint(painter, cell, index);
    painter->fillRect(QRect(option.rect.left(), option.rect.top() + kCellHeight,
                            option.rect.width(), kGridLineWidth),
                      option.palette.color(QPalette::Mid));
  }
};

class FormView final : public wiremon::PollView {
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

}  // namespace

TForm1::TForm1(const wiremon::ControllerReader& reader, wiremon::ReadingLog* log, QWidget* parent)
    : QWidget(parent), Timer1(new QTimer(this)), ui_(std::make_unique<Ui::TForm1>()),
      reader_(reader), log_(log) {
  // The design font is a Windows bitmap font that Linux systems lack; fontconfig's own choice for
  // it is much wider. Liberation Sans has Arial's metrics, close to the design font's.
  const QString design_family = QStringLiteral("MS Sans Serif");
  QFont::insertSubstitution(design_family, QStringLiteral("Liberation Sans"));
  QFont font(design_family);
  font.setPixelSize(kFontPixelSize);
  setFont(font);
  ui_->setupUi(this);

  // The grid's border covers part of the line below the last row; the last row gets what is left
  // so that all rows fit exactly and the view has no scroll position.
  auto* const grid = ui_->StringGrid1;
  grid->setItemDelegate(new GridRowDelegate(grid));
  const int last_row = grid->rowCount() - 1;
  grid->setRowHeight(last_row, grid->height() - 2 * grid->frameWidth() -
                                   last_row * (kCellHeight + kGridLineWidth));

  // Captions are sized for the design font. A label whose caption needs more room grows to the
  // left: its right edge stays where the form puts it, clear of the grid, and nothing is cut off.
  for (QLabel* const label : findChildren<QLabel*>()) {
    const QRect designed = label->geometry();
    const int needed = label->sizeHint().width();
    if (needed > designed.width()) {
      label->setGeometry(designed.adjusted(designed.width() - needed, 0, 0, 0));
    }
  }

  wiremon::PlaceByOuterGeometry(*this, QRect(kFormPosition, size()));

  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kTimerIntervalMs);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();
}

TForm1::~TForm1() = default;

void TForm1::Timer1Timer() {
  FormView view(*ui_);
  const QString separator = QLocale().decimalPoint();
  const wiremon::TickReadings readings =
      wiremon::Poll(reader_, view, separator.isEmpty() ? std::string(".") : separator.toStdString());
  if (log_ != nullptr) log_->Record(readings);
}

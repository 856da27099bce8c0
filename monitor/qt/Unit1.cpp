#include "Unit1.h"

#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>

#include "Unit1_layout.h"
#include "outer_geometry.h"
#include "poll.h"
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

TForm1::TForm1(wiremon::ControllerReader& reader, wiremon::ReadingLog* log, QWidget* parent)
    : QWidget(parent), Timer1(new QTimer(this)), ui_(std::make_unique<Ui::TForm1>()),
      reader_(reader), log_(log) {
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

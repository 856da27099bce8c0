// The window on Qt's offscreen platform: what the form description holds, and what a tick shows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "Unit1.h"
#include "controller_reader.h"
#include "form_expectations.h"
#include "poll_report.h"
#include "simulated_controller.h"

namespace wiremon {
namespace {

class WindowTest : public testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale::c()); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  template <typename Widget>
  Widget* Child(const char* name) {
    auto* const widget = form.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QTableWidget& Grid() { return *Child<QTableWidget>("StringGrid1"); }
  QString Cell(int row) {
    const QTableWidgetItem* item = Grid().item(row, 0);
    return item != nullptr ? item->text() : QString();
  }

  SimulatedController board;
  ControllerReader reader{board, kDevicePath};
  TForm1 form{reader};
};

TEST_F(WindowTest, EveryComponentHasItsClassParentGeometryAndCaption) {
  for (const form_expectations::Control& c : form_expectations::kControls) {
    SCOPED_TRACE(c.name);
    QWidget* const widget = Child<QWidget>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), c.form_class);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    const QRect designed(c.rect.left, c.rect.top, c.rect.width, c.rect.height);
    if (qobject_cast<QLabel*>(widget) != nullptr) {
      // A label may have grown to the left for its caption (see below); the rest is as designed.
      EXPECT_EQ(widget->geometry().right(), designed.right());
      EXPECT_EQ(widget->y(), designed.y());
      EXPECT_EQ(widget->height(), designed.height());
      EXPECT_LE(widget->x(), designed.x());
    } else {
      EXPECT_EQ(widget->geometry(), designed);
    }
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(widget)) caption = label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) caption = group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) caption = edit->text();
    EXPECT_EQ(caption, QString::fromUtf8(c.caption));
  }
  EXPECT_FALSE(Child<QLineEdit>("Edit1")->isReadOnly());

  // Nothing else: the form holds the group box and the status line, the group box the twelve
  // others.
  QStringList top, inner, expected_inner;
  for (const QWidget* w : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    top << w->objectName();
  }
  for (const QWidget* w :
       Child<QGroupBox>("GroupBox1")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    inner << w->objectName();
  }
  for (const form_expectations::Control& c : form_expectations::kControls) {
    if (std::string_view(c.parent) == "GroupBox1") expected_inner << QString::fromLatin1(c.name);
  }
  inner.sort();
  expected_inner.sort();
  top.sort();
  EXPECT_EQ(top, (QStringList{"GroupBox1", "StatusLine"}));
  EXPECT_EQ(inner, expected_inner);
  EXPECT_EQ(inner.size(), 12);
}

TEST_F(WindowTest, FormIsOneWireTestAtItsPlaceWithItsFontIconAndTimer) {
  using namespace form_expectations;
  EXPECT_EQ(form.objectName(), kFormName);
  EXPECT_STREQ(form.metaObject()->className(), kFormClass);
  EXPECT_EQ(form.windowTitle(), kFormCaption);
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_EQ(form.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
  EXPECT_EQ(form.font().family(), kFontFamily);
  EXPECT_EQ(form.font().pixelSize(), kFontPixelSize);
  // Without the design font, the metric-compatible stand-in draws, not fontconfig's default.
  const QFontInfo drawn(Child<QLabel>("Label24")->font());
  EXPECT_TRUE(drawn.family() == kFontFamily || drawn.family() == "Liberation Sans")
      << drawn.family().toStdString();
  EXPECT_EQ(drawn.pixelSize(), kFontPixelSize);

  QTimer* const timer = Child<QTimer>("Timer1");
  ASSERT_EQ(timer, form.Timer1);
  EXPECT_EQ(kTickInterval, std::chrono::milliseconds(10));  // the form's 1 ms, raised as Windows
                                                            // raises it
  EXPECT_TRUE(timer->isActive());  // armed for the first tick, an interval after the form was made
  EXPECT_LE(timer->interval(), 10);
  EXPECT_TRUE(timer->isSingleShot());  // armed anew for each wake-up the poll asks for

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The offscreen platform draws no frame: the outer rectangle is the client rectangle.
  EXPECT_EQ(form.frameGeometry(),
            QRect(kFormRect.left, kFormRect.top, kFormRect.width, kFormRect.height));
}

TEST_F(WindowTest, EveryLabelShowsItsWholeCaptionAndStaysClearOfTheGrid) {
  const QRect grid = Grid().geometry();
  int labels = 0;
  for (const form_expectations::Control& c : form_expectations::kControls) {
    if (std::string_view(c.form_class) != "QLabel") continue;
    ++labels;
    SCOPED_TRACE(c.name);
    const QLabel* const label = Child<QLabel>(c.name);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->geometry().intersects(grid)) << label->geometry().right();
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_GE(label->x(), 0);
  }
  EXPECT_EQ(labels, 11);
}

TEST_F(WindowTest, GridIsOneColumnOf39FixedRowsLevelWithTheLabels) {
  using namespace form_expectations;
  QTableWidget& grid = Grid();
  EXPECT_EQ(grid.columnCount(), 1);
  EXPECT_EQ(grid.rowCount(), form_expectations::kGridRows);
  EXPECT_FALSE(grid.horizontalHeader()->isVisible());
  EXPECT_FALSE(grid.verticalHeader()->isVisible());
  EXPECT_EQ(grid.columnWidth(0), kGridColumnWidth);
  EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid.selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(grid.frameShape(), QFrame::Box);
  EXPECT_EQ(grid.frameShadow(), QFrame::Plain);
  EXPECT_EQ(grid.frameWidth(), 1);
  EXPECT_FALSE(grid.showGrid());  // its own delegate draws the horizontal lines

  const char* const labels[] = {"Label24", "Label7", "Label1", "Label2", "Label3",
                                "Label4",  "Label5", "Label10", "Label9"};
  for (int row = 0; row < 9; ++row) {
    EXPECT_EQ(Child<QLabel>(labels[row])->y(), grid.y() + kGridRowHeight * row) << labels[row];
  }

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (int row = 0; row < form_expectations::kGridRows; ++row) {
    EXPECT_EQ(grid.rowViewportPosition(row), kGridRowHeight * row) << row;
  }
  // All rows fit: selecting the last row scrolls nothing.
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);
  grid.setCurrentCell(form_expectations::kGridRows - 1, 0);
  EXPECT_EQ(grid.rowViewportPosition(0), 0);
}

// --print names the rows as the window's labels do.
TEST_F(WindowTest, PrintedCaptionsAreTheLabelsBesideTheRows) {
  const QTableWidget& grid = Grid();
  for (int row = 0; row < form_expectations::kGridRows; ++row) {
    QString beside;
    for (const QLabel* label : form.findChildren<QLabel*>()) {
      if (label->parentWidget() == grid.parentWidget() && label->y() == grid.y() + form_expectations::kGridRowHeight * row) {
        beside = label->text();
      }
    }
    EXPECT_EQ(beside.toStdString(), RowCaption(row)) << row;
  }
}

TEST_F(WindowTest, GridDrawsTwoPixelLinesBetweenRowsAndNoVerticalLines) {
  using namespace form_expectations;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QImage image = Grid().viewport()->grab().toImage();
  // A row that is not the current one.
  const QRgb background = image.pixel(30, kGridRowHeight * 20 + 5);
  for (int row = 1; row < form_expectations::kGridRows - 1; ++row) {
    SCOPED_TRACE(row);
    const int top = kGridRowHeight * row;
    for (int line = 0; line < kGridLineWidth; ++line) {
      EXPECT_NE(image.pixel(30, top + kGridCellHeight + line), background);
    }
    EXPECT_EQ(image.pixel(30, top + kGridCellHeight - 1), background);
    EXPECT_EQ(image.pixel(image.width() - 1, top + 7), background);  // no vertical line
  }
}

TEST_F(WindowTest, ShowsNaUntilTheFirstTickThenTheBoardsBytes) {
  EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "n/a");
  for (int row = 0; row < form_expectations::kGridRows; ++row) EXPECT_EQ(Cell(row), "") << row;

  // Rows not listed hold 0x00.
  const struct {
    int row;
    std::uint8_t byte;
    const char* text;
  } cells[] = {{0, 0x91, "91"}, {1, 0x01, "01"}, {3, 0x0A, "0A"}, {4, 0xFF, "FF"},
               {5, 0x7F, "7F"}, {6, 0x80, "80"}, {37, 0xC3, "C3"}, {38, 0xFE, "FE"}};
  QStringList expected(form_expectations::kGridRows, "00");
  for (const auto& c : cells) {
    board.memory[0x0119 + c.row] = c.byte;
    expected[c.row] = QString::fromLatin1(c.text);
  }
  board.memory[0x0140] = 0x5A;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  form.Timer1Timer();

  QStringList shown;
  for (int row = 0; row < Grid().rowCount(); ++row) shown << Cell(row);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "25,0625");
}

TEST_F(WindowTest, TimerTicksPollTheBoardFromTheEventLoop) {
  board.memory[0x0119] = 0x50;
  board.memory[0x011A] = 0x05;
  int requests = 0;
  board.after_request = [&requests](SimulatedController&) { ++requests; };
  form.show();
  // Two ticks, however long a loaded machine takes for them.
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests >= 2 * 42; }, 60000));
  EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "85");
  EXPECT_EQ(Cell(0), "50");
  EXPECT_EQ(Child<QLabel>("StatusLine")->text(), R"(polling \\.\korvo-0)");
}

// The status line says, after each tick, which board it read or why none; "loading" while a load
// runs before the first tick. The grid and the edit show what they always showed.
TEST_F(WindowTest, StatusLineSaysWhatEachTickFound) {
  QLabel& status = *Child<QLabel>("StatusLine");
  EXPECT_EQ(status.text(), "");
  form.ShowLoading();
  EXPECT_EQ(status.text(), "loading");
  EXPECT_FALSE(form.Timer1->isActive()) << "a tick would have read the board being loaded";
  const struct {
    const char* what;
    bool present, refused, stuck;
    const char* text;
  } ticks[] = {{"present", true, false, false, R"(polling \\.\korvo-0)"},
               {"refused", true, true, false, "access refused"},
               {"absent", false, false, false, "no board"},
               {"silent", true, false, true, R"(\\.\korvo-0 not answering)"},
               {"back", true, false, false, R"(polling \\.\korvo-0)"}};
  for (const auto& tick : ticks) {
    SCOPED_TRACE(tick.what);
    board.present = tick.present;
    board.refused = tick.refused;
    board.stuck = tick.stuck;
    form.Timer1Timer();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(status.text(), tick.text);
    EXPECT_EQ(Cell(0), tick.present && !tick.refused && !tick.stuck ? "00" : "FF");
  }
}

// A board that stopped answering costs each tick one request, which runs into the timeout; the
// rest of the tick shows FF at once.
TEST_F(WindowTest, ABoardThatStopsAnsweringCostsOneRequestPerTick) {
  board.memory[0x0119] = 0x50;
  form.Timer1Timer();
  EXPECT_EQ(Cell(0), "50");
  board.stuck = true;
  const int before = board.requests;
  form.Timer1Timer();
  EXPECT_EQ(board.requests, before + 1);
  for (int row = 0; row < form_expectations::kGridRows; ++row) EXPECT_EQ(Cell(row), "FF") << row;
  EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "-127.9375");
  form.Timer1Timer();
  EXPECT_EQ(board.requests, before + 2);
}

// A driver that knows when no board is attached, as libusb's with hotplug notifications does.
class KnowingDriver final : public ImmediateDriver {
 public:
  explicit KnowingDriver(SimulatedController& board) : board_(board) {}
  OpenResult Open(const std::string& path) override { return board_.Open(path); }
  [[nodiscard]] RequestResult Answer(const VendorRequestRecord& record,
                                     OutputBuffer& output) override {
    return board_.Request(record, output);
  }
  void Close() override { board_.Close(); }
  bool KnowsNoDevice() const override { return !board_.present; }

 private:
  SimulatedController& board_;
};

// With no board attached, as the driver knows, a tick shows FF and Timer1 stops: nothing wakes
// the window until the driver tells of an arrival. A board pulled during a tick gets one tick more.
TEST(WindowStop, NoBoardKnownStopsTimer1) {
  SimulatedController board;
  KnowingDriver driver(board);
  ControllerReader reader(driver, kDevicePath);
  TForm1 form(reader);
  board.memory[0x0119] = 0x50;
  form.Timer1Timer();
  EXPECT_TRUE(form.Timer1->isActive());
  int requests = 0;
  board.after_request = [&requests](SimulatedController& b) {
    if (++requests == 3) b.present = false;
  };
  form.Timer1Timer();
  EXPECT_TRUE(form.Timer1->isActive()) << "the tick that reached the board stopped the poll";
  form.Timer1Timer();
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text(), "-127.9375");
  EXPECT_EQ(form.findChild<QTableWidget*>("StringGrid1")->item(0, 0)->text(), "FF");
}

TEST_F(WindowTest, TypedTextStaysOnlyUntilTheNextTick) {
  board.present = false;
  QLineEdit& edit = *Child<QLineEdit>("Edit1");
  form.Timer1Timer();
  EXPECT_EQ(edit.text(), "-127.9375");
  edit.setText("typed");
  form.Timer1Timer();
  EXPECT_EQ(edit.text(), "-127.9375");
  EXPECT_EQ(Cell(38), "FF");
}

// With a watch list the grid shows a row per value as the form's watch layout has it, in place of
// the fixed range, its labels and the temperature: name, address and value as --print shows them,
// the value that changed last on the form's colour until the next change.
TEST_F(WindowTest, AWatchListShowsARowPerValueAndMarksTheLastChange) {
  using namespace form_expectations;
  const std::vector<WatchedValue> values = {
      {.name = "ticks", .address = 0x1802, .size = 2, .type = ValueType::kU16},
      {.name = "1804-1805", .address = 0x1804, .size = 2}};
  board.max_piece = 64;
  board.memory[0x1802] = 0x02;
  board.memory[0x1803] = 0x02;
  board.memory[0x1804] = 0xAB;
  TForm1 watching(reader, nullptr, nullptr, values);
  auto* const grid = watching.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->geometry(), QRect(kWatchGridRect.left, kWatchGridRect.top, kWatchGridRect.width,
                                    kWatchGridRect.height));
  ASSERT_EQ(grid->columnCount(), 3);
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(grid->horizontalHeaderItem(column)->text(), kWatchColumns[column].caption);
    EXPECT_EQ(grid->columnWidth(column), kWatchColumns[column].width);
  }
  EXPECT_TRUE(grid->horizontalHeader()->isVisibleTo(&watching));
  EXPECT_EQ(grid->horizontalHeader()->height(), kGridRowHeight);
  EXPECT_EQ(grid->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  for (QWidget* const hidden :
       std::initializer_list<QWidget*>{watching.findChild<QLineEdit*>(QStringLiteral("Edit1")),
                                       watching.findChild<QLabel*>(QStringLiteral("Label24")),
                                       watching.findChild<QLabel*>(QStringLiteral("Label6"))}) {
    EXPECT_FALSE(hidden->isVisibleTo(&watching)) << hidden->objectName().toStdString();
  }
  EXPECT_TRUE(watching.findChild<QLabel*>(QStringLiteral("StatusLine"))->isVisibleTo(&watching));

  const auto row = [&](int r) {
    QStringList cells;
    for (int column = 0; column < 3; ++column) cells << grid->item(r, column)->text();
    return cells;
  };
  const auto marked = [&](int r) {
    return grid->item(r, 2)->background() == QBrush(QColor(static_cast<QRgb>(kWatchChangedColor)));
  };
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(row(0), (QStringList{"ticks", "1802", ""}));
  watching.Timer1Timer();
  EXPECT_EQ(row(0), (QStringList{"ticks", "1802", "514 (0x0202)"}));
  EXPECT_EQ(row(1), (QStringList{"1804-1805", "1804", "AB 00"}));
  EXPECT_FALSE(marked(0));
  EXPECT_FALSE(marked(1));
  EXPECT_EQ(watching.findChild<QLabel*>(QStringLiteral("StatusLine"))->text(),
            R"(polling \\.\korvo-0)");

  board.memory[0x1805] = 0x01;
  watching.Timer1Timer();
  EXPECT_EQ(row(1), (QStringList{"1804-1805", "1804", "AB 01"}));
  EXPECT_FALSE(marked(0));
  EXPECT_TRUE(marked(1));
  watching.Timer1Timer();  // nothing changed: the mark stays
  EXPECT_TRUE(marked(1));
  board.memory[0x1802] = 0x03;
  watching.Timer1Timer();
  EXPECT_EQ(row(0), (QStringList{"ticks", "1802", "515 (0x0203)"}));
  EXPECT_TRUE(marked(0));
  EXPECT_FALSE(marked(1));
}

}  // namespace
}  // namespace wiremon

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

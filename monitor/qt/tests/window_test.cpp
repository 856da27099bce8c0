// The window on Qt's offscreen platform: what the form description holds, and what a tick shows.

#include <gtest/gtest.h>

#include <cstdint>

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

struct ComponentCase {
  const char* name;
  const char* class_name;
  const char* parent;
  QRect geometry;
  const char* caption;  // label text, group title or edit text; nullptr where there is none
};

TEST_F(WindowTest, EveryComponentHasItsClassParentGeometryAndCaption) {
  const ComponentCase cases[] = {
      {"GroupBox1", "QGroupBox", "Form1", {7, 18, 234, 671}, "Variablen der Aufzugssteuerung "},
      {"Label24", "QLabel", "GroupBox1", {88, 24, 36, 13}, "tempB1"},
      {"Label7", "QLabel", "GroupBox1", {88, 40, 36, 13}, "tempB2"},
      {"Label1", "QLabel", "GroupBox1", {96, 56, 21, 13}, "var0"},
      {"Label2", "QLabel", "GroupBox1", {96, 72, 21, 13}, "var1"},
      {"Label3", "QLabel", "GroupBox1", {96, 88, 21, 13}, "var2"},
      {"Label4", "QLabel", "GroupBox1", {96, 104, 21, 13}, "var3"},
      {"Label5", "QLabel", "GroupBox1", {96, 120, 21, 13}, "var4"},
      {"Label10", "QLabel", "GroupBox1", {96, 136, 21, 13}, "var5"},
      {"Label9", "QLabel", "GroupBox1", {96, 152, 21, 13}, "var6"},
      {"Label6", "QLabel", "GroupBox1", {8, 176, 53, 13}, "temperatur:"},
      {"Edit1", "QLineEdit", "GroupBox1", {8, 192, 73, 21}, "n/a"},
      {"StringGrid1", "QTableWidget", "GroupBox1", {128, 24, 65, 625}, nullptr},
  };
  for (const ComponentCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* const widget = Child<QWidget>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), c.class_name);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    if (qobject_cast<QLabel*>(widget) != nullptr) {
      // A label may have grown to the left for its caption (see below); the rest is as designed.
      EXPECT_EQ(widget->geometry().right(), c.geometry.right());
      EXPECT_EQ(widget->y(), c.geometry.y());
      EXPECT_EQ(widget->height(), c.geometry.height());
      EXPECT_LE(widget->x(), c.geometry.x());
    } else {
      EXPECT_EQ(widget->geometry(), c.geometry);
    }
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(widget)) caption = label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) caption = group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) caption = edit->text();
    if (c.caption != nullptr) {
      EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    }
  }
  EXPECT_FALSE(Child<QLineEdit>("Edit1")->isReadOnly());

  // Nothing else: the form holds the group box, the group box the twelve others.
  QStringList top, inner;
  for (const QWidget* w : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    top << w->objectName();
  }
  for (const QWidget* w :
       Child<QGroupBox>("GroupBox1")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    inner << w->objectName();
  }
  inner.sort();
  EXPECT_EQ(top, QStringList{"GroupBox1"});
  EXPECT_EQ(inner, (QStringList{"Edit1", "Label1", "Label10", "Label2", "Label24", "Label3",
                                "Label4", "Label5", "Label6", "Label7", "Label9", "StringGrid1"}));
}

TEST_F(WindowTest, FormIsOneWireTestAtItsPlaceWithItsFontIconAndTimer) {
  EXPECT_EQ(form.objectName(), "Form1");
  EXPECT_EQ(form.windowTitle(), "One-Wire-Test");
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_EQ(form.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
  EXPECT_EQ(form.font().family(), "MS Sans Serif");
  EXPECT_EQ(form.font().pixelSize(), 11);
  // Without the design font, the metric-compatible stand-in draws, not fontconfig's default.
  const QFontInfo drawn(Child<QLabel>("Label24")->font());
  EXPECT_TRUE(drawn.family() == "MS Sans Serif" || drawn.family() == "Liberation Sans")
      << drawn.family().toStdString();
  EXPECT_EQ(drawn.pixelSize(), 11);

  QTimer* const timer = Child<QTimer>("Timer1");
  ASSERT_EQ(timer, form.Timer1);
  EXPECT_EQ(timer->interval(), 1);
  EXPECT_TRUE(timer->isActive());
  EXPECT_FALSE(timer->isSingleShot());

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The offscreen platform draws no frame: the outer rectangle is the client rectangle.
  EXPECT_EQ(form.frameGeometry(), QRect(509, 1, 257, 736));
}

TEST_F(WindowTest, EveryLabelShowsItsWholeCaptionAndStaysClearOfTheGrid) {
  const QRect grid = Grid().geometry();
  for (const char* const name : {"Label24", "Label7", "Label1", "Label2", "Label3", "Label4",
                                 "Label5", "Label10", "Label9", "Label6"}) {
    SCOPED_TRACE(name);
    const QLabel* const label = Child<QLabel>(name);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->geometry().intersects(grid)) << label->geometry().right();
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_GE(label->x(), 0);
  }
}

TEST_F(WindowTest, GridIsOneColumnOf39FixedRowsLevelWithTheLabels) {
  QTableWidget& grid = Grid();
  EXPECT_EQ(grid.columnCount(), 1);
  EXPECT_EQ(grid.rowCount(), 39);
  EXPECT_FALSE(grid.horizontalHeader()->isVisible());
  EXPECT_FALSE(grid.verticalHeader()->isVisible());
  EXPECT_EQ(grid.columnWidth(0), 64);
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
    EXPECT_EQ(Child<QLabel>(labels[row])->y(), grid.y() + 16 * row) << labels[row];
  }

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (int row = 0; row < 39; ++row) {
    EXPECT_EQ(grid.rowViewportPosition(row), 16 * row) << row;
  }
  // All rows fit: selecting the last row scrolls nothing.
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);
  grid.setCurrentCell(38, 0);
  EXPECT_EQ(grid.rowViewportPosition(0), 0);
}

// --print names the rows as the window's labels do.
TEST_F(WindowTest, PrintedCaptionsAreTheLabelsBesideTheRows) {
  const QTableWidget& grid = Grid();
  for (int row = 0; row < 39; ++row) {
    QString beside;
    for (const QLabel* label : form.findChildren<QLabel*>()) {
      if (label->parentWidget() == grid.parentWidget() && label->y() == grid.y() + 16 * row) {
        beside = label->text();
      }
    }
    EXPECT_EQ(beside.toStdString(), RowCaption(row)) << row;
  }
}

TEST_F(WindowTest, GridDrawsTwoPixelLinesBetweenRowsAndNoVerticalLines) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QImage image = Grid().viewport()->grab().toImage();
  const QRgb background = image.pixel(30, 16 * 20 + 5);  // a row that is not the current one
  for (int row = 1; row < 38; ++row) {
    SCOPED_TRACE(row);
    const int top = 16 * row;
    EXPECT_NE(image.pixel(30, top + 14), background);
    EXPECT_NE(image.pixel(30, top + 15), background);
    EXPECT_EQ(image.pixel(30, top + 13), background);
    EXPECT_EQ(image.pixel(image.width() - 1, top + 7), background);  // no vertical line
  }
}

TEST_F(WindowTest, ShowsNaUntilTheFirstTickThenTheBoardsBytes) {
  EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "n/a");
  for (int row = 0; row < 39; ++row) EXPECT_EQ(Cell(row), "") << row;

  // Rows not listed hold 0x00.
  const struct {
    int row;
    std::uint8_t byte;
    const char* text;
  } cells[] = {{0, 0x91, "91"}, {1, 0x01, "01"}, {3, 0x0A, "0A"}, {4, 0xFF, "FF"},
               {5, 0x7F, "7F"}, {6, 0x80, "80"}, {37, 0xC3, "C3"}, {38, 0xFE, "FE"}};
  QStringList expected(39, "00");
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests >= 2 * 42; }, 5000));
  EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "85");
  EXPECT_EQ(Cell(0), "50");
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

}  // namespace
}  // namespace wiremon

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

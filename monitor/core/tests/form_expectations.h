#pragma once
// What the window must look like, written out by hand from Unit1.ui for the tests of every front
// end. Literal on purpose: an expectation computed by the generator that lays out the window
// could not catch that generator's faults.

#include <stdexcept>
#include <string_view>

namespace wiremon::form_expectations {

struct Rect {
  int left, top, width, height;
};

// The form: its outer rectangle on the screen (frame included), names, caption and font.
inline constexpr Rect kFormRect{509, 1, 257, 736};
inline constexpr char kFormName[] = "Form1";
inline constexpr char kFormClass[] = "TForm1";
inline constexpr char kFormCaption[] = "One-Wire-Test";
inline constexpr char kFontFamily[] = "MS Sans Serif";
inline constexpr int kFontPixelSize = 11;

// The grid: one column, each row a cell with a line below it.
inline constexpr int kGridRows = 39;
inline constexpr int kGridColumnWidth = 64;
inline constexpr int kGridCellHeight = 14;
inline constexpr int kGridLineWidth = 2;
inline constexpr int kGridRowHeight = kGridCellHeight + kGridLineWidth;

// The grid with a watch list: its place in GroupBox1, its columns (caption, width) and the ground
// of a value that changed in the last tick that changed any.
inline constexpr Rect kWatchGridRect{4, 24, 226, 625};
struct WatchColumn {
  const char* caption;
  int width;
};
inline constexpr WatchColumn kWatchColumns[] = {{"name", 54}, {"address", 46}, {"value", 124}};
inline constexpr unsigned kWatchChangedColor = 0xFFFF00;

// Every control of the form: CONTROL(name, parent, form class, left, top, width, height,
// caption), the place relative to the parent's client area, the caption a label's text, a group
// box's title or the edit's text before the first tick ("" for the grid and the status line). A
// macro so that a front end's test can name a control's member as well as its text.
#define WIREMON_FORM_CONTROLS(CONTROL)                                                       \
  CONTROL(GroupBox1, Form1, "QGroupBox", 7, 18, 234, 671, "Variablen der Aufzugssteuerung ") \
  CONTROL(Label24, GroupBox1, "QLabel", 88, 24, 36, 13, "tempB1")                            \
  CONTROL(Label7, GroupBox1, "QLabel", 88, 40, 36, 13, "tempB2")                             \
  CONTROL(Label1, GroupBox1, "QLabel", 96, 56, 21, 13, "var0")                               \
  CONTROL(Label2, GroupBox1, "QLabel", 96, 72, 21, 13, "var1")                               \
  CONTROL(Label3, GroupBox1, "QLabel", 96, 88, 21, 13, "var2")                               \
  CONTROL(Label4, GroupBox1, "QLabel", 96, 104, 21, 13, "var3")                              \
  CONTROL(Label5, GroupBox1, "QLabel", 96, 120, 21, 13, "var4")                              \
  CONTROL(Label10, GroupBox1, "QLabel", 96, 136, 21, 13, "var5")                             \
  CONTROL(Label9, GroupBox1, "QLabel", 96, 152, 21, 13, "var6")                              \
  CONTROL(Label6, GroupBox1, "QLabel", 8, 176, 53, 13, "temperatur:")                        \
  CONTROL(Edit1, GroupBox1, "QLineEdit", 8, 192, 73, 21, "n/a")                              \
  CONTROL(StringGrid1, GroupBox1, "QTableWidget", 128, 24, 65, 625, "")                      \
  CONTROL(StatusLine, Form1, "QLabel", 8, 2, 233, 13, "")

struct Control {
  const char* name;
  const char* parent;
  const char* form_class;
  Rect rect;
  const char* caption;
};

#define WIREMON_FORM_CONTROL_ENTRY(name, parent, form_class, left, top, width, height, caption) \
  {#name, #parent, form_class, {left, top, width, height}, caption},
inline constexpr Control kControls[] = {WIREMON_FORM_CONTROLS(WIREMON_FORM_CONTROL_ENTRY)};
#undef WIREMON_FORM_CONTROL_ENTRY

// The control of that name; a name that is none fails to compile in a constant expression.
constexpr const Control& ControlNamed(std::string_view name) {
  for (const Control& control : kControls) {
    if (name == control.name) return control;
  }
  throw std::out_of_range("no such control in the form");
}

}  // namespace wiremon::form_expectations

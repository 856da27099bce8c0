#pragma once
// The shape of the form table that make_form.py generates from the form description: what the
// Win32 window is built from.

#include <windows.h>

enum class ControlKind { kGroupBox, kLabel, kEdit, kGrid };

// Pixels; a control's position is relative to its parent's client area, the form's is the outer
// rectangle on the screen.
struct ControlRect {
  int left, top, width, height;
};

struct FormDescription {
  const wchar_t* class_name;
  const wchar_t* caption;
  ControlRect rect;
};

// `Controls` holds one HWND per control; `window` is where this control's goes, `parent` names
// the control it sits in (nullptr: the form itself).
template <typename Controls>
struct ControlDescription {
  HWND Controls::*window;
  HWND Controls::*parent;
  ControlKind kind;
  ControlRect rect;
  const wchar_t* text;
  int rows;  // grid rows; 0 for other kinds
  bool tab_stop;
};

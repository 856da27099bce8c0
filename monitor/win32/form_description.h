#pragma once
// The shape of the form table that make_form.py generates from the form description: what the
// Win32 window is built from, beside the layout every front end reads (form_layout.h).

#include <windows.h>

#include "form_layout.h"

enum class ControlKind { kGroupBox, kLabel, kEdit, kGrid };

struct FormDescription {
  const wchar_t* class_name;
  const wchar_t* caption;
};

// `Controls` holds one HWND per control; `window` is where this control's goes, `parent` names
// the control it sits in (nullptr: the form itself).
template <typename Controls>
struct ControlDescription {
  HWND Controls::*window;
  HWND Controls::*parent;
  ControlKind kind;
  wiremon::LayoutRect rect;
  const wchar_t* text;
  const wiremon::GridLayout* grid;  // a grid's rows and metrics; nullptr for other kinds
  bool tab_stop;
};

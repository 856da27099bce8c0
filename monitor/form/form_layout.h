#pragma once
// The shape of the layout header that make_form.py generates from the form description for every
// front end: where the window stands, its font, and the metrics of its grid. Pixels throughout.
// Beside each grid's layout it generates the captions of its rows, one std::string_view per row
// ("" for a row that has no label beside it), in UTF-8.

#include <string_view>

namespace wiremon {

// A control's position is relative to its parent's client area; the form's is its outer
// rectangle on the screen, frame included.
struct LayoutRect {
  int left, top, width, height;
};

struct FormLayout {
  LayoutRect rect;
  const char* font_family;  // UTF-8
  int font_pixel_size;      // character height, not cell height
};

// A one-column grid of `rows` rows, each `row_height` pixels high: the cell, then a line of
// `line_width` pixels below it.
struct GridLayout {
  int rows;
  int row_height;
  int line_width;
  int column_width;

  constexpr int cell_height() const { return row_height - line_width; }
};

}  // namespace wiremon

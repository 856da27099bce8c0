#pragma once
// The shape of the layout header that make_form.py generates from the form description for every
// front end: where the window stands, its font, and the metrics of its grid. Pixels throughout.
// Beside each grid's layout it generates the captions of its rows, one std::string_view per row
// ("" for a row that has no label beside it), in UTF-8, and, where the form gives one, its layout
// for a watch list.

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

// The columns of a grid that shows a watch list, in this order.
enum WatchColumnIndex { kWatchNameColumn, kWatchAddressColumn, kWatchValueColumn, kWatchColumns };

struct WatchColumn {
  const char* caption;  // UTF-8, in the header row
  int width;
};

// A grid as it shows a watch list: in place of its own layout, at `rect` in its parent, with a
// header row of the columns' captions above a row per value (all rows as high as the grid's own,
// scrolled when they do not fit). The value cell of a value that changed in the last tick that
// changed any is drawn on `changed_color` (0xRRGGBB).
struct WatchGridLayout {
  LayoutRect rect;
  WatchColumn columns[kWatchColumns];
  unsigned changed_color;
};

}  // namespace wiremon

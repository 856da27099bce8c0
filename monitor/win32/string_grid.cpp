/*
 * Draws a scrolling grid of text rows with Win32 and GDI, and takes mouse, wheel and keyboard
 * input for it. WindowProc ties one StringGrid to each window through the window's user data and
 * passes messages on to Handle. Setting text or marks only widens a span of changed rows;
 * InvalidateChangedRows turns that span into a repaint, and Paint then draws from the stored
 * cells. Input goes through SetCurrentRow and ScrollTo, which keep the current row and the top row
 * in range. Until ShowWatchList is called there is one column and no header.
 */
#include "string_grid.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>

#include "windows_text.h"

namespace wiremon::win32 {

// The class has no background brush because WM_ERASEBKGND is answered without erasing. Without
// CS_DBLCLKS, the second press of a double click arrives as another WM_LBUTTONDOWN.
WindowClass StringGrid::Register(HINSTANCE instance) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = &StringGrid::WindowProc;
  description.hInstance = instance;
  description.hCursor = Checked(LoadCursorW(nullptr, IDC_ARROW), "LoadCursorW");
  description.lpszClassName = kClassName;
  return WindowClass(description);
}

// Valid only between WM_NCCREATE and WM_NCDESTROY: outside that time the user data is 0 and there
// is no grid to refer to.
StringGrid& StringGrid::Of(HWND grid) {
  return *reinterpret_cast<StringGrid*>(GetWindowLongPtrW(grid, GWLP_USERDATA));
}

StringGrid::StringGrid(HWND window, const GridLayout& layout)
    : window_(window), layout_(layout), cells_(layout.rows), marked_(layout.rows) {}

// A column out of range is ignored, while a row out of range throws from at(). Cells lie row by
// row: with 3 columns, row 4, column 2 is cell 14. Unchanged text returns early, so it does not
// widen the span to repaint.
void StringGrid::SetCellText(int row, int column, std::wstring_view text) {
  if (column < 0 || column >= columns_) return;
  std::wstring& cell = cells_.at(row * columns_ + column);
  if (cell == text) return;
  cell = text;
  RowChanged(row);
}

void StringGrid::SetMarked(int row, bool marked) {
  if (marked_.at(row) == marked) return;
  marked_[row] = marked;
  RowChanged(row);
}

// Keeps one span, not a list: changes to rows 3 and 7 give 3 to 7, and the rows between are
// repainted too. The -1 in last_changed_ is below every row, so max needs no special case.
void StringGrid::RowChanged(int row) {
  first_changed_ = first_changed_ < 0 ? row : std::min(first_changed_, row);
  last_changed_ = std::max(last_changed_, row);
}

void StringGrid::ShowWatchList(const WatchGridLayout& watch, int rows) {
  watch_ = &watch;
  columns_ = kWatchColumns;
  cells_.assign(static_cast<std::size_t>(rows) * columns_, std::wstring());
  marked_.assign(rows, false);
  top_row_ = current_row_ = 0;
  first_changed_ = last_changed_ = -1;
  // Windows caches the frame, so the new style takes effect only with the SWP_FRAMECHANGED below.
  // The scroll bar narrows the client area.
  SetWindowLongPtrW(window_, GWL_STYLE, GetWindowLongPtrW(window_, GWL_STYLE) | WS_VSCROLL);
  Checked(SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED),
          "SetWindowPos");
  // top_row_ is already 0, so this call only sets up the scroll bar; the whole window has to be
  // invalidated separately.
  ScrollTo(0);
  Checked(InvalidateRect(window_, nullptr, FALSE), "InvalidateRect");
}

// Counts whole rows only: a client height of 200 with a 16 pixel header and 16 pixel rows gives
// 184 / 16 = 11. The minimum of 1 keeps paging moving in a very low window.
int StringGrid::VisibleRows() const {
  RECT client{};
  GetClientRect(window_, &client);
  return std::max(1, (static_cast<int>(client.bottom) - HeaderHeight()) / layout_.row_height);
}

// Shows the rows from `top_row` (as far as there are rows to show) and sets the scroll bar.
void StringGrid::ScrollTo(int top_row) {
  // Callers may pass any row, such as -1 or Rows(), and rely on this clamp. With 66 rows and 11
  // visible the last top row is 55, which is also the furthest position Windows allows for nMax 65
  // and nPage 11.
  const int top = std::clamp(top_row, 0, std::max(0, Rows() - VisibleRows()));
  const bool moved = top != top_row_;
  top_row_ = top;
  if (watch_ != nullptr) {
    SCROLLINFO scroll{.cbSize = sizeof(SCROLLINFO),
                      .fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                      .nMin = 0,
                      .nMax = std::max(0, Rows() - 1),
                      .nPage = static_cast<UINT>(VisibleRows()),
                      .nPos = top_row_,
                      .nTrackPos = 0};
    SetScrollInfo(window_, SB_VERT, &scroll, TRUE);
  }
  if (moved) Checked(InvalidateRect(window_, nullptr, FALSE), "InvalidateRect");
}

void StringGrid::InvalidateChangedRows() {
  if (first_changed_ < 0) return;
  RECT span = RowRect(first_changed_);
  span.bottom = RowRect(last_changed_).bottom;
  first_changed_ = last_changed_ = -1;
  Checked(InvalidateRect(window_, &span, FALSE), "InvalidateRect");
}

// The place depends on top_row_, so a rectangle is good only until the next scroll. With 16 pixel
// rows, a header and top_row_ 2, row 5 starts at 16 + 3 * 16 = 64.
RECT StringGrid::RowRect(int row) const {
  const int top = HeaderHeight() + (row - top_row_) * layout_.row_height;
  int width = layout_.column_width;
  if (watch_ != nullptr) {
    width = 0;
    for (const WatchColumn& column : watch_->columns) width += column.width;
  }
  return {0, top, width, top + layout_.row_height};
}

void StringGrid::InvalidateRow(int row) const {
  const RECT rect = RowRect(row);
  Checked(InvalidateRect(window_, &rect, FALSE), "InvalidateRect");
}

// Moves past either end are ignored, so the arrow keys need no check of their own. Scrolling goes
// just far enough: with 11 rows visible from row 0, moving to row 11 makes row 1 the top.
void StringGrid::SetCurrentRow(int row) {
  if (row < 0 || row >= Rows() || row == current_row_) return;
  InvalidateRow(current_row_);
  current_row_ = row;
  InvalidateRow(current_row_);
  if (row < top_row_) ScrollTo(row);
  if (row >= top_row_ + VisibleRows()) ScrollTo(row - VisibleRows() + 1);
}

// The current row shows the selection colours while another control has the focus, and a focus
// rectangle while the grid has it. Drawing failures leave a stale picture until the next paint;
// there is nothing better to do about them.
void StringGrid::Paint(HDC dc, const RECT& dirty) const {
  RECT client;
  if (!GetClientRect(window_, &client)) return;
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  const HGDIOBJ previous_font = font_ ? SelectObject(dc, font_) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const bool focused = GetFocus() == window_;
  // The left edges of the columns, and the right edge of the last.
  std::vector<int> edges = {0};
  if (watch_ != nullptr) {
    for (const WatchColumn& column : watch_->columns) edges.push_back(edges.back() + column.width);
  } else {
    edges.push_back(layout_.column_width);
  }
  const auto draw_text = [&](const std::wstring& text, RECT box, UINT alignment) {
    box.left += 2;
    box.right -= 2;
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &box,
              alignment | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  };
  if (watch_ != nullptr) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (int column = 0; column < columns_; ++column) {
      RECT header{edges[column], 0, edges[column + 1], HeaderHeight()};
      FillRect(dc, &header, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, &header, BDR_RAISEDINNER, BF_RECT);
      draw_text(WideText(watch_->columns[column].caption), header, DT_CENTER);
    }
  }
  const HBRUSH marked_ground =
      watch_ != nullptr
          ? CreateSolidBrush(RGB(watch_->changed_color >> 16, (watch_->changed_color >> 8) & 0xFF,
                                 watch_->changed_color & 0xFF))
          : nullptr;
  for (int row = top_row_; row < Rows(); ++row) {
    const RECT whole = RowRect(row);
    if (whole.top >= client.bottom) break;
    RECT overlap;
    if (!IntersectRect(&overlap, &whole, &dirty)) continue;
    RECT cell = whole;
    cell.bottom -= layout_.line_width;
    const bool selected = row == current_row_ && !focused;
    FillRect(dc, &cell, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    for (int column = 0; column < columns_; ++column) {
      RECT box{edges[column], cell.top, edges[column + 1], cell.bottom};
      if (column == kWatchValueColumn && marked_ground != nullptr && marked_[row]) {
        FillRect(dc, &box, marked_ground);
        // The mark covers the selection colour in this cell, so the highlight's text colour would
        // no longer match its ground.
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      }
      draw_text(cells_[row * columns_ + column], box, DT_LEFT);
    }
    // Drawn after the cells, whose fills would otherwise cover it.
    if (row == current_row_ && focused) DrawFocusRect(dc, &cell);
    const RECT line{whole.left, cell.bottom, whole.right, whole.bottom};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
  }
  if (marked_ground != nullptr) DeleteObject(marked_ground);
  // The DC may belong to the sender of WM_PRINTCLIENT and the font is borrowed, so neither may
  // stay tied to the other.
  if (previous_font) SelectObject(dc, previous_font);
}

LRESULT StringGrid::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (const HDC dc = BeginPaint(window_, &paint)) {
        Paint(dc, paint.rcPaint);
        EndPaint(window_, &paint);
      }
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client;
      if (GetClientRect(window_, &client)) Paint(reinterpret_cast<HDC>(wparam), client);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // Paint covers every pixel
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wparam);
      if (LOWORD(lparam)) Checked(InvalidateRect(window_, nullptr, FALSE), "InvalidateRect");
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRow(current_row_);
      return 0;
    case WM_GETDLGCODE:
      // Keeps dialog keyboard handling from using the arrow keys to move between controls.
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
      SetFocus(window_);
      // Without this check a click on the header would pick the top row, as integer division
      // rounds towards zero: (5 - 16) / 16 is 0.
      if (GET_Y_LPARAM(lparam) >= HeaderHeight()) {
        SetCurrentRow(top_row_ + (GET_Y_LPARAM(lparam) - HeaderHeight()) / layout_.row_height);
      }
      return 0;
    case WM_VSCROLL: {
      SCROLLINFO scroll{};
      scroll.cbSize = sizeof scroll;
      // The position in wparam has only 16 bits; the scroll bar's own track position has the full
      // range.
      scroll.fMask = SIF_TRACKPOS;
      GetScrollInfo(window_, SB_VERT, &scroll);
      switch (LOWORD(wparam)) {
        case SB_LINEUP: ScrollTo(top_row_ - 1); break;
        case SB_LINEDOWN: ScrollTo(top_row_ + 1); break;
        case SB_PAGEUP: ScrollTo(top_row_ - VisibleRows()); break;
        case SB_PAGEDOWN: ScrollTo(top_row_ + VisibleRows()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(scroll.nTrackPos); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(Rows()); break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Three rows a notch: a delta of -120 moves the top row down by 3.
      ScrollTo(top_row_ - 3 * GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_UP) SetCurrentRow(current_row_ - 1);
      if (wparam == VK_DOWN) SetCurrentRow(current_row_ + 1);
      return 0;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK StringGrid::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // No exception may unwind through Windows' frames: a failed creation fails CreateWindowExW, a
  // failure in a message leaves it to the default handling.
  try {
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      const auto* layout = static_cast<const GridLayout*>(creation->lpCreateParams);
      if (layout == nullptr) return FALSE;
      auto grid = std::make_unique<StringGrid>(window, *layout);
      // SetWindowLongPtrW returns the previous value, which is 0 for a new window even on success,
      // so only the last error, cleared beforehand, tells a failure.
      SetLastError(0);
      if (SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(grid.get())) == 0 &&
          GetLastError() != 0) {
        return FALSE;
      }
      // From here the window owns the grid, until WM_NCDESTROY takes it back; on the earlier
      // returns the unique_ptr still frees it.
      grid.release();
    }
    auto* const grid = reinterpret_cast<StringGrid*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no grid exists
    // yet.
    if (grid == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
      const std::unique_ptr<StringGrid> owned(grid);
      // Cleared before the grid is freed, so that a later message finds no grid instead of a
      // dangling pointer.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wparam, lparam);
    }
    return grid->Handle(message, wparam, lparam);
  } catch (...) {
    return message == WM_NCCREATE ? FALSE : DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace wiremon::win32

#include "string_grid.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>

namespace wiremon::win32 {

WindowClass StringGrid::Register(HINSTANCE instance) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = &StringGrid::WindowProc;
  description.hInstance = instance;
  description.hCursor = Checked(LoadCursorW(nullptr, IDC_ARROW), "LoadCursorW");
  description.lpszClassName = kClassName;
  return WindowClass(description);
}

StringGrid& StringGrid::Of(HWND grid) {
  return *reinterpret_cast<StringGrid*>(GetWindowLongPtrW(grid, GWLP_USERDATA));
}

StringGrid::StringGrid(HWND window, const GridLayout& layout)
    : window_(window), layout_(layout), cells_(layout.rows) {}

void StringGrid::SetCellText(int row, std::wstring_view text) {
  std::wstring& cell = cells_.at(row);
  if (cell == text) return;
  cell = text;
  first_changed_ = first_changed_ < 0 ? row : std::min(first_changed_, row);
  last_changed_ = std::max(last_changed_, row);
}

void StringGrid::InvalidateChangedRows() {
  if (first_changed_ < 0) return;
  RECT span = RowRect(first_changed_);
  span.bottom = RowRect(last_changed_).bottom;
  first_changed_ = last_changed_ = -1;
  Checked(InvalidateRect(window_, &span, FALSE), "InvalidateRect");
}

RECT StringGrid::RowRect(int row) const {
  const int top = row * layout_.row_height;
  return {0, top, layout_.column_width, top + layout_.row_height};
}

void StringGrid::InvalidateRow(int row) const {
  const RECT rect = RowRect(row);
  Checked(InvalidateRect(window_, &rect, FALSE), "InvalidateRect");
}

void StringGrid::SetCurrentRow(int row) {
  if (row < 0 || row >= static_cast<int>(cells_.size()) || row == current_row_) return;
  InvalidateRow(current_row_);
  current_row_ = row;
  InvalidateRow(current_row_);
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
  for (int row = 0; row < static_cast<int>(cells_.size()); ++row) {
    const RECT whole = RowRect(row);
    RECT overlap;
    if (!IntersectRect(&overlap, &whole, &dirty)) continue;
    RECT cell = whole;
    cell.bottom -= layout_.line_width;
    const bool selected = row == current_row_ && !focused;
    FillRect(dc, &cell, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = cell;
    text.left += 2;
    DrawTextW(dc, cells_[row].data(), static_cast<int>(cells_[row].size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (row == current_row_ && focused) DrawFocusRect(dc, &cell);
    const RECT line{whole.left, cell.bottom, whole.right, whole.bottom};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
  }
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
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
      SetFocus(window_);
      SetCurrentRow(GET_Y_LPARAM(lparam) / layout_.row_height);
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
      SetLastError(0);
      if (SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(grid.get())) == 0 &&
          GetLastError() != 0) {
        return FALSE;
      }
      grid.release();
    }
    auto* const grid = reinterpret_cast<StringGrid*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (grid == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
      const std::unique_ptr<StringGrid> owned(grid);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wparam, lparam);
    }
    return grid->Handle(message, wparam, lparam);
  } catch (...) {
    return message == WM_NCCREATE ? FALSE : DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace wiremon::win32

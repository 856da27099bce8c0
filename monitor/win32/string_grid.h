#pragma once
// A one-column grid of text cells, a window class of our own: rows of kCellHeight pixels, each
// with a kLineWidth line below it, no scroll bars and no vertical lines. One row is current (a
// click or the arrow keys move it); there are no ranges to select and no editing. The cells live
// with the window: they are created on WM_NCCREATE and freed on WM_NCDESTROY.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "win32_handles.h"

namespace wiremon::win32 {

class StringGrid {
 public:
  static constexpr wchar_t kClassName[] = L"TStringGrid";
  static constexpr int kCellHeight = 14;
  static constexpr int kLineWidth = 2;
  static constexpr int kColumnWidth = 64;

  // The class stays registered while the result lives. A grid window is created with this class
  // name and its row count, cast to a pointer, as the creation parameter.
  static WindowClass Register(HINSTANCE instance);

  // The grid of a window of this class.
  static StringGrid& Of(HWND grid);

  // Redraws the row only when its text changes.
  void SetCellText(int row, std::wstring_view text);
  const std::wstring& CellText(int row) const { return cells_.at(row); }
  int CurrentRow() const { return current_row_; }

  StringGrid(HWND window, int rows);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  RECT RowRect(int row) const;  // the cell and the line below it
  void InvalidateRow(int row) const;
  void SetCurrentRow(int row);
  void Paint(HDC dc, const RECT& dirty) const;

  HWND window_;
  std::vector<std::wstring> cells_;
  int current_row_ = 0;
  HFONT font_ = nullptr;  // borrowed through WM_SETFONT
};

}  // namespace wiremon::win32

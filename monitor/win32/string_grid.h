#pragma once
// A one-column grid of text cells, a window class of our own: rows as the form's GridLayout
// measures them, each cell with a line below it, no scroll bars and no vertical lines. One row is
// current (a click or the arrow keys move it); there are no ranges to select and no editing. The
// cells live with the window: they are created on WM_NCCREATE and freed on WM_NCDESTROY.
// ShowWatchList turns it into the grid of a watch list: columns under a header row, and a
// vertical scroll bar for rows that do not fit.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "form_layout.h"
#include "win32_handles.h"

namespace wiremon::win32 {

class StringGrid {
 public:
  static constexpr wchar_t kClassName[] = L"TStringGrid";

  // The class stays registered while the result lives. A grid window is created with this class
  // name and a pointer to its GridLayout, which must outlive it, as the creation parameter.
  static WindowClass Register(HINSTANCE instance);

  // The grid of a window of this class.
  static StringGrid& Of(HWND grid);

  // A changed text shows once InvalidateChangedRows has run: under Wine each invalidation costs
  // as much as the rest of a tick, so a tick's changes are invalidated together.
  void SetCellText(int row, std::wstring_view text) { SetCellText(row, 0, text); }
  void SetCellText(int row, int column, std::wstring_view text);
  // Invalidates the span of rows changed since the last call (none: nothing).
  void InvalidateChangedRows();
  const std::wstring& CellText(int row, int column = 0) const {
    return cells_.at(row * columns_ + column);
  }
  int CurrentRow() const { return current_row_; }

  // From now on the grid shows `rows` rows of empty cells in `watch`'s columns under a header row
  // of their captions, as high as a row, with a vertical scroll bar. `watch` must outlive the
  // grid.
  void ShowWatchList(const WatchGridLayout& watch, int rows);
  // Whether the value cell of `row` is drawn on the watch layout's changed colour; shows as a
  // changed text does.
  void SetMarked(int row, bool marked);
  bool Marked(int row) const { return marked_.at(row); }
  int TopRow() const { return top_row_; }

  StringGrid(HWND window, const GridLayout& layout);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  RECT RowRect(int row) const;  // the cells and the line below them
  void InvalidateRow(int row) const;
  void RowChanged(int row);
  void SetCurrentRow(int row);
  int Rows() const { return static_cast<int>(cells_.size()) / columns_; }
  int HeaderHeight() const { return watch_ != nullptr ? layout_.row_height : 0; }
  int VisibleRows() const;
  void ScrollTo(int top_row);
  void Paint(HDC dc, const RECT& dirty) const;

  HWND window_;
  const GridLayout& layout_;
  const WatchGridLayout* watch_ = nullptr;  // with a watch list
  int columns_ = 1;
  std::vector<std::wstring> cells_;  // row by row
  std::vector<bool> marked_;         // by row
  int top_row_ = 0;                  // the first row shown
  int current_row_ = 0;
  int first_changed_ = -1, last_changed_ = -1;  // -1: none
  HFONT font_ = nullptr;  // borrowed through WM_SETFONT
};

}  // namespace wiremon::win32

#pragma once
// What the window's grid shows of a watch list: a row per value. Free of any toolkit; the front
// ends draw the rows.

#include <span>
#include <string>
#include <vector>

#include "watch.h"

namespace wiremon {

struct WatchRow {
  std::string name;
  std::string address;   // four hexadecimal digits, as --print shows it
  std::string value;     // ValueText, as --print shows it; "" while unanswered
  bool changed = false;  // its value changed in the last tick that changed any
  bool operator==(const WatchRow&) const = default;
};

class WatchRows {
 public:
  // A row for each value of `values`, in the list's order, with no value yet.
  explicit WatchRows(std::span<const WatchedValue> values);

  // Takes a tick's readings (one for each value). When a row's value text differs from the last
  // tick's, the rows that differ are marked changed and the others not; a tick that changes no
  // text leaves the marks as they are. The first tick marks nothing.
  void Take(const WatchReadings& readings);

  const std::vector<WatchRow>& Rows() const { return rows_; }

 private:
  std::span<const WatchedValue> values_;
  std::vector<WatchRow> rows_;
  bool taken_ = false;  // a tick has been taken
};

}  // namespace wiremon

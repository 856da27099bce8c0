/*
 * Turns each tick's readings into grid rows, with rows_ holding the last texts to compare against.
 * The values are borrowed, so their list must outlive the object.
 */
#include "watch_rows.h"

#include "poll.h"

namespace wiremon {

WatchRows::WatchRows(std::span<const WatchedValue> values) : values_(values) {
  for (const WatchedValue& value : values) {
    rows_.push_back({.name = value.name, .address = AddressText(value.address), .value = {}});
  }
}

void WatchRows::Take(const WatchReadings& readings) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const bool answered = i < readings.size() && readings[i];
    texts.push_back(answered ? ValueText(values_[i], *readings[i]) : std::string());
  }
  bool any_changed = false;
  // Compares all rows before overwriting one: texts A, B becoming A, C mark the second row alone,
  // and another A, C keeps that mark.
  for (std::size_t i = 0; i < rows_.size(); ++i) any_changed |= texts[i] != rows_[i].value;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (any_changed) rows_[i].changed = taken_ && texts[i] != rows_[i].value;
    rows_[i].value = std::move(texts[i]);
  }
  taken_ = true;
}

}  // namespace wiremon

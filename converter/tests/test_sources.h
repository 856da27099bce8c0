// Sources that show how a loader reads: one that never ends and counts what it handed out, and one
// that fails every read after its text, as a writer that keeps a FIFO open would block it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "byte_source.h"

using namespace imgpack;

class EndlessSource : public ByteSource {
 public:
  explicit EndlessSource(char byte) : byte_(byte) {}

  // A loader that reads on and on meets a failed read after a mebibyte instead of hanging.
  std::optional<std::size_t> read(char* into, std::size_t size) override {
    if (handed_out >= kPatience) return std::nullopt;
    std::memset(into, byte_, size);
    handed_out += size;
    ++reads;
    return size;
  }

  std::size_t handed_out = 0;
  std::size_t reads = 0;

 private:
  static constexpr std::size_t kPatience = 1 << 20;
  char byte_;
};

class FailingAfter : public ByteSource {
 public:
  FailingAfter(std::string_view text, std::size_t max_read) : rest_(text), max_read_(max_read) {}

  std::optional<std::size_t> read(char* into, std::size_t size) override {
    if (rest_.empty()) return std::nullopt;
    const std::size_t n = std::min({size, max_read_, rest_.size()});
    std::memcpy(into, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
  std::size_t max_read_;
};

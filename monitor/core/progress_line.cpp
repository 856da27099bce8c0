#include "progress_line.h"

#include <algorithm>

namespace wiremon {
namespace {

bool StartsCodePoint(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The columns that `text` (UTF-8) may take: one for an ASCII character, two for any other, as a
// wide character takes two and an accented one never more.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char byte : text) {
    if (StartsCodePoint(byte)) columns += static_cast<unsigned char>(byte) < 0x80 ? 1 : 2;
  }
  return columns;
}

// The longest tail of `text` (whole code points) that takes at most `columns`.
std::string_view Tail(std::string_view text, std::size_t columns) {
  std::size_t at = text.size();
  while (at > 0) {
    std::size_t start = at - 1;
    while (start > 0 && !StartsCodePoint(text[start])) --start;
    if (Columns(text.substr(start)) > columns) break;
    at = start;
  }
  return text.substr(at);
}

// The longest head of `text` (whole code points) that takes at most `columns`.
std::string_view Head(std::string_view text, std::size_t columns) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end + 1;
    while (next < text.size() && !StartsCodePoint(text[next])) ++next;
    if (Columns(text.substr(0, next)) > columns) break;
    end = next;
  }
  return text.substr(0, end);
}

}  // namespace

ProgressLine::ProgressLine(std::string name, std::size_t columns,
                           std::function<Clock::time_point()> now,
                           std::function<void(std::string_view)> write)
    : name_(std::move(name)),
      columns_(columns),
      now_(std::move(now)),
      write_(std::move(write)),
      start_(now_()) {}

// A line that fills the last column makes some terminals (the Windows console) wrap at once, so
// the line keeps one column free. A name too long for it loses its beginning, not the counts.
std::string ProgressLine::Fitted(const LoadProgress& progress) const {
  const std::size_t room = columns_ - 1;
  const std::string prefix = "wiremon: loading ";
  const std::string counts = ": " + std::to_string(progress.written) + " of " +
                             std::to_string(progress.total) + " bytes written, " +
                             std::to_string(progress.verified) + " verified";
  std::string line = prefix + name_ + counts;
  if (Columns(line) <= room) return line;
  const std::string cut = "...";
  const std::size_t fixed = prefix.size() + cut.size() + counts.size();
  if (fixed < room) return prefix + cut + std::string(Tail(name_, room - fixed)) + counts;
  return std::string(Head(line, room));
}

void ProgressLine::Show(const LoadProgress& progress) {
  if (columns_ == 0) return;
  const Clock::time_point now = now_();
  if (now - start_ < kDelay || (shown_columns_ > 0 && now - last_ < kInterval)) return;
  last_ = now;
  const std::string line = Fitted(progress);
  const std::size_t columns = Columns(line);
  // Spaces cover what a longer line before left.
  write_("\r" + line + std::string(shown_columns_ > columns ? shown_columns_ - columns : 0, ' '));
  shown_columns_ = std::max({shown_columns_, columns, std::size_t{1}});
}

void ProgressLine::Finish() {
  if (shown_columns_ > 0) write_("\r" + std::string(shown_columns_, ' ') + "\r");
  shown_columns_ = 0;
}

}  // namespace wiremon

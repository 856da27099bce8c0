/*
 * Implements the byte sources behind one read contract: a count, 0 at the end, nullopt on failure.
 * ReplaySource serves its kept bytes before it asks the source it wraps.
 */
#include "byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "native_names.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace imgpack {

std::optional<std::size_t> MemorySource::read(char* into, std::size_t size) {
  const std::size_t n = std::min({size, max_read_, rest_.size()});
  if (n > 0) std::memcpy(into, rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

std::optional<std::size_t> ReplaySource::read(char* into, std::size_t size) {
  if (position_ < kept_.size()) {
    const std::size_t n = std::min(size, kept_.size() - position_);
    std::memcpy(into, kept_.data() + position_, n);
    position_ += n;
    return n;
  }
  const auto got = source_.read(into, size);
  // Keeps only what still fits under limit_: with a limit of 4, a first read of 6 bytes keeps 4
  // and leaves position_ at 4, so the next read goes to the source.
  if (got && kept_.size() < limit_) kept_.append(into, std::min(*got, limit_ - kept_.size()));
  position_ = kept_.size();
  return got;
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSource::open(const std::string& path) {
  fd_ = open_for_reading(path, open_error_);
  return fd_ >= 0;
}

std::optional<std::size_t> FileSource::read(char* into, std::size_t size) {
  // The platform's read takes an int-sized count on Windows.
  const unsigned ask = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
  for (;;) {
    const auto n = ::read(fd_, into, ask);
    if (n >= 0) return static_cast<std::size_t>(n);
    // A signal that interrupts the read is no failure, so the call is repeated.
    if (errno != EINTR) return std::nullopt;
  }
}

}  // namespace imgpack

// Input bytes delivered in bounded pieces, from a file or from memory. The loaders pull from it as
// they consume, so how much is held at once is the caller's buffer, never the input's size.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "imgpack.h"

namespace imgpack {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Copies at most `size` bytes to `into`, waiting only until some are there (a pipe or FIFO may
  // deliver fewer than asked for). 0 at the end of the input; nullopt when reading failed.
  virtual std::optional<std::size_t> read(char* into, std::size_t size) = 0;
};

// A byte range held by the caller, handed out at most `max_read` bytes per read.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes,
                        std::size_t max_read = std::numeric_limits<std::size_t>::max())
      : rest_(bytes), max_read_(max_read) {}

  std::optional<std::size_t> read(char* into, std::size_t size) override;

 private:
  std::string_view rest_;
  std::size_t max_read_;
};

// Another source whose bytes can be read again from the start: rewind() hands out the bytes
// read so far again, then goes on where the source stopped. It keeps the first `limit` bytes
// only: after more were read, a rewind hands out those and then the source's bytes from where it
// stopped, which are not the ones that followed them.
class ReplaySource : public ByteSource {
 public:
  ReplaySource(ByteSource& source, std::size_t limit) : source_(source), limit_(limit) {}

  void rewind() { position_ = 0; }

  std::optional<std::size_t> read(char* into, std::size_t size) override;

 private:
  ByteSource& source_;
  std::size_t limit_;
  std::string kept_;
  std::size_t position_ = 0;  // in kept_, while it is replayed
};

// A file opened for reading in binary mode; bytes arrive as stored, read into the caller's buffer.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;

  // False when the file can't be opened; open_error() then holds the system's code for why (see
  // file_error_text).
  bool open(const std::string& path);
  int open_error() const { return open_error_; }

  std::optional<std::size_t> read(char* into, std::size_t size) override;

 private:
  int fd_ = -1;
  int open_error_ = 0;
};

}  // namespace imgpack

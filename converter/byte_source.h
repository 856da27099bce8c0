// Input bytes delivered in bounded pieces, from a file or from memory. The loaders pull from it as
// they consume, so how much is held at once is the caller's buffer, never the input's size.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kCannotReadInput = "Unable to read input file.";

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

// Another source whose first byte can be looked at before the reading proper: that byte is then
// handed out again as the first one.
class PeekingSource : public ByteSource {
 public:
  explicit PeekingSource(ByteSource& source) : source_(source) {}

  // Sets first to the first byte, or to nullopt when the source is empty. False when reading
  // failed. Call it before any read.
  bool peek(std::optional<unsigned char>& first);

  std::optional<std::size_t> read(char* into, std::size_t size) override;

 private:
  ByteSource& source_;
  std::optional<char> held_;
};

// A file opened for reading in binary mode; bytes arrive as stored.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;

  // False when the file can't be opened.
  bool open(const std::string& path);

  std::optional<std::size_t> read(char* into, std::size_t size) override;

 private:
  int fd_ = -1;
};

// Input bytes delivered in bounded pieces, from a file or from memory. The loaders pull from it as
// they consume, so how much is held at once is the caller's buffer, never the input's size.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kCannotOpenInput = "Unable to open input file.";
inline constexpr const char* kCannotReadInput = "Unable to read input file.";

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Copies at most `size` bytes to `into`, waiting only until some are there (a pipe or FIFO may
  // deliver fewer than asked for). 0 at the end of the input; nullopt when reading failed.
  virtual std::optional<std::size_t> read(char* into, std::size_t size) = 0;

  // The bytes not yet read, when the source holds them all in memory: then a reader may take
  // them in place instead of calling read (which hands out the same bytes). Empty otherwise.
  virtual std::string_view in_memory() const { return {}; }

  // The reader of in_memory() will not look at its first n bytes again (n grows from call to
  // call): the source may drop them from memory.
  virtual void forget_in_memory(std::size_t /*n*/) {}

  // True when bytes handed out (by read or in_memory) may not be the input's own: a mapped file
  // made shorter while it was read, or whose pages could not be read. Whatever a reader
  // concluded from them is then a read failure.
  virtual bool cut_short() const { return false; }
};

// A byte range held by the caller, handed out at most `max_read` bytes per read, and offered in
// place (in_memory) only when offer_in_memory is set, as a mapped file is.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes,
                        std::size_t max_read = std::numeric_limits<std::size_t>::max(),
                        bool offer_in_memory = false)
      : rest_(bytes), max_read_(max_read), offer_in_memory_(offer_in_memory) {}

  std::optional<std::size_t> read(char* into, std::size_t size) override;
  std::string_view in_memory() const override {
    return offer_in_memory_ ? rest_ : std::string_view{};
  }

 private:
  std::string_view rest_;
  std::size_t max_read_;
  bool offer_in_memory_;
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
  bool cut_short() const override { return source_.cut_short(); }

 private:
  ByteSource& source_;
  std::size_t limit_;
  std::string kept_;
  std::size_t position_ = 0;  // in kept_, while it is replayed
};

// A file opened for reading in binary mode; bytes arrive as stored. A regular file is mapped
// where the system allows it (see map_file), read otherwise.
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

  // A regular file, mapped when it was opened; empty for pipes, FIFOs and devices.
  std::string_view in_memory() const override { return mapped_.substr(read_from_mapping_); }
  void forget_in_memory(std::size_t n) override;
  bool cut_short() const override;

 private:
  int fd_ = -1;
  int open_error_ = 0;
  std::string_view mapped_;
  std::size_t read_from_mapping_ = 0;
  std::size_t forgotten_ = 0;  // bytes of mapped_ from read_from_mapping_ on, dropped already
};

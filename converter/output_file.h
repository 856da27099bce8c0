// An output file that changes only when the whole conversion succeeds.
#pragma once

#include <string>
#include <string_view>

// A regular file (or a path naming nothing) is written to a temporary file beside it and renamed
// over it on commit; an existing file keeps its permission bits, and a symbolic link keeps pointing
// at the file it names. Anything else (a device, a FIFO, a path under /dev or /proc) is written
// directly. An uncommitted
// temporary file is removed on destruction, so a failed run leaves an existing output untouched.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // False when the file can't be created (or an existing one can't be written).
  bool create(const std::string& path);

  // Writes all of bytes and makes them the file's content. False when any write, the close or
  // the rename fails. Call once, after a successful create.
  bool commit(std::string_view bytes);

 private:
  std::string target_;
  std::string temporary_;  // empty when writing directly
  int fd_ = -1;
};

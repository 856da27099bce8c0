// The output file of a run, which changes only when the whole conversion succeeds.
#pragma once

#include <string>
#include <string_view>

// True when path names the file that descriptor 1 already writes (same device and inode): a
// redirection, a pipe, /dev/stdout. Such an output carries the image alone, so the run's messages
// belong on standard error. Always false on Windows.
bool names_standard_output(const std::string& path);

// What create() finds at the path decides how commit() makes the bytes its content:
// - the file that standard output writes: written through descriptor 1, neither reopened nor
//   truncated;
// - a regular file, or nothing yet: a temporary file beside it, renamed over it. The replaced
//   file is a new file (hard links keep the old content) that keeps the old one's permission bits
//   and, where the system allows, its owner and group; set-user-ID and set-group-ID bits stay only
//   where owner and group did. Symbolic links are followed, a dangling one to the file it names;
// - a writable file in a folder where no temporary file can be made, or another user's file in a
//   sticky folder (which only its owner may replace): overwritten in place, so a failing write
//   leaves it damaged;
// - anything else (a device, a FIFO): written directly.
// An uncommitted temporary file is removed on destruction, and (POSIX) when SIGINT, SIGTERM or
// SIGHUP ends the process. One OutputFile per process.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // False when the file can't be created (or an existing one can't be written).
  bool create(const std::string& path);

  // Writes all of bytes and makes them the file's content. False when any write, the truncation,
  // the close or the rename fails. Call once, after a successful create.
  bool commit(std::string_view bytes);

 private:
  enum class Mode { Direct, StandardOutput, Replace, InPlace };

  bool create_temporary(int& error);

  Mode mode_ = Mode::Direct;
  int fd_ = -1;
  int directory_fd_ = -1;   // POSIX: the target's folder, which the two names below are in
  std::string target_;      // POSIX: a name in that folder; Windows: a path
  std::string temporary_;   // like target_; empty once renamed or removed
  int final_mode_ = -1;     // POSIX: the replaced file's mode, set once the bytes are written
};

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
//   truncated (not on Windows);
// - a regular file, or nothing yet: a temporary file beside it, renamed over it. The replaced
//   file is a new file (hard links keep the old content). On POSIX systems it keeps the old
//   one's permission bits and, where the system allows, its owner and group; set-user-ID and
//   set-group-ID bits stay only where owner and group did. On Windows ReplaceFileW keeps the
//   security descriptor and creation time where the volume supports it, and the new file keeps
//   the hidden, system and not-content-indexed attributes and has the archive attribute, as any
//   changed file. Symbolic links are followed; a dangling one leads on POSIX systems to the file
//   it names, while Windows refuses it as a file that can't be opened (to Wine, whose links are
//   the host's, it is no file at all, and the new file takes its place);
// - a writable file in a folder where no temporary file can be made, or (POSIX) another user's
//   file in a sticky folder (which only its owner may replace): overwritten in place, so a
//   failing write leaves it damaged;
// - anything else (a device, a FIFO, a pipe): written directly.
// An uncommitted temporary file is removed on destruction, and (POSIX) when SIGINT, SIGTERM or
// SIGHUP ends the process. One OutputFile per process. Paths are UTF-8 on Windows, where any name
// that the file system allows works.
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

  // The system's code for why create or commit failed (see file_error_text).
  int error() const { return error_; }

 private:
  enum class Mode { Direct, StandardOutput, Replace, InPlace };

  // create and commit, the system's code of a failure left where the platform leaves it (errno,
  // the last Win32 error).
  bool open_target(const std::string& path);
  bool write_and_place(std::string_view bytes);

  Mode mode_ = Mode::Direct;
  int error_ = 0;

  // POSIX
  bool create_temporary(int& error);
  int fd_ = -1;
  int directory_fd_ = -1;   // the target's folder, which the two names below are in
  std::string target_;      // a name in that folder
  std::string temporary_;   // like target_; empty once renamed or removed
  int final_mode_ = -1;     // the replaced file's mode, set once the bytes are written

  // Windows
  void* handle_ = nullptr;       // the file written to (a HANDLE)
  std::wstring wide_target_;     // the full path that gets the bytes
  std::wstring wide_temporary_;  // in the same folder; empty once renamed or removed
};

#pragma once
// The log file of `wiremon --log`: opened for appending, so that every write lands at the end of
// the file even when other programs append to it too; each line goes out in one unbuffered write.
// It follows its path, as log writers do, so that rotating or removing the file loses no line.

#include <memory>
#include <string>
#include <string_view>

#include "reading_log.h"

namespace wiremon {

// The path that names the standard output, which the log then writes to as it was handed over,
// and its name in messages.
inline constexpr std::string_view kStandardOutputPath = "-";
inline constexpr std::string_view kStandardOutputName = "the standard output";

class LogFile final : public LogSink {
 public:
  // Opens `path` (UTF-8) for appending, creating it if missing; kStandardOutputPath takes the
  // standard output, named kStandardOutputName in messages, and follows no path. Nothing, with
  // `error` set to "PATH: REASON", when it cannot be opened for writing.
  static std::unique_ptr<LogFile> Open(const std::string& path, std::string& error);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Before the line: when the path no longer names the open file (removed, renamed away,
  // replaced), opens or creates the file at the path anew. The line is appended under an
  // exclusive lock of the file, and what goes before it decided there, so that the lines of
  // other programs appending to the file are whole when it looks: the header when the file is
  // empty, so that of programs starting one file together only one writes it (a pipe or a
  // device, which has no size: before the first line through each opening), and a line end when
  // the file's last line lacks one. A line that cannot be written whole is cut back, so the file
  // only ever ends in a whole line.
  bool Append(std::string_view header, std::string_view line) override;
  std::string Failure() const override { return failure_; }
  std::string Name() const override { return path_; }

 private:
  struct Handle;
  LogFile(std::string path, bool follows_path, std::unique_ptr<Handle> handle);
  // Opens the file at the path anew unless the open file is still the one there (or the log
  // follows no path).
  bool FollowPath();
  // Records `reason` for Failure(); returns false.
  bool Failed(const std::string& reason);

  std::string path_;  // as given, and the name in messages
  bool follows_path_;
  std::unique_ptr<Handle> handle_;
  std::string failure_;
};

}  // namespace wiremon

#pragma once
// The log file of `wiremon --log`: opened for appending, so that every write lands at the end of
// the file even when other programs append to it too; each line goes out in one unbuffered write.

#include <memory>
#include <string>
#include <string_view>

#include "reading_log.h"

namespace wiremon {

class LogFile final : public LogSink {
 public:
  // Opens `path` (UTF-8) for appending, creating it if missing. Nothing, with `error` set to
  // "PATH: REASON", when it cannot be opened for writing.
  static std::unique_ptr<LogFile> Open(const std::string& path, std::string& error);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // True when the file held nothing when it was opened: a new file, which wants a header.
  bool WasEmpty() const { return was_empty_; }

  bool Append(std::string_view text) override;
  std::string Failure() const override { return failure_; }

 private:
  struct Handle;
  LogFile(std::string path, std::unique_ptr<Handle> handle, bool was_empty);

  std::string path_;
  std::unique_ptr<Handle> handle_;
  bool was_empty_;
  std::string failure_;
};

}  // namespace wiremon

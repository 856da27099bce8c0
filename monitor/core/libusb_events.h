#pragma once
// How libusb's events reach the libusb driver's one wait source. On POSIX, libusb's own file
// descriptors, gathered into one epoll descriptor that follows libusb's changes of them; the
// events are handled on the caller's thread.

#include <libusb.h>

#include <optional>

#include "wait_source.h"

namespace wiremon {

struct LibusbCalls;

class LibusbEvents {
 public:
  // `calls` and `context` are borrowed and must outlive this object. Nothing to wait on where
  // the system refuses the descriptor.
  LibusbEvents(const LibusbCalls& calls, libusb_context* context);
  LibusbEvents(const LibusbEvents&) = delete;
  LibusbEvents& operator=(const LibusbEvents&) = delete;
  ~LibusbEvents();

  std::optional<WaitSource> Source() const;

 private:
  static void LIBUSB_CALL OnAdded(int fd, short events, void* self);
  static void LIBUSB_CALL OnRemoved(int fd, void* self);

  const LibusbCalls& calls_;
  libusb_context* const context_;
  int epoll_ = -1;
};

}  // namespace wiremon

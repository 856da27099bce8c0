#pragma once
// How libusb's events reach the libusb driver's one wait source, and where they are handled.
// On POSIX, libusb's own file descriptors, gathered into one epoll descriptor that follows libusb's
// changes of them; the events are handled on the caller's thread, within Handle. On Windows, where
// libusb has no descriptors to wait on, a thread of this object handles them while a transfer is
// in flight, and an event of it is the wait source, set as a transfer ends; with nothing in
// flight the thread waits and does nothing.

#include <libusb.h>

#include <memory>
#include <optional>

#include "wait_source.h"

namespace wiremon {

struct LibusbCalls;

class LibusbEvents {
 public:
  // `calls` and `context` are borrowed and must outlive this object. Nothing to wait on where
  // the system refuses the descriptor or the event.
  LibusbEvents(const LibusbCalls& calls, libusb_context* context);
  LibusbEvents(const LibusbEvents&) = delete;
  LibusbEvents& operator=(const LibusbEvents&) = delete;
  // Waits for the thread, which must have no transfer in flight.
  ~LibusbEvents();

  std::optional<WaitSource> Source() const;

  // A transfer was submitted: its events are handled until its callback calls Ended.
  void Submitted();
  // Called by a transfer's callback, on whichever thread handles the events: makes Source ready.
  void Ended();
  // Takes in what made Source ready, and handles libusb's events where the caller's thread does:
  // waits for them at most `timeout`. The transfers' callbacks ran before it returns, or will run
  // on the thread of this object (then after it, Source is ready).
  void Handle(timeval timeout);

 private:
  const LibusbCalls& calls_;
  libusb_context* const context_;
  struct Platform;
  std::unique_ptr<Platform> platform_;
};

}  // namespace wiremon

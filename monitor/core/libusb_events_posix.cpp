/*
 * Mirrors libusb's set of descriptors in one epoll descriptor, which is only handed out to be
 * waited on. The constructor takes in the descriptors that exist, the notifiers follow later
 * changes, and Handle leaves it to libusb to find out which of them is ready.
 */
#include <sys/epoll.h>
#include <unistd.h>

#include "libusb_events.h"
#include "libusb_host_driver.h"

namespace wiremon {

struct LibusbEvents::Platform {
  explicit Platform(int descriptor) : epoll(descriptor) {}
  const int epoll;

  // poll()'s event bits are epoll's.
  static void LIBUSB_CALL OnAdded(int fd, short events, void* self) {
    epoll_event event{};
    event.events = static_cast<std::uint16_t>(events);
    event.data.fd = fd;
    epoll_ctl(static_cast<Platform*>(self)->epoll, EPOLL_CTL_ADD, fd, &event);
  }
  static void LIBUSB_CALL OnRemoved(int fd, void* self) {
    epoll_ctl(static_cast<Platform*>(self)->epoll, EPOLL_CTL_DEL, fd, nullptr);
  }
};

LibusbEvents::LibusbEvents(const LibusbCalls& calls, libusb_context* context)
    : calls_(calls), context_(context) {
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) return;
  platform_ = std::make_unique<Platform>(epoll);
  // Set before the list is read, so that a descriptor added in between is not missed. If it is
  // then reported twice, the second EPOLL_CTL_ADD fails and changes nothing.
  calls_.set_pollfd_notifiers(context_, &Platform::OnAdded, &Platform::OnRemoved, platform_.get());
  const libusb_pollfd** const list = calls_.get_pollfds(context_);
  if (list == nullptr) return;
  for (const libusb_pollfd* const* entry = list; *entry != nullptr; ++entry) {
    Platform::OnAdded((*entry)->fd, (*entry)->events, platform_.get());
  }
  calls_.free_pollfds(list);
}

LibusbEvents::~LibusbEvents() {
  if (platform_ == nullptr) return;
  // libusb holds a pointer to platform_, so the notifiers go before the descriptor is closed and
  // platform_ is freed.
  calls_.set_pollfd_notifiers(context_, nullptr, nullptr, nullptr);
  close(platform_->epoll);
}

std::optional<WaitSource> LibusbEvents::Source() const {
  if (platform_ == nullptr) return std::nullopt;
  return WaitSource{platform_->epoll};
}

// The callbacks run within Handle, on the caller's thread.
void LibusbEvents::Submitted() {}
void LibusbEvents::Ended() {}

void LibusbEvents::Handle(timeval timeout) {
  calls_.handle_events_timeout_completed(context_, &timeout, nullptr);
}

}  // namespace wiremon

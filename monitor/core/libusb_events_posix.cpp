#include <sys/epoll.h>
#include <unistd.h>

#include "libusb_events.h"
#include "libusb_host_driver.h"

namespace wiremon {

LibusbEvents::LibusbEvents(const LibusbCalls& calls, libusb_context* context)
    : calls_(calls), context_(context), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_ < 0) return;
  calls_.set_pollfd_notifiers(context_, &LibusbEvents::OnAdded, &LibusbEvents::OnRemoved, this);
  const libusb_pollfd** const list = calls_.get_pollfds(context_);
  if (list == nullptr) return;
  for (const libusb_pollfd* const* entry = list; *entry != nullptr; ++entry) {
    OnAdded((*entry)->fd, (*entry)->events, this);
  }
  calls_.free_pollfds(list);
}

LibusbEvents::~LibusbEvents() {
  if (epoll_ < 0) return;
  calls_.set_pollfd_notifiers(context_, nullptr, nullptr, nullptr);
  close(epoll_);
}

std::optional<WaitSource> LibusbEvents::Source() const {
  if (epoll_ < 0) return std::nullopt;
  return WaitSource{epoll_};
}

// poll()'s event bits are epoll's.
void LIBUSB_CALL LibusbEvents::OnAdded(int fd, short events, void* self) {
  epoll_event event{};
  event.events = static_cast<std::uint16_t>(events);
  event.data.fd = fd;
  epoll_ctl(static_cast<LibusbEvents*>(self)->epoll_, EPOLL_CTL_ADD, fd, &event);
}

void LIBUSB_CALL LibusbEvents::OnRemoved(int fd, void* self) {
  epoll_ctl(static_cast<LibusbEvents*>(self)->epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

}  // namespace wiremon

// A board behind libusb for the real wiremon, preloaded (LD_PRELOAD) in place of libusb's own
// calls: one controller with 64 KiB of memory that answers the memory request 0xA0 both ways,
// with data stages of any length, as the boot core does. Set up through the environment:
//   KORVO_FAKE_BOARD=DIR      the board is attached; DIR/memory (64 KiB, when present) is its
//                             memory at the start and receives it at the end (libusb_exit), and
//                             every transfer is appended to DIR/log in order:
//                               write ADDRESS BYTE...   (four and two hexadecimal digits)
//                               read ADDRESS LENGTH
//                               lost                    (a transfer after the board vanished)
//   KORVO_FAKE_BOARD_CORRUPT=ADDRESS   a byte written there is stored with its lowest bit flipped
//   KORVO_FAKE_BOARD_VANISH=N          after N transfers the board is gone: the rest fail with
//                                      LIBUSB_ERROR_NO_DEVICE
//   KORVO_FAKE_BOARD_DROP=N            the transfer after N served ones is lost once (logged
//                                      as lost, LIBUSB_ERROR_TIMEOUT); the next is served
//   KORVO_FAKE_BOARD_DELAY_US=N        every transfer takes N microseconds
//   KORVO_FAKE_BOARD_ACCESS=denied     opening the board is refused with LIBUSB_ERROR_ACCESS
// Without KORVO_FAKE_BOARD no device is attached. No hotplug notifications. An asynchronous
// transfer is carried out when it is submitted and completes (its callback runs) in the next
// libusb_handle_events_timeout_completed; the one descriptor of libusb_get_pollfds is readable
// while a completion waits, as libusb's own are.

#include <libusb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

#include <poll.h>

#include <deque>
#include <thread>

namespace {

constexpr std::uint16_t kVendorId = 0x0547;
constexpr std::uint16_t kProductId = 0x2131;
constexpr std::uint8_t kMemoryRequest = 0xA0;

struct Board {
  std::string dir;
  std::array<std::uint8_t, 0x10000> memory{};
  std::optional<unsigned long> corrupt;
  std::optional<unsigned long> vanish_after;
  std::optional<unsigned long> drop_after;
  std::chrono::microseconds delay{0};
  bool access_denied = false;
  unsigned long transfers = 0;
  std::FILE* log = nullptr;
};

std::optional<unsigned long> Number(const char* name, int base) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, base);
  if (*end != '\0') {
    std::fprintf(stderr, "fake libusb board: %s=%s is not a number\n", name, text);
    std::exit(99);
  }
  return value;
}

Board* board = nullptr;  // the attached board, from libusb_init to libusb_exit
char context_token, device_token, handle_token;

// Submitted transfers whose callbacks have not run yet, and the descriptor that says so.
std::deque<libusb_transfer*> completed;
int completion_fd = -1;

int CompletionDescriptor() {
  if (completion_fd < 0) completion_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return completion_fd;
}

std::string MemoryPath() { return board->dir + "/memory"; }

// One control transfer on the board: the bytes moved, or a libusb error.
int Transfer(uint8_t request_type, uint8_t request, uint16_t value, unsigned char* data,
             uint16_t length) {
  if (board->delay.count() > 0) std::this_thread::sleep_for(board->delay);
  if (board->vanish_after && board->transfers >= *board->vanish_after) {
    std::fputs("lost\n", board->log);
    return LIBUSB_ERROR_NO_DEVICE;
  }
  if (board->drop_after == board->transfers) {
    board->drop_after.reset();
    std::fputs("lost\n", board->log);
    return LIBUSB_ERROR_TIMEOUT;
  }
  ++board->transfers;
  const bool to_host = (request_type & LIBUSB_ENDPOINT_IN) != 0;
  if (request != kMemoryRequest || (request_type & 0x60) != LIBUSB_REQUEST_TYPE_VENDOR ||
      value + std::size_t{length} > board->memory.size()) {
    std::fprintf(board->log, "refused %02X %02X %04X %u\n", request_type, request, value, length);
    return LIBUSB_ERROR_PIPE;
  }
  if (to_host) {
    std::fprintf(board->log, "read %04X %u\n", value, length);
    std::memcpy(data, board->memory.data() + value, length);
    return length;
  }
  std::fprintf(board->log, "write %04X", value);
  for (std::uint16_t i = 0; i < length; ++i) {
    const unsigned address = value + i;
    std::fprintf(board->log, " %02X", data[i]);
    board->memory[address] = board->corrupt == address ? data[i] ^ 0x01 : data[i];
  }
  std::fputc('\n', board->log);
  return length;
}

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
  *context = reinterpret_cast<libusb_context*>(&context_token);
  const char* dir = std::getenv("KORVO_FAKE_BOARD");
  if (dir == nullptr || board != nullptr) return LIBUSB_SUCCESS;
  board = new Board;
  board->dir = dir;
  if (std::FILE* file = std::fopen(MemoryPath().c_str(), "rb")) {
    const std::size_t got = std::fread(board->memory.data(), 1, board->memory.size(), file);
    std::fclose(file);
    if (got != board->memory.size()) {
      std::fprintf(stderr, "fake libusb board: %s is not 64 KiB\n", MemoryPath().c_str());
      std::exit(99);
    }
  }
  board->corrupt = Number("KORVO_FAKE_BOARD_CORRUPT", 16);
  board->vanish_after = Number("KORVO_FAKE_BOARD_VANISH", 10);
  board->drop_after = Number("KORVO_FAKE_BOARD_DROP", 10);
  board->delay = std::chrono::microseconds(Number("KORVO_FAKE_BOARD_DELAY_US", 10).value_or(0));
  const char* access = std::getenv("KORVO_FAKE_BOARD_ACCESS");
  board->access_denied = access != nullptr && std::strcmp(access, "denied") == 0;
  board->log = std::fopen((board->dir + "/log").c_str(), "a");
  if (board->log == nullptr) {
    std::fprintf(stderr, "fake libusb board: cannot write %s/log\n", dir);
    std::exit(99);
  }
  // Whole lines reach the file at once: a test may end the program with a signal.
  std::setvbuf(board->log, nullptr, _IOLBF, 0);
  return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context*) {
  if (board == nullptr) return;
  std::fclose(board->log);
  if (std::FILE* file = std::fopen(MemoryPath().c_str(), "wb")) {
    std::fwrite(board->memory.data(), 1, board->memory.size(), file);
    std::fclose(file);
  }
  delete board;
  board = nullptr;
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
  const bool attached = board != nullptr;
  *list = new libusb_device* [2] {
    attached ? reinterpret_cast<libusb_device*>(&device_token) : nullptr, nullptr
  };
  return attached ? 1 : 0;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int) { delete[] list; }

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device*, libusb_device_descriptor* descriptor) {
  *descriptor = {};
  descriptor->idVendor = kVendorId;
  descriptor->idProduct = kProductId;
  return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_open(libusb_device*, libusb_device_handle** handle) {
  if (board == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  if (board->access_denied) return LIBUSB_ERROR_ACCESS;
  *handle = reinterpret_cast<libusb_device_handle*>(&handle_token);
  return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_close(libusb_device_handle*) {}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle*, uint8_t request_type,
                                        uint8_t request, uint16_t value, uint16_t,
                                        unsigned char* data, uint16_t length, unsigned int) {
  return Transfer(request_type, request, value, data, length);
}

libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int) {
  return static_cast<libusb_transfer*>(std::calloc(1, sizeof(libusb_transfer)));
}

void LIBUSB_CALL libusb_free_transfer(libusb_transfer* transfer) {
  if (transfer != nullptr && (transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0) {
    std::free(transfer->buffer);
  }
  std::free(transfer);
}

int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer) {
  if (board == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  const libusb_control_setup* const setup = libusb_control_transfer_get_setup(transfer);
  const int moved = Transfer(setup->bmRequestType, setup->bRequest, libusb_le16_to_cpu(setup->wValue),
                             libusb_control_transfer_get_data(transfer),
                             libusb_le16_to_cpu(setup->wLength));
  transfer->actual_length = moved < 0 ? 0 : moved;
  transfer->status = moved >= 0                        ? LIBUSB_TRANSFER_COMPLETED
                     : moved == LIBUSB_ERROR_NO_DEVICE ? LIBUSB_TRANSFER_NO_DEVICE
                     : moved == LIBUSB_ERROR_TIMEOUT   ? LIBUSB_TRANSFER_TIMED_OUT
                                                       : LIBUSB_TRANSFER_STALL;
  completed.push_back(transfer);
  const std::uint64_t one = 1;
  if (write(CompletionDescriptor(), &one, sizeof one) != sizeof one) return LIBUSB_ERROR_OTHER;
  return LIBUSB_SUCCESS;
}

// Every transfer is done by the time it is submitted: nothing is left to cancel.
int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer*) { return LIBUSB_ERROR_NOT_FOUND; }

const libusb_pollfd** LIBUSB_CALL libusb_get_pollfds(libusb_context*) {
  static libusb_pollfd readable;
  readable = {CompletionDescriptor(), POLLIN};
  return new const libusb_pollfd* [2] { &readable, nullptr };
}

void LIBUSB_CALL libusb_free_pollfds(const libusb_pollfd** list) { delete[] list; }

void LIBUSB_CALL libusb_set_pollfd_notifiers(libusb_context*, libusb_pollfd_added_cb,
                                             libusb_pollfd_removed_cb, void*) {}

int LIBUSB_CALL libusb_has_capability(uint32_t) { return 0; }

int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context*, int, int, int, int, int,
                                                 libusb_hotplug_callback_fn, void*,
                                                 libusb_hotplug_callback_handle*) {
  return LIBUSB_ERROR_NOT_SUPPORTED;
}

void LIBUSB_CALL libusb_hotplug_deregister_callback(libusb_context*,
                                                    libusb_hotplug_callback_handle) {}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context*, struct timeval*, int*) {
  std::uint64_t count;
  while (read(CompletionDescriptor(), &count, sizeof count) > 0) {
  }
  while (!completed.empty()) {
    libusb_transfer* const transfer = completed.front();
    completed.pop_front();
    transfer->callback(transfer);
  }
  return LIBUSB_SUCCESS;
}

}  // extern "C"

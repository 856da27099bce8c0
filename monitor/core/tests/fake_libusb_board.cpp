// Boards behind libusb for the real wiremon, preloaded (LD_PRELOAD) in place of libusb's own
// calls: simulated boards (simulated_board.h) that answer the memory request 0xA0 both ways, with
// data stages of any length, as the boot core does. Set up through the environment:
//   KORVO_FAKE_BOARD=DIR[:DIR...]  the boards attached, one folder each, on bus 001 at addresses
//                             004, 005 and on. DIR/memory (64 KiB; created with zeros when
//                             missing) is the board's memory, shared by every program that has
//                             the board, as a real board's is; every transfer is appended to
//                             DIR/log in order:
//                               write ADDRESS BYTE...   (four and two hexadecimal digits)
//                               read ADDRESS LENGTH
//                               lost                    (a transfer after the board vanished)
//                             DIR/id, when present, holds the board's USB ID as "VVVV:PPPP"
//                             (default 0547:2131); DIR/denied, when present, refuses to open it.
//                             Claiming interface 0 locks DIR/claim: a second program's claim is
//                             LIBUSB_ERROR_BUSY until the first releases it or ends. While
//                             DIR/pause exists, each transfer of a program that holds the claim
//                             waits, after creating DIR/paused.
//   KORVO_FAKE_BOARD_CORRUPT=ADDRESS   a byte written there is stored with its lowest bit flipped
//   KORVO_FAKE_BOARD_VANISH=N          after N transfers the board is gone: the rest fail with
//                                      LIBUSB_ERROR_NO_DEVICE
//   KORVO_FAKE_BOARD_DROP=N            the transfer after N served ones is lost once (logged
//                                      as lost, LIBUSB_ERROR_TIMEOUT); the next is served
//   KORVO_FAKE_BOARD_DELAY_US=N        every transfer takes N microseconds
//   KORVO_FAKE_BOARD_ACCESS=denied     opening any board is refused with LIBUSB_ERROR_ACCESS
//   KORVO_FAKE_BOARD_HOLD=1            asynchronous transfers are never answered (logged as
//                                      "held ADDRESS LENGTH"): each ends at its timeout as
//                                      libusb ends it ("timed out"), or when it is cancelled
//                                      ("cancelled", one line for each libusb_cancel_transfer)
// Without KORVO_FAKE_BOARD no device is attached. No hotplug notifications. An asynchronous
// transfer is carried out when it is submitted and completes (its callback runs) in the next
// libusb_handle_events_timeout_completed; the one descriptor of libusb_get_pollfds is readable
// while a completion waits, as libusb's own are.

#include <fcntl.h>
#include <libusb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simulated_board.h"

namespace {

using wiremon::kBoardMemorySize;
constexpr std::uint8_t kFirstAddress = 4;

struct Board {
  std::string dir;
  std::uint16_t vendor = 0x0547, product = 0x2131;
  std::uint8_t address = kFirstAddress;
  std::uint8_t* memory = nullptr;  // DIR/memory, mapped shared
  bool access_denied = false;
  int claim_fd = -1;  // DIR/claim, locked while claimed
  unsigned long transfers = 0;
  std::FILE* log = nullptr;
};

// What the environment sets for every board.
std::optional<std::uint16_t> corrupt;
std::optional<unsigned long> vanish_after;
std::optional<unsigned long> drop_after;  // counted over every board's transfers
unsigned long served = 0;
std::chrono::microseconds delay{0};
bool hold = false;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "fake libusb board: %s\n", what.c_str());
  std::exit(99);
}

std::optional<unsigned long> Number(const char* name, int base) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, base);
  if (*end != '\0') Die(std::string(name) + "=" + text + " is not a number");
  return value;
}

std::vector<Board*> boards;  // the attached boards, from libusb_init to libusb_exit
char context_token;

// Submitted transfers whose callbacks have not run yet, and the descriptor that says so.
std::deque<libusb_transfer*> completed;
// The transfer that a holding board leaves unanswered, its board, and when libusb would time it out.
libusb_transfer* held = nullptr;
Board* held_board = nullptr;
std::chrono::steady_clock::time_point held_until;
int completion_fd = -1;

int CompletionDescriptor() {
  if (completion_fd < 0) completion_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return completion_fd;
}

Board* OpenBoard(std::string dir, std::uint8_t address) {
  auto* const board = new Board;
  board->dir = std::move(dir);
  board->address = address;
  const std::string memory_path = board->dir + "/memory";
  const int fd = open(memory_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) Die("cannot open " + memory_path);
  if (status.st_size == 0 && ftruncate(fd, kBoardMemorySize) != 0) {
    Die("cannot size " + memory_path);
  }
  if (status.st_size != 0 && static_cast<std::size_t>(status.st_size) != kBoardMemorySize) {
    Die(memory_path + " is not 64 KiB");
  }
  void* const mapped = mmap(nullptr, kBoardMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) Die("cannot map " + memory_path);
  board->memory = static_cast<std::uint8_t*>(mapped);
  if (std::FILE* id = std::fopen((board->dir + "/id").c_str(), "r")) {
    unsigned vendor = 0, product = 0;
    if (std::fscanf(id, "%4x:%4x", &vendor, &product) != 2)
      Die(board->dir + "/id is not VVVV:PPPP");
    std::fclose(id);
    board->vendor = static_cast<std::uint16_t>(vendor);
    board->product = static_cast<std::uint16_t>(product);
  }
  const char* access = std::getenv("KORVO_FAKE_BOARD_ACCESS");
  board->access_denied = (access != nullptr && std::strcmp(access, "denied") == 0) ||
                         ::access((board->dir + "/denied").c_str(), F_OK) == 0;
  board->log = std::fopen((board->dir + "/log").c_str(), "a");
  if (board->log == nullptr) Die("cannot write " + board->dir + "/log");
  // Whole lines reach the file at once: a test may end the program with a signal.
  std::setvbuf(board->log, nullptr, _IOLBF, 0);
  return board;
}

Board* BoardOf(const void* token) {
  for (Board* board : boards) {
    if (board == token) return board;
  }
  return nullptr;
}

// One control transfer on the board: the bytes moved, or a libusb error.
int Transfer(Board* board, uint8_t request_type, uint8_t request, uint16_t value,
             unsigned char* data, uint16_t length) {
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  const std::string pause = board->dir + "/pause";
  while (board->claim_fd >= 0 && access(pause.c_str(), F_OK) == 0) {
    if (std::FILE* paused = std::fopen((board->dir + "/paused").c_str(), "w")) std::fclose(paused);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (vanish_after && board->transfers >= *vanish_after) {
    std::fputs("lost\n", board->log);
    return LIBUSB_ERROR_NO_DEVICE;
  }
  if (drop_after == served) {
    drop_after.reset();
    std::fputs("lost\n", board->log);
    return LIBUSB_ERROR_TIMEOUT;
  }
  ++board->transfers;
  ++served;
  const bool to_host = (request_type & LIBUSB_ENDPOINT_IN) != 0;
  const auto access = to_host ? wiremon::BoardAccess::kRead : wiremon::BoardAccess::kWrite;
  const wiremon::SimulatedBoard model{
      std::span<std::uint8_t, kBoardMemorySize>(board->memory, kBoardMemorySize), corrupt};
  if ((request_type & 0x60) != LIBUSB_REQUEST_TYPE_VENDOR ||
      !model.Serve(request, value, access, {data, length})) {
    std::fprintf(board->log, "refused %02X %02X %04X %u\n", request_type, request, value, length);
    return LIBUSB_ERROR_PIPE;
  }
  if (to_host) {
    std::fprintf(board->log, "read %04X %u\n", value, length);
    return length;
  }
  std::fprintf(board->log, "write %04X", value);
  for (std::uint16_t i = 0; i < length; ++i) std::fprintf(board->log, " %02X", data[i]);
  std::fputc('\n', board->log);
  return length;
}

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
  *context = reinterpret_cast<libusb_context*>(&context_token);
  const char* dirs = std::getenv("KORVO_FAKE_BOARD");
  if (dirs == nullptr || !boards.empty()) return LIBUSB_SUCCESS;
  std::string list = dirs;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    boards.push_back(OpenBoard(list.substr(start, end - start),
                               static_cast<std::uint8_t>(kFirstAddress + boards.size())));
    start = end + 1;
  }
  if (const auto address = Number("KORVO_FAKE_BOARD_CORRUPT", 16)) {
    if (*address >= kBoardMemorySize) Die("KORVO_FAKE_BOARD_CORRUPT is past the memory's end");
    corrupt = static_cast<std::uint16_t>(*address);
  }
  vanish_after = Number("KORVO_FAKE_BOARD_VANISH", 10);
  drop_after = Number("KORVO_FAKE_BOARD_DROP", 10);
  delay = std::chrono::microseconds(Number("KORVO_FAKE_BOARD_DELAY_US", 10).value_or(0));
  hold = Number("KORVO_FAKE_BOARD_HOLD", 10).value_or(0) != 0;
  return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context*) {
  for (Board* board : boards) {
    std::fclose(board->log);
    munmap(board->memory, kBoardMemorySize);
    if (board->claim_fd >= 0) close(board->claim_fd);
    delete board;
  }
  boards.clear();
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
  *list = new libusb_device*[boards.size() + 1];
  for (std::size_t i = 0; i < boards.size(); ++i) {
    (*list)[i] = reinterpret_cast<libusb_device*>(boards[i]);
  }
  (*list)[boards.size()] = nullptr;
  return static_cast<ssize_t>(boards.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int) { delete[] list; }

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device,
                                             libusb_device_descriptor* descriptor) {
  const Board* const board = BoardOf(device);
  if (board == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  *descriptor = {};
  descriptor->idVendor = board->vendor;
  descriptor->idProduct = board->product;
  return LIBUSB_SUCCESS;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return 1; }

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
  const Board* const board = BoardOf(device);
  return board != nullptr ? board->address : 0;
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
  Board* const board = BoardOf(device);
  if (board == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  if (board->access_denied) return LIBUSB_ERROR_ACCESS;
  *handle = reinterpret_cast<libusb_device_handle*>(board);
  return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_close(libusb_device_handle*) {}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int interface) {
  Board* const board = BoardOf(handle);
  if (board == nullptr || interface != 0) return LIBUSB_ERROR_NOT_FOUND;
  if (board->claim_fd >= 0) return LIBUSB_SUCCESS;
  const int fd = open((board->dir + "/claim").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return LIBUSB_ERROR_IO;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return LIBUSB_ERROR_BUSY;
  }
  board->claim_fd = fd;
  return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int interface) {
  Board* const board = BoardOf(handle);
  if (board == nullptr || interface != 0 || board->claim_fd < 0) return LIBUSB_ERROR_NOT_FOUND;
  close(board->claim_fd);
  board->claim_fd = -1;
  return LIBUSB_SUCCESS;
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

}  // extern "C"

namespace {

// Ends `transfer` with `status` at the next event handling.
int Complete(libusb_transfer* transfer, libusb_transfer_status status) {
  transfer->status = status;
  completed.push_back(transfer);
  const std::uint64_t one = 1;
  if (write(CompletionDescriptor(), &one, sizeof one) != sizeof one) return LIBUSB_ERROR_OTHER;
  return LIBUSB_SUCCESS;
}

// Ends the held transfer as timed out once its timeout is over, waiting for that up to `wait`.
void TimeOutHeld(std::chrono::microseconds wait) {
  if (held == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (held_until > now + wait) {
    std::this_thread::sleep_for(wait);
    return;
  }
  std::this_thread::sleep_until(held_until);
  std::fputs("timed out\n", held_board->log);
  Complete(std::exchange(held, nullptr), LIBUSB_TRANSFER_TIMED_OUT);
}

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer) {
  Board* const board = BoardOf(transfer->dev_handle);
  if (board == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  const libusb_control_setup* const setup = libusb_control_transfer_get_setup(transfer);
  if (hold) {
    std::fprintf(board->log, "held %04X %u\n", libusb_le16_to_cpu(setup->wValue),
                 libusb_le16_to_cpu(setup->wLength));
    transfer->actual_length = 0;
    held = transfer;
    held_board = board;
    held_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(transfer->timeout);
    return LIBUSB_SUCCESS;
  }
  const int moved =
      Transfer(board, setup->bmRequestType, setup->bRequest, libusb_le16_to_cpu(setup->wValue),
               libusb_control_transfer_get_data(transfer), libusb_le16_to_cpu(setup->wLength));
  transfer->actual_length = moved < 0 ? 0 : moved;
  return Complete(transfer, moved >= 0                        ? LIBUSB_TRANSFER_COMPLETED
                            : moved == LIBUSB_ERROR_NO_DEVICE ? LIBUSB_TRANSFER_NO_DEVICE
                            : moved == LIBUSB_ERROR_TIMEOUT   ? LIBUSB_TRANSFER_TIMED_OUT
                                                              : LIBUSB_TRANSFER_STALL);
}

// Only a held transfer is left to cancel; every other one is done once it is submitted.
int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* transfer) {
  if (transfer != held) return LIBUSB_ERROR_NOT_FOUND;
  std::fputs("cancelled\n", held_board->log);
  held = nullptr;
  return Complete(transfer, LIBUSB_TRANSFER_CANCELLED);
}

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

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context*, struct timeval* timeout,
                                                       int*) {
  TimeOutHeld(std::chrono::seconds(timeout->tv_sec) + std::chrono::microseconds(timeout->tv_usec));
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

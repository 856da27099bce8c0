#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <limits>

#include "file_mapping.h"

namespace {

// The mapping that the SIGBUS handler guards; set and cleared with no handler active.
const char* g_guarded = nullptr;
std::size_t g_guarded_size = 0;
volatile std::sig_atomic_t g_cut_short = 0;
struct sigaction g_saved_action;

std::size_t page_size() {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// A fault inside the guarded mapping (its file was truncated): zero pages from the faulting page
// to the mapping's end, which the retried access then reads. mmap is a plain system call here,
// safe in a handler. A fault anywhere else goes to the handler from before, as it would have.
extern "C" void replace_lost_pages(int signal_number, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const auto start = reinterpret_cast<std::uintptr_t>(g_guarded);
  if (g_guarded == nullptr || at < start || at >= start + g_guarded_size) {
    ::sigaction(signal_number, &g_saved_action, nullptr);
    return;
  }
  const std::uintptr_t from = at / page_size() * page_size();
  void* const zeros = ::mmap(reinterpret_cast<void*>(from), start + g_guarded_size - from,
                             PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (zeros == MAP_FAILED) {
    ::sigaction(signal_number, &g_saved_action, nullptr);
    return;
  }
  g_cut_short = 1;
}

}  // namespace

std::string_view map_file(int fd) {
  if (g_guarded != nullptr) return {};
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return {};
  if (static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::size_t>::max() / 2) {
    return {};
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* const bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (bytes == MAP_FAILED) return {};
  struct sigaction action {};
  action.sa_sigaction = replace_lost_pages;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &g_saved_action) != 0) {
    ::munmap(bytes, size);
    return {};
  }
  g_guarded = static_cast<const char*>(bytes);
  g_guarded_size = size;
  g_cut_short = 0;
  // Read once from start to end: the kernel may read ahead and drop pages behind.
  ::madvise(bytes, size, MADV_SEQUENTIAL);
  return {static_cast<const char*>(bytes), size};
}

bool mapping_cut_short(int fd, std::string_view bytes) {
  if (bytes.empty()) return false;
  struct stat status;
  return g_cut_short != 0 || ::fstat(fd, &status) != 0 ||
         static_cast<std::uintmax_t>(status.st_size) < bytes.size();
}

void forget_mapped(std::string_view bytes, std::size_t from, std::size_t to) {
  // Whole 2 MiB blocks of addresses: the system may map a large file's cached pages in such
  // blocks, and dropping part of one costs it more than the reading saves.
  constexpr std::uintptr_t kBlock = 2 << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = (start + from) / kBlock * kBlock;
  const std::uintptr_t last = (start + to) / kBlock * kBlock;
  if (first >= last) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void unmap_file(std::string_view bytes) {
  if (bytes.empty()) return;
  ::munmap(const_cast<char*>(bytes.data()), bytes.size());
  if (bytes.data() != g_guarded) return;
  ::sigaction(SIGBUS, &g_saved_action, nullptr);
  g_guarded = nullptr;
  g_guarded_size = 0;
}

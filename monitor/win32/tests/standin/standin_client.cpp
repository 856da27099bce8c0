#include "standin_client.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <dbt.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "standin_protocol.h"

namespace wiremon::standin {
namespace {

// unique_ptr runs its deleter only for a non-null pointer, so a failed open has to be stored as
// null, never as INVALID_HANDLE_VALUE.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct ServiceCloser {
  void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using Service = std::unique_ptr<SC_HANDLE__, ServiceCloser>;

Handle OpenControl() {
  const HANDLE handle = CreateFileA(STANDIN_CONTROL_PATH, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  // CreateFileA signals failure with INVALID_HANDLE_VALUE, which is not null; unmapped, it would
  // pass the callers' `!control` test.
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Cuts the text at 127 characters. The values pass through C varargs, so callers cast 32-bit
// fields to unsigned long to match %lu and %lX.
std::string Format(const char* format, auto... values) {
  char line[128];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

std::string Describe(const standin_event& event) {
  switch (event.kind) {
    case STANDIN_OPEN:
      if (!event.access_known) {
        return Format("open 0x%08lX -", static_cast<unsigned long>(event.share_access));
      }
      return Format("open 0x%08lX 0x%08lX", static_cast<unsigned long>(event.share_access),
                    static_cast<unsigned long>(event.desired_access));
    case STANDIN_CLOSE:
      return "close";
    case STANDIN_CANCELLED: return "cancelled";
    case STANDIN_REQUEST:
      break;
    default:
      return Format("unknown %lu", static_cast<unsigned long>(event.kind));
  }
  // Byte 8 is the direction, 0 for a write, and the address lies low byte first in bytes 2 and 3:
  // A0 00 FF 1F 00 00 01 00 00 5A gives "write 1FFF 5A".
  if (event.status == 0 && event.record[8] == 0) {
    return Format("write %02X%02X %02X", event.record[3], event.record[2], event.record[9]);
  }
  // A read's byte comes from the output, as its record carries none.
  if (event.status == 0) {
    return Format("read %02X%02X %02X", event.record[3], event.record[2], event.output[0]);
  }
  std::string line = Format("refused 0x%08lX %lu %lu 0x%08lX",
                            static_cast<unsigned long>(event.control_code),
                            static_cast<unsigned long>(event.input_length),
                            static_cast<unsigned long>(event.output_length),
                            static_cast<unsigned long>(event.status));
  // input_length is what the caller sent, but the event keeps at most 10 bytes: an input of 9
  // prints 9 bytes, one of 11 prints 10.
  const DWORD recorded = event.input_length < STANDIN_RECORD_SIZE ? event.input_length
                                                                  : STANDIN_RECORD_SIZE;
  for (DWORD i = 0; i < recorded; ++i) line += Format(" %02X", event.record[i]);
  return line;
}

// Waits until the service reaches `state`, polling its status.
bool AwaitState(SC_HANDLE service, DWORD state) {
  // 600 polls 100 ms apart give the service about 60 s; a failing query ends the wait at once.
  for (int attempt = 0; attempt < 600; ++attempt) {
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service, &status)) return false;
    if (status.dwCurrentState == state) return true;
    Sleep(100);
  }
  return false;
}

// The manager handle closes on return, which leaves the service handle usable. Null when either
// open fails.
Service OpenService(DWORD access) {
  const Service manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return nullptr;
  return Service(OpenServiceA(manager.get(), kServiceName, access));
}

}  // namespace

bool WriteMemory(std::uint16_t address, std::span<const std::uint8_t> bytes) {
  // Compares with the room left, which is at least 1 for a 16-bit address: at 0xFFFF one byte fits
  // and two are refused before the device is opened.
  if (bytes.size() > STANDIN_MEMORY_SIZE - address) return false;
  const Handle control = OpenControl();
  if (!control) return false;
  std::vector<std::uint8_t> input{static_cast<std::uint8_t>(address & 0xFF),
                                  static_cast<std::uint8_t>(address >> 8)};
  input.insert(input.end(), bytes.begin(), bytes.end());
  DWORD returned = 0;
  return DeviceIoControl(control.get(), STANDIN_WRITE_MEMORY, input.data(),
                         static_cast<DWORD>(input.size()), nullptr, 0, &returned, nullptr);
}

bool SetDelay(std::uint32_t delay_ms) {
  const Handle control = OpenControl();
  if (!control) return false;
  // Low byte first, as the driver expects: 60 becomes 3C 00 00 00.
  const std::uint8_t input[4] = {
      static_cast<std::uint8_t>(delay_ms), static_cast<std::uint8_t>(delay_ms >> 8),
      static_cast<std::uint8_t>(delay_ms >> 16), static_cast<std::uint8_t>(delay_ms >> 24)};
  DWORD returned = 0;
  return DeviceIoControl(control.get(), STANDIN_SET_DELAY, const_cast<std::uint8_t*>(input),
                         sizeof input, nullptr, 0, &returned, nullptr);
}

std::optional<std::vector<std::string>> TakeLog() {
  const Handle control = OpenControl();
  if (!control) return std::nullopt;
  // Room for a full log, about 3 MiB, so that taking it never depends on how many events are
  // waiting.
  std::vector<std::uint8_t> output(STANDIN_LOG_BUFFER_SIZE);
  DWORD returned = 0;
  if (!DeviceIoControl(control.get(), STANDIN_TAKE_LOG, nullptr, 0, output.data(),
                       static_cast<DWORD>(output.size()), &returned, nullptr) ||
      returned < sizeof(standin_log_header)) {
    return std::nullopt;
  }
  standin_log_header header;
  std::memcpy(&header, output.data(), sizeof header);
  // The loop below trusts the count for its offsets; a larger one would read past the end of the
  // buffer.
  if (header.count > STANDIN_LOG_CAPACITY) return std::nullopt;
  std::vector<std::string> lines;
  for (std::uint32_t i = 0; i < header.count; ++i) {
    standin_event event;
    std::memcpy(&event, output.data() + sizeof header + i * sizeof event, sizeof event);
    lines.push_back(Describe(event));
  }
  if (header.lost > 0) lines.push_back(Format("lost %lu", static_cast<unsigned long>(header.lost)));
  return lines;
}

std::optional<std::vector<std::uint8_t>> ReadMemory(std::uint16_t address, std::size_t count) {
  const HANDLE handle = CreateFileA(R"(\\.\korvo-0)", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const Handle board(handle);
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    // Only the low 16 bits reach the record, so a range running past 0xFFFF continues at 0x0000;
    // callers keep the range within the memory.
    const unsigned at = address + static_cast<unsigned>(i);
    std::uint8_t record[STANDIN_RECORD_SIZE] = {0xA0, 0, static_cast<std::uint8_t>(at & 0xFF),
                                                static_cast<std::uint8_t>(at >> 8), 0, 0, 1, 0, 1, 0};
    std::uint8_t output[STANDIN_OUTPUT_SIZE] = {};
    DWORD returned = 0;
    // One failed read drops the bytes already gathered, so a result has exactly `count` bytes.
    if (!DeviceIoControl(board.get(), STANDIN_READ_CONTROL_CODE, record, sizeof record, output,
                         sizeof output, &returned, nullptr)) {
      return std::nullopt;
    }
    bytes.push_back(output[0]);
  }
  return bytes;
}

bool SetFaults(std::optional<std::uint16_t> corrupt_address, std::uint32_t vanish_after,
               std::uint32_t delay_us) {
  const Handle control = OpenControl();
  if (!control) return false;
  // STANDIN_NO_ADDRESS lies above every 16-bit address, so it cannot match a real one.
  standin_faults faults{corrupt_address.value_or(STANDIN_NO_ADDRESS), vanish_after, delay_us};
  DWORD returned = 0;
  return DeviceIoControl(control.get(), STANDIN_SET_FAULTS, &faults, sizeof faults, nullptr, 0,
                         &returned, nullptr);
}

// What Windows tells every top-level window when a board is plugged in or pulled: a device node
// came or went. The service's start and stop stand for that here.
namespace {
// Posting does not wait for the windows to handle the message: true means only that it was posted.
bool TellOfDeviceChange() {
  return PostMessageW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0) != 0;
}
}  // namespace

bool Pull() {
  const Service service = OpenService(SERVICE_STOP | SERVICE_QUERY_STATUS);
  SERVICE_STATUS status;
  // The order matters: windows are told only once the service has stopped, so one that looks for
  // the board on the message finds it gone.
  return service && ControlService(service.get(), SERVICE_CONTROL_STOP, &status) &&
         AwaitState(service.get(), SERVICE_STOPPED) && TellOfDeviceChange();
}

bool Plug() {
  const Service service = OpenService(SERVICE_START | SERVICE_QUERY_STATUS);
  if (!service) return false;
  // Right after a prefix starts, the service database stays locked until its start-up is done.
  for (int attempt = 0; attempt < 600; ++attempt) {
    if (StartServiceA(service.get(), 0, nullptr)) {
      return AwaitState(service.get(), SERVICE_RUNNING) && TellOfDeviceChange();
    }
    // Only a locked database is worth another try; any other error, such as the service already
    // running, fails at once.
    if (GetLastError() != ERROR_SERVICE_DATABASE_LOCKED) return false;
    Sleep(100);
  }
  return false;
}

}  // namespace wiremon::standin

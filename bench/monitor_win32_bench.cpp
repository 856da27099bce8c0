// The cost of one tick of wiremon's Win32 window without the device: the window's timer handler
// with its control updates, against a driver that answers from memory at once. Run through
// bench/monitor_bench, under Wine on a virtual display.

#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "Unit1.h"
#include "poll.h"

namespace {

class MemoryDriver final : public wiremon::HostDriver {
 public:
  std::array<std::uint8_t, 0x10000> memory{};
  bool Open(const std::string&) override { return true; }
  bool Request(const wiremon::VendorRequestRecord& record, wiremon::OutputBuffer& output) override {
    output[0] = memory[record.value];
    return true;
  }
  void Close() override {}
};

template <typename Tick>
double MicrosecondsPerTick(int ticks, Tick tick) {
  for (int i = 0; i < ticks / 10; ++i) tick(i);  // warm-up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < ticks; ++i) tick(i);
  const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / ticks;
}

}  // namespace

int main() {
  MemoryDriver driver;
  const wiremon::ControllerReader reader(driver, wiremon::kDevicePath);
  TForm1 form(GetModuleHandleW(nullptr), reader);
  ShowWindow(form.Handle(), SW_SHOWNORMAL);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);

  // No messages are dispatched while timing: Timer1's own ticks wait, as during a real poll.
  const double steady = MicrosecondsPerTick(20000, [&](int) { form.Timer1Timer(); });
  const double changing = MicrosecondsPerTick(20000, [&](int tick) {
    for (int row = 0; row < wiremon::kPolledBytes; ++row) {
      driver.memory[wiremon::kFirstPolledAddress + row] = static_cast<std::uint8_t>(tick + row);
    }
    form.Timer1Timer();
  });
  std::printf("Win32 timer handler, bytes unchanged between ticks:   %8.2f us/tick\n", steady);
  std::printf("Win32 timer handler, every byte changes every tick:   %8.2f us/tick\n", changing);
  return 0;
}

// wiremon with a simulated board instead of the host driver, for running the whole program without
// hardware (the screenshot test, --print and --log) and for measuring its pace (the benchmark);
// simulated_run.h has the measuring options. Not installed.
//
// Without WIREMON_SIMULATION the board holds fixed bytes. WIREMON_SIMULATION=SCRIPT plays SCRIPT,
// one state a line, each for a number of whole ticks:
//   TICKS BYTE...   the board answers; BYTEs (hex) stand at 0x0119 up, the rest is 00
//   TICKS absent    no board
//   TICKS failing   the board opens but fails every request
//   TICKS counting BYTE...   as TICKS BYTE..., and the byte at 0x0119 counts up by one after
//                   every request, from tick to tick too, so that it changes between a tick's
//                   reads
//   TICKS pull N BYTE...   as TICKS BYTE..., but the board is pulled after N reads of its first
//                   tick: gone for good, and the driver knows it (as with hotplug notifications)
// The last state then stays, and SCRIPT.done appears once it has been read in full for one tick.
//
// A request that takes time (--transfer-us, --stuck) is answered through a timer descriptor that
// the window watches, as libusb's asynchronous transfers are: the window's thread does not wait
// on the board. Options of this program besides simulated_run.h's:
//   --arrive-ms N   no board until N ms after the first tick, and the driver knows it (as with
//                   hotplug notifications); then the board arrives, told through a descriptor.
//                   At the end the program prints "ticks before arrival N first tick after
//                   arrival MS".
//   --response      at the end the program prints "response max MS": the longest time the event
//                   loop kept a 5 ms timer waiting beyond its time.

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "controller_reader.h"
#include "monitor_app.h"
#include "simulated_controller.h"
#include "simulated_run.h"

namespace {

struct State {
  long ticks = 1;
  bool present = true;
  bool failing = false;
  bool counting = false;
  std::optional<int> pull_after{};  // reads
  std::vector<std::uint8_t> bytes;
};

using Clock = std::chrono::steady_clock;

// A timer descriptor, disarmed until Arm.
class TimerDescriptor {
 public:
  TimerDescriptor() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}
  TimerDescriptor(const TimerDescriptor&) = delete;
  TimerDescriptor& operator=(const TimerDescriptor&) = delete;
  ~TimerDescriptor() { close(fd_); }

  int fd() const { return fd_; }
  // Expires `time` from now; zero disarms.
  void Arm(std::chrono::microseconds time) {
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(time.count() / 1000000);
    due.it_value.tv_nsec = static_cast<long>(time.count() % 1000000 * 1000);
    timerfd_settime(fd_, 0, &due, nullptr);
    Expired();  // an earlier expiry that nobody took in
  }
  // True once after each expiry; never waits.
  bool Expired() {
    std::uint64_t expirations = 0;
    return read(fd_, &expirations, sizeof expirations) == sizeof expirations;
  }

 private:
  const int fd_;
};

// One descriptor, readable while any of those added is.
class DescriptorSet {
 public:
  DescriptorSet() : fd_(epoll_create1(EPOLL_CLOEXEC)) {}
  DescriptorSet(const DescriptorSet&) = delete;
  DescriptorSet& operator=(const DescriptorSet&) = delete;
  ~DescriptorSet() { close(fd_); }

  int fd() const { return fd_; }
  void Add(int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &event);
  }

 private:
  const int fd_;
};

class ScriptedBoard final : public wiremon::HostDriver {
 public:
  ScriptedBoard(std::vector<State> script, std::string done_path)
      : script_(std::move(script)), done_path_(std::move(done_path)) {
    events_.Add(request_timer_.fd());
    events_.Add(arrival_timer_.fd());
  }

  wiremon::SimulatedController& board() { return board_; }

  // Takes over the board's time per request (set by SimulatedRun) for the asynchronous path.
  void AnswerThroughDescriptor() {
    delay_ = board_.transfer_time;
    stuck_ = board_.stuck;
    board_.transfer_time = {};
    board_.stuck = false;
  }
  void ArriveAfter(std::chrono::milliseconds time) { arrive_after_ = time; }
  void MeasureResponse() { measure_response_ = true; }

  wiremon::OpenResult Open(const std::string& path) override { return board_.Open(path); }
  // The board's answer to `record`, as it comes at once or after its time.
  wiremon::RequestResult Serve(const wiremon::VendorRequestRecord& record,
                               wiremon::OutputBuffer& output) {
    const wiremon::RequestResult result = board_.Request(record, output);
    if (counting_) ++board_.memory[0x0119];
    if (reads_before_pull_ && --*reads_before_pull_ == 0) {
      reads_before_pull_.reset();
      pulled_ = true;
      board_.present = false;
    }
    return result;
  }
  void Close() override { board_.Close(); }
  void BeginTick() override {
    if (arrive_after_ && !arrival_) {
      arrival_ = Clock::now() + *arrive_after_;
      arrival_timer_.Arm(*arrive_after_);
    }
    if (measure_response_ && !response_timer_) StartResponseTimer();
    if (arrival_ && arrived_ && !first_tick_after_arrival_) {
      first_tick_after_arrival_ = Clock::now() - *arrived_;
    }
    if (arrival_ && !arrived_) ++ticks_before_arrival_;
    StartTick(ticks_++);
    board_.BeginTick();
  }

  void StartRequest(const wiremon::VendorRequestRecord& record,
                    wiremon::OutputBuffer& output) override {
    if (delay_.count() == 0 && !stuck_) {
      ended_ = Serve(record, output);
      return;
    }
    const auto timeout = std::chrono::microseconds(wiremon::kRequestTimeoutMs * 1000);
    answers_ = !stuck_ && delay_ <= timeout;
    record_ = record;
    output_ = &output;
    request_timer_.Arm(answers_ ? std::max(delay_, std::chrono::microseconds(1)) : timeout);
    in_flight_ = true;
  }
  [[nodiscard]] std::optional<wiremon::RequestResult> RequestEnded() override {
    if (!in_flight_) return std::exchange(ended_, std::nullopt);
    if (!request_timer_.Expired()) return std::nullopt;
    in_flight_ = false;
    if (!answers_) return wiremon::RequestResult::kTimedOut;
    return Serve(record_, *output_);
  }
  void CancelRequest() override {
    request_timer_.Arm({});
    in_flight_ = false;
    ended_.reset();
  }
  std::optional<wiremon::WaitSource> Events() const override {
    return wiremon::WaitSource{events_.fd()};
  }
  void HandleEvents() override {
    if (arrival_timer_.Expired()) {
      arrived_ = Clock::now();
      board_.present = true;
    }
  }
  bool KnowsNoDevice() const override { return pulled_ || (arrival_ && !arrived_); }

  void Report() const {
    if (arrival_) {
      std::printf(
          "ticks before arrival %ld first tick after arrival %.3f\n", ticks_before_arrival_,
          first_tick_after_arrival_
              ? std::chrono::duration<double, std::milli>(*first_tick_after_arrival_).count()
              : -1.0);
    }
    if (measure_response_) std::printf("response max %.3f\n", longest_wait_ms_);
    std::fflush(stdout);
  }

 private:
  void StartTick(long tick) {
    long end = 0;
    for (const State& state : script_) {
      end += state.ticks;
      if (tick < end) return Apply(state);
    }
    // One whole tick of the last state has been read.
    if (tick == end + 1 && !done_path_.empty()) std::ofstream(done_path_) << "done\n";
    Apply(script_.back());
  }
  void Apply(const State& state) {
    if (pulled_) return;
    if (state.pull_after && !reads_before_pull_ && state_applied_ != &state) {
      reads_before_pull_ = state.pull_after;
    }
    state_applied_ = &state;
    board_.present = arrival_ ? arrived_.has_value() : state.present;
    board_.fail_requests = state.failing;
    const std::uint8_t count = board_.memory[0x0119];
    board_.memory.fill(0);
    for (std::size_t i = 0; i < state.bytes.size(); ++i) board_.memory[0x0119 + i] = state.bytes[i];
    if (counting_ && state.counting) board_.memory[0x0119] = count;
    counting_ = state.counting;
  }

  // A timer due every 5 ms, which notes by how much the event loop keeps it waiting.
  void StartResponseTimer() {
    response_timer_ = std::make_unique<QTimer>();
    response_timer_->setTimerType(Qt::PreciseTimer);
    response_timer_->setInterval(5);
    last_response_ = Clock::now();
    QObject::connect(response_timer_.get(), &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      const double late =
          std::chrono::duration<double, std::milli>(now - *last_response_).count() - 5;
      longest_wait_ms_ = std::max(longest_wait_ms_, late);
      last_response_ = now;
    });
    response_timer_->start();
  }

  wiremon::SimulatedController board_;
  std::vector<State> script_;
  std::string done_path_;
  long ticks_ = 0;
  bool counting_ = false;
  const State* state_applied_ = nullptr;
  std::optional<int> reads_before_pull_;
  bool pulled_ = false;

  std::chrono::microseconds delay_{0};
  bool stuck_ = false;
  TimerDescriptor request_timer_;
  bool in_flight_ = false;
  bool answers_ = false;
  wiremon::VendorRequestRecord record_;
  wiremon::OutputBuffer* output_ = nullptr;

  std::optional<wiremon::RequestResult> ended_;  // of a request answered at once

  TimerDescriptor arrival_timer_;
  DescriptorSet events_;
  std::optional<std::chrono::milliseconds> arrive_after_;
  std::optional<Clock::time_point> arrival_, arrived_;
  long ticks_before_arrival_ = 0;
  std::optional<Clock::duration> first_tick_after_arrival_;

  bool measure_response_ = false;
  std::unique_ptr<QTimer> response_timer_;
  std::optional<Clock::time_point> last_response_;
  double longest_wait_ms_ = 0;
};

std::vector<State> ReadScript(const char* path) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << "simulated wiremon: cannot read " << path << '\n';
    std::exit(1);
  }
  std::vector<State> script;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    State state;
    if (!(fields >> state.ticks)) continue;
    std::string word;
    while (fields >> word) {
      if (word == "absent") {
        state.present = false;
      } else if (word == "failing") {
        state.failing = true;
      } else if (word == "counting") {
        state.counting = true;
      } else if (word == "pull") {
        int reads = 0;
        if (!(fields >> reads) || reads < 1) {
          std::cerr << "simulated wiremon: pull needs a number of reads\n";
          std::exit(1);
        }
        state.pull_after = reads;
      } else {
        state.bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
      }
    }
    script.push_back(state);
  }
  if (script.empty()) {
    std::cerr << "simulated wiremon: " << path << " holds no state\n";
    std::exit(1);
  }
  return script;
}

}  // namespace

int main(int argc, char* argv[]) {
  wiremon::SimulatedRun run;
  if (!run.Parse(argc, argv)) return 2;
  std::optional<long> arrive_ms;
  bool response = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--arrive-ms") == 0 && i + 1 < argc) {
      arrive_ms = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--response") == 0) {
      response = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;

  std::vector<State> script = {{.bytes = {0x91, 0x01,                                // 25.0625
                                          0x00, 0x01, 0x0A, 0x3C, 0x7F, 0x80, 0xFF,  // var0-var6
                                          0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}}};
  std::string done_path;
  if (const char* path = std::getenv("WIREMON_SIMULATION")) {
    script = ReadScript(path);
    done_path = std::string(path) + ".done";
  }
  ScriptedBoard board(std::move(script), done_path);
  run.Apply(board.board(), [] { QCoreApplication::quit(); });
  board.AnswerThroughDescriptor();
  if (arrive_ms) board.ArriveAfter(std::chrono::milliseconds(*arrive_ms));
  if (response) board.MeasureResponse();
  wiremon::ControllerReader reader(board, wiremon::kDevicePath);
  const int status = wiremon::RunProgram(argc, argv, reader);
  run.Report();
  board.Report();
  return status;
}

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
// The last state then stays, and SCRIPT.done appears once it has been read in full for one tick.

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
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
  std::vector<std::uint8_t> bytes;
};

class ScriptedBoard final : public wiremon::HostDriver {
 public:
  ScriptedBoard(std::vector<State> script, std::string done_path)
      : script_(std::move(script)), done_path_(std::move(done_path)) {}

  wiremon::SimulatedController& board() { return board_; }

  bool Open(const std::string& path) override { return board_.Open(path); }
  [[nodiscard]] wiremon::RequestResult Request(const wiremon::VendorRequestRecord& record,
                                               wiremon::OutputBuffer& output) override {
    const wiremon::RequestResult result = board_.Request(record, output);
    if (counting_) ++board_.memory[0x0119];
    return result;
  }
  void Close() override { board_.Close(); }
  void BeginTick() override { StartTick(ticks_++); }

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
    board_.present = state.present;
    board_.fail_requests = state.failing;
    const std::uint8_t count = board_.memory[0x0119];
    board_.memory.fill(0);
    for (std::size_t i = 0; i < state.bytes.size(); ++i) board_.memory[0x0119 + i] = state.bytes[i];
    if (counting_ && state.counting) board_.memory[0x0119] = count;
    counting_ = state.counting;
  }

  wiremon::SimulatedController board_;
  std::vector<State> script_;
  std::string done_path_;
  long ticks_ = 0;
  bool counting_ = false;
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
  wiremon::ControllerReader reader(board, wiremon::kDevicePath);
  const int status = wiremon::RunProgram(argc, argv, reader);
  run.Report();
  return status;
}

#pragma once
// The program around the window: application object, main form, event loop.

#include <functional>
#include <span>

#include "controller_reader.h"
#include "reading_log.h"
#include "watch.h"

namespace wiremon {

// Runs the monitor until its window is closed and returns the exit status. `reader` must have its
// device path set and outlive the call; so must `log`, which receives every poll when given.
// `load`, when given, runs first while the window says "loading" (Start::load): a load that
// fails ends the program with its exit code.
// With a `watch` list (borrowed too), the window shows its values in place of the fixed range.
int RunMonitor(int& argc, char** argv, ControllerReader& reader, ReadingLog* log = nullptr,
               const std::function<int()>& load = {}, std::span<const WatchedValue> watch = {});

// The whole program: what the command line asks for, and the window unless it asks for something
// else. Returns the exit status.
int RunProgram(int argc, char** argv, ControllerReader& reader);

}  // namespace wiremon

#pragma once
// The program around the window: application object, main form, event loop.

#include "controller_reader.h"

namespace wiremon {

// Runs the monitor until its window is closed and returns the exit status. `reader` must have its
// device path set and outlive the call.
int RunMonitor(int& argc, char** argv, ControllerReader& reader);

}  // namespace wiremon

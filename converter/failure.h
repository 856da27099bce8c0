// Why a conversion stopped. The entry point reports it and exits with code 2.
#pragma once

#include <string>

struct Failure {
  std::string message;
  // Most messages go out through fatal_error ("Error: " + message). A few carry their whole line,
  // including their own "Error:" prefix and line end.
  bool own_line = false;
};

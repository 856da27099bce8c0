// Why a conversion stopped. The entry point reports it and exits with code 2.
#pragma once

#include <string>

struct Failure {
  // Reported as "Error: " + message + line end. A message may begin with a blank of its own.
  std::string message;
};

// Why a conversion stopped. The entry point reports it and exits with code 2.
#pragma once

#include <string>

struct Failure {
  // Reported as "Error: " + message + line end. A message may begin with a blank of its own.
  std::string message;
  // Where the source breaks a rule, for the line that follows the message: the place ("6" for
  // line 6 of a text, "offset 0x0007" for a byte of a binary file) and what is wrong there in a
  // few words. An empty place means the failure concerns no place in the source: no where line.
  std::string place;
  std::string detail;
  // The where line of a failure about no place in the source, without its line end: the switch
  // or the file concerned and what is wrong ("out/fw.bix: No such file or directory").
  std::string where = {};
};

// The text that reports failure for the source named source_name: the message line and, when
// the failure has a place, the where line "<source_name>: <place>: <detail>", else its own where
// line if any, each ending in a line end. Both programs print failures through it, so they say the
// same.
std::string failure_text(const Failure& failure, const std::string& source_name);

// The failure of a loader whose block of length bytes at address reaches past the memory image.
// The caller adds the place.
Failure image_too_big(unsigned long long address, unsigned long long length);

// The local date and time as the user's locale writes them in short form.
#pragma once

#include <string>

struct DateTimeText {
  std::string date;
  std::string time;
};

// One reading of the local clock, formatted in the locale's standard (not user-customised) short
// date and time forms. A part that can't be formed reads "unknown".
DateTimeText local_date_time();

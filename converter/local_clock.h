// The local date and time as the user's locale writes them in short form.
#pragma once

#include "imgpack.h"

// One reading of the local clock, formatted in the locale's standard (not user-customised) short
// date and time forms: in UTF-8 on Windows (as the names imgpack writes), in the locale's
// encoding elsewhere (as the names the system gives). A part that can't be formed reads
// "unknown".
imgpack::DateTimeText local_date_time();

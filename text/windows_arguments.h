// The command line of a Windows program as both programs read it: the arguments after the
// program's name, split by Windows' own rules (CommandLineToArgvW) from the UTF-16 command line,
// not from argv, which the C runtime has already put through the code page; each in UTF-8 by
// utf8_from_utf16's rule.
#pragma once

#include <string>
#include <vector>

// Empty when Windows cannot split the command line.
std::vector<std::string> windows_arguments();

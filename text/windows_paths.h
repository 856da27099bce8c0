// Names as Windows' file calls take them: UTF-16, and in the form without a length limit.
#pragma once

#include <string>

// The full path of name, relative names resolved as Windows resolves them, in the form that
// has no length limit and no further rewriting (\\?\C:\... or \\?\UNC\server\share\...). A name
// that resolves to another form (a device such as NUL or COM1, a name already given as \\?\ or
// \\.\) stays as given. Empty when the name can't be resolved (an empty name).
std::wstring long_path(const std::wstring& name);

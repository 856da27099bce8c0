#include "file_mapping.h"

// Windows reads every file through the buffer: its C runtime descriptors have no cheap mapping.
std::string_view map_file(int) { return {}; }

bool mapping_cut_short(int, std::string_view) { return false; }

void forget_mapped(std::string_view, std::size_t, std::size_t) {}

void unmap_file(std::string_view) {}

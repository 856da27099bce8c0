// A regular file's bytes mapped into memory for reading, where the system offers it cheaply: the
// HEX reader then reads them in place instead of copying them through a buffer.
#pragma once

#include <cstddef>
#include <string_view>

// The whole content of the regular file open as fd, mapped read-only, or an empty view when fd
// is no regular file (a pipe, FIFO or device), is empty, or can't be mapped: read it instead.
// Trap: a file that another process truncates while it is mapped faults on access (SIGBUS).
std::string_view map_file(int fd);

// Tells the system that the bytes from `from` to `to` of a mapping that map_file made will not be
// read again: it may drop the whole pages among them from the process's memory (they stay in the
// file and the system's cache), so that reading a large file does not grow the process.
void forget_mapped(std::string_view bytes, std::size_t from, std::size_t to);

// Ends a mapping that map_file made (a no-op for an empty view).
void unmap_file(std::string_view bytes);

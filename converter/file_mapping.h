// A regular file's bytes mapped into memory for reading, where the system offers it cheaply: the
// HEX reader then reads them in place instead of copying them through a buffer.
#pragma once

#include <cstddef>
#include <string_view>

// The whole content of the regular file open as fd, mapped read-only, or an empty view when fd
// is no regular file (a pipe, FIFO or device), is empty, or can't be mapped, or while another
// mapping of map_file is live (one at a time is guarded): read it instead.
// Trap: the pages of a mapped file that another process truncates are gone (as are pages that
// the disk fails to deliver), and touching one raises SIGBUS. While the mapping lives, a handler of SIGBUS puts zero pages in their place and
// notes it, so that reading goes on over zeros and mapping_cut_short tells that they are no
// file's bytes.
std::string_view map_file(int fd);

// True when bytes of the mapping may differ from the file's because the file open as fd became
// shorter than the mapping (pages replaced by zeros, or the tail of its last page reading as zero)
// or a page of it could not be read.
bool mapping_cut_short(int fd, std::string_view bytes);

// Tells the system that the bytes before `to` of a mapping that map_file made will not be read
// again, where those before `from` were told by the call before: it may drop whole blocks of
// pages among them from the process's memory (they stay in the file and the system's cache), so
// that reading a large file does not grow the process by more than a block or two.
void forget_mapped(std::string_view bytes, std::size_t from, std::size_t to);

// Ends a mapping that map_file made, and its SIGBUS handler (a no-op for an empty view).
void unmap_file(std::string_view bytes);

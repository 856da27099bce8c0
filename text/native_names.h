// Where names cross into imgpack from the system and back out: the command line and the source
// file. Inside imgpack every name is UTF-8; on Windows it is converted from UTF-16 once, as it
// arrives, and back once, at the call that uses it, so any name that Windows allows works
// whatever the system's code page. On POSIX systems names are bytes and pass unchanged.
#pragma once

#include <string>
#include <vector>

// The arguments after the program name. Windows takes them from the UTF-16 command line, not
// from argv, which the C runtime has already put through the code page.
std::vector<std::string> program_arguments(int argc, char** argv);

// Opens a file for reading in binary mode: a descriptor, or -1 with error set to the system's
// code for why (see file_error_text).
int open_for_reading(const std::string& path, int& error);

// The system's reason for a failed file call, as a where line gives it. code is errno on POSIX
// systems and a Win32 error code on Windows, where the common ones read as on POSIX systems ("No
// such file or directory", "Permission denied", "Is a directory", "Read-only file system", "No
// space left on device"; a folder named as a file is ERROR_DIRECTORY) and a file that another
// program holds open reads "Another program holds the file".
std::string file_error_text(int code);

// name as the system resolves it when it opens or creates the file: on Windows without the spaces
// and dots that end its last component ("fw " and "fw." name the file fw), unless it is given in
// the literal \\?\ form or the component is nothing else; elsewhere name itself.
std::string name_as_resolved(const std::string& name);

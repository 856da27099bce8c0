# Cross-builds the Windows programs on Debian with mingw-w64 (x86-64, posix thread model: the
# win32 model lacks the std::thread/std::mutex support that GoogleTest needs). Test programs run
# under Wine through the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the .exe files need no mingw DLLs beside them, under Wine or on a Windows machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# The libraries that Debian packages for Linux only, cross-built by scripts/setup (purposes
# package and test) into the source tree's build/windows-deps, each in a prefix of its own. They
# are found through their pkg-config files there, and never through the host's, which describe
# Linux libraries.
get_filename_component(KORVO_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH ${KORVO_WINDOWS_DEPS}/libusb)
set(ENV{PKG_CONFIG_LIBDIR} ${KORVO_WINDOWS_DEPS}/libusb/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The native programs are built with Debian's build flags, hardening included (stack protector,
# fortified calls, read-only relocations), however the tree is made: ./run, ./test, a developer's
# own configure, or dpkg-buildpackage (whose debhelper hands the same flags in through CFLAGS,
# CXXFLAGS and LDFLAGS; a flag the cache already holds is not added twice). dpkg-buildflags reads
# DEB_BUILD_MAINT_OPTIONS and the like from the environment, once, at configure time. It runs in
# the source folder: the file-prefix map it names is then the project's own.
find_program(KORVO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KORVO_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found (package dpkg-dev): built without Debian's build flags")
  return()
endif()

# korvo_build_flags(VARIABLE KIND...): the flags of each KIND (CXXFLAGS, CPPFLAGS...) as a list,
# without their optimisation and debug levels, which are the build type's (RelWithDebInfo: -O2 -g).
function(korvo_build_flags variable)
  set(flags)
  foreach(kind ${ARGN})
    execute_process(COMMAND ${KORVO_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(value UNIX_COMMAND "${value}")
    list(FILTER value EXCLUDE REGEX "^-(O|g)")
    list(APPEND flags ${value})
  endforeach()
  set(${variable} ${flags} PARENT_SCOPE)
endfunction()

korvo_build_flags(compile_flags CPPFLAGS CXXFLAGS)
separate_arguments(given UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
foreach(flag ${compile_flags})
  if(NOT flag IN_LIST given)
    add_compile_options(${flag})
  endif()
endforeach()

korvo_build_flags(link_flags LDFLAGS)
separate_arguments(given UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
foreach(flag ${link_flags})
  if(NOT flag IN_LIST given)
    add_link_options(${flag})
  endif()
endforeach()

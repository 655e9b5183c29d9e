# Fails when a program source outside the platform folders includes a system header or a C++
# library header that reaches the file system, threads, signals or the clock: the program
# reaches the system only through the ports that src/platform implements. Outside it only the
# other C++ standard headers (<cstdio>, <cstring>, ...: no ".h", no folder) and the project's
# own headers may be included.
#   cmake -DSOURCE_DIR=<the source tree> -P check_system_headers.cmake
cmake_minimum_required(VERSION 3.22)
set(system_library filesystem fstream iostream thread mutex shared_mutex condition_variable
  future stop_token semaphore latch barrier csignal ctime)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.hpp ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.c)
list(JOIN system_library "|" system_library_pattern)
set(offences "")
set(count 0)
foreach(source ${sources})
  if(source MATCHES "^src/platform/")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    # The command line's header-only libraries are no part of the system.
    if(source MATCHES "^src/cli/" AND line MATCHES "<(CLI|nlohmann)/[^>]*\\.hpp>")
      continue()
    endif()
    set(offence FALSE)
    if(line MATCHES "<[^>]*(\\.h|/)[^>]*>" OR line MATCHES "\"[^\"]*\\.h\"")
      set(offence TRUE)
    elseif(line MATCHES "<(${system_library_pattern})>")
      set(offence TRUE)
    endif()
    if(offence)
      string(STRIP "${line}" line)
      string(APPEND offences "  ${source}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(NOT offences STREQUAL "")
  message(FATAL_ERROR "system headers outside src/platform:\n${offences}")
endif()
message(STATUS "${count} sources checked: no system header outside src/platform")

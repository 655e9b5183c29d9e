# Cross-build for 64-bit Windows with the POSIX-threads flavour of mingw-w64 (Debian package
# g++-mingw-w64-x86-64-posix). Programs are linked statically, so velloran.exe needs no DLL
# beside it, and run under wine when CMake or ctest runs them on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Hardened as a Windows program is expected to be: relocatable for address space layout
# randomization, with a non-executable stack and heap, and a 64-bit address space for the
# randomization. No link time in the header, so that the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-static -Wl,--dynamicbase,--nxcompat,--high-entropy-va,--no-insert-timestamp")

# wine64 directly: the "wine" launcher also looks for a 32-bit wine and says so on stderr.
find_program(VELLORAN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELLORAN_WINE64)
  # A prefix of the build's own, so that no run touches $HOME/.wine; wine's own messages off.
  set(VELLORAN_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${VELLORAN_WINEPREFIX} ${VELLORAN_WINE64})
endif()

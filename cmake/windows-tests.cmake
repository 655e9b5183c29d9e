# Tests of the Windows build, run by ctest under wine: GoogleTest built from the sources
# Debian's googletest package ships, and a wine prefix made once at build time, so that
# tests running in parallel do not all try to create it at their first start.
set(VELLORAN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${VELLORAN_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${VELLORAN_GOOGLETEST_SOURCE} "
    "(Debian package googletest)")
endif()
# GoogleTest is no code of ours: built without our warning flags.
get_directory_property(VELLORAN_OWN_OPTIONS COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VELLORAN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${VELLORAN_OWN_OPTIONS}")
# find_package(GTest) in the test folders finds these targets.
if(CMAKE_VERSION VERSION_LESS 3.24)
  message(FATAL_ERROR "the tests of the Windows build need CMake 3.24 or later")
endif()
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake
  "# GoogleTest is built from source in this build (cmake/windows-tests.cmake).\n")

# Listing a test program's tests under wine takes a start of wine each: done when ctest
# runs, not at every build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

if(VELLORAN_WINE64)
  find_program(VELLORAN_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine
    NO_CMAKE_FIND_ROOT_PATH)
  set(VELLORAN_WINE_STAMP ${VELLORAN_WINEPREFIX}/system.reg)
  add_custom_command(OUTPUT ${VELLORAN_WINE_STAMP}
    COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${VELLORAN_WINEPREFIX}
      ${VELLORAN_WINE64} wineboot --init
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${VELLORAN_WINEPREFIX} ${VELLORAN_WINESERVER} -w
    COMMENT "Creating the wine prefix ${VELLORAN_WINEPREFIX}")
  add_custom_target(velloran_wine_prefix ALL DEPENDS ${VELLORAN_WINE_STAMP})
  # The tests run under one wine server of the prefix, started before them.
  include(${PROJECT_SOURCE_DIR}/cmake/wine-server.cmake)
  velloran_wine_server_fixture(${VELLORAN_WINEPREFIX})
  set(VELLORAN_WINE_TEST_PROPERTIES PROPERTIES ${VELLORAN_WINE_FIXTURE})
endif()

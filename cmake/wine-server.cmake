# One wine server for all the tests that run programs under wine in a prefix: a test fixture
# whose setup starts the prefix's server to stay up (wineserver -p) and whose cleanup stops it.
# Without it each test's wine starts a server when none runs and lets it end a few seconds
# after its last client, so tests started together in parallel race to start one, and one
# started as another server ends finds none to talk to.
#   velloran_wine_server_fixture(PREFIX) sets VELLORAN_WINE_FIXTURE to the properties that a
#   test (or gtest_discover_tests's PROPERTIES) adds to need the server.
function(velloran_wine_server_fixture prefix)
  find_program(VELLORAN_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_program(VELLORAN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  # A server that a test listing left behind ends first (-w). Then the new server and the
  # prefix's services, started by a first program that ends at once, get none of ctest's
  # streams: a service started by a test would hold that test's output open, and ctest would
  # wait for it as long as the server stays.
  set(env "WINEDEBUG=-all WINEPREFIX='${prefix}'")
  set(start "${env} '${VELLORAN_WINESERVER}' -w && ${env} '${VELLORAN_WINESERVER}' -p && ${env} '${VELLORAN_WINE64}' cmd /c exit")
  add_test(NAME wine.server.start COMMAND sh -c "{ ${start}; } </dev/null >/dev/null 2>&1")
  set_tests_properties(wine.server.start PROPERTIES FIXTURES_SETUP velloran_wine_server
    TIMEOUT 120)
  add_test(NAME wine.server.stop COMMAND sh -c "${env} '${VELLORAN_WINESERVER}' -k || true")
  set_tests_properties(wine.server.stop PROPERTIES FIXTURES_CLEANUP velloran_wine_server)
  set(VELLORAN_WINE_FIXTURE FIXTURES_REQUIRED velloran_wine_server PARENT_SCOPE)
endfunction()

// libFuzzer target: the input is the sequence of key codes.
#include <cstdio>
#include <cstdlib>

#include "fuzz_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunFuzzSession(data, size, FUZZ_INPUT_KIND);
  if (!failure.empty()) {
    std::fprintf(stderr, "check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}

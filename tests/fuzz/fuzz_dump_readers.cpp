// libFuzzer target: the input is the bytes of a dump given to --apply.
#include <cstdio>
#include <cstdlib>

#include "dump_reader_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunDumpReaderSession(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}

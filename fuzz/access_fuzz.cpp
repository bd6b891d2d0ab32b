// A file access list and the password typed at its question (pieces).
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto p = testlib::split_input(data, size, 2);
  testlib::run_door([&] { testlib::check_access(p[0], p[1]); });
  return 0;
}

// A display file and the keys of the caller who reads it (pieces).
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto p = testlib::split_input(data, size, 2);
  testlib::run_door([&] { testlib::show_display_text(p[0], p[1]); });
  return 0;
}

// CNAMES, CONFINFO and EXTUSER (pieces; an empty CONFINFO is missing and gets built).
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto p = testlib::split_input(data, size, 3);
  testlib::run_door([&] { testlib::load_conferences(p[0], p[1], p[2]); });
  return 0;
}

// A message base and its index (pieces): walked, captured, appended to.
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto p = testlib::split_input(data, size, 2);
  testlib::run_door([&] { testlib::load_message_base(p[0], p[1]); });
  return 0;
}

// USERS, PCBNDX.S and EXTUSER (pieces); the first byte picks the caller's record (1-8).
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint16_t number = size ? static_cast<std::uint16_t>(data[0] % 8 + 1) : 1;
  auto p = testlib::split_input(data + (size ? 1 : 0), size ? size - 1 : 0, 3);
  testlib::run_door([&] { testlib::load_users(number, p[0], p[1], p[2]); });
  return 0;
}

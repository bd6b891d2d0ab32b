// Bytes from the sysop's terminal through the key decoder.
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  testlib::run_door([&] { testlib::terminal_keys(in); });
  return 0;
}

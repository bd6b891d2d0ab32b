// Bytes for the sysop's screen: direct video, or BIOS output when the first byte is odd.
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const bool direct = size == 0 || (data[0] & 1) == 0;
  testlib::run_door([&] { testlib::console_bytes(in, direct); });
  return 0;
}

// PCBOARD.SYS as the host left it, read and written back.
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  testlib::run_door([&] { testlib::load_door_record(in); });
  return 0;
}

// PCBOARD.DAT as the sysop's editor left it.
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  testlib::run_door([&] { testlib::load_system_config(in); });
  return 0;
}

// The comment to the sysop typed with the line editor.
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  testlib::run_door([&] { testlib::write_comment(in, false); });
  return 0;
}

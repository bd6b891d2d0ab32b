// The node status file as other nodes left it, with this node's record written.
#include "testlib/door_run.h"
#include "testlib/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  testlib::run_door([&] { testlib::load_node_file(in); });
  return 0;
}

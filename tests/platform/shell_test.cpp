// The process figures the sysop's memory report shows, read from /proc.
#include "platform/shell.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MemoryFigures, ReadFromProc) {
  const MemoryFigures f = memory_figures();
  EXPECT_GT(f.available, 0u);
  EXPECT_GT(f.resident, 0u);
  EXPECT_EQ(f.resident % 1024, 0u);   // /proc gives kilobytes
  EXPECT_GE(f.virtual_size, f.resident);
  // A test's stack is deeper than nothing and far below its 8 MB limit.
  EXPECT_GT(f.stack_used, 0u);
  EXPECT_LT(f.stack_used, 8u << 20);
}

}  // namespace
}  // namespace platform

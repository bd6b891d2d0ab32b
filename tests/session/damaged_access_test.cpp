// The file access list cut at every length and with garbage over each line:
// every file asked about gets an answer, and the list is never written.
#include <gtest/gtest.h>

#include "testlib/damaged_run.h"
#include "testlib/loaders.h"

namespace {

TEST(DamagedAccessList, EveryCut) {
  auto files = testlib::seed_files("access", "sample", 2);
  EXPECT_EQ(testlib::run_damaged({"FSEC", files, 0, testlib::line_starts(files[0]),
                        [](auto& p) { testlib::check_access(p[0], p[1]); }, {}}),
            0);
}

}  // namespace

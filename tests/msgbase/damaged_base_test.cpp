// A message base and its index cut at every length and with garbage over
// each block or entry: the walk, the capture and a save survive, and the
// saved message is whole and indexed.
#include <gtest/gtest.h>

#include "msgbase/format.h"
#include "testlib/damaged_run.h"
#include "testlib/loaders.h"

namespace {

TEST(DamagedMessageBase, MessagesAndIndex) {
  auto files = testlib::seed_files("msgbase", "main", 2);
  auto read = [](auto& p) { testlib::load_message_base(p[0], p[1]); };
  const std::vector<std::string> reports{"Can't open:"};
  EXPECT_EQ(testlib::run_damaged({"MSGS", files, 0, testlib::record_starts(files[0], msgbase::kBlockSize), read, reports}), 0);
  EXPECT_EQ(testlib::run_damaged({"MSGS.NDX", files, 1, testlib::record_starts(files[1], 4), read, reports}), 0);
}

}  // namespace

// The node status file and a translation file cut at every length and with
// garbage over each record or line: this node writes only its own record,
// and a translation file damaged anywhere is still read without harm.
#include <gtest/gtest.h>

#include "sysop/node_status.h"
#include "testlib/damaged_run.h"
#include "testlib/loaders.h"

namespace {

TEST(DamagedSysopFiles, NodeFileAndTranslations) {
  auto nodes = testlib::seed_files("node_file", "three-nodes", 1);
  EXPECT_EQ(testlib::run_damaged({"NODES", nodes, 0, testlib::record_starts(nodes[0], sysop::kNodeRecordSize),
                        [](auto& p) { testlib::load_node_file(p[0]); }, {}}),
            0);
  auto tr = testlib::seed_files("translate", "sample", 2);
  EXPECT_EQ(testlib::run_damaged({"KELXENTR", tr, 0, testlib::line_starts(tr[0]),
                        [](auto& p) { testlib::translate_words(p[0], p[1]); }, {}}),
            0);
}

}  // namespace

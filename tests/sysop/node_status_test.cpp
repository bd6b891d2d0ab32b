// This node's record in the node status file: blank records before it on a
// fresh file, the host's "X" mark kept except by a blank status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "sysop/node_status.h"
#include "testlib/pty_driver.h"

namespace {

class NodeStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testlib::make_temp_dir("nodestatus");
    file_ = dir_ + "/USERNET.DAT";
    hostfiles::reset_system_config();
    hostfiles::reset_door_record();
    hostfiles::reset_users();
    sysop::reset_node_status_for_tests();
    auto& cfg = hostfiles::system_config();
    cfg.multi_node = true;
    cfg.node_number = "5";
    cfg.node_status_file = file_;
    hostfiles::host_record().set_field(hostfiles::host::full_name, 25, "NORA NOVAK");
    hostfiles::current_user().record.set_field(hostfiles::user::city, 24, "Lakeside");
  }
  void TearDown() override { testlib::remove_tree(dir_); }
  std::string record(int k) { return testlib::read_file_bytes(file_).substr(53 * k, 53); }
  std::string dir_, file_;
};

TEST_F(NodeStatus, FreshFileGetsBlankRecordsBeforeThisNode) {
  sysop::set_node_status('E');
  std::string all = testlib::read_file_bytes(file_);
  ASSERT_EQ(all.size(), 5u * 53);
  EXPECT_EQ(all.substr(0, 4 * 53), std::string(4 * 53, ' '));
  EXPECT_EQ(record(4), "E 5 NORA NOVAK" + std::string(15, ' ') + "Lakeside" + std::string(16, ' '));
}

TEST_F(NodeStatus, HostDropMarkKeptUntilBlank) {
  testlib::write_file_bytes(file_, std::string(4 * 53, ' ') + "X 5" + std::string(50, ' '));
  sysop::set_node_status('E');
  EXPECT_EQ(record(4)[0], 'X');
  sysop::set_node_status(' ');
  EXPECT_EQ(record(4), "  5" + std::string(50, ' '));
}

TEST_F(NodeStatus, SingleNodeAndRepeatsWriteNothing) {
  hostfiles::system_config().multi_node = false;
  sysop::set_node_status('E');
  EXPECT_NE(access(file_.c_str(), F_OK), 0);
  hostfiles::system_config().multi_node = true;
  sysop::set_node_status('E');
  testlib::write_file_bytes(file_, "");
  sysop::set_node_status('E');  // unchanged: not written again
  EXPECT_EQ(testlib::read_file_bytes(file_), "");
}

}  // namespace

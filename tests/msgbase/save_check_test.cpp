// The look at the base after a save in doubt: a message counts as in only
// when the index entry of its number (from record 0's low number as it is
// now) names a header of that number that is not killed; a base that cannot
// be read says so rather than "not in".
#include <gtest/gtest.h>

#include <filesystem>

#include "msgbase/save_check.h"
#include "msgbase_fixture.h"

namespace msgbase::testing {
namespace {

class SaveCheckTest : public MsgBaseTest {
 protected:
  void SetUp() override {
    MsgBaseTest::SetUp();
    std::vector<HandMsg> msgs;
    for (int n = 1; n <= 3; ++n) {
      HandMsg m;
      m.number = n;
      m.killed_flag = n == 3;
      msgs.push_back(m);
    }
    write_base(path_, 3, 1, msgs);
  }
  // Index entry `pos` (0-based) set to `value`.
  void set_entry(int pos, std::int32_t value) {
    Bytes ndx = read_all(path_ + ".NDX");
    Bytes e = mbf(value);
    std::copy(e.begin(), e.end(), ndx.begin() + pos * 4);
    write_all(path_ + ".NDX", ndx);
  }
};

TEST_F(SaveCheckTest, InOnlyWhenTheIndexNamesItsHeader) {
  EXPECT_EQ(SaveCheck::kIn, check_saved(path_, 2));
  EXPECT_EQ(SaveCheck::kNotIn, check_saved(path_, 3)) << "killed";
  EXPECT_EQ(SaveCheck::kNotIn, check_saved(path_, 4)) << "past the index";
  EXPECT_EQ(SaveCheck::kNotIn, check_saved(path_, 0));

  const Bytes ndx = read_all(path_ + ".NDX");
  set_entry(1, 0);  // the entry never written, or blanked by the undo
  EXPECT_EQ(SaveCheck::kNotIn, check_saved(path_, 2));
  set_entry(1, read_all(path_).size() / kBlockSize + 5);  // past the end of the file (cut back)
  EXPECT_EQ(SaveCheck::kNotIn, check_saved(path_, 2));
  write_all(path_ + ".NDX", ndx);
  set_entry(1, mbf4_get(ndx.data()));  // the header of message 1
  EXPECT_EQ(SaveCheck::kNotIn, check_saved(path_, 2));

  // Renumbered since (low 2): number 2's entry is now the first.
  write_all(path_ + ".NDX", Bytes(ndx.begin() + 4, ndx.end()));
  set_base_numbers(path_, 3, 2);
  EXPECT_EQ(SaveCheck::kIn, check_saved(path_, 2));
}

TEST_F(SaveCheckTest, BaseThatCannotBeReadIsNotCalledEmpty) {
  std::filesystem::rename(path_ + ".NDX", path_ + ".OLD");
  EXPECT_EQ(SaveCheck::kUnreadable, check_saved(path_, 2));
  std::filesystem::rename(path_ + ".OLD", path_ + ".NDX");
  write_all(path_, Bytes(60, 0));  // not even a whole base header
  EXPECT_EQ(SaveCheck::kUnreadable, check_saved(path_, 2));
}

}  // namespace
}  // namespace msgbase::testing

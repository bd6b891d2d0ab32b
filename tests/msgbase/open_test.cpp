// Opening the base: the current number clamped to the base, the /NOSUBS
// decision, and the files that cannot be opened (fatal 201, 202, 203).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "hostfiles/users.h"
#include "msgbase/reader.h"
#include "msgbase_fixture.h"
#include "support/fatal.h"
#include "support/session_state.h"

namespace msgbase::testing {
namespace {

class OpenTest : public MsgBaseTest {
 protected:
  // Runs `step`, which must fail with a report matching `report`.
  template <typename F>
  void expect_fatal(F step, const char* report) {
    try {
      step();
      ADD_FAILURE() << "no failure, expected " << report;
    } catch (const support::FatalError& e) {
      EXPECT_TRUE(std::regex_search(e.what(), std::regex(report))) << e.what();
    }
  }
};

TEST_F(OpenTest, ClampsTheCurrentNumberAndDecidesOnMacros) {
  write_base(path_, 3, 1, {});
  struct Clamp {
    std::int32_t current, expect;
  };
  for (Clamp c : {Clamp{0, 4}, Clamp{4, 4}, Clamp{5, 5}, Clamp{9, 9}}) {
    MsgReader& r = msg_reader();
    r.low = 5;  // as the base header said when the conference was selected
    r.current = c.current;
    open_message_base(path_);
    EXPECT_EQ(c.expect, r.current) << c.current;
    close_message_base();
  }

  struct Subs {
    const char* pcb;
    int security;
    bool macros_allowed;
  };
  const Subs cases[] = {{"", 10, true},          {"/NOSUBS", 10, false}, {"/BIO /nosubs", 99, false},
                        {"/NOSUBS", 100, true},  {"/NOSUB", 10, true}};
  for (const Subs& c : cases) {
    hostfiles::current_user().security = static_cast<std::uint16_t>(c.security);
    open_message_base(path_, {.program_name = "Vardelo", .pcb_env = c.pcb});
    EXPECT_EQ(c.macros_allowed, msg_reader().macros_allowed) << c.pcb << " at " << c.security;
    close_message_base();
  }
}

TEST_F(OpenTest, FilesThatCannotBeOpenedAreFatal) {
  write_base(path_, 1, 1, {HandMsg{1}});
  std::remove((path_ + ".NDX").c_str());
  expect_fatal([&] { open_message_base(path_); }, "\\[201\\] Can't open: .*MSGS\\.NDX");
  std::remove(path_.c_str());
  expect_fatal([&] { open_message_base(path_); }, "\\[202\\] Can't open: .*MSGS");

  write_base(path_, 1, 1, {HandMsg{1}});
  open_message_base(path_);
  std::remove(path_.c_str());  // gone while the door had it open
  expect_fatal([] { reopen_message_file(); }, "\\[203\\] Can't open: .*MSGS");
}

}  // namespace
}  // namespace msgbase::testing

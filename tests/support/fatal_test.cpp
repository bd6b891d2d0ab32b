// The fatal road below the session: with no reporter a failure is thrown as
// a FatalError holding the report and its detail; a reporter that returns
// still ends the call the same way.
#include "support/fatal.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"

namespace {

std::string g_seen;
void returning_reporter(std::string_view text, std::string_view detail) {
  g_seen = std::string(text) + "|" + std::string(detail);
}

TEST(FatalRoad, WithoutAReporterTheFailureIsThrown) {
  support::set_fatal_reporter(nullptr);
  support::reset_file_layer_for_tests();
  try {
    support::open_or_fail("NO_SUCH_FILE.DAT", support::kModeRead, 9990);
    FAIL() << "opened";
  } catch (const support::FatalError& e) {
    EXPECT_STREQ("Error: [9,990] Can't open: NO_SUCH_FILE.DAT", e.what());
    EXPECT_NE(std::string::npos, e.detail().find("NO_SUCH_FILE.DAT")) << e.detail();
  }
  // A text of the caller's is cut to 128 characters; a built report's values are not.
  try {
    support::fatal_error(std::string(200, 'x'));
  } catch (const support::FatalError& e) {
    EXPECT_EQ("Error: " + std::string(128, 'x'), e.what());
    EXPECT_EQ("", e.detail());
  }

  support::set_fatal_reporter(&returning_reporter);
  EXPECT_THROW(support::fatal_error("disk trouble", "why"), support::FatalError);
  EXPECT_EQ("Error: disk trouble|why", g_seen);
  support::set_fatal_reporter(nullptr);
}

}  // namespace

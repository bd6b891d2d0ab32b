// A text of the door's token language with the values around it: the door's
// expansion must give what the table scan it replaced gave, with the same
// side effects (pieces: text, caller name, board name, sysop name, $3$, switches).
#include <cstdio>

#include "terminal/macros.h"
#include "testlib/door_run.h"
#include "testlib/token_cases.h"
#include "testlib/token_scan_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto p = testlib::split_input(data, size, 6);
  testlib::TokenCase c = testlib::token_case_from(p);
  testlib::TokenOutcome model = testlib::run_token_case(c, testlib::expand_by_table_scan);
  testlib::TokenOutcome one_pass = testlib::run_token_case(c, terminal::expand_tokens);
  if (model != one_pass) {
    std::fprintf(stderr, "case: %s\none pass: %s\nmodel:    %s\n", testlib::describe(c).c_str(),
                 testlib::describe(one_pass).c_str(), testlib::describe(model).c_str());
    testlib::fail("the one-pass expansion differs from the table scan");
  }
  return 0;
}

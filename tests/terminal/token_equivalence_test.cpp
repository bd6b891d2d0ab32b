// The one-pass expansion against the table scan it replaced: the same text and
// the same side effects for every token of the table, alone and in company,
// and for many generated texts.
#include <gtest/gtest.h>

#include <random>

#include "terminal/macros.h"
#include "terminal/tokens.h"
#include "testlib/token_cases.h"
#include "testlib/token_scan_model.h"

namespace {

using testlib::TokenCase;

// Runs each case through both expansions, the table scan serving as the model, and compares the
// described outcomes; the tests feed it token rows in awkward surroundings, then compare seeded
// random cases directly.
void expect_same(const TokenCase& c) {
  testlib::TokenOutcome model = testlib::run_token_case(c, testlib::expand_by_table_scan);
  testlib::TokenOutcome one_pass = testlib::run_token_case(c, terminal::expand_tokens);
  EXPECT_EQ(testlib::describe(one_pass), testlib::describe(model)) << testlib::describe(c);
}

TEST(TokenEquivalence, EveryTokenAloneDoubledCrowdedAndInValues) {
  for (const auto& row : terminal::token_rows()) {
    const std::string t(row.name);
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += t + "|";
    // The last but one text drops the name's final character and adds the whole name: a name like
    // @USER@ gives @USER@USER@, where two matches share the middle sign and the order of scanning
    // matters.
    const std::string texts[] = {t, "<" + t + ">", t + t, eleven, t + "1$x", t.substr(0, t.size() - 1) + t,
                                 std::string(250, '.') + t};
    for (const auto& text : texts) {
      for (bool removal : {false, true}) {
        TokenCase c;
        c.text = text;
        // The values contain the token too, so both sides must agree on whether inserted text is
        // expanded again.
        c.name = "N" + t;
        c.board = "B@USER@" + t;
        c.sysop = "S";
        c.text3 = t;
        c.removal = removal;
        expect_same(c);
      }
    }
  }
}

TEST(TokenEquivalence, GeneratedTexts) {
  std::mt19937 rng(20260307);
  for (int i = 0; i < 20000; ++i) {
    TokenCase c = testlib::random_token_case(rng);
    testlib::TokenOutcome model = testlib::run_token_case(c, testlib::expand_by_table_scan);
    testlib::TokenOutcome one_pass = testlib::run_token_case(c, terminal::expand_tokens);
    if (model != one_pass) {
      ADD_FAILURE() << testlib::describe(c) << "\n one pass: " << testlib::describe(one_pass)
                    << "\n model:    " << testlib::describe(model);
      // One report is enough; a common fault could otherwise print thousands of them.
      break;
    }
  }
}

}  // namespace

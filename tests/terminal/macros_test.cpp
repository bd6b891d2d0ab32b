// The token language: scan order, restarts, limits, @X codes, $IFMEMBER-.
#include <gtest/gtest.h>

#include "support/mbf.h"
#include "terminal/macros.h"
#include "terminal/tokens.h"
#include "terminal/output_fixture.h"

namespace {

using terminal::expand_macros;
using terminal::remove_macros;

class MacrosTest : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    terminal::output_state().graphics = true;
    hostfiles::current_user().full_name = "NORA NOVAK";
  }
  std::string ex(std::string_view s, const support::Placeholders& ph = {}) { return expand_macros(s, ph).str(); }
};

TEST_F(MacrosTest, ReplaceTokensAndNumberFormats) {
  support::Placeholders ph{.word5 = 10000, .word6 = 103, .long7 = -1234567};
  support::long_to_mbf(65536, ph.single8);
  auto& rec = hostfiles::host_record();
  rec.set_u16(hostfiles::host::download_k, 2048);
  rec.set_field(hostfiles::host::connect_speed, 5, "2400 ");
  hostfiles::system_config().sysop_name = "THE SYSOP";
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"[$5W$]", "[10,000]"},
      {"$6W$ $7L$", "103 -1,234,567"},
      {"$8S$", "65,536"},
      {"@BYTELIMIT@", "2,048k"},
      {"$C$/@BPS@", "2400/2400"},
      {"$YES$ $NO$", "YES NO"},
      {"@USER@ by $SYSOP$", "NORA NOVAK by THE SYSOP"},
      {"@SYSDATE@ @SYSTIME@", "03-07-26 14:05"},
      {"no tokens at all", "no tokens at all"},
      {"$UNKNOWN$ @what@", "$UNKNOWN$ @what@"},
  };
  for (const auto& c : cases) EXPECT_EQ(ex(c.in, ph), c.out) << c.in;
  // A text shown without values sees what a fresh door has.
  EXPECT_EQ(ex("[$2$|$3$|$4$|$5W$|$6W$|$7L$|$8S$]"), "[|||0|0|0|0]");
  rec.set_u16(hostfiles::host::download_k, 32767);
  EXPECT_EQ(ex("@BYTELIMIT@ @BYTESLEFT@"), "Unlimited Unlimited");
}

TEST_F(MacrosTest, EveryTokenHasItsValueOnceTheWiringRegisteredThem) {
  for (const auto& row : terminal::token_rows()) {
    bool replaced = row.kind == terminal::TokenKind::value || row.kind == terminal::TokenKind::action;
    EXPECT_EQ(row.value != nullptr, replaced) << row.name;
  }
  EXPECT_NE(terminal::token_sources().member_of, nullptr);
  EXPECT_NE(terminal::token_sources().other_language, nullptr);
}

TEST_F(MacrosTest, MissingConfigurationTextLeavesTheToken) {
  EXPECT_EQ(ex("$SYSOP$ ($NODE$) @BOARDNAME@"), "$SYSOP$ ($NODE$) @BOARDNAME@");
}

TEST_F(MacrosTest, ValuesAreExpandedButPlaceholdersNeverAre) {
  hostfiles::current_user().full_name = "BOB $RED$SMITH";
  EXPECT_EQ(ex("@USER@"), "BOB \x1b[0;1;31mSMITH");
  EXPECT_EQ(ex("($3$)", {.text3 = "@USER@ $RED$"}), "(@USER@ $RED$)");
}

TEST_F(MacrosTest, ColoursFollowGraphicsAndCapture) {
  EXPECT_EQ(ex("$WHITE$x$DEFAULT$"), "\x1b[0;1;37mx\x1b[0m");
  terminal::output_state().graphics = false;
  EXPECT_EQ(ex("$WHITE$x$DEFAULT$"), "x");
  terminal::output_state().graphics = true;
  terminal::output_state().capture_active = true;
  EXPECT_EQ(ex("$RED$x"), "x");
}

TEST_F(MacrosTest, AtXCodes) {
  EXPECT_EQ(ex("@X1Fabc@XQZ"), "\x1b[0;1;44mabc@xQZ");
  EXPECT_EQ(ex("@X07a@X07b"), "\x1b[0ma\x1b[0mb");
  EXPECT_EQ(ex("@X4Eend@X"), "\x1b[0;1;33;41mend@x");
  // @X00 records the local attribute (white on black before any output) and
  // shows nothing; @XFF brings that attribute back.
  EXPECT_EQ(ex("a@X00b"), "ab");
  EXPECT_EQ(ex("@XFF"), "\x1b[0m");
  // A code alone (as display files hand each one over) gives what it gives
  // inside a text, for every code, in both modes.
  const char hex[] = "0123456789ABCDEF";
  for (int b = 0; b < 16; ++b) {
    for (int f = 0; f < 16; ++f) {
      const std::string code = std::string("@X") + hex[b] + hex[f];
      EXPECT_EQ(ex(code) + "|", ex(code + "|")) << code;
      EXPECT_EQ(remove_macros(code).str() + "|", remove_macros(code + "|").str()) << code;
    }
  }
}

TEST_F(MacrosTest, ClsSendsItsSequenceWithoutGraphics) {
  terminal::output_state().graphics = false;
  terminal::more_state().line_count = 17;
  EXPECT_EQ(ex("@CLS@Hello"), "\x1b[2J\f\r \rHello");
  EXPECT_EQ(terminal::more_state().line_count, 1);
}

TEST_F(MacrosTest, ActionTokensAreRemovedAndAct) {
  EXPECT_EQ(ex("a$NONSTOP$b"), "ab");
  EXPECT_EQ(terminal::more_state().line_count, -30000);
  hostfiles::current_user().record.set_u8(hostfiles::user::page_length, 23);
  EXPECT_EQ(ex("@MORE@x"), "x");
  EXPECT_EQ(terminal::more_state().line_count, 24);
}

TEST_F(MacrosTest, WaitPausesDuringExpansion) {
  remote_caller();
  // The caller answers the pause; what the line shows before the answer must
  // be the prompt, not the text after @WAIT@.
  std::string before_answer;
  clock_.on_idle = [&](int) {
    if (before_answer.empty()) {
      before_answer = line;
      terminal::add_typeahead('\r');
    }
  };
  terminal::Str255 r = expand_macros("@WAIT@Done");
  EXPECT_EQ(r.str(), "Done");
  EXPECT_NE(before_answer.find("Press (Enter) to continue:"), std::string::npos);
  EXPECT_EQ(before_answer.find("Done"), std::string::npos);
}

TEST_F(MacrosTest, ResultAndValuesAreCut) {
  std::string name(200, 'N');
  hostfiles::current_user().full_name = "X";
  hostfiles::system_config().board_name = name;
  std::string r = ex(std::string(250, '.') + "@BOARDNAME@");
  EXPECT_EQ(r.size(), 255u);
  // A value is cut to 128 before it is used.
  r = ex("@BOARDNAME@");
  EXPECT_EQ(r, std::string(128, 'N'));
}

TEST_F(MacrosTest, RestartsAreBounded) {
  // A value that holds its own token would expand for ever; the restarts stop it.
  hostfiles::current_user().full_name = "@USER@!";
  std::string r = ex("@USER@");
  EXPECT_NE(r.find("@USER@"), std::string::npos);
  EXPECT_LE(r.size(), 255u);
}

TEST_F(MacrosTest, IfMemberAnswersEachOccurrence) {
  hostfiles::conference_state().highest = 129;
  auto& caller = hostfiles::extuser_state().caller;
  caller.allocate(90);  // conferences 0 .. 129
  caller.set_flags(1, 0x80);
  caller.set_flags(129, 0x80);
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"$IFMEMBER-1$ and $IFMEMBER-2$", "YES and NO "},
      {"[$IFMEMBER-129$]", "[YES]"},
      {"[$IFMEMBER-200$]after", "[]after"},     // beyond the highest conference
      {"[$IFMEMBER-$]after", "[]after"},        // no digits
      {"[$IFMEMBER-7", "[NO "},                 // no terminator at the end of the text
      {"$IFMEMBER-1$$IFMEMBER-1$", "YESYES"},
  };
  for (const auto& c : cases) EXPECT_EQ(ex(c.in), c.out) << c.in;
}

TEST_F(MacrosTest, IfMemberNeverReadsPastTheCallersBlock) {
  hostfiles::conference_state().highest = 300;  // table larger than the caller's block
  hostfiles::extuser_state().caller.allocate(10);
  EXPECT_EQ(ex("$IFMEMBER-250$"), "NO ");
}

TEST_F(MacrosTest, RemovalMode) {
  hostfiles::conference_state().highest = 5;
  hostfiles::extuser_state().caller.allocate(10);
  hostfiles::extuser_state().caller.set_flags(1, 0x80);
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"hi @USER@!", "hi (deleted)!"},
      {"@X1Fcol", "(deleted)col"},
      {"$RED$r", "(deleted)r"},
      {"$5W$", "(deleted)"},
      {"[$IFMEMBER-1$]", "[(deleted)]"},
      {"$SYSOP$", "$SYSOP$"},  // no value: the token stays
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(remove_macros(c.in).str(), c.out) << c.in;
  terminal::more_state().line_count = 9;
  EXPECT_EQ(remove_macros("@CLS@").str(), "(deleted)");
  EXPECT_EQ(terminal::more_state().line_count, 1);
}

TEST_F(MacrosTest, DebugTranslationLinesAreLeftAlone) {
  support::session_state().debug_copy = true;
  hostfiles::host_record().set_field(hostfiles::host::language, 4, ".FRE");
  EXPECT_EQ(ex("{@USER@}"), "{@USER@}");
  EXPECT_EQ(ex(" {@USER@}"), " {NORA NOVAK}");
}

}  // namespace

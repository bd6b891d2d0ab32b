// pcbhost call as Linux hosts serve the door to a caller: the door on a
// socket spoken to by a real telnet client (--telnet), and the caller's
// character set (--charset cp437, utf8, auto).  Each call saves a comment,
// and the screens and stored bytes are checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"
#include "testlib/vterm_screen.h"

namespace {

using Steps = std::vector<std::pair<std::string, std::string>>;

// The visual editor with an xterm's Home and End and Backspace as DEL.
const Steps kVisualComment = {
    {"Press (Enter) to continue", "\r"},
    {"Subject:", "Over the line\r"},
    {"Visual Editor", "Y\r"},
    {"Visual Editor", "hello world\x1b[1~X\x1b[4~!\x7f\x7f ab\x1b"},
    {"Command?", "S\r"},
};

class TelnetCallE2E : public testlib::SampleSystemTest {
 protected:
  TelnetCallE2E() : SampleSystemTest("telnet-call") {}
  void SetUp() override {
    if (!testlib::door_programs_built())
      GTEST_SKIP() << "the door or pcbhost is not built";
    ASSERT_TRUE(testlib::telnet_client_installed());
    SampleSystemTest::SetUp();
  }
  // One call by NORA NOVAK through pcbhost with these options, answering
  // each prompt in turn; what the person's terminal showed.
  std::string call(const std::vector<std::string>& options, const Steps& steps,
                   const std::string& locale = "C") {
    testlib::PtyProcess person;
    std::vector<std::string> args = {"--user", "nora novak"};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_TRUE(testlib::start_call(person, dir_, args, {"LC_ALL=" + locale}));
    for (const auto& [wait_for, type] : steps) {
      auto r = testlib::answer(person, wait_for, type, 20000);
      if (!r) {
        ADD_FAILURE() << r.message();
        break;
      }
    }
    EXPECT_EQ(person.wait_exit(20000), 0) << person.output();
    return person.output();
  }
  // The lines the caller typed into message `number`, before the tagline.
  std::string typed_text(int number) {
    std::vector<std::string> lines;
    EXPECT_FALSE(testlib::main_board_message(dir_, number, &lines).empty()) << "no message " << number;
    std::string all;
    for (const auto& l : lines) {
      if (l == "---") break;
      all += l + "\n";
    }
    return all;
  }
};

// What the person's terminal showed of the door: from the door's first byte
// to its last, without what pcbhost and the telnet program say around it;
// the clock's minutes, which may pass between two calls, made equal.
std::string door_part(const std::string& out, bool telnet) {
  std::size_t from = out.find("hangs up]");
  if (telnet) from = out.find("Escape character is 'off'.", from);
  from = out.find('\n', from) + 1;
  std::size_t to = telnet ? out.find("Connection closed by foreign host.") : out.find("\r\nThe door ended");
  std::string part = out.substr(from, to == std::string::npos ? std::string::npos : to - from);
  part = std::regex_replace(part, std::regex("\\(\\d\\d:\\d\\d\\)"), "(hh:mm)");
  part = std::regex_replace(part, std::regex("Board # \\d+"), "Board # N");
  return std::regex_replace(part, std::regex("\\d+ (used|left|minutes left)"), "N $1");
}

TEST_F(TelnetCallE2E, ScreensOfATelnetCallAreThoseOfAPtyCallByteForByte) {
  std::string on_pty = call({}, kVisualComment);
  std::string on_telnet = call({"--telnet"}, kVisualComment);
  ASSERT_NE(on_telnet.find("Connected to 127.0.0.1"), std::string::npos) << on_telnet;
  EXPECT_NE(on_telnet.find("Comment Left: Main Board # 7"), std::string::npos) << on_telnet;
  std::string a = door_part(on_pty, false), b = door_part(on_telnet, true);
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.find('\xFF'), std::string::npos) << "negotiation reached the screen";
  // Home, End and Backspace did the same on both lines.
  EXPECT_EQ(typed_text(6), "Xhello worl ab\n");
  EXPECT_EQ(typed_text(7), "Xhello worl ab\n");
}

// A 0xFF typed at the telnet client reaches the door as it does on a
// pseudo-terminal, and no key typed after it is lost (0xFF is no key at a
// prompt; every other character is allowed, PCBOARD.DAT line 71).
TEST_F(TelnetCallE2E, A0xFFTypedAtTheClientLosesNoKey) {
  set_pcboard_dat_line(71, "-1");
  auto saved = [&](const std::vector<std::string>& options, const std::string& typed, int number) {
    call(options, {{"Press (Enter) to continue", "\r"},
                   {"Subject:", "Byte 255\r"},
                   {"Visual Editor", "N\r"},
                   {"1: ", typed},
                   {"2: ", "\r"},
                   {"Command?", "S\r"}});
    return typed_text(number);
  };
  EXPECT_EQ(saved({}, "a\xFF" "bcd\r", 6), "abcd\n");
  EXPECT_EQ(saved({"--telnet"}, "a\xFF" "bcd\xFF\r", 7), "abcd\n");
}

// A telnet caller through a relay as WWIV's STDIO door mode relays it
// (CR NUL passed on, LF turned into CR LF, the door on a pseudo-terminal):
// every Enter is one, so the door draws what it draws on a plain terminal
// line, every prompt whole, and stores both editors' text as typed, lines
// that begin with a scan code's letter and an Escape right after an Enter
// included.
TEST_F(TelnetCallE2E, ThroughAWwivRelayEveryEnterIsOneAndEveryPromptWhole) {
  const Steps line_editor = {{"Press (Enter) to continue", "\r"},
                             {"Subject:", "Over a relay\r"},
                             {"Visual Editor", "N\r"},
                             {"1: ", "Hello sysop\r"},
                             {"2: ", "Kept whole\r"},
                             {"3: ", "\r"},
                             {"Command?", "S\r"}};
  const Steps visual = {{"Press (Enter) to continue", "\r"},
                        {"Subject:", "Over a relay\r"},
                        {"Visual Editor", "Y\r"},
                        {"Visual Editor", "Hello\rKeep\rMore\rPlain\r\x1b"},
                        {"Command?", "S\r"}};
  int number = 6;
  for (const Steps* steps : {&line_editor, &visual}) {
    SCOPED_TRACE(steps == &visual ? "visual editor" : "line editor");
    std::string plain = call({"--line", "stdio"}, *steps);
    // A typed LF reaches the door as CR LF: one Enter too.
    Steps lf = *steps;
    for (auto& step : lf)
      if (step.second == "Kept whole\r") step.second = "Kept whole\n";
    std::string relayed = call({"--relay", "wwiv"}, lf);
    ASSERT_NE(relayed.find("relayed as WWIV's STDIO mode"), std::string::npos) << relayed;
    // The first call made the second one's "last call" today.
    const std::regex last_call("last call was on \\d\\d-\\d\\d-\\d\\d");
    std::string a = std::regex_replace(door_part(plain, false), last_call, "last call");
    std::string b = std::regex_replace(door_part(relayed, true), last_call, "last call");
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(b.find("\x18\x18\x18"), std::string::npos) << "a prompt cut by the cancel sequence";
    EXPECT_EQ(a, b);
    const char* text = steps == &visual ? "Hello\nKeep\nMore\nPlain\n" : "Hello sysop\nKept whole\n";
    EXPECT_EQ(typed_text(number), text);
    EXPECT_EQ(typed_text(number + 1), text);
    number += 2;
  }
}

#ifdef VARDELO_HAVE_VTERM
// A caller whose terminal is UTF-8 (--charset utf8, on a pty and through
// telnet): the editor's frame arrives as UTF-8 box characters, what is typed
// in UTF-8 is stored as code page 437, and a character it lacks as "?".
TEST_F(TelnetCallE2E, AUtf8CallerSeesTheFramesAndTypesCodePage437) {
  const Steps steps = {
      {"Press (Enter) to continue", "\r"},
      {"Subject:", "Box \u2502\u00B0\r"},
      {"Visual Editor", "Y\r"},
      {"Visual Editor", "line \u2500\u20AC\x1b"},
      {"Command?", "S\r"},
  };
  int number = 6;
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "pty");
    std::vector<std::string> options = {"--charset", "utf8"};
    if (telnet) options.push_back("--telnet");
    std::string out = call(options, steps, "C.UTF-8");
    std::string part = door_part(out, telnet);
    testlib::VtermScreen vt(25, 80, testlib::VtermScreen::Bytes::Utf8);
    vt.feed(part.substr(0, part.find("A)bort")));
    // Row 1 from column 61: DA C4 "Visual Editor" C4 BF; row 2 starts with B3.
    EXPECT_EQ(vt.char_at(0, 60), U'\u250C') << vt.text();
    EXPECT_EQ(vt.char_at(0, 61), U'\u2500');
    EXPECT_EQ(vt.char_at(0, 62), U'V');
    EXPECT_EQ(vt.char_at(0, 76), U'\u2510');
    EXPECT_EQ(vt.char_at(1, 60), U'\u2502');
    EXPECT_EQ(vt.char_at(3, 76), U'\u2518');
    EXPECT_EQ(part.find("\xDA\xC4"), std::string::npos) << "code page 437 on a UTF-8 line";
    std::string header = testlib::main_board_message(dir_, number, nullptr);
    EXPECT_NE(header.find("Box \xB3\xF8"), std::string::npos) << header;
    // pcbhost's report shows it on the person's terminal in UTF-8 too.
    EXPECT_NE(out.find("subject \"Box \u2502\u00B0\""), std::string::npos) << out;
    EXPECT_EQ(typed_text(number), "line \xC4?\n");
    ++number;
  }
}
#endif

// KELCHARSET=auto (--charset auto): the door asks the person's own terminal.
// One that answers the two cursor reports one column apart is UTF-8 (the
// frame in UTF-8, the probe's cells blanked); one that never answers is code
// page 437.  pcbhost translates nothing either way.
TEST_F(TelnetCallE2E, AutoCharsetAsksThePersonsTerminal) {
  struct Case {
    bool telnet, answers;
  };
  int number = 6;
  for (Case c : {Case{false, true}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.telnet ? "telnet" : "pty") + (c.answers ? ", answers" : ", silent"));
    std::vector<std::string> options = {"--charset", "auto"};
    if (c.telnet) options.push_back("--telnet");
    Steps steps = {{"\x1b[6n\xC3\xA9\x1b[6n", c.answers ? "\x1b[3;1R\x1b[3;2R" : ""},
                   {"Press (Enter) to continue", "\r"},
                   {"Subject:", "Auto\r"},
                   {"Visual Editor", "Y\r"},
                   {"Visual Editor", std::string(c.answers ? "\u2500" : "\xC4") + "\x1b"},
                   {"Command?", "S\r"}};
    std::string out = call(options, steps, "C.UTF-8");
    EXPECT_EQ(out.find("\xE2\x94\x8C\xE2\x94\x80Visual Editor") != std::string::npos, c.answers);
    EXPECT_EQ(out.find("\xDA\xC4Visual Editor") != std::string::npos, !c.answers);
    if (c.answers) {
      EXPECT_NE(out.find("\x1b[3;1H  \x1b[3;1H"), std::string::npos);
    }
    // The frame character typed: as UTF-8 by a UTF-8 terminal, as the byte
    // by the other; code page 437 in the base either way.
    EXPECT_EQ(typed_text(number), "\xC4\n");
    ++number;
  }
}

}  // namespace

// The sysop chat (who typed, the key table, the word wrap, the caller's ESC)
// and the chat requests other nodes leave in the node status file.
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "editor/entry.h"
#include "editor/visual.h"
#include "sysop/keys.h"

namespace {

class Chat : public ChatFixture {
 protected:
  // The caller's part of the chat: what was sent after the "active" line,
  // up to the ending line, split at line ends.
  std::vector<std::string> chat_lines() {
    const std::string& s = sent();
    auto begin = s.find("\r\n", s.find("Sysop CHAT active at"));
    auto end = s.find("Sysop CHAT ended at");
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    std::string body = s.substr(begin + 2, end - begin - 2);
    std::vector<std::string> out;
    std::size_t p = 0;
    for (auto q = body.find("\r\n"); q != std::string::npos; q = body.find("\r\n", p)) {
      out.push_back(body.substr(p, q - p));
      p = q + 2;
    }
    out.push_back(body.substr(p));
    return out;
  }
};

TEST_F(Chat, WhoTypedTheCallersEscAndTheSysopsEsc) {
  terminal::output_state().graphics = true;
  caller->incoming = "hi\x1b";
  bool active_inside = false, answered = false;
  // Once the caller's keys are read, the sysop answers and ends the chat.
  clock_.on_idle = [&](int) {
    active_inside = active_inside || sysop::chat_active();
    if (!answered && caller->incoming.empty()) {
      device_->input = "ok\x1b";
      answered = true;
    }
  };
  support::put_field(hostfiles::host_record().at(hostfiles::host::display), 2, " 0");

  sysop::sysop_key(sysop::scan::F10);

  EXPECT_TRUE(active_inside);
  EXPECT_FALSE(sysop::chat_active());
  EXPECT_EQ(std::string(hostfiles::host_record().field(hostfiles::host::display, 2)), "-1");
  const std::string& s = sent();
  EXPECT_EQ(s.find("Press (ESC)"), std::string::npos) << "local screen only";
  // White for the caller's keys, green for the sysop's (the line leaves out
  // a colour the caller already has); the caller's ESC sends its colour and
  // nothing else, and the chat goes on.
  const std::string W = "\x1B[0;1;37m", G = "\x1B[0;1;32m";
  EXPECT_NE(s.find(W + "Sysop CHAT active at 14:05\r\nhi" + G + "ok\r\n" + W + "Sysop CHAT ended at 14:05\r\n\r\n"),
            std::string::npos)
      << ::testing::PrintToString(s);
  std::string log = this->log();
  EXPECT_NE(log.find("Sysop CHAT active at 14:05"), std::string::npos);
  EXPECT_NE(log.find("Sysop CHAT ended at 14:05"), std::string::npos);
  // The interrupted prompt is drawn again.
  EXPECT_EQ(terminal::more_state().line_count, 2000);
}

TEST_F(Chat, KeyTableAndWordWrap) {
  const std::string a67(67, 'a'), a66(66, 'a'), a78(78, 'a');
  struct Case {
    std::string typed;
    std::vector<std::string> lines;
  } cases[] = {
      // A space took the cursor past column 68: the next word starts a line.
      {a67 + " b", {a67 + " ", "b"}},
      {a66 + " b", {a66 + " b"}},
      // A long word wraps at column 79; a space there becomes the line end.
      {a78 + "bc", {a78, "bc"}},
      {a78 + " b", {a78, "b"}},
      // Backspace rubs out, but not beyond column 1; Enter ends the line.
      {"\bab\x7f" "c\rd", {"ab\b \bc", "d"}},
      // Line feed, Ctrl-Z and ESC from the caller type nothing.
      {"x\n\x1ay", {"xy"}},
  };
  for (const auto& c : cases) {
    caller->sent.clear();
    sysop::reset_chat_for_tests();
    caller->incoming = c.typed;
    bool ended = false;
    clock_.on_idle = [&](int) {
      if (!ended && caller->incoming.empty()) {
        device_->input = "\x1b";
        ended = true;
      }
    };
    sysop::sysop_chat();
    clock_.on_idle = nullptr;
    auto lines = chat_lines();
    ASSERT_GE(lines.size(), 1u);
    lines.pop_back();   // the chat's own closing line end
    EXPECT_EQ(lines, c.lines) << c.typed;
  }
}

TEST_F(Chat, F10InsideTheChatAndTheCarrierEndIt) {
  caller->incoming = "a";
  int step = 0;
  clock_.on_idle = [&](int) {
    if (!caller->incoming.empty() || !device_->input.empty() || step > 1) return;
    if (step == 0) device_->input = "\x1b[21~";       // F10 again: nothing
    else if (step == 1) caller->carrier_on = false;  // the caller hangs up
    ++step;
  };
  sysop::sysop_chat();
  EXPECT_EQ(count(log(), "Sysop CHAT active"), 1);
  EXPECT_EQ(count(log(), "Sysop CHAT ended"), 1);
  EXPECT_FALSE(sysop::chat_active());
}

// The sysop's other keys act in the middle of a chat: Alt-M lists the nodes
// to both sides, and the chat goes on until the sysop's ESC.
TEST_F(Chat, NodeListingInTheMiddleOfAChat) {
  write_nodes(node_record("A", "1", "ALICE ADAMS", "Oslo"));
  int step = 0;
  clock_.on_idle = [&](int) {
    if (!device_->input.empty()) return;
    if (step == 0) device_->input = "\x1bm";   // Alt-M
    else if (step == 1) device_->input = "\x1b";
    ++step;
  };
  sysop::sysop_key(sysop::scan::F10);
  const std::string& s = sent();
  auto active = s.find("Sysop CHAT active at");
  auto listed = s.find(" 1     Available for Chat      ALICE ADAMS - Oslo");
  auto ended = s.find("Sysop CHAT ended at");
  ASSERT_NE(listed, std::string::npos) << ::testing::PrintToString(s);
  EXPECT_LT(active, listed);
  EXPECT_LT(listed, ended);
  EXPECT_FALSE(sysop::chat_active());
}

// F10 in the visual editor, which keeps the sysop's keys to itself: during
// the chat Up still adds five minutes (the caller sees no NUL "H"), and
// after it the editor has its keys again.
TEST_F(Chat, FunctionKeysActInAChatStartedFromTheVisualEditor) {
  terminal::output_state().graphics = true;
  editor::editor_state().max_message_lines = 99;
  int step = 0;
  bool editor_keys_back = false;
  int idles = 0;
  clock_.on_idle = [&](int) {
    if (++idles > 100000) support::session_state().session_ending = true;  // never hang
    if (!device_->input.empty() || !caller->incoming.empty()) return;
    switch (step++) {
      case 0: device_->input = "\x1b[21~"; break;  // F10
      case 1: if (sysop::chat_active()) device_->input = "\x1b[A"; else --step; break;  // Up
      case 2: device_->input = "\x1b"; break;  // the sysop's ESC ends the chat
      case 3:
        if (sysop::chat_active()) { --step; break; }
        editor_keys_back = !terminal::input_state().sysop_keys_enabled;
        caller->incoming = "\r\x15";  // the pause after the chat, then Ctrl-U leaves the editor
        break;
      default: support::session_state().session_ending = true; break;
    }
  };
  editor::visual_edit();
  EXPECT_EQ(count(log(), "Sysop CHAT active"), 1);
  EXPECT_EQ(hostfiles::host_record().i16(hostfiles::host::credit_minutes), 5);
  EXPECT_EQ(sent().find(std::string("\0H", 2)), std::string::npos);
  EXPECT_TRUE(editor_keys_back);
  EXPECT_TRUE(terminal::input_state().sysop_keys_enabled);
  EXPECT_FALSE(support::session_state().session_ending);
}

class ChatRequests : public ChatFixture {
 protected:
  void SetUp() override {
    ChatFixture::SetUp();
    write_nodes(node_record("A", "1", "ALICE ADAMS", "Oslo") + node_record("E", "2", "NORA NOVAK"));
  }
  void at(int h, int m, int s) {
    platform::LocalTime t = clock_.now();
    t.hour = h; t.minute = m; t.second = s;
    clock_.set(t);
  }
  const std::string notice = "wants to CHAT with you!";
};

TEST_F(ChatRequests, TwoRequestsAnnouncedOnceASession) {
  write_nodes(node_record("A", "1", "ALICE ADAMS") + node_record("E", "2", "NORA NOVAK") +
              node_record("02", "3", "CARL COX") + node_record("02", "4", "DORA DEE") +
              node_record("01", "  ", "NOBODY"));
  terminal::input_state().typeahead = "xyz";
  sysop::check_chat_requests();
  EXPECT_EQ(count(sent(), notice), 1);
  EXPECT_NE(sent().find("(CARL COX) on node (3) wants to CHAT with you!\x07\r\n"), std::string::npos);
  EXPECT_TRUE(terminal::input_state().typeahead.empty());
  EXPECT_EQ(terminal::more_state().line_count, 2000);
  for (int i = 0; i < 3; ++i) {
    clock_.advance_ms(120'000);
    sysop::check_chat_requests();
  }
  EXPECT_EQ(count(sent(), notice), 1);
}

TEST_F(ChatRequests, PollIntervalAcrossLineInputsAndMidnight) {
  // Each line input reads one Enter from the caller; the request appears
  // after the first look.
  auto line_input = [&] {
    caller->incoming = "\r";
    support::Str255 text;
    terminal::line_input(text, 10, true, false);
  };
  at(23, 59, 0);
  line_input();                                       // looks: nothing yet
  write_nodes(node_record("02", "1", "ALICE ADAMS") + node_record("E", "2"));
  at(23, 59, 30);
  line_input();                                       // within the minute: no look
  at(0, 0, 5);                                        // past midnight, 65 s later
  EXPECT_EQ(count(sent(), notice), 0);
  line_input();
  EXPECT_EQ(count(sent(), notice), 1);
}

TEST_F(ChatRequests, OnlyOnMultiNodeSystemsWithANodeNumber) {
  write_nodes(node_record("02", "1", "ALICE") + node_record("00", "3", "BOB"));
  for (const char* node : {"0", "AB", ""}) {
    sysop::reset_chat_for_tests();
    hostfiles::system_config().node_number = node;
    sysop::check_chat_requests();
  }
  hostfiles::system_config().node_number = "2";
  hostfiles::system_config().multi_node = false;
  sysop::reset_chat_for_tests();
  sysop::check_chat_requests();
  EXPECT_EQ(count(sent(), notice), 0);
}

TEST_F(ChatRequests, DamagedFilesAnnounceNothingAndWriteNothing) {
  std::string random;
  unsigned x = 12345;
  for (int i = 0; i < 1 << 20; ++i) {
    x = x * 1103515245u + 12345u;
    random += static_cast<char>('A' + (x >> 16) % 26);
  }
  const std::string files[] = {"", std::string(52, ' '), node_record("02", "1").substr(0, 52),
                               std::string(1 << 20, '\0'), random};
  hostfiles::current_user().record.set_u8(hostfiles::user::page_length, 0);   // no More prompt
  for (const auto& bytes : files) {
    write_nodes(bytes);
    sysop::reset_chat_for_tests();
    sysop::check_chat_requests();
    EXPECT_EQ(count(sent(), notice), 0) << bytes.size();
    sysop::list_nodes();   // lists whatever is there, reads to the end
    EXPECT_EQ(testlib::read_file_bytes(file_), bytes);
  }
  // Records of letters are listed (their node bytes are letters), up to the
  // line counter's stop at 1000 lines.
  EXPECT_GT(count(sent(), "\r\n"), 3 * 4 + 900);
  // A missing file is no request either.
  testlib::remove_tree(file_);
  sysop::reset_chat_for_tests();
  sysop::check_chat_requests();
  EXPECT_EQ(count(sent(), notice), 0);
}

TEST_F(ChatRequests, ALookLetsTheNextStatusBeWritten) {
  sysop::set_node_status('E');
  write_nodes(node_record("A", "1") + node_record("R", "2", "SOMEONE ELSE"));
  sysop::set_node_status('E');   // unchanged: not written
  EXPECT_EQ(testlib::read_file_bytes(file_).substr(53, 1), "R");
  sysop::check_chat_requests();
  sysop::set_node_status('E');
  EXPECT_EQ(testlib::read_file_bytes(file_).substr(53, 4), "E 2 ");
}

}  // namespace

// The telnet and UTF-8 filters of the caller's line, over a line in memory:
// what the door reads and what goes out, byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/line.h"
#include "platform/telnet_line.h"
#include "testlib/fake_line.h"

namespace {

using testlib::FakeLine;

using namespace std::string_literals;

// The closing s suffix applies to the whole joined literal and keeps its length, so the zero bytes
// that stand for BINARY do not cut it short.
const std::string kOffers =
    "\xFF\xFB\x01"     // WILL ECHO
    "\xFF\xFB\x03"     // WILL SGA
    "\xFF\xFB\x00"     // WILL BINARY
    "\xFF\xFD\x00"     // DO BINARY
    "\xFF\xFD\x1F"s;   // DO NAWS

// Stacks the filters over a line in memory. UTF-8 goes outside telnet, so input loses its telnet
// commands before it is decoded. The raw pointer does not own the fake line and is valid as long
// as the filter stack lives.
struct Filtered {
  FakeLine* raw;
  std::unique_ptr<platform::Line> line;
  Filtered(platform::TelnetMode mode, bool socket = true, bool utf8 = false) {
    auto f = std::make_unique<FakeLine>();
    f->socket_on = socket;
    raw = f.get();
    line = platform::with_telnet(std::move(f), mode);
    if (utf8) line = platform::with_utf8(std::move(line));
  }
  // Feeds the chunks one read at a time; returns all the door read.
  std::string read_chunks(std::initializer_list<std::string> chunks) {
    // Each chunk is read dry before the next arrives, so a cut between chunks is a real cut
    // between reads and the filter must carry its state across it.
    std::string got;
    for (const auto& c : chunks) {
      raw->incoming += c;
      got += read_all();
    }
    return got;
  }
  std::string read_all() {
    std::string got;
    std::uint8_t buf[64];
    for (int n; (n = line->read(buf, sizeof buf)) > 0;) got.append(reinterpret_cast<char*>(buf), n);
    return got;
  }
  int write(const std::string& s) {
    return line->write(reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<int>(s.size()));
  }
};

TEST(TelnetLine, OffersItsOptionsAtOnceAndDoublesIacOnOutput) {
  Filtered t(platform::TelnetMode::On);
  EXPECT_EQ(t.raw->sent, kOffers);
  t.raw->sent.clear();
  // The result counts the caller's bytes, 3, and not the 4 that go out.
  EXPECT_EQ(t.write("a\xFF" "b"), 3);
  EXPECT_EQ(t.raw->sent, "a\xFF\xFF" "b");
}

TEST(TelnetLine, TakesCommandsOutOfTheInputHoweverTheyAreCut) {
  struct Case {
    const char* what;
    std::initializer_list<std::string> chunks;
    std::string typed;
  };
  const Case cases[] = {
      {"negotiation whole", {std::string("\xFF\xFD\x03hi", 5)}, "hi"},
      {"negotiation byte by byte", {"\xFF", "\xFB", "\x1F", "x"}, "x"},
      {"IAC at the end of a read", {"a\xFF", "\xF1" "b"}, "ab"},  // IAC NOP
      {"typed 0xFF is IAC IAC", {"\xFF", "\xFF", "z"}, "\xFFz"},
      // An Enter's NUL or LF is the serial driver's to fold, on every line.
      {"CR NUL passes", {std::string("\r\0x", 3)}, std::string("\r\0x", 3)},
      {"CR, a command, LF", {"\r\xFF\xF1\n"}, "\r\n"},
      {"commands inside text", {"ab\xFF\xF6" "cd\xFF\xFE\x18" "e"}, "abcde"},  // AYT, DONT TTYPE
      {"subnegotiation split", {"\xFF\xFA\x1F\x00"s, "\x50\x00\x19\xFF\xF0q"s}, "q"},
  };
  for (const Case& c : cases) {
    Filtered t(platform::TelnetMode::On);
    EXPECT_EQ(t.read_chunks(c.chunks), c.typed) << c.what;
  }
}

TEST(TelnetLine, WindowSizeFromNaws) {
  struct Case {
    std::string sb;
    int cols, rows;
  };
  // Width and height are two bytes each, high byte first: 0x0050 is 80 and 0x0030 is 48. In the
  // last case the doubled 0xFF counts once, leaving 00 FF 00 19, or 255 by 25.
  const Case cases[] = {
      {std::string("\x00\x50\x00\x30", 4), 80, 48},
      {std::string("\x00\x00\x00\x00", 4), 0, 0},                   // 0x0: not known
      {std::string("\x27\x10\x27\x10", 4), 10000, 10000},           // the users of it clamp
      {std::string("\x00\xFF\xFF\x00\x19", 5), 255, 25},            // 255 doubled inside
  };
  for (const Case& c : cases) {
    Filtered t(platform::TelnetMode::On);
    // The k after the end mark shows that the filter is back to passing text.
    EXPECT_EQ(t.read_chunks({"\xFF\xFA\x1F" + c.sb + "\xFF\xF0" "k"}), "k");
    EXPECT_EQ(t.line->screen_cols(), c.cols);
    EXPECT_EQ(t.line->screen_rows(), c.rows);
  }
}

// 200000 bytes without an end mark must yield no typing, and the late end mark must still bring
// the filter back to normal text.
TEST(TelnetLine, ASubnegotiationThatNeverEndsIsNotTyping) {
  Filtered t(platform::TelnetMode::On);
  std::string endless(100000, 'A');
  std::string got = t.read_chunks({"\xFF\xFA\x18", endless, endless});
  EXPECT_EQ(got, "");
  EXPECT_EQ(t.read_chunks({"\xFF\xF0" "ok"}), "ok");
}

TEST(TelnetLine, AnswersRequestsOnceAndRefusesWhatItDoesNotDo) {
  Filtered t(platform::TelnetMode::On);
  t.raw->sent.clear();
  // DO BINARY and WILL NAWS answer our own asks: nothing more to say.  DO
  // TTYPE is refused.
  t.read_chunks({"\xFF\xFD\x00\xFF\xFB\x1F\xFF\xFD\x18"s});
  // Just one reply goes out: WONT TTYPE.
  EXPECT_EQ(t.raw->sent, "\xFF\xFC\x18");
}

// A CR that already has its LF goes out unchanged; the lone one gets a NUL. Once the peer agrees
// to BINARY, the padding stops.
TEST(TelnetLine, WithoutBinaryABareCrGoesOutAsCrNul) {
  Filtered t(platform::TelnetMode::On);
  t.raw->sent.clear();
  t.write("\rA\r\n");
  EXPECT_EQ(t.raw->sent, std::string("\r\0A\r\n", 5));
  t.read_chunks({"\xFF\xFD\x00"s});  // DO BINARY
  t.raw->sent.clear();
  t.write("\rA");
  EXPECT_EQ(t.raw->sent, "\rA");
}

TEST(TelnetLine, ADoubledIacCutByAFullLineIsKeptAndFinished) {
  Filtered t(platform::TelnetMode::On);
  t.raw->sent.clear();
  t.raw->write_room = 2;
  // The 0xFF counts as taken although half of its pair is still waiting. That half must go out
  // before anything else, or the peer would read the next byte as a telnet command.
  EXPECT_EQ(t.write("a\xFFz"), 2);  // "a" and the first half of the 0xFF
  EXPECT_EQ(t.raw->sent, "a\xFF");
  EXPECT_EQ(t.line->output_queued(), 1);
  EXPECT_EQ(t.write("z"), 0);        // the rest goes first
  t.raw->write_room = -1;
  EXPECT_TRUE(t.line->flush());
  EXPECT_EQ(t.write("z"), 1);
  EXPECT_EQ(t.raw->sent, "a\xFF\xFFz");
}

TEST(TelnetLine, AutoSpeaksTelnetOnlyToASocketPeerThatStartsWithIt) {
  {
    Filtered t(platform::TelnetMode::Auto, /*socket=*/false);
    // Without a socket, Auto hands back the very line it was given.
    EXPECT_EQ(dynamic_cast<FakeLine*>(t.line.get()), t.raw);  // not even wrapped
  }
  {
    // A host that decoded telnet itself: bytes pass both ways as they are.
    Filtered t(platform::TelnetMode::Auto);
    t.write("\xFF");
    // 0xFF followed by A is no telnet command, so both bytes reach the door and the line stays
    // plain.
    EXPECT_EQ(t.read_chunks({"\xFF", "Ax"}), "\xFF" "Ax") << "first byte a typed 0xFF";
    t.write("\xFF");
    // These are the two writes above, one byte each, and not one doubled byte.
    EXPECT_EQ(t.raw->sent, "\xFF\xFF");
  }
  {
    Filtered t(platform::TelnetMode::Auto);
    EXPECT_EQ(t.read_chunks({"hello\xFF"}), "hello\xFF");
    EXPECT_EQ(t.raw->sent, "");
  }
  {
    Filtered t(platform::TelnetMode::Auto);
    EXPECT_EQ(t.raw->sent, "");
    // The lone 0xFF is held back until the next byte settles what it is; FD makes it a command,
    // which turns telnet on and sends the offers.
    EXPECT_EQ(t.read_chunks({"\xFF", "\xFD\x03", "a"}), "a");  // DO SGA, cut after the IAC
    EXPECT_EQ(t.raw->sent.substr(0, kOffers.size()), kOffers);
    t.raw->sent.clear();
    t.write("\xFF");
    // One write this time, so the second 0xFF is the doubling.
    EXPECT_EQ(t.raw->sent, "\xFF\xFF");
  }
}

TEST(Utf8Line, SendsTheUtf8OfEachCp437Character) {
  Filtered u(platform::TelnetMode::Off, false, true);
  // Bytes above ASCII become their Unicode characters, such as 0xC4 to U+2500, while the escape
  // sequence and line end pass as they are.
  u.write("A\x1b[1m\xC4\xDB\x82\xFF\r\n");
  EXPECT_EQ(u.raw->sent, "A\x1b[1m\u2500\u2588\u00E9\u00A0\r\n");
}

TEST(Utf8Line, ReadsTypedUtf8AsCp437) {
  struct Case {
    const char* what;
    std::initializer_list<std::string> chunks;
    std::string typed;
  };
  // What has no CP437 byte becomes a question mark instead of vanishing. An encoded surrogate
  // costs one for its three bytes, but 0xF5 can start no sequence, so it and the byte after it
  // cost one each. A broken sequence does not eat the A behind it.
  const Case cases[] = {
      {"ascii and controls", {"ab\r\x1b[A\x7f"}, "ab\r\x1b[A\x7f"},
      {"e acute", {"\u00E9"}, "\x82"},
      {"box and block cut between reads", {"\xE2", "\x94", "\x80\xE2\x96\x88"}, "\xC4\xDB"},
      {"no CP437 form", {"\u20AC\u4E2D"}, "??"},
      {"a glyph of a control code is not that control", {"\u263A\u2302"}, "??"},
      {"stray continuation", {"\x80x"}, "?x"},
      {"sequence broken off", {"\xC3" "A"}, "?A"},
      {"overlong", {"\xC0\x80\xE0\x80\x80"}, "???"},
      {"surrogate", {"\xED\xA0\x80"}, "?"},
      {"beyond unicode", {"\xF5\x80"}, "??"},
  };
  for (const Case& c : cases) {
    Filtered u(platform::TelnetMode::Off, false, true);
    EXPECT_EQ(u.read_chunks(c.chunks), c.typed) << c.what;
  }
}

// The two bytes of an unfinished character wait for a third; when the line breaks, they must come
// out neither as text nor as a question mark.
TEST(Utf8Line, ACharacterCutByTheHangUpIsDropped) {
  Filtered u(platform::TelnetMode::Off, false, true);
  EXPECT_EQ(u.read_chunks({"a\xE2\x94"}), "a");
  u.raw->broken_on = true;
  u.raw->carrier_on = false;
  EXPECT_EQ(u.read_all(), "");
  EXPECT_TRUE(u.line->broken());
}

TEST(Utf8Line, OverTelnetTheUtf8IsEscapedAndDecodedInTurn) {
  Filtered t(platform::TelnetMode::On, true, true);
  t.raw->sent.clear();
  t.write("\xC4");
  EXPECT_EQ(t.raw->sent, "\u2500");
  // Telnet takes the NOP out first, so C3 and A9 meet again in the UTF-8 filter and give 0x82.
  EXPECT_EQ(t.read_chunks({"\xC3\xFF\xF1\xA9"}), "\x82");  // a NOP inside the character
}

}  // namespace

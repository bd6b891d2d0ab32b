// Text file objects: output buffering, append over the Ctrl-Z end mark, the
// line reader's rules.
#include "support/files_fixture.h"
#include "support/textfile.h"

using namespace support;

namespace {
// What read_text_line hands back at the end of the text: a line of one Ctrl-Z, which cannot be
// mistaken for an empty line.
const std::string kEof(1, '\x1a');
}

TEST_F(FilesTest, TextAppendWritesOverTheCtrlZOfTheLastBlock) {
  std::string filler(20, '\x1a');
  // The odd character marks a place in the old tail, so the test can see that the tail is left as
  // it was.
  filler[10] = 'q';
  put("LOG.TXT", std::string(128, 'a') + "DEF\x1a" + filler);
  TextFile f;
  assign_text(f, "log.txt");
  EXPECT_EQ(text_open_append(f), 0);
  text_write(f, "GH");
  text_close(f);
  // G lands on the first Ctrl-Z and H on the first filler byte. The file is not cut after them, so
  // the other 19 bytes remain.
  std::string want = std::string(128, 'a') + "DEFGH" + filler.substr(1);
  EXPECT_EQ(get("LOG.TXT"), want);

  // A file that does not exist is created.
  assign_text(f, "NEW.TXT");
  EXPECT_EQ(text_open_append(f), 0);
  text_write_line(f, "first");
  text_close(f);
  EXPECT_EQ(get("NEW.TXT"), "first\r\n");
}

TEST_F(FilesTest, TextOutputReachesDiskWhenBufferFillsAndOnClose) {
  TextFile f;
  assign_text(f, std::string(70, 'N'));  // held whole: a cut name is another file
  EXPECT_EQ(f.name_view(), std::string(70, 'N'));
  assign_text(f, "OUT.TXT");
  ASSERT_EQ(text_open_output(f), 0);
  std::string text(200, 'x');
  text_write(f, text);
  EXPECT_EQ(get("OUT.TXT").size(), 128u);
  text_close(f);
  text_close(f);
  EXPECT_EQ(get("OUT.TXT"), text);
  assign_text(f, "MISSING.TXT");
  EXPECT_EQ(text_open_input(f), 2);
  EXPECT_FALSE(f.is_open());
}

TEST_F(FilesTest, ReadTextLineRules) {
  struct Case {
    std::string bytes;
    std::size_t size;
    std::vector<std::string> lines;
  };
  // One byte of the size is not available for text, so size 4 returns "ABCDEFG" as ABC, DEF and G.
  // A carriage return is dropped wherever it stands, while tabs and other control characters stay.
  const Case cases[] = {
      {"AB\r\nC", 256, {"AB", "C", kEof, kEof}},
      {"", 256, {kEof, kEof}},
      {"ABCDEFG", 4, {"ABC", "DEF", "G", kEof}},
      {"\x1a", 256, {kEof}},
      {"A\rB\n\n\tx\x01\n", 256, {"AB", "", "\tx\x01", kEof}},
      // Nothing after the end mark is text.
      {"A\x1a" "junk\r\n", 256, {"A", kEof, kEof}},
      // A line that exactly fills the destination is not followed by an empty one.
      {std::string(300, 'L') + "\nM", 301, {std::string(300, 'L'), "M", kEof}},
      {"ABC\r\nDEF", 4, {"ABC", "DEF", kEof}},
      {std::string(127, 'x') + "\r\n", 128, {std::string(127, 'x'), kEof}},
  };
  for (const Case& c : cases) {
    put("IN.TXT", c.bytes);
    TextFile f;
    assign_text(f, "IN.TXT");
    ASSERT_EQ(text_open_input(f), 0);
    for (const std::string& want : c.lines) {
      std::vector<char> buf(c.size);
      std::size_t n = read_text_line(f, buf.data(), c.size);
      EXPECT_EQ(std::string(buf.data(), n), want) << "in " << c.bytes.substr(0, 20);
    }
    text_close(f);
  }
}

TEST_F(FilesTest, ReadLineStopsAtEndIntoShortStr) {
  put("S.TXT", "one\r\ntwo\r\n");
  TextFile f;
  assign_text(f, "S.TXT");
  text_open_input(f);
  // Two characters fit, so "one" arrives as "on" and "e" with nothing lost. At the end read_line
  // returns false instead of handing over a Ctrl-Z line.
  ShortStr<2> small;
  std::vector<std::string> got;
  while (read_line(f, small)) got.push_back(small.str());
  EXPECT_EQ(got, (std::vector<std::string>{"on", "e", "tw", "o"}));
  text_close(f);
}

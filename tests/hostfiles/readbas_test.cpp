// The text-configuration reader on files built byte by byte: value kinds,
// end of file, long lines, fields, and the comment character's scope.
#include "fixture.h"

namespace hosttest {
namespace {

using namespace hostfiles;

// Fixture that puts exact bytes into T.TXT and opens it. The reader keeps one current file and
// position for the whole program, so the read calls take no handle and each goes on where the one
// before stopped: the order of the calls in a test is part of what it checks.
class ReadbasTest : public HostFilesTest {
 protected:
  void open_text(const std::string& bytes, char comment = kDefaultCommentChar) {
    write_file(path("T.TXT"), bytes);
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_TRUE(readbas_open(path("T.TXT").string(), comment));
  }
};

TEST_F(ReadbasTest, ValueKindsOfOneLine) {
  struct Case {
    std::string line;
    std::int16_t as_int;
    bool as_flag;
  };
  // Leading blanks are skipped, but a trailing one spoils the number. Integers keep their low 16
  // bits: 70000 - 65536 = 4464, and 123456789 leaves 52501, which is -13035 when signed.
  const Case cases[] = {
      {" 5", 5, false},        {"5 ", 0, false},     {"-1", -1, true},   {"Y", 0, true},
      {"0", 0, false},         {"abc", 0, false},    {"", 0, false},     {"70000", 4464, false},
      {"123456789", -13035, false},  // cut to 16 bits
      {"1234567890", -13035, false}, // the tenth character is not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(readbas_int_value(c.line), c.as_int);
    EXPECT_EQ(readbas_flag_value(c.line), c.as_flag);
  }
  // The long reader keeps 70000 whole, and a sign without digits counts as 0.
  EXPECT_EQ(readbas_long_value("  70000"), 70000);
  EXPECT_EQ(readbas_long_value("+12"), 12);
  EXPECT_EQ(readbas_long_value("-"), 0);

  // The cut at the comment character also takes the blanks before it; with no comment in the line,
  // trailing blanks stay.
  EXPECT_EQ(readbas_text_value("   C:\\PCB  # the dir  ", 255, '#'), "C:\\PCB");
  EXPECT_EQ(readbas_text_value("  keep trailing  ", 255, '#'), "keep trailing  ");
  EXPECT_EQ(readbas_text_value("abcdefgh#x", 4, '#'), "abcd");
  EXPECT_EQ(readbas_text_value("a ; b # c", 255, ';'), "a");
}

TEST_F(ReadbasTest, LinesThenEndOfFile) {
  open_text("first\r\n" + std::string(10000, 'x') + "\r\nthird\nfourth\r\n-1\r\n 42\r\n");
  // The argument counts one place more than the text can hold, so 4 gives three characters. The
  // unread "st" is dropped with its line, otherwise the next read would return it.
  EXPECT_EQ(readbas_line(4), "fir");
  support::Str255 longline = readbas_line(256);
  EXPECT_EQ(longline.size(), 255u);
  // Reaching "third" shows that all 10000 characters were consumed, not just the 255 returned.
  EXPECT_EQ(readbas_string(), "third");  // LF-only line ends read the same
  EXPECT_EQ(readbas_text(255), "fourth");
  EXPECT_TRUE(readbas_flag());
  EXPECT_EQ(readbas_int(), 42);
  EXPECT_TRUE(readbas_eof());
  // Past the end every kind reads the marker.
  EXPECT_EQ(readbas_line(256), kReadbasEof);
  EXPECT_EQ(readbas_text(255), kReadbasEof);
  EXPECT_EQ(readbas_string(), std::string(kReadbasEof));
  EXPECT_FALSE(readbas_flag());
  EXPECT_EQ(readbas_int(), 0);
  EXPECT_EQ(readbas_long(), 0);
}

TEST_F(ReadbasTest, CtrlZEndsTheFileAndLastLineNeedsNoLineEnd) {
  open_text("one\r\ntwo");
  EXPECT_EQ(readbas_line(256), "one");
  EXPECT_EQ(readbas_line(256), "two");
  EXPECT_TRUE(readbas_eof());
  // Closed first, because opening over an open file raises the warning tested in
  // SecondOpenWarnsAndReadsTheNewFile.
  readbas_close();
  open_text("one\r\n\x1Ahidden\r\n");
  EXPECT_EQ(readbas_line(256), "one");
  EXPECT_TRUE(readbas_eof());
  EXPECT_EQ(readbas_line(256), kReadbasEof);
}

TEST_F(ReadbasTest, Fields) {
  // The comment line is skipped whole, its comma included. After it, commas and line ends both end
  // a field.
  open_text("# a comment line, with commas\r\nC:\\DL1\\, c:\\dl2\r\n  12x3,,ABCDEFGHIJKLMN\nlast");
  EXPECT_EQ(readbas_dir_field(), "C:\\DL1");
  EXPECT_EQ(readbas_dir_field(), "C:\\DL2");
  // "12x3" gives 123: the letter is passed over and does not end the number.
  EXPECT_EQ(readbas_int_field(), 123);
  EXPECT_EQ(readbas_field(10), "");
  // Over long: the first max_len - 1 characters and the field's own last one.
  EXPECT_EQ(readbas_field(5), "ABCDN");
  EXPECT_EQ(readbas_field(10), "last");
  EXPECT_EQ(readbas_field(10), kReadbasEof);
}

TEST_F(ReadbasTest, CommentCharacterBelongsToTheOpenFile) {
  open_text("a # b ; c\r\n", ';');
  EXPECT_EQ(readbas_text(255), "a # b");
  readbas_close();
  open_text("a # b ; c\r\n");
  EXPECT_EQ(readbas_comment_char(), '#');
  EXPECT_EQ(readbas_text(255), "a");
}

TEST_F(ReadbasTest, SecondOpenWarnsAndReadsTheNewFile) {
  // Static, so the lambda can reach it without a capture; it outlives the test, hence the clear.
  static std::string warned;
  warned.clear();
  set_readbas_warning([](std::string_view text) { warned += text; });
  write_file(path("A.TXT"), "from a\r\n");
  write_file(path("B.TXT"), "from b\r\n");
  ASSERT_TRUE(readbas_open(path("A.TXT").string()));
  ASSERT_TRUE(readbas_open(path("B.TXT").string()));
  EXPECT_EQ(readbas_line(256), "from b");
  set_readbas_warning(nullptr);
  EXPECT_EQ(warned, "?READBAS: openfile " + path("B.TXT").string() + " during " + path("A.TXT").string() + "!");
  readbas_close();
  EXPECT_FALSE(readbas_open(""));
  EXPECT_FALSE(readbas_ok());
  EXPECT_FALSE(readbas_open(path("MISSING").string()));
  EXPECT_EQ(readbas_line(256), kReadbasEof);
}

}  // namespace
}  // namespace hosttest

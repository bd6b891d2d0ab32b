// The sample system for the end-to-end tests: pcbhost runs, the door's
// environment, the start of a call, and readers for the message base bytes.
#include "testlib/sample_system.h"

#include <unistd.h>

#include <ctime>
#include <utility>

namespace testlib {

std::string pcbhost_path() { return std::string(VARDELO_BIN_DIR) + "/pcbhost"; }
std::string vardelo_path() { return std::string(VARDELO_BIN_DIR) + "/vardelo"; }

bool door_programs_built() {
  return access(vardelo_path().c_str(), X_OK) == 0 && access(pcbhost_path().c_str(), X_OK) == 0;
}

::testing::AssertionResult telnet_client_installed() {
  // The path is fixed, so a client installed elsewhere on PATH does not count.
  if (access("/usr/bin/telnet", X_OK) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no telnet client: install Debian's inetutils-telnet (scripts/deps does)";
}

// wait_exit keeps draining the terminal while it waits, so a talkative pcbhost cannot block on a
// full one. A result of -1 covers both a failed start and a time-out; only the first replaces the
// output with a message.
int run_pcbhost(const std::vector<std::string>& args, std::string* output, int timeout_ms) {
  std::vector<std::string> argv{pcbhost_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  PtyProcess p;
  if (!p.start(argv)) {
    if (output) *output = "cannot start " + argv[0];
    return -1;
  }
  int code = p.wait_exit(timeout_ms);
  if (output) *output = p.output();
  return code;
}

// On success *why is left alone. On failure the directory is removed here, since the caller gets
// "" and could not clean it up.
std::string make_sample_system(std::string_view tag, std::string* why) {
  std::string dir = make_temp_dir(tag);
  if (dir.empty()) {
    if (why) *why = "no temporary directory";
    return dir;
  }
  std::string out;
  if (run_pcbhost({"init", dir, "--with-confinfo"}, &out) != 0) {
    remove_tree(dir);
    if (why) *why = out;
    return "";
  }
  return dir;
}

int prepare_call(const std::string& dir, const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv{"prepare", dir};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_pcbhost(argv, output);
}

// PtyProcess::start splits each entry at its first '=', so KELDRIVES gets the value "C=" + dir.
// Entries with a leading '-' remove a variable the test run itself may have inherited.
std::vector<std::string> door_env(const std::string& dir, const std::string& comm) {
  return {"KELDRIVES=C=" + dir, "EXTUSER=C:\\MAIN\\EXTUSER", "CONFINFO=C:\\MAIN\\CONFINFO",
          "KELCOMM=" + comm,    "PCB=/BIO",                  "TERM=xterm",
          "-KELDEBUG",          "-KELCONSOLE",               "-PCB-G"};
}

bool start_call(PtyProcess& person, const std::string& dir, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
  // The slave opens in raw mode, hence the stty. The shell takes pcbhost's path as $0 and the rest
  // as "$@", so spaces in dir or args need no quoting. exec keeps the process id, so exit code and
  // signals are pcbhost's own.
  std::vector<std::string> argv{"/bin/sh", "-c", "stty sane; exec \"$0\" call \"$@\"", pcbhost_path(), dir};
  argv.insert(argv.end(), args.begin(), args.end());
  return person.start(argv, env);
}

::testing::AssertionResult answer(PtyChannel& line, const std::string& wait_for, const std::string& type,
                                  int timeout_ms) {
  if (!line.expect(wait_for, timeout_ms))
    return ::testing::AssertionFailure() << "waiting for: " << wait_for << "\n---\n" << line.unmatched();
  line.send(type);
  return ::testing::AssertionSuccess();
}

std::string without_colours(std::string text) {
  // A sequence cut off before its 'm' takes the rest of the text with it.
  for (std::size_t esc; (esc = text.find("\x1b[")) != std::string::npos;) {
    std::size_t end = text.find('m', esc);
    text.erase(esc, end == std::string::npos ? std::string::npos : end - esc + 1);
  }
  return text;
}

// The unsigned cast keeps bytes from 0x80 up from turning negative; an offset past the end throws.
std::uint8_t byte_at(const std::string& s, std::size_t off) { return static_cast<std::uint8_t>(s.at(off)); }

// The fourth byte is the exponent, zero meaning the value 0. The top bit of the third byte is the
// sign, and its place in the mantissa is taken by an implied 1. Bytes 00 00 20 84 give m =
// 0xA00000 and shift 132 - 152 = -20, so 10485760 / 1048576 = 10.
std::int32_t mbf_value(const std::string& s, std::size_t off) {
  int e = byte_at(s, off + 3);
  if (e == 0) return 0;
  std::uint32_t m = 0x800000u | (static_cast<std::uint32_t>(byte_at(s, off + 2) & 0x7F) << 16) |
                    (static_cast<std::uint32_t>(byte_at(s, off + 1)) << 8) | byte_at(s, off);
  int shift = e - 152;
  double v = shift >= 0 ? static_cast<double>(m) * (1u << shift) : static_cast<double>(m) / (1u << -shift);
  return static_cast<std::int32_t>((byte_at(s, off + 2) & 0x80) ? -v : v);
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    // Plain char may be signed, and would then never equal 0xE3 without the cast.
    if (static_cast<std::uint8_t>(c) == 0xE3) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

std::string main_board_message(const std::string& dir, std::int32_t n, std::vector<std::string>* lines) {
  const std::string base = read_file_bytes(dir + "/MAIN/MSGS");
  const std::string ndx = read_file_bytes(dir + "/MAIN/MSGS.NDX");
  if (base.size() < 128) return {};
  const std::int32_t low = mbf_value(base, 4);
  if (n < low) return {};
  // The index holds four bytes per message, starting at the base's lowest number: with low 1,
  // message 3 is at offset 8.
  const std::size_t pos = static_cast<std::size_t>(n - low) * 4;
  if (pos + 4 > ndx.size()) return {};
  // Index entries count records from 1. An entry of 10 gives rec 9, with the header at byte 1152
  // and text from 1280. Entries 0 and 1 are refused below, record 1 being the base's own header.
  const std::int32_t rec = mbf_value(ndx, pos) - 1;
  if (rec < 1 || static_cast<std::size_t>(rec + 1) * 128 > base.size()) return {};
  std::string h = base.substr(static_cast<std::size_t>(rec) * 128, 128);
  if (lines) {
    // Byte 9 counts the header block too: 4 means three text blocks, 384 bytes.
    const std::size_t blocks = byte_at(h, 9) > 0 ? byte_at(h, 9) - 1u : 0u;
    *lines = text_lines(std::string_view(base).substr(static_cast<std::size_t>(rec + 1) * 128, blocks * 128));
  }
  return h;
}

SampleSystemTest::SampleSystemTest(std::string tag, bool prepared) : tag_(std::move(tag)), prepared_(prepared) {}

// A failed ASSERT leaves SetUp early, yet TearDown still runs, so dir_ may be empty there.
void SampleSystemTest::SetUp() {
  ASSERT_EQ(access(pcbhost_path().c_str(), X_OK), 0) << "build the pcbhost target first";
  std::string why;
  dir_ = make_sample_system(tag_, &why);
  ASSERT_FALSE(dir_.empty()) << why;
  if (prepared_) {
    ASSERT_EQ(prepare_call(dir_, {}, &why), 0) << why;
  }
}

void SampleSystemTest::TearDown() {
  if (!dir_.empty()) remove_tree(dir_);
  dir_.clear();
}

std::string SampleSystemTest::file(const std::string& rel) const { return read_file_bytes(dir_ + "/" + rel); }

void SampleSystemTest::put(const std::string& rel, const std::string& bytes) const {
  write_file_bytes(dir_ + "/" + rel, bytes);
}

void SampleSystemTest::set_pcboard_dat_line(int n, const std::string& text, const std::string& rel) const {
  std::string dat = file(rel);
  std::size_t at = 0;
  for (int i = 1; i < n && at != std::string::npos; ++i) {
    at = dat.find("\r\n", at);
    if (at != std::string::npos) at += 2;
  }
  ASSERT_NE(at, std::string::npos) << rel << " has no line " << n;
  // Only the text before the CR LF is replaced, so later lines keep their numbers. On a last line
  // without one, the count runs past the end and replace stops at the end of the file.
  dat.replace(at, dat.find("\r\n", at) - at, text);
  put(rel, dat);
}

void SampleSystemTest::set_cnames_base(int c, const std::string& name) const {
  set_pcboard_dat_line(c * 33 + 10, name, "MAIN/CNAMES");
}

// The result must fit in 31 characters, as strftime leaves buf unspecified when it does not.
std::string now_text(const char* format) {
  std::time_t t = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, format, std::localtime(&t));
  return buf;
}

std::string today_yymmdd() { return now_text("%y%m%d"); }

}  // namespace testlib

// Display files: the variant search, chunked reading up to the Ctrl-Z end,
// the line treatment of each kind and the walk through help topics.
#include "display/display_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>

#include "hostfiles/call_files.h"
#include "hostfiles/door_record.h"
#include "hostfiles/users.h"
#include "support/session_state.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/scan.h"
#include "support/strings.h"
#include "terminal/input.h"
#include "terminal/log_sink.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace display {

namespace {

DisplayHooks g_hooks;

constexpr std::uint32_t kBufferMax = 4096;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::size_t kLineCapacity = 255;

// The bytes that end a run of plain text: line ends, Ctrl-Z, a colour code's
// "@" and the "$" of a token (a line without either is shown as it is).
constexpr unsigned char kEndsRun[] = {'\n', '\r', '@', kCtrlZ, '$'};
// A line holding neither needs no expansion and is no switch.
constexpr unsigned char kMacroBytes[] = {'$', '@'};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::string security_text() {
  std::string s = std::to_string(hostfiles::current_user().security);
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

// One display in progress.  Each call has its own (the More prompt inside a
// display file may show the KELMORE help file).
class Reader {
 public:
  explicit Reader(int kind) : kind_(kind) {}
  void run(std::string_view path);

 private:
  int next_byte();
  void rewind();
  void append(std::uint8_t c);
  void take_code();
  bool take_whole_code();
  void take_plain_run();
  void push_out();
  bool code_pending() const;
  bool code_near() const;
  void complete_line();
  void treat(bool line_end);
  bool process_line();
  bool topic_line(std::string_view text);
  void ask_topic();
  void result_line(bool line_end);

  int kind_;
  int handle_ = -1;
  std::uint8_t* buf_ = nullptr;
  std::uint16_t size_ = 0;
  int count_ = 0;
  int pos_ = 0;
  // Wider than a ShortStr so a colour sequence put in at the end is never cut;
  // push_out keeps it at 255 or less.
  std::string line_;
  int line_number_ = 0;
  bool piece_ = false;   // the pending text continues a line pushed out in pieces
  bool may_expand_ = false;  // a "$" or "@" went into line_ since it was last empty
  bool macros_ = true;
  support::ShortStr<kMaxTopicPath> path_;
  bool show_ = true;
  bool done_ = false;     // the display ends
  bool restart_ = false;  // read again from the beginning
};

int Reader::next_byte() {
  if (pos_ >= count_) {
    // An empty read leaves the Ctrl-Z, which ends the file.
    buf_[0] = kCtrlZ;
    int n = support::file_read(handle_, buf_, size_);
    count_ = n > 0 ? n : 1;
    pos_ = 0;
  }
  return buf_[pos_++];
}

void Reader::rewind() {
  support::file_seek(handle_, 0, support::kSeekStart);
  count_ = pos_ = 0;
  line_.clear();
  may_expand_ = false;
  piece_ = false;
  restart_ = false;
}

void Reader::append(std::uint8_t c) {
  if (c == '$' || c == '@') may_expand_ = true;
  line_ += static_cast<char>(c);
  std::size_t n = line_.size();
  if (n >= 4 && line_[n - 4] == '@' && line_[n - 3] == 'X' && is_hex(line_[n - 2]) &&
      is_hex(line_[n - 1])) {
    take_code();
    if (done_) return;
  }
  // A colour code being typed at the limit is completed first, so it is
  // never split between two pieces (at most three bytes more).
  if (line_.size() > kMaxLine && !code_pending()) push_out();
}

// The colour code that ends the line so far becomes its sequence now (@X00
// and @XFF included).
void Reader::take_code() {
  const std::size_t n = line_.size();
  const support::ShortStr<30> seq = terminal::at_x_sequence(std::string_view(line_).substr(n - 4));
  line_.resize(n - 4);
  if (line_.size() + seq.size() > kLineCapacity) push_out();
  if (done_) return;
  line_ += seq.view();
}

// A whole colour code starting at the "@" just read, in the buffer: taken as
// append takes its four bytes (none of the first three ends a code or
// pushes the line out, as a code is pending after each).
bool Reader::take_whole_code() {
  if (count_ - pos_ < 3 || buf_[pos_] != 'X' || !is_hex(static_cast<char>(buf_[pos_ + 1])) ||
      !is_hex(static_cast<char>(buf_[pos_ + 2])))
    return false;
  may_expand_ = true;
  line_.append(reinterpret_cast<const char*>(buf_ + pos_ - 1), 4);
  pos_ += 3;
  take_code();
  if (!done_ && line_.size() > kMaxLine && !code_pending()) push_out();
  return true;
}

// The bytes up to the next line end, Ctrl-Z or "@" (or until the line is one
// past kMaxLine), as one piece.
void Reader::take_plain_run() {
  if (line_.size() > kMaxLine) return;
  const char* p = reinterpret_cast<const char*>(buf_ + pos_);
  const std::size_t room = kMaxLine + 1 - line_.size();
  const std::string_view rest(p, std::min(static_cast<std::size_t>(count_ - pos_), room));
  const std::size_t n = std::min(support::find_any(rest, kEndsRun), rest.size());
  line_.append(p, n);
  pos_ += static_cast<int>(n);
}

// An "@" among the last three bytes of the line: a colour code may be being read.
bool Reader::code_near() const {
  const std::size_t n = line_.size();
  return (n >= 1 && line_[n - 1] == '@') || (n >= 2 && line_[n - 2] == '@') || (n >= 3 && line_[n - 3] == '@');
}

bool Reader::code_pending() const {
  std::size_t n = line_.size();
  if (n >= 1 && line_[n - 1] == '@') return true;
  if (n >= 2 && line_[n - 2] == '@' && line_[n - 1] == 'X') return true;
  return n >= 3 && line_[n - 3] == '@' && line_[n - 2] == 'X' && is_hex(line_[n - 1]);
}

// A line grown too long goes out without a line end.
void Reader::push_out() {
  if (terminal::more_check()) {
    done_ = true;
    line_.clear();
  may_expand_ = false;
    return;
  }
  treat(false);
  line_.clear();
  may_expand_ = false;
  piece_ = true;
}

void Reader::complete_line() {
  ++line_number_;
  if (terminal::more_check()) {
    done_ = true;
  } else {
    treat(true);
  }
  line_.clear();
  may_expand_ = false;
  piece_ = false;
}

void Reader::treat(bool line_end) {
  switch (kind_) {
    case kKindLogoff: {
      std::string t = line_;
      if (!piece_ && !t.empty() && t[0] == ';') t[0] = ' ';
      terminal::display_macros(t);
      break;
    }
    case kKindNumbered: {
      std::string t;
      if (!piece_) {
        char num[16];
        std::snprintf(num, sizeof num, "%3d: ", line_number_ + (line_end ? 0 : 1));
        t = num;
      }
      // display holds 255 characters; a long first piece goes out in two.
      if (t.size() + line_.size() > kLineCapacity) {
        terminal::display(t);
        t.clear();
      }
      t += line_;
      terminal::display(t);
      break;
    }
    case kKindResult:
      result_line(line_end);
      return;
    default:
      if (!process_line()) return;
      if (!show_) return;
      break;
  }
  if (line_end) terminal::new_line();
}

// Kinds 1 and 4; true when the line was shown and wants its line end.
bool Reader::process_line() {
  const std::string_view raw = std::string_view(line_).substr(0, kLineCapacity);
  if (!may_expand_ || support::find_any(raw, kMacroBytes) == support::kNotFound) {
    // Nothing to expand and no switch: the line as it is.
    if (kind_ == kKindHelp) return topic_line(raw);
    terminal::emit(raw);
    return true;
  }
  support::Str255 text = raw;
  if (macros_ && kind_ != kKindHelp) text = terminal::expand_macros(text.view());
  if (text == "$NOMACS$") {
    macros_ = !macros_;
    return false;
  }
  if (text == "$HELPFILE$") {
    kind_ = kKindHelp;
    return false;
  }
  if (kind_ == kKindHelp) return topic_line(text.view());
  terminal::emit(text.view());
  return true;
}

bool Reader::topic_line(std::string_view text) {
  if (!show_) {
    // Looking for the topic: only headers count.
    if (!text.empty() && text[0] == ':') {
      std::string_view name = text.substr(1);
      if (name.substr(0, path_.size()) == path_.view()) {
        show_ = true;
        path_ = name;
      }
    }
    return false;
  }
  if (text.substr(0, 2) == "~~") {
    terminal::more_pause();
    path_.clear();
    // A captured pause asks nothing; reading again would never end.
    if (support::session_state().session_ending || terminal::output_state().capture_active)
      done_ = true;
    else
      restart_ = true;
    return false;
  }
  if (!text.empty() && text[0] == '~') {
    ask_topic();
    return false;
  }
  if (!text.empty() && text[0] == ':') return false;
  terminal::display_macros(text);
  return true;
}

void Reader::ask_topic() {
  if (path_.empty()) {
    terminal::prompt_optional("Topic:");
  } else {
    std::string p = "[" + path_.str() + "] Subtopic:";
    terminal::prompt_optional(p);
  }
  auto& cl = terminal::cmd_line();
  std::string_view answer = support::trimmed_left(support::trimmed_right(cl.view()));
  if (support::session_state().session_ending || answer.empty() ||
      static_cast<std::uint8_t>(answer[0]) == terminal::KEY_CARRIER_LOST) {
    done_ = true;
    return;
  }
  std::string upper(answer);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (!path_.empty()) path_ += " ";
  path_ += upper;
  cl.clear();
  show_ = false;
  restart_ = true;
}

// Kind 5: every word naming a path is cut to its file name.
void Reader::result_line(bool line_end) {
  std::string t = line_;
  if (line_end) t += ' ';
  for (char& ch : t)
    if (ch == '/') ch = '\\';
  support::Str255 x = t;
  if (macros_) x = terminal::expand_macros(x.view());
  std::string_view v = x.view();
  while (!v.empty()) {
    std::size_t blank = v.find(' ');
    std::size_t len = blank == std::string_view::npos ? v.size() : blank + 1;
    std::string_view word = v.substr(0, len);
    v.remove_prefix(len);
    std::size_t cut = word.find_last_of("\\:");
    if (cut != std::string_view::npos) word.remove_prefix(cut + 1);
    terminal::emit(word);
  }
  if (line_end) terminal::new_line();
}

void Reader::run(std::string_view path) {
  handle_ = support::file_open(path, support::kModeRead);
  if (handle_ < 0) return;
  terminal::default_colour();
  std::uint32_t want = support::largest_free_block() / 4;
  if (want > kBufferMax) want = kBufferMax;
  if (want < 1) {
    support::file_close(handle_);
    terminal::show_and_log("Can't allocate DISPLAY_FILE buffer!", true);
    return;
  }
  size_ = static_cast<std::uint16_t>(want);
  void* block = nullptr;
  support::dos_getmem(block, size_);
  buf_ = static_cast<std::uint8_t*>(block);

  auto& cl = terminal::cmd_line();
  if (kind_ == kKindHelp && !cl.empty()) {
    path_ = cl.view();
    show_ = false;
  }

  while (!done_) {
    int c = next_byte();
    if (c == '\r') continue;
    if (c == '\n') {
      complete_line();
    } else if (c == kCtrlZ) {
      if (!line_.empty()) complete_line();
      if (!done_ && !restart_ && kind_ == kKindHelp && !show_) {
        terminal::display_line("Sorry, help topic not available.");
        path_.clear();
        show_ = true;
        restart_ = true;
      }
      if (!restart_) break;
    } else if (c != '@' && !code_near()) {
      // A run of plain bytes with no colour code near: taken in one piece,
      // the way append would take them one by one.
      if (c == '$') may_expand_ = true;
      line_ += static_cast<char>(c);
      take_plain_run();
      if (line_.size() > kMaxLine) push_out();
    } else if (c != '@' || !take_whole_code()) {
      append(static_cast<std::uint8_t>(c));
    }
    if (restart_ && !done_) rewind();
  }

  support::file_close(handle_);
  support::release_block(block);
  buf_ = nullptr;
  auto& hooks = terminal::input_hooks();
  if (hooks.draw_status) hooks.draw_status(0);
  auto& lc = terminal::more_state().line_count;
  if (lc >= terminal::kLinesRedraw) lc = 1;
}

}  // namespace

std::string security_form(std::string_view candidate, bool added_g, std::string_view security_digits) {
  std::size_t slash = candidate.find_last_of("\\/:");
  std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view file = candidate.substr(start);
  std::size_t dot = file.find('.');
  std::string_view name = file.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : file.substr(dot);
  std::size_t shortest = added_g ? 4 : 3;
  if (name.size() <= shortest || static_cast<std::uint8_t>(name[2]) <= '9') return {};
  std::string out(candidate.substr(0, start));
  out += security_digits;
  out += name.substr(3);
  out += ext;
  return out;
}

std::string resolve_display_file(std::string_view base_in) {
  const std::string base(base_in);
  if (base.empty()) return {};
  std::string suffix(support::trimmed_right(hostfiles::door_record().language.view()));
  std::string digits = security_text();
  std::string added[4];
  int count = 0;
  if (terminal::output_state().graphics) {
    added[count++] = "G" + suffix;
    added[count++] = "G";
  }
  added[count++] = suffix;
  added[count++] = "";
  for (int i = 0; i < count; ++i) {
    const std::string cand = base + added[i];
    bool added_g = !added[i].empty() && added[i][0] == 'G';
    const std::string sec = security_form(cand, added_g, digits);
    if (!sec.empty() && support::file_exists(sec)) return sec;
    if (support::file_exists(cand)) return cand;
  }
  return {};
}

void show_display_file(std::string_view name, int kind) {
  if (name.empty() || terminal::more_check()) return;
  const std::string path = resolve_display_file(name);
  if (path.empty()) return;
  Reader r(kind);
  r.run(path);
}

void show_file(std::string_view name) { show_display_file(name, kKindOrdinary); }
void show_help(std::string_view name) { show_display_file(name, kKindHelp); }

void show_transfer_list() {
  const auto& name = hostfiles::door_files().result_file;
  if (name.empty() || !support::file_exists(name.view())) return;
  terminal::beep();
  show_display_file(name.view(), kKindResult);
  support::file_delete(name.view());
  terminal::new_line();
}

void disp_request(std::string_view name) {
  const std::string path = resolve_display_file(name);
  bool allowed = !path.empty() && (!g_hooks.download_allowed || g_hooks.download_allowed(path));
  if (allowed) {
    show_file(name);
  } else {
    terminal::show_and_log("Rejected DISP request: " + std::string(name), true);
  }
}

DisplayHooks& display_hooks() { return g_hooks; }
void reset_display_for_tests() { g_hooks = DisplayHooks{}; }

}  // namespace display

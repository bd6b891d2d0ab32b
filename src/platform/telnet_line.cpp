// The telnet filter over libtelnet, and the UTF-8 filter over the CP437 table.
#include "platform/telnet_line.h"

#include <libtelnet.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/curses_cp437.h"
#include "platform/line_filter.h"
#include "platform/loaded_library.h"

namespace platform {

namespace {

bool same_word(const char* value, const char* word) {
  if (!value) return false;
  std::size_t n = std::strlen(word);
  if (std::strlen(value) != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

// libtelnet's calls, loaded (dlopen) by each telnet line as it opens: a
// call on a serial line or standard input maps neither it nor the zlib it
// needs (each library mapped is memory and start-up time of every call).
struct Telnet {
  decltype(&::telnet_init) init = nullptr;
  decltype(&::telnet_free) free = nullptr;
  decltype(&::telnet_negotiate) negotiate = nullptr;
  decltype(&::telnet_recv) recv = nullptr;
};

// What we do and let the peer do; anything else libtelnet refuses.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kDont = 254;

class TelnetLine : public FilterLine {
 public:
  TelnetLine(std::unique_ptr<Line> line, bool decided)
      : FilterLine(std::move(line)), decided_(decided) {
    lib_.take(calls_.init, "telnet_init");
    lib_.take(calls_.free, "telnet_free");
    lib_.take(calls_.negotiate, "telnet_negotiate");
    lib_.take(calls_.recv, "telnet_recv");
    if (lib_.complete()) {
      telnet_ = calls_.init(kOptions, &TelnetLine::on_event, 0, this);
    } else {
      // The line then goes on without telnet, as when libtelnet cannot start.
      std::fprintf(stderr, "vardelo: cannot load libtelnet.so.2 (%s): telnet is not spoken on the line\n",
                   lib_.why().c_str());
    }
    if (decided_) {
      start_telnet();
    } else {
      // A client's opening negotiation is usually there already: decide
      // before the door's first output.
      read_ahead();
    }
  }
  ~TelnetLine() override {
    FilterLine::close();
    if (telnet_) calls_.free(telnet_);
  }

  int screen_rows() const override { return rows_; }
  int screen_cols() const override { return cols_; }
  bool speaks_telnet() const override { return speaking_; }

 protected:
  void decode(const std::uint8_t* raw, int n, std::string& out) override {
    if (!decided_) {
      // Auto: the peer's first bytes say whether it speaks telnet.  A lone
      // IAC waits for the byte after it.
      undecided_ += std::string(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(n));
      if (undecided_.size() < 2 && static_cast<std::uint8_t>(undecided_[0]) == kIac) return;
      auto second = static_cast<std::uint8_t>(undecided_.size() > 1 ? undecided_[1] : 0);
      decided_ = true;
      speaking_ = static_cast<std::uint8_t>(undecided_[0]) == kIac && second >= kSb && second <= kDont;
      std::string first;
      first.swap(undecided_);
      if (!speaking_) {
        out += first;
        return;
      }
      start_telnet();
      receive(first.data(), first.size(), out);
      return;
    }
    if (!speaking_) {
      out.append(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(n));
      return;
    }
    receive(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(n), out);
  }

  void encode(std::uint8_t b, std::string& out) override {
    if (!speaking_) {
      out.push_back(static_cast<char>(b));
      return;
    }
    // Without BINARY a bare CR is CR NUL (the NVT rule).
    if (cr_out_ && b != '\n') out.push_back('\0');
    cr_out_ = b == '\r' && !binary_out_;
    if (b == kIac) {
      out += "\xFF\xFF";
    } else {
      out.push_back(static_cast<char>(b));
    }
  }

 private:
  void start_telnet() {
    speaking_ = true;
    decided_ = true;
    if (!telnet_) return;
    std::string offers;
    answers_ = &offers;
    calls_.negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    calls_.negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    calls_.negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    calls_.negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    calls_.negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
    answers_ = nullptr;
    send_own(offers);
  }

  void receive(const char* raw, std::size_t n, std::string& out) {
    if (!telnet_) return;
    std::string answers;
    data_ = &out;
    answers_ = &answers;
    calls_.recv(telnet_, raw, n);
    data_ = nullptr;
    answers_ = nullptr;
    if (!answers.empty()) send_own(answers);
  }

  void take_data(const char* p, std::size_t n) {
    if (!data_ || skipping_sb_) return;
    // CR NUL stays: the serial driver folds an Enter's NUL or LF on every
    // line, telnet or not.
    data_->append(p, n);
  }

  static void on_event(telnet_t*, telnet_event_t* ev, void* user) {
    auto* self = static_cast<TelnetLine*>(user);
    switch (ev->type) {
      case TELNET_EV_DATA:
        self->take_data(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_SEND:
        if (self->answers_) self->answers_->append(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_DO:
        if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_out_ = true;
        break;
      case TELNET_EV_DONT:
        if (ev->neg.telopt == TELNET_TELOPT_BINARY) self->binary_out_ = false;
        break;
      case TELNET_EV_SUBNEGOTIATION:
        if (ev->sub.telopt == TELNET_TELOPT_NAWS && ev->sub.size == 4) {
          auto b = reinterpret_cast<const unsigned char*>(ev->sub.buffer);
          self->cols_ = b[0] << 8 | b[1];
          self->rows_ = b[2] << 8 | b[3];
        }
        break;
      case TELNET_EV_IAC:
        // The end of a subnegotiation too long to keep (see below).
        if (ev->iac.cmd == TELNET_SE) self->skipping_sb_ = false;
        break;
      case TELNET_EV_WARNING:
      case TELNET_EV_ERROR:
        // libtelnet gives up on a subnegotiation that outgrows its buffer
        // and reads on as if it had ended; the rest of it is not typing.
        if (std::strstr(ev->error.msg ? ev->error.msg : "", "subnegotiation")) self->skipping_sb_ = true;
        break;
      default:
        break;
    }
  }

  LoadedLibrary lib_{"libtelnet.so.2"};
  Telnet calls_;
  telnet_t* telnet_ = nullptr;   // only when lib_ is complete
  bool decided_;
  bool speaking_ = false;
  std::string undecided_;
  std::string* data_ = nullptr;
  std::string* answers_ = nullptr;
  bool cr_out_ = false;
  bool binary_out_ = false;
  bool skipping_sb_ = false;
  int rows_ = 0, cols_ = 0;
};

class Utf8Line : public FilterLine {
 public:
  using FilterLine::FilterLine;

 protected:
  void decode(const std::uint8_t* raw, int n, std::string& out) override {
    for (int i = 0; i < n; ++i) take(raw[i], out);
  }

  void encode(std::uint8_t b, std::string& out) override {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));  // controls and escapes stay controls
    } else {
      append_utf8(out, cp437_to_unicode(b));
    }
  }

  // A character cut by the hang-up is dropped: nobody will type its rest.
  void at_end(std::string&) override { need_ = 0; }

 private:
  void take(std::uint8_t b, std::string& out) {
    if (need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        cp_ = cp_ << 6 | (b & 0x3F);
        if (--need_ == 0) finish(out);
        return;
      }
      need_ = 0;
      out.push_back('?');  // a sequence broken off; b starts afresh
    }
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if (b >= 0xC2 && b <= 0xDF) {
      start(b & 0x1F, 1, 0x80);
    } else if (b >= 0xE0 && b <= 0xEF) {
      start(b & 0x0F, 2, 0x800);
    } else if (b >= 0xF0 && b <= 0xF4) {
      start(b & 0x07, 3, 0x10000);
    } else {
      out.push_back('?');  // a stray continuation, or a byte UTF-8 never uses
    }
  }
  void start(char32_t bits, int need, char32_t min) {
    cp_ = bits;
    need_ = need;
    min_ = min;
  }
  void finish(std::string& out) {
    int c = -1;
    bool valid = cp_ >= min_ && cp_ <= 0x10FFFF && !(cp_ >= 0xD800 && cp_ <= 0xDFFF);
    if (valid) c = unicode_to_cp437(cp_);
    // The PC's glyphs for control codes (a smiley is 1) would act as keys.
    out.push_back(c >= 0x80 ? static_cast<char>(c) : '?');
  }

  char32_t cp_ = 0;
  char32_t min_ = 0;
  int need_ = 0;
};

}  // namespace

TelnetMode parse_telnet_mode(const char* value, TelnetMode fallback) {
  if (same_word(value, "off")) return TelnetMode::Off;
  if (same_word(value, "on")) return TelnetMode::On;
  if (same_word(value, "auto")) return TelnetMode::Auto;
  return fallback;
}

Charset parse_charset(const char* value, Charset fallback) {
  if (same_word(value, "cp437")) return Charset::Cp437;
  if (same_word(value, "utf8") || same_word(value, "utf-8")) return Charset::Utf8;
  if (same_word(value, "auto")) return Charset::Auto;
  return fallback;
}

std::unique_ptr<Line> with_telnet(std::unique_ptr<Line> line, TelnetMode mode) {
  if (!line || mode == TelnetMode::Off) return line;
  if (mode == TelnetMode::Auto && !line->is_socket()) return line;
  return std::make_unique<TelnetLine>(std::move(line), mode == TelnetMode::On);
}

std::unique_ptr<Line> with_utf8(std::unique_ptr<Line> line) {
  if (!line) return line;
  return std::make_unique<Utf8Line>(std::move(line));
}

}  // namespace platform

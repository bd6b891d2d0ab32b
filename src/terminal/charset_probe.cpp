// The character-set probe and the reader of its cursor reports.
#include "terminal/charset_probe.h"

namespace terminal {

namespace {
// A report is short; a longer one is garbled and goes back as typing.
constexpr std::size_t kReportMax = 16;
}  // namespace

std::string_view charset_probe_bytes() { return "\x1b[6n\xC3\xA9\x1b[6n"; }

std::string charset_probe_cleanup(int row, int col) {
  std::string at = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  return at + "  " + at;
}

std::string_view charset_probe_cleanup_unanswered() { return "\b\b  \b\b"; }

void CursorReports::give_back(std::string& typed) {
  typed += held_;
  held_.clear();
}

void CursorReports::take(std::uint8_t b, std::string& typed) {
  if (held_.empty()) {
    if (b == 0x1B && count_ < 2) held_.push_back(static_cast<char>(b));
    else typed.push_back(static_cast<char>(b));
    return;
  }
  held_.push_back(static_cast<char>(b));
  if (held_.size() == 2) {
    if (b != '[') give_back(typed);
    return;
  }
  if ((b >= '0' && b <= '9') || b == ';') {
    if (held_.size() > kReportMax) give_back(typed);
    return;
  }
  if (b == 'R') {
    // ESC [ digits ; digits R, both numbers present and sane.
    std::string body = held_.substr(2, held_.size() - 3);
    std::size_t semi = body.find(';');
    if (semi != std::string::npos && semi > 0 && semi + 1 < body.size() &&
        body.find(';', semi + 1) == std::string::npos && semi <= 4 && body.size() - semi - 1 <= 4) {
      rows_[count_] = std::stoi(body.substr(0, semi));
      cols_[count_] = std::stoi(body.substr(semi + 1));
      ++count_;
      held_.clear();
      return;
    }
  }
  give_back(typed);
}

bool reports_say_utf8(const CursorReports& r) {
  return r.count() == 2 && r.row(0) == r.row(1) && r.col(1) - r.col(0) == 1;
}

}  // namespace terminal

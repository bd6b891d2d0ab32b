// Telling a UTF-8 terminal from a CP437 one without showing anything: the
// caller's terminal reports the cursor before and after one two-byte UTF-8
// character; a UTF-8 terminal has moved one column, a CP437 one two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

// The probe: report, "é" in UTF-8, report.
std::string_view charset_probe_bytes();
// Once the answer is in: back to where the probe began, blank the cells it
// used, back again.  With no answer the cursor is taken to have moved two
// columns, as on the CP437 terminal that the silence means.
std::string charset_probe_cleanup(int row, int col);
std::string_view charset_probe_cleanup_unanswered();

// Reads the terminal's answer out of what the caller sends; everything that
// is not a cursor position report (ESC [ row ; col R) is the caller's typing
// and is handed back in order.
class CursorReports {
 public:
  // Takes one received byte; bytes found to be typing go to `typed`.
  void take(std::uint8_t b, std::string& typed);
  // The wait is over: a report begun and never finished is typing too.
  void end(std::string& typed) { give_back(typed); }
  int count() const { return count_; }
  int row(int i) const { return rows_[i]; }
  int col(int i) const { return cols_[i]; }

 private:
  void give_back(std::string& typed);
  std::string held_;  // a report begun, not yet complete
  int count_ = 0;
  int rows_[2] = {0, 0};
  int cols_[2] = {0, 0};
};

// UTF-8 when both reports came, on one row, one column apart.
bool reports_say_utf8(const CursorReports& r);

}  // namespace terminal

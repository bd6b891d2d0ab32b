// The capture of one message into the per-call capture file, the message
// display that writes it, and the read marking that follows.
#include "editor/capture.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "hostfiles/call_files.h"
#include "hostfiles/conferences.h"
#include "hostfiles/extuser.h"
#include "hostfiles/users.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "support/fatal.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/mbf.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace editor {

namespace {

// The capture file and what was written to it.
struct CaptureModule {
  support::TextFile file;
  CaptureState state;
};
CaptureModule g_capture;

std::string_view capture_name() { return hostfiles::door_files().capture_file.view(); }

// Installed as the output layer's capture writer while capture_one runs. The write-failed flag is
// shared, so it is cleared first: the result then tells of this write alone, and is false as well
// when the file is not open.
bool write_capture(std::string_view text) {
  support::set_write_failed(false);
  support::text_write(g_capture.file, text);
  return g_capture.file.is_open() && !support::write_failed();
}

}  // namespace

CaptureState& capture_state() { return g_capture.state; }
void reset_capture_for_tests() { g_capture.state = CaptureState{}; }

std::int32_t last_read_pointer() {
  std::uint8_t* p = hostfiles::caller_extuser().last_read(g_capture.state.conference);
  return p ? support::mbf_to_long(p) : 0;
}

// Does nothing when the conference has no slot in the caller's block; last_read_pointer then keeps
// answering 0.
void set_last_read_pointer(std::int32_t number) {
  std::uint8_t* p = hostfiles::caller_extuser().last_read(g_capture.state.conference);
  if (p) support::long_to_mbf(number, p);
}

void capture_open() {
  support::assign_text(g_capture.file, capture_name());
  if (support::text_open_output(g_capture.file) != 0) support::fatal_error_code(301);
}

void capture_one() {
  // With nothing readable the captured count stays as it is, and a count of 0 is what makes
  // capture_close delete the empty file.
  if (!msgbase::find_readable()) {
    update_last_read();
    return;
  }
  auto& out = terminal::output_state();
  // The writer is in place before capture_active goes up and is put back only after it goes down,
  // so active output finds write_capture throughout the display.
  auto saved_writer = out.capture_write;
  out.capture_write = write_capture;
  out.capture_active = true;
  show_message();
  out.capture_active = false;
  out.capture_write = saved_writer;
  ++g_capture.state.captured;
}

void capture_close() {
  support::text_close(g_capture.file);
  if (g_capture.state.captured == 0) support::file_delete(capture_name());
}

void capture_delete() {
  support::text_close(g_capture.file);
  if (support::file_exists(capture_name())) support::file_delete(capture_name());
}

void show_message() {
  terminal::new_line();
  show_header();
  show_text();
  mark_message_read();
}

namespace {

// What the header display shows beside the header's own fields.
struct HeaderView {
  support::ShortStr<25> to, subject;
  bool read = false, receiver_only = false, group_password = false;
};

void show_header_of(const msgbase::MsgHeader& h, const HeaderView& v) {
  using msgbase::MsgHeader;
  using terminal::display;
  using terminal::display_macros;
  // From a line count of 2000 on the whole header is left out; show_message still goes on to the
  // text and the read marking.
  if (terminal::more_state().line_count >= 2000) return;

  display_macros("$MAGENTA$Date: ");
  display(h.field(MsgHeader::kDate, MsgHeader::kDateWidth));
  display(std::string(" (") + std::string(h.field(MsgHeader::kTime, MsgHeader::kTimeWidth)) + ")   ");
  display(support::pad_left(hostfiles::current_conference().name(), 10).view());
  // A draft carries number 0 until it is saved, so it shows no number.
  if (h.number() != 0) {
    support::Placeholders ph;
    // The four stored bytes go over as they are, without conversion; the $8S$ placeholder takes
    // the number in that form.
    std::memcpy(ph.single8.data(), h.at(MsgHeader::kNumber), 4);
    display_macros(" Number: $8S$ / $LASTMSGNO$", ph);
  }
  if (h.u8(MsgHeader::kEcho) == 'E') display_macros(" (Echo)");
  terminal::new_line();

  display_macros("$YELLOW$  To: ");
  display(v.to.view());
  support::ShortStr<8> refer = support::insert_commas(support::mbf_str(h.at(MsgHeader::kReference)).view());
  // A leading "0" means the reference is 0, as header_prompts sets it for a new comment, and the
  // field is left out.
  if (refer.at1(1) != '0') display_macros("     Refer#: $3$", {.text3 = refer.view()});
  terminal::new_line();

  display_macros("$GREEN$From: ");
  display(h.from());
  display_macros("       Read: ");
  if (v.read) {
    support::ShortStr<8> date = support::mbf_str(h.at(MsgHeader::kReadDate));
    // The read date is kept as a yymmdd number. Fewer than six digits, such as a plain 0, cannot
    // be split into month, day and year, so only the yes is shown.
    if (date.size() < 6) {
      display_macros("$YES$");
    } else {
      display(std::string(support::mdy_from_yymmdd(date.view()).view()) + " (" +
              std::string(h.field(MsgHeader::kReadTime, MsgHeader::kTimeWidth)) + ")");
    }
  } else {
    display_macros("$NO$");
  }
  if (h.u8(MsgHeader::kReplyFlag) == 'R') display_macros(" (Has Replies)");
  terminal::new_line();

  display_macros("$CYAN$Subj: ");
  display(v.subject.view());
  // Receiver-only wins when both are set; one status at most is shown.
  if (v.receiver_only)
    display_macros("     Status: RECEIVER ONLY");
  else if (v.group_password)
    display_macros("     Status: GROUP PASSWORD");
  terminal::new_line();
}

}  // namespace

void show_header() {
  const msgbase::MsgReader& r = msgbase::msg_reader();
  show_header_of(msgbase::loaded_header(), {.to = r.display_to,
                                            .subject = r.display_subject,
                                            .read = r.read,
                                            .receiver_only = r.receiver_only,
                                            .group_password = r.group_password});
}

// A draft has not passed through the reader, so its flags are worked out from the status byte and
// its names come straight from the header.
void show_draft_header(const msgbase::MsgHeader& h) {
  const msgbase::StatusProps props = msgbase::status_props(h.status());
  show_header_of(h, {.to = h.to(),
                     .subject = h.subject(),
                     .read = props.read,
                     .receiver_only = props.receiver_only,
                     .group_password = props.group_password});
}

void show_text() {
  const msgbase::MsgReader& r = msgbase::msg_reader();
  // The header is already out by now; only the text is held back from a caller below sysop level.
  if (r.group_password && !msgbase::is_sysop_level()) return;
  terminal::new_line();
  const msgbase::MsgLines& lines = msgbase::loaded_lines();
  // Lines count from 1. The second limit keeps the index within the array when a stored count is
  // larger than kMaxLines.
  for (int i = 1; i <= lines.count && i <= msgbase::kMaxLines; ++i) {
    // Set again for each line, so a colour left by one line does not run into the next.
    terminal::default_colour();
    terminal::emit(lines.line[i].view());
    terminal::new_line();
  }
}

void mark_message_read() {
  using msgbase::MsgHeader;
  update_last_read();
  msgbase::MsgReader& r = msgbase::msg_reader();
  if (r.to_you) {
    auto& rec = hostfiles::current_user().record;
    // Clears the lowest bit alone and keeps the others: 0x07 becomes 0x06.
    rec.set_u8(hostfiles::user::toolkit_flags,
               static_cast<std::uint8_t>(rec.u8(hostfiles::user::toolkit_flags) & ~0x01));
  }
  // A message to someone else moves the last-read pointer above but gets no read stamp. The date
  // is stored as the yymmdd number that show_header_of takes apart.
  if (!(r.to_you || r.to_all)) return;
  msgbase::mark_loaded_read(support::time_str().view(), support::digits_value(support::today_yymmdd().view()));
}

// The pointer only moves forward. With high 120 and current 121, current drops to 120; a pointer
// of 115 then becomes 120, while one already at 120 or above stays.
void update_last_read() {
  msgbase::MsgReader& r = msgbase::msg_reader();
  if (r.current > r.high) r.current = r.high;
  if (last_read_pointer() < r.current) set_last_read_pointer(r.current);
}

}  // namespace editor

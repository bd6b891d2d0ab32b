// Conference selection for the mail entry: registration (automatic where the
// conference allows it), the one-record read of the base header, and the
// reading position taken from the caller's last-read pointer.
#pragma once

#include <cstdint>

namespace mailentry {

struct MailState {
  std::uint16_t conference = 0;    // the conference selected last
  bool selected = false;           // select_conference succeeded
  std::int32_t new_count = 0;      // high - reading position at selection
  int captured = 0;                // messages written into the capture file
};
MailState& mail_state();
void reset_mail_for_tests();

// Selects conference n (registering the caller automatically when allowed);
// false when the caller may not read it or its message file does not open.
bool select_conference(std::uint16_t n);

// The caller's last-read pointer of the selected conference (0 when the
// conference lies beyond the caller's block), and its store.
std::int32_t last_read_pointer();
void set_last_read_pointer(std::int32_t number);

// The caller's conference entries 0-39 come from the USERS record at the start
// of the mail entry, and the selected conference's registration, scan bit and
// pointer go back into it at the end, so the record written at exit keeps them.
void load_caller_conferences();
void store_caller_conference();

}  // namespace mailentry

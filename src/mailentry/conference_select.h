// Conference selection for the mail entry: registration (automatic where the
// conference allows it), the one-record read of the base header, and the
// reading position taken from the caller's last-read pointer.
#pragma once

#include <cstdint>

namespace mailentry {

// The conference selected last is the one the editor's capture reads
// (editor::capture_state().conference).
struct MailState {
  bool selected = false;           // select_conference succeeded
  std::int32_t new_count = 0;      // high - reading position at selection
};
MailState& mail_state();
void reset_mail_for_tests();

// Selects conference n (registering the caller automatically when allowed);
// false when the caller may not read it or its message file does not open.
bool select_conference(std::uint16_t n);

// The caller's conference entries 0-39 come from the USERS record at the start
// of the mail entry, and the selected conference's registration, scan bit and
// pointer go back into it at the end, so the record written at exit keeps them.
void load_caller_conferences();
void store_caller_conference();

}  // namespace mailentry

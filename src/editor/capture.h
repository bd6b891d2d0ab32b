// The capture of the message at the reading position into the per-call
// capture file, the message display it goes through (header and text), and
// the read marking and last-read bookkeeping that showing a message causes:
// the message the comment's editors show and quote.
#pragma once

#include <cstdint>

#include "msgbase/format.h"

namespace editor {

struct CaptureState {
  std::uint16_t conference = 0;  // the conference being read (the mail entry selects it)
  int captured = 0;              // messages written into the capture file
};
CaptureState& capture_state();
void reset_capture_for_tests();

// The caller's last-read pointer of the conference being read (0 when the
// conference lies beyond the caller's block), and its store.
std::int32_t last_read_pointer();
void set_last_read_pointer(std::int32_t number);

// Creates (or empties) the capture file; fatal 301 when it cannot be made.
void capture_open();
// Finds the message at or after the reading position and writes it into the
// capture file; with none, only the last-read pointer is brought up to date.
void capture_one();
// Closes the capture file; deletes it when nothing was captured.
void capture_close();
// Deletes the capture file (end of the entry).
void capture_delete();

// The message the reader loaded last: header, text, the read marking.
void show_message();
void show_header();
void show_text();
// The header of a comment being written, as the editors show it.
void show_draft_header(const msgbase::MsgHeader& h);
void mark_message_read();
void update_last_read();

}  // namespace editor

// The reading side of the current conference's message base: the one
// MsgReader, locating messages through the index, loading headers and text,
// and the search for the next message this caller may read.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/format.h"
#include "support/bfile.h"
#include "support/shortstr.h"

namespace msgbase {

struct MsgReader {
  std::int32_t current = 0;
  char direction = '+';                   // '+' forward, '-' backward
  std::int32_t low = 0;
  std::int32_t high = 0;
  std::uint16_t header_record = kNoRecord;  // kNoRecord: no message loaded
  MsgHeader header;
  MsgBaseHeader base;
  support::ShortStr<25> display_to;
  support::ShortStr<25> display_subject;
  bool receiver_only = false, read = false, group_password = false;
  bool to_you = false, from_you = false, to_all = false;
  std::uint8_t text[kMaxTextBlocks * kBlockSize] = {};
  std::uint16_t text_length = 0;
  support::BufferedFile msg_file;
  support::BufferedFile index_file;
  bool is_open = false;
  bool index_mismatch = false;  // the last load_header met a header of another number

  // Writer settings (decided at open / buffer set-up).
  bool macros_allowed = true;
  support::ShortStr<72> tagline;
  support::ShortStr<20> program_name;  // named in the via line

  // The caller as the comparisons see him; filled from the session's user
  // and host records by open_message_base (tests may set them afterwards).
  support::ShortStr<25> caller_name;       // USERS name, 25 characters padded
  support::ShortStr<25> caller_host_name;  // name from the door record, padded
  std::uint16_t caller_record = 0;         // USERS record number
  int caller_security = 0;
  std::uint16_t net_retries = 0;           // network retry count (lock waits)

  std::int32_t doubtful_number = 0;  // the number of the last save left in doubt
};

// The one reading state, and the lines of the message it loaded.
MsgReader& msg_reader();
MsgLines& msg_lines();
std::uint16_t& msg_line_count();
// A fresh reader (closes any open base first).
void reset_msgbase_for_tests();

// Set up at mail entry: the tagline from TAGLINE.
void allocate_message_buffers();

// What the run tells the base at its opening: the program the via line of a
// saved message names, and the PCB environment, whose /NOSUBS saves text
// without its macros (but a sysop's).  A reader needs neither.
struct BaseRun {
  std::string_view program_name;
  std::string_view pcb_env;
};

// Opens the message file named `msg_file_name` (a DOS name) and its ".NDX"
// index; fatal 201 (index) or 202 (message file).  Clamps the current number
// and decides whether saved text keeps its macros.
void open_message_base(std::string_view msg_file_name, const BaseRun& run = {});
// Opens the current conference's base (the path of the loaded ConfRecord).
void open_current_message_base(const BaseRun& run = {});
// Closes and reopens the message file (fatal 203) and writes out and drops the
// index buffer.
void reopen_message_file();
// The same without the fatal road: false, the message file left closed.
bool try_reopen_message_file();
void close_message_base();

// Reads record 0 again into the base header copy (low and high follow).
void read_base_header();

std::uint16_t locate_message();
std::uint16_t load_header();
void load_text();
bool message_visible();
bool message_matches();
// Leaves the found message loaded; false when there is none.
bool find_readable();
void step_message();
// Writes the loaded header back and flushes; nothing when none is loaded.
void rewrite_header();
// The message loaded last (load_header, load_text): the header buffer (which
// a save leaves holding the saved message) and the lines of its text.
const MsgHeader& loaded_header();
const MsgLines& loaded_lines();
// The loaded message read by its addressee: its status turned to the one
// of a first reading, with this time and date (YYMMDD) as read, written
// back.  Nothing for a status that has no first reading.
void mark_loaded_read(std::string_view time, std::int32_t yymmdd);

// Security of at least 100 (and the "=" command check, see hooks.h).
bool is_sysop_level();

// Index entry helpers (position = number - low, a 16-bit record number).
// An entry beyond the end of the index reads as 0.
std::int32_t read_index_entry(std::uint16_t position);

// Whole records in a file, counted in 32 bits (a 16-bit record number wraps
// at 65,536).  Pending writes go out first; the buffer is emptied.
std::uint32_t whole_records(support::BufferedFile& f);

}  // namespace msgbase

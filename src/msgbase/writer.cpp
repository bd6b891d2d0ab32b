// save_message: the composed message appended to the current base under the
// base lock, with its tear and via lines, its index entry and its log line.
#include "msgbase/writer.h"

#include <string>

#include "msgbase/lock.h"
#include "msgbase/reader.h"
#include "session/log.h"
#include "session/state.h"
#include "support/bfile.h"
#include "support/files.h"
#include "support/strings.h"
#include "terminal/output.h"
#include "terminal/placeholders.h"

namespace msgbase {

namespace {


// The text of the message in r.text; its length in blocks.
std::size_t build_text(MsgReader& r) {
  constexpr std::size_t cap = sizeof(r.text);
  std::size_t len = 0;
  const MsgLines& lines = msg_lines();
  for (int i = 1; i <= lines.count && i <= kMaxLines; ++i) {
    support::Str255 line = lines.line[i].view();
    if (!r.macros_allowed) line = terminal::remove_macros(line.view());
    if (!append_line(r.text, cap, len, line.view())) break;
  }
  if (!support::env_on("NOVIA")) {
    if (!support::env_on("NOTEAR")) append_line(r.text, cap, len, "---");
    std::string via = " \xFE Via ";
    via += session::session_state().program_name.view();
    via += ' ';
    via += kToolkitRelease;
    via += ' ';
    via += r.tagline.view();
    append_line(r.text, cap, len, via);
  }
  pad_to_block(r.text, len);
  r.text_length = static_cast<std::uint16_t>(len);
  return len / kBlockSize;
}

}  // namespace

std::int32_t save_message(int kind) {
  MsgReader& r = msg_reader();
  const MsgLines& lines = msg_lines();
  if (lines.count == 0 || (lines.count == 1 && lines.line[1].empty())) return 0;

  // The text is built before the lock is taken, so the base is held only
  // for the writes.
  std::size_t blocks = build_text(r);
  if (!lock_base(static_cast<unsigned>(blocks + 1))) {
    session::show_and_log("Message base full - message not saved", true);
    return 0;
  }
  std::int32_t number = r.high;

  if (support::env_on("ECHOFLAG") && r.header.u8(MsgHeader::kEcho) == 'E') support::file_create_empty("ECHOFLAG");

  r.header.set_u8(MsgHeader::kBlocks, static_cast<std::uint8_t>(blocks + 1));
  std::uint16_t record = r.header_record;
  support::bfile_seek(r.msg_file, record);
  support::bfile_write(r.msg_file, r.header.bytes.data());
  for (std::size_t b = 0; b < blocks; ++b) support::bfile_write(r.msg_file, r.text + b * kBlockSize);
  support::bfile_flush(r.msg_file);
  write_index_entry(static_cast<std::uint16_t>(number - r.low), record + 1);
  unlock_base();

  // Logged once the base is free again: showing it may wait on the caller.
  (void)kind;  // every kind the door saves is a comment
  auto& ph = terminal::placeholders();
  if (number <= 0xFFFF) {
    ph.ph_word5 = static_cast<std::uint16_t>(number);
    session::show_and_log("Comment Left: @INCONF@ # $5W$", true);
  } else {
    ph.ph_long7 = number;
    session::show_and_log("Comment Left: @INCONF@ # $7L$", true);
  }
  return number;
}

}  // namespace msgbase

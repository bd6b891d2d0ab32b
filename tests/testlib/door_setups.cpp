// Door set-ups the fuzzers share.
#include "testlib/door_setups.h"

#include <memory>

#include "testlib/door_run.h"
#include "hostfiles/call_files.h"
#include "hostfiles/door_record.h"
#include "hostfiles/users.h"
#include "msgbase/format.h"
#include "support/session_state.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "testlib/fake_line.h"

namespace testlib {

namespace {

// The caller's line; the door closes (and frees) it on its way out.
struct CallerLine : FakeLine {
  // Lets the input check below find the line without owning it; the destructor clears it, so a
  // line already freed by the door is never read.
  static inline CallerLine* open = nullptr;
  CallerLine() { open = this; }
  ~CallerLine() override { open = nullptr; }
};

}  // namespace

// Call this from inside the body given to run_door, which clears the input check before the body
// starts.
FakeLine& remote_caller(std::string_view keys) {
  support::session_state().local_caller = false;
  terminal::output_state().graphics = true;
  auto l = std::make_unique<CallerLine>();
  // Taken before the move below, since `l` is empty afterwards. The reference is good only until
  // the door closes the line.
  FakeLine& line = *l;
  line.incoming.assign(keys);
  terminal::SerialConfig cfg;
  cfg.comm_port = 1;
  cfg.bios_driver = false;
  if (!terminal::com_open_line(std::move(l), cfg)) fail("the fake line did not open");
  // A key can wait in three places: on the line, in the serial driver's receive buffer, or in the
  // typeahead. Idle time counts towards the hang-up only when all three are empty.
  set_input_left([] {
    return (CallerLine::open && !CallerLine::open->incoming.empty()) || terminal::com_rx_count() > 0 || !terminal::input_state().typeahead.empty();
  });
  return line;
}

void caller_record() {
  auto& rec = hostfiles::host_record();
  // 14:00, five minutes before the 14:05 that fresh_door_state puts on the fake clock.
  rec.set_i16(hostfiles::host::logon_minute, 14 * 60);
  rec.set_i16(hostfiles::host::time_allowed, 60);
  hostfiles::UserSpec nora;
  nora.name = "NORA NOVAK";
  nora.security = 20;
  hostfiles::current_user().record = hostfiles::make_user_record(nora);
  rec.set_u16(hostfiles::host::user_number, 1);
  rec.set_field(hostfiles::host::full_name, hostfiles::host::full_name_width, "NORA NOVAK");
  // Security and name are also held outside the record, so these copies must match the values put
  // in it above.
  hostfiles::current_user().security = 20;
  hostfiles::current_user().full_name = "NORA NOVAK";
  hostfiles::current_user().loaded = true;
  // Uses the system directory, which run_door sets before the body runs.
  hostfiles::set_door_file_names(support::session_state().system_dir);
}

void put_empty_base() {
  msgbase::MsgBaseHeader h;
  // The fill must come first, as it would wipe the numbers set below.
  h.fill(' ');
  h.set_high(0);
  h.set_low(0);
  h.set_active_count(0);
  h.set_lock_text(false);
  put_file("MSGS", std::string_view(reinterpret_cast<const char*>(h.bytes.data()), h.bytes.size()));
  put_file("MSGS.NDX", "");
}

void check_base_after_save(std::int32_t number) {
  using namespace msgbase;
  if (number <= 0) return;
  const std::string file = get_file("MSGS");
  const std::string ndx = get_file("MSGS.NDX");
  // The pointer carries no bounds, so each read below needs its size check first.
  auto u8p = [](const std::string& s, std::size_t off) { return reinterpret_cast<const std::uint8_t*>(s.data() + off); };
  check(file.size() >= kBlockSize, "the base lost its header");
  const std::int32_t high = mbf4_get(u8p(file, MsgBaseHeader::kHigh));
  const std::int32_t low = mbf4_get(u8p(file, MsgBaseHeader::kLow));
  check(high == number, "the base header's high number is not the saved message");
  // Also keeps the subtraction below from going negative and wrapping when cast to size_t.
  check(low <= number, "the base header's low number lies above the saved message");
  // Index entries are four bytes each, starting with the low message: with low 1, message 3 has
  // its entry at offset 8.
  const std::size_t at = static_cast<std::size_t>(number - low) * 4;
  check(at + 4 <= ndx.size(), "the saved message has no index entry");
  const std::int32_t record = mbf4_get(u8p(ndx, at));
  // Record numbers count from 1 and record 1 is the base header, so the first message can start at
  // record 2, which is offset kBlockSize.
  check(record >= 2, "the saved message's index entry points at no message");
  const std::size_t off = static_cast<std::size_t>(record - 1) * kBlockSize;
  check(off + kBlockSize <= file.size(), "the saved message's index entry points past the file");
  MsgHeader hd;
  std::copy(file.begin() + static_cast<long>(off), file.begin() + static_cast<long>(off + kBlockSize), hd.bytes.begin());
  check(hd.number() == number, "the saved message's index entry points at another header");
  // The count includes the header block, so a count of 3 means two text blocks, and 2 is the least
  // for a message with text.
  check(hd.block_count() >= 2, "the saved message has no text block");
  const std::size_t end = off + static_cast<std::size_t>(hd.block_count()) * kBlockSize;
  check(end <= file.size(), "the saved message's text runs past the end of the file");
  for (std::size_t i = off + kBlockSize; i < end; ++i)
    if (file[i] == '\0') fail("the saved message's text holds a NUL");
}

}  // namespace testlib

// The node status record: one 53-byte record per node, written whole at its
// place; the host's drop-to-DOS mark "X" survives everything but a blank status.
#include "sysop/node_status.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "platform/range_lock.h"
#include "support/caller_gone.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/numbers.h"
#include "terminal/output.h"

namespace sysop {

namespace {

struct NodeStatusState {
  int last = -1;  // the letter last written, -1 none
};
NodeStatusState g_node;

constexpr int kTryMs = 20;          // between two tries for the file's lock
constexpr int kTellMs = 2000;       // the caller told of the wait this often
constexpr int kGoneGraceMs = 3000;  // tried this long more once the caller has gone

// Our nodes take turns on the file while one grows it and writes its record.
// They hold it for a moment, but one on a machine cut off from a network
// volume keeps it until the volume gives up on that machine: the caller is
// told of the wait, and once the caller has gone the record is left unwritten
// after a short grace.  True when the lock is ours (or the file system has
// no locks); it goes with the handle's close, or with a node that dies.
bool take_node_file(int h) {
  const std::int64_t start = platform::clock().elapsed_ms();
  std::int64_t told_at = start, gone_at = -1;
  for (;;) {
    if (platform::try_lock_range(h, 0, 0) != platform::RangeTry::kHeld) return true;
    const std::int64_t now = platform::clock().elapsed_ms();
    if (gone_at < 0 && support::caller_gone()) gone_at = now;
    if (gone_at >= 0) {
      if (now - gone_at >= kGoneGraceMs) return false;
      platform::clock().idle(kTryMs);
      continue;
    }
    if (now - told_at >= kTellMs) {
      terminal::display_macros_line("Network Delay - Node File Busy");
      told_at = now;
    }
    support::wait_unless_caller_gone(kTryMs);
  }
}

struct StatusText {
  char letter;
  std::string_view text;
};
constexpr StatusText kStatusTexts[] = {
    {' ', "No caller online"},   {'A', "Available for Chat"},   {'D', "Running a DOOR"},
    {'E', "Entering a Message"}, {'G', "Group Chat"},           {'L', "Logoff Pending"},
    {'O', "Logging Into System"}, {'P', "Paging the Sysop"},    {'R', "Chat Request Sent"},
    {'T', "Transfering a File"}, {'U', "Unavailable for Chat"}, {'X', "Drop to DOS Pending"},
    {'@', "Node going down"},
};

// The record is two characters wide for the node number, so nodes 1..99.
constexpr int kMaxNode = 99;

}  // namespace

void reset_node_status_for_tests() { g_node = NodeStatusState{}; }
void forget_node_status() { g_node.last = -1; }

std::string_view node_status_text(char letter) {
  for (const auto& s : kStatusTexts)
    if (s.letter == letter) return s.text;
  return "Chatting with node";
}

int this_node_number() {
  std::int32_t n = support::digits_value(hostfiles::system_config().node_number);
  return n >= 1 && n <= kMaxNode ? static_cast<int>(n) : 0;
}

void set_node_status(char letter) {
  const auto& cfg = hostfiles::system_config();
  if (!cfg.multi_node || g_node.last == static_cast<unsigned char>(letter)) return;
  g_node.last = static_cast<unsigned char>(letter);
  const int node = this_node_number();
  if (node < 1) return;
  const auto rec = static_cast<std::int32_t>(node - 1);
  const std::string& name = cfg.node_status_file;
  int h = support::file_open_or_create(name);
  if (h < 0) return;
  // No node's blanks land on a record another just wrote.
  if (!take_node_file(h)) {
    support::file_close(h);
    g_node.last = -1;  // not written: the next status tries again
    return;
  }

  char blank[kNodeRecordSize];
  std::memset(blank, ' ', sizeof blank);
  support::file_seek(h, 0, support::kSeekEnd);
  std::int32_t size = support::file_position();
  const std::int32_t start = rec * kNodeRecordSize;
  if (size >= 0 && size < start) {
    // Blanks from the file's real end up to this node's record. A damaged
    // file may end inside another node's record: its bytes stay as they are,
    // only the missing ones are added.
    const std::int32_t end = size;
    while (size < start) {
      const std::int32_t n = std::min<std::int32_t>(start - size, kNodeRecordSize);
      support::file_write(h, blank, n);
      if (support::write_failed()) {
        // A full disk: the file back as it was, and this node's status unwritten.
        support::file_truncate(h, end);
        support::file_close(h);
        return;
      }
      size += n;
    }
  }

  char r[kNodeRecordSize];
  support::file_seek(h, rec * kNodeRecordSize, support::kSeekStart);
  if (support::file_read(h, r, kNodeRecordSize) < kNodeRecordSize) std::memcpy(r, blank, sizeof r);

  if (letter == '@') {
    std::memcpy(r, blank, sizeof r);
  } else if (!(r[node_rec::status] == 'X' && letter != ' ')) {
    std::memcpy(r, blank, sizeof r);
    std::string_view num = std::string_view(cfg.node_number).substr(0, 2);
    std::memcpy(r + node_rec::node, num.data(), num.size());
    if (letter != ' ') {
      r[node_rec::status] = letter;
      std::string_view full =
          hostfiles::host_record().field(hostfiles::host::full_name, node_rec::name_width);
      std::memcpy(r + node_rec::name, full.data(), full.size());
      std::string_view city =
          hostfiles::current_user().record.field(hostfiles::user::city, node_rec::city_width);
      std::memcpy(r + node_rec::city, city.data(), city.size());
    }
  }
  // Positioned here rather than by record number: a damaged file of more
  // than 65,535 records must not make the record count wrap.
  support::write_whole_or_fail(h, rec * kNodeRecordSize, r, kNodeRecordSize);
  support::file_close(h);
}

}  // namespace sysop

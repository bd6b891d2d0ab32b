// The node status record: one 53-byte record per node, written whole at its
// place; the host's drop-to-DOS mark "X" survives everything but a blank status.
#include "sysop/node_status.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "session/fatal.h"
#include "support/files.h"

namespace sysop {

namespace {
int g_last = -1;  // the letter last written, -1 none
}  // namespace

void reset_node_status_for_tests() { g_last = -1; }

void set_node_status(char letter) {
  const auto& cfg = hostfiles::system_config();
  if (!cfg.multi_node || g_last == static_cast<unsigned char>(letter)) return;
  g_last = static_cast<unsigned char>(letter);
  const int node = std::atoi(cfg.node_number.c_str());
  if (node < 1) return;
  const auto rec = static_cast<std::uint32_t>(node - 1);
  const std::string& name = cfg.node_status_file;
  int h = support::file_exists(name) ? support::file_open(name, support::kModeReadWrite)
                                     : support::file_create(name);
  if (h < 0) return;

  char blank[kNodeRecordSize];
  std::memset(blank, ' ', sizeof blank);
  support::file_seek(h, 0, support::kSeekEnd);
  std::int32_t size = support::file_position();
  std::uint32_t have = size > 0 ? static_cast<std::uint32_t>(size) / kNodeRecordSize : 0;
  if (size > 0 && static_cast<std::uint32_t>(size) % kNodeRecordSize != 0)
    support::file_seek(h, static_cast<std::int32_t>(have * kNodeRecordSize), support::kSeekStart);
  for (; have < rec; ++have) support::file_write(h, blank, kNodeRecordSize);

  char r[kNodeRecordSize];
  support::file_seek(h, static_cast<std::int32_t>(rec * kNodeRecordSize), support::kSeekStart);
  if (support::file_read(h, r, kNodeRecordSize) < kNodeRecordSize) std::memcpy(r, blank, sizeof r);

  if (letter == '@') {
    std::memcpy(r, blank, sizeof r);
  } else if (!(r[0] == 'X' && letter != ' ')) {
    std::memcpy(r, blank, sizeof r);
    std::string num = cfg.node_number.substr(0, 2);
    std::memcpy(r + 2, num.data(), num.size());
    if (letter != ' ') {
      r[0] = letter;
      std::string_view full = hostfiles::host_record().field(hostfiles::host::full_name, 25);
      std::memcpy(r + 4, full.data(), full.size());
      std::string_view city = hostfiles::current_user().record.field(hostfiles::user::city, 24);
      std::memcpy(r + 29, city.data(), city.size());
    }
  }
  session::write_record_at(h, rec, r, kNodeRecordSize);
  support::file_close(h);
}

}  // namespace sysop

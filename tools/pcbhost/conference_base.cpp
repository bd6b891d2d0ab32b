// A conference's message base, from the system's own conference table or
// configuration.
#include "conference_base.h"

#include <cstdio>
#include <vector>

#include "hostfiles/conferences.h"
#include "hostfiles/readbas.h"
#include "hostfiles/system_config.h"
#include "layout.h"
#include "platform/dos_names.h"
#include "sample_system.h"
#include "support/files.h"
#include "support/settings.h"

namespace pcbhost {

namespace {

namespace L = layout;

// Record conf of the conference table, when the table holds it whole.
bool table_record(int conf, hostfiles::ConfRecord& rec) {
  // A CONFINFO setting that is present but empty counts as unset, so the table's usual place under
  // C:\MAIN is used.
  const auto& env = support::setting(support::Setting::confinfo);
  const std::string name = env && !env->empty() ? *env : std::string(L::kConfInfo.dos);
  if (!support::file_exists(name)) return false;
  const int h = support::file_open_once(name, support::kModeRead);
  if (h < 0) return false;
  // Records lie end to end with no header: conference 0 starts at offset 0, conference 2 at twice
  // the record size.
  support::file_seek(h, conf * static_cast<std::int32_t>(hostfiles::kConfRecordSize), support::kSeekStart);
  const int size = static_cast<int>(hostfiles::kConfRecordSize);
  // A short read means the table ends before or inside this record. It then counts as absent, and
  // the caller turns to the configuration.
  const bool whole = support::file_read(h, rec.bytes.data(), size) == size;
  support::file_close(h);
  return whole;
}

// Record conf as a build of the table from the configuration would make it:
// 1 when made, 0 when the configuration has fewer conferences (`count` says
// how many), -1 when the configuration cannot be read.
int configured_record(int conf, hostfiles::ConfRecord& rec, int& count) {
  if (!hostfiles::readbas_open(hostfiles::system_config().conf_config_file)) return -1;
  std::vector<std::uint8_t> records;
  // The build is asked for conf + 1 records, 3 for conference 2, so that the wanted record is the
  // last one in the vector.
  count = hostfiles::build_conference_records(records, "", conf + 1);
  hostfiles::readbas_close();
  // This test must come before the copy: with too few conferences the last record would belong to
  // another one, or the vector would be empty.
  if (count <= conf) return 0;
  std::copy(records.end() - static_cast<long>(hostfiles::kConfRecordSize), records.end(), rec.bytes.begin());
  return 1;
}

bool sample_layout_base(const std::string& dir, int conf, ConferenceBase& out) {
  if (conf >= L::kConferenceCount) {
    std::fprintf(stderr, "pcbhost: conference %d is not in the sample system (0-%d)\n", conf,
                 L::kConferenceCount - 1);
    return false;
  }
  out.name = L::kConferences[conf].name;
  out.dos = L::kConferences[conf].msgs.dos;
  const std::string path = L::host_path(dir, L::kConferences[conf].msgs);
  const platform::DosPath found = platform::dos_path(path);
  // When the lookup fails the path keeps the layout's own spelling, so the caller still has a name
  // to open or to report.
  out.path = found.error == 0 ? found.path : path;
  return true;
}

}  // namespace

bool find_conference_base(const std::string& dir_in, int conf, ConferenceBase& out) {
  // The names looked up from here on are DOS names on drive C:, so the drive is set up before the
  // first of them is used.
  const std::string dir = use_sample_drive(dir_in);
  if (!support::file_exists(L::kPcboardDat.dos)) return sample_layout_base(dir, conf, out);
  // Read before the conference lookup, because configured_record() takes the configuration's name
  // from these settings.
  hostfiles::read_system_config(dir);
  const std::string& config = hostfiles::system_config().conf_config_file;
  hostfiles::ConfRecord rec;
  if (!table_record(conf, rec)) {
    int count = 0;
    switch (configured_record(conf, rec, count)) {
      case -1: return sample_layout_base(dir, conf, out);
      case 0:
        // An empty configuration gets its own wording, since the range would otherwise print as 0
        // to -1.
        if (count == 0)
          std::fprintf(stderr, "pcbhost: conference %d is not in %s (it holds none)\n", conf, config.c_str());
        else
          std::fprintf(stderr, "pcbhost: conference %d is not in %s (0-%d)\n", conf, config.c_str(), count - 1);
        return false;
      default: break;
    }
  }
  const hostfiles::WholeName whole = hostfiles::whole_msg_file(rec, static_cast<std::uint16_t>(conf));
  if (!whole.problem.empty()) {
    std::fprintf(stderr, "pcbhost: %s\n   %s\n", whole.problem.c_str(), whole.detail.c_str());
    return false;
  }
  if (whole.name.empty()) {
    std::fprintf(stderr, "pcbhost: conference %d has no message base in %s\n", conf, config.c_str());
    return false;
  }
  // The result is filled in only after the last check that can fail, so a false return leaves the
  // caller's structure as it was.
  out.name = rec.name();
  out.dos = whole.name;
  out.path = platform::dos_path(whole.name).path;
  return true;
}

}  // namespace pcbhost

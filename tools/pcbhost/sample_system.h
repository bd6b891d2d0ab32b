// `pcbhost init DIR`: the sample system a door is tried and tested against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace pcbhost {

inline constexpr int kPcboardDatLines = 183;  // a 14.5 file: lines 1-150, then 151-183

// The lines of PCBOARD.DAT for node `node` (1-based), without line ends.
std::vector<std::string> pcboard_dat_lines(int node);

// The 33-line blocks of the conference configuration, one per sample conference.
std::vector<std::string> conference_config_lines();

// The users of the sample system, record 1 first.
const std::vector<SampleUser>& sample_users();

// Writes the whole sample system under dir (created when missing).  False with a
// message in err when a file cannot be written.  with_confinfo: also build the
// door's conference table (else the door's first call builds it).
bool init_sample_system(const std::string& dir, std::string& err, bool with_confinfo = true);

// Maps drive C: to dir (KELDRIVES) for the door's own code run inside
// pcbhost, which then opens the system's files by their DOS names, as the door
// does; returns dir as an absolute path.
std::string use_sample_drive(const std::string& dir);

// Builds CONFINFO from the conference configuration with the door's own code;
// at most C + 41 records, C = 90 being a new EXTUSER file's extension count.
inline constexpr int kConfInfoMaxRecords = 131;
bool build_conference_table(const std::string& dir, std::string& err);

// Makes sure node `node` has its system directory (DIR itself for node 1, else
// DIR/NODEn with its own PCBOARD.DAT); returns its host path.
bool ensure_node_dir(const std::string& dir, int node, std::string& path, std::string& err);

// Writes `text` to a file, creating the directories on its way.
bool write_file(const std::string& path, std::string_view text, std::string& err);

}  // namespace pcbhost

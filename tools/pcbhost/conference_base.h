// Which message base a conference of a system uses, found as the door finds
// it, for `pcbhost messages` and `pcbhost check`.
#pragma once

#include <string>

namespace pcbhost {

struct ConferenceBase {
  std::string name;  // the conference's name
  std::string dos;   // the message file as the host's files name it
  std::string path;  // its host path, each name found without regard to case
};

// The base of conference conf under dir: the conference table's record when
// the table (C:\MAIN\CONFINFO, or the CONFINFO setting) has one, else the
// conference configuration that PCBOARD.DAT names; a name the table keeps cut
// short is taken whole from the configuration, as the door takes it.  Where
// the system has neither PCBOARD.DAT nor that configuration, the sample
// system's layout.  False, saying why on standard error, when conf is no
// conference of the system or names no base.
bool find_conference_base(const std::string& dir, int conf, ConferenceBase& out);

}  // namespace pcbhost

// `pcbhost check DIR [CONF]`: whether a conference's message file, index and
// counts agree, read from the bytes on disk: the index entry by entry and the
// file header by header; exit 1 with every fault named when they do not.
#include "check_cmd.h"

#include <cstdio>
#include <string>

#include "conference_base.h"
#include "msgbase/check.h"

namespace pcbhost {

int cmd_check(const std::string& dir, int conf) {
  ConferenceBase base;
  if (!find_conference_base(dir, conf, base)) return 2;
  const std::string& path = base.path;
  msgbase::BaseCheck c = msgbase::check_message_base(path);
  // The numbers as stored: a damaged one is shown as it is, not as a reader takes it.
  std::printf("%s: %d message%s indexed, high %s, low %s, active %d: %s\n", path.c_str(), c.messages,
              c.messages == 1 ? "" : "s", c.high_text.c_str(), c.low_text.c_str(), c.active_count,
              c.problem.empty() ? "consistent" : ("DAMAGED: " + c.problem).c_str());
  // Everything else found, one line each.
  for (std::size_t i = 1; i < c.problems.size(); ++i) std::printf("  DAMAGED: %s\n", c.problems[i].c_str());
  return c.problem.empty() ? 0 : 1;
}

}  // namespace pcbhost
